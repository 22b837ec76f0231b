// Trakmere3 against the chain simulator, on a log of three sessions built
// here and dropped on the dashboard: File > Playback... on Run 1, Stop, then
// Sessions > Run 2 from the menu (not the tab) takes the playback to Run 2;
// at "1/8 speed" the first eight samples of Run 2 come one by one, in order,
// each on the gauges with the session's value (a playback held up for longer
// than a period by a busy machine may step over a sample: its tick carries
// every sample due). Then Run 3's tab, "8 x speed"
// to the end, and a step back shows the last sample. A second run switches
// sessions while the playback plays: it plays on in each. Also run in the
// sanitizer build.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTimer>

#include "app/PlaybackWiring.h"
#include "dashboard/DocumentGaugeSet.h"
#include "dashboard/GaugeSet.h"
#include "dashboard/Playback.h"
#include "dashboard/PlaybackDlg.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"
#include "BuiltLog.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using tqtest::Choose;
using PB = tq::dash::CPlaybackDlg;

constexpr int kSamples = 40;
constexpr float kRpmTop = 8000.0f;

// Run k (1-3) holds RPM code 100 k + 7 i at sample i.
int RpmCode(int run, int sample) { return 100 * run + 7 * sample; }
// The value of an RPM code: a linear range of 0..8000 over 1024 codes.
double RpmValue(int code) { return double(code) * kRpmTop / 1023.0; }

// A new cursor position seen while the playback played: when (ms on the
// test's clock), and whether the RPM gauge showed that sample's value then.
struct Shown {
    int position;
    qint64 atMs;
    bool gaugeRight;
};

// What a playback at 1/8 speed showed of one session (`what`): from its
// first sample, in order, none twice, up to at least `last`, and positions
// below `gaugeBelow` on the gauges with their values. A tick carries every
// sample due since the last one handled, so the playback steps over a sample
// only when it was held up for more than a period: a step of more than one
// is right only after such a gap between two looks.
void ExpectPlayedInOrder(const char* what, const std::vector<Shown>& shown, int last, int gaugeBelow) {
    std::string positions;
    for (const Shown& s : shown) positions += " " + std::to_string(s.position);
    std::fprintf(stderr, "e2e: %s positions at 1/8 speed:%s\n", what, positions.c_str());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().position, 0) << "none left over from the session before";
    EXPECT_GE(shown.back().position, last);
    const qint64 periodMs = tq::dash::PlaybackPeriodMicros(-8) / 1000;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].position < gaugeBelow) EXPECT_TRUE(shown[i].gaugeRight) << "sample " << shown[i].position;
        if (i == 0) continue;
        const int step = shown[i].position - shown[i - 1].position;
        EXPECT_GE(step, 1) << "position " << shown[i].position << " after " << shown[i - 1].position;
        if (step > 1)
            EXPECT_GT(shown[i].atMs - shown[i - 1].atMs, periodMs / 2)
                << "samples " << shown[i - 1].position + 1 << "-" << shown[i].position - 1
                << " skipped while the playback kept up";
    }
}

void WriteThreeRuns(const std::string& path) {
    tq::CLogDocument doc;
    tqtest::PlaceLinearChannels(doc, {{"RPM", "rpm", kRpmTop}, {"Boost", "kPa", 400.0f}});
    tqtest::AddRuns(doc, 3, kSamples, [](int run, int slot, int i) { return slot == 0 ? RpmCode(run, i) : 50 * run + i; });
    tqtest::WriteBuiltLog(doc, path);
}

tq::dash::GaugeWindowModel* RpmGauge(tq::CLogGraphDlg* w) {
    tq::dash::CGaugeSet* set = tq::dash::GaugeSetOf(*w->Document());
    for (int i = 0; set && i < set->WindowCount(); ++i)
        if (set->Window(i) && set->Window(i)->m_name == "RPM") return set->Window(i);
    return nullptr;
}

// The gauge shows a sample of a run (and is not waiting for its face).
bool RpmShows(tq::CLogGraphDlg* w, int run, int sample) {
    const tq::dash::GaugeWindowModel* g = RpmGauge(w);
    return g && !g->m_inactive && std::abs(g->m_value - RpmValue(RpmCode(run, sample))) < 0.01;
}

// The last step: the playback closed, then the log window (nothing to save).
tqtest::StepRunner::Step ClosedStep(tq::CLogGraphDlg*& w, PB*& pb) {
    return {"the playback and the log closed", 5000, [&w, &pb] {
                if (tq::PlaybackOf(w)) {
                    pb->close();
                    return false;
                }
                w->MarkSaved();
                w->close();
                return tq::LogWindows().fileHead == nullptr;
            }};
}

} // namespace

