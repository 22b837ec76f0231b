#pragma once
// Playing a recorded session back through the gauges: the speeds, the
// timer that says how many samples are due, and the play cursor with its
// flagged-only stepping, loop and end. The window around it and the log
// window it follows are reached through PlaybackView.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tq::dash {

constexpr int kSamplePeriodMicros = 81920;

struct PlaybackSpeed {
    int menuId;
    const char* text;
    int code;
};
const std::array<PlaybackSpeed, 7>& PlaybackSpeeds();
constexpr int kNormalSpeedCode = 1;

// Microseconds per sample at a speed code: 2 and above divide, 1 is the
// recording's own period, 0 and below multiply by -code.
int PlaybackPeriodMicros(int code);
// The timer's sleep per cycle, rounded to whole milliseconds.
int PlaybackSleepMs(int code);

// How many samples are due at a clock reading. Counted from the last speed
// change as whole periods, so playback keeps real time whatever the sleeps.
class PlaybackTicker {
public:
    void Restart(uint32_t nowMs, int code);
    int Due(uint32_t nowMs);
    int Code() const { return m_code; }
    int SleepMs() const { return m_sleepMs; }

private:
    uint32_t m_start = 0;
    double m_accounted = 0;
    double m_periodMs = 1;
    int m_sleepMs = 1;
    int m_code = 0;
};

class PlaybackClock {
public:
    virtual ~PlaybackClock() = default;
    virtual uint32_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};
// The steady clock and a real sleep.
PlaybackClock& SystemPlaybackClock();

// The timer thread. It reads only its speed and run words and hands each
// cycle's due samples to `post` (which must only queue them for the
// user-interface thread). Stop and destruction join the thread.
class PlaybackTimer {
public:
    PlaybackTimer(PlaybackClock& clock, std::function<void(int due)> post);
    ~PlaybackTimer();
    PlaybackTimer(const PlaybackTimer&) = delete;
    PlaybackTimer& operator=(const PlaybackTimer&) = delete;

    // Only one thread runs: a start while it runs changes nothing.
    void Start();
    // Ends the thread and waits for it.
    void Stop();
    // Ends the thread at its next cycle without waiting (the user-interface
    // thread pausing from a tick); the next Start or Stop joins it.
    void Halt() { m_run.store(0); }
    bool Running() const { return m_run.load() != 0; }
    void SetSpeed(int code) { m_speed.store(code); }
    int Speed() const { return m_speed.load(); }

private:
    void Body();
    PlaybackClock& m_clock;
    std::function<void(int)> m_post;
    std::atomic<int> m_speed{kNormalSpeedCode};
    std::atomic<int> m_run{0};
    std::thread m_thread;
    std::mutex m_startStop;
};

// What the play cursor needs of the session, the log window and the gauges.
class PlaybackView {
public:
    virtual ~PlaybackView() = default;
    virtual int Count() const = 0;
    virtual bool Flagged(int sample) const = 0;
    virtual int FirstVisible() const = 0;
    virtual void SetFirstVisible(int sample) = 0;
    virtual float PixelsPerSample() const = 0;
    virtual void SetGraphCursor(int sample) = 0;
    virtual void ScrollToSample(int sample) = 0;
    virtual void ShowPlayPosition(int sample) = 0;
    virtual void FeedGauges(int sample) = 0;
};

class PlaybackCursor {
public:
    explicit PlaybackCursor(PlaybackView& view) : m_view(view) {}

    enum class StepResult { Shown, EndPaused, Nothing };
    // n > 0: forward n samples; n < 0: one back; 0: show the cursor again.
    StepResult Step(int n);
    // Playback (re)starts at the graph's first visible sample, or the first
    // flagged sample from there (wrapping) when any sample is flagged.
    void StartAtCursor(bool anyFlagged);
    // The selection changed; the loop start (first flagged sample, or 0).
    int SetFlaggedOnly(bool on);
    // Back to where playback started, graph included.
    void Stop();
    // The log's view was scrolled: the cursor goes on from that sample, shown
    // where it is without scrolling the graph again.
    void MoveTo(int sample);

    // The sample count, one past the last sample, after playing to the end.
    int Cursor() const { return m_cursor; }
    int LoopStart() const { return m_loopStart; }
    bool FlaggedOnly() const { return m_flaggedOnly; }
    bool Loop() const { return m_loop; }
    void SetLoop(bool on) { m_loop = on; }
    bool AtEnd() const { return m_atEnd; }

private:
    void StepForwardFlagged();
    void StepBackFlagged();
    void ScrollTest();

    PlaybackView& m_view;
    int m_cursor = 0;
    int m_start = 0;
    int m_loopStart = 0;
    int m_lastScrolled = -256;
    int m_endSample = 0;  // the last sample reached when playing ended
    bool m_flaggedOnly = false;
    bool m_loop = false;
    bool m_atEnd = false;
};

} // namespace tq::dash
