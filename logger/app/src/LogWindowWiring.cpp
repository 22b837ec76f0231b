#include "app/LogWindowWiring.h"
#include "app/NextStartNote.h"
#include "app/ChartWiring.h"
#include "app/XYPlotWiring.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QObject>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <map>
#include <optional>
#include <memory>
#include <unistd.h>

#include "acquisition/AcquisitionEvents.h"
#include "acquisition/AcquisitionThread.h"
#include "settings/Settings.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "files/LogFile.h"
#include "formula/RealtimeTrigger.h"
#include "formula/widgets/LogTriggerDlg.h"
#include "formula/widgets/MathLibraryDlg.h"
#include "formula/widgets/MathTraceDlg.h"
#include "formula/widgets/SearchConditionDlg.h"
#include "platform/Cp1252Qt.h"
#include "platform/FilePathQt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "logwindow/LogCommands.h"
#include "logwindow/HistogramDlg.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/output/LogWindowOutput.h"
#include "logprint/LogPrint.h"
#include "logprint/TextPrinter.h"
#include "logwindow/panes/SessionDialogs.h"
#include "settings/Settings.h"
#include "tracecolorswidgets/TraceColorsDlg.h"

namespace tq {

namespace {

// The realtime log window as the acquisition thread sees it. The thread
// reads the recording session under the registration lock; the window is
// unregistered before it goes.
class RealtimeRecorder final : public QObject, public IRealtimeLog {
public:
    explicit RealtimeRecorder(CLogGraphDlg* window) : window(window) {}
    QObject* EventTarget() override { return this; }
    CLogDocument* Document() override { return window->Document(); }
    SessionRecord* CurrentSession() override { return window->RecordingSession(); }

    bool event(QEvent* e) override {
        if (e->type() == kRtNextRecordingEvent) {
            // 0: the session is full; 1: frames came back after a loss.
            window->OnSessionBreak(static_cast<RtNextRecordingEvent*>(e)->reason);
            return true;
        }
        return QObject::event(e);
    }

    CLogGraphDlg* const window;
};

// What the trigger asks of the realtime log window, handed from the
// acquisition thread to the user-interface thread.
class TriggerCommands final : public ITriggerCommands {
public:
    void StopRecording() override {
        Post([](CLogGraphDlg& w) { w.OnStopRecording(); });
    }
    void RecordTriggeredSession() override {
        Post([](CLogGraphDlg& w) { w.StartRecording(1); });
    }

private:
    template <class F>
    static void Post(F f) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [f] {
                    if (CLogGraphDlg* w = LogWindows().realtime) f(*w);
                },
                Qt::QueuedConnection);
    }
};

std::unique_ptr<RealtimeRecorder> g_recorder;
TriggerCommands g_triggerCommands;
std::unique_ptr<CRealtimeTriggerSlot> g_trigger;
// Each log window's last search condition.
std::map<const CLogGraphDlg*, std::string> g_searchTexts;
// Where the formula libraries live.
std::string g_settingsFolder;
bool g_chartSettingsLoaded = false;

void Unregister(CLogGraphDlg* w) {
    if (!g_recorder || g_recorder->window != w) return;
    SetRealtimeLog(nullptr);  // waits for a dispatch in progress
    g_recorder.reset();
}

// The question on closing: the window's own Save (its Save As without a file).
bool SaveWindowLog(CLogGraphDlg& w) {
    const CLogDocument& doc = *w.Document();
    if (!SaveKindOfPath(doc.filePath).empty()) return w.SaveToFile(doc.filePath, false);
    w.SaveAs(false);
    return !w.Modified() && w.SavedSampleTotal() == GetTotalSampleCount(doc.sessions);
}

constexpr char kUnattendedSaves[] = "unattendedlogs";
// The logs an unattended save could not put anywhere, one name a line.
constexpr char kUnattendedLost[] = "unattendedlost";

