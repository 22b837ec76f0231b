/*
 * Builds and runs a settings page that edits a working copy of the image42 store through
 * GaugePage's byte and word accessors. The constructor lays out groups of radio buttons, checks,
 * lists and edit boxes under numeric ids; OnSetActive reads the meter type, fills the buttons and
 * lets ApplyType hide, rename or disable controls for types 29 to 32. Clicks write their byte at
 * once and mark the page modified. Typed text is recorded in m_typed and taken into the copy by
 * TakeBox on focus loss or in ReadControls, after which FillControls may rewrite every box from
 * the copy.
 */
#include "vqpages/BoostControllerPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/ImageStores.h"
#include "vqpages/GaugeCodes.h"

namespace vq {

namespace {

// Control ids given to Register and the Add helpers; Control(id) looks the widget up again by the
// same number.
constexpr int kAfr = 1060, kLambda = 1061, kDisplayO2 = 1400;
constexpr int kMapGroup = 1442, kPsi = 1423, kKpa = 1424, kBar = 1425;
constexpr int kRpmGroup = 1443, kMode = 1407, kScale = 1408, kShift = 1410;
constexpr int kControlGroup = 1449, kBoostOn = 1401, kWideband = 1402;
constexpr int kDutyLabel = 1450, kDuty = 1441, kDutyRange = 1454;
constexpr int kGainLabel = 1451, kGain = 1440, kGainRange = 1455;
constexpr int kSpringLabel = 1452, kSpringNote = 1453, kSpring = 1434, kSpringRange = 1447;
constexpr int kPressureCutGroup = 1457, kMaxLabel = 1462, kMaxPressure = 1444, kMaxRange = 1445;
constexpr int kCutLabel = 1463, kCutPercent = 1435, kCutRange = 1456;
constexpr int kAfrCutGroup = 1458, kStartLabel = 1464, kStartPressure = 1001, kStartRange = 1446;
constexpr int kAfrCutLabel = 1465, kAfrCut = 1437, kAfrCutRange = 1448;
constexpr int kWidebandGroup = 1000;  // the group has no id of its own

// Every edit box of the page: each gets the focus-out filter and textEdited tracking in the
// constructor, and eventFilter matches the watched object against this list.
constexpr int kEdits[] = {kShift, kDuty, kGain, kSpring, kMaxPressure, kCutPercent, kStartPressure, kAfrCut};


std::string Int(int v) { return std::to_string(v); }

} // namespace

// The MAP radios are laid out PSI, BAR, kPa, but pass the byte-20 values 0, 2 and 1.
WFB1SetPage::WFB1SetPage() : GaugePage("Boost Controller Settings", Stores().image42, Editing::WorkingCopy) {
    QGroupBox* wideband = AddGroup("Wideband O2 Units", 0, 0);
    Register(kWidebandGroup, wideband);
    AddRadio(wideband, kAfr, "AFR", 0, 0, [this] { OnWidebandUnit(0); });
    AddRadio(wideband, kLambda, "Lambda", 1, 0, [this] { OnWidebandUnit(1); });
    AddCheck(wideband, kDisplayO2, "Display %O2", 2, 0, [this](bool on) { OnDisplayO2(on); });

    QGroupBox* map = AddGroup("MAP Units", 1, 0);
    Register(kMapGroup, map);
    AddRadio(map, kPsi, "inHg / PSI", 0, 0, [this] { OnPressureUnit(0); });
    AddRadio(map, kBar, "BAR", 1, 0, [this] { OnPressureUnit(2); });
    AddRadio(map, kKpa, "kPa", 2, 0, [this] { OnPressureUnit(1); });

    QGroupBox* rpm = AddGroup("RPM Settings", 2, 0);
    Register(kRpmGroup, rpm);
    AddList(rpm, kMode, "Mode:", ListTexts(kCylinderModes), 0, [this](int i) { OnMode(i); });
    AddList(rpm, kScale, "Scale:", {"0..10230", "0..20460"}, 1, [this](int i) { OnScale(i); });
    AddLabel(rpm, 0, "Shift RPM:", 2, 0);
    AddEdit(rpm, kShift, "", 2, 0);

    QGroupBox* control = AddGroup("Boost Control Settings", 0, 1, 3);
    Register(kControlGroup, control);
    AddCheck(control, kBoostOn, "Boost Control ON", 0, 0, [this](bool on) { OnBoostControlClick(on); });
    AddCheck(control, kWideband, "Enable Wideband O2", 0, 1, [this](bool on) { OnWidebandClick(on); });
    AddLabel(control, kDutyLabel, "Wastegate Duty", 1, 0);
    AddEdit(control, kDuty, "", 2, 0);
    AddLabel(control, kDutyRange, "0 - 100% Even numbers", 2, 2);
    AddLabel(control, kGainLabel, "Gain", 3, 0);
    AddEdit(control, kGain, "", 4, 0);
    AddLabel(control, kGainRange, "0 - 100%", 4, 2);
    AddLabel(control, kSpringLabel, "Spring Pressure ", 5, 0);
    AddLabel(control, kSpringNote, "(Boost start pressure)", 5, 1);
    AddEdit(control, kSpring, "", 6, 0);
    AddLabel(control, kSpringRange, "0 - 100.00 BAR", 6, 2);  // room for the widest range

    QGroupBox* pressureCut = AddGroup("Boost Cut By Pressure", 0, 2);
    Register(kPressureCutGroup, pressureCut);
    AddLabel(pressureCut, kMaxLabel, "Max Pressure", 0, 0);
    AddEdit(pressureCut, kMaxPressure, "", 1, 0);
    AddLabel(pressureCut, kMaxRange, "0 - 100.00 BAR", 1, 2);
    AddLabel(pressureCut, kCutLabel, "Cut Percent", 2, 0);
    AddEdit(pressureCut, kCutPercent, "", 3, 0);
    AddLabel(pressureCut, kCutRange, "0 - 100%", 3, 2);

    QGroupBox* afrCut = AddGroup("Boost Cut By AFR", 1, 2, 2);
    Register(kAfrCutGroup, afrCut);
    AddLabel(afrCut, kStartLabel, "Start Pressure", 0, 0);
    AddEdit(afrCut, kStartPressure, "", 1, 0);
    AddLabel(afrCut, kStartRange, "0 - 100.00 BAR", 1, 2);
    AddLabel(afrCut, kAfrCutLabel, "AFR Cut", 2, 0);
    AddEdit(afrCut, kAfrCut, "", 3, 0);
    AddLabel(afrCut, kAfrCutRange, "00.00 - 00.00 AFR", 3, 2);

    // The ranges change with the units and the ratio (up to 25.5).
    const QStringList pressureRanges = {"0 - 43.5 PSI", "0 - 300 kPa", "0 - 3.00 BAR", "0 - 1450 PSI", "0 - 100.00 BAR"};
    // Each range label is given every text SetRangeLabels can put in it, including the AFR range
    // for the largest ratio byte, 255.
    for (int id : {kSpringRange, kMaxRange, kStartRange}) KeepWidthFor(id, pressureRanges);
    KeepWidthFor(kAfrCutRange, {"0.5 - 1.523 Lambda", "12.75 - 38.84 AFR"});

    for (int id : kEdits) {
        Control(id)->installEventFilter(this);
        // textEdited fires only for the user's edits, not for SetEditText, so m_typed holds just
        // the boxes typed into since the last refill.
        connect(ControlAs<QLineEdit>(id), &QLineEdit::textEdited, this, [this, id] { m_typed.insert(id); });
    }
}

// Losing focus takes the box's text into the copy; the event still goes on to GaugePage.
bool WFB1SetPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut)
        for (int id : kEdits)
            if (watched == Control(id)) Commit(id);
    return GaugePage::eventFilter(watched, event);
}

