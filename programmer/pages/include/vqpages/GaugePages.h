#pragma once
// The pages of the gauge series: boost gauges (pressure, RPM and display),
// temperature, pressure and voltage gauges, and the air/fuel display pages.
// Each edits fields of its gauge's image store (see GaugePage).

#include "vqpages/GaugePage.h"

namespace vq {

// ---- Boost gauges (30-byte image)

// "Boost": the overboost warning; with the unit buttons on the digital gauge.
class CPGZBBoost : public GaugePage {
public:
    CPGZBBoost();
    void OnUnit(int unit);

protected:
    explicit CPGZBBoost(bool unitButtons);
    void FillControls() override;
    void ReadControls() override;
    void WriteDefaults() override;

private:
    bool m_unitButtons;
};

// The analog boost gauge: the warning in the unit the gauge keeps.
class CPGZAB : public CPGZBBoost {
public:
    CPGZAB() : CPGZBBoost(false) {}
};

// "s": the RPM input mode and scale.
class CPGZBRPM : public GaugePage {
public:
    CPGZBRPM();

protected:
    void FillControls() override;
    void ReadControls() override;
    void WriteDefaults() override;
};

// "Display": shift lights and the boost trace.
class CPGZBDisp : public GaugePage {
public:
    CPGZBDisp();
    void OnRpmMode(int index);

protected:
    void FillControls() override;
    void ReadControls() override;
    void WriteDefaults() override;

private:
    void ApplyEnabling(bool singleStage);
};

// ---- Temperature gauges

// "EGT" of the digital EGT gauge (15-byte image).
class CPGZE_EGT : public GaugePage {
public:
    CPGZE_EGT();
    void OnUnit(int unit);
    void OnRange(int range);
    void OnLed(int bar);

protected:
    void FillControls() override;
    void ReadControls() override;
    void WriteDefaults() override;
};

// The analog EGT gauge: the warning only, limited by the range and unit kept.
class CPGZAE : public GaugePage {
public:
    CPGZAE();

protected:
    void FillControls() override;
    void ReadControls() override;
    void WriteDefaults() override;
};

// "Temp" of the oil gauge (23-byte image).
class CPGZPTempDisp : public GaugePage {
public:
    CPGZPTempDisp();
    void OnUnit(int unit);
    void OnLed(int bar);

protected:
    void FillControls() override;
    void ReadControls() override;
    void WriteDefaults() override;
};

// The analog temperature gauge: the alarm only.
class CPGZAT : public GaugePage {
public:
    CPGZAT();

protected:
    void FillControls() override;
    void ReadControls() override;
    void WriteDefaults() override;
};

// "Pressure" of the oil gauge, and the analog pressure gauges (alarm only).
class CPGZPPressureDisp : public GaugePage {
public:
    CPGZPPressureDisp();
    void OnUnit(int unit);

protected:
    explicit CPGZPPressureDisp(bool unitButtons);
    void FillControls() override;
    void ReadControls() override;
    void WriteDefaults() override;

private:
    bool m_unitButtons;
};

class CPGZAP : public CPGZPPressureDisp {
public:
    CPGZAP() : CPGZPPressureDisp(false) {}
};

// "Temp" and "Volts" of the fluid gauge (21-byte image).
class CPGZFTemp : public GaugePage {
public:
    CPGZFTemp();
    void OnUnit(int unit);

protected:
    void FillControls() override;
    void ReadControls() override;
    void WriteDefaults() override;
};

class CPGZFVolts : public GaugePage {
public:
    CPGZFVolts();

protected:
    void FillControls() override;
    void ReadControls() override;
    void WriteDefaults() override;
};

// ---- Air/fuel display: the air/fuel gauge (40-byte image) and the O2 gauge (16).
class AfrDisplayPage : public GaugePage {
public:
    void OnUnit(int lambda);
    void OnDisplayO2(bool on);
    // "Input" of the O2 gauge: stored at once.
    void OnInput(int index);
    bool OnSetActive() override;

protected:
    struct Layout {
        int ratio, unit, displayO2;  // byte offsets; the words follow from 4
        bool inputList;
    };
    AfrDisplayPage(ImageStore& store, Layout layout);
    void FillControls() override;
    void ReadControls() override;
    void WriteDefaults() override;

private:
    bool AirFuel() { return Byte(m_layout.unit) == 0; }
    void StoreInput(int index);
    Layout m_layout;
};

class CPGZLDisplPage : public AfrDisplayPage {
public:
    CPGZLDisplPage();
};

class CPGZODispPage : public AfrDisplayPage {
public:
    CPGZODispPage();
};

} // namespace vq
