/*
 * Builds the OBD pages of the property sheet: one for protocol and channel count, one for the
 * value each channel reads, and one for reading and clearing trouble codes. ObdPage, their common
 * base, polls the device's status block on a 500 ms timer while the page is active and shows the
 * connection in a status line. The two settings pages edit m_copy, decoded on each activation from
 * the image store that matches the device type. Any edit enables Program, and on leaving they
 * compare the copy with the store and offer to program it. The trouble-code page asks the device
 * for the code list each time it is shown.
 */
#include "vqpages/ObdPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/DeviceCommand.h"
#include "vqpages/DeviceOps.h"
#include "vqpages/GaugePage.h"

namespace vq {

namespace {

// Ids under which controls are registered. The Inputs page takes kObdSlots consecutive ids from
// kFirstList and from kFirstLowPriority, and the trouble-code page reuses kFirstList for its list.
constexpr int kStatusLine = 1376, kProtocol = 1377, kChannels = 1378, kClear = 1380, kFirstList = 1381,
              kFirstLowPriority = 1397;
constexpr int kStatusPeriodMs = 500;
// The wait between clearing codes and reading them again; SetClearPauseMs sets it, clamped at
// zero.
int g_clearPauseMs = 250;

// The interface's texts. The meter's own wording names it.
const char* const kNoEcuForCodes =
    "The device must be connected to an ECU to interrogate and clear Diagnostic Trouble Codes (DTCs).";
const char* const kNoEcuForCodesMeter =
    "The VQ-2 Must be connected to an ECU to interrogate and clear Diagnostic Trouble Codes (DTCs).";
const char* const kNoEcuForInputs =
    "The device must be connected to an ECU to configure inputs.  This is so that the ECU  can be interrogated "
    "for available settings.";
const char* const kNoEcuForInputsMeter =
    "The VQ-2 Must be connected to an ECU to configure inputs.  This is so that the ECU  can be interrogated "
    "for available settings.";
const char* const kNoCodeList = "Could not obtain Diagnostic Trouble Code (DTC) list from the ECU.";
const char* const kClearRefused =
    "The ECU did not accept The Clear Diagnostic Trouble Codes (DTCs) command.  On some vehicles the key ignition "
    "should be ON, but the engine NOT running, in order to execute this command.";

// 'j': the status block; false when it did not arrive whole.
bool ReadObdStatus(uint8_t* status) {
    // Sends command 'j' with no payload. It is true only when exactly kObdStatusLength bytes came
    // back, so a short reply counts as no status.
    return DeviceCommand('j', nullptr, 0, status, kObdStatusLength) == int(kObdStatusLength);
}

// Not auto-default, so giving a page button focus does not make it the button that Enter presses.
QPushButton* AddButton(QWidget* parent, const char* text) {
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// ---------------------------------------------------------------- common

ObdPage::ObdPage(const QString& caption) : CPropertyPage(caption), m_poll(this) {}

// The identity's type index chooses the settings layout, the image store and the message wording
// on every page here.
int ObdPage::Type() const { return CurrentIdentity().typeIndex; }

// Null for an id that was never registered. The pages here use the result directly, so each id
// they name is registered in their constructor.
QWidget* ObdPage::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void ObdPage::AddStatusLine() {
    auto* status = new QLabel("Not Connected", this);
    // A frame of the style's own: a plain sunken panel draws its right and
    // bottom edges in the page's light colour, where they vanish.
    status->setFrameShape(QFrame::StyledPanel);
    status->setFrameShadow(QFrame::Sunken);
    status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Register(kStatusLine, status);
    layout()->addWidget(m_poll.Mark());
    layout()->addWidget(status);
}

// Polling runs only while the page is active; OnKillActive stops it.
bool ObdPage::OnSetActive() {
    m_poll.Start(kStatusPeriodMs);
    return true;
}

bool ObdPage::OnKillActive() {
    m_poll.Stop();
    return true;
}

// A failed read shows "Not Connected", whatever a partial reply held.
void ObdPage::OnStatusTimer() {
    uint8_t status[kObdStatusLength] = {};
    const bool got = m_poll.Record(ReadObdStatus(status));
    ControlAs<QLabel>(kStatusLine)->setText(QString::fromStdString(ObdConnectionText(got ? status[0] : 0)));
}

// Timer events that are not the poll's tick go to the base class; a tick reads status only when
// m_poll reports it due.
void ObdPage::timerEvent(QTimerEvent* event) {
    if (!m_poll.IsTick(event)) CPropertyPage::timerEvent(event);
    else if (m_poll.Due()) OnStatusTimer();
}

// ---------------------------------------------------------------- settings pages

ObdSettingsPage::ObdSettingsPage(const QString& caption, bool clearMaskOnProgram)
    : ObdPage(caption), m_clearMask(clearMaskOnProgram) {}

// Meter types keep their settings in image49 and the rest in image38, matching the two layouts of
// ObdSettingsFromImage.
ImageStore& ObdSettingsPage::Store() const { return IsObdMeter(Type()) ? Stores().image49 : Stores().image38; }

// Reloads the copy from the store on every activation, then disables Program until ChangeCopy
// records an edit.
bool ObdSettingsPage::OnSetActive() {
    m_copy = ObdSettingsFromImage(Type(), Store().data());
    ObdPage::OnSetActive();
    Control(kIdProgram)->setEnabled(false);
    return true;
}

void ObdSettingsPage::ChangeCopy() { Control(kIdProgram)->setEnabled(true); }

// Unused slots are cleared in the copy itself, so the copy holds what is written. The store's
// bytes are copied first, so only the settings fields change. DeviceWrite registers the write with
// the current sheet, which puts off a close until the write ends. On failure Program stays enabled
// for another try.
bool ObdSettingsPage::ProgramObdConfig() {
    ClearUnusedChannels(m_copy, m_clearMask);
    ImageStore& store = Store();
    std::vector<uint8_t> image(store.data(), store.data() + store.size());
    WriteObdSettings(Type(), m_copy, image.data());
    DeviceWrite write;
    if (!WriteIntoStore(store, image.data())) {
        ShowAccessFailure();
        Control(kIdProgram)->setEnabled(true);
        return false;
    }
    Control(kIdProgram)->setEnabled(false);
    return true;
}

// Polling stops first, and with no edits the page is simply left. Yes programs the copy; if that
// fails the page stays, and ObdPage::OnSetActive restarts polling without reloading the copy, so
// the edits survive. No discards the edits by reloading the copy.
bool ObdSettingsPage::OnKillActive() {
    ObdPage::OnKillActive();
    if (m_copy == ObdSettingsFromImage(Type(), Store().data())) return true;
    if (tq::ShowMessage(kMsgSettingsChanged, tq::MsgButtons::YesNo, tq::MsgIcon::Question) == tq::MsgResult::Yes) {
        if (ProgramObdConfig()) return true;
        ObdPage::OnSetActive();  // staying: keep the status shown
        return false;
    }
    m_copy = ObdSettingsFromImage(Type(), Store().data());
    Control(kIdProgram)->setEnabled(false);
    return true;
}

// ---------------------------------------------------------------- "Protocol/Channels"

CBW1EcuPage::CBW1EcuPage() : ObdSettingsPage("Protocol/Channels", false) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* protocol = new QComboBox(this);
    auto* channels = new QComboBox(this);
    Register(kProtocol, protocol);
    Register(kChannels, channels);
    grid->addWidget(new QLabel("Protocol:", this), 0, 0);
    grid->addWidget(protocol, 0, 1);
    grid->addWidget(new QLabel("Channels:", this), 1, 0);
    grid->addWidget(channels, 1, 1);
    layout->addLayout(grid);
    layout->addWidget(new QLabel("IMPORTANT!  Different ECUs and protocols vary\n"
                                 "widely in speed.  It is best to add channels slowly and\n"
                                 "confirm that you are getting a suitable sample rate using\n"
                                 "the indicators on the unit.\n"
                                 "Also, added channels will need to be populated using\n"
                                 "the Inputs Tab.",
                                 this));
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* defaults = AddButton(this, "Set To Defaults");
    auto* program = AddButton(this, "Program");
    Register(kIdSetToDefaults, defaults);
    Register(kIdProgram, program);
    buttons->addWidget(defaults);
    buttons->addWidget(program);
    layout->addLayout(buttons);
    AddStatusLine();
    // activated fires only on a user's choice, not on setCurrentIndex, so SelectFromCopy never
    // marks the copy changed.
    connect(protocol, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { OnProtocolChange(i); });
    connect(channels, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { OnChannelCountChange(i); });
    connect(defaults, &QPushButton::clicked, this, [this] { OnSetToDefaults(); });
    connect(program, &QPushButton::clicked, this, [this] { ProgramObdConfig(); });
    program->setEnabled(false);
}

// The combos are refilled on every activation because the device type, and with it the count
// range, can differ: meters offer 0 to kObdSlots, other types 1 to kObdSlots.
bool CBW1EcuPage::OnSetActive() {
    ObdSettingsPage::OnSetActive();
    auto* protocol = ControlAs<QComboBox>(kProtocol);
    protocol->clear();
    for (const char* name : kObdProtocols) protocol->addItem(name);
    auto* channels = ControlAs<QComboBox>(kChannels);
    channels->clear();
    for (int n = IsObdMeter(Type()) ? 0 : 1; n <= kObdSlots; ++n) channels->addItem(QString::number(n));
    SelectFromCopy();
    return true;
}

void CBW1EcuPage::SelectFromCopy() {
    ControlAs<QComboBox>(kProtocol)->setCurrentIndex(m_copy.protocol < 6 ? m_copy.protocol : -1);
    // A meter's count equals its row, while other types use count-1, so count 3 selects row 2
    // there and count 0 selects nothing. A protocol of 6 or more, or a row out of range, leaves
    // the combo blank.
    const int row = IsObdMeter(Type()) ? m_copy.count : m_copy.count - 1;
    auto* channels = ControlAs<QComboBox>(kChannels);
    channels->setCurrentIndex(row >= 0 && row < channels->count() ? row : -1);
}

void CBW1EcuPage::OnProtocolChange(int index) {
    if (index < 0) return;
    m_copy.protocol = uint8_t(index);
    ChangeCopy();
}

void CBW1EcuPage::OnChannelCountChange(int index) {
    if (index < 0) return;
    // The inverse of SelectFromCopy: row 2 gives count 2 on a meter and 3 elsewhere.
    m_copy.count = uint8_t(IsObdMeter(Type()) ? index : index + 1);
    ChangeCopy();
}

// The defaults are one channel reading kObdChannels entry 1, protocol 0 and no low-priority slots.
// ProgramObdConfig clears the other slots and writes at once, and then the combos show the result.
void CBW1EcuPage::OnSetToDefaults() {
    m_copy.count = 1;
    m_copy.protocol = 0;
    m_copy.channels[0] = 1;
    m_copy.lowPriority = 0;
    ProgramObdConfig();
    SelectFromCopy();
}

// ---------------------------------------------------------------- "Inputs"

CBW1InputsPage::CBW1InputsPage() : ObdSettingsPage("Inputs", true) {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int n = 0; n < kObdSlots; ++n) {
        auto* box = new QCheckBox("LP", this);
        auto* list = new QComboBox(this);
        list->setMinimumContentsLength(24);  // the value names are long
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        Register(kFirstLowPriority + n, box);
        Register(kFirstList + n, list);
        // Each grid row holds two slots, each a number, an LP box and a value list across three
        // columns. Slot 5 sits at row 2, columns 3 to 5.
        const int row = n / 2, column = (n % 2) * 3;
        grid->addWidget(new QLabel(QString::number(n + 1), this), row, column);
        grid->addWidget(box, row, column + 1);
        grid->addWidget(list, row, column + 2);
        // Each handler captures its slot number, so one method serves every slot.
        connect(list, QOverload<int>::of(&QComboBox::activated), this, [this, n](int r) { OnChannelChange(n, r); });
        connect(box, &QCheckBox::clicked, this, [this, n](bool on) { OnLowPriorityClick(n, on); });
    }
    layout->addLayout(grid);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("LP=Low Priority (read less often)", this));
    bottom->addStretch(1);
    auto* program = AddButton(this, "Program");
    Register(kIdProgram, program);
    bottom->addWidget(program);
    layout->addLayout(bottom);
    AddStatusLine();
    connect(program, &QPushButton::clicked, this, [this] { ProgramObdConfig(); });
    program->setEnabled(false);
}

