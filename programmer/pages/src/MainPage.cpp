/*
 * The device page of a property sheet. It shows the connected device's type, firmware, processor
 * and port, a picture of its family and its chain icons, and buttons to update firmware, reset to
 * factory defaults, and save or load settings files. OnSetActive fills the page from
 * CurrentIdentity, opens the info dialog that suits the type and may start polling. OnKillActive
 * lets that dialog apply its name and can refuse to leave the page. Actions supplied by other code
 * come through the shared MainPageHooks, and each hook is checked before it is called.
 */
#include "vqpages/MainPage.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <cctype>
#include <cstring>
#include <unistd.h>

#include "platform/ByteCodec.h"
#include "platform/Cp1252Qt.h"
#include "platform/FilePath.h"
#include "platform/MessageSink.h"
#include "platform/SaveFileDialog.h"
#include "platform/SettingsFolder.h"
#include "platform/StringTable.h"
#include "vqchain/LogChain.h"
#include "vqchain/MainChain.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/DeviceTables.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"
#include "vqpages/DeviceOps.h"
#include "znxart/DevicePicture.h"

namespace vq {

namespace {

// Object names of the four value labels, in row order; Value(id) looks a label up by these.
const int kValueIds[4] = {1011, 1012, 1013, 1048};
const char* const kPromptTexts[4] = {"Device Type:", "Firmware Version:", "Processor Version:", "Connected to port:"};

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The device's name made safe as a file name.
std::string CleanFileName(const std::string& name) {
    // Drops '/', control characters and DEL and keeps every other byte, so "A/B" becomes "AB". An
    // all-dropped or empty name gives an empty string.
    std::string out;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7F) continue;
        out += c;
    }
    return out;
}

} // namespace

namespace {

// The family pictured by each device icon of the chain's icon table.
tq::DeviceFamily IconFamily(int icon) {
    using F = tq::DeviceFamily;
    // Any icon number not listed gives Unknown, which the picture code receives as is.
    switch (icon) {
    case 214: case 220: case 251: return F::Meter;
    case 222: return F::Adapter;
    case 216: case 219: case 245: case 246: case 248: return F::InputBox;
    case 217: case 221: return F::Controller;
    case 232: return F::Display;
    case 247: return F::Thermocouple;
    case 250: return F::Interface;
    case 252: return F::Gauge;
    default: return F::Unknown;
    }
}

// The chain picture's marks: a free slot (224), the place to append (218) and the bin (229).
void PaintMark(QPainter& p, int icon) {
    p.setRenderHint(QPainter::Antialiasing);
    // The bin is drawn alone and returns early; every other mark gets the dashed rounded square,
    // and 218 also gets the green plus.
    if (icon == 229) {
        p.setPen(QPen(QColor(70, 70, 70), 1.5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(7, 7, 18, 3));
        p.drawRect(QRectF(12, 4, 8, 3));
        p.drawPolygon(QPolygonF({QPointF(9, 11), QPointF(23, 11), QPointF(21, 29), QPointF(11, 29)}));
        for (double x : {13.5, 16.0, 18.5}) p.drawLine(QPointF(x, 14), QPointF(x, 26));
        return;
    }
    p.setPen(QPen(QColor(120, 120, 120), 1.5, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 3, 26, 26), 4, 4);
    if (icon == 218) {
        p.setPen(QPen(QColor(40, 140, 60), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 9), QPointF(16, 23));
        p.drawLine(QPointF(9, 16), QPointF(23, 16));
    }
}

} // namespace

QPixmap IconPixmap(int icon) {
    // Always 32 x 32 and transparent, so a negative icon gives a blank square of the same size
    // rather than nothing.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    if (icon < 0) return pm;
    QPainter p(&pm);
    if (icon == 218 || icon == 224 || icon == 229) PaintMark(p, icon);
    else tq::PaintDevicePicture(p, QRectF(0, 0, 32, 32), IconFamily(icon));
    return pm;
}

MainPageHooks& MainPageActions() {
    // One instance shared by every caller. Hooks left empty make the matching action do nothing,
    // so each call site tests the function first.
    static MainPageHooks hooks;
    return hooks;
}

// The picture of the connected device's family with its name on it.
class CVQMainpage::Picture : public QWidget {
public:
    // family and text are set by OnSetActive; paintEvent draws whatever they hold at the time.
    explicit Picture(QWidget* parent) : QWidget(parent) { setFixedSize(kDevicePictureSize); }
    tq::DeviceFamily family = tq::DeviceFamily::Unknown;
    QString text;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        tq::PaintDevicePicture(p, QRectF(rect()), family, text);
    }
};

