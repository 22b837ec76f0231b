// Trakmere3 against the chain simulator: a log recorded and saved is handed
// over by a second start and opens in the first one, where (its channels
// being the live ones) it records; two logs dropped on the dashboard open
// side by side; the recent files survive the exit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "acquisition/AcquisitionThread.h"
#include "app/LogWindowWiring.h"
#include "app/LoggerApp.h"
#include "settings/Settings.h"
#include "dashboard/DashboardDlg.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "logwindow/LogGraphDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "SimulatedChain.h"

namespace {

tq::CLogGraphDlg* FileWindowOn(const std::string& path) {
    for (tq::CLogGraphDlg* w = tq::LogWindows().fileHead; w; w = w->Next())
        if (w->Document()->filePath == path) return w;
    return nullptr;
}

} // namespace

TEST(FileHandOverEndToEnd, HandedOverLogRecordsAndDroppedLogsOpen) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqforeg"), settings("tqfoset"), logs("tqfolog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    using tq::dash::TheDashboard;
    const std::string a = logs / "a.log", b = logs / "b.log", c = logs / "c.log";
    int secondStartCode = -1;
    QElapsedTimer recordClock;
    bool dropped = false;  // per run, so the test can be repeated
    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
        {"a short realtime log is saved and closed", 5000,
         [&] {
             tq::CLogGraphDlg* w = tq::LogWindows().realtime;
             if (!w) {
                 if (!tq::OpenRealtimeLogWindow(tq::LiveDocument(), TheDashboard())) return false;
                 recordClock.start();
                 return false;
             }
             if (recordClock.elapsed() < 1000) return false;
             w->OnStopRecording();
             w->Document()->SetFilePath(a);
             if (!tq::LogWindowEnv().save(*w)) return false;
             w->close();
             std::filesystem::copy_file(a, b);
             std::filesystem::copy_file(a, c);
             return tq::LogWindows().realtime == nullptr;
         }},
        {"a second start hands the log over and ends", 10000,
         [&] {
             QProcess second;
             second.setProcessChannelMode(QProcess::ForwardedChannels);
             second.setWorkingDirectory(QString::fromStdString(logs.path()));
             tqtest::StartEndingWithParent(second, QString::fromStdString(tqtest::Bin("logger/app/Trakmere3")), {"a.log"});
             QElapsedTimer t;
             t.start();
             while (!second.waitForFinished(20) && t.elapsed() < tqtest::kDeadlineMs) QApplication::processEvents();
             secondStartCode = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
             return true;
         }},
        {"the first instance shows it, as the realtime log", 5000,
         [&] {
             tq::CLogGraphDlg* w = tq::LogWindows().realtime;
             return w && w->Document()->filePath == a && w->isVisible();
         }},
        {"recording into it reaches the acquisition thread", 5000,
         [&] {
             tq::CLogGraphDlg* w = tq::LogWindows().realtime;
             if (!tq::Acquisition().recording.load()) w->StartRecording(0);
             tq::SessionRecord* s = w->RecordingSession();
             if (!s || s->count < 5) return false;
             w->OnStopRecording();
             return true;
         }},
        {"two logs dropped on the dashboard open", 5000,
         [&] {
             if (!dropped) {
                 dropped = true;
                 QMimeData data;
                 data.setUrls({QUrl::fromLocalFile(QString::fromStdString(b)),
                               QUrl::fromLocalFile(QString::fromStdString(logs / "ignored.txt")),
                               QUrl::fromLocalFile(QString::fromStdString(c))});
                 // As a drag ends on the window: it is entered, then dropped on.
                 QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                 QApplication::sendEvent(TheDashboard(), &enter);
                 QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                 QApplication::sendEvent(TheDashboard(), &drop);
             }
             return FileWindowOn(b) && FileWindowOn(c);
         }},
    };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(secondStartCode, 0);
    EXPECT_EQ(tq::LogWindows().fileHead, nullptr);
    // Newest first: the handed-over log, recorded into and saved on the way
    // out (a save heads the recent files), then the two dropped logs.
    EXPECT_EQ(tq::LoadRecentFiles(), (std::array<std::string, tq::kRecentFiles>{a, c, b, ""}));
}
