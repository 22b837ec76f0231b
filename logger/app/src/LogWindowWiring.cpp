#include "app/LogWindowWiring.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QObject>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "acquisition/AcquisitionEvents.h"
#include "acquisition/AcquisitionThread.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "files/LogFile.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/panes/SessionDialogs.h"
#include "settings/Settings.h"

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

std::unique_ptr<RealtimeRecorder> g_recorder;
std::string g_settingsFolder;
bool g_chartSettingsLoaded = false;

void Unregister(CLogGraphDlg* w) {
    if (!g_recorder || g_recorder->window != w) return;
    SetRealtimeLog(nullptr);  // waits for a dispatch in progress
    g_recorder.reset();
}

// The file side of a window's save.
class WindowSaveContext final : public LogWindowContext {
public:
    explicit WindowSaveContext(CLogGraphDlg& w) : m_window(w) {}
    SessionRecord* CurrentSession() override { return m_window.CurrentSession(); }
    void StoreWindowInfo() override { m_window.StoreWindowInfo(); }

private:
    CLogGraphDlg& m_window;
};

bool SaveWindowLog(CLogGraphDlg& w) {
    CLogDocument& doc = *w.Document();
    std::string path = SaveKindOfPath(doc.filePath).empty() ? std::string() : doc.filePath;
    if (path.empty()) {
        const QString chosen = QFileDialog::getSaveFileName(
            &w, QStringLiteral("Save Log"), QString::fromStdString(doc.shortName) + QStringLiteral(".log"),
            QStringLiteral("Log files (*.log);;DIF files (*.dif)"));
        if (chosen.isEmpty()) return false;
        path = chosen.toStdString();
    }
    WindowSaveContext context(w);
    SaveLogOptions options;
    if (!g_settingsFolder.empty()) options.genericStore = g_settingsFolder + "/TQTemplates";
    if (SaveLogFile(doc, &context, path, false, options) != 0) return false;
    w.MarkSaved();
    w.UpdateTitle();
    return true;
}

constexpr char kUnattendedSaves[] = "unattendedlogs";
constexpr uint32_t kUnattendedSavesBytes = 8192;

// "<folder>/<name> unsaved <date time>.log", with " (n)" added until the name
// is free. The file is created here, so no later save can take the name and
// no existing file is ever replaced.
std::string ReserveUnattendedPath(const std::string& folder, const std::string& name) {
    const std::string stem = folder + "/" + (name.empty() ? std::string("Log") : name) + " unsaved " +
                             QDateTime::currentDateTime().toString("yyyy-MM-dd HH-mm-ss").toStdString();
    for (int n = 1; n < 1000; ++n) {
        const std::string path = n == 1 ? stem + ".log" : stem + " (" + std::to_string(n) + ").log";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

bool SaveWindowLogUnattended(CLogGraphDlg& w, const std::string& folder) {
    CLogDocument& doc = *w.Document();
    const std::string path = ReserveUnattendedPath(folder, doc.shortName);
    if (path.empty()) return false;
    WindowSaveContext context(w);
    SaveLogOptions options;
    if (!g_settingsFolder.empty()) options.genericStore = g_settingsFolder + "/TQTemplates";
    if (SaveLogFile(doc, &context, path, false, options) != 0) {
        ::unlink(path.c_str());
        return false;
    }
    std::string saved = ReadSettingText(kUnattendedSaves, kUnattendedSavesBytes);
    if (!saved.empty()) saved += "\n";
    saved += path;
    if (saved.size() < kUnattendedSavesBytes) WriteSettingText(kUnattendedSaves, saved);
    return true;
}

} // namespace

void SaveLogsUnattended(const std::string& folder) {
    LogWindowEnv().saveUnattended = [folder](CLogGraphDlg& w) { return SaveWindowLogUnattended(w, folder); };
}

std::string TakeUnattendedSavesNotice() {
    const std::string saved = ReadSettingText(kUnattendedSaves, kUnattendedSavesBytes);
    if (saved.empty()) return {};
    WriteSettingText(kUnattendedSaves, std::string());
    return "Trakmere3 was ended while logs were not saved. They were saved as:\n" + saved;
}

void InstallLogWindowEnv(CLogDocument* live, const std::string& settingsFolder,
                         std::function<void()> recordingChanged) {
    g_settingsFolder = settingsFolder;
    g_chartSettingsLoaded = false;
    LogWindowEnvironment& env = LogWindowEnv();
    env.liveDocument = live;
    env.waitForAppendIdle = [] { WaitForDispatchIdle(); };
    env.save = SaveWindowLog;
    env.updateFileWindowInfo = [](CLogGraphDlg& w) { CLogFileWriter::UpdateWindowInfo(*w.Document()); };
    env.recordingChanged = std::move(recordingChanged);
    env.windowClosed = [](CLogGraphDlg* w) {
        Unregister(w);
        w->hide();
        w->deleteLater();
    };
    env.editComment = [](const SampleComment* existing, int* modified) {
        CCommentDlg dlg(existing ? CloneSampleComment(*existing) : nullptr, QApplication::activeWindow());
        dlg.exec();
        if (modified) *modified = dlg.Modified();
        return dlg.Take();
    };
    // The realtime trigger comes with its own window: until then recordings start untriggered.
    env.armTrigger = nullptr;
}

void UninstallLogWindowEnv() {
    if (g_recorder) Unregister(g_recorder->window);
    LogWindowEnv() = LogWindowEnvironment{};
}

CLogGraphDlg* OpenRealtimeLogWindow(CLogDocument* live, QWidget* owner) {
    AcquisitionState& acq = Acquisition();
    if (CLogGraphDlg* w = LogWindows().realtime) {
        w->showNormal();
        w->raise();
        w->activateWindow();
        w->StartRecording(0);
        return w;
    }
    // Only a running link records.
    if (!live || acq.runState.load() != 1 || !acq.chainOnline.load()) return nullptr;
    EnsureChartSettingsLoaded(live);
    acq.displayHold = 0;
    acq.recording = 1;
    auto* w = new CLogGraphDlg(live, LogWindowList::Realtime, nullptr, owner);
    w->OnInitDialog();
    RegisterRealtimeLogWindow(w);
    w->show();
    if (LogWindowEnv().recordingChanged) LogWindowEnv().recordingChanged();
    return w;
}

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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace tq