// Two 32-pixel icons stacked in 36 x 72. It stays disabled, so it only shows the icons; first and
// second come from OpenInfoDialog.
class CVQMainpage::IconButton : public QWidget {
public:
    explicit IconButton(QWidget* parent) : QWidget(parent) {
        setFixedSize(36, 72);
        setEnabled(false);
    }
    int first = -1, second = -1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(0, 0, IconPixmap(first));
        // A negative second icon leaves the lower half empty; a negative first still paints the
        // blank pixmap.
        if (second >= 0) p.drawPixmap(0, 32, IconPixmap(second));
    }
};

// A caption id of 0, as CreateMainPage passes, gives an empty caption instead of a string-table
// lookup.
CVQMainpage::CVQMainpage(int captionId) : CPropertyPage(captionId ? Str(captionId) : QString()), m_poll(this) {
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* grid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        m_prompts[i] = new QLabel(QString::fromLatin1(kPromptTexts[i]), this);
        m_values[i] = new QLabel(this);
        m_values[i]->setObjectName(QString("value%1").arg(kValueIds[i]));
        m_values[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(m_prompts[i], i, 0);
        grid->addWidget(m_values[i], i, 1);
    }
    left->addLayout(grid);
    left->addWidget(m_poll.Mark());
    auto* buttons = new QGridLayout;
    m_update = new QPushButton(tr("Update Firmware"), this);
    m_save = new QPushButton(tr("Save Settings"), this);
    m_load = new QPushButton(tr("Load Settings"), this);
    m_factory = new QPushButton(tr("Factory Defaults"), this);
    // Starts disabled; ShowDeviceInfo enables it only when an updateFirmware hook is installed.
    m_update->setEnabled(false);
    buttons->addWidget(m_update, 0, 0);
    buttons->addWidget(m_factory, 0, 1);
    buttons->addWidget(m_save, 1, 0);
    buttons->addWidget(m_load, 1, 1);
    left->addLayout(buttons);
    left->addStretch(1);
    top->addLayout(left, 1);
    m_picture = new Picture(this);
    m_iconButton = new IconButton(this);
    top->addWidget(m_iconButton, 0, Qt::AlignTop);
    top->addWidget(m_picture, 0, Qt::AlignTop);

    connect(m_update, &QPushButton::clicked, this, [this] {
        // Tested again at click time, because the hook may have been cleared after the button was
        // enabled.
        if (MainPageActions().updateFirmware) MainPageActions().updateFirmware(this);
    });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSaveSettings(); });
    connect(m_load, &QPushButton::clicked, this, [this] { OnLoadSettings(); });
    connect(m_factory, &QPushButton::clicked, this, [this] { OnFactoryDefaults(); });
}

CVQMainpage::~CVQMainpage() = default;

CVQMainpage* CreateMainPage() { return new CVQMainpage(0); }

QWidget* CVQMainpage::PictureWidget() const { return m_picture; }
tq::DeviceFamily CVQMainpage::PictureFamily() const { return m_picture->family; }
QString CVQMainpage::PictureName() const { return m_picture->text; }

// Returns nullptr for any id outside kValueIds.
QLabel* CVQMainpage::Value(int id) const {
    for (int i = 0; i < 4; ++i)
        if (kValueIds[i] == id) return m_values[i];
    return nullptr;
}

