// Trakmere3 against the chain simulator (two on/off inputs): a second
// session recorded in the realtime log window. While it records and after
// Stop, the Sessions menu lists it, checked; the bit-channel strip on the
// screen shows the samples the traces show and nothing beyond them; after
// Stop, and after Playback closes, the Templates menu can be opened again. The log, saved deep in a
// folder and reopened, is named in the dashboard's "Logs" menu by its short
// path, as its window's title names it. Screenshots of the window go to the
// build folder (recording-view-live.png, recording-view-stopped.png).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include "app/PlaybackWiring.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/LogGraphModel.h"
#include "logwindow/LogGraphPane.h"
#include "logwindow/LogWindowPanes.h"
#include "logwindow/panes/PaneWidgets.h"
#include "platform/Cp1252Qt.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "MenuBarChoice.h"
#include "OnScreen.h"
#include "SimulatedChain.h"

#include <filesystem>

namespace {

using tq::dash::TheDashboard;
using tqtest::Choose;
using tqtest::OnScreen;

// The Sessions menu's session items: their texts, and the checked ones.
std::vector<std::string> SessionItems(tq::CLogGraphDlg* w, std::vector<std::string>* checked) {
    std::vector<std::string> texts;
    for (QAction* a : w->TopMenu(2)->actions()) {
        const int id = a->data().toInt();
        if (id <= tq::kSessionMenuBase || id > tq::kSessionMenuLast) continue;
        texts.push_back(a->text().toStdString());
        if (a->isChecked()) checked->push_back(texts.back());
    }
    return texts;
}

// The rightmost column from `from` on where an on/off block stands: more
// grey than the rows' middle lines give. -1: none.
int RightmostBlock(const QImage& img, int from, int to) {
    const QRgb grey = qRgb(150, 150, 150);
    for (int x = std::min(to, img.width()) - 1; x >= from; --x) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y) n += img.pixel(x, y) == grey;
        if (n >= 5) return x;
    }
    return -1;
}

// The strip on the screen against the samples the window shows: its blocks
// stop where the samples stop, and reach as far as a fresh drawing of the
// strip does (within `lag` samples the recording may have gone on since).
struct StripCheck {
    int onScreen = -1, fresh = -1, dataEnd = 0;
    bool ok = false;
};

StripCheck CheckStrip(tq::CLogGraphDlg* w, int lag) {
    StripCheck r;
    tq::CBitChannelPane* strip = w->Panes() ? w->Panes()->BitStrip() : nullptr;
    if (!strip || !w->CurrentSession()) return r;
    const tq::CLogGraphModel& m = w->GraphPane()->Model();
    // Sample positions of the strip start where the graph pane's do.
    const int x0 = w->GraphPane()->mapTo(w, QPoint(0, 0)).x() - strip->mapTo(w, QPoint(0, 0)).x();
    const int right = strip->width() - 14;  // left of a scroll bar
    r.onScreen = RightmostBlock(OnScreen(strip), x0, right);
    r.fresh = RightmostBlock(strip->grab().toImage(), x0, right);
    // The last sample's column, where the traces end.
    r.dataEnd = x0 + int((m.DisplayedLength() - 1 + m.Origin() - m.firstVisible) * double(m.timeZoom));
    r.ok = r.fresh >= 0 && r.onScreen <= r.dataEnd && r.fresh <= r.dataEnd &&
           r.onScreen >= r.fresh - int(lag * double(m.timeZoom)) - 1;
    return r;
}

} // namespace

