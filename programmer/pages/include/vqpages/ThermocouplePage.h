#pragma once
// One input of the thermocouple interface: its range bit in the device's
// one-byte configuration (0 exhaust-gas range, 1 cylinder-head range).

#include "vqpages/PropertySheet.h"

class QComboBox;
class QPushButton;

namespace vq {

class CFJ4Page1 : public CPropertyPage {
public:
    explicit CFJ4Page1(int input);
    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnRangeChange(int entry);
    void OnProgram();

    QComboBox* RangeList() const { return m_list; }
    QPushButton* ProgramButton() const { return m_program; }
    uint8_t WorkingByte() const { return m_byte; }

private:
    int m_input;
    uint8_t m_byte = 0;
    QComboBox* m_list;
    QPushButton* m_program;
};

} // namespace vq