QPushButton* CVQMainpage::Button(int id) const {
    // Maps the button ids to the four buttons; any other id gives nullptr.
    switch (id) {
    case 1004: return m_update;
    case 1298: return m_save;
    case 1299: return m_load;
    case 1300: return m_factory;
    default: return nullptr;
    }
}

bool CVQMainpage::OnSetActive() {
    if (Sheet()) Sheet()->CancelToClose();
    DeviceIdentity& id = CurrentIdentity();
    // Only air-fuel devices have a ratio read on entry. A failed read stores 0 in the identity.
    if (id.airFuel) {
        const std::optional<int> read = TryReadStoichRatio();
        int ratio = read.value_or(0);
        // A ratio that was never read is not the device's: the list shows none
        // and nothing is written over it.
        if (read && ratio < 10) {
            // A read ratio below 10 is replaced on the device and in the identity by 147.
            WriteStoichRatio(147, false);
            ratio = 147;
        }
        id.stoichRatio = int16_t(ratio);
    }
    ShowDeviceInfo(1);
    m_picture->family = tq::FamilyOfDeviceType(id.typeIndex);
    m_picture->text = tq::FromCp1252(DeviceTypeName(id.typeIndex));
    update();
    OpenInfoDialog();
    // Polling every 500 ms runs only for types 13 to 15 whose firmware has a nonzero top nibble.
    // OnKillActive stops it for all three types regardless of firmware.
    if (InRange(id.typeIndex, 13, 15) && (id.firmwareVersion & 0xF000) != 0) m_poll.Start(500);
    return true;
}

void CVQMainpage::ShowDeviceInfo(int flag) {
    const DeviceIdentity& id = CurrentIdentity();
    // A flag of 0 hides every row. An unknown type shows only the first row, holding "Unknown".
    const bool show = flag && id.typeIndex != kUnknownDeviceType;
    for (int i = 0; i < 4; ++i) {
        m_values[i]->clear();
        m_prompts[i]->setVisible(show);
        m_values[i]->setVisible(show);
    }
    if (flag && id.typeIndex == kUnknownDeviceType) {
        m_values[0]->setText(QStringLiteral("Unknown"));
        m_values[0]->setVisible(true);
        m_prompts[0]->setVisible(true);
        // Nothing is known of what the device's writes would do.
        m_factory->setEnabled(false);
    }
    if (!show) return;
    m_values[0]->setText(tq::FromCp1252(DeviceTypeName(id.typeIndex)));
    m_values[1]->setText(QString::fromStdString(FormatFirmwareVersion(id.firmwareVersion)));
    m_values[2]->setText(tq::FromCp1252(ProcessorName(id.processor)));
    m_values[3]->setText(QString::fromStdString(PortText(FoundPort())));
    // Greyed until the upload is wired in: a button that does nothing is worse.
    m_update->setEnabled(bool(MainPageActions().updateFirmware));
    // Factory Defaults is offered only to type 4. Save and Load are hidden for every known type
    // and keep their state for an unknown one.
    m_factory->setVisible(id.typeIndex == 4);
    m_factory->setEnabled(id.typeIndex == 4);
    m_save->setVisible(false);
    m_load->setVisible(false);
}

