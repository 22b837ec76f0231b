#include "app/LoggerApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <clocale>
#include <cstdlib>

#include "acquisition/AcquisitionEvents.h"
#include "acquisition/AcquisitionThread.h"
#include "acquisition/DeviceList.h"
#include "app/LiveDashboard.h"
#include "app/LogWindowWiring.h"
#include "app/Settings.h"
#include "app/SingleInstance.h"
#include "app/SleepInhibitor.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DocumentGaugeSet.h"
#include "dashboard/Skin.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "document/ZnxChainInputs.h"
#include "files/LogContainer.h"
#include "files/TemplateStore.h"
#include "formula/FormulaCalculator.h"
#include "formula/FormulaHosts.h"
#include "formula/widgets/CalculatingDlg.h"
#include "formula/widgets/FillOutDlg.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/MessageSink.h"
#include "platform/SettingsFolder.h"
#include "platform/StringTable.h"
#include "platform/QtMessageSink.h"
#include "znx/znx.h"

namespace tq {

namespace {

std::string DashTemplatesPath() { return dash::CurrentSkin().settingsFolder + "/DashTemplates"; }

class DashTemplates final : public IDashTemplateStore {
public:
    std::optional<std::vector<uint8_t>> Find(const std::string& name) override {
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
    std::vector<std::string> TemplateNames() override {
        return TemplateStore(DashTemplatesPath(), kTagFrpc).ListTemplates();
    }
    std::optional<std::vector<uint8_t>> TemplateGaugeBlock(const std::string& name) override {
        return templates.Find(name);
    }
    void StoreHiddenTemplate(const std::vector<uint8_t>& block) override {
        TemplateStore::RewriteStore(DashTemplatesPath(), {}, block);
    }

    bool userDisconnected = false;
    DashTemplates templates;
};

bool HeadlessMessages() {
    const char* v = std::getenv("TRAKMERE_HEADLESS_MESSAGES");
    return v && *v && *v != '0';
}

} // namespace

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

int RunLogger(QApplication& app, const std::vector<std::string>& args) {
    std::string file;
    for (size_t i = 1; i < args.size(); ++i)
        if (!args[i].empty() && args[i][0] != '-') file = args[i];
    std::setlocale(LC_NUMERIC, "C");

    std::unique_ptr<QtMessageSink> qtSink;
    std::unique_ptr<ScopedMessageSink> sinkScope;
    if (!HeadlessMessages()) {
        qtSink = std::make_unique<QtMessageSink>();
        sinkScope = std::make_unique<ScopedMessageSink>(qtSink.get());
    }

    dash::DocumentGaugeSetFactory gaugeFactory;
    ZnxChainInputs chainInputs;
    DashTemplates dashTemplates;
    const DocumentServices previousServices = Services();
    Services().gauges = &gaugeFactory;
    Services().chain = &chainInputs;
    Services().dashTemplates = &dashTemplates;
    // Math channels of every document are computed by the formula engine;
    // its prompts and progress show as dialogs.
    FormulaEngine formulaEngine;
    FillOutDlgPrompter prompter;
    CalculatingDlgFactory progress;
    const FormulaServices previousFormulaServices = TheFormulaServices();
    Services().formulas = &formulaEngine;
    TheFormulaServices().prompter = &prompter;
    TheFormulaServices().progress = &progress;
    // The services above live on this stack: the document's users must not keep them.
    struct Restore {
        DocumentServices saved;
        FormulaServices savedFormulas;
        ~Restore() {
            Services() = saved;
            TheFormulaServices() = savedFormulas;
        }
    } restore{previousServices, previousFormulaServices};
    auto live = std::make_unique<CLogDocument>();

    SingleInstance instance;
    if (!instance.Listen()) return instance.HandOver(file) ? 0 : 1;

    if (QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->depth() < 16) {
        ShowMessage(37063);
        return 1;
    }

    const std::string programFolder = ProgramFolder();
    dash::CSkinFile skin;
    skin.LoadCurrentSkin(programFolder,
                         QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString());
    StartupSettings settings = LoadStartupSettings();
    SetExtendedMixtureRange(settings.extendedLambda != 0);

    std::unique_ptr<QSplashScreen> splash;
    QElapsedTimer splashTime;
    bool allowAutoconnect = file.empty();
    if (file.empty()) {
        QPixmap pic(360, 160);
        pic.fill(Qt::black);
        {
            QPainter p(&pic);
            p.setPen(Qt::white);
            p.setFont(QFont(QStringLiteral("Arial"), 24, QFont::Bold));
            p.drawText(pic.rect(), Qt::AlignCenter, QStringLiteral("Trakmere3"));
        }
        splash = std::make_unique<QSplashScreen>(pic);
        splash->show();
        splashTime.start();
        app.processEvents();
    }

    const int devices = BuildDeviceList();
    InitLogFolders(programFolder);
    LoadRecentFiles();
    live->LoadStartupChannels();
    if (auto hidden = dashTemplates.Find(kHiddenTemplateName)) live->ResetGaugeSet(&*hidden);
    if (!live->gaugeSet) live->ResetGaugeSet(nullptr);

    if (splash) {
        while (splashTime.elapsed() < 2000) {
            app.processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
        splash.reset();
    }
    if (devices == 0) {
        ShowMessage(32931);
        allowAutoconnect = false;
    }

    SetLiveDocument(live.get());
    AcquisitionState& acq = Acquisition();
    acq.autoconnect.store(settings.autoconnect);
    acq.selectedDevice.store(settings.defaultSerPort - 1);
    if (settings.autoconnect && allowAutoconnect) {
        const int id = settings.defaultSerPort;
        if (IsPortAvailable(id)) {
            ConnectSelectedDevice();
        } else {
            for (;;) {
                MsgResult r = ShowMessage(LoadString(32932), MsgButtons::AbortRetryIgnore, MsgIcon::Question);
                if (r == MsgResult::Abort) {
                    SetLiveDocument(nullptr);
                    return 1;
                }
                if (r == MsgResult::Ignore || r == MsgResult::Ok) {
                    acq.autoconnect.store(0);
                    break;
                }
                if (IsPortAvailable(id)) {
                    StartAcquisitionThread();
                    if (WaitForAcquisitionRunning(5499)) break;
                }
            }
        }
    }

    SleepInhibitor awake;
    LoggerLink link(live.get());
    link.autoAfr = settings.autoafr != 0;
    dash::CGaugeSet* gauges = dash::GaugeSetOf(*live);
    auto dashboard = std::make_unique<LiveDashboard>(live.get(), gauges, &link, programFolder);
    if (HeadlessMessages()) {
        // Nobody to answer: "No gauges defined" takes its first button, "Auto define".
        dashboard->askNoGauges = [](std::string* name) {
            name->clear();
            return true;
        };
    }
    dashboard->onClosed = [&app] { QTimer::singleShot(0, &app, &QApplication::quit); };
    InstallLogWindowEnv(live.get(), dash::CurrentSkin().settingsFolder, nullptr);
    SetAcquisitionDashboard(dashboard.get());
    instance.onHandOver = [d = dashboard.get()](const std::string&) {
        // Opening the handed-over log comes with the log windows; the window comes forward.
        d->showNormal();
        d->raise();
        d->activateWindow();
    };
    dashboard->OnInitDialog();
    dashboard->show();
    app.setQuitOnLastWindowClosed(false);
    const int rc = app.exec();

    // Exit: acquisition stopped, channels handed back, skin and settings written.
    StopAcquisition();
    SetAcquisitionDashboard(nullptr);
    DeleteLogWindows();
    UninstallLogWindowEnv();
    dashboard.reset();
    for (const StoredSlot& s : ExitStoreOrder(*live)) live->SlotAt(s.index)->StoreDescriptionAt(s.slot);
    chainInputs.StoreInputDescription(0, nullptr);
    skin.SaveCurrentSkin();
    SettingsSnapshot snap;
    snap.selectedDevice = acq.selectedDevice.load();
    snap.autoconnect = uint8_t(acq.autoconnect.load());
    snap.documentRatio = live->stoichRatio;
    snap.afrMultiplier = acq.afrMultiplier.load();
    snap.autoafr = settings.autoafr;
    snap.preferenceCalc = settings.preferenceCalc;
    snap.extendedLambda = settings.extendedLambda;
    snap.noFullscreen = settings.noFullscreen;
    SaveSettings(snap);
    SetLiveDocument(nullptr);
    return rc;
}

} // namespace tq
