#include "formula/RealtimeTrigger.h"

#include "settings/Settings.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "platform/ByteCodec.h"
#include "platform/RegistryKey.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace tq {

namespace {

constexpr const char* kSettingsValue = "AutoTrigger";
constexpr const char* kStartValue = "AutoTrigStrt";
constexpr const char* kStopValue = "AutoTrigEnd";
// Conditions are edited in a dialog; anything longer is not one of ours.
constexpr uint32_t kMaxConditionBytes = 1u << 20;
// Beyond any session: a persistence this long simply never completes.
constexpr double kMaxSamples = 1e9;

std::string ReadCondition(const char* value) {
    const auto bytes = ReadSettingBytes(value, kMaxConditionBytes);
    if (!bytes || bytes->empty()) return {};
    const char* p = reinterpret_cast<const char*>(bytes->data());
    return std::string(p, strnlen(p, bytes->size()));
}

} // namespace

std::array<uint8_t, kTriggerSettingsBytes> EncodeTriggerSettings(const TriggerSettings& s) {
    std::array<uint8_t, kTriggerSettingsBytes> b{};
    auto f32 = [&](int at, float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        StoreLE32(&b[size_t(at)], u);
    };
    f32(0, s.preRecord);
    f32(4, s.startPersistence);
    f32(8, s.postRecord);
    f32(12, s.stopPersistence);
    StoreLE32(&b[16], s.startMarker);
    StoreLE32(&b[20], s.stopMarker);
    StoreLE32(&b[24], uint32_t(s.autoRetrigger));
    return b;
}

TriggerSettings DecodeTriggerSettings(const uint8_t* bytes) {
    ByteReader r(bytes, kTriggerSettingsBytes);
    TriggerSettings s;
    s.preRecord = r.f32le();
    s.startPersistence = r.f32le();
    s.postRecord = r.f32le();
    s.stopPersistence = r.f32le();
    s.startMarker = r.u32le();
    s.stopMarker = r.u32le();
    s.autoRetrigger = r.i32le();
    return s;
}

TriggerConfig LoadTriggerConfig() {
    TriggerConfig c;
    const auto record = ReadSettingBytes(kSettingsValue, kTriggerSettingsBytes);
    if (!record || record->size() != size_t(kTriggerSettingsBytes)) return c;
    c.settings = DecodeTriggerSettings(record->data());
    if (c.settings.startMarker) c.startCondition = ReadCondition(kStartValue);
    if (c.settings.stopMarker) c.stopCondition = ReadCondition(kStopValue);
    return c;
}