TEST(PlaybackSessionsEndToEnd, SessionsMenuTakesThePlaybackAlongAndEverySampleShowsOnce) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqpsreg"), settings("tqpsset"), logs("tqpslog");
    const std::string path = logs.path() + "/three runs.log";
    ASSERT_NO_FATAL_FAILURE(WriteThreeRuns(path));
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    tq::CLogGraphDlg* w = nullptr;
    PB* pb = nullptr;
    std::string titleRun2, titleRun3;
    int cursorAfterMenu = -1, cursorAfterTab = -1, cursorAtEnd = -1, cursorBack = -1;
    // What the playback showed at 1/8 speed.
    std::vector<Shown> seen;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    watch.setInterval(20);
    auto record = [&] {
        const int c = pb->Cursor().Cursor();
        if (!seen.empty() && seen.back().position == c) return;
        seen.push_back({c, clock.elapsed(), RpmShows(w, 2, c)});
    };
    QObject::connect(&watch, &QTimer::timeout, record);

    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
        tqtest::DroppedLogStep(w, path),
        {"Sessions > Run 1, File > Playback...", 5000,
         [&] {
             Choose(w->MenuBar(), tq::kSessionMenuBase + 1);  // already shown: nothing changes
             if (!tq::PlaybackOf(w) && !Choose(w->MenuBar(), tq::kCmdPlaybackMenu)) return false;
             pb = dynamic_cast<PB*>(tq::PlaybackOf(w));
             return pb && RpmShows(w, 1, 0);
         }},
        {"the playback window as it first shows", 3000,
         [&] {
             return pb->grab().save(QString::fromStdString(tqtest::ScreenshotFolder() + "/playback-sessions-e2e.png"));
         }},
        {"Stop, then Sessions > Run 2 from the menu", 3000,
         [&] {
             pb->ToolButton(PB::kCmdStop)->trigger();
             if (!Choose(w->MenuBar(), tq::kSessionMenuBase + 2)) return false;
             cursorAfterMenu = pb->Cursor().Cursor();
             titleRun2 = pb->windowTitle().toStdString();
             return tq::GetSessionIndex(w->CurrentSession()) == 1;
         }},
        {"the gauges show Run 2's first sample", 3000, [&] { return RpmShows(w, 2, 0); }},
        {"1/8 speed, Play", 3000,
         [&] {
             pb->MenuAction(36250)->trigger();
             pb->ToolButton(PB::kCmdPlay)->trigger();
             watch.start();
             return pb->Playing();
         }},
        {"eight samples played", 15000,
         [&] {
             if (pb->Cursor().Cursor() < 8) return false;
             record();
             watch.stop();
             pb->ToolButton(PB::kCmdPause)->trigger();
             return true;
         }},
        {"Run 3's tab", 3000,
         [&] {
             w->SessionTabs()->setCurrentIndex(2);
             cursorAfterTab = pb->Cursor().Cursor();
             titleRun3 = pb->windowTitle().toStdString();
             return RpmShows(w, 3, 0);
         }},
        {"8 x speed, played to the end", 10000,
         [&] {
             if (!pb->Playing() && !pb->Cursor().AtEnd()) {
                 pb->MenuAction(36256)->trigger();
                 pb->ToolButton(PB::kCmdPlay)->trigger();
             }
             if (pb->Playing() || !pb->Cursor().AtEnd()) return false;
             cursorAtEnd = pb->Cursor().Cursor();
             return true;
         }},
        {"a step back shows the last sample", 3000,
         [&] {
             if (cursorBack < 0) {
                 pb->ToolButton(PB::kCmdStepBack)->trigger();
                 cursorBack = pb->Cursor().Cursor();
             }
             if (!RpmShows(w, 3, kSamples - 1)) return false;
             return pb->grab().save(QString::fromStdString(tqtest::ScreenshotFolder() + "/playback-sessions-e2e-end.png"));
         }},
        ClosedStep(w, pb),
    };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    watch.stop();
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    // The menu took the playback to Run 2's first sample, and its title too.
    EXPECT_EQ(cursorAfterMenu, 0);
    // "%s-%d": the log's short path and the session's position.
    EXPECT_NE(titleRun2.find("three runs.log-2"), std::string::npos) << titleRun2;
    EXPECT_EQ(titleRun2.substr(titleRun2.size() - 2), "-2");
    // Every sample once, in order, from the first: none late.
    ExpectPlayedInOrder("Run 2", seen, 8, 8);
    // The tab restarted it on Run 3; played to the end, the cursor rests one
    // past the last sample and a step back shows the last one.
    EXPECT_EQ(cursorAfterTab, 0);
    EXPECT_EQ(titleRun3.substr(titleRun3.size() - 2), "-3");
    EXPECT_EQ(cursorAtEnd, kSamples);
    EXPECT_EQ(cursorBack, kSamples - 1);
}

