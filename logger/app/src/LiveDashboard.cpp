/*
 * Links the live log document and the acquisition thread to the dashboard's gauges, channel menus
 * and log windows, and carries out the dashboard's program commands. LiveDocumentLink runs the
 * dashboard helpers on the live document under its recursive lock. Frames, chain changes and
 * channel or input changes are posted as events from other threads and arrive through event(). A
 * chain change pauses the acquisition thread, empties every slot, rebuilds the device channels,
 * puts the computed channels back, stores the set and recreates the gauges. Commands come in
 * through OnProgramCommand, which routes id ranges, then fuel items, then single ids to the
 * helpers here.
 */
#include "app/LiveDashboard.h"

#include <cerrno>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include <QFileDialog>
#include <QFileInfo>

#include "SerialConnectionDlg.h"
#include "acquisition/AcquisitionEvents.h"
#include "acquisition/AcquisitionThread.h"
#include "acquisition/DeviceList.h"
#include "app/FileOpening.h"
#include "app/LoggerApp.h"
#include "app/LogWindowWiring.h"
#include "app/PlaybackWiring.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/MixtureDisplay.h"
#include "document/AcquisitionState.h"
#include "files/DifLog.h"
#include "files/LogFile.h"
#include "formula/widgets/MathTraceDlg.h"
#include "dashboard/DocumentGaugeSet.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/panes/SessionDialogs.h"
#include "platform/AsciiText.h"
#include "platform/MessageSink.h"
#include "platform/SaveFileDialog.h"
#include "platform/StringTable.h"

