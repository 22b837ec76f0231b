#include "app/LoggerApp.h"

#include <QApplication>
#include <QBitmap>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unistd.h>

#include "acquisition/AcquisitionEvents.h"
#include "acquisition/AcquisitionThread.h"
#include "acquisition/DeviceList.h"
#include "app/FileOpening.h"
#include "app/DamagedSettings.h"
#include "app/InputWiring.h"
#include "app/LiveDashboard.h"
#include "app/LogWindowWiring.h"
#include "app/MeterLogCommands.h"
#include "app/NextStartNote.h"
#include "app/PlaybackWiring.h"
#include "settings/Settings.h"
#include "app/SingleInstance.h"
#include "app/SleepInhibitor.h"
#include "app/TerminationSignals.h"
#include "dashboard/DashboardDlg.h"
#ifdef TRAKMERE_HAVE_BEZEL3D
#include "bezel3d/GaugeRenderer3D.h"
#endif
#include "dashboard/DocumentGaugeSet.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/GaugeTracker.h"
#include "dashboard/Skin.h"
#include "tracecolorswidgets/TraceColorsDlg.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "document/ZnxChainInputs.h"
#include "files/LayoutTemplates.h"
#include "files/LegacyLog.h"
#include "files/LogContainer.h"
#include "files/TemplateManager.h"
#include "files/TemplateStore.h"
#include "fileswidgets/TemplateManagerDlg.h"
#include "formula/FormulaCalculator.h"
#include "formula/FormulaHosts.h"
#include "formula/UnitConversionLibrary.h"
#include "formula/widgets/CalculatingDlg.h"
#include "formula/widgets/FillOutDlg.h"
#include "formula/widgets/UnitDialogs.h"
#include "logwindow/GraphPens.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/FilePath.h"
#include "platform/MessageSink.h"
#include "platform/RegistryKey.h"
#include "platform/SettingsFolder.h"
#include "platform/StringTable.h"
#include "platform/QtMessageSink.h"
#include "znx/znx.h"