// The lines of a record, each as the user reads it.
std::string RecordLines(const std::string& kept) {
    std::string text;
    for (size_t at = 0; at <= kept.size();) {
        const size_t end = std::min(kept.find('\n', at), kept.size());
        text += "\n" + PathText(kept.substr(at, end - at));
        at = end + 1;
    }
    return text;
}

// "<folder>/<name>", named by UnattendedSaveName with " (n)" counted up until
// the name is free. The file is created here, so no later save can take the
// name and no existing file is ever replaced. Empty when the folder cannot
// be written.
std::string ReserveUnattendedPath(const std::string& folder, const std::string& stem) {
    const std::string stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd HH-mm-ss").toStdString();
    for (int n = 1; n < 1000; ++n) {
        const std::string path = folder + "/" + UnattendedSaveName(stem, stamp, n);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

// Nobody is there to answer: what a save would say is not shown (a box
// would hold the exit), and every question takes its default answer.
class UnattendedMessages final : public MessageSink {
public:
    MsgResult ShowMessage(const MessageRequest& request) override { return DefaultAnswer(request.buttons); }
    std::optional<std::string> Prompt(const PromptRequest&) override { return std::nullopt; }
};

// The log's own name, never a title: its file's name without the extension,
// or for a log without a file the window's name for it.
std::string UnattendedStem(const CLogDocument& doc) {
    if (doc.filePath.empty()) return FileNameOfText(doc.shortName);
    std::string stem = doc.fileName;
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
    return stem;
}

// Into the log folder; when that cannot be written, the log's own folder,
// then the settings folder. A log that went nowhere is named at the next
// start as lost.
bool SaveWindowLogUnattended(CLogGraphDlg& w, const UnattendedSaveFolders& folders) {
    const CLogDocument& doc = *w.Document();
    const std::string stem = UnattendedStem(doc);
    const std::string tried[3] = {folders.logFolder, doc.filePath.empty() ? std::string() : doc.folder,
                                  folders.settingsFolder};
    UnattendedMessages quiet;
    ScopedMessageSink scope(&quiet);
    for (size_t i = 0; i < 3; ++i) {
        const std::string& folder = tried[i];
        if (folder.empty() || std::find(tried, tried + i, folder) != tried + i) continue;
        const std::string path = ReserveUnattendedPath(folder, stem);
        if (path.empty()) continue;
        if (w.SaveToFile(path, false)) {
            NextStartNote(kUnattendedSaves, folders.settingsFolder).Add(path);
            return true;
        }
        ::unlink(path.c_str());
    }
    NextStartNote(kUnattendedLost, folders.settingsFolder)
        .Add(doc.filePath.empty() ? FileNameOfText(doc.shortName) : doc.filePath);
    return false;
}

} // namespace

std::string UnattendedSaveName(const std::string& stem, const std::string& stamp, int n) {
    const std::string ending =
        " unsaved " + stamp + (n > 1 ? " (" + std::to_string(n) + ")" : std::string()) + ".log";
    std::string name = stem.empty() ? std::string("Log") : stem;
    if (name.size() + ending.size() > kNameBytesMax) {
        size_t keep = kNameBytesMax > ending.size() ? kNameBytesMax - ending.size() : 0;
        // Never inside a character: back over its continuation bytes.
        while (keep > 0 && (uint8_t(name[keep]) & 0xC0) == 0x80) --keep;
        name.resize(keep);
    }
    return name + ending;
}

void SaveLogsUnattended(const UnattendedSaveFolders& folders) {
    LogWindowEnv().saveUnattended = [folders](CLogGraphDlg& w) { return SaveWindowLogUnattended(w, folders); };
}

std::string TakeUnattendedSavesNotice(const std::string& settingsFolder) {
    const std::string saved = NextStartNote(kUnattendedSaves, settingsFolder).Take();
    const std::string lost = NextStartNote(kUnattendedLost, settingsFolder).Take();
    if (saved.empty() && lost.empty()) return {};
    // One path a line, each as the user reads it.
    std::string text = "Trakmere3 was ended while logs were not saved.";
    if (!saved.empty()) text += " They were saved as:" + RecordLines(saved);
    if (!lost.empty())
        text += std::string(saved.empty() ? " " : "\n\n") +
                "These could not be saved anywhere, and their changes are lost:" + RecordLines(lost);
    return text;
}

namespace {

// New library entries go to the settings folder's libraries; listings go
// through the text printer, to the default printer or, without one, to a PDF
// file the user names.
class PrinterMathTraceServices final : public IMathTraceServices {
public:
    void AddToMathLibrary(QWidget* parent, const std::string& text, bool chartLibrary) override {
        CMathLibraryDlg::AddEntry(parent, chartLibrary ? LibraryKind::Chart : LibraryKind::Math, g_settingsFolder,
                                  ReadSettingInt("PreferenceCalc", 0) != 0, text);
    }
    void PrintText(QWidget* parent, const std::vector<PrintRun>& runs) override {
        std::string pdfPath;
        std::unique_ptr<QPrinter> printer = OpenPrintTarget(parent, PrintTarget{}, "Formula", &pdfPath);
        if (!printer) return;
        bool printed = false;
        {
            CTextPrinter text;
            if (!text.StartOnPrinter(*printer)) return;
            for (const PrintRun& r : runs)
                text.PrintText(r.text, r.emphasised, r.emphasised, r.emphasised);
            printed = text.PagesStarted() > 0;
        }
        if (printed) TellPrintedTo(pdfPath);
    }
};
PrinterMathTraceServices g_mathServices;

} // namespace

namespace {

// The histogram whose Print... was pressed: the active one, else the newest.
CHistogramDlg* PrintingHistogram(CLogGraphDlg& w) {
    const std::vector<CHistogramDlg*>& all = w.Histograms();
    for (CHistogramDlg* h : all)
        if (h && h->isActiveWindow()) return h;
    return all.empty() ? nullptr : all.back();
}

void PrintHistogram(CLogGraphDlg& w) {
    CHistogramDlg* h = PrintingHistogram(w);
    if (!h) return;
    // Asked like the log's print: without a printer the user names the PDF.
    std::string pdfPath;
    std::unique_ptr<QPrinter> printer = OpenPrintTarget(h, PrintTarget{}, FileNameOfText(h->PrintTitle()), &pdfPath);
    if (!printer) return;
    const QString subtitle = h->PrintSubtitle();
    const char* labels[5] = {"Average:", "Max:", "Min:", "Measured Time:", "Spread:"};
    const int ids[5] = {CHistogramDlg::kAverage, CHistogramDlg::kMax, CHistogramDlg::kMin, CHistogramDlg::kTime,
                        CHistogramDlg::kSpread};
    std::vector<std::string> info;
    for (int i = 0; i < 5; ++i) info.push_back(std::string(labels[i]) + "\t" + h->ValueText(ids[i]).toStdString());
    const bool ok = PrintSinglePage(
        *printer, SinglePageKind::Histogram, h->PrintTitle(), subtitle,
        [h](QPainter& p) { p.drawImage(QRect(0, 0, 500, 500), h->RenderGraph(QSize(500, 500), true)); }, info);
    if (ok && !pdfPath.empty()) TellPrintedTo(pdfPath);
}

// The log window's Export and Print commands; false for every other id.
bool RunOutputCommand(CLogGraphDlg& w, int id) {
    switch (id) {
    case kCmdExportLogMdf: ExportFromWindow(w, ExportFormat::Mdf, true); return true;
    case kCmdExportLogDif: ExportFromWindow(w, ExportFormat::Dif, true); return true;
    case kCmdExportLogCsv: ExportFromWindow(w, ExportFormat::Csv, true); return true;
    case kCmdExportSessionMdf: ExportFromWindow(w, ExportFormat::Mdf, false); return true;
    case kCmdExportSessionDif: ExportFromWindow(w, ExportFormat::Dif, false); return true;
    case kCmdExportSessionCsv: ExportFromWindow(w, ExportFormat::Csv, false); return true;
    case kCmdExportSessionText: ExportFromWindow(w, ExportFormat::Text, false); return true;
    case kCmdPrint: PrintFromWindow(w); return true;
    case CHistogramDlg::kPrint: PrintHistogram(w); return true;
    default: return false;
    }
}

} // namespace

void InstallMathTraceServices(const std::string& logFolder) {
    SetMathTraceServices(logFolder.empty() ? nullptr : &g_mathServices);
}

void InstallLogWindowEnv(CLogDocument* live, const std::string& settingsFolder,
                         std::function<void()> recordingChanged, RememberedFolder* logFolder) {
    g_chartSettingsLoaded = false;
    LogWindowEnvironment& env = LogWindowEnv();
    env.liveDocument = live;
    env.logFolder = logFolder;
    env.waitForAppendIdle = [] { WaitForDispatchIdle(); };
    env.save = SaveWindowLog;
    if (!settingsFolder.empty()) env.genericTemplateStore = settingsFolder + "/TQTemplates";
    env.updateFileWindowInfo = [](CLogGraphDlg& w) { CLogFileWriter::UpdateWindowInfo(*w.Document()); };
    env.recordingChanged = std::move(recordingChanged);
    env.windowClosed = [](CLogGraphDlg* w) {
        Unregister(w);
        g_searchTexts.erase(w);
        w->hide();
        w->deleteLater();
    };
    env.editComment = [](const SampleComment* existing, int* modified) {
        CCommentDlg dlg(existing ? CloneSampleComment(*existing) : nullptr, QApplication::activeWindow());
        dlg.exec();
        if (modified) *modified = dlg.Modified();
        return dlg.Take();
    };
    g_settingsFolder = settingsFolder;
    g_trigger = std::make_unique<CRealtimeTriggerSlot>([] { WaitForDispatchIdle(); });
    env.armTrigger = [](CLogDocument& doc) { return g_trigger && g_trigger->Arm(doc, &g_triggerCommands); };
    env.openWindow = [](CLogGraphDlg& w, int id) {
        switch (id) {
        case kCmdSearchMenu: RunSearchConditions(w); return true;
        case kCmdSearchLibrary: RunFormulaLibrary(w, 1); return true;
        case kCmdFormulaCollection: RunFormulaLibrary(w, 0); return true;
        case kCmdTraceColors: RunTraceColors(w.Document(), &w); return true;
        default: break;
        }
        if (RunOutputCommand(w, id)) return true;
        if (RunXYPlotCommand(w, id)) return true;
        // Charts and the rest of the windows that come with their own work.
        return RunChartCommand(w, id);
    };
}

void DeleteRealtimeTrigger() {
    LogWindowEnv().armTrigger = nullptr;
    g_trigger.reset();
}

void UninstallLogWindowEnv() {
    if (g_recorder) Unregister(g_recorder->window);
    DeleteRealtimeTrigger();
    LogWindowEnv() = LogWindowEnvironment{};
}

CLogGraphDlg* OpenRealtimeLogWindow(CLogDocument* live, QWidget* owner, int triggered) {
    AcquisitionState& acq = Acquisition();
    if (CLogGraphDlg* w = LogWindows().realtime) {
        w->showNormal();
        w->raise();
        w->activateWindow();
        w->StartRecording(triggered);
        return w;
    }
    // Only a running link records.
    if (!live || acq.runState.load() != 1 || !acq.chainOnline.load()) return nullptr;
    EnsureChartSettingsLoaded(live);
    acq.displayHold = 0;
    // A triggered recording begins through the window, which arms the trigger first.
    acq.recording = triggered ? 0 : 1;
    auto* w = new CLogGraphDlg(live, LogWindowList::Realtime, nullptr, owner);
    w->OnInitDialog();
    RegisterRealtimeLogWindow(w);
    if (triggered) w->StartRecording(1);
    w->show();
    if (!triggered && LogWindowEnv().recordingChanged) LogWindowEnv().recordingChanged();
    return w;
}

int RunSearchConditions(CLogGraphDlg& w) {
    CSearchConditionDlg dlg(w.CurrentSession(), w.Document(), &w);
    dlg.searchText = g_searchTexts[&w];
    dlg.settingsFolder = g_settingsFolder;
    dlg.selectionChanged = [&w] {
        w.OnSessionChanged();
        w.InvalidatePanes(1, 1);
    };
    const int r = dlg.exec();
    if (r == QDialog::Accepted) g_searchTexts[&w] = dlg.searchText;
    return r;
}

bool RunTriggerSettings(CLogDocument* live, QWidget* parent) {
    CLogTriggerDlg dlg(live, parent);
    return dlg.exec() == QDialog::Accepted;
}

void RunFormulaLibrary(CLogGraphDlg& w, int kind) {
    CMathLibraryDlg dlg(kind == 1 ? LibraryKind::Search : LibraryKind::Math, g_settingsFolder,
                        ReadSettingInt("PreferenceCalc", 0) != 0, &w);
    dlg.document = w.Document();
    dlg.session = w.CurrentSession();
    // A math channel made here is shown by the window at once: menus, scales, graph.
    dlg.ownerLogWindow = &w;
    dlg.selectionChanged = [&w] {
        w.OnSessionChanged();
        w.InvalidatePanes(1, 1);
    };
    dlg.exec();
}

bool RunTraceColors(CLogDocument* doc, QWidget* parent) {
    if (!doc) return false;
    auto dlg = CTraceColorsDlg::CreateForDocument(
        doc,
        [doc] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* w = dynamic_cast<CLogGraphDlg*>(top); w && w->Document() == doc) w->RedrawAll();
        },
        parent);
    return dlg->exec() == QDialog::Accepted;
}

