/*
 * Builds three RPM views. CRPMCONV is a property page that picks engine type, pickup and pulse
 * setting, then plays setup or test pulse trains through the sound output. CRPMProgress is the bar
 * shown while setup waits. CRPMSensing edits cylinder row, pulse edge and custom maximum RPM for a
 * target image. Each view keeps its widgets in an id-keyed map reached through Control and
 * ControlAs. In CRPMCONV the engine and pickup handlers rewrite the shared setting index m_index,
 * and OnEngineType ends in OnPickup, which ends in UpdateControls.
 */
#include "vqpages/RpmPages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

namespace vq {

namespace {

constexpr int kTwoStroke = 1169, kFourStroke = 1170, kRotary = 1188;
constexpr int kClamp = 1171, kIgnition = 1172, kCrank = 1175, kCam = 1177;
constexpr int kCylinders = 1173, kCylinderCaption = 1174, kCrankList = 1190, kCamList = 1191;
constexpr int kWasteSpark = 1181, kDoubled = 1183, kSetup = 1179, kTest = 1189;
// These arrays are ordered like the Pickup and Engine values, because the loops below cast the
// array position to the enum.
const int kPickupIds[4] = {kClamp, kIgnition, kCrank, kCam};
const int kEngineIds[3] = {kTwoStroke, kFourStroke, kRotary};

// Setup waits 30 steps, about 20 s at this default, and SetProgressStepMs can only shorten it.
int g_progressStepMs = 667;

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // Timers and paints still run, but input is excluded, so the page cannot be used during a
    // wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void SetupMessage(int id, tq::MsgButtons buttons = tq::MsgButtons::Ok, tq::MsgIcon icon = tq::MsgIcon::None) {
    tq::ShowMessage(tq::LoadString(id), buttons, icon, tq::LoadString(1188));
}

} // namespace

void CRPMCONV::SetProgressStepMs(int ms) { g_progressStepMs = std::clamp(ms, 0, 667); }

CRPMCONV::CRPMCONV() : CPropertyPage(Str(1194)) {
    auto* layout = new QGridLayout(this);
    auto* engineBox = new QGroupBox("Engine Type", this);
    auto* engineLayout = new QVBoxLayout(engineBox);
    const char* engines[3] = {"2-Stroke", "4-Stroke", "Rotary"};
    for (int e = 0; e < 3; ++e) {
        auto* r = new QRadioButton(engines[e], engineBox);
        // Exclusivity is kept by CheckEngine, which sets every engine button itself.
        r->setAutoExclusive(false);
        m_controls[kEngineIds[e]] = r;
        engineLayout->addWidget(r);
        connect(r, &QRadioButton::clicked, this, [this, e] { OnEngineType(Engine(e)); });
    }
    layout->addWidget(engineBox, 0, 0);

    auto* pickupBox = new QGroupBox("RPM-Pickup from", this);
    auto* pickupLayout = new QGridLayout(pickupBox);
    const char* pickups[4] = {"Inductive clamp", "Ignition pulses", "Pulses per crank rotation",
                              "Pulses per cam rotation"};
    auto addList = [&](int id, std::initializer_list<const char*> rows) {
        auto* list = new QComboBox(pickupBox);
        for (const char* row : rows) list->addItem(row);
        m_controls[id] = list;
        return list;
    };
    for (int p = 0; p < 4; ++p) {
        auto* r = new QRadioButton(pickups[p], pickupBox);
        r->setAutoExclusive(false);
        m_controls[kPickupIds[p]] = r;
        pickupLayout->addWidget(r, p, 0);
        connect(r, &QRadioButton::clicked, this, [this, p] { OnPickup(Pickup(p)); });
    }
    // Rows become m_index through CylinderRowToIndex, which depends on the engine type.
    auto* cylinders = addList(kCylinders, {"1", "2", "4", "5", "6", "8", "12"});
    auto* cylinderCaption = new QLabel("Number of Cylinders", pickupBox);
    m_controls[kCylinderCaption] = cylinderCaption;
    // The crank and cam lists share m_index. Since n pulses per crank rotation equal 2n per cam
    // rotation, crank row 0 ("1/2") and cam row 0 ("1") are the same setting.
    auto* crank = addList(kCrankList, {"1/2", "1", "2", "2-1/2", "3", "4", "5", "6", "8", "12"});
    auto* cam = addList(kCamList, {"1", "2", "4", "5", "6", "8", "10", "12", "16", "24"});
    pickupLayout->addWidget(cylinderCaption, 1, 1);
    pickupLayout->addWidget(cylinders, 1, 2);
    pickupLayout->addWidget(crank, 2, 2);
    pickupLayout->addWidget(cam, 3, 2);
    connect(cylinders, QOverload<int>::of(&QComboBox::activated), this, [this](int row) { OnCylinders(row); });
    connect(crank, QOverload<int>::of(&QComboBox::activated), this, [this](int row) { OnCrankPulses(row); });
    connect(cam, QOverload<int>::of(&QComboBox::activated), this, [this](int row) { OnCamPulses(row); });
    layout->addWidget(pickupBox, 0, 1);

    auto* waste = new QCheckBox("One Coil per 2 Cylinders \n(Waste Spark System)", this);
    // This box has no handler, because OnSetup reads it when it picks the setup rate.
    auto* doubled = new QCheckBox("Max RPMs higher than 10230 \n(Multiply logged RPMs by 2)", this);
    m_controls[kWasteSpark] = waste;
    m_controls[kDoubled] = doubled;
    connect(waste, &QCheckBox::clicked, this, [this](bool on) { OnWasteSpark(on); });
    layout->addWidget(waste, 1, 0);
    layout->addWidget(doubled, 1, 1);
    auto* buttons = new QHBoxLayout;
    for (auto [id, text] : {std::pair<int, const char*>{kSetup, "Setup"}, {kTest, "Test"}}) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        m_controls[id] = b;
        buttons->addWidget(b);
    }
    connect(ControlAs<QPushButton>(kSetup), &QPushButton::clicked, this, [this] { OnSetup(); });
    connect(ControlAs<QPushButton>(kTest), &QPushButton::clicked, this, [this] { OnTest(); });
    layout->addLayout(buttons, 2, 0, 1, 2);
    layout->setRowStretch(3, 1);
    // Brings the widgets in line with the initial state by the same path as page activation.
    OnSetActive();
}

