/*
 * Builds the settings pages for the boost, RPM, display, EGT, oil, fluid, volts and air/fuel
 * gauges, each a GaugePage over one byte image from the shared stores. A constructor lays out
 * groups and controls under numeric ids. FillControls shows the image's bytes and words in those
 * controls, ReadControls turns the edited text back into stored codes, clamped or put in order,
 * and WriteDefaults writes a starting image. Unit handlers read the controls first so typed values
 * are kept, then convert or relabel, set the unit byte, fill the controls again and mark the page
 * modified. Pages on one image read each other's values: the display page uses the boost page's
 * unit byte 0 and the RPM page's scale byte 18.
 */
#include "vqpages/GaugePages.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <array>

#include "vqdevice/ImageStores.h"
#include "vqpages/GaugeCodes.h"

namespace vq {

namespace {

// Control ids for the alarm edits and their enable checks, shared by several pages; a page uses
// only the pair its alarm needs.
constexpr int kHigh = 1413, kHighEnable = 1415, kLow = 1412, kLowEnable = 1414;
// Ids for the unit and LED radio buttons. The same numbers name other controls elsewhere: 1410 is
// also the display page's shift-at edit and the pressure page's bar button.
constexpr int kDegF = 1408, kDegC = 1409, kLedBar = 1410, kLedDot = 1411;

// Decimal text for an edit box.
std::string Int(int v) { return std::to_string(v); }

// The RPM page's scale entries; the selected index is stored in byte 18.
const QStringList kRpmScales = {"0..10230", "0..20460"};

// Inclusive lower and upper limits handed to RoundLimited when a typed value is stored.
struct Range {
    int low, high;
};

// The range texts by unit (0: °F or PSI, 1: °C or bar).
const char* const kBoostRange[2] = {"Range: 0 - 43.5 PSI", "Range: 0 - 3 bar"};
const char* const kEgtRange[2] = {"32-1999 F", "0-1093 C"};
const char* const kChtRange[2] = {"32-572 F", "0-300 C"};
const char* const kOilTempRange[2] = {"Temperature Range: 120 - 280 F", "Temperature Range: 49 - 138 C"};
const char* const kWaterTempRange[2] = {"Temp Range: 120 - 280 F", "Temp Range: 49 - 138 C"};
const char* const kOilPressureRange[2] = {"Range: 0 - 100 PSI", "Range: 0 - 6.89 bar"};

// Temperature limits of the EGT image by range (0 EGT, 1 CHT) and unit (0 °F, 1 °C).
Range EgtRange(int range, int unit) {
    // Only range 1 means CHT and only unit 1 means °C; any other value falls back to EGT and °F.
    if (range == 1) return unit == 1 ? Range{0, 300} : Range{32, 572};
    return unit == 1 ? Range{0, 1093} : Range{32, 1999};
}

// The oil and fluid gauges' temperatures.
Range FluidRange(int unit) { return unit == 1 ? Range{49, 138} : Range{120, 280}; }

// Unit 1 converts °F to °C and any other value converts °C to °F, so callers pass the target unit
// and a value still in the other unit.
int ConvertTemperature(int value, int toUnit) {
    return toUnit == 1 ? FahrenheitToCelsius(value) : CelsiusToFahrenheit(value);
}

// Bits 0-14 of an alarm word converted, bit 15 kept.
int ConvertAlarm(int word, int (*convert)(int, int), int toUnit) {
    // The converted value is masked to 15 bits so it can never set the enable bit. Example: 0x8000
    // | 212 to unit 1 keeps 0x8000 and puts FahrenheitToCelsius(212) in bits 0-14.
    return (word & kAlarmEnabled) | (convert(word & 0x7FFF, toUnit) & 0x7FFF);
}

// The four needle words from `needles` on and the alarm word, to the unit.
void ConvertTemperatures(uint8_t* image, int needles, int alarm, int toUnit) {
    // The needle words sit two bytes apart: needles, needles + 2, needles + 4 and needles + 6.
    for (int i = 0; i < 4; ++i)
        SetImageWord(image, needles + 2 * i, ConvertTemperature(ImageWord(image, needles + 2 * i), toUnit));
    SetImageWord(image, alarm, ConvertAlarm(ImageWord(image, alarm), ConvertTemperature, toUnit));
}

} // namespace

// ---------------------------------------------------------------- boost gauges

CPGZBBoost::CPGZBBoost() : CPGZBBoost(true) {}

// With unitButtons false the unit radio buttons are left out and FillControls skips them; the
// range label still follows byte 0.
CPGZBBoost::CPGZBBoost(bool unitButtons) : GaugePage("Boost", Stores().image30), m_unitButtons(unitButtons) {
    if (m_unitButtons) {
        QGroupBox* units = AddGroup("Display In", 0, 0);
        AddRadio(units, 1423, "inHG/PSI", 0, 0, [this] { OnUnit(0); });
        AddRadio(units, 1424, "bar", 1, 0, [this] { OnUnit(1); });
    }
    QGroupBox* warning = AddGroup("Overboost Warning", 0, 1);
    AddEdit(warning, 1413, "", 0, 0);
    // Word 5 holds the overboost value in bits 0-14 and the enable flag in bit 15.
    AddCheck(warning, 1415, "Enable", 0, 2, [this](bool) { OnEnableAlarm(5, 1415); });
    AddUnitLabel(warning, 1432, {kBoostRange[0], kBoostRange[1]}, 1, 0, 3);
}

void CPGZBBoost::OnUnit(int unit) {
    // Choosing the unit already stored only refreshes the controls.
    if (unit == Byte(0)) {
        FillControls();  // the click took the button's mark away
        return;
    }
    // The typed value is read while byte 0 still names the old unit. The stored word is not
    // converted afterwards; only the text FillControls shows changes with the unit.
    ReadControls();
    SetByte(0, unit);
    FillControls();
    MarkModified();
}

void CPGZBBoost::FillControls() {
    // Byte 0 is the pressure unit: 1 means bar and any other value means PSI.
    const bool bar = Byte(0) == 1;
    if (m_unitButtons) {
        SetChecked(1423, !bar);
        SetChecked(1424, bar);
    }
    // The bool indexes the text table: false picks the PSI text, true the bar text.
    SetLabel(1432, kBoostRange[bar]);
    SetChecked(1415, Word(5) & kAlarmEnabled);
    SetEditText(1413, BoostPressureText(Word(5) & 0x7FFF, bar));
}

// OverboostCode turns the typed number into a code using the current unit; SetAlarm stores it in
// word 5 with check 1415 as the enable flag.
void CPGZBBoost::ReadControls() { SetAlarm(5, OverboostCode(EditNumber(1413), Byte(0) == 1), 1415); }

// The alarm word gets 400 with bit 15 clear, so the overboost warning starts disabled.
void CPGZBBoost::WriteDefaults() {
    SetByte(0, 0);
    SetWord(1, 0);
    SetWord(3, 400);
    SetWord(5, 400);
    SetWord(7, 100);
}

// Uses the same image30 as the boost page; only bytes 17 (mode) and 18 (scale) belong to this
// page.
CPGZBRPM::CPGZBRPM() : GaugePage("s", Stores().image30) {
    QGroupBox* group = AddGroup("RPM Settings", 0, 0);
    AddList(group, 1407, "Mode:", ListTexts(kCylinderModes), 0, [this](int) { OnEditChange(); });
    AddList(group, 1408, "Scale:", kRpmScales, 1, [this](int) { OnEditChange(); });
}

void CPGZBRPM::FillControls() {
    // A stored byte past the end of its list shows no selection.
    SetSelection(1407, Byte(17) < int(std::size(kCylinderModes)) ? Byte(17) : -1);
    SetSelection(1408, Byte(18) < 2 ? Byte(18) : -1);
}

void CPGZBRPM::ReadControls() {
    // With nothing selected the stored byte stays as it was.
    if (Selection(1407) >= 0) SetByte(17, Selection(1407));
    if (Selection(1408) >= 0) SetByte(18, Selection(1408));
}

void CPGZBRPM::WriteDefaults() {
    SetByte(17, 1);
    SetByte(18, 0);
}

namespace {
// kTraceIds lists the boost trace edits in the same order as the needle names they are labelled
// with.
constexpr int kRpmMode = 1425, kColour = 1426, kShiftAt = 1410;
constexpr int kTraceIds[4] = {1403, 1407, 1408, 1404};
}

CPGZBDisp::CPGZBDisp() : GaugePage("Display", Stores().image30) {
    QGroupBox* mode = AddGroup("Needle Bar RPM Config", 0, 0);
    AddList(mode, kRpmMode, "RPM Mode:", {"Progressive", "Single Stage"}, 0, [this](int i) { OnRpmMode(i); });
    QGroupBox* single = AddGroup("Single Stage Shift Light", 1, 0);
    AddList(single, kColour, "Color:", {"Green", "Yellow", "Red", "All"}, 0, [this](int) { OnEditChange(); });
    AddEdit(single, kShiftAt, "Shift at:", 1);
    // AddNeedleEdits creates the four kNeedleIds edits that ApplyEnabling and the RPM needle words
    // use.
    AddNeedleEdits(AddGroup("Progressive Shift Light", 0, 1, 2));
    QGroupBox* trace = AddGroup("Boost Trace", 0, 2, 2);
    for (int i = 0; i < 4; ++i) AddEdit(trace, kTraceIds[i], kNeedleNames[i], i);
}

// Single stage enables the colour list, the shift-at edit and the trace edits; progressive enables
// only the needle edits.
void CPGZBDisp::ApplyEnabling(bool singleStage) {
    for (int id : kNeedleIds) Control(id)->setEnabled(!singleStage);
    for (int id : kTraceIds) Control(id)->setEnabled(singleStage);
    Control(kColour)->setEnabled(singleStage);
    Control(kShiftAt)->setEnabled(singleStage);
}

// Only the enabling changes here; byte 19 is written by ReadControls.
void CPGZBDisp::OnRpmMode(int index) {
    ApplyEnabling(index == 1);
    MarkModified();
}

void CPGZBDisp::FillControls() {
    const bool bar = Byte(0) == 1;
    for (int i = 0; i < 4; ++i) {
        SetEditText(kTraceIds[i], BoostPressureText(Word(9 + 2 * i), bar));
        SetEditText(kNeedleIds[i], RpmText(Word(22 + 2 * i)));
    }
    SetEditText(kShiftAt, RpmText(Word(20)));
    const int use = Byte(19);
    SetSelection(kRpmMode, use != 0 ? 1 : 0);
    // Byte 19: 0 is progressive; 1-4 is single stage with colour use - 1; anything above 4 is
    // single stage with no colour selected. Example: the default 3 selects Single Stage and Red.
    SetSelection(kColour, use != 0 && use <= 4 ? use - 1 : use != 0 ? -1 : 0);
    ApplyEnabling(use != 0);
}

void CPGZBDisp::ReadControls() {
    // No mode selection counts as progressive.
    const int mode = std::max(0, Selection(kRpmMode));
    SetByte(19, mode);
    // The colour index is stored plus one so any single-stage value is nonzero; with no colour
    // selected, 1 (Green) is stored.
    if (mode != 0) SetByte(19, std::max(0, Selection(kColour)) + 1);
    const bool bar = Byte(0) == 1;
    // Trace codes use the unit in byte 0, which the boost page sets.
    for (int i = 0; i < 4; ++i) SetWord(9 + 2 * i, BoostTraceCode(EditNumber(kTraceIds[i]), bar));
    RaiseInOrder(Image(), 9, 4);
    // Byte 18 is the scale the RPM page stores; RpmCode needs it to encode the needle and shift
    // values.
    const int scale = Byte(18);
    for (int i = 0; i < 4; ++i) SetWord(22 + 2 * i, RpmCode(EditNumber(kNeedleIds[i]), scale));
    RaiseInOrder(Image(), 22, 4);
    SetWord(20, RpmCode(EditNumber(kShiftAt), scale));
}

// Bytes 0, 17 and 18 are left to the boost and RPM pages; byte 19 = 3 starts in single stage with
// Red.
void CPGZBDisp::WriteDefaults() {
    SetWord(20, 550);
    SetWord(1, 0);
    SetWord(3, 400);
    const int trace[4] = {100, 214, 329, 400}, shift[4] = {350, 450, 550, 600};
    for (int i = 0; i < 4; ++i) {
        SetWord(9 + 2 * i, trace[i]);
        SetWord(22 + 2 * i, shift[i]);
    }
    SetByte(19, 3);
}

// ---------------------------------------------------------------- EGT gauges

CPGZE_EGT::CPGZE_EGT() : GaugePage("EGT", Stores().image15) {
    // Image15 layout used here: byte 0 range (0 EGT, 1 CHT), byte 1 unit, byte 2 LED style (1 bar,
    // 0 dot), needle words 3-9, high alarm word 11.
    QGroupBox* range = AddGroup("Measurement Range", 0, 0);
    AddRadio(range, 1416, "EGT", 0, 0, [this] { OnRange(0); });
    AddRadio(range, 1417, "CHT", 0, 1, [this] { OnRange(1); });
    AddUnitLabel(range, 1427, {kEgtRange[0], kEgtRange[1]}, 1, 0);
    AddUnitLabel(range, 1428, {kChtRange[0], kChtRange[1]}, 1, 1);
    QGroupBox* units = AddGroup("Display In", 1, 0);
    AddRadio(units, kDegF, "degF", 0, 0, [this] { OnUnit(0); });
    AddRadio(units, kDegC, "degC", 0, 1, [this] { OnUnit(1); });
    QGroupBox* led = AddGroup("Outer LED Display", 2, 0);
    // The argument is the value stored in byte 2, so Bar passes 1 and Dot passes 0.
    AddRadio(led, kLedBar, "Bar", 0, 0, [this] { OnLed(1); });
    AddRadio(led, kLedDot, "Dot", 0, 1, [this] { OnLed(0); });
    QGroupBox* needles = AddGroup("Needle Ranges", 0, 1, 2);
    AddNeedleEdits(needles);
    QGroupBox* warning = AddGroup("EGT Temp Warning", 2, 1);
    AddEdit(warning, kHigh, "High:", 0);
    AddCheck(warning, kHighEnable, "Enable", 0, 2, [this](bool) { OnEnableAlarm(11, kHighEnable); });
}

void CPGZE_EGT::FillControls() {
    const int unit = Byte(1);
    SetChecked(1416, Byte(0) == 0);
    SetChecked(1417, Byte(0) == 1);
    SetChecked(kDegF, unit == 0);
    SetChecked(kDegC, unit == 1);
    SetChecked(kLedBar, Byte(2) == 1);
    SetChecked(kLedDot, Byte(2) == 0);
    SetLabel(1427, kEgtRange[unit == 1]);
    SetLabel(1428, kChtRange[unit == 1]);
    for (int i = 0; i < 4; ++i) SetEditText(kNeedleIds[i], Int(Word(3 + 2 * i)));
    SetEditText(kHigh, Int(Word(11) & 0x7FFF));
    SetChecked(kHighEnable, Word(11) & kAlarmEnabled);
}

void CPGZE_EGT::ReadControls() {
    // Typed needles and the alarm are rounded and held to the limits of the stored range and unit,
    // e.g. CHT in °C keeps them within 0-300.
    const Range r = EgtRange(Byte(0), Byte(1));
    for (int i = 0; i < 4; ++i) SetWord(3 + 2 * i, RoundLimited(EditNumber(kNeedleIds[i]), r.low, r.high));
    RaiseInOrder(Image(), 3, 4);
    SetAlarm(11, RoundLimited(EditNumber(kHigh), r.low, r.high), kHighEnable);
}

// Same early return as the other unit handlers.
void CPGZE_EGT::OnUnit(int unit) {
    if (unit == Byte(1)) {
        FillControls();
        return;
    }
    ReadControls();
    // Converts the needle words 3-9 and the alarm word 11 to the new unit before byte 1 changes;
    // the direction comes from the argument, not from the byte.
    ConvertTemperatures(Image(), 3, 11, unit);
    SetByte(1, unit);
    FillControls();
    MarkModified();
}

void CPGZE_EGT::OnRange(int range) {
    // Always reloads the range's needles, dropping typed text.
    static const int kNeedles[2][2][4] = {{{32, 780, 1530, 1999}, {0, 416, 833, 1093}},
                                          {{32, 238, 443, 572}, {0, 114, 229, 300}}};
    // kNeedles is indexed as [range][unit], so the new needles match the stored unit. The alarm
    // word 11 is not changed here.
    SetByte(0, range);
    // Any unit byte other than 1 picks the °F row.
    const int unit = Byte(1) == 1 ? 1 : 0;
    for (int i = 0; i < 4; ++i) SetWord(3 + 2 * i, kNeedles[range][unit][i]);
    FillControls();
    MarkModified();
}

void CPGZE_EGT::OnLed(int bar) { StoreButtonPair(2, bar, kLedBar, kLedDot); }

namespace {
// Shared by both EGT pages: EGT range, °F, bar LED, the needles, a high alarm of 1750 with bit 15
// clear so it starts disabled, and word 13.
void EgtDefaults(uint8_t* image) {
    image[0] = 0;
    image[1] = 0;
    image[2] = 1;
    const int needles[4] = {95, 760, 1520, 1999};
    for (int i = 0; i < 4; ++i) SetImageWord(image, 3 + 2 * i, needles[i]);
    SetImageWord(image, 11, 1750);
    SetImageWord(image, 13, 200);
}
} // namespace

void CPGZE_EGT::WriteDefaults() { EgtDefaults(Image()); }

// Shows only the high alarm of image15; its limits still follow bytes 0 and 1, which the full EGT
// page sets.
CPGZAE::CPGZAE() : GaugePage("EGT", Stores().image15) {
    QGroupBox* warning = AddGroup("EGT Temp Warning", 0, 0);
    AddEdit(warning, kHigh, "High:", 0);
    AddCheck(warning, kHighEnable, "Enable", 0, 2, [this](bool) { OnEnableAlarm(11, kHighEnable); });
    AddLabel(warning, 0, "32-1999 F", 1, 0, 3);
}

void CPGZAE::FillControls() {
    SetEditText(kHigh, Int(Word(11) & 0x7FFF));
    SetChecked(kHighEnable, Word(11) & kAlarmEnabled);
}

void CPGZAE::ReadControls() {
    const Range r = EgtRange(Byte(0), Byte(1));
    SetAlarm(11, RoundLimited(EditNumber(kHigh), r.low, r.high), kHighEnable);
}

void CPGZAE::WriteDefaults() { EgtDefaults(Image()); }

// ---------------------------------------------------------------- oil gauge

CPGZPTempDisp::CPGZPTempDisp() : GaugePage("Temp", Stores().image23) {
    // Image23 layout used here: byte 9 unit, byte 10 LED style, needle words 11-17, high alarm
    // word 19. The pressure page uses byte 0 and words 1-7 of the same image.
    QGroupBox* units = AddGroup("Display In", 0, 0);
    AddRadio(units, kDegF, "degF", 0, 0, [this] { OnUnit(0); });
    AddRadio(units, kDegC, "degC", 0, 1, [this] { OnUnit(1); });
    QGroupBox* led = AddGroup("Outer LED Display", 1, 0);
    AddRadio(led, kLedBar, "Bar", 0, 0, [this] { OnLed(1); });
    AddRadio(led, kLedDot, "Dot", 0, 1, [this] { OnLed(0); });
    QGroupBox* needles = AddGroup("Needle Ranges", 0, 1, 2);
    AddNeedleEdits(needles);
    AddUnitLabel(needles, 1431, {kOilTempRange[0], kOilTempRange[1]}, 4, 0, 2);
    QGroupBox* alarm = AddGroup("Oil Temperature Alarm", 2, 0, 1, 2);
    AddEdit(alarm, kHigh, "High:", 0);
    AddCheck(alarm, kHighEnable, "Enable", 0, 2, [this](bool) { OnEnableAlarm(19, kHighEnable); });
}

void CPGZPTempDisp::FillControls() {
    const int unit = Byte(9);
    SetChecked(kDegF, unit == 0);
    SetChecked(kDegC, unit == 1);
    SetChecked(kLedBar, Byte(10) == 1);
    SetChecked(kLedDot, Byte(10) == 0);
    SetLabel(1431, kOilTempRange[unit == 1]);
    for (int i = 0; i < 4; ++i) SetEditText(kNeedleIds[i], Int(Word(11 + 2 * i)));
    SetEditText(kHigh, Int(Word(19) & 0x7FFF));
    SetChecked(kHighEnable, Word(19) & kAlarmEnabled);
}

void CPGZPTempDisp::ReadControls() {
    // 120-280 in °F or 49-138 in °C, picked by byte 9.
    const Range r = FluidRange(Byte(9));
    for (int i = 0; i < 4; ++i) SetWord(11 + 2 * i, RoundLimited(EditNumber(kNeedleIds[i]), r.low, r.high));
    RaiseInOrder(Image(), 11, 4);
    SetAlarm(19, RoundLimited(EditNumber(kHigh), r.low, r.high), kHighEnable);
}

void CPGZPTempDisp::OnUnit(int unit) {
    if (unit == Byte(9)) {
        FillControls();
        return;
    }
    ReadControls();
    // Converts needles 11-17 and alarm word 19 while byte 9 still names the old unit.
    ConvertTemperatures(Image(), 11, 19, unit);
    SetByte(9, unit);
    FillControls();
    MarkModified();
}

void CPGZPTempDisp::OnLed(int bar) { StoreButtonPair(10, bar, kLedBar, kLedDot); }

namespace {
// Shared by both oil temperature pages; the alarm of 250 starts disabled.
void OilTempDefaults(uint8_t* image) {
    image[9] = 0;
    image[10] = 1;
    const int needles[4] = {120, 220, 250, 280};
    for (int i = 0; i < 4; ++i) SetImageWord(image, 11 + 2 * i, needles[i]);
    SetImageWord(image, 19, 250);
    SetImageWord(image, 21, 120);
}
} // namespace

void CPGZPTempDisp::WriteDefaults() { OilTempDefaults(Image()); }

// Shows only the oil temperature alarm; its limits follow byte 9 set by the full page.
CPGZAT::CPGZAT() : GaugePage("Temp", Stores().image23) {
    QGroupBox* alarm = AddGroup("Temperature Alarm", 0, 0);
    AddEdit(alarm, kHigh, "High:", 0);
    AddCheck(alarm, kHighEnable, "Enable", 0, 2, [this](bool) { OnEnableAlarm(19, kHighEnable); });
    AddLabel(alarm, 0, "Temp Range: 120 - 280 F", 1, 0, 3);
}

void CPGZAT::FillControls() {
    SetEditText(kHigh, Int(Word(19) & 0x7FFF));
    SetChecked(kHighEnable, Word(19) & kAlarmEnabled);
}

void CPGZAT::ReadControls() {
    const Range r = FluidRange(Byte(9));
    SetAlarm(19, RoundLimited(EditNumber(kHigh), r.low, r.high), kHighEnable);
}

void CPGZAT::WriteDefaults() { OilTempDefaults(Image()); }

CPGZPPressureDisp::CPGZPPressureDisp() : CPGZPPressureDisp(true) {}

// Without unit buttons the page is titled "Dialog" and shows a fixed PSI label, but FillControls
// and ReadControls still read byte 0 for the unit.
CPGZPPressureDisp::CPGZPPressureDisp(bool unitButtons)
    : GaugePage(unitButtons ? "Pressure" : "Dialog", Stores().image23), m_unitButtons(unitButtons) {
    if (m_unitButtons) {
        QGroupBox* units = AddGroup("Display In", 0, 0);
        AddRadio(units, 1416, "PSI", 0, 0, [this] { OnUnit(0); });
        AddRadio(units, 1410, "bar", 0, 1, [this] { OnUnit(1); });
    }
    QGroupBox* alarm = AddGroup("Low Oil Pressure Alarm", 1, 0);
    AddEdit(alarm, kLow, "Low:", 0);
    AddCheck(alarm, kLowEnable, "Enable", 0, 2, [this](bool) { OnEnableAlarm(7, kLowEnable); });
    if (m_unitButtons) AddUnitLabel(alarm, 1430, {kOilPressureRange[0], kOilPressureRange[1]}, 1, 0, 3);
    else AddLabel(alarm, 1430, "Range: 0 - 113.6 PSI", 1, 0, 3);
}

void CPGZPPressureDisp::FillControls() {
    const bool bar = Byte(0) == 1;
    if (m_unitButtons) {
        SetChecked(1416, !bar);
        SetChecked(1410, bar);
        SetLabel(1430, kOilPressureRange[bar]);
    }
    // Bar is kept in hundredths and PSI in whole units: a code of 345 shows as "3.45" in bar or
    // "345" in PSI.
    const int code = Word(7) & 0x7FFF;
    char text[32];
    if (bar) std::snprintf(text, sizeof text, "%d.%02d", code / 100, code % 100);
    else std::snprintf(text, sizeof text, "%d", code);
    SetEditText(kLow, text);
    SetChecked(kLowEnable, Word(7) & kAlarmEnabled);
}

void CPGZPPressureDisp::ReadControls() {
    const double v = EditNumber(kLow);
    // Bar: (v + 0.005) * 100 is truncated and held to 0-689, so 2.5 becomes 250 and 6.89 becomes
    // 689. PSI is rounded and held to 0-100.
    const int code = Byte(0) == 1 ? int(std::clamp((v + 0.005) * 100, 0.0, 689.0)) : RoundLimited(v, 0, 100);
    SetAlarm(7, code, kLowEnable);
}

void CPGZPPressureDisp::OnUnit(int unit) {
    if (unit == Byte(0)) {
        FillControls();
        return;
    }
    ReadControls();
    SetByte(0, unit);
    // Words 1 and 3 get the new unit's scale, 0-690 for bar or 0-100 for PSI; word 5 is left as
    // is.
    SetWord(1, 0);
    SetWord(3, unit == 1 ? 690 : 100);
    // The alarm value in word 7 is converted between whole PSI and hundredths of a bar, keeping
    // its enable bit.
    SetWord(7, ConvertAlarm(Word(7), [](int v, int to) { return to == 1 ? PsiToBarCode(v) : BarCodeToPsi(v); }, unit));
    FillControls();
    MarkModified();
}

void CPGZPPressureDisp::WriteDefaults() {
    SetByte(0, 0);
    SetWord(1, 0);
    SetWord(3, 100);
    SetWord(5, 100);
    SetWord(7, 0);
}

// ---------------------------------------------------------------- fluid gauge

CPGZFTemp::CPGZFTemp() : GaugePage("Temp", Stores().image21) {
    // Image21 layout used here: byte 0 unit, words 1 and 3 the temperature scale, high alarm word
    // 5. The volts page uses words 9-19.
    QGroupBox* units = AddGroup("Display In", 0, 0);
    AddRadio(units, kDegF, "degF", 0, 0, [this] { OnUnit(0); });
    AddRadio(units, kDegC, "degC", 0, 1, [this] { OnUnit(1); });
    QGroupBox* alarm = AddGroup("Water Temperature Alarm", 1, 0);
    AddEdit(alarm, kHigh, "High:", 0);
    AddCheck(alarm, kHighEnable, "Enable", 0, 2, [this](bool) { OnEnableAlarm(5, kHighEnable); });
    AddUnitLabel(alarm, 1429, {kWaterTempRange[0], kWaterTempRange[1]}, 1, 0, 3);
}

void CPGZFTemp::FillControls() {
    const int unit = Byte(0);
    SetChecked(kDegF, unit == 0);
    SetChecked(kDegC, unit == 1);
    SetLabel(1429, kWaterTempRange[unit == 1]);
    SetEditText(kHigh, Int(Word(5) & 0x7FFF));
    SetChecked(kHighEnable, Word(5) & kAlarmEnabled);
}

void CPGZFTemp::ReadControls() {
    const Range r = FluidRange(Byte(0));
    SetAlarm(5, RoundLimited(EditNumber(kHigh), r.low, r.high), kHighEnable);
}

void CPGZFTemp::OnUnit(int unit) {
    if (unit == Byte(0)) {
        FillControls();
        return;
    }
    ReadControls();
    SetByte(0, unit);
    // The scale words are rewritten with the new unit's limits instead of being converted.
    const Range r = FluidRange(unit);
    SetWord(1, r.low);
    SetWord(3, r.high);
    SetWord(5, ConvertAlarm(Word(5), ConvertTemperature, unit));
    FillControls();
    MarkModified();
}

void CPGZFTemp::WriteDefaults() {
    SetByte(0, 0);
    SetWord(1, 120);
    SetWord(3, 280);
    SetWord(5, 250);
    SetWord(7, 120);
}

namespace {
// Left to right on the page; the image keeps them from "Green Max." on.
constexpr int kVoltIds[4] = {1402, 1406, 1405, 1401};  // Red Min., Red Max., Yellow Max., Green Max.
// Word offsets for the edits in kVoltIds order. Each word holds 2500 minus the voltage code, so a
// larger word means a lower voltage.
constexpr int kVoltOffsets[4] = {15, 13, 11, 9};
}

CPGZFVolts::CPGZFVolts() : GaugePage("Volts", Stores().image21) {
    QGroupBox* needles = AddGroup("Needle Ranges", 0, 0);
    const char* names[4] = {"Red Min.", "Red Max.", "Yellow Max.", "Green Max."};
    for (int i = 0; i < 4; ++i) AddEdit(needles, kVoltIds[i], names[i], 0, 2 * i);
    AddLabel(needles, 0, "Voltage Range: 6.0 - 25.0 VDC", 1, 0, 8);
    QGroupBox* alarm = AddGroup("Low Voltage Alarm", 1, 0);
    AddEdit(alarm, kLow, "Low:", 0);
    AddCheck(alarm, kLowEnable, "Enable", 0, 2, [this](bool) { OnEnableAlarm(19, kLowEnable); });
}

void CPGZFVolts::FillControls() {
    // Undoes the 2500 - code storage: the default 600 in word 9 shows Green Max. as code 1900.
    for (int i = 0; i < 4; ++i) SetEditText(kVoltIds[i], VoltsText(2500 - Word(kVoltOffsets[i])));
    SetEditText(kLow, VoltsText(Word(19) & 0x7FFF));
    SetChecked(kLowEnable, Word(19) & kAlarmEnabled);
}

void CPGZFVolts::ReadControls() {
    // From "Green Max." to "Red Min.": each voltage at most the one before it.
    for (int i = 3; i >= 0; --i) {
        // Green Max. is read first, so each later edit is compared against a word already written
        // this pass.
        int code = 2500 - VoltsToCode100(EditNumber(kVoltIds[i]));
        // A larger stored word is a lower voltage, so taking the max caps the voltage. Example:
        // Green Max. code 1800 stores 700; a Yellow Max. code of 1900 would store 600 and is
        // raised to 700.
        if (i < 3) code = std::max(code, Word(kVoltOffsets[i + 1]));
        SetWord(kVoltOffsets[i], code);
    }
    // The low alarm is stored as the code itself, not as 2500 minus it.
    SetAlarm(19, VoltsToCode100(EditNumber(kLow)), kLowEnable);
}

void CPGZFVolts::WriteDefaults() {
    // Written to words 9-15, from Green Max. (code 1900) down to Red Min. (code 700).
    const int codes[4] = {600, 1057, 1514, 1800};
    for (int i = 0; i < 4; ++i) SetWord(9 + 2 * i, codes[i]);
    SetWord(17, 1500);
    SetWord(19, 900);
}

// ---------------------------------------------------------------- air/fuel display

namespace {
// Ids for the air/fuel page controls; kMin, kMax and kInput reuse numbers other pages give to
// other controls.
constexpr int kAfr = 1060, kLambda = 1061, kDisplayO2 = 1400, kMin = 1403, kMax = 1404, kInput = 1407;
// Registered id of the separator widget.
constexpr int kNeedleSeparator = 254;

// Beside the four thresholds: the needle bar's zones between them, green,
// yellow and red, each edge level with the threshold that sets it.
class NeedleBarSeparator : public QWidget {
public:
    // The boxes of the four thresholds, in order, beside the picture.
    NeedleBarSeparator(QWidget* parent, std::array<QWidget*, 4> thresholds)
        : QWidget(parent), m_thresholds(thresholds) {
        // Fixed width for a narrow column; the height stretches with the needle group.
        setFixedWidth(18);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    // Paints three zones between the four levels, then a dark line at each level.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Each edge at the middle of its threshold's box.
        auto level = [this](int row) {
            const QWidget* box = m_thresholds[size_t(row)];
            // Maps the box's middle into the shared parent's coordinates, then subtracts this
            // widget's own top to get a y inside it.
            return double(box->mapTo(parentWidget(), QPoint(0, box->height() / 2)).y() - y());
        };
        const QColor zones[3] = {QColor(40, 170, 60), QColor(240, 200, 30), QColor(220, 50, 40)};
        const double left = 5, right = width() - 5.0;
        for (int i = 0; i < 3; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(zones[i]);
            // Zone i runs from threshold i down to threshold i + 1; a height of zero or less
            // leaves it empty.
            p.drawRect(QRectF(left, level(i), right - left, level(i + 1) - level(i)));
        }
        // Antialiasing is turned off so the two-pixel lines stay crisp.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor(40, 40, 40), 2));
        for (int row = 0; row < 4; ++row) p.drawLine(QPointF(1, level(row)), QPointF(width() - 1.0, level(row)));
    }

private:
    std::array<QWidget*, 4> m_thresholds;
};
}

// With an input list, row 0 holds the list and the other groups move down one row.
AfrDisplayPage::AfrDisplayPage(ImageStore& store, Layout layout)
    : GaugePage("Needle Bar", store), m_layout(layout) {
    int row = 0;
    if (m_layout.inputList) {
        QGroupBox* input = AddGroup("", row++, 0);
        QStringList items = {"Average All Cyls", "Leanest Cyl", "Richest Cyl"};
        // Indices 3-14 are Cyl 1 to Cyl 12, after the three whole-engine choices.
        for (int c = 1; c <= 12; ++c) items << QString("Cyl %1").arg(c);
        AddList(input, kInput, "Input", items, 0, [this](int i) { OnInput(i); });
    }
    QGroupBox* units = AddGroup("Display In", row, 0);
    AddRadio(units, kAfr, "AFR", 0, 0, [this] { OnUnit(0); });
    AddRadio(units, kLambda, "Lambda", 1, 0, [this] { OnUnit(1); });
    QGroupBox* numeric = AddGroup("Numeric Display", row + 1, 0);
    AddEdit(numeric, kMin, "Min.", 0);
    AddEdit(numeric, kMax, "Max.", 1);
    // With the input list shown, the check goes in the numeric group; otherwise it goes under the
    // unit buttons.
    AddCheck(m_layout.inputList ? numeric : units, kDisplayO2, "Display O2", 2, 0, [this](bool on) { OnDisplayO2(on); });
    QGroupBox* needles = AddGroup("Needle Bar", row, 1, 2);
    AddNeedleEdits(needles);
    // The separator takes the needle edits so it can line its zones up with them.
    auto* separator = new NeedleBarSeparator(
        needles, {Control(kNeedleIds[0]), Control(kNeedleIds[1]), Control(kNeedleIds[2]), Control(kNeedleIds[3])});
    // Column 2 of the needle grid, spanning the four rows of the edits.
    GroupGrid(needles)->addWidget(separator, 0, 2, 4, 1);
    Register(kNeedleSeparator, separator);
}

// The Display O2 check is set here because FillControls does not touch it.
bool AfrDisplayPage::OnSetActive() {
    SetChecked(kAfr, AirFuel());
    SetChecked(kLambda, !AirFuel());
    SetChecked(kDisplayO2, Byte(m_layout.displayO2) == 1);
    return GaugePage::OnSetActive();
}

void AfrDisplayPage::OnUnit(int lambda) {
    // Taken even when the unit is already set: the boxes are read and shown again.
    ReadControls();
    // ReadControls has already stored the codes in the old unit; the codes themselves are not
    // converted, and FillControls shows them in the new one.
    SetByte(m_layout.unit, lambda);
    FillControls();
    MarkModified();
}

void AfrDisplayPage::OnDisplayO2(bool on) {
    SetByte(m_layout.displayO2, on ? 1 : 0);
    MarkModified();
}

void AfrDisplayPage::FillControls() {
    const bool afr = AirFuel();
    const int ratio = Byte(m_layout.ratio);
    SetChecked(kAfr, afr);
    SetChecked(kLambda, !afr);
    for (int i = 0; i < 4; ++i) {
        // Needle words sit at offsets 8, 10, 12 and 14.
        int code = Word(8 + 2 * i);
        // Shown only: an unset bar reads as its usual value until the page is read.
        if (code == 0 && i == 1) code = 900;
        if (code == 0 && i == 2) code = 1300;
        SetEditText(kNeedleIds[i], MixtureText(code, afr, ratio));
    }
    SetEditText(kMin, MixtureText(Word(4), afr, ratio));
    SetEditText(kMax, MixtureText(Word(6), afr, ratio));
    if (m_layout.inputList) {
        const int input = Byte(0);
        // Byte 0 maps 255, 254, 253 to indices 0-2 (average, leanest, richest) and 0-11 to Cyl
        // 1-12 at indices 3-14; 12-252 shows no selection.
        SetSelection(kInput, input >= 253 ? 255 - input : input <= 11 ? input + 3 : -1);
    }
}

void AfrDisplayPage::ReadControls() {
    const bool afr = AirFuel();
    const int ratio = Byte(m_layout.ratio);
    for (int i = 0; i < 4; ++i) SetWord(8 + 2 * i, MixtureCode(EditNumber(kNeedleIds[i]), afr, ratio));
    RaiseInOrder(Image(), 8, 4);
    SetWord(4, MixtureCode(EditNumber(kMin), afr, ratio));
    // Max is never stored below the Min word just written.
    SetWord(6, std::max(MixtureCode(EditNumber(kMax), afr, ratio), Word(4)));
    if (m_layout.inputList) StoreInput(Selection(kInput));
}

void AfrDisplayPage::WriteDefaults() {
    SetByte(m_layout.unit, 0);
    SetByte(m_layout.displayO2, 0);
    SetWord(4, 500);
    SetWord(6, 1523);
    const int needles[4] = {500, 900, 1300, 1500};
    for (int i = 0; i < 4; ++i) SetWord(8 + 2 * i, needles[i]);
    // 255 selects "Average All Cyls".
    if (m_layout.inputList) SetByte(0, 255);
    // The check is set directly because FillControls does not refresh it.
    SetChecked(kDisplayO2, false);
}

// This layout puts the unit, O2 and ratio bytes at offsets 0-2 and has no input list.
CPGZLDisplPage::CPGZLDisplPage() : AfrDisplayPage(Stores().image40, {0, 1, 2, false}) {}

// This layout moves those three bytes to offsets 1-3, freeing byte 0 for the input selection.
CPGZODispPage::CPGZODispPage() : AfrDisplayPage(Stores().image16, {1, 2, 3, true}) {}

void AfrDisplayPage::StoreInput(int index) {
    // Inverse of the mapping in FillControls: index 1 stores 254 (leanest), index 5 stores 2 (Cyl
    // 3).
    if (index >= 0) SetByte(0, index < 3 ? 255 - index : index - 3);  // no entry: the stored value stays
}

void AfrDisplayPage::OnInput(int index) {
    StoreInput(index);
    MarkModified();
}

} // namespace vq