bool CBW1InputsPage::OnSetActive() {
    ObdSettingsPage::OnSetActive();
    uint8_t status[kObdStatusLength] = {};
    // A failed read and a zero connection byte are handled alike.
    if (!ReadObdStatus(status) || status[0] == 0) {
        tq::ShowMessage(IsObdMeter(Type()) ? kNoEcuForInputsMeter : kNoEcuForInputs);
        // Without the ECU every value is offered, and nothing can be chosen.
        status[0] = 0;
        std::fill(status + 1, status + kObdStatusLength, uint8_t(0xFF));
    }
    for (int n = 0; n < kObdSlots; ++n) {
        auto* list = ControlAs<QComboBox>(kFirstList + n);
        list->clear();
        for (int i = 0; i < kObdChannelCount; ++i)
            if (i == 0 || ObdValueSupported(status, kObdChannels[i].valueNumber)) list->addItem(kObdChannels[i].name, i);
        // A stored index that the ECU does not offer matches no item and leaves the list blank.
        list->setCurrentIndex(list->findData(int(m_copy.channels[size_t(n)])));
        auto* box = ControlAs<QCheckBox>(kFirstLowPriority + n);
        box->setChecked((m_copy.lowPriority >> n) & 1);
        // Only slots below the count, with an ECU connected, can be edited.
        const bool usable = n < m_copy.count && status[0] != 0;
        list->setEnabled(usable);
        box->setEnabled(usable);
    }
    return true;
}