QWidget* CRPMCONV::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

bool CRPMCONV::OnSetActive() {
    OnEngineType(CurrentEngine());
    return true;
}

void CRPMCONV::CheckEngine() {
    for (int e = 0; e < 3; ++e) ControlAs<QRadioButton>(kEngineIds[e])->setChecked(CurrentEngine() == e);
}

void CRPMCONV::OnEngineType(Engine engine) {
    m_twoStroke = engine == TwoStroke;
    m_rotary = engine == Rotary;
    CheckEngine();
    auto* waste = ControlAs<QCheckBox>(kWasteSpark);
    // Two-stroke and rotary engines have no cylinder row for indexes 0 or 3, so these move up to 1
    // and 4.
    if (engine == Rotary || engine == TwoStroke) {
        m_wasteSpark = false;
        if (m_index == 0) m_index = 1;
        if (m_index == 3) m_index = 4;
    }
    if (engine == Rotary) {
        waste->setChecked(false);
        // A rotary engine cannot use ignition or cam pickup, so it falls back to the clamp at two
        // pulses per cam rotation.
        if (m_pickup == Ignition || m_pickup == Cam) {
            m_pickup = Clamp;
            m_index = 1;
            // A rotary fires like a waste-spark engine: show it so.
            waste->setChecked(true);
        }
        Control(kIgnition)->setEnabled(false);
        Control(kCam)->setEnabled(false);
    } else if (engine == TwoStroke) {
        if (m_pickup == Cam) m_pickup = Clamp;
        Control(kIgnition)->setEnabled(true);
        Control(kCam)->setEnabled(false);
        waste->setChecked(false);
    } else {
        Control(kIgnition)->setEnabled(true);
        Control(kCam)->setEnabled(true);
    }
    // Waste spark only applies to a clamp on a four-stroke engine, and it needs index 1 instead of
    // 0.
    const bool wasteAllowed = m_pickup == Clamp && engine == FourStroke;
    waste->setEnabled(wasteAllowed);
    if (wasteAllowed && m_wasteSpark && m_index == 0) m_index = 1;
    // Re-applies the pickup so that m_index and the lists match the new engine.
    OnPickup(Pickup(m_pickup));
}