TEST(RecordingViewEndToEnd, SecondSessionShowsInMenusAndStrip) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqrvreg"), settings("tqrvset"), logs("tqrvlog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path(), {"--bits", "2"}));
    const std::string deep = logs / "cars/red/track/run.log";
    std::filesystem::create_directories(logs / "cars/red/track");

    tq::CLogGraphDlg* w = nullptr;
    int recorded = 0;
    bool templatesAfterStop = false, templatesWhileRecording = true, templatesWithPlayback = true,
         templatesAfterPlayback = false;
    std::vector<std::string> liveSessions, liveChecked, stoppedSessions, stoppedChecked;
    StripCheck live, stopped;
    std::string logsItem, title;
    tqtest::StepRunner run;
    // The first session is the longer one: what it drew must not stay.
    tqtest::AppendRecordingSteps(run, w, recorded, 3000, 20);
    run.steps.insert(
        run.steps.end(),
        {
            {"Templates menu back after Stop", 1000,
             [&] {
                 // Seen on the menu bar, before any menu opens.
                 templatesAfterStop = w->TopMenu(4)->menuAction()->isEnabled();
                 return true;
             }},
            {"second session from the File menu", 3000,
             [&] {
                 return Choose(w->MenuBar(), tq::kCmdRecordNew) && tq::Acquisition().recording.load() != 0 &&
                        tq::GetSessionIndex(w->CurrentSession()) == 1;
             }},
            {"it records, listed in the Sessions menu; the strip keeps up", 8000,
             [&] {
                 if (w->CurrentSession()->displayed.Published() < 15) return false;
                 templatesWhileRecording = w->TopMenu(4)->menuAction()->isEnabled();
                 liveChecked.clear();
                 liveSessions = SessionItems(w, &liveChecked);
                 live = CheckStrip(w, 4);
                 tqtest::SaveOnScreen(w, "recording-view-live.png");
                 return true;
             }},
            {"stopped from the File menu", 3000,
             [&] { return Choose(w->MenuBar(), tq::kCmdStopRecording) && tq::Acquisition().recording.load() == 0; }},
            {"after Stop", 3000,
             [&] {
                 stoppedChecked.clear();
                 stoppedSessions = SessionItems(w, &stoppedChecked);
                 stopped = CheckStrip(w, 0);
                 tqtest::SaveOnScreen(w, "recording-view-stopped.png");
                 return true;
             }},
            {"Playback from the File menu", 3000,
             [&] {
                 if (!tq::PlaybackOf(w) && !Choose(w->MenuBar(), tq::kCmdPlaybackMenu)) return false;
                 templatesWithPlayback = w->TopMenu(4)->menuAction()->isEnabled();
                 return tq::PlaybackOf(w) != nullptr;
             }},
            {"Playback closed", 3000,
             [&] {
                 if (QWidget* p = tq::PlaybackOf(w)) {
                     if (p->isVisible()) p->close();
                     return false;
                 }
                 templatesAfterPlayback = w->TopMenu(4)->menuAction()->isEnabled();
                 return true;
             }},
            tqtest::SaveAndCloseLogStep(w, deep),
            {"reopened from the recent files", 5000,
             [&] {
                 tq::CLogGraphDlg* f = tqtest::ReopenedFromRecentFiles(deep);
                 if (!f) return false;
                 title = f->windowTitle().toStdString();
                 for (int id = tq::dash::kCmdLogsFirst; id < tq::dash::kCmdLogsFirst + tq::dash::kLogsItems; ++id)
                     if (QAction* a = tqtest::FindItem(TheDashboard()->Menus()->MenuBar(), id)) logsItem = a->text().toStdString();
                 return !logsItem.empty();
             }},
        });
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    EXPECT_TRUE(templatesAfterStop);
    EXPECT_FALSE(templatesWhileRecording);
    EXPECT_FALSE(templatesWithPlayback);
    EXPECT_TRUE(templatesAfterPlayback);
    const std::vector<std::string> both{"Session 1", "Session 2"}, second{"Session 2"};
    EXPECT_EQ(liveSessions, both);
    EXPECT_EQ(liveChecked, second);
    EXPECT_EQ(stoppedSessions, both);
    EXPECT_EQ(stoppedChecked, second);
    EXPECT_TRUE(live.ok) << "on screen " << live.onScreen << ", drawn now " << live.fresh << ", data end "
                         << live.dataEnd;
    EXPECT_TRUE(stopped.ok) << "on screen " << stopped.onScreen << ", drawn now " << stopped.fresh << ", data end "
                            << stopped.dataEnd;

    // Named by its short path, as its title names it; not by the whole folder path.
    EXPECT_EQ(logsItem, "/.../track/run.log");
    EXPECT_EQ(title.rfind(logsItem + " - ", 0), 0u) << title;
}

// A logger file imported while its chain is live opens as the realtime log
// and records into the imported log: the new session shows in the Sessions
// menu while it records.
TEST(RecordingViewEndToEnd, ImportedLoggerFileListsItsRecordedSession) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqrvqreg"), settings("tqrvqset"), logs("tqrvqlog");
    const std::string q32 = logs / "logger.q32";
    ASSERT_EQ(QProcess::execute(QString::fromStdString(tqtest::Bin("tools/znxsim/znxsim")),
                                {"--bits", "2", "--write-q32", QString::fromStdString(q32), "--frames", "30"}),
              0);
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path(), {"--bits", "2"}));

    tq::CLogGraphDlg* w = nullptr;
    std::vector<std::string> sessions, checked;
    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
        {"the logger file dropped on the dashboard opens as the realtime log", 5000,
         [&] {
             if (!tq::LogWindows().realtime) tqtest::DropOnDashboard({q32});
             w = tq::LogWindows().realtime;
             return w != nullptr;
         }},
        {"a session recorded from its File menu", 5000,
         [&] {
             if (!tq::Acquisition().recording.load() && !Choose(w->MenuBar(), tq::kCmdRecordNew)) return false;
             if (w->CurrentSession()->displayed.Published() < 5) return false;
             checked.clear();
             sessions = SessionItems(w, &checked);
             return Choose(w->MenuBar(), tq::kCmdStopRecording);
         }},
        tqtest::SaveAndCloseLogStep(w, logs / "imported.log"),
    };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sessions, (std::vector<std::string>{"Session 1", "Session 2"}));
    EXPECT_EQ(checked, std::vector<std::string>{"Session 2"});
}
