#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QThread>

#include "platform/StringTable.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "vqchain/MainChain.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/DeviceCommand.h"
#include "vqpages/DeviceOps.h"
#include "vqpages/MainPage.h"

namespace vq {

namespace {

const char* const kSensorNames[3] = {"NTK LH1", "Bosch LSU 4.2", "Bosch LSU 4.9"};
const char* const kRatioEntries[8] = {"(14.7) Gasoline", "(15.5) LPG (Propane)", "(6.4) Methanol", "(9.0) Ethanol",
                                      "(17.2) CNG",      "(14.6) Diesel",        "(9.8) E85",      "Custom Setting..."};

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The name check shared by both information dialogs.
int ApplyNameText(const std::string& typed, CInfoDialog* dialog) {
    const int type = CurrentIdentity().typeIndex;
    const std::string name = type == 0 ? std::string("VQ-1") : typed.substr(0, 8);
    if (name.empty()) {
        tq::ShowMessage(tq::kStrEnterDeviceName);
        return 0;
    }
    const std::string current = DeviceName().substr(0, 8);
    if (name == current) return 1;
    // The name is what the device holds afterwards: read it back, so that a
    // device that did not take it is told to the user instead of renaming
    // the chain's record after a name the device never stored. The page is
    // still let go: a device that stopped answering must not keep the
    // program from closing.
    DeviceWrite write;
    WriteDeviceName(name);
    const std::string stored = ReadDeviceName().substr(0, 8);
    if (stored != name) {
        SetDeviceName(stored.empty() ? current : stored);
        if (dialog) dialog->ShowName(DeviceName());
        tq::ShowMessage(tq::LoadString(kMsgCantAccessDevice), tq::MsgButtons::Ok, tq::MsgIcon::Stop);
        return 1;
    }
    CLogChain& chain = MainChain();
    if (!current.empty() && chain.FindByName(current)) chain.RenameDevice(name, current);
    return 1;
}

} // namespace

int NameFieldWidth(const QLineEdit& edit) {
    // Eight of the widest letters and the frame: a full name is never cut.
    return edit.fontMetrics().horizontalAdvance(QString(8, QChar('W'))) + 16;
}

bool DeviceStoresName() {
    const int t = CurrentIdentity().typeIndex;
    // The first meter and the strap controller always take a name; the other
    // types say so in their identify reply.
    return t == 0 || t == 3 || (CurrentIdentity().capabilities[1] & 0x04);
}

int ApplyInfoDialogName(CInfoDialog* dialog) {
    if (!(CurrentIdentity().capabilities[1] & 0x04)) return 1;  // the device keeps no name
    return ApplyNameText(dialog ? dialog->NameText() : std::string(), dialog);
}

CVQInfo::CVQInfo(CVQMainpage* page) : CInfoDialog(page) {
    auto* grid = new QGridLayout(this);
    m_namePrompt = new QLabel(Str(tq::kStrUniqueDeviceName), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName("edit1288");
    m_name->setMaxLength(8);
    m_name->setMinimumWidth(NameFieldWidth(*m_name));
    m_ratioPrompt = new QLabel(Str(tq::kStrStoichiometricRatio), this);
    m_ratios = new QComboBox(this);
    m_ratios->setObjectName("list1003");
    for (const char* entry : kRatioEntries) m_ratios->addItem(QString::fromLatin1(entry));
    // The custom entry needs its ratio dialog; without it the entry is greyed.
    if (auto* model = qobject_cast<QStandardItemModel*>(m_ratios->model()))
        model->item(7)->setEnabled(bool(MainPageActions().customRatio));
    m_sensorPrompt = new QLabel(Str(tq::kStrSensorTypeToUse), this);
    m_sensors = new QComboBox(this);
    m_sensors->setObjectName("list1081");
    m_sensors->addItem(QString::fromLatin1(kSensorNames[1]));
    m_sensors->addItem(QString::fromLatin1(kSensorNames[2]));
    m_reset = new QPushButton(tr("Reset Calibration"), this);
    grid->addWidget(m_namePrompt, 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(m_ratioPrompt, 1, 0);
    grid->addWidget(m_ratios, 1, 1);
    grid->addWidget(m_sensorPrompt, 2, 0);
    grid->addWidget(m_sensors, 2, 1);
    grid->addWidget(m_reset, 3, 1);
    connect(m_reset, &QPushButton::clicked, this, [this] { OnResetCalibration(); });
    connect(m_ratios, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { OnRatioChange(i); });
    connect(m_sensors, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { OnSensorTypeChange(i); });
}

std::string CVQInfo::NameText() const { return tq::ToCp1252(m_name->text()); }

void CVQInfo::OnInitDialog() {
    const DeviceIdentity& id = CurrentIdentity();
    const int t = id.typeIndex;
    const int v = id.firmwareVersion;
    auto showName = [&](bool show) {
        m_namePrompt->setVisible(show);
        m_name->setVisible(show);
        if (show) m_name->setText(tq::FromCp1252(DeviceName()));
        // A device that keeps no name would silently drop what is typed here.
        m_name->setEnabled(DeviceStoresName());
    };
    auto showSensor = [&](bool show) {
        m_sensorPrompt->setVisible(show);
        m_sensors->setVisible(show);
        if (show) ReadSensorType();
        // Changing the sensor needs its warning dialog; without it the list
        // only shows what the device uses.
        m_sensors->setEnabled(bool(MainPageActions().sensorWarning));
    };
    if (t == 0) {
        showName(false);
        showSensor(true);
        FillRatioList();
    } else if (t == 3) {
        showSensor(false);
        showName(true);
        FillRatioList();
    } else if (t == 6) {
        showName(true);
        showSensor(v >= 0x1180);
        FillRatioList();
    } else if (t == 16) {
        showSensor(false);
        m_reset->setVisible(false);
        showName(true);
        FillRatioList();
    } else if (t == 21) {
        showName(true);
        m_ratios->setVisible(false);
        m_ratioPrompt->setVisible(false);
        showSensor(v >= 0x1020);
    } else if (t == 7 || t == 27 || t == 28) {
        showName(true);
        FillRatioList();
        const int since = t == 7 ? 0x1040 : t == 27 ? 0x1010 : 0x1060;
        showSensor(v >= since);
    } else if (InRange(t, 29, 32)) {
        showName(true);
        FillRatioList();
        showSensor(true);
    }
}

int CVQInfo::ApplyName() { return ApplyNameText(NameText(), this); }

void CVQInfo::ShowName(const std::string& name) { m_name->setText(tq::FromCp1252(name)); }

void CVQInfo::FillRatioList() {
    m_filling = true;
    m_ratio = CurrentIdentity().stoichRatio;
    // The main page leaves no ratio below 1.0 except one it could not read:
    // then the list shows none and cannot be changed.
    const bool known = m_ratio >= 10;
    m_ratios->setEnabled(known);
    if (!known) {
        m_ratios->setItemText(7, Str(tq::kStrCustomSetting));
        m_ratios->setCurrentIndex(-1);
        m_filling = false;
        return;
    }
    const int i = PresetRatioIndex(m_ratio);
    if (i >= 0) {
        m_ratios->setItemText(7, Str(tq::kStrCustomSetting));
        m_ratios->setCurrentIndex(i);
    } else {
        m_ratios->setItemText(7, QString("(%1.%2) ").arg(m_ratio / 10).arg(m_ratio % 10) + Str(tq::kStrCustomSetting));
        m_ratios->setCurrentIndex(7);
    }
    m_filling = false;
}

void CVQInfo::OnRatioChange(int index) {
    if (m_filling || index < 0) return;
    // From the custom ratio's dialog to the read-back: a leave meanwhile
    // waits until the list shows what the device holds.
    DeviceWrite write;
    int ratio;
    if (index <= 6) {
        ratio = kPresetRatios[index];
    } else {
        if (!MainPageActions().customRatio) return FillRatioList();
        auto custom = MainPageActions().customRatio(m_ratio);
        if (!custom) return FillRatioList();
        ratio = *custom;
    }
    if (tq::ShowMessage(tq::kStrProgramWithSettings, tq::MsgButtons::YesNo, tq::MsgIcon::Question) == tq::MsgResult::Yes)
        WriteStoichRatio(ratio, true);
    const int t = CurrentIdentity().typeIndex;
    if (t == 0 || t == 3 || t == 6 || t == 7 || t == 16 || InRange(t, 27, 32)) {
        CurrentIdentity().stoichRatio = int16_t(ReadStoichRatio());
        FillRatioList();
    }
}

void CVQInfo::ReadSensorType() {
    m_sensorType = 3;
    uint8_t reply = 3;
    if (DeviceCommand('g', nullptr, 0, &reply, 1) == 1) m_sensorType = reply;
    // A type the list does not hold (0 from the device, or no answer) leaves
    // the list unselected rather than showing the first sensor as chosen.
    m_sensors->setCurrentIndex(m_sensorType == 1 || m_sensorType == 2 ? m_sensorType - 1 : -1);
}

void CVQInfo::OnSensorTypeChange(int index) {
    if (index < 0) return;
    const std::string selected = tq::ToCp1252(m_sensors->itemText(index));
    int i = -1;
    for (int k = 0; k < 3; ++k)
        if (selected == kSensorNames[k]) i = k;
    if (i < 0 || i == m_sensorType) return;
    // The switch and the calibration reset that must follow it run whole.
    DeviceWrite write;
    const std::string old = (m_sensorType >= 0 && m_sensorType < 3) ? kSensorNames[m_sensorType] : "";
    const bool ok = MainPageActions().sensorWarning && MainPageActions().sensorWarning(old, kSensorNames[i]);
    if (!ok) return ReadSensorType();
    m_sensorType = i;
    const uint8_t letter = i == 1 ? 'h' : 'i';
    if (CurrentIdentity().typeIndex == 6) {
        SimpleCommand(letter);
        SimpleCommand('s');
        QThread::msleep(100);
        SimpleCommand('S');
    } else {
        SimpleCommand(letter);
    }
    SimpleCommand('k');
}

void CVQInfo::OnResetCalibration() {
    DeviceWrite write;
    const int t = CurrentIdentity().typeIndex;
    SimpleCommand((t == 7 || t == 21 || InRange(t, 27, 31)) ? 'k' : 'Z');
}

} // namespace vq