void CRPMCONV::OnPickup(Pickup pickup) {
    m_pickup = pickup;
    auto* waste = ControlAs<QCheckBox>(kWasteSpark);
    auto clearWaste = [&] {
        waste->setChecked(false);
        waste->setEnabled(false);
        m_wasteSpark = false;
    };
    switch (pickup) {
    case Clamp:
        Control(kRotary)->setEnabled(true);
        Control(kTwoStroke)->setEnabled(true);
        waste->setEnabled(CurrentEngine() == FourStroke);
        // A four-stroke without waste spark gets index 0, one pulse per cam rotation. A
        // two-stroke, rotary or waste-spark engine gets index 1, two pulses.
        m_index = (m_twoStroke || m_rotary || m_wasteSpark) ? 1 : 0;
        break;
    case Ignition:
        clearWaste();
        Control(kRotary)->setEnabled(false);
        Control(kTwoStroke)->setEnabled(true);
        // Ignition pickup excludes rotary, so the rotary flag is cleared and the engine buttons
        // are redrawn.
        if (m_rotary) {
            m_rotary = false;
            CheckEngine();
        }
        m_index = CylinderRowToIndex(m_twoStroke, ControlAs<QComboBox>(kCylinders)->currentIndex());
        break;
    case Crank:
        clearWaste();
        Control(kRotary)->setEnabled(true);
        Control(kTwoStroke)->setEnabled(true);
        // An unselected list reports -1, which is taken as index 0.
        m_index = std::max(0, ControlAs<QComboBox>(kCrankList)->currentIndex());
        break;
    case Cam:
        clearWaste();
        Control(kRotary)->setEnabled(false);
        Control(kTwoStroke)->setEnabled(false);
        m_index = std::max(0, ControlAs<QComboBox>(kCamList)->currentIndex());
        break;
    }
    // Pickup buttons are not auto-exclusive, so every one is set here.
    for (int p = 0; p < 4; ++p) ControlAs<QRadioButton>(kPickupIds[p])->setChecked(p == pickup);
    UpdateControls();
}

void CRPMCONV::UpdateControls() {
    Control(kCylinders)->setEnabled(m_pickup == Ignition);
    Control(kCylinderCaption)->setEnabled(m_pickup == Ignition);
    Control(kCrankList)->setEnabled(m_pickup == Crank);
    Control(kCamList)->setEnabled(m_pickup == Cam);
    // A rotary engine has no cylinder count, and an index that no row maps to leaves the list
    // empty.
    ControlAs<QComboBox>(kCylinders)->setCurrentIndex(m_rotary ? -1 : IndexToCylinderRow(m_twoStroke, m_index));
    // Both lists show m_index, because their rows name the same settings.
    ControlAs<QComboBox>(kCrankList)->setCurrentIndex(m_index);
    ControlAs<QComboBox>(kCamList)->setCurrentIndex(m_index);
}

void CRPMCONV::OnCylinders(int row) { m_index = CylinderRowToIndex(m_twoStroke, row); }
void CRPMCONV::OnCrankPulses(int row) { m_index = std::clamp(row, 0, kSettingCount - 1); }
void CRPMCONV::OnCamPulses(int row) { m_index = std::clamp(row, 0, kSettingCount - 1); }

void CRPMCONV::OnWasteSpark(bool checked) {
    m_wasteSpark = checked;
    // Toggling waste spark swaps between one and two pulses per cam rotation, and leaves other
    // indexes alone.
    if (!checked && m_index == 1) m_index = 0;
    if (checked && m_index == 0) m_index = 1;
    UpdateControls();
}