// Order matters: m_type must be set before ApplyType and WriteDefaults read it, and the gain and
// max labels are reset before ApplyType, which renames them for type 31.
bool WFB1SetPage::OnSetActive() {
    m_type = CurrentIdentity().typeIndex;
    m_typed.clear();
    GaugePage::OnSetActive();
    FillButtons();
    SetLabel(kGainLabel, "Gain          ");
    SetLabel(kMaxLabel, "Max Pressure  ");
    ApplyType();
    return true;
}

// Type 29 keeps only the wideband group; type 30 drops the duty, gain, spring and cut-percent
// rows; type 31 relabels the duty and gain boxes as an RPM window; type 32 disables every group
// and the defaults control. Other types keep the layout as built.
void WFB1SetPage::ApplyType() {
    auto hide = [this](std::initializer_list<int> ids) {
        for (int id : ids) Control(id)->hide();
    };
    if (m_type == 29) {
        hide({kMapGroup, kRpmGroup, kControlGroup, kPressureCutGroup, kAfrCutGroup});
    } else if (m_type == 30) {
        hide({kDutyLabel, kDuty, kDutyRange, kGainLabel, kGain, kGainRange, kSpringLabel, kSpringNote, kSpring,
              kSpringRange, kCutLabel, kCutPercent, kCutRange});
        static_cast<QCheckBox*>(Control(kBoostOn))->setText("Valet Mode OFF");
        static_cast<QGroupBox*>(Control(kControlGroup))->setTitle("Boost Safety Settings");
    } else if (m_type == 31) {
        hide({kDutyRange, kGainRange, kSpringLabel, kSpringNote, kSpring, kSpringRange, kCutLabel, kCutPercent,
              kCutRange, kKpa, kStartRange});
        static_cast<QCheckBox*>(Control(kBoostOn))->setText("Valet Mode OFF");
        static_cast<QGroupBox*>(Control(kControlGroup))->setTitle("Nitrous Safety Settings");
        static_cast<QGroupBox*>(Control(kPressureCutGroup))->setTitle("Nitrous Cut By Bottle Pressure");
        static_cast<QGroupBox*>(Control(kAfrCutGroup))->setTitle("Nitrous Cut By AFR");
        static_cast<QGroupBox*>(Control(kMapGroup))->setTitle("Pressure Units");
        static_cast<QRadioButton*>(Control(kPsi))->setText("PSI");
        SetLabel(kMaxLabel, "Min Bottle Press");
        SetLabel(kDutyLabel, "Window Min RPM");
        SetLabel(kGainLabel, "Window Max RPM");
        SetLabel(kStartLabel, "Min RPM   ");
    } else if (m_type == 32) {
        // Its settings live in an image of another layout that this page
        // does not know: show the page, but offer nothing to change.
        for (int id : {kWidebandGroup, kMapGroup, kRpmGroup, kControlGroup, kPressureCutGroup, kAfrCutGroup,
                       kIdSetToDefaults})
            Control(id)->setEnabled(false);
    }
}