namespace tq {

namespace {

// A skin colour on the colour wheel, titled with the menu item; invalid when cancelled.
QColor PickSkinColour(const QColor& colour, int commandId, QWidget* parent) {
    CTraceColorsDlg dlg(dash::Rgb(colour.red(), colour.green(), colour.blue()), dash::MenuItemText(commandId), parent);
    if (dlg.exec() != QDialog::Accepted) return QColor();
    return dash::ToQColor(dlg.PickWheelColor());
}

// Empty without a settings folder: nothing is read from or written into the
// current folder instead.
std::string DashTemplatesPath() {
    const std::string& folder = dash::CurrentSkin().settingsFolder;
    return folder.empty() ? std::string() : folder + "/DashTemplates";
}

class DashTemplates final : public IDashTemplateStore {
public:
    std::optional<std::vector<uint8_t>> Find(const std::string& name) override {
        if (DashTemplatesPath().empty()) return std::nullopt;
        TemplateStore store(DashTemplatesPath(), kTagFrpc);
        auto t = store.LoadTemplate(name);
        if (!t) return std::nullopt;
        return t->blob;
    }
};

// The dashboard's view of acquisition, the device chain and the template store.
class LoggerLink final : public LiveDocumentLink {
public:
    explicit LoggerLink(CLogDocument* live) : LiveDocumentLink(live) {}
    bool ChainOnline() const override { return Acquisition().chainOnline.load() != 0; }
    void SetChainOnline(bool on) override { Acquisition().chainOnline.store(on ? 1 : 0); }
    void StopAcquisition() override { tq::StopAcquisition(); }
    int ReadFrame(znx::SampleFrame* frame) override { return ZnxReadFrame(frame); }
    bool UserDisconnected() const override { return userDisconnected; }
    bool Recording() const override { return RealtimeLogRecording(); }
    void StopRecording() override {
        if (CLogGraphDlg* w = LogWindows().realtime) w->OnStopRecording();
        else Acquisition().recording.store(0);
    }
    void ForwardToLogWindow(const znx::SampleFrame& frame) override { ForwardFrameToRealtimeLog(frame); }
    bool AnyLogWindowOpen() const override { return tq::AnyLogWindowOpen(); }
    bool CloseLogWindows() override { return tq::CloseLogWindows(); }
    void OpenLogFile(const std::string& path) override {
        if (files) files->OpenLogFile(path);
    }
    void OnOpenFileAtom(const std::string& path) override {
        if (files) files->OnOpenFileAtom(path);
    }
    void OnDropFiles(const std::vector<std::string>& paths) override {
        if (files) files->OnDropFiles(paths);
    }
    std::vector<std::string> TemplateNames() override {
        if (DashTemplatesPath().empty()) return {};
        return TemplateStore(DashTemplatesPath(), kTagFrpc).ListTemplates();
    }
    std::optional<std::vector<uint8_t>> TemplateGaugeBlock(const std::string& name) override {
        return templates.Find(name);
    }
    void StoreHiddenTemplate(const std::vector<uint8_t>& block) override {
        const std::string path = DashTemplatesPath();
        if (path.empty()) return;
        TemplatesLeftBehind left;
        std::string keptAs;
        // Damage found at start was told then, with the copy kept.
        errno = 0;
        const bool stored = TemplateStore::RewriteStore(path, {}, block, &left, &keptAs, !dashStoreDamageTold);
        // Told with the rest of what the exit could not store.
        if (!stored) gaugesNotStored = NotStored{"the dashboard's last gauges (DashTemplates)", errno};
        if (stored && left.Any() && !dashStoreDamageTold)
            ShowUnicodeMessage(GaugeSetsLeftOutText(left, keptAs), MsgButtons::Ok, MsgIcon::Warning);
    }

