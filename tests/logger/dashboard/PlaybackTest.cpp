// The play cursor over a scripted session and the timer on a fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "dashboard/Playback.h"

using namespace tq::dash;

namespace {

class FakeView : public PlaybackView {
public:
    int Count() const override { return count; }
    bool Flagged(int s) const override { return flagged.count(s) > 0; }
    int FirstVisible() const override { return firstVisible; }
    void SetFirstVisible(int s) override { firstVisible = s; }
    float PixelsPerSample() const override { return 1.0f; }
    void SetGraphCursor(int s) override { graphCursor = s; }
    void ScrollToSample(int s) override { scrolledTo = s; }
    void ShowPlayPosition(int s) override { shown = s; }
    void FeedGauges(int s) override { fed.push_back(s); }

    int count = 10;
    std::set<int> flagged;
    int firstVisible = 0, graphCursor = -1, scrolledTo = -1, shown = -1;
    std::vector<int> fed;
};

struct CursorFixture : ::testing::Test {
    FakeView view;
    PlaybackCursor cursor{view};
    std::vector<int> Visit(int steps, int n = 1) {
        std::vector<int> out;
        for (int i = 0; i < steps; ++i) {
            if (cursor.Step(n) != PlaybackCursor::StepResult::Shown) break;
            out.push_back(cursor.Cursor());
        }
        return out;
    }
};

} // namespace

TEST_F(CursorFixture, UnflaggedSessionPlaysEverySampleAndPausesOnTheLast) {
    view.firstVisible = 6;
    cursor.StartAtCursor(false);
    EXPECT_EQ(view.fed, std::vector<int>{6});
    EXPECT_EQ(Visit(10), (std::vector<int>{7, 8, 9}));
    EXPECT_TRUE(cursor.AtEnd());
    EXPECT_EQ(cursor.Cursor(), 10);     // one past the last sample
    EXPECT_EQ(view.graphCursor, 9);     // the graph stays on the last one shown
    EXPECT_EQ(cursor.Step(1), PlaybackCursor::StepResult::EndPaused);  // a further play pauses at once
    view.fed.clear();
    cursor.Step(0);  // a refresh at the end shows the last sample, not one past it
    EXPECT_EQ(view.fed, std::vector<int>{9});
    cursor.Step(-1);  // a step back shows the last sample
    EXPECT_EQ(cursor.Cursor(), 9);
    EXPECT_EQ(view.fed.back(), 9);
    cursor.Stop();
    EXPECT_EQ(cursor.Cursor(), 6);
    EXPECT_EQ(view.firstVisible, 6);
}

TEST_F(CursorFixture, LoopContinuesAtTheLoopStart) {
    view.firstVisible = 7;
    cursor.StartAtCursor(false);
    cursor.SetLoop(true);
    EXPECT_EQ(Visit(4), (std::vector<int>{8, 9, 7, 8}));
    // Several samples in one tick (a late cycle or a high speed).
    EXPECT_EQ(cursor.Step(3), PlaybackCursor::StepResult::Shown);
    EXPECT_EQ(cursor.Cursor(), 7);
}

TEST_F(CursorFixture, FlaggedOnlyVisitsFlaggedSamplesAndWrapsToTheFirst) {
    view.flagged = {2, 3, 7};
    view.firstVisible = 8;  // after the last flagged sample: wraps to the first
    cursor.StartAtCursor(true);
    EXPECT_EQ(cursor.Cursor(), 2);
    EXPECT_EQ(cursor.LoopStart(), 2);
    EXPECT_EQ(Visit(5), (std::vector<int>{3, 7}));
    EXPECT_EQ(cursor.Cursor(), 10);  // one past the end; the graph stays on the last flagged sample
    EXPECT_EQ(view.graphCursor, 7);
    cursor.SetLoop(true);
    EXPECT_EQ(Visit(3), (std::vector<int>{2, 3, 7}));

    // Back: flagged samples only, never sample 0.
    EXPECT_EQ(Visit(2, -1), (std::vector<int>{3, 2}));
    cursor.SetLoop(false);
    cursor.Step(-1);
    EXPECT_EQ(cursor.Cursor(), 2);  // nothing earlier: stays
    cursor.SetLoop(true);
    cursor.Step(-1);
    EXPECT_EQ(cursor.Cursor(), 7);  // with loop: from the end
}