// The AFR range is ratio × 0.5 to ratio × 1.523, with byte 0 holding ten times the ratio: 147
// gives "7.35 - 22.39 AFR", 255 gives "12.75 - 38.84 AFR". Byte 1 equal to 1 selects the fixed
// lambda range instead.
void WFB1SetPage::SetRangeLabels() {
    const int ratio = Byte(0);
    SetLabel(kAfrCutRange, Byte(1) == 1 ? QString("0.5 - 1.523 Lambda")
                                        : QString::fromStdString(FormatDecimal("%1.2f", ratio * 0.5 / 10) + " - " +
                                                                 FormatDecimal("%1.2f", ratio * 1.523 / 10) + " AFR"));
    const ControllerUnit unit = ControllerUnitOf(uint8_t(Byte(20)));
    const char* range = unit == ControllerUnit::Kpa ? "0 - 300 kPa" : unit == ControllerUnit::Bar ? "0 - 3.00 BAR" : "0 - 43.5 PSI";
    SetLabel(kSpringRange, range);
    SetLabel(kStartRange, range);
    // In the Nitrous() branch the max box holds bottle pressure, which has its own wider PSI and
    // BAR ranges; with kPa it shares the spring and start range.
    if (Nitrous() && unit != ControllerUnit::Kpa)
        SetLabel(kMaxRange, unit == ControllerUnit::Bar ? "0 - 100.00 BAR" : "0 - 1450 PSI");
    else
        SetLabel(kMaxRange, range);
}

