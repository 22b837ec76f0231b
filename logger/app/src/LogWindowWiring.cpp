#include "app/LogWindowWiring.h"
#include "app/ChartWiring.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QObject>

#include <memory>

#include "acquisition/AcquisitionEvents.h"
#include "acquisition/AcquisitionThread.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "files/LogFile.h"
#include "formula/widgets/MathTraceDlg.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/panes/SessionDialogs.h"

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

// Writes text runs into a PDF beside the logs: there is no printer to choose here.
class PdfMathTraceServices final : public IMathTraceServices {
public:
    std::string folder;
    void AddToMathLibrary(QWidget*, const std::string&, bool chartLibrary) override {
        ShowMessage(std::string(chartLibrary ? "The chart library" : "The formula library") +
                        " is not available yet in this version.",
                    MsgButtons::Ok, MsgIcon::Information);
    }
    void PrintText(QWidget*, const std::vector<PrintRun>& runs) override {
        QString html;
        for (const PrintRun& r : runs) {
            QString t = FromCp1252(r.text).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            html += r.emphasised ? QStringLiteral("<b><i><u>%1</u></i></b>").arg(t) : t;
        }
        std::string path;
        for (int i = 1; i < 1000; ++i) {
            path = folder + "/Formula" + std::to_string(i) + ".pdf";
            if (!QFileInfo::exists(QString::fromStdString(path))) break;
        }
        QPdfWriter pdf(QString::fromStdString(path));
        QTextDocument text;
        text.setHtml(QStringLiteral("<pre>%1</pre>").arg(html));
        QPainter painter;
        if (!painter.begin(&pdf)) {
            ShowMessage(kStrCantWriteFile, MsgButtons::Ok, MsgIcon::Stop);
            return;
        }
        text.setPageSize(QSizeF(pdf.width(), pdf.height()));
        text.drawContents(&painter);
        painter.end();
        ShowMessage("Printed to " + path, MsgButtons::Ok, MsgIcon::Information);
    }
};
PdfMathTraceServices g_mathServices;

} // namespace

void InstallMathTraceServices(const std::string& logFolder) {
    g_mathServices.folder = logFolder;
    SetMathTraceServices(logFolder.empty() ? nullptr : &g_mathServices);
}

void InstallLogWindowEnv(CLogDocument* live, const std::string& settingsFolder,
                         std::function<void()> recordingChanged) {
    g_chartSettingsLoaded = false;
    LogWindowEnvironment& env = LogWindowEnv();
    env.liveDocument = live;
    env.waitForAppendIdle = [] { WaitForDispatchIdle(); };
    env.save = SaveWindowLog;
    if (!settingsFolder.empty()) env.genericTemplateStore = settingsFolder + "/TQTemplates";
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
    env.openWindow = RunChartCommand;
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