void CRPMCONV::OnSetup() {
    // Checked before opening the output, so nothing plays for a rate the converter cannot count.
    if (SetupRateTooHigh(m_index)) {
        tq::ShowMessage(1185);
        return;
    }
    const double f = SetupFrequency(m_index, ControlAs<QCheckBox>(kDoubled)->isChecked());
    if (!OpenPulseOutput()) {
        tq::ShowMessage(1186);
        return;
    }
    // The train keeps playing while the user readies the converter and through the progress steps.
    PlayPulseTrain(f);
    const tq::MsgResult answer = tq::ShowMessage(
        "Make sure your RPM converter is connected to the VQ-1\n"
        "Connect the RPM input of the converter to the sound output of \n your computer\n"
        "Press the Setup button on the RPM converter \nuntil the LED blinks rapidly\n"
        "Then click OK",
        tq::MsgButtons::OkCancel, tq::MsgIcon::Information, tq::LoadString(1188));
    if (answer == tq::MsgResult::Ok) {
        CRPMProgress progress(this);
        progress.setWindowModality(Qt::ApplicationModal);
        progress.show();
        // Steps 0 to 29 fill the bar, and each step first waits g_progressStepMs with input
        // excluded.
        for (int i = 0; i < 30; ++i) {
            Wait(g_progressStepMs);
            progress.DrawProgress(i);
        }
        progress.close();
        SetupMessage(1187);
    }
    // Reached after OK and Cancel alike, so the output is closed either way.
    StopPulseOutput();
}

void CRPMCONV::OnTest() {
    if (!OpenPulseOutput()) {
        tq::ShowMessage(1186);
        return;
    }
    // Plays the 4400 rpm rate for the current setting.
    PlayPulseTrain(TestFrequency(m_index));
    const tq::MsgResult answer = tq::ShowMessage(tq::LoadString(1189), tq::MsgButtons::YesNo, tq::MsgIcon::Question,
                                                 tq::LoadString(1188));
    // Any answer but Yes shows a follow-up message.
    if (answer != tq::MsgResult::Yes) SetupMessage(1190);
    StopPulseOutput();
}

// ---------------------------------------------------------------------------

class CRPMProgress::Bar : public QWidget {
public:
    // At this fixed size the inner area is 238 px wide.
    explicit Bar(CRPMProgress* owner) : QWidget(owner), m_owner(owner) { setFixedSize(240, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect inner = rect().adjusted(1, 1, -1, -1);
        const int step = m_owner->Step();
        // For example, step 14 fills 238 × 14 / 29 = 114 px. Step 29 fills the whole width, so no
        // white part is drawn.
        const int filled = inner.width() * step / 29;
        p.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), QColor(0, 0, 255));
        if (step < 29) p.fillRect(QRect(inner.left() + filled, inner.top(), inner.width() - filled, inner.height()), Qt::white);
        p.setPen(Qt::black);
        // Shrunk by one pixel because a one-pixel pen draws just past the right and bottom edges
        // of a rectangle.
        p.drawRect(inner.adjusted(0, 0, -1, -1));
    }

private:
    CRPMProgress* m_owner;
};

CRPMProgress::CRPMProgress(QWidget* parent) : QDialog(parent) {
    setWindowTitle("RPM Converter Setup");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Programming RPM converter...", this));
    m_bar = new Bar(this);
    layout->addWidget(m_bar);
}

void CRPMProgress::DrawProgress(int step) {
    m_step = std::clamp(step, 0, 29);
    // repaint paints before returning instead of queueing an update.
    m_bar->repaint();
}

// ---------------------------------------------------------------------------

namespace {
constexpr int kMaxRpm = 1263, kMaxRpmCaption = 1270, kCylinderList = 1264, kPositive = 1259, kNegative = 1260,
              kHint = 1219;
}