TEST_F(CursorFixture, StepBackAtZeroGoesToTheLastSampleAndEmptySessionsDoNothing) {
    cursor.StartAtCursor(false);
    cursor.Step(-1);
    EXPECT_EQ(cursor.Cursor(), 9);
    view.count = 0;
    view.fed.clear();
    cursor.StartAtCursor(false);
    EXPECT_EQ(cursor.Step(1), PlaybackCursor::StepResult::Nothing);
    EXPECT_EQ(cursor.Step(-1), PlaybackCursor::StepResult::Nothing);
    EXPECT_TRUE(view.fed.empty());
}

TEST(PlaybackSpeeds, PeriodsAndSleeps) {
    const int sleeps[] = {655, 328, 164, 82, 41, 20, 10};
    for (size_t i = 0; i < PlaybackSpeeds().size(); ++i)
        EXPECT_EQ(PlaybackSleepMs(PlaybackSpeeds()[i].code), sleeps[i]) << PlaybackSpeeds()[i].text;
    EXPECT_EQ(PlaybackPeriodMicros(-8), 655360);
    EXPECT_EQ(PlaybackPeriodMicros(8), 10240);
}

// Each speed hands out speed x 12.207 samples a second of wall time,
// whatever the sleeps really took.
TEST(PlaybackSpeeds, EverySpeedKeepsRealTime) {
    for (const PlaybackSpeed& s : PlaybackSpeeds()) {
        PlaybackTicker t;
        uint32_t now = 4000000000u;  // the millisecond counter wraps on the way
        t.Restart(now, s.code);
        long long samples = 0;
        const uint32_t span = 600000;  // ten minutes
        for (uint32_t passed = 0; passed < span;) {
            const uint32_t slept = uint32_t(t.SleepMs() + (passed % 7 == 0 ? 5 : 1));  // late now and then
            now += slept;
            passed += slept;
            samples += t.Due(now);
        }
        const double speed = s.code >= 1 ? s.code : 1.0 / -s.code;
        const double expected = speed * (1e6 / tq::dash::kSamplePeriodMicros) * (span / 1000.0);
        EXPECT_NEAR(double(samples), expected, expected * 0.01) << s.text;
    }
}

// Cycles whose sleeps take exactly the sleep time post one sample each, at
// every speed: also where the rounded sleep is shorter than the period (1/8,
// 4 x, 8 x), which must neither start a period late nor post two later. A
// cycle held up by three and a half periods posts the four that are due,
// and the cycles after it one each again.
TEST(PlaybackSpeeds, EveryCyclePostsAtLeastOneAndLateCyclesCatchUp) {
    for (const PlaybackSpeed& s : PlaybackSpeeds()) {
        PlaybackTicker t;
        uint32_t now = 1000;
        t.Restart(now, s.code);
        const double periodMs = PlaybackPeriodMicros(s.code) / 1000.0;
        std::vector<int> posts;
        auto cycle = [&](uint32_t extraMs) {
            now += uint32_t(t.SleepMs()) + extraMs;
            posts.push_back(t.Due(now));
        };
        for (int i = 0; i < 5; ++i) cycle(0);
        cycle(uint32_t(std::lround(3.5 * periodMs)));
        for (int i = 0; i < 20; ++i) cycle(0);
        std::vector<int> expected(26, 1);
        expected[5] = 4;
        EXPECT_EQ(posts, expected) << s.text;
    }
}

TEST(PlaybackTimer, PostsDueSamplesAndIsJoinedOnStop) {
    // A clock that moves only when the timer sleeps.
    class StepClock : public PlaybackClock {
    public:
        uint32_t NowMs() override { return now.load(); }
        void SleepMs(int ms) override {
            now += uint32_t(ms);
            std::this_thread::yield();
        }
        std::atomic<uint32_t> now{0};
    } clock;
    std::mutex m;
    std::condition_variable cv;
    long long total = 0;
    PlaybackTimer timer(clock, [&](int due) {
        std::lock_guard<std::mutex> lock(m);
        total += due;
        cv.notify_all();
    });
    timer.SetSpeed(8);
    timer.Start();
    timer.Start();  // a second play changes nothing
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return total >= 100; });
    }
    timer.Stop();
    EXPECT_FALSE(timer.Running());
    // 8 x speed: about 8 samples per 82 ms of clock.
    EXPECT_NEAR(double(total) / (clock.now.load() / 81.92), 8.0, 0.5);
}
