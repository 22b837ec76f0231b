#pragma once
// The controllers' settings page: boost controller, wideband settings, boost
// safety and nitrous safety, one 42-byte image. Unlike the gauge pages it
// edits a working copy: each box is taken into the copy when it loses the
// focus, and the copy goes to the store when it is programmed.

#include <set>

#include "vqpages/GaugePage.h"

namespace vq {

class WFB1SetPage : public GaugePage {
public:
    WFB1SetPage();
    bool OnSetActive() override;

    // Takes a box into the copy (only while modified), then shows the values.
    void Commit(int id);
    void OnWidebandUnit(int lambda);
    void OnPressureUnit(int unit);
    void OnDisplayO2(bool on);
    void OnMode(int index);
    void OnScale(int index);
    void OnBoostControlClick(bool on);
    void OnWidebandClick(bool on);
    const uint8_t* Copy() { return Image(); }

protected:
    void FillControls() override;  // the values
    void ReadControls() override;  // boxes typed into and not yet taken
    void WriteDefaults() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Parses a box into the copy; true when the values are to be shown again.
    bool TakeBox(int id);
    void FillButtons();
    void ApplyEnabling();
    void SetRangeLabels();
    void ApplyType();
    bool Nitrous() const { return m_type == 31; }
    int RpmTop() { return Byte(33) == 1 ? 2046 : 1023; }

    int m_type = 28;
    std::set<int> m_typed;
};

} // namespace vq