namespace tq {

// ------------------------------------------------------- live document link

bool LiveDocumentLink::MixtureShownAsLambda() {
    std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
    return dash::MixtureShownAsLambda(*m_doc);
}

bool LiveDocumentLink::TakeDeviceRatio() {
    // Asked on every frame; only this thread writes the ratio, so the lock is
    // taken for a change alone.
    float ratio = m_doc->stoichRatio;
    // The device multiplier and autoAfr decide whether the local copy changes; when
    // TakeAfrMultiplier reports false, nothing is written and false goes back to the caller.
    if (!dash::TakeAfrMultiplier(&ratio, Acquisition().afrMultiplier.load(), autoAfr)) return false;
    std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
    m_doc->stoichRatio = ratio;
    return true;
}

std::vector<int> LiveDocumentLink::SetMixtureChannels(bool lambda) {
    std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
    return dash::SetMixtureChannels(*m_doc, lambda);
}

// Like the other link methods, the helper runs under the document's recursive lock, so code it
// calls may lock again on this thread.
int LiveDocumentLink::RebuildChannelTables(int slot) {
    std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
    return dash::RebuildChannelTables(*m_doc, slot);
}

// ------------------------------------------------------------ live dashboard

LiveDashboard::LiveDashboard(CLogDocument* doc, dash::CGaugeSet* set, dash::DashboardLink* link,
                             const std::string& folder)
    : CDashboardDlg(set, link, true, folder), m_doc(doc), m_liveLink(link) {}

CLogGraphDlg* LiveDashboard::OpenRealtimeLogWindow() { return tq::OpenRealtimeLogWindow(m_doc, this); }

void LiveDashboard::RebuildChannelMenus(int) { RebuildChannelMenus(); }

bool LiveDashboard::event(QEvent* e) {
    if (e->type() == kRtFrameEvent) {
        auto* f = static_cast<RtFrameEvent*>(e);
        // The frame is copied out of the event and kept, because LastFrame hands out a pointer to
        // the kept copy.
        znx::SampleFrame frame = f->Frame();
        m_lastFrame = frame;
        // A lost-connection event clears the flag, so LastFrame returns null until a real frame
        // arrives.
        m_haveFrame = !f->connectionLost;
        // While OnNewFrame runs with the link lost or the chain offline, a chain-change event
        // delivered in the meantime is only marked pending rather than rebuilding in the middle of
        // the frame.
        lossDialogOpen = f->connectionLost || !Acquisition().chainOnline.load();
        OnNewFrame(f->Flags(), &frame);
        lossDialogOpen = false;
        // The deferred rebuild runs on a zero timer, after this event returns, and only once no
        // no-gauges question is being asked.
        if (chainChangePending && !AskingNoGauges()) {
            chainChangePending = false;
            QTimer::singleShot(0, this, [this] { OnMeterRebuild(); });
        }
        // The link's first notice of its chain comes before its first frame:
        // a frame with none waiting means the chain brought no new channel set.
        if (!chainChangePending && !m_rebuildingChannels) ReleaseNoGaugesQuestion();
        return true;
    }
    if (e->type() == kRtChainChangedEvent) {
        // A rebuild now would replace channels under an open loss dialog or question; the next
        // frame picks up the pending flag.
        if (lossDialogOpen || AskingNoGauges()) chainChangePending = true;
        else OnMeterRebuild();
        return true;
    }
    if (e->type() == kChannelChangedEvent) {
        OnChannelChanged(static_cast<ChannelChangedEvent*>(e)->slot);
        return true;
    }
    if (e->type() == kInputChangedEvent) {
        RebuildChannelMenus();
        return true;
    }
    return CDashboardDlg::event(e);
}

void LiveDashboard::OnMeterRebuild() {
    AcquisitionState& st = Acquisition();
    // The pause request is raised first and cleared only after the rebuild, so the thread stays
    // idle while the slots are swapped.
    st.pauseRequest.store(1);
    std::vector<SourceDevice> before;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        // Kept so the devices the chain adds can be named to the channel wizard afterwards.
        before = m_doc->ListSourceDevices();
    }
    // Hold the thread idle; only a running thread can acknowledge, and it is given 2 s.
    QElapsedTimer waited;
    waited.start();
    // Stops when the thread is not running (runState other than 1), when it acknowledges, or after
    // 2000 ms; non-user events are processed in 20 ms slices with 10 ms sleeps, so windows still
    // paint while input is held back.
    while (st.runState.load() == 1 && !st.pauseAck.load() && waited.elapsed() < 2000) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(10);
    }
    // While set, event() does not release the no-gauges question, because the chain wizard below
    // can run nested event loops that deliver frames.
    m_rebuildingChannels = true;
    // The chain wizard below lets playback ticks through: the playback
    // gauges must not read the channels being replaced.
    const PlaybackGaugesReleased playbackGauges;
    // A channel set that cannot be stored (a full settings disk) is said once, for both stores.
    bool stored = true;
    int why = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        // Gauge windows go before the slots are emptied, since a gauge may still point at a
        // channel.
        Gauges()->DestroyGaugeWindows();
        // What was configured in this run is what the chain's inputs come back with.
        stored = StoreChannelSet(*m_doc);
        // errno is taken at once, before later calls can overwrite it.
        why = stored ? 0 : errno;
        std::vector<std::pair<int, std::unique_ptr<CChannel>>> kept, devices;
        for (int i = 0; i < kAllChannelSlots; ++i) {
            // Every slot is emptied; computed channels are kept with their calculator dropped,
            // device channels are held back in case the rebuild fails.
            std::unique_ptr<CChannel> c = m_doc->ReplaceSlot(i, nullptr);
            if (c && c->IsComputed()) {
                c->calculator.reset();
                kept.emplace_back(i, std::move(c));
            } else if (c) {
                devices.emplace_back(i, std::move(c));
            }
        }
        // Only a return value of 1 counts as rebuilt.
        const bool rebuilt = m_doc->RebuildFromChain() == 1;
        // A chain gone again before it could be read leaves the device channels as they were.
        if (!rebuilt)
            for (auto& [index, c] : devices) m_doc->ReplaceSlot(index, std::move(c));
        // Each kept channel looks for a free slot of its own kind, starting at its old position
        // within that kind. For example, a bit channel from kBitSlotBase + 3 tries bit slot 3,
        // then 4 and on; c becomes null once it is placed, which ends the search. A start outside
        // the range falls back to 0. A channel that finds no free slot from its start onward is
        // not placed and is destroyed when this scope ends.
        for (auto& [index, c] : kept) {
            const bool bit = c->kind == znx::kKindBit;
            const int n = bit ? znx::kBitSlots : znx::kAnalogSlots;
            int from = bit ? index - znx::kBitSlotBase : index;
            if (from < 0 || from >= n) from = 0;
            for (int s = from; s < n && c; ++s) {
                if (m_doc->SlotAt(bit ? znx::kBitSlotBase + s : s)) continue;
                // The id is the position within its kind, not the combined slot index.
                c->id = s;
                if (bit) m_doc->PlaceBit(s, std::move(c));
                else m_doc->PlaceAnalog(s, std::move(c));
            }
        }
        // The new set with its computed channels, as the exit would store it:
        // a run that ends without its exit finds them at the next start.
        if (rebuilt && !StoreChannelSet(*m_doc) && stored) stored = false, why = errno;
        TakeMixtureDisplayFromChannels();
        const std::string added = NewSourceDevices(before, m_doc->ListSourceDevices());
        // The wizard runs only when the chain brought devices not known before and a wizard hook
        // is set.
        if (!added.empty() && runChannelWizard) runChannelWizard(LoadString(kStrLogChainChanged), added);
        RebuildChannelMenus();
        LayoutPanel();
        // Cleared before CreateGauges, so the new gauges and later frames see the finished channel
        // set.
        m_rebuildingChannels = false;
        CreateGauges();
        ++m_chainRebuilds;
    }
    // The channel set the chain brought (and its wizard) is settled now: math
    // channels that waited for it are compiled with the next frame.
    st.chainNoticeWaiting.store(0);
    st.pauseRequest.store(0);
    // Reported after the pause is lifted, so a message box does not keep the acquisition thread
    // idle.
    if (!stored) TellNotStored({{"the channel set", why}});
    ReleaseNoGaugesQuestion();
}

