/*
 * Builds the per-input settings pages of an input box device: each CAuxPage lets the user pick
 * what one input measures and opens a matching sensor dialog for that choice's parameters. A page
 * works on its own copy of the device's configuration bytes (m_image), taken from Stores() each
 * time it becomes active. The dialogs write into that copy, or into the sensor records that all
 * pages share through InputBoxWorking(). On Program, or when the page is left, ApplyChanges has
 * the open dialog validate and store, copies the image back, writes it to the device and then
 * updates the box's entry in the main log chain. A failed write puts the stores and shared records
 * back as they were.
 */
#include "vqpages/InputBoxPages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "platform/Cp1252Qt.h"
#include "vqchain/LogChain.h"
#include "vqchain/MainChain.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/DeviceTables.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqpages/MountingPictures.h"

namespace vq {

namespace {

// Control ids of the page's function list, VR checkbox and Program button, plus the string id of
// the "program now?" question.
constexpr int kFunctionList = 1214, kVrInput = 1374, kProgram = 1231;
constexpr int kAskProgram = 1249;

// The input pages' own texts, by their number.
const std::map<int, const char*>& Texts() {
    // Built once on first use and returned by reference, so every lookup shares one map.
    static const std::map<int, const char*> texts = {
        {1203, "RPM (0..10230)"}, {1204, "RPM (0..20460)"}, {1205, "Measure Frequency"},
        {1206, "Ignition Advance"}, {1207, "Acceleration (0..2g)"}, {1208, "Acceleration (0..1g)"},
        {1209, "Acceleration (0..0.25g)"}, {1210, "MAP (0..1 bar / 0..14.7 PSIA)"},
        {1211, "MAP (0..3 bar / 0..44.1 PSIA)"}, {1212, "gauge (-1..0 bar / -14.7..0 PSIG) "},
        {1213, "gauge (-1..2 bar / -14.7..29.4 PSIG) "}, {1214, "DWELL / Duty cycle"},
        {1215, "external 0..5 Volt"}, {1216, "Speed sensor"}, {1217, "Custom RPM range"},
        {1218, "Side Force (0..1g)"}, {1219, "Side Force (0..2g)"}, {1220, "Side Force (0..0.25g)"},
        {1264, "Thermocouple ( EGT range)"}, {1265, "Thermocouple ( CHT range)"},
        {1226, "Pulses per mile"}, {1227, "Pulses per km"}, {1228, "Calculate pulses per mile"},
        {1229, "Calculate pulses per km"}, {1230, "mm"}, {1231, "Inch"},
        {1232, "Can't read tire diameter"}, {1233, "Can't read pulses per rotation"},
        {1234, "Can't read final drive ratio"}, {1235, "Pulses per rotation must be between 1 and 120"},
        {1236, "Tire diameter must be between 100mm and 3000mm"}, {1237, "Resulting pulse frequency too high at max speed"},
        {1238, "Illegan final drive ratio"}, {1239, "Tire diameter must be between 4\" and 118\""},
        {1240, "Side Force Sensor"}, {1241, "Advance must be between -179 and 180 deg."},
        {1242, "Number of trigger teeth must be between 1 and 120\nand can't be 2"}, {1244, "Full scale frequency must be between 10Hz and 15 kHz"},
        {1247, "Minimum is %d pulses per mile"}, {1248, "Minimum is %d pulses per km"},
    };
    return texts;
}

std::string Text(int id) {
    auto it = Texts().find(id);
    // Ids missing from the local table fall back to the shared string table. For example,
    // kAskProgram is not in the map, so it comes from tq::LoadString.
    return it != Texts().end() ? it->second : tq::LoadString(id);
}
// Local texts are CP1252 bytes, so they are converted before going into Qt widgets.
QString QText(int id) { return tq::FromCp1252(Text(id)); }

void Message(int id) { tq::ShowMessage(Text(id)); }

// The list text of a function code (3 has its variants; 5-7 depend on the input).
int FunctionTextId(int code, int input) {
    // Both tables follow the same full-scale order, indexed by code - 5. Code 5 is 2g, 6 is 1g and
    // 7 is 0.25g, so the accelerometer (input 4) and side-force texts name the same range for a
    // code.
    static const int accel[3] = {1207, 1208, 1209};
    static const int side[3] = {1219, 1218, 1220};
    // Code 3 has no entry here and returns 0. FillFunctionList adds its three variants itself,
    // with their own texts.
    switch (code) {
    case 1: return 1203;
    case 2: return 1204;
    case 4: return 1206;
    case 5: case 6: case 7: return input == 4 ? accel[code - 5] : side[code - 5];
    case 8: return 1210;
    case 9: return 1211;
    case 10: return 1212;
    case 11: return 1213;
    case 12: return 1214;
    case 13: return 1265;
    case 14: return 1264;
    case 15: return 1215;
    default: return 0;
    }
}

// "%f" as the dialogs read their edits: false when nothing could be read.
bool ReadFloat(const QLineEdit* edit, float& value) {
    // sscanf stops at the first character that is not part of a number. "12.5Hz" reads as 12.5, an
    // empty or alphabetic field fails, and "nan" succeeds with a NaN value, which callers reject
    // with negated range tests.
    return std::sscanf(edit->text().toLatin1().constData(), "%f", &value) == 1;
}
bool ReadInt(const QLineEdit* edit, int& value) {
    return std::sscanf(edit->text().toLatin1().constData(), "%d", &value) == 1;
}

// Fixed decimal formatting, e.g. Fixed(1000, 2) gives "1000.00".
QString Fixed(double v, int decimals) { return QString::asprintf("%.*f", decimals, v); }

QLineEdit* DigitsOnly(QLineEdit* edit) {
    // The validator is parented to the edit, so it is deleted with it. The pattern also accepts an
    // empty field, which ReadInt then fails to read.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    return edit;
}

// Installed as the chain's channel hook. It reinterprets the device record's raw config bytes as
// an InputBoxConfig before setting up the channel for one input.
void InputBoxChannelFromRecord(const DeviceRecord& device, ChainChannel& channel, int input) {
    InputBoxConfig config;
    std::memcpy(&config, device.deviceConfig, sizeof config);
    SetupInputBoxChannel(channel, input, config);
}

void StoreConfig(DeviceRecord& rec, const InputBoxConfig& config) {
    std::memcpy(rec.deviceConfig, &config, sizeof config);
    // Besides the config bytes, the record's chainCapable flag is refreshed from bit 0 of the
    // current device's second capability byte.
    rec.chainCapable = CurrentIdentity().capabilities[1] & 0x01;
}

} // namespace

QWidget* ControlMap::Control(int id) const {
    auto it = m_controls.find(id);
    // An id that was never registered with Keep gives nullptr.
    return it == m_controls.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- dialogs

CFreqsens::CFreqsens(CAuxPage* owner) : CSensorDialog(owner) {
    // Edits the full-scale frequency of a frequency-measuring input. Any typing marks the page
    // modified. The value is written only by Store.
    auto* box = new QGroupBox("Frequency measurement", this);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel("Full Scale Frequency"), 0, 0);
    auto* edit = Keep(1273, new QLineEdit(box));
    grid->addWidget(edit, 0, 1);
    grid->addWidget(new QLabel("Hz"), 0, 2);
    grid->addWidget(new QLabel("Full Scale Frequency must be between 10Hz and 15kHz"), 1, 0, 1, 3);
    (new QVBoxLayout(this))->addWidget(box);
    connect(edit, &QLineEdit::textEdited, this, [this] { m_owner->SetModified(); });
}

void CFreqsens::OnInitDialog() {
    // The frequency word sits at a position that depends on device type and input, so it is looked
    // up rather than fixed.
    const size_t at = FrequencyWordOffset(m_owner->DeviceType(), m_owner->Input());
    float f = 1000;
    // A record of another kind (speed sensor or custom RPM) means this input was not set up as
    // plain frequency, so 1000 Hz is offered. SetModified here has no lasting effect on the page,
    // because OpenSensorDialog restores the flag after OnInitDialog.
    if (m_owner->Record().Kind() != 0) {
        m_owner->SetModified();
    } else {
        // Only the low 14 bits hold the frequency. Values under 10 are outside the accepted range
        // and are replaced by the 1000 Hz default.
        f = float(tq::LoadLE16(m_owner->Image() + at) & 0x3FFF);
        if (f < 10) {
            f = 1000;
            m_owner->SetModified();
        }
    }
    ControlAs<QLineEdit>(1273)->setText(Fixed(f, 2));
}

bool CFreqsens::Store() {
    float f = 0;
    // Written as a negated range test so that NaN fails too. 15000 fits in the 14-bit field, and
    // the fraction is dropped when the value is converted to uint16_t.
    if (!ReadFloat(ControlAs<QLineEdit>(1273), f) || !(f >= 10 && f <= 15000)) {  // "nan" too
        Message(1244);
        return false;
    }
    tq::StoreLE16(m_owner->Image() + FrequencyWordOffset(m_owner->DeviceType(), m_owner->Input()), uint16_t(f));
    // Kind 0 marks the shared record as plain frequency, so a later CSpeedo or CRpmSensingHost
    // sees it is not theirs.
    m_owner->Record().SetKind(0);
    return true;
}

CAccelSens::CAccelSens(CAuxPage* owner) : CSensorDialog(owner) {
    // Chooses how an acceleration or side-force sensor is mounted. Orientation 1 is the Along
    // button (1231) and 0 is the Across button (1229). The choice lives in the shared
    // InputBoxWorking() state until Store copies it into the page image.
    auto* box = Keep(1230, new QGroupBox("Acceleration sensor", this));
    auto* grid = new QGridLayout(box);
    // The pictures say what the buttons choose: each button stands beside
    // its orientation, under the direction of travel.
    grid->addWidget(Keep(207, new MountingPictureControl(MountingPicture::TravelDirection, nullptr, box)), 0, 1);
    grid->addWidget(new QLabel("Travel Direction", box), 0, 2, 1, 2);
    grid->addWidget(new QLabel("Build-in direction \nrelative to travel direction", box), 1, 0, 1, 4);
    auto* a = Keep(1231, new QRadioButton(box));
    auto* b = Keep(1229, new QRadioButton(box));
    grid->addWidget(a, 2, 0);
    grid->addWidget(Keep(162, new MountingPictureControl(MountingPicture::Along, a, box)), 2, 1);
    grid->addWidget(b, 2, 2);
    grid->addWidget(Keep(208, new MountingPictureControl(MountingPicture::Across, b, box)), 2, 3);
    grid->setColumnStretch(4, 1);
    (new QVBoxLayout(this))->addWidget(box);
    connect(a, &QRadioButton::clicked, this, [this] { OnOrientation(1231); });
    connect(b, &QRadioButton::clicked, this, [this] { OnOrientation(1229); });
}

void CAccelSens::OnInitDialog() {
    // The same dialog serves every input with codes 5-7. Input 4 keeps the acceleration title, and
    // any other input is relabelled as a side force sensor.
    if (m_owner->Input() != 4) ControlAs<QGroupBox>(1230)->setTitle(QText(1240));
    const bool first = InputBoxWorking().orientation == 1;
    ControlAs<QRadioButton>(1231)->setChecked(first);
    ControlAs<QRadioButton>(1229)->setChecked(!first);
}

// The shared flag changes only when the wanted value differs, so clicking the already chosen
// button does not mark the page modified. Both buttons are then set from the flag, keeping them
// exclusive.
void CAccelSens::OnOrientation(int id) {
    uint8_t& flag = InputBoxWorking().orientation;
    const uint8_t wanted = id == 1231 ? 1 : 0;
    if (flag != wanted) {
        flag = wanted;
        m_owner->SetModified();
    }
    ControlAs<QRadioButton>(1231)->setChecked(flag == 1);
    ControlAs<QRadioButton>(1229)->setChecked(flag == 0);
}

bool CAccelSens::Store() {
    m_owner->Image()[ibox::kOrientation] = InputBoxWorking().orientation;
    return true;
}

// Sets up TDC trigger sensing: pulse edge, number of teeth on the trigger wheel, missing or extra
// teeth and trigger offset. The edge is written to the image at once. Teeth, missing teeth and
// offset are validated and written only in Store.
CAdvsens::CAdvsens(CAuxPage* owner) : CSensorDialog(owner) {
    auto* box = new QGroupBox("TDC sensor/Trigger wheel setup", this);
    auto* grid = new QGridLayout(box);
    auto* positive = Keep(1266, new QRadioButton("Positive pulse edge used", box));
    auto* negative = Keep(1267, new QRadioButton("Negative pulse edge used", box));
    grid->addWidget(positive, 0, 0);
    grid->addWidget(negative, 0, 1);
    grid->addWidget(new QLabel("Teeth in trigger wheel "), 1, 0);
    auto* teeth = Keep(1235, DigitsOnly(new QLineEdit(box)));
    grid->addWidget(teeth, 1, 1);
    grid->addWidget(new QLabel("incl. missing teeth.\nExtra tooth does not count"), 1, 2);
    grid->addWidget(new QLabel("Number of missing teeth\nbefore TDC trigger tooth"), 2, 0);
    auto* missing = Keep(1236, DigitsOnly(new QLineEdit(box)));
    grid->addWidget(missing, 2, 1);
    auto* extra = Keep(1280, new QCheckBox("Extra teeth\n(Not missing)", box));
    grid->addWidget(extra, 2, 2);
    grid->addWidget(new QLabel("Offset degrees of\nTrigger tooth after real TDC"), 3, 0);
    auto* offset = Keep(1237, new QLineEdit(box));
    grid->addWidget(offset, 3, 1);
    grid->addWidget(new QLabel("Use negative number\nwhen before TDC"), 3, 2);
    (new QVBoxLayout(this))->addWidget(box);
    connect(positive, &QRadioButton::clicked, this, [this] { OnEdge(1266); });
    connect(negative, &QRadioButton::clicked, this, [this] { OnEdge(1267); });
    connect(teeth, &QLineEdit::textEdited, this, [this] { OnTeethChange(); });
    connect(extra, &QCheckBox::clicked, this, [this] { OnExtraTeeth(); });
    connect(missing, &QLineEdit::textEdited, this, [this] { m_owner->SetModified(); });
    connect(offset, &QLineEdit::textEdited, this, [this] { m_owner->SetModified(); });
}

void CAdvsens::OnInitDialog() {
    const uint8_t* image = m_owner->Image();
    // Bit 15 of the edge word selects the negative edge. The teeth word keeps its count in the low
    // 15 bits, and the offset word is a signed count of tenths of a degree, e.g. -125 shows as
    // "-12.5".
    const bool negative = tq::LoadLE16(image + ibox::kAdvanceEdge) & 0x8000;
    ControlAs<QRadioButton>(1267)->setChecked(negative);
    ControlAs<QRadioButton>(1266)->setChecked(!negative);
    const int teeth = tq::LoadLE16(image + ibox::kTeeth) & 0x7FFF;
    ControlAs<QLineEdit>(1235)->setText(QString::number(teeth));
    UpdateMissingTeeth(teeth);
    ControlAs<QLineEdit>(1237)->setText(Fixed(int16_t(tq::LoadLE16(image + ibox::kTriggerOffset)) / 10.0, 1));
}

// Missing or extra teeth only apply to wheels with 3 or more teeth. m_inUse remembers which state
// the controls are in so that OnTeethChange can rebuild them only when that changes.
void CAdvsens::UpdateMissingTeeth(int teeth) {
    auto* extra = ControlAs<QCheckBox>(1280);
    auto* missing = ControlAs<QLineEdit>(1236);
    m_inUse = teeth >= 3;
    if (!m_inUse) {
        extra->setChecked(false);
        missing->clear();
    } else {
        // The stored word is signed: a negative value means an extra tooth, a positive one is the
        // count of missing teeth, and 0 (a one-tooth wheel) is shown as 1.
        const int m = int16_t(tq::LoadLE16(m_owner->Image() + ibox::kMissingTeeth));
        extra->setChecked(m < 0);
        missing->setText(QString::number(m == 0 ? 1 : std::abs(m)));
    }
    extra->setEnabled(m_inUse);
    // The missing-teeth field stays disabled while "extra teeth" is ticked, since Store then
    // ignores it.
    missing->setEnabled(m_inUse && !extra->isChecked());
}

void CAdvsens::OnEdge(int id) {
    uint8_t* word = m_owner->Image() + ibox::kAdvanceEdge;
    const uint16_t old = tq::LoadLE16(word);
    // Only bit 15 changes. The other 15 bits of the word are kept.
    const uint16_t now = id == 1267 ? uint16_t(old | 0x8000) : uint16_t(old & 0x7FFF);
    ControlAs<QRadioButton>(1267)->setChecked(id == 1267);
    ControlAs<QRadioButton>(1266)->setChecked(id == 1266);
    // Re-clicking the current edge leaves the image and the modified flag untouched.
    if (now == old) return;
    tq::StoreLE16(word, now);
    m_owner->SetModified();
}

void CAdvsens::OnTeethChange() {
    int teeth = 0;
    ReadInt(ControlAs<QLineEdit>(1235), teeth);
    // An unreadable field counts as 0 teeth. The controls are rebuilt only when the count crosses
    // between 2 and 3, so typing "36" after "3" does not reset the missing-teeth field.
    if ((teeth > 2) != m_inUse) UpdateMissingTeeth(teeth);
    m_owner->SetModified();
}

void CAdvsens::OnExtraTeeth() {
    auto* missing = ControlAs<QLineEdit>(1236);
    if (ControlAs<QCheckBox>(1280)->isChecked()) {
        missing->setText("1");
        missing->setEnabled(false);
    } else {
        // Unticking restores the stored missing count, or 1 if the stored word held an extra tooth
        // or zero.
        const int m = int16_t(tq::LoadLE16(m_owner->Image() + ibox::kMissingTeeth));
        missing->setEnabled(true);
        missing->setText(QString::number(m > 0 ? m : 1));
    }
    m_owner->SetModified();
}

bool CAdvsens::Store() {
    int teeth = 0, missing = 0;
    float offset = 0;
    ReadInt(ControlAs<QLineEdit>(1235), teeth);
    ReadInt(ControlAs<QLineEdit>(1236), missing);
    ReadFloat(ControlAs<QLineEdit>(1237), offset);
    // The offset is rounded to tenths of a degree, e.g. 12.34 becomes trunc(12.39 * 10) = 123. The
    // accepted range, -1799..1800, is -179.9 to 180.0 degrees.
    const float tenths = std::trunc((offset + 0.05f) * 10.0f);
    const bool extra = ControlAs<QCheckBox>(1280)->isChecked();
    if (!(tenths >= -1799 && tenths <= 1800)) {
        Message(1241);
        return false;
    }
    // A two-tooth wheel is refused, as the message text says.
    if (teeth < 1 || teeth > 120 || teeth == 2) {
        Message(1242);
        return false;
    }
    // A one-tooth wheel stores 0, and an extra tooth stores -1 whatever the missing field holds.
    int16_t word118 = 0;
    if (extra) {
        word118 = -1;
    } else if (teeth != 1) {
        // The missing count must be at least 1, below teeth - 1 and at most 4. For 36 teeth that
        // allows 1..4; for 3 teeth only 1.
        if (missing < 1 || missing >= teeth - 1 || missing > 4) {
            Message(1242);
            return false;
        }
        word118 = int16_t(missing);
    }
    uint8_t* image = m_owner->Image();
    tq::StoreLE16(image + ibox::kMissingTeeth, uint16_t(word118));
    // The teeth word's bit 15 is kept and the new count replaces the low bits.
    tq::StoreLE16(image + ibox::kTeeth, uint16_t((tq::LoadLE16(image + ibox::kTeeth) & 0x8000) + teeth));
    tq::StoreLE16(image + ibox::kTriggerOffset, uint16_t(int16_t(tenths)));
    return true;
}

// Pulse frequency at the top speed of a range: step k is (k + 1) * 100 mph, covered in 3600 s, so
// pulses per mile * (k + 1) / 36. Per-km counts are first turned into per-mile counts by
// multiplying by 1.609. E.g. 1000 pulses per mile at step 0 gives about 27.8 Hz.
float SpeedPulseFrequency(float pulses, int step, bool metric) {
    const float f = pulses * (float(step + 1) / 36.0f);
    return metric ? f * 1.609f : f;
}

// Configures a speed sensor by pulses per mile or per km and a maximum speed step. The values are
// held in m_pulses, m_step and m_metric while the dialog is open, and Store puts them into the
// shared record (kind 1) and the input's frequency word.
CSpeedo::CSpeedo(CAuxPage* owner) : CSensorDialog(owner) {
    auto* box = Keep(1240, new QGroupBox("Speed sensor setup", this));
    auto* grid = new QGridLayout(box);
    auto* metric = Keep(1274, new QRadioButton("Metric Units", box));
    auto* us = Keep(1275, new QRadioButton("US Units", box));
    grid->addWidget(metric, 0, 0);
    grid->addWidget(us, 0, 1);
    grid->addWidget(new QLabel("Max Speed:"), 1, 0);
    auto* list = Keep(1258, new QComboBox(box));
    for (const char* s : {"100mph/160kmh", "200mph/320kmh", "300mph/480kmh", "400mph/640kmh"}) list->addItem(s);
    grid->addWidget(list, 1, 1);
    grid->addWidget(Keep(1276, new QLabel(box)), 2, 0);
    auto* pulses = Keep(1277, new QLineEdit(box));
    grid->addWidget(pulses, 2, 1);
    auto* calc = Keep(1278, new QPushButton(box));
    grid->addWidget(calc, 3, 0, 1, 2);
    (new QVBoxLayout(this))->addWidget(box);
    connect(metric, &QRadioButton::clicked, this, [this] { OnUnits(1274); });
    connect(us, &QRadioButton::clicked, this, [this] { OnUnits(1275); });
    connect(list, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { OnMaxSpeedChange(i); });
    connect(calc, &QPushButton::clicked, this, [this] { OnCalculate(); });
    connect(pulses, &QLineEdit::textEdited, this, [this] { m_owner->SetModified(); });
}

void CSpeedo::OnInitDialog() {
    const SensorRecord& r = m_owner->Record();
    if (r.Kind() == 1) {
        m_pulses = r.Pulses();
        // Only the low two bits are used, matching the four maximum-speed entries in the list.
        m_step = r.Step() & 3;
        m_metric = r.Flag12() != 0;
    } else {
        m_pulses = 806.726f;
        m_step = 0;
        m_metric = false;
        m_owner->SetModified();
    }
    ControlAs<QRadioButton>(1274)->setChecked(m_metric);
    ControlAs<QRadioButton>(1275)->setChecked(!m_metric);
    ControlAs<QComboBox>(1258)->setCurrentIndex(m_step);
    UpdateLabels();
}

void CSpeedo::UpdateLabels() {
    ControlAs<QLabel>(1276)->setText(QText(m_metric ? 1227 : 1226));
    ControlAs<QPushButton>(1278)->setText(QText(m_metric ? 1229 : 1228));
    ControlAs<QLineEdit>(1277)->setText(Fixed(m_pulses, 2));
}

void CSpeedo::OnUnits(int id) {
    if (id == 1274 && !m_metric) {
        m_metric = true;
        // The count is converted with the unit, so the same sensor keeps the same frequency: 1609
        // pulses per mile become 1000 pulses per km.
        m_pulses = m_pulses / 1.609f;
    } else if (id == 1275 && m_metric) {
        m_metric = false;
        m_pulses = m_pulses * 1.609f;
    } else {
        return;
    }
    ControlAs<QRadioButton>(1274)->setChecked(m_metric);
    ControlAs<QRadioButton>(1275)->setChecked(!m_metric);
    UpdateLabels();
    m_owner->SetModified();
}

void CSpeedo::OnMaxSpeedChange(int step) {
    if (step < 0 || step > 3) return;
    // The device's frequency limit is 16383 Hz. A step that would exceed it at the current pulse
    // count is refused, and the list goes back to the previous step.
    if (SpeedPulseFrequency(m_pulses, step, m_metric) > 16383) {
        Message(1237);
        ControlAs<QComboBox>(1258)->setCurrentIndex(m_step);
        return;
    }
    m_step = step;
    m_owner->SetModified();
}

void CSpeedo::OnCalculate() {
    const float kept = m_pulses;
    CSpeedcalc calc(m_metric, this);
    // A cancelled calculation, or one that gives the current count, changes nothing.
    if (calc.exec() != QDialog::Accepted || calc.Pulses() == kept) return;
    if (SpeedPulseFrequency(calc.Pulses(), m_step, m_metric) > 16383) {
        Message(1237);
        return;
    }
    m_pulses = calc.Pulses();
    m_owner->SetModified();
    UpdateLabels();
}

bool CSpeedo::Store() {
    // The edit field wins over the value kept by the other handlers. If the field cannot be read,
    // m_pulses keeps its last value.
    ReadFloat(ControlAs<QLineEdit>(1277), m_pulses);
    const float f = SpeedPulseFrequency(m_pulses, m_step, m_metric);
    if (f > 16383) {
        Message(1237);
        return false;
    }
    if (!(f >= 10)) {  // also what "%f" reads as "nan"
        // The minimum count is the one that reaches 10 Hz at top speed. 360 / (step + 1) is
        // integer division, so step 2 needs 120 pulses per mile. In metric, 360 / 1.609 rounds to
        // 224 pulses per km.
        double q = 360 / (m_step + 1);
        if (m_metric) q /= 1.609;
        char text[80];
        std::snprintf(text, sizeof text, Text(m_metric ? 1248 : 1247).c_str(), int(std::trunc(q + 0.5)));
        tq::ShowMessage(text);
        return false;
    }
    SensorRecord& r = m_owner->Record();
    // The shared record is reset before filling, so fields left over from another kind do not
    // survive.
    r = SensorRecord{};
    r.SetKind(1);
    r.SetPulses(m_pulses);
    r.SetStep(uint8_t(m_step));
    r.SetFlag12(m_metric ? 1 : 0);
    // The device gets the top-speed frequency rounded to whole hertz, e.g. 27.78 Hz is stored as
    // 28.
    tq::StoreLE16(m_owner->Image() + FrequencyWordOffset(m_owner->DeviceType(), m_owner->Input()),
                  uint16_t(std::trunc(f + 0.5f)));
    return true;
}

// Modal helper that turns tire diameter, pulses per rotation and, for a driveshaft sensor, final
// drive ratio into pulses per mile or per km. The result is read back through Pulses() after
// exec() returns Accepted.
CSpeedcalc::CSpeedcalc(bool metric, QWidget* parent) : QDialog(parent), m_metric(metric) {
    setWindowTitle("Speed Sensor Calculation");
    auto* grid = new QGridLayout(this);
    auto* wheel = Keep(1241, new QRadioButton("Wheel sensor", this));
    auto* shaft = Keep(1242, new QRadioButton("Driveshaft sensor", this));
    grid->addWidget(wheel, 0, 0);
    grid->addWidget(shaft, 0, 1);
    grid->addWidget(new QLabel("Pulses per rotation (1..120):"), 1, 0);
    auto* pulses = Keep(1244, DigitsOnly(new QLineEdit(this)));
    grid->addWidget(pulses, 1, 1);
    grid->addWidget(new QLabel("Tire diameter:"), 2, 0);
    auto* diameter = Keep(1246, new QLineEdit(this));
    grid->addWidget(diameter, 2, 1);
    grid->addWidget(Keep(1279, new QLabel(QText(metric ? 1230 : 1231), this)), 2, 2);
    grid->addWidget(new QLabel("Final drive ratio:"), 3, 0);
    auto* ratio = Keep(1257, new QLineEdit(this));
    grid->addWidget(ratio, 3, 1);
    auto* ok = Keep(1, new QPushButton("Calculate", this));
    auto* cancel = Keep(2, new QPushButton("Cancel", this));
    grid->addWidget(ok, 4, 0);
    grid->addWidget(cancel, 4, 1);
    diameter->setText(Fixed(metric ? 635 : 25, 2));
    ratio->setText(Fixed(3.88, 2));
    pulses->setText("1");
    wheel->setChecked(true);
    // A wheel sensor is the default and needs no ratio, so the ratio field starts disabled and
    // OnOK uses a ratio of 1.
    ratio->setEnabled(false);
    ok->setDefault(true);
    connect(wheel, &QRadioButton::clicked, this, [this] { OnSensorPlace(1241); });
    connect(shaft, &QRadioButton::clicked, this, [this] { OnSensorPlace(1242); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CSpeedcalc::OnSensorPlace(int id) {
    m_wheel = id == 1241;
    ControlAs<QRadioButton>(1241)->setChecked(m_wheel);
    ControlAs<QRadioButton>(1242)->setChecked(!m_wheel);
    ControlAs<QLineEdit>(1257)->setEnabled(!m_wheel);
}

void CSpeedcalc::OnOK() {
    float d = 0;
    // Each check shows its own message and leaves the dialog open. accept() is reached only when
    // all inputs are valid.
    if (!ReadFloat(ControlAs<QLineEdit>(1246), d)) return Message(1232);
    if (m_metric ? !(d >= 100 && d <= 3000) : !(d >= 4 && d <= 118)) return Message(m_metric ? 1236 : 1239);
    int n = 0;
    if (!ReadInt(ControlAs<QLineEdit>(1244), n)) return Message(1233);
    if (n < 1 || n > 120) return Message(1235);
    float ratio = 1;
    if (!m_wheel) {
        if (!ReadFloat(ControlAs<QLineEdit>(1257), ratio)) return Message(1234);
        if (!(ratio > 0 && ratio <= 20)) return Message(1238);
    }
    const double perTurn = double(d) * 3.14159265359;
    // Pulses per unit distance are turns over the distance (1,000,000 mm in a km or 63,360 in in a
    // mile, divided by the circumference) times pulses per turn and the drive ratio. E.g. 635 mm,
    // 1 pulse, ratio 1 gives 1,000,000 / 1994.9 ≈ 501.3 pulses per km.
    m_pulses = float(m_metric ? ratio * 1000000.0 * n / perTurn : ratio * 63360.0 * n / perTurn);
    accept();
}

// Wraps CRPMSensing as a sensor dialog. It hands that widget the page's image, a local copy of the
// RPM fields of the shared record (kind 2) and a callback that marks the page modified.
CRpmSensingHost::CRpmSensingHost(CAuxPage* owner, bool customRange) : CSensorDialog(owner), m_custom(customRange) {
    const SensorRecord& r = owner->Record();
    // Records of another kind leave m_record as constructed, so the embedded widget starts from
    // its own defaults.
    if (r.Kind() == 2) {
        m_record.kind = 2;
        m_record.maxRpm = r.Word();
        m_record.row = r.Row();
        m_record.edge = r.Flag8() ? 1 : 0;
    }
    RpmSensingTarget target;
    target.input = owner->Input();
    target.deviceType = owner->DeviceType();
    target.customRange = customRange;
    target.image = owner->Image();
    target.record = &m_record;
    target.markChanged = [owner] { owner->SetModified(); };
    m_sensing = new CRPMSensing(std::move(target), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sensing);
}

void CRpmSensingHost::OnInitDialog() { m_sensing->OnInitDialog(); }

// The widget's OnOK validates and writes. Only the custom-range variant writes m_record back into
// the shared record; the fixed RPM functions (codes 1 and 2) leave it alone.
bool CRpmSensingHost::Store() {
    if (!m_sensing->OnOK()) return false;
    if (m_custom) {
        SensorRecord& r = m_owner->Record();
        r = SensorRecord{};
        r.SetKind(2);
        r.SetWord(m_record.maxRpm);
        r.SetRow(m_record.row);
        r.SetFlag8(m_record.edge);
    }
    return true;
}

// ---------------------------------------------------------------- page

CAuxPage::CAuxPage(int input) : m_input(input) {
    // One page per input, laid out as: function list, optional VR checkbox, the area where the
    // sensor dialog is placed, and a Program button that stays disabled until something is
    // changed.
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Input used as:"));
    auto* list = Keep(kFunctionList, new QComboBox(this));
    list->setMinimumWidth(260);
    row->addWidget(list, 1);
    layout->addLayout(row);
    auto* vr = Keep(kVrInput, new QCheckBox("Use VR Input as source", this));
    // Shown from the start where it belongs, so that the sheet, sized before
    // it shows, has room for it.
    vr->setVisible(HasVrInput());
    layout->addWidget(vr);
    // The chosen function's settings follow its choice, above "Program".
    PlaceInfoDialogIn(layout);
    layout->addStretch(1);
    auto* program = Keep(kProgram, new QPushButton("Program", this));
    program->setEnabled(false);
    layout->addWidget(program, 0, Qt::AlignRight);
    connect(list, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { OnFunctionChange(i); });
    connect(vr, &QCheckBox::clicked, this, [this](bool on) { OnVrInput(on); });
    connect(program, &QPushButton::clicked, this, [this] { OnProgram(); });
}

int CAuxPage::DeviceType() const { return CurrentIdentity().typeIndex; }

// Only input 2 of device type 12 has a VR input choice.
bool CAuxPage::HasVrInput() const { return DeviceType() == 12 && m_input == 2; }

SensorRecord& CAuxPage::Record() {
    // The input number is clamped so that an out-of-range page still indexes a valid record.
    return InputBoxWorking().records[size_t(std::clamp(m_input, 0, kInputBoxInputs - 1))];
}

CSensorDialog* CAuxPage::SensorDialog() const {
    Csheet* sheet = Sheet();
    return sheet ? dynamic_cast<CSensorDialog*>(sheet->InfoDialog()) : nullptr;
}

void CAuxPage::SetModified() {
    m_modified = true;
    UpdateProgramButton();
}

void CAuxPage::UpdateProgramButton() { ControlAs<QPushButton>(kProgram)->setEnabled(m_modified); }

bool CAuxPage::OnSetActive() {
    // Each activation starts from the stored device image, so edits that were not applied on an
    // earlier visit are dropped.
    std::memcpy(m_image, Stores().inputBox.data(), sizeof m_image);
    // The function list is rebuilt only when marked stale (first visit, declined changes, loaded
    // settings or new firmware). Otherwise the user's pending choice in m_code and m_variant is
    // kept.
    if (m_refill) {
        FillFunctionList();
        m_refill = false;
    }
    OpenSensorDialog();
    if (HasVrInput()) ControlAs<QCheckBox>(kVrInput)->setChecked(m_image[ibox::kUseVrInput] != 0);
    UpdateProgramButton();
    return true;
}

void CAuxPage::FillFunctionList() {
    const int type = DeviceType();
    // Records are decoded from the extension store first, because the current variant of function
    // 3 is the kind of this input's record.
    DecodeSensorEntries(Stores().inputBoxExtension.data(), m_input, InputBoxWorking().records);
    const int mask = m_image[ibox::kMask + size_t(m_input)];
    m_code = InputFunctionCode(type, m_input, m_image[ibox::kSelection + size_t(m_input)]);
    m_variant = m_code == 3 ? Record().Kind() : 0;
    m_filling = true;
    auto* list = ControlAs<QComboBox>(kFunctionList);
    list->clear();
    m_items.clear();
    // Each list row is paired with its (code, variant) in m_items, so a row index maps back to a
    // function.
    auto add = [&](int textId, int code, int variant) {
        list->addItem(QText(textId));
        m_items.emplace_back(code, variant);
        if (code == m_code && variant == m_variant) list->setCurrentIndex(list->count() - 1);
    };
    list->setCurrentIndex(-1);
    for (int k = 0; k < 8; ++k) {
        const int d = InputFunctionCode(type, m_input, k);
        // A slot is offered only if its bit is set in the input's mask and it maps to a known
        // function code 1..15.
        if (!(mask & (1 << k)) || d < 1 || d > 15) continue;
        if (d == 3) {
            // The custom RPM range variant is not offered on inputs other than 0 of device type
            // 12.
            if (!(type == 12 && m_input != 0)) add(1217, 3, 2);
            add(1216, 3, 1);
            add(1205, 3, 0);
        } else {
            add(FunctionTextId(d, m_input), d, 0);
        }
    }
    // Adding the first item to an empty QComboBox selects it, so a first row that is not the
    // current function would otherwise look chosen. Here it is deselected.
    if (list->currentIndex() >= 0 && m_items[size_t(list->currentIndex())] != std::make_pair(m_code, m_variant))
        list->setCurrentIndex(-1);
    m_filling = false;
}

// Returns nullptr for codes above 7 and for unknown variants. Those functions have no settings
// dialog.
CSensorDialog* CAuxPage::MakeSensorDialog(int code, int variant) {
    switch (code) {
    case 1: case 2: return new CRpmSensingHost(this, false);
    case 3:
        if (variant == 0) return new CFreqsens(this);
        if (variant == 1) return new CSpeedo(this);
        if (variant == 2) return new CRpmSensingHost(this, true);
        return nullptr;
    case 4: return new CAdvsens(this);
    case 5: case 6: case 7: return new CAccelSens(this);
    default: return nullptr;
    }
}

// Builds one dialog of each distinct class to find the largest size hint for the sheet. Codes 2, 6
// and 7 are left out because they build the same classes as 1 and 5. Every listed pair gives a
// non-null dialog, so dereferencing the result is safe.
QSize CAuxPage::LargestInfoDialog() {
    // Measuring is no change, whatever the dialogs' set-up reports.
    const bool modified = m_modified;
    QSize largest;
    const std::pair<int, int> kinds[] = {{1, 0}, {3, 0}, {3, 1}, {3, 2}, {4, 0}, {5, 0}};
    for (const auto& [code, variant] : kinds) {
        std::unique_ptr<CSensorDialog> dialog(MakeSensorDialog(code, variant));
        largest = largest.expandedTo(dialog->sizeHint());
    }
    m_modified = modified;
    UpdateProgramButton();
    return largest;
}

void CAuxPage::OpenSensorDialog() {
    // Falls back to the current sheet when the page is not attached yet.
    Csheet* sheet = Sheet() ? Sheet() : Csheet::Current();
    if (!sheet) return;
    // The previous dialog is closed before the new one is built, so the sheet holds at most one
    // info dialog.
    sheet->CloseInfoDialog();
    const bool modified = m_modified;
    CSensorDialog* dialog = MakeSensorDialog(m_code, m_variant);
    if (dialog) dialog->OnInitDialog();
    // Opening a dialog never counts as a change, whatever its set-up did.
    m_modified = modified;
    UpdateProgramButton();
    if (!dialog) return;
    sheet->AttachInfoDialog(dialog);
    dialog->show();
    sheet->PlaceInfoDialog(0);
    dialog->update();
}

void CAuxPage::OnFunctionChange(int index) {
    // Rows that do not map to m_items, and any notice during FillFunctionList, are ignored.
    if (m_filling || index < 0 || index >= int(m_items.size())) return;
    const auto [code, variant] = m_items[size_t(index)];
    // Picking the same function again only reopens its dialog and does not mark the page modified.
    if (code != m_code || variant != m_variant) {
        m_code = code;
        m_variant = variant;
        SetModified();
    }
    OpenSensorDialog();
}

void CAuxPage::OnVrInput(bool checked) {
    m_image[ibox::kUseVrInput] = checked ? 1 : 0;
    SetModified();
}

int CAuxPage::StoreInputFunction() {
    CSensorDialog* dialog = SensorDialog();
    // Codes 1-7 have a dialog whose Store must succeed; a missing dialog or a failed validation
    // aborts with 0. Other codes only record the selection.
    const bool needsDialog = m_code >= 1 && m_code <= 7;
    if (needsDialog) {
        if (!dialog || !dialog->Store()) return 0;
        // Speed and frequency variants live in the shared records, so these are encoded straight
        // into the extension store. ApplyChanges has saved a copy beforehand.
        if (m_code == 3) EncodeSensorEntries(InputBoxWorking().records, Stores().inputBoxExtension.data());
    }
    const int entry = InputFunctionEntry(DeviceType(), m_input, m_code);
    // A negative entry means no slot for this code, and the selection byte is left as it was.
    if (entry >= 0) m_image[ibox::kSelection + size_t(m_input)] = uint8_t(entry);
    return 1;
}

// Returns 1 when there is nothing to do, when the user declines or when the change is applied, and
// 0 when storing or writing fails. With program false, the dialog's values reach only m_image and
// the shared state, and the page stays modified.
int CAuxPage::ApplyChanges(bool ask, bool program) {
    if (!m_modified) return 1;
    ImageStores& s = Stores();
    if (ask && tq::ShowMessage(kAskProgram, tq::MsgButtons::YesNo, tq::MsgIcon::Question) != tq::MsgResult::Yes) {
        // Declining discards the page's edits: the image is taken back from the stores and the
        // list is rebuilt on the next activation.
        m_refill = true;
        std::memcpy(m_image, s.inputBox.data(), sizeof m_image);
        m_modified = false;
        return 1;
    }
    // A write that is not acknowledged leaves the stores as the device has them.
    const std::vector<uint8_t> oldImage(s.inputBox.data(), s.inputBox.data() + s.inputBox.size());
    const std::vector<uint8_t> oldExtension(s.inputBoxExtension.data(),
                                            s.inputBoxExtension.data() + s.inputBoxExtension.size());
    // The snapshots are taken before StoreInputFunction, because that call already changes the
    // extension store and the shared records.
    const SensorRecords oldRecords = InputBoxWorking().records;
    if (!StoreInputFunction()) return 0;
    if (!program) return 1;
    std::memcpy(s.inputBox.data(), m_image, sizeof m_image);
    // The configuration is taken after the image is copied into the stores, so it matches what is
    // about to be written.
    const InputBoxConfig config = CurrentInputBoxConfig();
    DeviceWrite write;
    if (!WriteInputBoxConfig()) {
        // On failure only the stores and records are restored. m_image and the modified flag stay
        // as they are, so Program can be pressed again.
        std::memcpy(s.inputBox.data(), oldImage.data(), oldImage.size());
        std::memcpy(s.inputBoxExtension.data(), oldExtension.data(), oldExtension.size());
        InputBoxWorking().records = oldRecords;
        tq::ShowMessage(tq::LoadString(kMsgCantAccessDevice), tq::MsgButtons::Ok, tq::MsgIcon::Stop);
        UpdateProgramButton();
        return 0;
    }
    if (ChainDevice* record = MainChain().FindByName(DeviceName())) {
        // Only the chain channels whose function or speed record changed are set up again; see
        // UpdateChainChannel.
        for (int i = 0; i < ChannelsPerDeviceType(2); ++i) UpdateChainChannel(i, *record, config);
        StoreConfig(record->rec, config);
    }
    m_modified = false;
    return 1;
}

void CAuxPage::OnProgram() {
    ApplyChanges(false, true);
    UpdateProgramButton();
}

bool CAuxPage::OnKillActive() {
    // Leaving the page asks before writing. Returning false keeps the page active if storing or
    // writing fails.
    if (!ApplyChanges(true, true)) return false;
    if (Csheet* sheet = Sheet()) sheet->CloseInfoDialog();
    return true;
}

void UpdateChainChannel(int input, ChainDevice& record, const InputBoxConfig& config) {
    // Inputs outside the box's range, or beyond the record's channel list, are skipped.
    if (input < 0 || input >= kInputBoxInputs || size_t(input) >= record.channels.size()) return;
    InputBoxConfig old;
    std::memcpy(&old, record.rec.deviceConfig, sizeof old);
    const int oldCode = InputFunctionCode(2, input, old.image[ibox::kSelection + size_t(input)]);
    const int newCode = InputFunctionCode(2, input, config.image[ibox::kSelection + size_t(input)]);
    // The chain channel is rebuilt only if the function code changed or, for function 3, the
    // input's sensor record changed. This keeps unchanged channels as they are.
    if (oldCode == newCode && (newCode != 3 || old.records[input] == config.records[input])) return;
    SetupInputBoxChannel(record.channels[size_t(input)], input, config);
}

void CAuxPage::RegisterInChain() {
    CLogChain& chain = MainChain();
    const InputBoxConfig config = CurrentInputBoxConfig();
    // Template for a new chain entry: device type 2, marked as an accessory, not yet in the chain,
    // with position 255.
    DeviceRecord tmpl{};
    tmpl.type = 2;
    tmpl.accessory = 1;
    tmpl.inChain = 0;
    tmpl.position = 255;
    StoreConfig(tmpl, config);
    std::string name = DeviceName();
    SetText(tmpl.name, name.c_str(), 8);
    ChainDevice* found = chain.FindByName(name);
    // A device of the same name and type already in the chain is updated in place rather than
    // added again.
    if (found && found->rec.type == 2) {
        for (int i = 0; i < kInputBoxInputs; ++i) UpdateChainChannel(i, *found, config);
        StoreConfig(found->rec, config);
        return;
    }
    if (found) {
        // Another device has the name: this box takes a new one of its own.
        InputBoxWorking().nameAsRead = name;
        const vq::DeviceType* t = FindDeviceType(2);
        // The type's code field holds up to 4 characters, possibly not NUL-terminated, hence
        // strnlen. Trailing spaces are trimmed before making the name unique.
        std::string code = t ? std::string(t->code, strnlen(t->code, 4)) : std::string("ZLP1");
        while (!code.empty() && code.back() == ' ') code.pop_back();
        // Names are cut to 8 characters, the size of the record's name field and of the name edit.
        name = chain.MakeUniqueName(code).substr(0, 8);
        SetDeviceName(name);
        SetText(tmpl.name, name.c_str(), 8);
    }
    chain.AddDevice(tmpl);
}

// Loads a saved settings record into the box: the shared sensor records, each input's selection
// and frequency word, and 6 bytes starting at the teeth word. It then writes them to the device
// and copies the loaded channels into the chain entry.
void CAuxPage::ApplySettingsRecord(const ChainDevice& loaded) {
    ImageStores& s = Stores();
    InputBoxConfig r;
    std::memcpy(&r, loaded.rec.deviceConfig, sizeof r);
    InputBoxState& state = InputBoxWorking();
    std::copy(std::begin(r.records), std::end(r.records), state.records.begin());
    EncodeSensorEntries(state.records, s.inputBoxExtension.data());
    for (int i = 0; i < kInputBoxInputs; ++i) {
        // Every page is marked to rebuild its list, because all inputs may have changed.
        if (size_t(i) < m_pages.size()) m_pages[size_t(i)]->MarkForRefill();
        const uint8_t entry = r.image[ibox::kSelection + size_t(i)];
        // A saved selection is taken only if its slot is below 8 and allowed by this device's
        // mask. Otherwise the device keeps its current selection.
        if (entry < 8 && (s.inputBox[ibox::kMask + size_t(i)] & (1 << entry))) s.inputBox[ibox::kSelection + size_t(i)] = entry;
        std::memcpy(s.inputBox.data() + ibox::kFrequency + 2 * i, r.image + ibox::kFrequency + 2 * i, 2);
    }
    std::memcpy(s.inputBox.data() + ibox::kTeeth, r.image + ibox::kTeeth, 6);
    m_refill = true;
    std::memcpy(m_image, s.inputBox.data(), sizeof m_image);
    DeviceWrite write;
    // A failed write is reported, but the chain entry below is still updated from the loaded
    // record.
    if (!WriteInputBoxConfig())
        tq::ShowMessage(tq::LoadString(kMsgCantAccessDevice), tq::MsgButtons::Ok, tq::MsgIcon::Stop);
    if (ChainDevice* record = MainChain().FindByName(DeviceName())) {
        record->channels = CopyChannelBlocks(loaded.channels);
        StoreConfig(record->rec, CurrentInputBoxConfig());
    }
}

void CAuxPage::RefreshAfterFirmwareUpdate() {
    // The new firmware may have started from its own defaults.
    ReadInputBoxConfig();
    std::memcpy(m_image, Stores().inputBox.data(), sizeof m_image);
    // Every page must rebuild its list from the reread configuration.
    for (CAuxPage* page : m_pages) page->MarkForRefill();
    m_refill = true;
    if (ChainDevice* record = MainChain().FindByName(DeviceName())) StoreConfig(record->rec, CurrentInputBoxConfig());
}

// ---------------------------------------------------------------- name dialog

CZelpinfo::CZelpinfo(CVQMainpage* page) : CInfoDialog(page) {
    // Dialog for the device name shown on the main page. The text is converted between CP1252 and
    // Qt strings, and the field allows at most 8 characters.
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(Str(1290), this), 0, 0);
    auto* edit = new QLineEdit(this);
    edit->setObjectName("edit1288");
    edit->setMinimumWidth(NameFieldWidth(*edit));
    m_name = edit;
    grid->addWidget(edit, 0, 1);
}

void CZelpinfo::OnInitDialog() {
    auto* edit = static_cast<QLineEdit*>(m_name);
    edit->setMaxLength(8);
    edit->setText(tq::FromCp1252(DeviceName()));
    // Renaming is allowed only when bit 2 of the device's second capability byte is set.
    edit->setEnabled(CurrentIdentity().capabilities[1] & 0x04);
}

std::string CZelpinfo::NameText() const { return tq::ToCp1252(static_cast<QLineEdit*>(m_name)->text()); }

void CZelpinfo::ShowName(const std::string& name) { static_cast<QLineEdit*>(m_name)->setText(tq::FromCp1252(name)); }

void InstallInputBoxHooks() {
    // The factory runs OnInitDialog itself, so the name field is filled before the main page shows
    // it.
    MainPageActions().createZelpinfo = [](CVQMainpage* page) -> CInfoDialog* {
        auto* dialog = new CZelpinfo(page);
        dialog->OnInitDialog();
        return dialog;
    };
    SetInputBoxChannelHook(&InputBoxChannelFromRecord);
    SetInputBoxConfigReader(&ReadInputBoxConfig);
}

} // namespace vq