CRPMSensing::CRPMSensing(RpmSensingTarget target, QWidget* parent) : QWidget(parent), m_target(std::move(target)) {
    setWindowTitle("RPM sensing");
    auto* layout = new QGridLayout(this);
    auto* list = new QComboBox(this);
    for (const char* row : {"1 Cyl 4 Stroke", "2 Cyl 4 Stroke", "3 Cyl 4 Stroke", "4 Cyl 4 Stroke", "5 Cyl 4 Stroke",
                            "6 Cyl 4 Stroke", "8 Cyl 4 Stroke", "10 Cyl 4 Stroke", "12 Cyl 4 Stroke"})
        list->addItem(row);
    m_controls[kCylinderList] = list;
    layout->addWidget(list, 0, 0);
    auto* positive = new QRadioButton("Positive pulse edge", this);
    auto* negative = new QRadioButton("Negative pulse edge", this);
    m_controls[kPositive] = positive;
    m_controls[kNegative] = negative;
    layout->addWidget(positive, 0, 1);
    layout->addWidget(negative, 1, 1);
    auto* caption = new QLabel("Custom Max RPM", this);
    m_controls[kMaxRpmCaption] = caption;
    auto* maxRpm = new QLineEdit(this);
    m_controls[kMaxRpm] = maxRpm;
    layout->addWidget(caption, 2, 0);
    layout->addWidget(maxRpm, 2, 1);
    auto* hint = new QLabel(this);
    m_controls[kHint] = hint;
    layout->addWidget(hint, 1, 0, Qt::AlignTop);
    // Each user-edit signal goes through this lambda, which skips markChanged while OnInitDialog
    // fills the controls.
    auto changed = [this] {
        if (!m_filling && m_target.markChanged) m_target.markChanged();
    };
    connect(positive, &QRadioButton::clicked, this, changed);
    connect(negative, &QRadioButton::clicked, this, changed);
    connect(maxRpm, &QLineEdit::textEdited, this, changed);
    connect(list, QOverload<int>::of(&QComboBox::activated), this, [this, changed] {
        changed();
        ShowCylinderHint();
    });
    OnInitDialog();
}

QWidget* CRPMSensing::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void CRPMSensing::OnInitDialog() {
    m_filling = true;
    int row = 0;
    bool positive = true;
    if (m_target.customRange) {
        // Without a saved record, the page starts at 6000 rpm, row 0 and positive edge.
        int maxRpm = 6000;
        if (m_target.record && m_target.record->kind == 2) {
            maxRpm = m_target.record->maxRpm;
            row = m_target.record->row;
            positive = m_target.record->edge != 0;
        } else if (m_target.markChanged) {
            // Marks the target changed so that these defaults count as edits to be stored.
            m_target.markChanged();
        }
        ControlAs<QLineEdit>(kMaxRpm)->setText(QString::number(maxRpm));
    } else {
        // Without a custom range the maximum RPM is not used, so its fields are hidden.
        Control(kMaxRpm)->hide();
        Control(kMaxRpmCaption)->hide();
        // The row was stored 1-based in the low nibble. A nibble of 0 gives -1 and leaves the list
        // unselected.
        row = (m_target.image[106] & 0x0F) - 1;
        // Bit 15 clear means positive edge, matching how StoreRpmSensing writes it.
        positive = !(tq::LoadLE16(m_target.image + 108) & 0x8000);
    }
    ControlAs<QRadioButton>(kPositive)->setChecked(positive);
    ControlAs<QRadioButton>(kNegative)->setChecked(!positive);
    ControlAs<QComboBox>(kCylinderList)->setCurrentIndex(row >= 0 && row < kCylinderRows ? row : -1);
    ShowCylinderHint();
    m_filling = false;
}

void CRPMSensing::ShowCylinderHint() {
    int id = 0;
    // Only rows 0, 1, 3, 5 and 6 have a hint, and any other row clears the label.
    switch (ControlAs<QComboBox>(kCylinderList)->currentIndex()) {
    case 0: id = 1221; break;
    case 1: id = 1222; break;
    case 3: id = 1223; break;
    case 5: id = 1224; break;
    case 6: id = 1225; break;
    default: break;
    }
    ControlAs<QLabel>(kHint)->setText(id ? Str(id) : QString());
}

bool CRPMSensing::OnOK() {
    // Text that is not a number reads as 0, which a custom range rejects as too low. Without a
    // custom range the value is ignored.
    const int maxRpm = std::atoi(ControlAs<QLineEdit>(kMaxRpm)->text().toLatin1().constData());
    // An unselected list passes -1, which StoreRpmSensing treats as row 0.
    switch (StoreRpmSensing(m_target, maxRpm, ControlAs<QComboBox>(kCylinderList)->currentIndex(),
                            ControlAs<QRadioButton>(kPositive)->isChecked())) {
    case RpmSensingResult::Ok: return true;
    case RpmSensingResult::TooLow: tq::ShowMessage(1245); return false;
    case RpmSensingResult::TooHigh: tq::ShowMessage(1246); return false;
    }
    return false;
}

} // namespace vq