// The display is taken from the document only when some analog slot holds a mixture channel;
// otherwise the current display stays.
void LiveDashboard::TakeMixtureDisplayFromChannels() {
    std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
    for (int i = 0; i < znx::kAnalogSlots; ++i)
        if (const CChannel* c = m_doc->Analog(i); c && c->IsMixture()) {
            NoteMixtureDisplay(dash::MixtureShownAsLambda(*m_doc));
            return;
        }
}

// ------------------------------------------------------------------ commands

using namespace dash;

namespace {
// A log window's "Show Mixture as Lambda" and "as AFR".
constexpr int kLogCmdShowLambda = 32869;
constexpr int kLogCmdShowAfr = 32868;

// The folder a chosen file lies in, as the file system spells it.
std::string FolderOfPath(const std::string& path) {
    // Only the folder part is wanted; the name part is not asked for.
    std::string folder;
    SplitPath(path, &folder, nullptr);
    return folder;
}
} // namespace

void LiveDashboard::RefreshPlaybackWindows() { tq::RefreshPlaybackWindows(); }

// The option fields of s are left as they are when no options are attached.
void LiveDashboard::FillProgramState(DashboardState& s) const {
    const AcquisitionState& acq = Acquisition();
    s.runState = acq.runState.load();
    s.chainOnline = acq.chainOnline.load() != 0;
    s.recording = acq.recording.load() != 0;
    const CLogGraphDlg* rt = LogWindows().realtime;
    s.realtimeWindow = rt != nullptr;
    s.realtimeRecordingSession = rt && rt->RecordingSession();
    s.autoconnect = acq.autoconnect.load() != 0;
    s.ratio = m_doc->stoichRatio;
    if (options) {
        s.extendedLambda = options->extendedLambda != 0;
        s.autoAfr = options->autoafr != 0;
        s.units = options->preferenceCalc;
    }
}

// Gives slot index and name pairs in slot order, over all slots, or over computed channels alone
// when computedOnly is set.
std::vector<std::pair<int, std::string>> LiveDashboard::MenuChannels(bool computedOnly) const {
    std::vector<std::pair<int, std::string>> out;
    std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
    for (int slot = 0; slot < kAllChannelSlots; ++slot)
        if (const CChannel* c = m_doc->SlotAt(slot); c && (!computedOnly || c->IsComputed()))
            out.emplace_back(slot, c->name);
    return out;
}

const znx::SampleFrame* LiveDashboard::LastFrame() const {
    // No frame is offered after a connection loss or when the link is not running.
    return m_haveFrame && Acquisition().runState.load() == 1 ? &m_lastFrame : nullptr;
}

bool LiveDashboard::OpenLink() {
    // Any nonzero run state counts as already connected, so no dialog is shown.
    if (Acquisition().runState.load() != 0) return true;
    if (BuildDeviceList() == 0) {
        ShowMessage(kStrNoDeviceDetected);
        return false;
    }
    // A connect hook, when set, takes the place of the serial connection dialog.
    if (runConnectDialog) return runConnectDialog();
    CSerialConnectionDlg dlg(false, this);
    const bool connected = dlg.exec() == 1;
    // The close is deferred to a zero timer so it runs after the dialog has returned.
    if (dlg.quitRequested()) QTimer::singleShot(0, this, [this] { close(); });
    return connected;
}