void CBW1InputsPage::OnChannelChange(int slot, int row) {
    // Reads the table index stored as the row's item data; an invalid item, such as row -1,
    // changes nothing.
    const QVariant index = ControlAs<QComboBox>(kFirstList + slot)->itemData(row);
    if (!index.isValid()) return;
    m_copy.channels[size_t(slot)] = uint16_t(index.toInt());
    ChangeCopy();
}

void CBW1InputsPage::OnLowPriorityClick(int slot, bool on) {
    // Slot n is bit n of the mask, the same bit that ClearUnusedChannels drops for unused slots on
    // this page.
    if (on) m_copy.lowPriority |= 1u << slot;
    else m_copy.lowPriority &= ~(1u << slot);
    ChangeCopy();
}

// ---------------------------------------------------------------- "Trouble Codes"

void CBW1DTCPage::SetClearPauseMs(int ms) { g_clearPauseMs = std::max(0, ms); }

// Not a settings page: nothing is copied or programmed here, only read and cleared.
CBW1DTCPage::CBW1DTCPage() : ObdPage("Trouble Codes") {
    auto* layout = new QVBoxLayout(this);
    auto* list = new QListWidget(this);
    Register(kFirstList, list);
    layout->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* clear = AddButton(this, "Clear and Refresh");
    Register(kClear, clear);
    buttons->addWidget(clear);
    layout->addLayout(buttons);
    AddStatusLine();
    connect(clear, &QPushButton::clicked, this, [this] { OnClearAndRefresh(); });
}