    DashTemplates templates;
    FileOpening* files = nullptr;
    bool dashStoreDamageTold = false;
    std::optional<NotStored> gaugesNotStored;
};

bool HeadlessMessages() {
    const char* v = std::getenv("TRAKMERE_HEADLESS_MESSAGES");
    return v && *v && *v != '0';
}

} // namespace

QImage DrawSplash(const QImage& picture) {
    const int w = picture.width() + 8, h = picture.height() + 8;
    QImage out(w, h, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.fillRect(QRect(QPoint(0, 0), QPoint(w - 4, h - 4)), Qt::black);
    // The shadow falls to the right and below, as if the picture floated.
    p.fillRect(QRect(w - 4, 4, 4, h - 4), Qt::darkGray);
    p.fillRect(QRect(4, h - 4, w - 4, 4), Qt::darkGray);
    p.drawImage(2, 2, picture);
    return out;
}

QImage SplashPicture() {
    QImage pic(360, 160, QImage::Format_RGB32);
    QPainter p(&pic);
    QLinearGradient sky(0, 0, 0, pic.height());
    sky.setColorAt(0.0, QColor(20, 40, 90));
    sky.setColorAt(1.0, QColor(0, 0, 0));
    p.fillRect(pic.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    // A dial's arc and needle beside the name.
    p.setPen(QPen(QColor(230, 230, 230), 4));
    const QRectF dial(24, 30, 100, 100);
    p.drawArc(dial, -45 * 16, 270 * 16);
    p.setPen(QPen(QColor(220, 30, 30), 3));
    p.drawLine(dial.center(), dial.center() + QPointF(30, -30));
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Arial"), 26, QFont::Bold));
    p.drawText(QRect(140, 40, 210, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Trakmere3"));
    p.setFont(QFont(QStringLiteral("Arial"), 10));
    p.drawText(QRect(142, 90, 210, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Data logger and analyser"));
    return pic;
}

std::string StorageProblemText(const std::string& settingsFolder) {
    std::vector<std::string> folders;
    if (settingsFolder.empty()) {
        const char* overridden = std::getenv("TRAKMERE_SETTINGS_DIR");
        const std::string user = UserDataFolder();
        folders.push_back(overridden && *overridden ? std::string(overridden)
                          : user.empty()            ? std::string("(no home folder)")
                                                    : user + "/TQSettings");
    } else if (::access(settingsFolder.c_str(), W_OK | X_OK) != 0) {
        // Found but read-only: the skin and the gauge sets would be lost at exit.
        folders.push_back(settingsFolder);
    }
    const std::string store = RegistryKey::StoreRoot();
    if (!MakeFolders(store, 0700) || ::access(store.c_str(), W_OK | X_OK) != 0) folders.push_back(store);
    if (folders.empty()) return {};
    std::string text = "Settings cannot be kept: this folder cannot be created or written:";
    if (folders.size() > 1) text = "Settings cannot be kept: these folders cannot be created or written:";
    for (const std::string& f : folders) text += "\n" + PathText(f);
    return text;
}

std::vector<StoredSlot> ExitStoreOrder(const CLogDocument& doc) {
    std::vector<StoredSlot> order;
    int highestAnalog = -1, highestBit = -1;
    for (int i = 0; i < znx::kAnalogSlots; ++i)
        if (CChannel* c = doc.Analog(i); c && !c->IsComputed()) order.push_back({i, i}), highestAnalog = i;
    for (int i = 0; i < znx::kBitSlots; ++i)
        if (CChannel* c = doc.Bit(i); c && !c->IsComputed())
            order.push_back({znx::kBitSlotBase + i, i}), highestBit = i;
    // Computed channels follow the device channels so no two records share a slot.
    int next = highestAnalog + 1;
    for (int i = 0; i < znx::kAnalogSlots; ++i)
        if (CChannel* c = doc.Analog(i); c && c->IsComputed()) order.push_back({i, next++});
    next = highestBit + 1;
    for (int i = 0; i < znx::kBitSlots; ++i)
        if (CChannel* c = doc.Bit(i); c && c->IsComputed()) order.push_back({znx::kBitSlotBase + i, next++});
    return order;
}

bool StoreChannelSet(CLogDocument& doc) {
    IChainInputs* chain = Services().chain;
    if (!chain) return true;
    // A new set: records still pending (an old meter key that was read only
    // in part) would otherwise be stored again ahead of the live ones.
    chain->StoreInputDescription(0, nullptr);
    for (const StoredSlot& s : ExitStoreOrder(doc)) doc.SlotAt(s.index)->StoreDescriptionAt(s.slot);
    errno = 0;
    return chain->StoreInputDescription(0, nullptr) == 0;
}

std::string NotStoredText(const std::vector<NotStored>& items) {
    if (items.empty()) return {};
    std::vector<int> reasons;
    for (const NotStored& n : items)
        if (std::find(reasons.begin(), reasons.end(), n.why) == reasons.end()) reasons.push_back(n.why);
    std::string text = "Trakmere3 could not store ";
    for (size_t r = 0; r < reasons.size(); ++r) {
        std::vector<const std::string*> what;
        for (const NotStored& n : items)
            if (n.why == reasons[r]) what.push_back(&n.what);
        if (r > 0) text += "; ";
        for (size_t i = 0; i < what.size(); ++i)
            text += (i == 0 ? "" : i + 1 == what.size() ? " and " : ", ") + *what[i];
        if (reasons[r]) text += std::string(": ") + std::strerror(reasons[r]);
    }
    return text + ".";
}

void TellNotStored(const std::vector<NotStored>& items) {
    if (!items.empty()) ShowUnicodeMessage(NotStoredText(items), MsgButtons::Ok, MsgIcon::Warning);
}

namespace {
constexpr char kExitNotStored[] = "exitnotstored";
}

bool KeepNotStoredForNextStart(const std::string& text, const std::string& settingsFolder) {
    return NextStartNote(kExitNotStored, settingsFolder).Add(text);
}

std::string TakeNotStoredNotice(const std::string& settingsFolder) {
    const std::string kept = NextStartNote(kExitNotStored, settingsFolder).Take();
    if (kept.empty()) return {};
    return "Trakmere3 was ended from outside at its last run, with nobody to answer:\n" + kept;
}

namespace {

// Trakmere3 from start to exit. The services installed here live as long as
// this object: documents and windows must not keep them past it. Members are
// declared in the order they come to life, so they go in the reverse order.
class LoggerRun {
public:
    LoggerRun(QApplication& app, std::string file) : m_app(app), m_file(std::move(file)) {}

    int Run() {
        std::setlocale(LC_NUMERIC, "C");
        InstallMessageSink();
        InstallDocumentServices();
        if (!m_instance.Listen()) return m_instance.HandOver(m_file) ? 0 : 1;
        // From here on the exit has settings, the skin and the channels to
        // keep: a termination signal takes the normal way out.
        m_signals = std::make_unique<TerminationSignals>();
        m_signals->onSignal = [this] { EndOnSignal(); };
        // Kept as an absolute path: it goes into the recent files.
        m_givenFile = m_file.empty() ? std::string() : AbsolutePath(m_file);
        if (!CheckColourDepth()) return 1;
        LoadSkinAndSettings();
        ReadGaugeHandleSize();
        InstallGaugeBezels();
        // Said once, before anything could be lost at exit.
        if (const std::string problem = StorageProblemText(dash::CurrentSkin().settingsFolder); !problem.empty())
            ShowUnicodeMessage(problem, MsgButtons::Ok, MsgIcon::Stop);
        if (const std::string damaged = SalvageDamagedSettings(DashTemplatesPath(), &m_dashStoreDamageTold);
            !damaged.empty())
            ShowUnicodeMessage(damaged, MsgButtons::Ok, MsgIcon::Warning);
        ShowSplash();
        LoadStartupState();
        CloseSplash();
        if (m_devices == 0) {
            ShowMessage(kStrNoDeviceDetected);
            m_allowAutoconnect = false;
        }
        SetLiveDocument(m_live.get());
        if (!Autoconnect()) {
            SetLiveDocument(nullptr);
            return 1;
        }
        LoadUnitLibrary();
        CreateDashboard();
        if (m_endRequested) EndOnSignal();
        else m_files->OpenCommandLineFile(m_givenFile);
        const int rc = m_app.exec();
        Exit();
        return rc;
    }

private:
    void InstallMessageSink() {
        if (HeadlessMessages()) return;
        m_qtSink = std::make_unique<QtMessageSink>();
        m_sinkScope = std::make_unique<ScopedMessageSink>(m_qtSink.get());
    }

    void InstallDocumentServices() {
        Services().gauges = &m_gaugeFactory;
        Services().chain = &m_chainInputs;
        Services().dashTemplates = &m_dashTemplates;
        // Logs of the older single-meter format open like any other.
        InstallLegacyLogReader();
        // Math channels of every document are computed by the formula engine;
        // its prompts and progress show as dialogs.
        Services().formulas = &m_formulaEngine;
        TheFormulaServices().prompter = &m_prompter;
        TheFormulaServices().progress = &m_progress;
    }

    bool CheckColourDepth() {
        if (QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->depth() < 16) {
            ShowMessage(kStrColourDepth);
            return false;
        }
        return true;
    }

    void LoadSkinAndSettings() {
        m_skin.LoadCurrentSkin(m_programFolder,
                               QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString());
        m_settings = LoadStartupSettings();
        SetExtendedMixtureRange(m_settings.extendedLambda != 0);
    }

    // The selection handles' size is read once for the whole run.
    void ReadGaugeHandleSize() {
        RegistryKey key;
        dash::CGaugeTracker::SetHandleSizeSetting(key.Open(SettingsKeyName()) ? key.ReadDword("GaugeHandleSize")
                                                                              : std::nullopt);
    }

    // The 3-D ring styles need VTK and a display; without them gauges draw flat.
    void InstallGaugeBezels() {
#ifdef TRAKMERE_HAVE_BEZEL3D
        dash::InstallBezelRenderer(dash::MakeBezelRendererForDisplay());
#endif
    }

    // The splash shows only when no file was named: a file opens straight away.
    void ShowSplash() {
        m_allowAutoconnect = m_file.empty();
        if (!m_file.empty()) return;
        const QPixmap pic = QPixmap::fromImage(DrawSplash(SplashPicture()));
        m_splash = std::make_unique<QSplashScreen>(pic);
        m_splash->setMask(pic.mask());
        m_splash->show();
        m_splashTime.start();
        m_app.processEvents();
    }

    void LoadStartupState() {
        m_devices = BuildDeviceList();
        const LogFolders stored = InitLogFolders(m_programFolder);
        m_logFolder.Set(stored.logDir);
        m_loggerFileFolder.Set(stored.gk32dir);
        m_recentFiles = LoadRecentFiles();
        // The stored device; on a first start the old meter's key may name another.
        Acquisition().selectedDevice.store(m_settings.defaultSerPort - 1);
        Acquisition().autoconnect.store(m_settings.autoconnect);
        m_live->LoadStartupChannels();
        // Without "Use device settings" the stored ratio is the user's own
        // choice: no device frame will put it into the live document.
        if (m_settings.autoafr == 0) m_live->stoichRatio = m_settings.fafrmult;
        if (auto hidden = m_dashTemplates.Find(kHiddenTemplateName)) m_live->ResetDashboardGauges(&*hidden);
        if (!m_live->gaugeSet) m_live->ResetGaugeSet(nullptr);
        CreateGraphPens();
    }

    void CloseSplash() {
        if (!m_splash) return;
        while (m_splashTime.elapsed() < 2000 && !m_endRequested) {
            m_app.processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
        m_splash.reset();
    }

    // False when the user aborts because the stored port is missing.
    bool Autoconnect() {
        AcquisitionState& acq = Acquisition();
        if (!acq.autoconnect.load() || !m_allowAutoconnect || m_endRequested) return true;
        const int id = acq.selectedDevice.load() + 1;
        if (IsPortAvailable(id)) {
            ConnectSelectedDevice();
            return true;
        }
        for (;;) {
            const MsgResult r =
                ShowMessage(LoadString(kStrAutoconnectPortMissing), MsgButtons::AbortRetryIgnore, MsgIcon::Question);
            // A termination signal closed the question: the program goes on to its exit.
            if (m_endRequested) return true;
            if (r == MsgResult::Abort) return false;
            if (r == MsgResult::Ignore || r == MsgResult::Ok) {
                acq.autoconnect.store(0);
                return true;
            }
            if (IsPortAvailable(id)) {
                StartAcquisitionThread();
                if (WaitForAcquisitionRunning(5499)) return true;
            }
        }
    }

    // Unit conversions from the settings folder, for channel variables with a unit.
    void LoadUnitLibrary() {
        m_unitPrompter = std::make_unique<UnitDialogPrompter>([this] { return m_settings.preferenceCalc != 0; });
        CUnitConversionLibrary::ProvideSample(m_programFolder, dash::CurrentSkin().settingsFolder);
        m_units = std::make_unique<CUnitConversionLibrary>(dash::CurrentSkin().settingsFolder);
        m_units->SetPrompter(m_unitPrompter.get());
        m_unitConverter = std::make_unique<UnitLibraryConverter>(*m_units);
        SetUnitConversionLibrary(m_units.get());
        TheFormulaServices().units = m_unitConverter.get();
    }

    void CreateDashboard() {
        m_awake = std::make_unique<SleepInhibitor>();
        m_link = std::make_unique<LoggerLink>(m_live.get());
        m_link->autoAfr = m_settings.autoafr != 0;
        m_link->dashStoreDamageTold = m_dashStoreDamageTold;
        dash::CGaugeSet* gauges = dash::GaugeSetOf(*m_live);
        m_dashboard = std::make_unique<LiveDashboard>(m_live.get(), gauges, m_link.get(), m_programFolder);
        if (HeadlessMessages()) {
            // Nobody to answer: "No gauges defined" takes its first button, "Auto define".
            m_dashboard->askNoGauges = [](std::string* name) {
                name->clear();
                return true;
            };
        }
        m_dashboard->onClosed = [this] { QTimer::singleShot(0, &m_app, &QApplication::quit); };
        LiveDashboard* d = m_dashboard.get();
        InstallLogWindowEnv(m_live.get(), dash::CurrentSkin().settingsFolder, [d] { d->UpdateRecordingUI(); },
                            &m_logFolder);
        // A closed log window leaves the "Logs" menu before it goes.
        auto& closed = LogWindowEnv().windowClosed;
        closed = [d, then = closed](CLogGraphDlg* w) {
            ClosePlaybackOf(w);
            d->NoteLogWindowClosed(w);
            if (then) then(w);
        };
        InstallPlaybackHooks();
        SetAcquisitionDashboard(d);
        m_files = std::make_unique<FileOpening>(d, &m_recentFiles);
        m_files->windowShown = [d](CLogGraphDlg* w) { d->NoteLogWindowOpened(w); };
        m_link->files = m_files.get();
        d->files = m_files.get();
        d->options = &m_settings;
        d->logFolder = &m_logFolder;
        d->loggerFileFolder = &m_loggerFileFolder;
        d->SetRecentFiles(&m_recentFiles);
        WireLogWindows(d);
        WireInputConfiguration(d, m_live.get());
        d->gaugeSetManager = [d] {
            TemplateManager manager(kTagFrpc, DashTemplatesPath(), std::string());
            CTemplateManagerDlg dlg(
                manager,
                [d](TemplateStore& store, const std::string& name) {
                    return store.SaveLogTemplate(name, {}, d->Gauges()->Serialize());
                },
                false, d);
            dlg.exec();
        };
        d->downloadMeterLog = [d, live = m_live.get()] { RunMeterLogDownload(*d, *live); };
        d->resetMeterLog = [d] { RunMeterLogReset(*d); };
        d->traceColors = [d, live = m_live.get()] { RunTraceColors(live, d); };
        d->runColourPick = [d](const QColor& colour, int id) { return PickSkinColour(colour, id, d); };
        m_instance.onHandOver = [d = m_dashboard.get()](const std::string& path) {
            d->showNormal();
            d->raise();
            d->activateWindow();
            // Opened once the later start has its answer.
            if (!path.empty()) QTimer::singleShot(0, d, [d, path] { d->OnOpenFileAtom(path); });
        };
        // A link opened at start-up is asking the chain for its devices: the
        // gauges are judged on the channels it brings, after its wizard.
        if (Acquisition().runState.load() == 1) m_dashboard->HoldNoGaugesQuestion();
        m_dashboard->OnInitDialog();
        m_dashboard->show();
        m_app.setQuitOnLastWindowClosed(false);
        // A signal during start-up leaves them for a start that someone watches.
        if (m_endRequested) return;
        const std::string& settings = dash::CurrentSkin().settingsFolder;
        if (const std::string notice = TakeUnattendedSavesNotice(settings); !notice.empty())
            ShowUnicodeMessage(notice);
        if (const std::string notice = TakeNotStoredNotice(settings); !notice.empty())
            ShowUnicodeMessage(notice, MsgButtons::Ok, MsgIcon::Warning);
    }

    // A termination signal: the normal exit, with nobody to ask. Open
    // dialogs are cancelled and modified logs are saved under new names.
    // Before the dashboard is up the start-up hurries on to it (no splash
    // wait, no autoconnect, no file opened), and it closes at once.
    void EndOnSignal() {
        // Nobody is there to answer: every message from here to the end goes
        // to stderr with its default answer, none waits for a click.
        if (!m_quietExit) m_quietExit = std::make_unique<ScopedMessageSink>(nullptr);
        if (!m_dashboard) {
            m_endRequested = true;
            CloseModalDialogs();
            return;
        }
        SaveLogsUnattended({m_logFolder.Folder(), dash::CurrentSkin().settingsFolder});
        CloseModalDialogs();
        // Closed once the dialogs above have returned to the event loop.
        QTimer::singleShot(0, m_dashboard.get(), [this] {
            if (!m_dashboard->close()) QTimer::singleShot(0, &m_app, &QApplication::quit);
        });
    }

    static void CloseModalDialogs() {
        for (int i = 0; i < 16; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) break;
            modal->close();
        }
    }

    // What the log windows' own menus reach in the rest of the program: the
    // recent files and "Logs" menu, the dashboard's manual and channel
    // notices, and the formula dialog's library and printing.
    void WireLogWindows(LiveDashboard* d) {
        LogWindowEnvironment& env = LogWindowEnv();
        env.addRecentFile = [d](const std::string& path) { d->AddRecentFile(&path); };
        env.logRenamed = [d](CLogGraphDlg& w, const std::string&) {
            d->NoteLogWindowClosed(&w);
            d->NoteLogWindowOpened(&w);
        };
        env.openManual = [d] { d->OnCommand(kCmdDashboardManual); };
        env.channelChanged = [](int slot) { PostChannelChanged(slot); };
        env.pauseToggled = [d] { d->RestartBlinkCounter(); };
        InstallMathTraceServices(m_logFolder.Folder());
        d->logTriggerSetup = [this, d] { RunTriggerSettings(m_live.get(), d); };
        d->formulaCollection = [this, d] { RunLiveMathLibrary(m_live.get(), d, d); };
        // The dashboard has asked already.
        d->deleteChannelInRealtimeLog = [](int slot) {
            if (CLogGraphDlg* w = LogWindows().realtime) w->DeleteChannel(slot, false);
        };
    }

    // Acquisition stopped, channels handed back, skin and settings written.
    void Exit() {
        m_signals.reset();
        // Files handed over or dropped from here on are not opened any more.
        m_link->files = nullptr;
        m_dashboard->files = nullptr;
        m_instance.onHandOver = nullptr;
        StopAcquisition();
        SetAcquisitionDashboard(nullptr);
        CloseAllPlaybacks();
        DeleteLogWindows();
        DeleteGraphPens();
        DeleteRealtimeTrigger();
        UninstallLogWindowEnv();
        InstallMathTraceServices(std::string());
        m_dashboard.reset();
        // The render windows go while the display connection is still open.
        dash::InstallBezelRenderer(nullptr);
        // A full settings disk or a folder that cannot be written loses what
        // this run changed: the user hears it once, with why.
        std::vector<NotStored> notStored;
        if (!StoreChannelSet(*m_live)) notStored.push_back({"the channel set", errno});
        if (m_link->gaugesNotStored) notStored.push_back(*m_link->gaugesNotStored);
        if (!m_skin.SaveCurrentSkin()) notStored.push_back({"the current skin (Currentskin)", errno});
        if (!SaveSettings(ExitSettings()))
            notStored.push_back({"the settings (devices, folders, recent files, charts)", errno});
        TellNotStored(notStored);
        // After a signal that went to stderr only; the next start tells it.
        if (m_quietExit && !notStored.empty())
            KeepNotStoredForNextStart(NotStoredText(notStored), dash::CurrentSkin().settingsFolder);
        SetLiveDocument(nullptr);
        TheFormulaServices().units = nullptr;
        SetUnitConversionLibrary(nullptr);
        m_units.reset();
    }

    SettingsSnapshot ExitSettings() {
        const AcquisitionState& acq = Acquisition();
        SettingsSnapshot snap;
        snap.selectedDevice = acq.selectedDevice.load();
        snap.autoconnect = uint8_t(acq.autoconnect.load());
        snap.documentRatio = m_live->stoichRatio;
        snap.afrMultiplier = acq.afrMultiplier.load();
        snap.autoafr = m_settings.autoafr;
        snap.preferenceCalc = m_settings.preferenceCalc;
        snap.extendedLambda = m_settings.extendedLambda;
        snap.noFullscreen = m_settings.noFullscreen;
        snap.recentFiles = m_recentFiles;
        snap.gk32dir = m_loggerFileFolder.Folder();
        snap.logfiledir = m_logFolder.Folder();
        // Exit stores the live document's charts. Loaded first when no realtime
        // log asked for them this run: otherwise the stored ones would be lost.
        EnsureChartSettingsLoaded(m_live.get());
        for (size_t k = 0; k < size_t(kChartSlots); ++k)
            if (const auto& chart = m_live->chartSettings[k]) snap.chartRecords[k] = chart->ToBytes();
        return snap;
    }

    QApplication& m_app;
    const std::string m_file;
    std::string m_givenFile;
    std::unique_ptr<QtMessageSink> m_qtSink;
    std::unique_ptr<ScopedMessageSink> m_sinkScope;
    // Installed by a termination signal, for the rest of the run (what the
    // members below say as they go included).
    std::unique_ptr<ScopedMessageSink> m_quietExit;
    dash::DocumentGaugeSetFactory m_gaugeFactory;
    ZnxChainInputs m_chainInputs;
    DashTemplates m_dashTemplates;
    FormulaEngine m_formulaEngine;
    FillOutDlgPrompter m_prompter;
    CalculatingDlgFactory m_progress;
    // Puts back the services found at start once the live document is gone.
    struct RestoreServices {
        DocumentServices services = Services();
        FormulaServices formulas = TheFormulaServices();
        ~RestoreServices() {
            Services() = services;
            TheFormulaServices() = formulas;
        }
    } m_restoreServices;
    std::unique_ptr<CLogDocument> m_live = std::make_unique<CLogDocument>();
    SingleInstance m_instance;
    const std::string m_programFolder = ProgramFolder();
    dash::CSkinFile m_skin;
    StartupSettings m_settings;
    std::unique_ptr<QSplashScreen> m_splash;
    QElapsedTimer m_splashTime;
    bool m_allowAutoconnect = false;
    int m_devices = 0;
    std::array<std::string, kRecentFiles> m_recentFiles;
    // Where the file dialogs start; read at start-up, stored at exit.
    RememberedFolder m_logFolder;
    RememberedFolder m_loggerFileFolder;
    std::unique_ptr<UnitDialogPrompter> m_unitPrompter;
    std::unique_ptr<CUnitConversionLibrary> m_units;
    std::unique_ptr<UnitLibraryConverter> m_unitConverter;
    std::unique_ptr<SleepInhibitor> m_awake;
    std::unique_ptr<LoggerLink> m_link;
    std::unique_ptr<LiveDashboard> m_dashboard;
    std::unique_ptr<FileOpening> m_files;
    std::unique_ptr<TerminationSignals> m_signals;
    bool m_endRequested = false;
    bool m_dashStoreDamageTold = false;
};

} // namespace

int RunLogger(QApplication& app, const std::vector<std::string>& args) {
    std::string file;
    for (size_t i = 1; i < args.size(); ++i)
        if (!args[i].empty() && args[i][0] != '-') file = args[i];
    return LoggerRun(app, file).Run();
}

} // namespace tq