void LiveDashboard::Disconnect() {
    tq::StopAcquisition();
    if (m_liveLink) m_liveLink->SetUserDisconnected(true);
    // The gauges learn at once that no data comes; nothing of it is recorded.
    QCoreApplication::postEvent(this, new RtFrameEvent(kRtFeedGauges, znx::SampleFrame{}, false));
}

void LiveDashboard::NewRealtimeLog(bool triggered) {
    if (!OpenLink()) return;
    // Checked before opening, so only a newly created window gets a Logs menu item.
    const bool existed = LogWindows().realtime != nullptr;
    // The window arms the trigger from the stored settings and owns it
    // while it records; without usable settings it records at once.
    CLogGraphDlg* w = tq::OpenRealtimeLogWindow(m_doc, this, triggered ? 1 : 0);
    if (w && !existed) NoteLogWindowOpened(w);
    UpdateRecordingUI();
}

void LiveDashboard::NoteLogWindowOpened(CLogGraphDlg* w) {
    // A null window or one already listed is ignored, so repeated calls add no second menu item.
    if (!w || m_logItems.count(w)) return;
    CLogDocument* doc = w->Document();
    // Named as the window's title names its log: by the short path.
    std::string text = doc->shortName;
    // A log without a short name is named by its mode's string.
    if (text.empty()) text = LoadString(w->Mode() == LogWindowList::Realtime ? kStrRealTimeLog : kStrDeviceMemoryLog);
    const LogsPlace place = w->Mode() == LogWindowList::Realtime       ? LogsPlace::Realtime
                            : w->Mode() == LogWindowList::DeviceMemory ? LogsPlace::DeviceMemory
                                                                       : LogsPlace::File;
    // The window is remembered only when its menu item was added, so NoteLogWindowClosed removes
    // only items that exist.
    if (AddLogsMenuItem(text, place, LogWindows().realtime != nullptr)) m_logItems[w] = text;
}

void LiveDashboard::NoteLogWindowClosed(CLogGraphDlg* w) {
    auto it = m_logItems.find(w);
    if (it == m_logItems.end()) return;
    RemoveLogsMenuItem(it->second);
    m_logItems.erase(it);
    UpdateRecordingUI();
}

// The realtime window counts as live only while it shows this dashboard's document.
CLogGraphDlg* LiveDashboard::LiveRealtimeWindow() const {
    CLogGraphDlg* w = LogWindows().realtime;
    return w && w->Document() == m_doc ? w : nullptr;
}

void LiveDashboard::PostToLogWindows(int slot) {
    // A live channel changed: the file's log in a realtime window did not.
    for (CLogGraphDlg* w : {LiveRealtimeWindow(), LogWindows().deviceMemory})
        if (w) w->OnChannelChanged(slot);
}

// The slots are collected under the lock and posted after it is released, so the log windows'
// handlers run without the document lock held.
void LiveDashboard::PostMixtureToLogWindows() {
    std::vector<int> slots;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        for (int i = 0; i < znx::kAnalogSlots; ++i)
            if (const CChannel* c = m_doc->Analog(i); c && c->IsMixture()) slots.push_back(i);
    }
    for (int slot : slots) PostToLogWindows(slot);
}

void LiveDashboard::ShowMixtureAs(bool lambda) {
    SetMixtureDisplay(lambda);
    PostMixtureToLogWindows();
    RebuildGauges();
}

// Returns false, changing nothing, when MixtureDisplayToFollow has no display to follow; gauges
// are not rebuilt here, the callers do that.
bool LiveDashboard::FollowMixtureKind(const std::vector<int>& slots) {
    std::optional<bool> lambda;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        lambda = MixtureDisplayToFollow(*m_doc, slots, MixtureLambda());
    }
    if (!lambda) return false;
    SetMixtureDisplay(*lambda);
    PostMixtureToLogWindows();
    return true;
}

void LiveDashboard::SetFuelRatio(float ratio) {
    // Choosing a fixed ratio switches automatic ratio off in the options and on the link before
    // the ratio is stored.
    if (options) options->autoafr = 0;
    if (m_liveLink) m_liveLink->SetAutoAfr(false);
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        m_doc->stoichRatio = ratio;
    }
    ShowMixtureAs(false);
}