// List bytes beyond the list's entries select -1 rather than an index past the list.
void WFB1SetPage::FillButtons() {
    SetChecked(kAfr, Byte(1) != 1);
    SetChecked(kLambda, Byte(1) == 1);
    SetChecked(kDisplayO2, Byte(2) == 1);
    // Byte 39 is 0 when the wideband input is enabled.
    SetChecked(kWideband, Byte(39) == 0);
    const ControllerUnit unit = ControllerUnitOf(uint8_t(Byte(20)));
    SetChecked(kPsi, unit == ControllerUnit::Psi);
    SetChecked(kKpa, unit == ControllerUnit::Kpa);
    SetChecked(kBar, unit == ControllerUnit::Bar);
    SetRangeLabels();
    SetSelection(kMode, Byte(32) < int(std::size(kCylinderModes)) ? Byte(32) : -1);
    SetSelection(kScale, Byte(33) < 2 ? Byte(33) : -1);
    SetChecked(kBoostOn, Byte(37) != 0);
    ApplyEnabling();
}

// The boost boxes need boost control on; the AFR-cut boxes also need the wideband input enabled.
// The shift box is never disabled here.
void WFB1SetPage::ApplyEnabling() {
    const bool on = Byte(37) != 0, wideband = Byte(39) == 0;
    for (int id : {kDuty, kGain, kSpring, kMaxPressure, kCutPercent}) Control(id)->setEnabled(on);
    for (int id : {kStartPressure, kAfrCut}) Control(id)->setEnabled(on && wideband);
}

// Rewrites every box from the copy, replacing any untaken typed text. Shift RPM and, in the
// Nitrous() branch, the duty, gain and start words hold RPM / 10: a word of 1023 shows as 10230.
void WFB1SetPage::FillControls() {
    m_typed.clear();  // the boxes show the copy again
    const ControllerUnit unit = ControllerUnitOf(uint8_t(Byte(20)));
    SetEditText(kShift, Int(Word(34) * 10));
    if (Nitrous()) {
        SetEditText(kDuty, Int(Word(21) * 10));
        SetEditText(kGain, Int(Word(23) * 10));
        SetEditText(kMaxPressure, BottlePressureText(Word(26), unit));
        SetEditText(kStartPressure, Int(Word(30) * 10));
    } else {
        SetEditText(kDuty, Int(Byte(25)));
        SetEditText(kGain, Int(Byte(40)));
        SetEditText(kMaxPressure, ControllerPressureText(Word(26), unit));
        SetEditText(kStartPressure, ControllerPressureText(Word(30), unit));
    }
    SetEditText(kSpring, ControllerPressureText(Word(23), unit));
    SetEditText(kCutPercent, Int(Byte(38)));
    SetEditText(kAfrCut, AfrCutText(Word(28), Byte(1) == 1, Byte(0)));
}

// Takes one box only while the page is Modified(), and refills all boxes when TakeBox reports that
// the copy changed.
void WFB1SetPage::Commit(int id) {
    if (Modified() && TakeBox(id)) FillControls();
}

// Returns true when the copy was written and the boxes should be refilled. The text is parsed both
// as an integer and as a decimal, and each case uses the one it needs.
bool WFB1SetPage::TakeBox(int id) {
    m_typed.erase(id);
    const std::string text = EditText(id);
    const int integer = ParseInteger(text);
    const double value = ParseDecimal(text);
    const ControllerUnit unit = ControllerUnitOf(uint8_t(Byte(20)));
    const int top = RpmTop();
    switch (id) {
    case kShift: {
        const int code = ShiftRpmCode(integer, Byte(33));
        SetWord(34, code);
        if (code != integer / 10) SetEditText(kShift, Int(code * 10));  // the limit is shown
        return false;  // the other boxes keep what is typed in them
    }
    case kDuty:
        // The Nitrous() branch stores RPM / 10 limited to 0..RpmTop(): typed 3000 becomes 300 when
        // the top allows it.
        if (Nitrous()) SetWord(21, std::clamp(integer / 10, 0, top));
        else SetByte(25, WastegateDuty(integer));
        break;
    case kGain:
        if (Nitrous()) SetWord(23, std::clamp(integer / 10, 0, top));
        else SetByte(40, std::clamp(integer, 0, 100));
        break;
    case kCutPercent: SetByte(38, std::clamp(integer, 0, 100)); break;
    // In the Nitrous() branch nothing is written, but the true return still refills the box from
    // the copy.
    case kSpring:
        if (!Nitrous()) SetWord(23, ControllerPressureCode(value, unit));
        break;
    case kMaxPressure: SetWord(26, Nitrous() ? BottlePressure(value, unit) : ControllerPressureCode(value, unit)); break;
    case kStartPressure:
        // The decimal is divided by 10 and truncated, so 2005 becomes 200 when RpmTop() allows it.
        SetWord(30, Nitrous() ? int(std::clamp(float(value) / 10.0, 0.0, double(top))) : ControllerPressureCode(value, unit));
        break;
    case kAfrCut: SetWord(28, AfrCutCode(value, Byte(1) == 1, Byte(0))); break;
    default: return false;
    }
    return true;
}