bool StoreTriggerConfig(const TriggerConfig& config) {
    TriggerSettings s = config.settings;
    s.startMarker = config.startCondition.empty() ? 0 : 1;
    s.stopMarker = config.stopCondition.empty() ? 0 : 1;
    // The record and its texts in one replacement of the key: a kill between
    // them would leave the dialog half applied (a new start condition with
    // the old times, or a marker that names a text never written).
    RegBatch batch;
    if (!config.startCondition.empty()) batch.WriteBinary(kStartValue, SettingTextBytes(config.startCondition));
    if (!config.stopCondition.empty()) batch.WriteBinary(kStopValue, SettingTextBytes(config.stopCondition));
    const auto bytes = EncodeTriggerSettings(s);
    batch.WriteBinary(kSettingsValue, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // A first run has no settings key until the program ends; the trigger's
    // settings are wanted before that.
    return WriteSettings(batch);
}

int TriggerSamples(float seconds) {
    const double n = double(seconds) * kTriggerSamplesPerSecond;
    if (!(n > 0)) return 0;
    return int(std::trunc(std::min(n, kMaxSamples)));
}

// ---------------------------------------------------------------- trigger

CRealtimeTrigger::CRealtimeTrigger(CLogDocument& live, const TriggerConfig& config, ITriggerCommands* commands)
    : m_settings(config.settings), m_commands(commands) {
    auto compile = [&live](const std::string& text) -> std::unique_ptr<CFormulaCalculator> {
        if (text.empty()) return nullptr;
        auto calc = std::make_unique<CFormulaCalculator>(0, 0);
        calc->document = &live;
        calc->SetFormula(text);
        // No session: the run only compiles the condition.
        if (calc->RunSearch() != 0) return nullptr;
        return calc;
    };
    m_start = compile(config.startCondition);
    m_stop = compile(config.stopCondition);
    m_startValid = m_start != nullptr;
    m_stopValid = m_stop != nullptr;
    if (!HasCondition()) return;
    // The ring lives in the session's arrays: never more than 300 s of it.
    m_ring = std::min(TriggerSamples(m_settings.preRecord), TriggerSamples(kMaxPrePostSeconds));
    m_startPersistence = TriggerSamples(m_settings.startPersistence);
    m_postRecord = TriggerSamples(m_settings.postRecord);
    m_stopPersistence = TriggerSamples(m_settings.stopPersistence);
    // Calculators of the acquisition thread hand their messages over.
    if (m_start) m_start->SetQueueMessages(true);
    if (m_stop) m_stop->SetQueueMessages(true);
}

CRealtimeTrigger::~CRealtimeTrigger() = default;

bool CRealtimeTrigger::Waiting() const {
    const int s = m_state.load();
    return s == int(State::Armed) || s == int(State::WaitingForStart);
}

void CRealtimeTrigger::Retire() {
    IRealtimeTrigger* self = this;
    Acquisition().trigger.compare_exchange_strong(self, nullptr);
}

double CRealtimeTrigger::EvaluateAt(CFormulaCalculator& calc, SessionRecord& session, int sample) {
    calc.session = &session;
    calc.SetCurrentSample(sample);
    const double v = calc.Evaluate();
    calc.session = nullptr;
    return v;
}

int CRealtimeTrigger::Check(CLogDocument& doc, SessionRecord& session, const znx::SampleFrame& frame) {
    switch (State(m_state.load())) {
    case State::Armed:
        m_startHits = 0;
        m_ringPos = 0;
        m_wrapped = false;
        if (!m_startValid) {
            m_state = int(State::Triggered);
            return Check(doc, session, frame);
        }
        m_state = int(State::WaitingForStart);
        [[fallthrough]];
    case State::WaitingForStart: {
        const int keep = session.count;
        session.count = m_ringPos;
        doc.AppendFrame(&session, frame, 0);
        session.count = keep;
        const double v = EvaluateAt(*m_start, session, m_ringPos);
        const bool hit = v != 0 && !std::isnan(v);
        m_startHits = hit ? m_startHits + 1 : 0;
        // A ring of 0 or 1 samples keeps nothing.
        if (++m_ringPos >= m_ring) {
            m_ringPos = 0;
            m_wrapped = true;
        }
        if (!hit || m_startHits < m_startPersistence) return 0;
        UnrollRing(session);
        m_state = int(State::Triggered);
        return 1;
    }
    case State::Triggered:
        if (!m_stopValid) {
            // The recording goes on untriggered until it is stopped by hand.
            Retire();
            return 1;
        }
        m_stopHits = 0;
        m_postCount = 0;
        m_state = int(State::Recording);
        return 1;
    case State::Recording: {
        // Written where the recording step writes it again, so that the
        // condition sees this frame's math channels and bits.
        if (!doc.AppendFrame(&session, frame, 0)) return 1;
        const double v = EvaluateAt(*m_stop, session, session.count);
        const bool hit = v != 0 && !std::isnan(v);
        m_stopHits = hit ? m_stopHits + 1 : 0;
        if (hit && m_stopHits >= m_stopPersistence) m_state = int(State::PostRecord);
        return 1;
    }
    case State::PostRecord: {
        if (++m_postCount < m_postRecord) return 1;
        const bool again = m_settings.autoRetrigger == 1;
        Retire();
        AcquisitionState& acq = Acquisition();
        if (m_commands) m_commands->StopRecording();
        // The log window clears the flag once it has stopped; a window that
        // does not answer must not hold the device chain up for ever.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
        while (acq.recording.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (again && m_commands) m_commands->RecordTriggeredSession();
        return 0;
    }
    }
    return 1;
}

void CRealtimeTrigger::UnrollRing(SessionRecord& session) {
    const int r = m_ring;
    if (!m_wrapped || m_ringPos + 1 >= r) {
        // In order already; a ring that wrapped at its last place drops its
        // oldest sample, which sits just behind the kept ones.
        session.count = m_ringPos;
        return;
    }
    // Oldest first: the place after the ring position onward, wrapping, up to
    // the sample before it; the oldest sample (at the position) is dropped.
    // Every per-sample array moves, so bits, flags and notes stay with their samples.
    const int middle = m_ringPos + 1;
    auto rotate = [&](auto& v) {
        if (v.size() >= size_t(r)) std::rotate(v.begin(), v.begin() + middle, v.begin() + r);
    };
    for (auto& a : session.raw)
        if (a) rotate(*a);
    rotate(session.flags);
    rotate(session.bitMasks);
    rotate(session.comments);
    session.count = r - 1;
}

// ---------------------------------------------------------------- slot

CRealtimeTriggerSlot::~CRealtimeTriggerSlot() { Delete(); }

void CRealtimeTriggerSlot::Delete() {
    if (!m_trigger) return;
    IRealtimeTrigger* mine = m_trigger.get();
    Acquisition().trigger.compare_exchange_strong(mine, nullptr);
    if (m_waitIdle) m_waitIdle();
    m_trigger.reset();
}

bool CRealtimeTriggerSlot::Arm(CLogDocument& live, ITriggerCommands* commands) {
    return Arm(live, LoadTriggerConfig(), commands);
}

bool CRealtimeTriggerSlot::Arm(CLogDocument& live, const TriggerConfig& config, ITriggerCommands* commands) {
    Delete();
    auto trigger = std::make_unique<CRealtimeTrigger>(live, config, commands);
    if (!trigger->HasCondition()) return false;
    m_trigger = std::move(trigger);
    Acquisition().trigger.store(m_trigger.get());
    return true;
}

} // namespace tq