void LiveDashboard::CustomFuelRatio() {
    CFuelPropertiesDlg dlg(this);
    dlg.SetRatioText(CustomRatioText(m_doc->stoichRatio));
    if (dlg.exec() != QDialog::Accepted) return;
    float ratio = 0;
    // Text that does not parse leaves the stored ratio unchanged.
    if (!ParseCustomRatio(dlg.RatioText(), &ratio)) return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        m_doc->stoichRatio = ratio;
    }
    ShowMixtureAs(false);
}

void LiveDashboard::ToggleExtendedMixture() {
    // Without options the toggle always turns the extended range on.
    const bool on = !(options && options->extendedLambda);
    if (options) options->extendedLambda = on ? 1 : 0;
    SetExtendedMixtureRange(on);
    // The ranges are computed again by setting each ratio once more.
    int lastKind = -1;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        for (int i = 0; i < znx::kAnalogSlots; ++i) {
            CChannel* c = m_doc->Analog(i);
            if (!c || !c->IsMixture()) continue;
            // Lambda channels are set to 1.0, other mixture channels to their own ratio; lastKind
            // ends as the kind of the last mixture channel, which the display then follows.
            c->SetStoichRatioValue(c->kind == znx::kKindLambda ? 1.0f : c->stoichRatio);
            lastKind = c->kind;
        }
    }
    // Without a mixture channel the display stays as it is.
    const bool lambda = lastKind < 0 ? MixtureLambda() : lastKind == znx::kKindLambda;
    ShowMixtureAs(lambda);
    // The other logs show the same display through their own commands.
    const int command = lambda ? kLogCmdShowLambda : kLogCmdShowAfr;
    // File log windows are walked through their linked list from fileHead; the device memory
    // window is sent the same command.
    for (CLogGraphDlg* w = LogWindows().fileHead; w; w = w->Next()) w->OnCommand(command);
    if (CLogGraphDlg* w = LogWindows().deviceMemory) w->OnCommand(command);
}

void LiveDashboard::OpenFileLogDialog() {
    const std::string path =
        AskOpenPath(this, QString(), logFolder ? logFolder->Folder() : std::string(),
                    QStringLiteral("Data files (*.q32 *.dif *.log *.Q32 *.DIF *.LOG);;GK32 files (*.q32 *.Q32);;DIF "
                                   "files (*.dif *.DIF);;Log Files (*.log *.LOG)"));
    // A cancelled dialog or no file handler ends the command.
    if (path.empty() || !files) return;
    // A file that could not be read leaves the remembered folder where it
    // was; one open already (brought forward) moves it as an open does.
    const std::string dir = FolderOfPath(path);
    // .q32 files go to the importer and move the logger-file folder; all other files move the log
    // folder.
    if (EndsWithNoCase(path, ".q32")) {
        CLogGraphDlg* w = files->ImportLoggerFile(path);
        if (w && loggerFileFolder) loggerFileFolder->Set(dir);
        NoteLogWindowOpened(w);
    } else {
        CLogGraphDlg* w = files->OpenLogFile(path);
        if ((w || FileOpening::IsOpen(path)) && logFolder) logFolder->Set(dir);
        NoteLogWindowOpened(w);
        AddRecentFile(nullptr);
    }
}

void LiveDashboard::ImportLoggerLogDialog() {
    const std::string folder = loggerFileFolder ? loggerFileFolder->Folder() : std::string();
    const std::string path = AskOpenPath(this, QString(), folder, QStringLiteral("GK-32 logs (*.q32 *.Q32)"));
    if (path.empty() || !files) return;
    CLogGraphDlg* w = files->ImportLoggerFile(path);
    if (w && loggerFileFolder) loggerFileFolder->Set(FolderOfPath(path));
    NoteLogWindowOpened(w);
}

void LiveDashboard::ApplyWizardChanges() {
    // Channels the wizard marked edited are collected and their flags cleared under the lock, so
    // each change is applied once.
    std::vector<int> changed;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        for (int i = 0; i < znx::kAnalogSlots; ++i)
            if (CChannel* c = m_doc->Analog(i); c && c->edited) {
                c->edited = 0;
                changed.push_back(i);
            }
    }
    FollowMixtureKind(changed);
    // Each changed channel is rebound to its gauges and shown again in the live realtime window;
    // the gauges are rebuilt once at the end, only when something changed.
    for (int slot : changed) {
        if (CLogGraphDlg* rt = LiveRealtimeWindow()) rt->OnChannelChanged(slot);
        Gauges()->RebindChannel(slot);
    }
    if (!changed.empty()) RebuildGauges();
}