// Iterates a copy because TakeBox erases from m_typed and FillControls clears it. TakeBox sits
// left of || so it runs for every box, and the boxes are refilled once after all were taken.
void WFB1SetPage::ReadControls() {
    const std::set<int> typed = m_typed;
    bool refill = false;
    for (int id : typed) refill = TakeBox(id) || refill;
    if (refill) FillControls();
}

// Byte 1 decides how the AFR cut is shown, so the range label and boxes are redone; any untaken
// typed text is lost in the refill.
void WFB1SetPage::OnWidebandUnit(int lambda) {
    SetByte(1, lambda);
    SetChecked(kAfr, lambda == 0);
    SetChecked(kLambda, lambda == 1);
    SetRangeLabels();
    FillControls();
    MarkModified();
}

// Pressures are stored as codes, so the boxes are refilled to show them in the new unit.
void WFB1SetPage::OnPressureUnit(int unit) {
    SetByte(20, unit);
    SetChecked(kPsi, unit == 0);
    SetChecked(kKpa, unit == 1);
    SetChecked(kBar, unit == 2);
    SetRangeLabels();
    FillControls();
    MarkModified();
}

void WFB1SetPage::OnDisplayO2(bool on) {
    SetByte(2, on ? 1 : 0);
    MarkModified();
}

// A cleared list (index -1) leaves the byte unchanged but still marks the page modified.
void WFB1SetPage::OnMode(int index) {
    if (index >= 0) SetByte(32, index);
    MarkModified();
}

// MarkModified comes first because Commit takes a box only while Modified() holds; committing then
// limits the typed shift RPM, and in the Nitrous() branch the RPM boxes, by the new scale.
void WFB1SetPage::OnScale(int index) {
    if (index >= 0) SetByte(33, index);
    MarkModified();
    // What the boxes hold must fit the new scale.
    Commit(kShift);
    if (Nitrous())
        for (int id : {kDuty, kGain, kStartPressure}) Commit(id);
}

void WFB1SetPage::OnBoostControlClick(bool on) {
    SetByte(37, on ? 1 : 0);
    ApplyEnabling();
    MarkModified();
}

void WFB1SetPage::OnWidebandClick(bool on) {
    // Inverted: checking the box writes 0.
    SetByte(39, on ? 0 : 1);
    ApplyEnabling();
    MarkModified();
}

// Type 32 keeps its image untouched and type 29 resets only the display bytes 1 and 2. The rest
// share unit, mode, scale, shift (1023, shown as 10230 RPM), AFR cut and switch defaults, then set
// per-type words. Only the buttons are refilled here.
void WFB1SetPage::WriteDefaults() {
    if (m_type == 32) return;
    SetByte(1, 0);
    SetByte(2, 0);
    if (m_type != 29) {
        SetByte(20, 0);
        SetByte(32, 1);
        SetByte(33, 0);
        SetWord(34, 1023);
        SetWord(28, 884);
        SetByte(37, 1);
        SetByte(39, 0);
        switch (m_type) {
        case 31:
            SetWord(21, 200);
            SetWord(23, 400);
            SetWord(26, 6550);
            SetWord(30, 200);
            break;
        case 30:
            SetWord(26, 152);
            SetWord(30, 131);
            break;
        default:
            SetWord(23, 131);
            SetByte(25, 4);
            SetWord(26, 152);
            SetWord(30, 131);
            SetByte(38, 100);
            SetByte(40, 0);
            break;
        }
    }
    FillButtons();
}

} // namespace vq
