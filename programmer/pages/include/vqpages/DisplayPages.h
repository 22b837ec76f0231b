#pragma once
// The serial display's sheet: the displayed input with its range, digits and
// LED range ("Input"), the min and max hold conditions, the alarm, and the
// small "Input Origin" dialog that tells where a chain input comes from.

#include <QDialog>
#include <vector>

#include "vqpages/DisplayModel.h"
#include "vqpages/InputBoxPages.h"
#include "vqpages/PropertySheet.h"

class QComboBox;
class QLineEdit;

namespace vq {

// One condition: a selector byte and its condition word.
struct DisplayCondition {
    uint8_t selector = 0;
    uint16_t word = 0;
    int previous = -1;
};

// What the display pages share: the inputs the chain offers and the checks
// of the stored selector.
class CDisplayPage : public CPropertyPage, public ControlMap {
public:
    using CPropertyPage::CPropertyPage;

    // The slots of the list entries (without "---").
    const std::vector<int>& ListedSlots() const { return m_slots; }

protected:
    void FillInputList(QComboBox* list, bool withNone);
    int PositionOfSlot(int slot) const;  // -1 when not listed
    // The condition list filled and its input selected ("---" for none).
    void ShowConditionInput(QComboBox* list, DisplayCondition& c);
    // The displayed selector, or the fallback after message 1281 when it
    // does not fit the chain this computer knows.
    uint8_t CheckedDisplayedSelector();
    // Bit 5 of a selector: no function, or fed by the head slot's device.
    bool HeadSlotBit(int slot) const;
    uint8_t SelectorOf(int slot, bool afr) const;
    DisplayInput Input(int slot) const { return DisplayInputOf(Chain(), slot); }
    static CLogChain& Chain();
    static int WriteLimitsStore();   // 'M' with the store; 1175 when refused
    void OpenInputInfo(int slot);

    std::vector<int> m_slots;
};

class CYJInput : public CDisplayPage {
public:
    CYJInput();
    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnInputChange();
    void OnDisplayUnit(int id);     // 1060 AFR, 1061 lambda
    void OnNegativeIndicator();
    void OnApplyLimit();
    void OnProgram();
    int ProgramDisplay(bool program);
    bool ReadDisplayedRange();
    bool ReadLedRange();
    // Copies of the display's tables as read, before the sheet runs.
    void SetTableCopies(const uint8_t* digits2048, const uint8_t* leds256);

    int Slot() const { return m_slot; }
    bool Modified() const { return m_modified; }
    int LedStart() const { return m_ledStart; }
    int LedEnd() const { return m_ledEnd; }
    const DigitTable& Digits() const { return m_digits; }

private:
    bool Mixture() const;
    void ShowLedRange();
    void ShowRanges();
    void BuildLimitsImage(uint8_t* out) const;
    void SetModifiedFlag(bool on);
    bool Refuse(int message, int editId);

    int m_slot = 0;
    bool m_lambda = true;
    bool m_negative = false;
    bool m_headBit = false;
    float m_l1 = 0, m_l2 = 0;
    int m_ledStart = 0, m_ledEnd = 1023;
    bool m_modified = false;
    bool m_filling = false;
    DigitTable m_digits{};
    LedTable m_leds{};
};

class CYJMinMax : public CDisplayPage {
public:
    explicit CYJMinMax(bool max);
    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnEnable();
    void OnConditionInputChange();
    void OnComparison(int id);      // 1060 more, 1061 less
    void OnProgram();
    bool ReadThreshold();

    const DisplayCondition& Condition() const { return m_condition; }
    bool Enabled() const { return m_enabled; }

private:
    void FillControls();
    void SetModifiedFlag();

    bool m_max;
    DisplayCondition m_condition;
    uint8_t m_time = 0;
    bool m_enabled = false;
    bool m_modified = false;
    bool m_filling = false;
};

class CYJWarning : public CDisplayPage {
public:
    CYJWarning();
    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnEnable();
    void OnConditionInputChange(int n);  // 1 or 2
    void OnComparison(int n, bool more); // 0 the displayed input
    void OnProgram();

    uint16_t AlarmWord() const { return m_alarm; }
    const DisplayCondition& Condition(int n) const { return m_conditions[n == 2 ? 1 : 0]; }

private:
    struct Ids {
        int list, more, less, edit, unit, info;
    };
    static const Ids& IdsOf(int n);
    void FillControls();
    void FillCondition(int n);
    void ShowThreshold(int slot, int unitId, int editId, uint16_t word);
    bool ReadAlarmThreshold(uint16_t& word, int editId, int slot);
    void GetDisplayRange(int slot, float& a, float& b) const;
    double MixtureFactor(int slot) const;
    void ShowComparison(int moreId, int lessId, int slot, uint16_t word);
    void SetModifiedFlag();

    uint16_t m_alarm = 0;
    DisplayCondition m_conditions[2];
    uint8_t m_time = 0;
    bool m_enabled = false;
    bool m_previousEnabled = false;
    bool m_modified = false;
    bool m_filling = false;
};

// "Input Origin": the channel, its device and the device's input.
class CInputOrig : public QDialog, public ControlMap {
public:
    CInputOrig(const CLogChain& chain, int slot, QWidget* parent = nullptr);
};

} // namespace vq