void LiveDashboard::ConfigureChannel(int slot) {
    int kind = -1;
    float marker = 0;
    std::string formula;
    {
        // The fields are copied under the lock and the lock is released before any dialog opens.
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        const CChannel* c = m_doc->SlotAt(slot);
        if (!c) return;
        kind = c->kind;
        marker = c->stoichRatio;
        formula = c->formula;
    }
    // A bit channel carries its formula marker where other channels keep the ratio.
    const bool bit = kind == znx::kKindBit;
    // Computed channels, and bit channels carrying the computed marker, have nothing to configure;
    // the command returns silently.
    if (kind == znx::kKindComputed || (bit && marker == CChannel::kComputedBitMarker)) return;
    bool changed = false;
    // Math channels open the formula dialog on the dashboard; other channels go to the configure
    // hook, and without one the command reports itself not available.
    if (kind == znx::kKindMath || (bit && marker == CChannel::kMathBitMarker)) {
        SetFormulaText(formula);
        std::unique_ptr<CMathTraceDlg> dlg(CMathTraceDlg::CreateForDashboard(m_doc, this, this));
        changed = dlg->exec() == QDialog::Accepted;
    } else if (configureChannel) {
        changed = configureChannel(slot);
    } else {
        CommandNotAvailable(kCmdConfigureChannelFirst + slot);
        return;
    }
    if (!changed) return;
    FollowMixtureKind({slot});
    PostToLogWindows(slot);
    Gauges()->RebindChannel(slot);
    RebuildGauges();
}

std::string LiveDashboard::InputDescriptionPath(bool save) {
    // A hook, when set, replaces both file dialogs.
    if (chooseInputDescription) return chooseInputDescription(save);
    const std::string folder = logFolder ? logFolder->Folder() : std::string();
    if (save)
        return AskSavePath(this, QString(), folder, "Channel_Config.inp", QStringLiteral("Channel Config. files (*.inp)"));
    return AskOpenPath(this, QString(), folder,
                       QStringLiteral("Channel Config. files (*.inp *.dif *.log *.INP *.DIF *.LOG);;Channel Cfg files "
                                      "(*.inp *.INP);;DIF files (*.dif *.DIF);;Log Files (*.log *.LOG)"));
}

void LiveDashboard::ImportInputDescriptionDialog() {
    const std::string path = InputDescriptionPath(false);
    if (path.empty()) return;
    std::unique_ptr<CLogDocument> imported;
    if (EndsWithNoCase(path, "dif")) {
        imported = std::make_unique<CLogDocument>();
        // A nonzero result means the import failed, and the live channels stay untouched.
        if (ImportDifInputDescription(*imported, path) != 0) return;
    } else if (EndsWithNoCase(path, "log") || EndsWithNoCase(path, "inp")) {
        // The reader creates the document itself; failure or no document leaves the live channels
        // untouched.
        if (CLogFileReader().ReadChannelConfig(imported, path) != 0 || !imported) return;
    } else {
        ShowMessage(kStrIncompatibleFile);
        return;
    }
    AcquisitionState& acq = Acquisition();
    dash::CGaugeSet* set = Gauges();
    const PlaybackGaugesReleased playbackGauges;
    set->DestroyGaugeWindows();
    // The flag is held from before the slots are replaced until the new gauges exist.
    acq.channelSetImported.store(1);
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        for (int i = 0; i < kAllChannelSlots; ++i) {
            const CChannel* c = imported->SlotAt(i);
            // Each slot takes a copy of the imported channel, or is emptied when the file has none
            // there.
            m_doc->ReplaceSlot(i, c ? std::make_unique<CChannel>(*c) : nullptr);
        }
    }
    // The imported gauges take the place of the old ones, on the live channels.
    TakeMixtureDisplayFromChannels();
    // The min/max setting is kept across the reload of the gauge set.
    const int minMax = set->MinMax();
    const std::vector<uint8_t> block = dash::GaugeSetOf(*imported) ? dash::GaugeSetOf(*imported)->Serialize()
                                                                   : std::vector<uint8_t>{};
    // A serialized gauge block longer than 4 bytes is loaded; otherwise gauges are built from the
    // new channels.
    if (block.size() > 4) set->LoadDefinitions(block.data(), block.size());
    else set->BuildFromChannels();
    set->SetMinMaxEnabled(minMax);
    RebuildChannelMenus();
    LayoutPanel();
    CreateGauges();
    acq.channelSetImported.store(0);
}

