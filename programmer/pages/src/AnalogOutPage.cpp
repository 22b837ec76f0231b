/*
 * Edits one analog output's lambda-to-voltage curve and shows it as a graph, with an advanced
 * dialog for the output's response speed and its warm-up and error voltages. CVQDacsetPage keeps
 * three copies of the outputs: m_settings (being edited), m_programmed (what the device last took)
 * and, while Advanced runs, the dialog's own copy. Typing stores valid entries into m_settings at
 * once; Enter or leaving an edit checks the entry and keeps the focus on a refused one. Program
 * clamps every field into range before writing. Leaving the page checks the fields, then programs
 * or reverts the changes.
 */
#include "vqpages/AnalogOutPage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/ImageStores.h"

namespace vq {

namespace {

// Control ids, the keys of m_controls; Control() returns nullptr for an id that was never created.
constexpr int kProgram = 1000, kLower = 1001, kUpper = 1003, kVoltLower = 1005, kVoltUpper = 1006;
constexpr int kFrame = 1019, kTopLabel = 1020, kBottomLabel = 1021, kCrossLabel = 1022;
constexpr int kAfrLow = 1002, kAfrMid = 1004, kAfrHigh = 1007, kLambdaMid = 1366;
constexpr int kLowerCaption = 1146, kUpperCaption = 1147, kUseLambda = 1148, kUseAfr = 1149;
constexpr int kAdvanced = 1157, kFactory = 1160, kSensor1 = 1062, kSensor2 = 1063, kSensorFrame = 1399;

// Graph geometry inside its area: the frame, and where the axis labels go.
constexpr int kAreaWidth = 448, kAreaHeight = 230;
// Frame at x 64..423, y 8..177; lambda code 500 sits on its left edge and code 500+span just past
// its right edge.
const QRect kFrameRect(64, 8, 360, 170);
constexpr int kLabelHeight = 16;

// The tooltips: lambda texts first, the air/fuel ones where they differ.
struct Tip {
    int id;
    const char* lambda;
    const char* airFuel;
};
// Each id here must have a control made in the constructor before the tooltips are set, since
// Control() returns nullptr for an unknown id.
const Tip kTips[] = {
    {kProgram, "Program Analog Out data in VQ1", nullptr},
    {kLower, "Lower Lambda Limit", "Lower AFR limit"},
    {kUpper, "Upper Lambda Limit", "Upper AFR Limit"},
    {kVoltLower, "Voltage at lower Lambda Limit", "Voltage at lower AFR Limit"},
    {kVoltUpper, "Voltage at upper Lambda Limit", "Voltage at upper AFR Limit"},
    {kUseLambda, "Program curve by Lambda", nullptr},
    {kUseAfr, "Program curve by air-fuel-ratio", nullptr},
    {kAdvanced, "Advanced output programming features", nullptr},
    {kFactory, "Restore Factory defaults", nullptr},
};

// The number is formatted with snprintf, so the point is always '.', whatever the locale.
QString Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

// Lambda codes come from sums like (0.958 − 0.5) × 1000 + 500 that land a
// hair below the whole number; without the nudge a shown value would not
// read back as the code it came from.
int LambdaToCode(double lambda) { return int(std::floor((lambda - 0.5) * 1000 + 500 + 1e-6)); }
// Inverse of LambdaToCode: code 1000 is lambda 1.0 and code 500 is lambda 0.5, one code per
// thousandth.
double CodeToLambda(int code) { return (code - 500) / 1000.0 + 0.5; }

// Types whose advanced settings are limited: the dialog disables some controls for them and has
// its own factory values.
bool IsAdvancedLimitedType(int type) { return type == 6 || type == 7 || (type >= 27 && type <= 32); }

// A refused entry stays selected in its edit, which keeps the focus.
void KeepEntry(QLineEdit* edit) {
    edit->selectAll();
    edit->setFocus();
}

// Enter in an edit, or the focus leaving it, checks the entry. A refused
// Enter is swallowed; after a refused focus change (the message box took the
// focus too) the edit takes it back. True: swallow the event.
bool CheckEntryEvent(QLineEdit* edit, QEvent* event, bool checkFocusOut, const std::function<bool()>& check) {
    // Enter is swallowed only when the check fails; an accepted Enter goes on as usual.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        return (key == Qt::Key_Return || key == Qt::Key_Enter) && !check();
    }
    // The refocus is deferred to the event loop so that it runs after Qt has finished moving the
    // focus away.
    if (event->type() == QEvent::FocusOut && checkFocusOut && !check())
        QTimer::singleShot(0, edit, [edit] { KeepEntry(edit); });
    return false;
}

} // namespace

// The output curve on its brush, with the lambda-1 grid lines.
class CVQDacsetPage::Graph : public QWidget {
public:
    // Child of the page, so it reads the page's current settings and output each time it paints.
    explicit Graph(CVQDacsetPage* page) : QWidget(page), m_page(page) { setFixedSize(kAreaWidth, kAreaHeight); }

