#pragma once
// The realtime log trigger: a triggered recording starts by itself once a
// start condition has held for a while, keeps a pre-record stretch before
// that moment, and stops after a stop condition has held plus a post-record
// stretch. The trigger runs frame by frame on the acquisition thread inside
// the recording step; its settings live in the settings key.

#include "document/Services.h"
#include "formula/FormulaCalculator.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tq {

class CLogDocument;
struct SessionRecord;

// "AutoTrigger": 28 bytes, little-endian. The markers only tell whether
// "AutoTrigStrt" / "AutoTrigEnd" hold a condition.
struct TriggerSettings {
    float preRecord = 0;        // seconds, 0-300
    float startPersistence = 0; // seconds
    float postRecord = 0;       // seconds, 0-300
    float stopPersistence = 0;  // seconds
    uint32_t startMarker = 0;
    uint32_t stopMarker = 0;
    int32_t autoRetrigger = 0;  // 1 on
};
static_assert(sizeof(TriggerSettings) == 28, "TriggerSettings is the 28-byte AutoTrigger value");

constexpr int kTriggerSettingsBytes = 28;
constexpr float kMaxPrePostSeconds = 300.0f;
constexpr double kTriggerSamplesPerSecond = 12.20703125;

std::array<uint8_t, kTriggerSettingsBytes> EncodeTriggerSettings(const TriggerSettings& s);
TriggerSettings DecodeTriggerSettings(const uint8_t* bytes);

// The settings with the two condition texts (empty: none).
struct TriggerConfig {
    TriggerSettings settings;
    std::string startCondition;
    std::string stopCondition;
};
// Reads "AutoTrigger", "AutoTrigStrt" and "AutoTrigEnd"; a missing key or
// value leaves everything 0 and empty.
TriggerConfig LoadTriggerConfig();
// Stores the record and the texts that are present; the markers follow the
// texts. False when the settings key cannot be written.
bool StoreTriggerConfig(const TriggerConfig& config);

// trunc(seconds x 12.207): samples of a time; negative or unreadable gives 0,
// a huge one is held at a count no session reaches.
int TriggerSamples(float seconds);

// What the trigger asks of the realtime log window once its post-record
// time is over. Both are called on the acquisition thread and must only
// hand the work over to the user-interface thread.
class ITriggerCommands {
public:
    virtual ~ITriggerCommands() = default;
    virtual void StopRecording() = 0;
    virtual void RecordTriggeredSession() = 0;
};

class CRealtimeTrigger final : public IRealtimeTrigger {
public:
    enum class State { Armed = 1, WaitingForStart = 2, Triggered = 3, Recording = 4, PostRecord = 5 };

    // Compiles both conditions against the live document; one that does not
    // compile is dropped with the parser's message. Without any valid
    // condition HasCondition() is false and the creator records untriggered.
    CRealtimeTrigger(CLogDocument& live, const TriggerConfig& config, ITriggerCommands* commands);
    ~CRealtimeTrigger() override;

    bool HasCondition() const { return m_startValid || m_stopValid; }
    bool HasStartCondition() const { return m_startValid; }
    bool HasStopCondition() const { return m_stopValid; }
    State state() const { return State(m_state.load()); }
    int ringSize() const { return m_ring; }

    int Check(CLogDocument& doc, SessionRecord& session, const znx::SampleFrame& frame) override;
    bool Waiting() const override;

    // How long the acquisition thread waits for the log window to clear the
    // recording flag after asking it to stop.
    static constexpr int kStopWaitMs = 2000;

private:
    double EvaluateAt(CFormulaCalculator& calc, SessionRecord& session, int sample);
    void UnrollRing(SessionRecord& session);
    // Takes this trigger out of the recording step (it stays owned by its creator).
    void Retire();

    TriggerSettings m_settings;
    ITriggerCommands* m_commands;
    std::unique_ptr<CFormulaCalculator> m_start;
    std::unique_ptr<CFormulaCalculator> m_stop;
    bool m_startValid = false;
    bool m_stopValid = false;

    int m_ring = 0;
    int m_startPersistence = 0;
    int m_postRecord = 0;
    int m_stopPersistence = 0;

    std::atomic<int> m_state{int(State::Armed)};
    int m_startHits = 0;
    int m_ringPos = 0;
    bool m_wrapped = false;
    int m_stopHits = 0;
    int m_postCount = 0;
};

// The one trigger of the program, owned on the user-interface thread. The
// recording step only borrows it through AcquisitionState::trigger, so a
// trigger is deleted only after it has been taken out of the step and the
// acquisition thread has finished any append in progress.
class CRealtimeTriggerSlot {
public:
    // waitForAppendIdle: returns once the acquisition thread is outside the
    // recording step (null in tests that run the step themselves).
    explicit CRealtimeTriggerSlot(std::function<void()> waitForAppendIdle = nullptr)
        : m_waitIdle(std::move(waitForAppendIdle)) {}
    ~CRealtimeTriggerSlot();

    // Replaces any earlier trigger with one made from the stored settings;
    // false (nothing armed) when no condition is usable.
    bool Arm(CLogDocument& live, ITriggerCommands* commands);
    bool Arm(CLogDocument& live, const TriggerConfig& config, ITriggerCommands* commands);
    // Takes the trigger out of the recording step and deletes it.
    void Delete();
    CRealtimeTrigger* trigger() const { return m_trigger.get(); }

private:
    std::function<void()> m_waitIdle;
    std::unique_ptr<CRealtimeTrigger> m_trigger;
};

} // namespace tq