void LiveDashboard::SaveInputDescriptionDialog() {
    // The save question gives the name its ".inp" before it asks whether to
    // replace a file, so the file written is the one the user agreed to.
    const std::string path = InputDescriptionPath(true);
    if (path.empty()) return;
    // Written beside the old file and renamed over it: a failed write keeps the old one.
    std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
    CLogFileWriter().WriteChannelConfig(*m_doc, path);
}

void LiveDashboard::DeleteMathChannel(int slot) {
    std::string name;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        const CChannel* c = m_doc->SlotAt(slot);
        // Only computed channels can be deleted; any other slot, or an empty one, ends the
        // command.
        if (!c || !c->IsComputed()) return;
        name = c->name;
    }
    const std::string question = FillText(LoadString(kStrDeleteChannelQuestion), {name});
    if (ShowMessage(question, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes) return;
    // The channel goes through the realtime window only when it shows it.
    const bool realtime = LiveRealtimeWindow() != nullptr;
    // When the realtime window shows the channel but no delete hook is set, nothing is deleted and
    // the gauges are left in place.
    if (realtime && !deleteChannelInRealtimeLog) {
        CommandNotAvailable(kCmdDeleteMathFirst + slot);
        return;
    }
    // The gauges go first either way: one may still point at the channel.
    Gauges()->DestroyGaugeWindows();
    if (realtime) {
        // The realtime window shows the channel: it deletes it with its traces.
        deleteChannelInRealtimeLog(slot);
    } else {
        // Its data, its charts and its gauges go with it.
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        m_doc->RemoveChannelData(slot);
    }
    RebuildChannelMenus();
    LayoutPanel();
    CreateGauges();
}