    double top = 5.1, bottom = -0.1;  // volts at the frame's top and bottom
    int crossing = 0;                 // voltage code at lambda 1, 0 when none
    int span = 1000;                  // lambda codes across the frame

    // With span 1000, X(1000) = 64 + 500·360/1000 = 244, the frame's middle; a larger span pushes
    // lambda 1 to the left.
    int X(int code) const { return kFrameRect.left() + int((code - 500) * double(kFrameRect.width()) / span); }
    // Linear in volts: v == top maps to the frame's top edge and v == bottom to one pixel below
    // its bottom edge.
    int Y(int voltCode) const {
        const double v = CodeToVolts(voltCode);
        return kFrameRect.top() + int((top - v) / (top - bottom) * kFrameRect.height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(Qt::black);
        p.drawRect(kFrameRect.adjusted(0, 0, -1, -1));
        const QRect inner = kFrameRect.adjusted(1, 1, -1, -1);
        p.fillRect(inner, QColor(239, 255, 210));
        // Clipping keeps the lines, and any point outside top..bottom or past span, inside the
        // frame's border.
        p.setClipRect(inner);
        const AnalogOutSetting& s = m_page->m_settings.out[m_page->m_output];
        // The pale cross marks lambda 1 and its voltage, and is drawn only when UpdateGraphLabels
        // found a crossing.
        if (crossing != 0) {
            p.setPen(QColor(255, 225, 228));
            p.drawLine(inner.left(), Y(crossing), inner.right(), Y(crossing));
            p.drawLine(X(1000), inner.top(), X(1000), inner.bottom());
        }
        QPen pen(m_page->m_output == 0 ? Qt::red : Qt::blue);
        pen.setWidth(2);
        p.setPen(pen);
        // Flat at voltLow from the left edge to lambdaLow, a straight ramp up to lambdaHigh, then
        // flat at voltHigh to the right edge.
        const QPoint a(inner.left(), Y(s.voltLow)), b(X(s.lambdaLow), Y(s.voltLow)),
            c(X(s.lambdaHigh), Y(s.voltHigh)), d(inner.right(), Y(s.voltHigh));
        p.drawPolyline(QVector<QPoint>{a, b, c, d});
    }

private:
    CVQDacsetPage* m_page;
};

// Caption id 105 selects output index 1; every other caption edits output 0.
CVQDacsetPage::CVQDacsetPage(int captionId) : CPropertyPage(Str(captionId)), m_output(captionId == 105 ? 1 : 0) {
    auto* layout = new QVBoxLayout(this);
    m_graph = new Graph(this);
    layout->addWidget(m_graph, 0, Qt::AlignHCenter);
    auto addLabel = [&](int id, const QString& text, QWidget* parent) {
        auto* label = new QLabel(text, parent);
        m_controls[id] = label;
        return label;
    };
    m_controls[kFrame] = m_graph;
    // Axis voltage labels, right-aligned to the left of the frame; UpdateGraphLabels sets their
    // text and height.
    for (int id : {kTopLabel, kBottomLabel, kCrossLabel}) {
        QLabel* l = addLabel(id, {}, m_graph);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setGeometry(0, 0, kFrameRect.left() - 4, kLabelHeight);
    }
    const int lambdaRow = kFrameRect.bottom() + 4, afrRow = lambdaRow + kLabelHeight;
    // Labels made with id 0 are fixed and never looked up; each overwrites m_controls[0], and the
    // erase below removes that entry.
    addLabel(0, "0.50", m_graph)->setGeometry(kFrameRect.left() - 20, lambdaRow, 40, kLabelHeight);
    // The middle labels start at x 0; UpdateGraphLabels centres them under lambda 1.
    addLabel(kLambdaMid, "1.00", m_graph)->setGeometry(0, lambdaRow, 40, kLabelHeight);
    addLabel(0, "1.50", m_graph)->setGeometry(kFrameRect.right() - 20, lambdaRow, 40, kLabelHeight);
    addLabel(kAfrLow, {}, m_graph)->setGeometry(kFrameRect.left() - 20, afrRow, 40, kLabelHeight);
    addLabel(kAfrMid, {}, m_graph)->setGeometry(0, afrRow, 40, kLabelHeight);
    addLabel(kAfrHigh, {}, m_graph)->setGeometry(kFrameRect.right() - 20, afrRow, 40, kLabelHeight);
    for (int id : {0, kLambdaMid, kAfrLow, kAfrMid, kAfrHigh})
        if (id) static_cast<QLabel*>(m_controls[id])->setAlignment(Qt::AlignCenter);
    m_controls.erase(0);

    auto* fields = new QGridLayout;
    auto addEdit = [&](int id, int row, int column) {
        auto* edit = new QLineEdit(this);
        edit->setMaximumWidth(90);
        // The page's eventFilter checks this edit on Enter and on focus loss.
        edit->installEventFilter(this);
        m_controls[id] = edit;
        fields->addWidget(edit, row, column);
        // textEdited fires only for the user's typing, not for setText. An invalid entry is simply
        // not stored here; m_edited makes OnKillActive check it later.
        connect(edit, &QLineEdit::textEdited, this, [this, id] {
            if (m_filling) return;
            m_edited = true;
            if (id == kLower || id == kUpper) ParseLambdaField(id, true);
            else ParseVoltField(id, true);
            UpdateDirty();
            UpdateGraphLabels();
        });
    };
    fields->addWidget(addLabel(kLowerCaption, "Lambda:", this), 0, 0);
    addEdit(kLower, 0, 1);
    fields->addWidget(new QLabel("Volt:", this), 0, 2);
    addEdit(kVoltLower, 0, 3);
    fields->addWidget(addLabel(kUpperCaption, "Lambda:", this), 1, 0);
    addEdit(kUpper, 1, 1);
    fields->addWidget(new QLabel("Volt:", this), 1, 2);
    addEdit(kVoltUpper, 1, 3);
    layout->addLayout(fields);

    auto* options = new QHBoxLayout;
    auto* useLambda = new QRadioButton("use Lambda", this);
    auto* useAfr = new QRadioButton("use air-fuel-ratio", this);
    m_controls[kUseLambda] = useLambda;
    m_controls[kUseAfr] = useAfr;
    connect(useLambda, &QRadioButton::clicked, this, [this] { OnModeButton(Mode::Lambda); });
    connect(useAfr, &QRadioButton::clicked, this, [this] { OnModeButton(Mode::AirFuel); });
    options->addWidget(useLambda);
    options->addWidget(useAfr);
    auto* sensors = new QGroupBox(this);
    m_controls[kSensorFrame] = sensors;
    auto* sensorLayout = new QHBoxLayout(sensors);
    auto* sensor1 = new QRadioButton("Sensor 1", sensors);
    auto* sensor2 = new QRadioButton("Sensor 2", sensors);
    m_controls[kSensor1] = sensor1;
    m_controls[kSensor2] = sensor2;
    sensorLayout->addWidget(sensor1);
    sensorLayout->addWidget(sensor2);
    connect(sensor1, &QRadioButton::clicked, this, [this] { OnSensorButton(0); });
    connect(sensor2, &QRadioButton::clicked, this, [this] { OnSensorButton(1); });
    options->addWidget(sensors);
    layout->addLayout(options);

    auto* buttons = new QHBoxLayout;
    // Auto-default is off so that Enter in an edit does not press one of these buttons.
    auto addButton = [&](int id, const char* text, void (CVQDacsetPage::*handler)()) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        m_controls[id] = b;
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    addButton(kAdvanced, "Advanced...", &CVQDacsetPage::OnAdvanced);
    addButton(kFactory, "Factory Defaults", &CVQDacsetPage::OnFactoryDefaults);
    addButton(kProgram, "Program", &CVQDacsetPage::OnProgram);
    layout->addLayout(buttons);
    layout->addStretch(1);

    for (const Tip& t : kTips) Control(t.id)->setToolTip(OnToolTipText(t.id));
}

QWidget* CVQDacsetPage::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

QString CVQDacsetPage::OnToolTipText(int id) const {
    for (const Tip& t : kTips)
        if (t.id == id) return QString::fromLatin1(m_mode == Mode::AirFuel && t.airFuel ? t.airFuel : t.lambda);
    return {};
}

// The ratio is kept times ten: 147 shows lambda 1.0 as 14.7 AFR.
double CVQDacsetPage::Ratio10() const {
    // A meter whose ratio could not be read would divide by zero: take gasoline's.
    const int r = CurrentIdentity().stoichRatio;
    return r > 0 ? r : 147;
}

void CVQDacsetPage::ShowCodeFailure() {
    tq::ShowMessage(tq::LoadString(kMsgCantAccessDevice), tq::MsgButtons::Ok, tq::MsgIcon::Stop, tq::LoadString(1171));
}

bool CVQDacsetPage::ReadOutputs() {
    m_readOk = ReadAnalogOutputs(m_storage, m_settings) == AnalogIo::Ok;
    return m_readOk;
}

// Called each time the page is shown; it reads the device again and makes those values the new
// baseline.
bool CVQDacsetPage::OnSetActive() {
    const DeviceIdentity& id = CurrentIdentity();
    m_type = id.typeIndex;
    // The maximum code the first meter type accepts differs from the other types' maximum.
    m_maxLambda = m_type == 0 ? kLambdaCodeEarlyMax : kLambdaCodeMax;
    m_early = m_type == 0 && id.firmwareVersion < 0x1500;
    m_storage = AnalogStorageFor(m_type, id.firmwareVersion);
    // Cleared here because OnKillActive sets it to stop focus-out checks while the page is being
    // left.
    m_closing = false;
    m_separator = LocaleDecimalSeparator();
    const ImageStore& image49 = Stores().image49;
    // A second sensor needs type 6 and a valid 49-byte image that reports it; otherwise sensor 0
    // is assumed.
    m_twoSensors = m_type == 6 && image49.valid() && HasTwoSensors(image49.data());
    m_sensor = m_twoSensors ? SensorOfOutput(image49.data(), m_output) : 0;

    ReadOutputs();
    // The baseline that UpdateDirty and a declined save in OnKillActive fall back to.
    m_programmed = m_settings;
    if (!m_readOk) {
        ShowCodeFailure();
    } else if (!IsValidCurve(m_settings.out[m_output], m_maxLambda)) {
        // A curve the device cannot have meant: program the factory one at once.
        ApplyFactoryOutput(m_type, m_twoSensors, m_output, m_settings.out[m_output]);
        m_changed = true;
        // The edits must show the factory curve before OnProgram, which first stores every edit's
        // text back into m_settings.
        ShowValues();
        OnProgram();
    }
    ShowValues();
    ShowCaptions();
    ControlAs<QRadioButton>(kUseLambda)->setChecked(m_mode == Mode::Lambda);
    ControlAs<QRadioButton>(kUseAfr)->setChecked(m_mode == Mode::AirFuel);
    // The shown values now count as programmed: Program stays disabled until something changes.
    m_changed = false;
    Control(kProgram)->setEnabled(false);

    const double r = Ratio10();
    // AFR axis labels at lambda 0.5, 1.0 and 1.5; with a ratio of 147 the middle one reads 14.7.
    ControlAs<QLabel>(kAfrLow)->setText(Format("%.1f", r * 0.05));
    ControlAs<QLabel>(kAfrMid)->setText(Format("%.1f", r * 0.1));
    ControlAs<QLabel>(kAfrHigh)->setText(Format("%.1f", r * 0.15));
    Control(kAdvanced)->setEnabled(!(m_type == 0 && id.firmwareVersion < 0x1200));

    const bool sensorChoice = m_type == 6;
    for (int c : {kSensor1, kSensor2, kSensorFrame}) Control(c)->setVisible(sensorChoice);
    if (sensorChoice) {
        Control(kSensor2)->setEnabled(m_twoSensors);
        ControlAs<QRadioButton>(kSensor1)->setChecked(m_sensor == 0);
        ControlAs<QRadioButton>(kSensor2)->setChecked(m_sensor == 1);
    }
    UpdateGraphLabels();
    return true;
}

// Fills the four edits from m_settings in the current mode; m_filling stops the edit handlers
// storing while this runs.
void CVQDacsetPage::ShowValues() {
    m_filling = true;
    const AnalogOutSetting& s = m_settings.out[m_output];
    auto limit = [&](int code) {
        const double lambda = CodeToLambda(code);
        // Air/fuel shows lambda × ratio ÷ 10 with two decimals: code 958 with ratio 147 gives
        // 0.958 × 14.7 = 14.08.
        return m_mode == Mode::Lambda ? Format("%.3f", lambda) : Format("%.2f", lambda * Ratio10() / 10);
    };
    ControlAs<QLineEdit>(kLower)->setText(limit(s.lambdaLow));
    ControlAs<QLineEdit>(kUpper)->setText(limit(s.lambdaHigh));
    ControlAs<QLineEdit>(kVoltLower)->setText(Format("%.3f", CodeToVolts(s.voltLow)));
    ControlAs<QLineEdit>(kVoltUpper)->setText(Format("%.3f", CodeToVolts(s.voltHigh)));
    m_filling = false;
    // The edits now match m_settings exactly, so no unchecked typing is pending.
    m_edited = false;
}

void CVQDacsetPage::ShowCaptions() {
    const QString caption = m_mode == Mode::Lambda ? QString("Lambda:") : Str(1130) + ":";
    ControlAs<QLabel>(kLowerCaption)->setText(caption);
    ControlAs<QLabel>(kUpperCaption)->setText(caption);
    // Tooltips depend on the mode, so they are set again whenever the captions change.
    for (const Tip& t : kTips) Control(t.id)->setToolTip(OnToolTipText(t.id));
}

// Reads one limit edit as a lambda code; store writes it into m_settings only when valid. Valid
// means within kLambdaCodeMin..kLambdaCodeMax and on the right side of the other limit, so the low
// code stays below the high code.
bool CVQDacsetPage::ParseLambdaField(int id, bool store) {
    double lambda = ParseLocaleNumber(tq::ToCp1252(ControlAs<QLineEdit>(id)->text()), m_separator);
    // An AFR entry is turned back into lambda: 14.7 with ratio 147 gives 1.0, code 1000.
    if (m_mode == Mode::AirFuel) lambda = lambda * 10 / Ratio10();
    const int code = LambdaToCode(lambda);
    AnalogOutSetting& s = m_settings.out[m_output];
    const bool valid = code >= kLambdaCodeMin && code <= kLambdaCodeMax &&
                       (id == kLower ? code < s.lambdaHigh : code > s.lambdaLow);
    if (valid && store) (id == kLower ? s.lambdaLow : s.lambdaHigh) = int16_t(code);
    return valid;
}

bool CVQDacsetPage::ParseVoltField(int id, bool store) {
    const double volts = ParseLocaleNumber(tq::ToCp1252(ControlAs<QLineEdit>(id)->text()), m_separator);
    // The bounds are inclusive: 0 and 5 V are both accepted.
    const bool valid = volts >= 0 && volts <= 5;
    AnalogOutSetting& s = m_settings.out[m_output];
    if (valid && store) (id == kVoltLower ? s.voltLow : s.voltHigh) = int16_t(VoltsToCode(volts));
    return valid;
}

// Checks without storing; on failure it tells the user and selects the entry again, keeping the
// focus there.
bool CVQDacsetPage::ValidateField(int id) {
    const bool lambda = id == kLower || id == kUpper;
    if (lambda ? ParseLambdaField(id, false) : ParseVoltField(id, false)) return true;
    // The message box takes the focus from the edit; m_validating stops the resulting focus-out
    // from checking the field a second time.
    m_validating = true;
    if (!lambda) {
        tq::ShowMessage(1178);
    } else if (m_mode == Mode::Lambda) {
        tq::ShowMessage(id == kLower ? 1179 : 1180);
    } else {
        // The AFR message gives the accepted range in the meter's own ratio: with 147 that is 7.35
        // to about 120.4.
        const std::string unit = tq::LoadString(1130);
        char text[256];
        std::snprintf(text, sizeof text, tq::LoadString(id == kLower ? 1181 : 1182).c_str(), unit.c_str(),
                      Ratio10() * 0.05, Ratio10() * 0.8191, unit.c_str());
        tq::ShowMessage(text);
    }
    KeepEntry(ControlAs<QLineEdit>(id));
    m_validating = false;
    return false;
}

// Only the four curve edits are checked; focus-out checks are skipped while a message is up, while
// the page is being left, or while it is hidden.
bool CVQDacsetPage::eventFilter(QObject* watched, QEvent* event) {
    for (int id : {kLower, kUpper, kVoltLower, kVoltUpper})
        if (watched == Control(id) &&
            CheckEntryEvent(ControlAs<QLineEdit>(id), event, !m_validating && !m_closing && isVisible(),
                            [this, id] { return ValidateField(id); }))
            return true;
    return CPropertyPage::eventFilter(watched, event);
}

// Unlike ParseLambdaField this never refuses: it clamps into range, so Program and a mode switch
// always get a value from every edit.
void CVQDacsetPage::StoreField(int id) {
    const double value = ParseLocaleNumber(tq::ToCp1252(ControlAs<QLineEdit>(id)->text()), m_separator);
    AnalogOutSetting& s = m_settings.out[m_output];
    if (id == kVoltLower || id == kVoltUpper) {
        const int code = VoltsToCode(std::clamp(value, 0.0, 5.0));
        (id == kVoltLower ? s.voltLow : s.voltHigh) = int16_t(code);
        return;
    }
    // The 0.0005 turns the floor in LambdaToCode into rounding for AFR text shown to two decimals:
    // 14.08 × 10 / 147 = 0.95782 would give code 957; plus 0.0005 it gives 958, the code the text
    // came from.
    double lambda = m_mode == Mode::AirFuel ? value * 10 / Ratio10() + 0.0005 : value;
    // 8.191 is the highest code a curve may have; 8.192 would make the next
    // activation throw the user's curve away for the factory one.
    lambda = std::clamp(lambda, 0.5, m_early ? 1.523 : 8.191);
    const int code = LambdaToCode(lambda);
    // The low limit may at most equal the high one; a high limit at or below the low one becomes
    // low + 1. OnProgram stores the low edit first, so the high limit is compared with the new
    // low.
    if (id == kLower) s.lambdaLow = int16_t(std::min<int>(code, s.lambdaHigh));
    else s.lambdaHigh = int16_t(s.lambdaLow < code ? code : s.lambdaLow + 1);
}

// Clicking the mode already in force only re-syncs both radios to it.
void CVQDacsetPage::OnModeButton(Mode mode) {
    if (mode == m_mode) {
        ControlAs<QRadioButton>(kUseLambda)->setChecked(m_mode == Mode::Lambda);
        ControlAs<QRadioButton>(kUseAfr)->setChecked(m_mode == Mode::AirFuel);
        return;
    }
    // The limits are stored in the old mode first, so text typed as lambda is not read as AFR, or
    // AFR as lambda.
    StoreField(kLower);
    StoreField(kUpper);
    m_mode = mode;
    ShowCaptions();
    ShowValues();
    ControlAs<QRadioButton>(kUseLambda)->setChecked(m_mode == Mode::Lambda);
    ControlAs<QRadioButton>(kUseAfr)->setChecked(m_mode == Mode::AirFuel);
    UpdateDirty();
    UpdateGraphLabels();
}

// Dirty means the curve or the advanced values differ from the last programmed copy, or a sensor
// was clicked since.
void CVQDacsetPage::UpdateDirty() {
    const AnalogOutSetting& now = m_settings.out[m_output];
    const AnalogOutSetting& then = m_programmed.out[m_output];
    m_changed = now != then || m_sensorClicked;
    Control(kProgram)->setEnabled(m_changed);
}

// Any click counts as a change, even one on the sensor already in use.
void CVQDacsetPage::OnSensorButton(int sensor) {
    m_sensor = sensor;
    m_sensorClicked = true;
    m_changed = true;
    Control(kProgram)->setEnabled(true);
}

// Replaces only the four curve values; speed, warm-up and error stay as they are.
void CVQDacsetPage::OnFactoryDefaults() {
    const FactoryCurve c = FactoryCurveFor(m_type, m_twoSensors, m_output);
    AnalogOutSetting& s = m_settings.out[m_output];
    s.lambdaLow = c.lambdaLow;
    s.lambdaHigh = c.lambdaHigh;
    s.voltLow = c.voltLow;
    s.voltHigh = c.voltHigh;
    ShowValues();
    UpdateDirty();
    UpdateGraphLabels();
}

// The dialog works on its own copy, so Cancel leaves m_settings untouched.
void CVQDacsetPage::OnAdvanced() {
    CDacAdvanced dialog(m_output, m_type, m_settings, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const AnalogOutputs& r = dialog.Result();
    AnalogOutSetting& s = m_settings.out[m_output];
    s.speed = r.out[m_output].speed;
    s.warmup = r.out[m_output].warmup;
    s.error = r.out[m_output].error;
    if (m_type == 0) {
        // The first meter has one high-impedance bit per condition for both outputs.
        AnalogOutSetting& other = m_settings.out[1 - m_output];
        // Keeps the other output's own voltage (the 0x7FFF bits) and takes only the high-impedance
        // bit the dialog set on it.
        other.warmup = uint16_t((other.warmup & 0x7FFF) | (r.out[1 - m_output].warmup & kHighImpedance));
        other.error = uint16_t((other.error & 0x7FFF) | (r.out[1 - m_output].error & kHighImpedance));
    }
    UpdateDirty();
}

// Edits are stored clamped before writing, so out-of-range text is programmed as its nearest
// allowed value.
void CVQDacsetPage::OnProgram() {
    for (int id : {kLower, kUpper, kVoltLower, kVoltUpper}) StoreField(id);
    int sensorByte = -1;
    // The sensor choice travels as one byte of a copy of the 49-byte image; -1 means there is none
    // to send.
    if (m_type == 6 && Stores().image49.valid()) {
        uint8_t image[49];
        std::copy_n(Stores().image49.data(), 49, image);
        SetSensorOfOutput(image, m_output, m_sensor);
        sensorByte = image[23];
    }
    // Held until the return, so the sheet does not close while the outputs are being written.
    DeviceWrite write;
    // Nothing is programmed over settings that were never read.
    const AnalogIo result = m_readOk ? ProgramAnalogOutputs(m_storage, m_settings, sensorByte) : AnalogIo::Failed;
    // On failure m_changed stays true, which OnKillActive uses to keep the page.
    if (result == AnalogIo::Failed) {
        ShowCodeFailure();
        return;
    }
    // A bad acknowledgement only beeps; the settings still count as programmed.
    if (result == AnalogIo::BadAck) QApplication::beep();
    m_changed = false;
    m_sensorClicked = false;
    Control(kProgram)->setEnabled(false);
    m_programmed = m_settings;
    // Shows the clamped values that were actually sent.
    ShowValues();
    UpdateGraphLabels();
}

// Returning false keeps the page shown; a refused field, or a save the device did not take, keeps
// it.
bool CVQDacsetPage::OnKillActive() {
    // An entry typed but refused was not taken, yet the user sees it.
    if (m_changed || m_edited)
        for (int id : {kLower, kUpper, kVoltLower, kVoltUpper})
            if (!ValidateField(id)) return false;
    if (m_changed) {
        if (tq::ShowMessage("Output data has not been programmed\nProgram now?", tq::MsgButtons::YesNo,
                            tq::MsgIcon::Question) == tq::MsgResult::Yes) {
            OnProgram();
            if (m_changed) return false;  // the device did not take it: stay with the changes
        } else {
            // Declining the save discards the edits and goes back to the device's last programmed
            // values.
            m_settings = m_programmed;
            m_changed = false;
            m_sensorClicked = false;
            ShowValues();
        }
    }
    // From here on, focus-out checks stop, because the page is losing the focus as it goes.
    m_closing = true;
    return true;
}

// Fits the graph's voltage axis and lambda span to the curve, then places the labels. Worked
// example: codes for 1.0 V and 4.0 V give top 4.005 + 0.1 = 4.105 and bottom 1.05 − 0.1 = 0.95, so
// both flat parts lie inside the frame.
void CVQDacsetPage::UpdateGraphLabels() {
    const AnalogOutSetting& s = m_settings.out[m_output];
    const int hi = std::max(s.voltLow, s.voltHigh), lo = std::min(s.voltLow, s.voltHigh);
    double top = CodeToVolts(hi) + 0.005;
    if (top < 4.9) top += 0.1;
    double bottom = CodeToVolts(lo) + 0.05;
    if (bottom > 0.1) bottom -= 0.1;
    if (top - bottom < 0.01) top = bottom + 0.01;  // a flat curve at 5 V still needs an axis
    m_graph->top = top;
    m_graph->bottom = bottom;
    // For a high limit above the early maximum the span stretches so that the limit sits near 91%
    // of the width: high 2000 gives span 1650 and X(2000) = 64 + 1500·360/1650 ≈ 391.
    m_graph->span = s.lambdaHigh > kLambdaCodeEarlyMax ? int(1.1 * (s.lambdaHigh - 500)) : 1000;
    auto* topLabel = ControlAs<QLabel>(kTopLabel);
    auto* bottomLabel = ControlAs<QLabel>(kBottomLabel);
    topLabel->setText(Format("%.2fV", top));
    bottomLabel->setText(Format("%.2fV", bottom));
    topLabel->move(0, kFrameRect.top() - kLabelHeight / 2);
    bottomLabel->move(0, kFrameRect.bottom() - kLabelHeight / 2);

    int crossing = 0;
    // Lambda 1 is found by linear interpolation only when the two limits lie strictly on either
    // side of code 1000: low 900 at volt code 100 and high 1100 at 300 give 100 + 200/200 × 100 =
    // 200.
    if ((s.lambdaLow < 1000 && s.lambdaHigh > 1000) || (s.lambdaHigh < 1000 && s.lambdaLow > 1000))
        crossing = s.voltLow + int(double(s.voltHigh - s.voltLow) / (s.lambdaHigh - s.lambdaLow) * (1000 - s.lambdaLow));
    m_graph->crossing = crossing;
    auto* cross = ControlAs<QLabel>(kCrossLabel);
    cross->setText(Format("%.2fV", CodeToVolts(crossing)));
    const int crossTop = m_graph->Y(crossing) - 6;
    // The crossing label is shown only when it fits between the top and bottom labels without
    // touching them.
    const bool between = crossTop > topLabel->geometry().bottom() && crossTop + kLabelHeight < bottomLabel->y();
    cross->move(0, crossTop);
    cross->setVisible(crossing != 0 && between);

    const int x1 = m_graph->X(1000);
    QWidget* afrLow = Control(kAfrLow);
    // When a wide span moves lambda 1 left, the middle labels are hidden once they would reach the
    // AFR-low label.
    for (int id : {kAfrMid, kLambdaMid}) {
        QWidget* label = Control(id);
        label->move(x1 - label->width() / 2, label->y());
        label->setVisible(label->x() > afrLow->geometry().right());
    }
    m_graph->update();
}

// ---------------------------------------------------------------------------

namespace {
constexpr int kSpeedFirst = 1163, kWarmHigh = 1161, kErrorHigh = 1159, kWarmEdit = 1160, kErrorEdit = 1158;
constexpr int kAdvFactory = 1162, kOk = 1;
} // namespace

// Keeps two copies: m_original, from which OK is judged, and m_settings, which the controls edit
// and Result() returns.
CDacAdvanced::CDacAdvanced(int output, int type, const AnalogOutputs& settings, QWidget* parent)
    : QDialog(parent), m_output(output), m_type(type), m_original(settings), m_settings(settings) {
    setWindowTitle("Advanced Analog Out Settings");
    auto* layout = new QVBoxLayout(this);
    auto* speedBox = new QGroupBox("Response speed", this);
    auto* speedLayout = new QHBoxLayout(speedBox);
    const char* speeds[4] = {"Instant", "1/12 sec", "1/6 sec", "1/3 sec"};
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(speeds[i], speedBox);
        m_controls[kSpeedFirst + i] = r;
        speedLayout->addWidget(r);
        // The radio index is the stored speed value, 0..3.
        connect(r, &QRadioButton::clicked, this, [this, i] {
            m_settings.out[m_output].speed = uint8_t(i);
            UpdateOk();
        });
    }
    layout->addWidget(speedBox);
    auto* grid = new QGridLayout;
    auto addRow = [&](int row, const char* text, int boxId, int editId, bool warmup) {
        grid->addWidget(new QLabel(text, this), row, 0);
        auto* edit = new QLineEdit(this);
        edit->installEventFilter(this);
        m_controls[editId] = edit;
        grid->addWidget(edit, row, 1);
        auto* box = new QCheckBox("High impedance", this);
        m_controls[boxId] = box;
        grid->addWidget(box, row, 2);
        connect(edit, &QLineEdit::textEdited, this, [this, editId] {
            // Valid typing is stored at once and refreshes OK; invalid typing waits for the Enter,
            // focus or OK check.
            if (!m_filling && ParseVolt(editId, true)) UpdateOk();
        });
        connect(box, &QCheckBox::clicked, this, [this, warmup](bool on) { OnHighImpedance(warmup, on); });
    };
    addRow(0, "Voltage during warm-up:", kWarmHigh, kWarmEdit, true);
    addRow(1, "Voltage at error condition:", kErrorHigh, kErrorEdit, false);
    layout->addLayout(grid);
    auto* factory = new QPushButton("Factory defaults", this);
    factory->setAutoDefault(false);
    m_controls[kAdvFactory] = factory;
    connect(factory, &QPushButton::clicked, this, [this] { OnFactoryDefaults(); });
    layout->addWidget(factory);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_controls[kOk] = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDacAdvanced::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // For the limited types this disables the first speed radio and both high-impedance boxes.
    if (IsAdvancedLimitedType(m_type))
        for (int id : {kSpeedFirst, kWarmHigh, kErrorHigh}) Control(id)->setEnabled(false);
    ShowValues();
    // OK starts disabled and UpdateOk enables it only once a value differs from the original.
    Control(kOk)->setEnabled(false);
}

QWidget* CDacAdvanced::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void CDacAdvanced::ShowValues() {
    m_filling = true;
    const AnalogOutSetting& s = m_settings.out[m_output];
    for (int i = 0; i < 4; ++i) ControlAs<QRadioButton>(kSpeedFirst + i)->setChecked(s.speed == i);
    ControlAs<QCheckBox>(kWarmHigh)->setChecked(s.warmup & kHighImpedance);
    ControlAs<QCheckBox>(kErrorHigh)->setChecked(s.error & kHighImpedance);
    ControlAs<QLineEdit>(kWarmEdit)->setText(Format("%.2f", CodeToVolts(s.warmup & 0x7FFF)));
    ControlAs<QLineEdit>(kErrorEdit)->setText(Format("%.2f", CodeToVolts(s.error & 0x7FFF)));
    // A high-impedance output has no voltage to edit, so its edit is disabled and counts as valid.
    Control(kWarmEdit)->setEnabled(!(s.warmup & kHighImpedance));
    Control(kErrorEdit)->setEnabled(!(s.error & kHighImpedance));
    m_filling = false;
}

bool CDacAdvanced::ParseVolt(int id, bool store) {
    const double volts = ParseLocaleNumber(tq::ToCp1252(ControlAs<QLineEdit>(id)->text()), LocaleDecimalSeparator());
    if (volts < 0 || volts > 5) return false;
    if (store) {
        uint16_t& word = id == kWarmEdit ? m_settings.out[m_output].warmup : m_settings.out[m_output].error;
        // Replaces the voltage but keeps the high-impedance bit.
        word = uint16_t((word & kHighImpedance) | VoltsToCode(volts));
    }
    return true;
}

bool CDacAdvanced::ValidateVolt(int id) {
    // A disabled edit is never checked, so high impedance hides any text left in it.
    if (!Control(id)->isEnabled() || ParseVolt(id, false)) return true;
    m_validating = true;
    tq::ShowMessage(1178);
    KeepEntry(ControlAs<QLineEdit>(id));
    m_validating = false;
    return false;
}

bool CDacAdvanced::eventFilter(QObject* watched, QEvent* event) {
    for (int id : {kWarmEdit, kErrorEdit})
        if (watched == Control(id) && CheckEntryEvent(ControlAs<QLineEdit>(id), event, !m_validating && isVisible(),
                                                      [this, id] { return ValidateVolt(id); }))
            return true;
    return QDialog::eventFilter(watched, event);
}

void CDacAdvanced::OnHighImpedance(bool warmup, bool on) {
    auto setBit = [on](uint16_t& word) { word = uint16_t(on ? word | kHighImpedance : word & 0x7FFF); };
    setBit(warmup ? m_settings.out[m_output].warmup : m_settings.out[m_output].error);
    // On the first meter the bit is shared, so the dialog sets it on both outputs and tells the
    // user so.
    if (m_type == 0) {
        AnalogOutSetting& other = m_settings.out[1 - m_output];
        setBit(warmup ? other.warmup : other.error);
        tq::ShowMessage(1183);
    }
    ShowValues();
    UpdateOk();
}

void CDacAdvanced::OnFactoryDefaults() {
    AnalogOutSetting& s = m_settings.out[m_output];
    // The limited types fall back to zero words and speed 1; the others get a fixed word that
    // differs between output 0 and output 1.
    if (IsAdvancedLimitedType(m_type)) {
        s.warmup = s.error = 0;
        s.speed = 1;
    } else {
        s.warmup = s.error = m_output == 0 ? 0x8171 : 0x84B4;
        s.speed = 0;
    }
    ShowValues();
    UpdateOk();
}

// Compares only this output; a shared bit changed on the other output alone leaves OK as it is.
void CDacAdvanced::UpdateOk() {
    const AnalogOutSetting& a = m_settings.out[m_output];
    const AnalogOutSetting& b = m_original.out[m_output];
    Control(kOk)->setEnabled(a.speed != b.speed || a.warmup != b.warmup || a.error != b.error);
}

// Both edits are checked before any is stored, so a refused one keeps the dialog open with nothing
// taken.
void CDacAdvanced::accept() {
    if (!ValidateVolt(kWarmEdit) || !ValidateVolt(kErrorEdit)) return;
    ParseVolt(kWarmEdit, Control(kWarmEdit)->isEnabled());
    ParseVolt(kErrorEdit, Control(kErrorEdit)->isEnabled());
    QDialog::accept();
}

} // namespace vq
