/*
 * Plays a log back at a chosen speed. A speed code maps to a sample period: codes of 2 or more
 * divide it and negative codes multiply it. PlaybackTimer runs a thread that sleeps about one
 * period per cycle, asks PlaybackTicker how many periods are due and posts that count to its
 * callback. PlaybackCursor turns those counts into steps over the view's samples. It can step over
 * flagged samples only, and it loops or pauses at the end. After each step it refreshes the graph
 * cursor, scroll position, play position and gauges.
 */
#include "dashboard/Playback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace tq::dash {

const std::array<PlaybackSpeed, 7>& PlaybackSpeeds() {
    // The first number of each entry is a string or command id; the last is the speed code passed
    // to PlaybackPeriodMicros.
    static const std::array<PlaybackSpeed, 7> speeds = {{{36250, "1/8 speed", -8},
                                                         {36251, "1/4 speed", -4},
                                                         {36252, "1/2 speed", -2},
                                                         {36253, "Normal speed", 1},
                                                         {36254, "2 x speed", 2},
                                                         {36255, "4 x speed", 4},
                                                         {36256, "8 x speed", 8}}};
    return speeds;
}

int PlaybackPeriodMicros(int code) {
    if (code >= 2) return kSamplePeriodMicros / code;
    if (code == 1) return kSamplePeriodMicros;
    // Code 0 is treated as normal speed; code -4 gives four periods, a quarter of normal speed.
    return (code == 0 ? 1 : -code) * kSamplePeriodMicros;
}

// Rounds to the nearest millisecond: a 12500 microsecond period sleeps 13 ms.
int PlaybackSleepMs(int code) { return (PlaybackPeriodMicros(code) + 500) / 1000; }

void PlaybackTicker::Restart(uint32_t nowMs, int code) {
    m_code = code;
    m_start = nowMs;
    m_accounted = 0;
    // The period is kept in fractional milliseconds so that rounding in the sleep does not build
    // up across cycles.
    m_periodMs = PlaybackPeriodMicros(code) * 0.001;
    m_sleepMs = PlaybackSleepMs(code);
}

int PlaybackTicker::Due(uint32_t nowMs) {
    // Whole periods since the last restart that were not yet handed out. A
    // cycle always hands out one: its sleep is the period rounded, and a
    // sleep a little short of the period must not leave a cycle empty (the
    // sample would come a whole cycle late and the next cycle post two).
    // The surplus is booked as handed out, so late cycles catch up only by
    // what is really missing.
    const double elapsed = double(uint32_t(nowMs - m_start)) - m_accounted;
    // With a 12.5 ms period, a wake at 13 ms hands out 1 and books 12.5; a wake at 40 ms then
    // finds 27.5 unbooked and hands out 2.
    const int due = elapsed < m_periodMs ? 1 : int(std::floor(elapsed / m_periodMs));
    m_accounted += due * m_periodMs;
    return due;
}