// Returns true for every id handled here, including hooks reported not available, and false for
// unknown ids.
bool LiveDashboard::OnProgramCommand(int id) {
    AcquisitionState& acq = Acquisition();
    // A missing hook is reported as not available, yet the command still counts as handled.
    auto hook = [id](const std::function<void()>& fn) {
        if (fn) fn();
        else CommandNotAvailable(id);
        return true;
    };
    if (id >= kCmdLogsFirst && id < kCmdLogsFirst + kLogsItems) {
        const std::string& text = LogsMenu().Text(id);
        // A window the log window list cannot raise by its text is found through this dashboard's
        // own menu items.
        if (!text.empty() && !CLogGraphDlg::RaiseIfOpen(text, 1, 1))
            for (auto& [w, t] : m_logItems)
                if (t == text) w->showNormal(), w->raise(), w->activateWindow();
        return true;
    }
    if (id >= kCmdConfigureChannelFirst && id < kCmdConfigureChannelFirst + kChannelSlots) {
        ConfigureChannel(id - kCmdConfigureChannelFirst);
        return true;
    }
    if (id >= kCmdDeleteMathFirst && id < kCmdDeleteMathFirst + kChannelSlots) {
        DeleteMathChannel(id - kCmdDeleteMathFirst);
        return true;
    }
    // Fuel menu items are checked before the switch, since their ids come from a list rather than
    // constants.
    for (const FuelItem& f : FuelItems())
        if (f.id == id) {
            SetFuelRatio(f.ratio);
            return true;
        }
    switch (id) {
    case kCmdConnect:
        // The connect command toggles: a running link disconnects, otherwise the user-disconnected
        // mark is cleared and the link opened.
        if (acq.runState.load() == 1) {
            Disconnect();
        } else {
            if (m_liveLink) m_liveLink->SetUserDisconnected(false);
            OpenLink();
        }
        return true;
    case kCmdAutoconnect: acq.autoconnect.store(acq.autoconnect.load() ? 0 : 1); return true;
    case kCmdNewRealtimeLog: NewRealtimeLog(false); return true;
    case kCmdNewTriggeredLog: NewRealtimeLog(true); return true;
    case kCmdLogTriggerSetup: return hook(logTriggerSetup);
    case kCmdOpenFileLog: OpenFileLogDialog(); return true;
    case kCmdImportLoggerLog: ImportLoggerLogDialog(); return true;
    // Meter log download and reset are ignored while recording, yet reported handled.
    case kCmdDownloadMeterLog: return acq.recording.load() ? true : hook(downloadMeterLog);
    case kCmdResetMeterLog: return acq.recording.load() ? true : hook(resetMeterLog);
    case kCmdImportInputDescription:
        // The live channels stay while the link runs or the realtime window shows them.
        if (acq.runState.load() != 1 && !LogWindows().realtime) ImportInputDescriptionDialog();
        return true;
    case kCmdSaveInputDescription: SaveInputDescriptionDialog(); return true;
    case kCmdConfigurationWizard:
        // Without a wizard hook, the hook helper reports the command not available.
        if (!configurationWizard) return hook(configurationWizard);
        configurationWizard();
        ApplyWizardChanges();
        return true;
    case dash::kCmdTraceColors: return hook(traceColors);
    case dash::kCmdFormulaCollection: return hook(formulaCollection);
    case kCmdGaugeSetManager: return hook(gaugeSetManager);
    case dash::kCmdMixtureLambda: ShowMixtureAs(true); return true;
    case dash::kCmdMixtureAfr: ShowMixtureAs(false); return true;
    case kCmdFuelFromDevice: {
        // With no options, automatic ratio counts as on, so the toggle turns it off.
        const bool on = !(options ? options->autoafr != 0 : true);
        if (options) options->autoafr = on ? 1 : 0;
        if (m_liveLink) m_liveLink->SetAutoAfr(on);
        return true;
    }
    case dash::kCmdFuelCustom: CustomFuelRatio(); return true;
    case kCmdExtendedMixture: ToggleExtendedMixture(); return true;
    case dash::kCmdFormulaCalculator: {
        std::unique_ptr<CMathTraceDlg> dlg(CMathTraceDlg::CreateForDashboard(m_doc, this, this));
        dlg->exec();
        return true;
    }
    case kCmdUnitsInternational:
    case kCmdUnitsUs:
        if (options) options->preferenceCalc = id == kCmdUnitsUs ? 1 : 0;
        return true;
    case kCmdFullScreenAllowed:
        if (options) options->noFullscreen = NoFullscreen();
        return true;
    case kCmdPauseKey:
        // A recording realtime window takes the pause key; otherwise a running, online link with
        // data shown toggles the display hold, and in every other case the hold is cleared.
        RestartBlinkCounter();
        if (CLogGraphDlg* rt = LogWindows().realtime; rt && acq.recording.load()) rt->OnCommand(kCmdPauseKey);
        else if (acq.runState.load() == 1 && acq.chainOnline.load() && DataShown())
            acq.displayHold.store(acq.displayHold.load() ? 0 : 1);
        else acq.displayHold.store(0);
        return true;
    case kCmdMarkKey:
        // The mark key does nothing unless the realtime window is recording.
        if (CLogGraphDlg* rt = LogWindows().realtime; rt && acq.recording.load()) rt->OnCommand(kCmdMarkKey);
        return true;
    default: return false;
    }
}

// ------------------------------------------------------------------ helpers

void PostChannelChanged(int slot) {
    // postEvent lets any thread notify the dashboard; the event is handled on the dashboard's
    // thread in event().
    if (dash::CDashboardDlg* d = dash::TheDashboard()) QCoreApplication::postEvent(d, new ChannelChangedEvent(slot));
}

void PostInputChanged() {
    if (dash::CDashboardDlg* d = dash::TheDashboard()) QCoreApplication::postEvent(d, new InputChangedEvent);
}

// Devices in after that match no entry of before by both type and name are joined with commas; for
// example, before {A} and after {A, B} give "B", and no new devices give an empty string.
std::string NewSourceDevices(const std::vector<SourceDevice>& before, const std::vector<SourceDevice>& after) {
    std::string joined;
    for (const SourceDevice& d : after) {
        const bool known = std::any_of(before.begin(), before.end(), [&](const SourceDevice& b) {
            return b.type == d.type && b.name == d.name;
        });
        if (known) continue;
        if (!joined.empty()) joined += ',';
        joined += d.name;
    }
    return joined;
}

} // namespace tq