void CVQMainpage::OpenInfoDialog() {
    // Falls back to the current sheet when the page has none yet. Any open info dialog is closed
    // before a new one is chosen.
    Csheet* sheet = Sheet() ? Sheet() : Csheet::Current();
    if (!sheet) return;
    sheet->CloseInfoDialog();
    const DeviceIdentity& id = CurrentIdentity();
    const int t = id.typeIndex;
    const int v = id.firmwareVersion;
    m_icon1 = GetDeviceIcon(t == kUnknownDeviceType ? -1 : t, false, nullptr);
    // Only type 0 gets a second icon, which is the icon of type 1.
    m_icon2 = t == 0 ? GetDeviceIcon(1, false, nullptr) : -1;
    m_iconButton->first = m_icon1;
    m_iconButton->second = m_icon2;
    m_iconButton->update();

    // zelpinfo is tested first. A type in neither set gets no dialog: type 14 with firmware 0x0900
    // and type 7 with firmware 0x100B both end here without one.
    const bool zelpinfo = t == 2 || InRange(t, 9, 13) || InRange(t, 17, 20) || InRange(t, 22, 26) ||
                          ((t == 14 || t == 15) && v != 0x0900);
    const bool vqinfo = t == 0 || t == 3 || t == 16 || t == 21 || InRange(t, 27, 32) || (t == 6 && v != 0x0100) ||
                        (t == 7 && v >= 0x100C);
    CInfoDialog* dialog = nullptr;
    if (zelpinfo) {
        // With no createZelpinfo hook, dialog stays null and the function returns before attaching
        // anything.
        if (MainPageActions().createZelpinfo) dialog = MainPageActions().createZelpinfo(this);
    } else if (vqinfo) {
        auto* info = new CVQInfo(this);
        info->OnInitDialog();
        dialog = info;
    }
    if (!dialog) return;
    sheet->AttachInfoDialog(dialog);
    sheet->PlaceInfoDialog(1);
    dialog->update();
}

bool CVQMainpage::OnKillActive() {
    const int t = CurrentIdentity().typeIndex;
    if (InRange(t, 13, 15)) m_poll.Stop();
    Csheet* sheet = Sheet();
    if (sheet && sheet->InfoDialog()) {
        auto* dialog = dynamic_cast<CInfoDialog*>(sheet->InfoDialog());
        // Types with no name step, and types 0 or 3 whose dialog is not a CVQInfo, count as
        // accepted.
        int accepted = 1;
        if (t == 0 || t == 3) {
            if (auto* info = dynamic_cast<CVQInfo*>(dialog)) accepted = info->ApplyName();
        } else if (t == 2 || t == 6 || t == 7 || InRange(t, 9, 32)) {
            accepted = ApplyInfoDialogName(dialog);
        }
        // A refused name keeps the page active and leaves its dialog open.
        if (!accepted) return false;
        sheet->CloseInfoDialog();
    }
    return true;
}

void CVQMainpage::timerEvent(QTimerEvent* e) {
    // Timers other than the poll's go to the base class. Due() lets ticks that are not yet due
    // pass.
    if (!m_poll.IsTick(e)) return CPropertyPage::timerEvent(e);
    if (!m_poll.Due()) return;
    // Keeps the OBD-II interface polled while the page is shown.
    uint8_t reply[33];
    // A reply shorter than the full 33 bytes is recorded as a failed poll.
    m_poll.Record(DeviceCommand('j', nullptr, 0, reply, sizeof reply) == int(sizeof reply));
}

void CVQMainpage::OnFactoryDefaults() {
    if (tq::ShowMessage(tq::kStrResetGaugeDefaults, tq::MsgButtons::YesNo, tq::MsgIcon::Question) != tq::MsgResult::Yes) return;
    static const uint8_t kLimits[33] = {0x21, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
                                        0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x7C, 0xFF, 0x03, 0x00,
                                        0x00, 0xB4, 0x00, 0x34, 0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x03};
    // The 33-byte table replaces the whole limits image, which is marked valid before it is
    // written with 'M'.
    ImageStores& s = Stores();
    std::memcpy(s.displayLimits.data(), kLimits, sizeof kLimits);
    s.displayLimits.MarkValid();
    // Kept alive across both image writes.
    DeviceWrite write;
    WriteImageStore('M', s.displayLimits);
    uint16_t colours[21];
    // Twenty-one 16-bit colours: the first eight alike, five set one by one, the last eight alike.
    // Each is stored little-endian at byte 2*i of the colour image, which is then written with
    // 'D'.
    for (int i = 0; i < 8; ++i) colours[i] = 0x001F;
    colours[8] = 0x201F;
    colours[9] = 0x421F;
    colours[10] = 0x7FFF;
    colours[11] = 0x7E10;
    colours[12] = 0x7CE6;
    for (int i = 13; i < 21; ++i) colours[i] = 0x7C00;
    for (int i = 0; i < 21; ++i) tq::StoreLE16(s.displayColour.data() + 2 * i, colours[i]);
    s.displayColour.MarkValid();
    WriteImageStore('D', s.displayColour);
}

