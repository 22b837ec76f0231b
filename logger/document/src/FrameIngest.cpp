// The road of one realtime frame through the document: math channels are
// computed into it (IngestFrame, acquisition thread, under the lock), then
// the recorder stores it as one sample of a session (AppendFrame,
// RecordFrame; no lock, readers stay below `displayed`).

#include "document/AcquisitionState.h"
#include "document/LogDocument.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tq {

namespace {

inline int Low7(uint8_t status) { return status & 0x7F; }
inline int TopCode(const CChannel& c) { return std::clamp(int(c.steps), 1, CChannel::kTableSize) - 1; }

} // namespace

int MathValueToCode(const CChannel& c, double v) {
    const double lo = c.rangeMin, hi = c.rangeMax;
    if (std::isnan(v) || !(hi != lo) || !std::isfinite(hi - lo)) return 0;
    v = std::clamp(v, std::min(lo, hi), std::max(lo, hi));
    const double code = double(TopCode(c)) * (v - lo) / (hi - lo);
    return std::clamp(int(code), 0, TopCode(c));
}

IFrameCalculator* CLogDocument::LiveCalculator(CChannel& c) {
    if (c.formulaDirty) {
        c.calculator.reset();
        c.formulaDirty = 0;
    }
    if (!c.calculator) {
        IFormulaEngine* engine = Services().formulas;
        if (!engine) return nullptr;
        std::unique_ptr<IFrameCalculator> calc = engine->CreateRealtime(*this);
        if (!calc) return nullptr;
        // A formula naming a channel the start-up set lacks waits for the
        // chain's channel set (the rebuild a chain notice brings) and is
        // compiled again with every frame until then; only what is missing
        // after it is told.
        const bool chainMayChange = Acquisition().chainNoticeWaiting.load() != 0;
        if (calc->SetFormula(c.formula, chainMayChange) == FormulaCompile::NamesMissing) return nullptr;
        // A formula that does not compile stays as it is and evaluates to nothing (code 0).
        c.calculator = std::move(calc);
        c.formulaDirty = 0;
    }
    return c.calculator.get();
}

void CLogDocument::IngestFrame(znx::SampleFrame& frame) {
    znx::SampleFrame copy = frame;
    std::lock_guard<std::recursive_mutex> guard(lock);

    for (int i = 0; i < kAnalogChannelSlots; ++i) {
        CChannel* c = Analog(i);
        if (!c) continue;
        znx::SampleSlot& s = copy.slots[i];
        const int top = TopCode(*c);
        const int low = Low7(s.status);
        if (low == znx::kStatusOxygen)
            s.value = int16_t(top);
        else if ((low == znx::kStatusLambda || low == znx::kStatusPlain) && s.value > top)
            s.value = int16_t(top);

        if (c->kind != znx::kKindMath) continue;
        // Formulas see the new codes of math channels in lower slots and the
        // clamped incoming values of every other slot.
        s.value = 0;
        s.state = 0;
        frame.slots[i].status = znx::kStatusPlain;
        if (IFrameCalculator* calc = LiveCalculator(*c)) {
            s.value = int16_t(MathValueToCode(*c, calc->EvaluateFrame(copy, i)));
            s.status = znx::kStatusPlain;
        }
        frame.slots[i].value = s.value;
        frame.slots[i].state = 0;
    }

    for (int j = 0; j < kBitChannelSlots; ++j) {
        CChannel* c = Bit(j);
        if (!c || !c->hasFormula || c->stoichRatio != CChannel::kMathBitMarker) continue;
        znx::SampleSlot& s = copy.slots[znx::kBitSlotBase + j];
        int32_t on = 0;
        if (IFrameCalculator* calc = LiveCalculator(*c)) {
            const double v = calc->EvaluateFrame(copy, znx::kBitSlotBase + j);
            on = (!std::isnan(v) && v != 0.0) ? 1 : 0;
        }
        s.state = on;
        s.status = znx::kStatusPlain;
        frame.slots[znx::kBitSlotBase + j].status = znx::kStatusPlain;
        frame.slots[znx::kBitSlotBase + j].state = on;
    }
}

bool CLogDocument::AppendFrame(SessionRecord* session, const znx::SampleFrame& frame, int force) {
    if (!session || !(Acquisition().recording.load() || force)) return false;
    const int n = session->count;
    if (n < 0 || n >= kMaxSessionSamples) return false;

    for (int i = 0; i < kAnalogChannelSlots; ++i) {
        CChannel* c = Analog(i);
        if (!c || !session->HasSlot(i)) continue;
        RawArray& a = *session->raw[size_t(i)];
        if (size_t(n) >= a.size()) continue;
        const znx::SampleSlot& s = frame.slots[i];
        const int low = Low7(s.status);
        const int top = TopCode(*c);

        // Gap filling joins fresh values of one straight run of writes only:
        // a new session or a rewound ring starts over.
        if (c->lastWrittenSample != n - 1 || c->lastFreshSample >= n) c->lastFreshSample = -1;
        c->lastWrittenSample = n;

        int code = 0;
        if (low == znx::kStatusOxygen) {
            code = top;
        } else if (low == znx::kStatusLambda || low == znx::kStatusPlain) {
            code = std::clamp(int(s.value), 0, top);
            const bool fresh = (s.status & znx::kStatusRepeatedMark) == 0;
            const int last = c->lastFreshSample;
            if (last == -1) {
                c->lastFreshSample = n;
            } else if (s.status == znx::kStatusPlain && n - last > 1 && size_t(last) < a.size()) {
                // Samples the source only repeated become the line between the two fresh codes.
                const double start = a[size_t(last)];
                const double step = (double(code) - start) / double(n - last);
                double acc = start;
                for (int k = last + 1; k < n; ++k) {
                    acc += step;
                    a[size_t(k)] = int16_t(acc + 0.5);
                }
            }
            if (fresh) c->lastFreshSample = n;
        }
        a[size_t(n)] = int16_t(code);
    }

    if (size_t(n) < session->bitMasks.size()) {
        uint32_t word = 0;
        for (int j = 0; j < kBitChannelSlots; ++j) {
            const znx::SampleSlot& s = frame.slots[znx::kBitSlotBase + j];
            if (Bit(j) && Low7(s.status) == znx::kStatusPlain && s.state != 0) word |= 1u << j;
        }
        session->bitMasks[size_t(n)] = word;
    }
    if (size_t(n) < session->flags.size()) session->flags[size_t(n)] = 0;
    if (size_t(n) < session->comments.size()) session->comments[size_t(n)].reset();
    return true;
}

RecordOutcome RecordFrame(CLogDocument& doc, SessionRecord* session, const znx::SampleFrame& frame) {
    RecordOutcome out;
    if (!session) return out;
    AcquisitionState& acq = Acquisition();
    if (IRealtimeTrigger* trigger = acq.trigger.load()) {
        // A trigger that removed itself during the call lets the frame through.
        if (trigger->Check(doc, *session, frame) == 0 && acq.trigger.load() != nullptr) return out;
    }
    if (!doc.AppendFrame(session, frame, 0)) return out;
    session->count += 1;
    out.stored = true;
    out.becameFull = session->count == kMaxSessionSamples;
    if (session->startTime == 0) session->startTime = uint32_t(std::time(nullptr));
    return out;
}

} // namespace tq