namespace {
class SteadyClock final : public PlaybackClock {
public:
    uint32_t NowMs() override {
        using namespace std::chrono;
        // Truncated to 32 bits; Due subtracts in unsigned arithmetic, so a wrap of this count
        // still gives the right elapsed time.
        return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};
} // namespace

PlaybackClock& SystemPlaybackClock() {
    static SteadyClock clock;
    return clock;
}

PlaybackTimer::PlaybackTimer(PlaybackClock& clock, std::function<void(int)> post)
    : m_clock(clock), m_post(std::move(post)) {}

PlaybackTimer::~PlaybackTimer() { Stop(); }

void PlaybackTimer::Start() {
    // The mutex keeps Start and Stop from overlapping. A thread left over from an earlier run is
    // joined before a new one starts.
    std::lock_guard<std::mutex> lock(m_startStop);
    if (m_run.load()) return;
    if (m_thread.joinable()) m_thread.join();
    m_run.store(1);
    m_thread = std::thread([this] { Body(); });
}

void PlaybackTimer::Stop() {
    std::lock_guard<std::mutex> lock(m_startStop);
    // The thread checks the flag after each sleep, so Stop can wait up to one sleep before the
    // join returns.
    m_run.store(0);
    if (m_thread.joinable()) m_thread.join();
}

void PlaybackTimer::Body() {
    PlaybackTicker ticker;
    int speed = 0;
    while (m_run.load()) {
        // A speed change restarts the ticker so elapsed time is counted from the change, not at
        // the old period.
        if (const int now = m_speed.load(); now != speed) {
            speed = now;
            ticker.Restart(m_clock.NowMs(), speed);
        }
        m_clock.SleepMs(ticker.SleepMs());
        // A stop during the sleep posts nothing more.
        if (!m_run.load()) break;
        // m_post runs on the timer thread, with the number of samples to advance.
        if (const int due = ticker.Due(m_clock.NowMs())) m_post(due);
    }
}

// ------------------------------------------------------------------ cursor

PlaybackCursor::StepResult PlaybackCursor::Step(int n) {
    // n below zero steps one sample back, n above zero steps n samples forward, and zero only
    // refreshes the current sample.
    const int count = m_view.Count();
    if (count <= 0) return StepResult::Nothing;
    bool jumped = false;
    if (n < 0) {
        m_atEnd = false;
        // Going back from sample 0 wraps to the last sample; from the end position the step lands
        // on the last sample.
        m_cursor = m_cursor <= 0 ? count - 1 : std::min(m_cursor, count) - 1;
        m_view.SetGraphCursor(m_cursor);
        if (m_flaggedOnly && !m_view.Flagged(m_cursor)) {
            StepBackFlagged();
            jumped = true;
        }
    } else if (n > 0) {
        // A forward step at the end stays paused unless looping is on.
        if (m_atEnd && !m_loop) return StepResult::EndPaused;
        m_atEnd = false;
        while (n > 0) {
            const int from = m_cursor;
            // The cursor can reach count, one past the last sample, which marks the end.
            m_cursor = std::min(from + 1, count);
            if (m_cursor < count) {
                m_view.SetGraphCursor(m_cursor);
                if (m_flaggedOnly && !m_view.Flagged(m_cursor)) {
                    StepForwardFlagged();
                    jumped = true;
                }
            }
            if (m_cursor >= count) {
                if (m_loop) {
                    // Looping restarts at the loop start (the first flagged sample in flagged-only
                    // mode) and drops the rest of the steps.
                    m_cursor = m_loopStart;
                    break;
                }
                // The cursor rests one past the last sample, so that a step
                // back shows the last (flagged) sample; the graph's cursor
                // and a refresh stay on the last sample reached.
                m_atEnd = true;
                m_cursor = count;
                m_endSample = std::clamp(from, 0, count - 1);
                m_view.SetGraphCursor(m_endSample);
                m_view.ScrollToSample(m_endSample);
                return StepResult::EndPaused;
            }
            --n;
        }
    }
    if (m_atEnd) {
        // A refresh at the end shows the last sample reached.
        const int last = std::min(m_endSample, count - 1);
        m_view.ShowPlayPosition(last);
        m_view.FeedGauges(last);
        return StepResult::Shown;
    }
    // A jump to a flagged sample has already scrolled, so only ordinary steps go through the
    // one-pixel scroll test.
    if (!jumped) ScrollTest();
    m_view.ShowPlayPosition(m_cursor);
    m_view.FeedGauges(m_cursor);
    return StepResult::Shown;
}

void PlaybackCursor::ScrollTest() {
    // Scrolls only once the cursor has moved at least one pixel from the last scroll: at 0.25
    // pixels per sample, every fourth sample.
    if (std::abs(m_cursor - m_lastScrolled) * m_view.PixelsPerSample() >= 1.0f) {
        m_view.ScrollToSample(m_cursor);
        m_lastScrolled = m_cursor;
    }
}

void PlaybackCursor::StepForwardFlagged() {
    if (m_flaggedOnly) {
        const int count = m_view.Count();
        // Searches forward from the cursor itself, so a flagged cursor stays put; with none found
        // the cursor ends at count.
        int i = m_cursor;
        while (i < count && !m_view.Flagged(i)) ++i;
        m_cursor = std::min(i, count);
    }
    m_view.ScrollToSample(m_cursor);
}

void PlaybackCursor::StepBackFlagged() {
    if (m_flaggedOnly) {
        const int count = m_view.Count();
        auto search = [this](int from) {
            int i = from;
            while (i > 0 && !m_view.Flagged(i)) --i;
            return i;  // 0: not found (sample 0 is not tested)
        };
        const int found = search(m_cursor);
        // With no flagged sample before the cursor, playback without looping moves one sample
        // forward again; with looping the search restarts from the last sample.
        if (found > 0) m_cursor = found;
        else if (!m_loop) m_cursor = std::min(m_cursor + 1, count - 1);
        else m_cursor = search(count - 1);
    }
    m_view.ScrollToSample(m_cursor);
}

int PlaybackCursor::SetFlaggedOnly(bool on) {
    // The cursor is borrowed for the search from sample 0 and then restored, so only the loop
    // start changes.
    const int keep = m_cursor;
    m_flaggedOnly = on;
    m_cursor = 0;
    StepForwardFlagged();
    m_loopStart = m_cursor >= m_view.Count() ? 0 : m_cursor;
    m_cursor = keep;
    return m_loopStart;
}

void PlaybackCursor::StartAtCursor(bool anyFlagged) {
    const int count = m_view.Count();
    m_atEnd = false;
    // Playback starts at the first visible sample, kept in m_start so that Stop returns there.
    m_cursor = m_start = std::clamp(m_view.FirstVisible(), 0, std::max(0, count - 1));
    if (count <= 0) return;
    m_flaggedOnly = anyFlagged;
    StepForwardFlagged();
    // With no flagged sample after the start, the search begins again from sample 0; with none at
    // all the cursor falls back to 0.
    if (m_cursor >= count) {
        m_cursor = 0;
        StepForwardFlagged();
    }
    if (m_cursor >= count) m_cursor = 0;
    m_view.SetGraphCursor(m_cursor);
    m_loopStart = m_cursor;
    // A zero step shows the start sample on the graph and gauges without moving.
    Step(0);
}

void PlaybackCursor::Stop() {
    m_atEnd = false;
    m_cursor = m_start;
    m_view.SetFirstVisible(m_start);
    m_view.SetGraphCursor(m_start);
    m_view.ShowPlayPosition(m_start);
}

void PlaybackCursor::MoveTo(int sample) {
    const int count = m_view.Count();
    if (count <= 0) return;
    m_atEnd = false;
    // The scroll mark is set to the new sample, so the refresh does not scroll the view.
    m_cursor = m_lastScrolled = std::clamp(sample, 0, count - 1);
    m_view.SetGraphCursor(m_cursor);
    Step(0);
}

} // namespace tq::dash