std::optional<std::filesystem::path> CVQMainpage::GetSettingsFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // "Device Settings" lives in the data folder. When that cannot be had,
    // the files go nowhere rather than into whatever folder the program was
    // started in; the user learns once which folder failed.
    auto unusable = [this](const fs::path& folder) -> std::optional<fs::path> {
        // The warning is shown once per page object; later failures return nothing silently.
        if (!m_toldSettingsFolder) {
            m_toldSettingsFolder = true;
            tq::ShowUnicodeMessage("Device settings cannot be kept: this folder cannot be created or written:\n" +
                                       tq::PathText(folder.string()),
                                   tq::MsgButtons::Ok, tq::MsgIcon::Warning);
        }
        return std::nullopt;
    };
    const std::string data = tq::DataFolder();
    if (data.empty()) {
        const std::string user = tq::UserDataFolder();
        // With no data folder, the message names the user data folder, or a placeholder when that
        // is empty too.
        return unusable(user.empty() ? fs::path("(no home folder)") : fs::path(user));
    }
    fs::path folder = data;
    for (const std::string& level :
         {std::string("Device Settings"), CleanFileName(DeviceTypeName(CurrentIdentity().typeIndex)) + "-setng"}) {
        folder /= level;
        // A failed create is not checked here. The folder passes only if it then exists and can be
        // written and entered.
        fs::create_directory(folder, ec);
        if (!fs::is_directory(folder, ec) || ::access(folder.c_str(), W_OK | X_OK) != 0) return unusable(folder);
    }
    // The folder also becomes the working directory; if that fails, the folder is treated as
    // unusable.
    fs::current_path(folder, ec);
    if (ec) return unusable(folder);
    return folder;
}

namespace {
std::optional<std::filesystem::path> ChooseFile(bool save, const std::filesystem::path& folder,
                                               const std::string& name) {
    // An installed chooseFile hook replaces both dialogs completely.
    if (MainPageActions().chooseFile) return MainPageActions().chooseFile(save, folder, name);
    // The files may carry the extension in either case; the dialog shows the
    // filter's readable part and matches with the last, hidden one.
    const QString filter = QStringLiteral("Device settings Files (*.tqc) (*.[tT][qQ][cC])");
    const QString in = QString::fromStdString(folder.string());
    const QFileDialog::Options options = QFileDialog::HideNameFilterDetails;
    // A saved name gets ".tqc" from the question itself, whatever dots it
    // holds, before it asks whether to replace an existing file.
    const QString chosen =
        save ? tq::AskSaveFileName(nullptr, QString(), in, QString::fromStdString(name), filter, options)
             : QFileDialog::getOpenFileName(nullptr, QString(), in, filter, nullptr, options);
    // A cancelled dialog gives an empty name and so no path.
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}
} // namespace

// Looks the device up by name in the main chain; returns null when the chain has no such record.
ChainDevice* CVQMainpage::DeviceChainRecord() { return MainChain().FindByName(DeviceName()); }

