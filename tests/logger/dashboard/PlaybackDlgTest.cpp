// The playback window offscreen over a scripted log: played to the end on a
// clock that runs as fast as the timer sleeps, gauges fed from the session
// only, and a close while playing that waits for the timer.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "FakeChannels.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/GaugeSetupDlg.h"
#include "dashboard/PlaybackDlg.h"
#include "dashboard/Skin.h"
#include "platform/MessageSink.h"
#include "testsupport/Deadline.h"
#include "testsupport/QtTestApp.h"

using namespace tq::dash;
using namespace tq::dash::test;

namespace {

class RushClock : public PlaybackClock {
public:
    uint32_t NowMs() override { return now.load(); }
    void SleepMs(int ms) override {
        now += uint32_t(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<uint32_t> now{0};
};

class ScriptedLog : public PlaybackOwner {
public:
    explicit ScriptedLog(FakeDocument* doc) : set(doc) {}
    int Count() const override { return 40; }
    bool Flagged(int) const override { return false; }
    int FirstVisible() const override { return first; }
    void SetFirstVisible(int s) override { first = s; }
    float PixelsPerSample() const override { return 2.0f; }
    void SetGraphCursor(int s) override { graphCursor = s; }
    void ScrollToSample(int) override {}
    void ShowPlayPosition(int s) override { shown = s; }
    void FeedGauges(int) override {}
    std::string Title() const override { return "run.log-1"; }
    CGaugeSet* Gauges() override { return &set; }
    bool AnyFlagged() const override { return false; }
    void FillFrame(int sample, znx::SampleFrame* f) override {
        f->slots[0].status = znx::kStatusPlain;  // slot 1 has no samples in this log
        f->slots[0].value = int16_t(10 * sample);
    }
    void MarkModified() override { ++modified; }
    void PlaybackClosed() override { ++closed; }

    CGaugeSet set;
    int first = 5, graphCursor = -1, shown = -1, modified = 0, closed = 0;
};

struct PlaybackDlgFixture : tqtest::AppFirst, ::testing::Test {
    tq::ScriptedMessageSink sink;
    tq::ScopedMessageSink scoped{&sink};
    FakeDocument doc;
    std::unique_ptr<ScriptedLog> log;
    RushClock clock;

    void SetUp() override {
        CurrentSkin() = SkinState();
        doc.Add(0, "RPM", "rpm", 0, 1023);
        doc.Add(1, "Boost", "psi", 0, 1023);
        log = std::make_unique<ScriptedLog>(&doc);
        log->set.SetClock([] { return 1000; });
    }
    void WaitFor(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    GaugeWindowModel* Gauge(const char* name) {
        for (int i = 0; i < log->set.WindowCount(); ++i)
            if (log->set.Window(i)->m_name == name) return log->set.Window(i);
        return nullptr;
    }
};

} // namespace

TEST_F(PlaybackDlgFixture, PlaysToTheEndThroughTheGauges) {
    CPlaybackDlg dlg(log.get(), clock);
    dlg.askNoGauges = [](std::string* name) { name->clear(); return true; };
    dlg.show();
    dlg.OnInitDialog();
    ASSERT_EQ(log->set.WindowCount(), 2);  // defined automatically
    EXPECT_EQ(dlg.windowTitle(), "run.log-1");
    EXPECT_EQ(dlg.Cursor().Cursor(), 5);
    EXPECT_TRUE(dlg.Paused());
    EXPECT_EQ(dlg.SpeedText(), "Normal speed");
    dlg.MenuAction(36256)->trigger();
    EXPECT_EQ(dlg.SpeedCode(), 8);
    EXPECT_EQ(dlg.SpeedText(), "8 x speed");

    dlg.ToolButton(CPlaybackDlg::kCmdPlay)->trigger();
    EXPECT_TRUE(dlg.Playing());
    WaitFor([&] { return !dlg.Playing(); });
    EXPECT_TRUE(dlg.Paused());
    EXPECT_EQ(dlg.Cursor().Cursor(), 40);  // one past the last sample
    EXPECT_EQ(log->graphCursor, 39);
    // Gauges show the session's value; a channel without samples shows no data.
    ASSERT_TRUE(Gauge("RPM") && Gauge("Boost"));
    WaitFor([&] { return Gauge("RPM")->m_value == 390.0f; });
    EXPECT_EQ(Gauge("RPM")->m_inactive, 0);
    EXPECT_FLOAT_EQ(Gauge("RPM")->m_value, 390.0f);
    EXPECT_EQ(Gauge("Boost")->m_inactive, 1);
    EXPECT_FALSE(dlg.ToolButton(CPlaybackDlg::kCmdStepForward)->isEnabled());

    // A step back shows the last sample (count - 1), the next one the one before.
    dlg.ToolButton(CPlaybackDlg::kCmdStepBack)->trigger();
    EXPECT_EQ(dlg.Cursor().Cursor(), 39);
    EXPECT_EQ(log->shown, 39);
    EXPECT_FLOAT_EQ(Gauge("RPM")->m_value, 390.0f);
    dlg.ToolButton(CPlaybackDlg::kCmdStepBack)->trigger();
    EXPECT_EQ(dlg.Cursor().Cursor(), 38);
    WaitFor([&] { return Gauge("RPM")->m_value == 380.0f; });
    EXPECT_FLOAT_EQ(Gauge("RPM")->m_value, 380.0f);

    dlg.ToolButton(CPlaybackDlg::kCmdStop)->trigger();
    EXPECT_TRUE(dlg.Stopped());
    EXPECT_EQ(dlg.Cursor().Cursor(), 5);
    EXPECT_EQ(log->first, 5);
}

TEST_F(PlaybackDlgFixture, ClosingWhilePlayingWaitsForTheTimer) {
    auto dlg = std::make_unique<CPlaybackDlg>(log.get(), clock);
    dlg->askNoGauges = [](std::string* name) { name->clear(); return true; };
    dlg->show();
    dlg->OnInitDialog();
    dlg->MenuAction(36250)->trigger();  // 1/8 speed: the timer sleeps long
    dlg->ToolButton(CPlaybackDlg::kCmdPlay)->trigger();
    EXPECT_TRUE(dlg->Playing());
    dlg->close();
    EXPECT_FALSE(dlg->Playing());
    EXPECT_EQ(log->closed, 1);
    dlg.reset();
    QApplication::processEvents();  // no tick reaches a deleted window
}

TEST_F(PlaybackDlgFixture, TheDashboardsKeysAndTheGaugeTip) {
    CPlaybackDlg dlg(log.get(), clock);
    dlg.askNoGauges = [](std::string* name) { name->clear(); return true; };
    dlg.show();
    dlg.OnInitDialog();
    ASSERT_EQ(log->set.WindowCount(), 2);
    auto key = [&dlg](const char* keys) -> QAction* {
        for (QAction* a : dlg.actions())
            if (a->shortcut() == QKeySequence(QString::fromLatin1(keys))) return a;
        return nullptr;
    };
    // The arrows move the selected gauge; Ctrl+R marks every gauge for a reset; Del deletes the selected one.
    ASSERT_TRUE(key("Right") && key("Ctrl+R") && key("Del"));
    key("Del")->trigger();  // nothing selected: nothing to delete
    EXPECT_EQ(log->set.WindowCount(), 2);
    EXPECT_EQ(log->modified, 0);
    GaugeWindowModel* boost = Gauge("Boost");
    boost->m_selected = 1;
    const int left = boost->WindowRect().left;
    key("Right")->trigger();
    EXPECT_EQ(Gauge("Boost")->WindowRect().left, left + 1);
    Gauge("RPM")->m_resetMinMax = 0;
    key("Ctrl+R")->trigger();
    EXPECT_EQ(Gauge("RPM")->m_resetMinMax, 1);
    key("Del")->trigger();
    EXPECT_EQ(log->set.WindowCount(), 1);
    EXPECT_EQ(Gauge("Boost"), nullptr);
    EXPECT_EQ(log->modified, 1);

    // The pointer resting on a gauge without a button held: its tip waits to show.
    GaugeWindowModel* rpm = Gauge("RPM");
    ASSERT_NE(rpm, nullptr);
    rpm->m_showMinMax = 1;
    const GRect r = rpm->WindowRect();
    const QPoint on((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QMouseEvent move(QEvent::MouseMove, on, dlg.Panel()->mapToGlobal(on), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.Panel(), &move);
    EXPECT_TRUE(dlg.Tip()->Tracking());
    EXPECT_EQ(dlg.Tip()->Text().rfind("min ", 0), 0u) << dlg.Tip()->Text();
    QMouseEvent away(QEvent::MouseMove, QPoint(1, 1), dlg.Panel()->mapToGlobal(QPoint(1, 1)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(dlg.Panel(), &away);
    EXPECT_FALSE(dlg.Tip()->Tracking());
}

// Gauge windows made anew while the playback rests show the cursor's sample
// once drawn, whatever made them, not grey faces until the next step.
TEST_F(PlaybackDlgFixture, RebuiltGaugesShowTheRestingCursorsSample) {
    CPlaybackDlg dlg(log.get(), clock);
    dlg.askNoGauges = [](std::string* name) { name->clear(); return true; };
    dlg.runGaugeSetup = [](CGaugeSetupDlg& setup) {
        setup.accept();
        return setup.result();
    };
    dlg.show();
    dlg.OnInitDialog();
    auto rpmShown = [&] {
        GaugeWindowModel* g = Gauge("RPM");
        return g && g->m_inactive == 0 && g->m_value == 50.0f;  // the sample at the cursor, 5
    };
    WaitFor(rpmShown);
    ASSERT_TRUE(rpmShown());
    const struct {
        const char* what;
        bool edit;  // a gauge command: the log has changed
        std::function<void()> act;
    } cases[] = {
        {"Delete gauge", true,
         [&] {
             Gauge("Boost")->m_selected = 1;
             dlg.OnCommand(kCmdDeleteGauge);
         }},
        {"Add new gauge", true, [&] { dlg.OnCommand(kCmdAddGauge); }},
        {"Edit gauge", true,
         [&] {
             Gauge("RPM")->m_selected = 1;
             dlg.OnCommand(kCmdEditGauge);
         }},
        {"a channel of the log deleted", false, [&] { dlg.OnChannelChanged("Boost"); }},
        {"rebuilt after a skin change", false, [&] { dlg.RebuildGauges(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int modified = log->modified;
        c.act();
        EXPECT_TRUE(dlg.Paused());
        WaitFor(rpmShown);
        EXPECT_TRUE(rpmShown());
        EXPECT_EQ(log->modified, modified + (c.edit ? 1 : 0));
    }
    EXPECT_EQ(Gauge("Boost"), nullptr);
    EXPECT_EQ(dlg.Cursor().Cursor(), 5);
    if (const char* dir = std::getenv("TRAKMERE_BINARY_DIR"))
        dlg.grab().save(QString::fromLatin1(dir) + QStringLiteral("/playback-rebuilt-paused.png"));
}

// The log window scrolled to another sample: playback shows it and goes on from there.
TEST_F(PlaybackDlgFixture, PlaysOnFromWhereTheLogWasScrolled) {
    CPlaybackDlg dlg(log.get(), clock);
    dlg.askNoGauges = [](std::string* name) { name->clear(); return true; };
    dlg.show();
    dlg.OnInitDialog();
    dlg.PlayFrom(20);
    EXPECT_EQ(dlg.Cursor().Cursor(), 20);
    EXPECT_EQ(log->graphCursor, 20);
    EXPECT_EQ(log->shown, 20);
    WaitFor([&] { return Gauge("RPM")->m_value == 200.0f; });
    EXPECT_FLOAT_EQ(Gauge("RPM")->m_value, 200.0f);
    dlg.ToolButton(CPlaybackDlg::kCmdStepForward)->trigger();
    EXPECT_EQ(dlg.Cursor().Cursor(), 21);
    // Past the end it rests on the last sample; Stop still returns to where playback started.
    dlg.PlayFrom(400);
    EXPECT_EQ(dlg.Cursor().Cursor(), 39);
    EXPECT_FALSE(dlg.ToolButton(CPlaybackDlg::kCmdStepForward)->isEnabled());
    dlg.ToolButton(CPlaybackDlg::kCmdStop)->trigger();
    EXPECT_EQ(dlg.Cursor().Cursor(), 5);
}

namespace {

// A clock whose sleeps end only when the test lets them: the timer posts
// exactly as many ticks as the test allows.
class GateClock : public PlaybackClock {
public:
    uint32_t NowMs() override { return now.load(); }
    void SleepMs(int ms) override {
        std::unique_lock<std::mutex> lock(m);
        ++entered;
        cv.notify_all();
        cv.wait(lock, [this] { return open || permits > 0; });
        if (!open) --permits;
        now += uint32_t(ms);
    }
    // Lets n more cycles post and waits until the timer sleeps again after them.
    void Allow(int n) {
        std::unique_lock<std::mutex> lock(m);
        granted += n;
        permits += n;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::milliseconds(tqtest::kDeadlineMs), [&] { return entered > granted; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
    std::atomic<uint32_t> now{0};

private:
    std::mutex m;
    std::condition_variable cv;
    int entered = 0, permits = 0, granted = 0;
    bool open = false;
};

} // namespace

// Another session shown while playing: playback goes on there from its
// cursor, and ticks counted before the switch do not skip its first samples.
TEST_F(PlaybackDlgFixture, RestartedWhilePlayingPlaysOnWithoutSkipping) {
    GateClock gate;
    {
        CPlaybackDlg dlg(log.get(), gate);
        dlg.askNoGauges = [](std::string* name) { name->clear(); return true; };
        dlg.show();
        dlg.OnInitDialog();
        dlg.ToolButton(CPlaybackDlg::kCmdPlay)->trigger();
        gate.Allow(1);
        WaitFor([&] { return dlg.Cursor().Cursor() == 6; });
        ASSERT_EQ(dlg.Cursor().Cursor(), 6);
        // Three ticks wait in the queue when the other session comes up at its sample 0.
        gate.Allow(3);
        log->first = 0;
        dlg.StartAtCursor();
        EXPECT_EQ(dlg.Cursor().Cursor(), 0);
        QApplication::processEvents();
        EXPECT_EQ(dlg.Cursor().Cursor(), 0);
        EXPECT_TRUE(dlg.Playing());
        EXPECT_TRUE(dlg.ToolButton(CPlaybackDlg::kCmdPlay)->isChecked());
        // Then one sample a tick, in order.
        for (int next = 1; next <= 3; ++next) {
            gate.Allow(1);
            WaitFor([&] { return dlg.Cursor().Cursor() == next; });
            EXPECT_EQ(dlg.Cursor().Cursor(), next);
            EXPECT_EQ(log->shown, next);
        }
        // A paused playback stays paused on the new session's first sample.
        dlg.ToolButton(CPlaybackDlg::kCmdPause)->trigger();
        log->first = 12;
        dlg.StartAtCursor();
        EXPECT_EQ(dlg.Cursor().Cursor(), 12);
        EXPECT_TRUE(dlg.Paused());
        EXPECT_FALSE(dlg.Playing());
        gate.Open();
    }
}
