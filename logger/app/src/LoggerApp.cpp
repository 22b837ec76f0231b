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
#include <clocale>
#include <cstdlib>

#include "acquisition/AcquisitionEvents.h"
#include "acquisition/AcquisitionThread.h"
#include "acquisition/DeviceList.h"
#include "app/FileOpening.h"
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
#include "formula/UnitConversionLibrary.h"
#include "formula/widgets/CalculatingDlg.h"
#include "formula/widgets/FillOutDlg.h"
#include "formula/widgets/UnitDialogs.h"
#include "logwindow/GraphPens.h"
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
    FileOpening* files = nullptr;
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
    // Kept as an absolute path: it goes into the recent files.
    const std::string givenFile = file.empty() ? std::string() : AbsolutePath(file);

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
        const QPixmap pic = QPixmap::fromImage(DrawSplash(SplashPicture()));
        splash = std::make_unique<QSplashScreen>(pic);
        splash->setMask(pic.mask());
        splash->show();
        splashTime.start();
        app.processEvents();
    }

    const int devices = BuildDeviceList();
    InitLogFolders(programFolder);
    std::array<std::string, kRecentFiles> recentFiles = LoadRecentFiles();
    live->LoadStartupChannels();
    if (auto hidden = dashTemplates.Find(kHiddenTemplateName)) live->ResetGaugeSet(&*hidden);
    if (!live->gaugeSet) live->ResetGaugeSet(nullptr);
    CreateGraphPens();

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

    // Unit conversions from the settings folder, for channel variables with a unit.
    UnitDialogPrompter unitPrompter([&settings] { return settings.preferenceCalc != 0; });
    auto units = std::make_unique<CUnitConversionLibrary>(dash::CurrentSkin().settingsFolder);
    units->SetPrompter(&unitPrompter);
    UnitLibraryConverter unitConverter(*units);
    SetUnitConversionLibrary(units.get());
    TheFormulaServices().units = &unitConverter;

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
    FileOpening files(dashboard.get(), &recentFiles);
    link.files = &files;
    instance.onHandOver = [d = dashboard.get()](const std::string& path) {
        d->showNormal();
        d->raise();
        d->activateWindow();
        // Opened once the later start has its answer.
        if (!path.empty()) QTimer::singleShot(0, d, [d, path] { d->OnOpenFileAtom(path); });
    };
    dashboard->OnInitDialog();
    dashboard->show();
    app.setQuitOnLastWindowClosed(false);
    files.OpenCommandLineFile(givenFile);
    const int rc = app.exec();
    // Files handed over or dropped from here on are not opened any more.
    link.files = nullptr;
    instance.onHandOver = nullptr;

    // Exit: acquisition stopped, channels handed back, skin and settings written.
    StopAcquisition();
    SetAcquisitionDashboard(nullptr);
    DeleteLogWindows();
    DeleteGraphPens();
    DeleteRealtimeTrigger();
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
    snap.recentFiles = recentFiles;
    // Exit stores the live document's charts. Loaded first when no realtime
    // log asked for them this run: otherwise the stored ones would be lost.
    EnsureChartSettingsLoaded(live.get());
    for (size_t k = 0; k < size_t(kChartSlots); ++k)
        if (const auto& chart = live->chartSettings[k]) snap.chartRecords[k] = chart->ToBytes();
    SaveSettings(snap);
    SetLiveDocument(nullptr);
    TheFormulaServices().units = nullptr;
    SetUnitConversionLibrary(nullptr);
    units.reset();
    return rc;
}

} // namespace tq