void CVQMainpage::OnSaveSettings() {
    ChainDevice* device = DeviceChainRecord();
    ChainDevice copy;
    if (device) {
        // Saves a copy, so the chain's own record is left untouched by the save.
        copy = *device;
    } else if (CurrentIdentity().typeIndex == kUnknownDeviceType) {
        // The chain does not know the device either: its file holds a record
        // of the free type with its name, which Load takes back.
        copy.rec = FreeDeviceRecord();
        SetText(copy.rec.name, DeviceName().c_str(), 8);
    } else {
        // A known device type that is missing from the chain saves nothing, and no message is
        // shown.
        return;
    }
    const auto folder = GetSettingsFolder();
    if (!folder) return;
    auto path = ChooseFile(true, *folder, CleanFileName(DeviceName()));
    if (!path) return;
    switch (CLogChain::SaveDeviceSettings(*path, copy)) {
    case SaveResult::Saved: break;
    case SaveResult::OpenFailed: tq::ShowMessage(tq::kStrCantOpenFile); break;
    case SaveResult::WriteFailed: tq::ShowMessage(tq::kStrCantWriteFile); break;
    }
}

void CVQMainpage::OnLoadSettings() {
    CLogChain store(1);
    const auto folder = GetSettingsFolder();
    if (!folder) return;
    auto path = ChooseFile(false, *folder, {});
    if (!path) return;
    // Any count other than exactly one loaded record ends the load without a message.
    if (store.Load(*path) != 1) return;
    const ChainDevice& loaded = store.Record(0);
    const int type = CurrentIdentity().typeIndex;
    // A free record fits only a device whose type the table does not know.
    if (loaded.IsFree() && type != kUnknownDeviceType) {
        tq::ShowMessage(tq::kStrCantReadLogChain);
        return;
    }
    // A device the table does not know is known to the chain by its name:
    // its files carry the type of that record, or the free type when the
    // chain has none, which is what Save wrote.
    ChainDevice* record = type == kUnknownDeviceType ? DeviceChainRecord() : nullptr;
    // For a known type the file must carry that type. For an unknown one it must carry the chain
    // record's type, or kTypeFree when the chain has no record, matching what Save writes.
    const int expected = type != kUnknownDeviceType ? type : record ? record->rec.type : kTypeFree;
    if (loaded.rec.type != expected) {
        tq::ShowMessage(tq::kStrSettingsNotForDevice);
        return;
    }
    if (tq::ShowMessage(tq::kStrProgramWithSettings, tq::MsgButtons::YesNo, tq::MsgIcon::Question) != tq::MsgResult::Yes) return;
    // Types 2, 9 and 10 also hand the record to the first device page when one is set.
    if ((type == 2 || type == 9 || type == 10) && m_firstDevicePage) m_firstDevicePage->ApplySettingsRecord(loaded);
    if (record) {
        // Nothing of the device itself can be written: the settings are the
        // chain record's channels and configuration.
        record->channels = CopyChannelBlocks(loaded.channels);
        std::memcpy(record->rec.deviceConfig, loaded.rec.deviceConfig, sizeof record->rec.deviceConfig);
    }
}

// ------------------------------------------------------------------ helpers

std::string PortText(int port) {
    // Any port that is not USB, network or within the COM range gives an empty string.
    if (port == kUsbPort) return "USB";
    if (port == kNetworkPort) return "Network";
    if (port >= kFirstComPort && port <= kLastComPort) return "COM " + std::to_string(port);
    return {};
}

int CleanNumberText(std::string& text) {
    // Keeps the digits and the first dot and drops everything else, then replaces text with what
    // was kept. Returns -1 when nothing was kept. Otherwise it returns the sign of comparing the
    // original with the kept text.
    std::string copy;
    bool dot = false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) copy += c;
        else if (c == '.' && !dot) {
            copy += c;
            dot = true;
        }
    }
    if (copy.empty()) return -1;
    const int cmp = std::strcmp(text.c_str(), copy.c_str());
    text = copy;
    // Examples: "14.7" gives 0. "14.7x" gives 1, because the original is longer. " 14.7", "1,5",
    // "-5" and "14.7.2" (kept as "14.72") give -1, because the dropped byte sorts below the byte
    // that moves into its place.
    return cmp == 0 ? 0 : (cmp < 0 ? -1 : 1);
}

} // namespace vq