// The list's texts in display order.
QStringList CBW1DTCPage::Lines() const {
    QStringList lines;
    auto* list = ControlAs<QListWidget>(kFirstList);
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

bool CBW1DTCPage::OnSetActive() {
    ObdPage::OnSetActive();
    // The list is emptied before the status read, so codes from an earlier visit never show;
    // without an ECU the list and Clear stay disabled.
    ControlAs<QListWidget>(kFirstList)->clear();
    uint8_t status[kObdStatusLength] = {};
    const bool connected = ReadObdStatus(status) && status[0] != 0;
    Control(kClear)->setEnabled(connected);
    Control(kFirstList)->setEnabled(connected);
    if (connected) ReadTroubleCodes();
    else tq::ShowMessage(IsObdMeter(Type()) ? kNoEcuForCodesMeter : kNoEcuForCodes);
    return true;
}

// Command 'k' answers a count byte (255 for failure), then two bytes per code, low byte first, and
// at most 16 codes are shown. A reply of 01 01 03 gives code 0x0301, shown as P0301 with its table
// text when there is one. A count of 0 shows a P0000 line instead.
void CBW1DTCPage::ReadTroubleCodes() {
    auto* list = ControlAs<QListWidget>(kFirstList);
    list->clear();
    uint8_t reply[kTroubleListLength] = {};
    if (DeviceCommand('k', nullptr, 0, reply, sizeof reply) != int(sizeof reply) || reply[0] == 255) {
        tq::ShowMessage(kNoCodeList);
        return;
    }
    if (reply[0] == 0) {
        list->addItem("P0000 - No DTCs reported");
        return;
    }
    for (int i = 0; i < std::min<int>(reply[0], 16); ++i)
        list->addItem(tq::FromCp1252(FormatTroubleCode(uint16_t(reply[1 + 2 * i] | reply[2 + 2 * i] << 8))));
}

void CBW1DTCPage::OnClearAndRefresh() {
    // The clear and the list read after it run whole: the page shows what
    // the clear left before the sheet goes.
    DeviceWrite write;
    uint8_t reply = 0;
    // Command 'K' must return exactly one byte equal to 1, and anything else shows the refusal.
    // The list is still read again below unless the device stopped at silence.
    if (DeviceCommand('K', nullptr, 0, &reply, 1) != 1 || reply != 1) tq::ShowMessage(kClearRefused);
    // A device that fell silent while the user left gets nothing more.
    if (StoppedAtSilence()) return;
    // Waits g_clearPauseMs before asking for the list again.
    PauseInExchange(g_clearPauseMs);
    ReadTroubleCodes();
}

} // namespace vq