// Sessions > Run 2 from the menu, then Run 3's tab, while the playback plays
// at 1/8 speed: it goes on playing in each new session from its first
// sample, every sample once and in order, each on the gauges with its value.
// A paused playback stays paused on the session chosen.
TEST(PlaybackSessionsEndToEnd, SwitchingSessionsWhilePlayingPlaysOnInTheNewOne) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqpwreg"), settings("tqpwset"), logs("tqpwlog");
    const std::string path = logs.path() + "/Läufe.log";
    ASSERT_NO_FATAL_FAILURE(WriteThreeRuns(path));
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    tq::CLogGraphDlg* w = nullptr;
    PB* pb = nullptr;
    // Per run (1-3): each new cursor position while that run was shown, and
    // whether the RPM gauge showed that sample's value then.
    int shownRun = 1;
    std::vector<Shown> seen[4];
    QElapsedTimer clock;
    clock.start();
    bool playingAfterMenu = false, playingAfterTab = false, pausedAfterMenu = false, stillPaused = false;
    int pausedCursor = -1;
    std::string titles[4];
    QTimer watch;
    watch.setInterval(20);
    auto record = [&] {
        const int c = pb->Cursor().Cursor();
        std::vector<Shown>& s = seen[shownRun];
        if (!s.empty() && s.back().position == c) return;
        s.push_back({c, clock.elapsed(), RpmShows(w, shownRun, c)});
    };
    QObject::connect(&watch, &QTimer::timeout, record);
    // The session chosen while playing: what the playback does at once.
    auto switched = [&](int run, bool* playing) {
        shownRun = run;
        record();
        *playing = pb->Playing();
        titles[run] = pb->windowTitle().toStdString();
        return tq::GetSessionIndex(w->CurrentSession()) == run - 1;
    };

    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
        tqtest::DroppedLogStep(w, path),
        {"File > Playback..., 1/8 speed, Play", 5000,
         [&] {
             if (!tq::PlaybackOf(w) && !Choose(w->MenuBar(), tq::kCmdPlaybackMenu)) return false;
             pb = dynamic_cast<PB*>(tq::PlaybackOf(w));
             if (!pb) return false;
             pb->MenuAction(36250)->trigger();
             pb->ToolButton(PB::kCmdPlay)->trigger();
             watch.start();
             return pb->Playing();
         }},
        {"Run 1 plays to its third sample", 10000, [&] { return pb->Cursor().Cursor() >= 2; }},
        {"Sessions > Run 2 from the menu while it plays", 3000,
         [&] { return Choose(w->MenuBar(), tq::kSessionMenuBase + 2) && switched(2, &playingAfterMenu); }},
        {"Run 2 plays on to its fifth sample", 10000, [&] { return pb->Cursor().Cursor() >= 4; }},
        {"Run 3's tab while it plays", 3000,
         [&] {
             w->SessionTabs()->setCurrentIndex(2);
             return switched(3, &playingAfterTab);
         }},
        {"Run 3 plays on to its fifth sample, Pause", 10000,
         [&] {
             if (pb->Cursor().Cursor() < 4) return false;
             record();
             watch.stop();
             pb->ToolButton(PB::kCmdPause)->trigger();
             return pb->Paused();
         }},
        {"Sessions > Run 1 from the menu while paused", 3000,
         [&] {
             if (!Choose(w->MenuBar(), tq::kSessionMenuBase + 1)) return false;
             pausedAfterMenu = pb->Paused() && !pb->Playing();
             pausedCursor = pb->Cursor().Cursor();
             titles[1] = pb->windowTitle().toStdString();
             return tq::GetSessionIndex(w->CurrentSession()) == 0;
         }},
        {"the gauges show Run 1 where it rests", 3000,
         [&] {
             if (!RpmShows(w, 1, pausedCursor)) return false;
             stillPaused = pb->Paused() && !pb->Playing() && pb->Cursor().Cursor() == pausedCursor;
             return true;
         }},
        ClosedStep(w, pb),
    };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    watch.stop();
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    EXPECT_TRUE(playingAfterMenu);
    EXPECT_TRUE(playingAfterTab);
    for (int r : {2, 3}) {
        SCOPED_TRACE("Run " + std::to_string(r));
        ExpectPlayedInOrder(r == 2 ? "Run 2" : "Run 3", seen[r], 4, 5);
        EXPECT_EQ(titles[r].substr(titles[r].size() - 2), "-" + std::to_string(r)) << titles[r];
    }
    // Paused, the playback moved to Run 1's first sample and stayed paused there.
    EXPECT_TRUE(pausedAfterMenu);
    EXPECT_EQ(pausedCursor, 0);
    EXPECT_TRUE(stillPaused);
    EXPECT_EQ(titles[1].substr(titles[1].size() - 2), "-1");
}