void RunLiveMathLibrary(CLogDocument* live, IDashboardFormulaHost* dashboard, QWidget* parent) {
    CMathLibraryDlg dlg(LibraryKind::Math, g_settingsFolder, ReadSettingInt("PreferenceCalc", 0) != 0, parent);
    dlg.document = live;
    dlg.dashboard = dashboard;
    dlg.dashboardMode = true;
    dlg.exec();
}

const std::string& FormulaLibraryFolder() { return g_settingsFolder; }

void EnsureChartSettingsLoaded(CLogDocument* live) {
    if (g_chartSettingsLoaded || !live) return;
    live->LoadChartSettings();
    g_chartSettingsLoaded = true;
}

void RegisterRealtimeLogWindow(CLogGraphDlg* w) {
    if (g_recorder) Unregister(g_recorder->window);
    // From here the thread records into the window's session.
    g_recorder = std::make_unique<RealtimeRecorder>(w);
    SetRealtimeLog(g_recorder.get());
}

void ForwardFrameToRealtimeLog(const znx::SampleFrame& frame) {
    if (CLogGraphDlg* w = LogWindows().realtime) w->OnRealTimeData(frame);
}

bool RealtimeLogRecording() {
    const CLogGraphDlg* w = LogWindows().realtime;
    return w && w->RecordingSession() && Acquisition().recording.load() != 0;
}

bool AnyLogWindowOpen() {
    const LogWindowLists& l = LogWindows();
    return l.realtime || l.deviceMemory || l.fileHead;
}

bool CloseLogWindows() {
    LogWindowLists& l = LogWindows();
    // Each accepted close takes the window out of its list.
    auto closeOne = [](CLogGraphDlg* w) { return w->close(); };
    if (l.realtime && !closeOne(l.realtime)) return false;
    while (CLogGraphDlg* w = l.fileHead) {
        if (!closeOne(w)) return false;
        if (l.fileHead == w) return false;
    }
    if (l.deviceMemory && !closeOne(l.deviceMemory)) return false;
    return true;
}

void DeleteLogWindows() {
    LogWindowLists& l = LogWindows();
    while (CLogGraphDlg* w = l.realtime ? l.realtime : (l.fileHead ? l.fileHead : l.deviceMemory)) {
        Unregister(w);
        delete w;
    }
    g_searchTexts.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace tq
