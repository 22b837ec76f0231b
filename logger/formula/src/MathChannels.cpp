// Math channels: a declaration evaluated over every stored session (codes
// over the channel's range), or a channel of the live document whose values
// the acquisition thread computes frame by frame.

#include "formula/FormulaCalculator.h"

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "formula/FormulaMessages.h"
#include "formula/FormulaText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace tq {

// Values for one session or overlay, held until every part has been evaluated so that nothing is
// stored when one fails.
struct CFormulaCalculator::SessionValues {
    SessionRecord* session;
    std::vector<float> values;
};

namespace {

bool IsFormulaBitChannel(const CChannel& c) {
    // Only bit channels whose stoichRatio holds one of these two markers may be overwritten by a
    // bit declaration.
    return c.kind == znx::kKindBit &&
           (c.stoichRatio == CChannel::kMathBitMarker || c.stoichRatio == CChannel::kComputedBitMarker);
}

// Codes 0-1023 over [lo, hi]; values outside are clamped, NaN gives 0.
RawArray ScaleToCodes(const std::vector<float>& values, float lo, float hi, size_t size) {
    // The array is at least as long as the slot's existing one, and samples beyond the values stay
    // 0; with lo 0 and hi 2.5, 1.25 gives trunc(511.5) = 511 and 3 is clamped to 1023.
    RawArray codes(std::max(size, values.size()), 0);
    const double span = double(hi) - double(lo);
    for (size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        if (std::isnan(v)) continue;
        const double c = std::clamp(v, double(lo), double(hi));
        codes[i] = static_cast<int16_t>(std::clamp(std::trunc((c - lo) * 1023.0 / span), 0.0, 1023.0));
    }
    return codes;
}

void StoreCodes(SessionRecord* s, int slot, RawArray codes) {
    // Smoothing is switched off for the slot before the codes replace it.
    SetChannelSmoothing(s, slot, 0, false);
    // The session's unsmoothed copy gets the same codes, padded with 0 to its old length if that
    // was longer.
    if (s->unsmoothed) {
        SessionRecord& u = *s->unsmoothed;
        RawArray copy = codes;
        if (u.raw[size_t(slot)] && u.raw[size_t(slot)]->size() > copy.size()) copy.resize(u.raw[size_t(slot)]->size(), 0);
        u.raw[size_t(slot)] = std::move(copy);
    }
    s->raw[size_t(slot)] = std::move(codes);
}

void StoreBits(SessionRecord* s, int bit, const std::vector<float>& values) {
    // Sessions without bit masks are skipped, and only samples present in both arrays are touched;
    // any nonzero value sets the bit, while zero and NaN clear it.
    if (s->bitMasks.empty()) return;
    const uint32_t mask = 1u << bit;
    for (size_t i = 0; i < values.size() && i < s->bitMasks.size(); ++i) {
        if (values[i] != 0 && !std::isnan(values[i]))
            s->bitMasks[i] |= mask;
        else
            s->bitMasks[i] &= ~mask;
    }
}

// A new math channel in a free slot (64 + bit index for a bit channel); a
// new analog channel is shown first.
void PlaceNewChannel(CLogDocument& doc, int slot, const MathChannelDeclaration& decl, float minimum, float maximum,
                     const std::string& stored) {
    ComputedChannelSpec spec;
    spec.name = decl.name;
    spec.unit = decl.unit;
    spec.min = minimum;
    spec.max = maximum;
    spec.formula = stored;
    spec.isBit = decl.isBit;
    if (decl.isBit) {
        // Bit slots follow the analog ones, so the bit index is the slot minus
        // kAnalogChannelSlots.
        const int bit = slot - kAnalogChannelSlots;
        doc.PlaceBit(bit, CChannel::CreateComputed(bit, spec, true));
    } else {
        doc.PlaceAnalog(slot, CChannel::CreateComputed(slot, spec, true));
        doc.InsertDisplayOrder(slot, 0);
    }
}

} // namespace

void CFormulaCalculator::SetErrorRangeOnName(const std::string& name) {
    // The name is looked for from the current statement on, and the error range is narrowed to it
    // only when it is found before the current error end.
    const size_t at = m_formula.find(name, size_t(std::max(m_statementOffset, 0)));
    if (at != std::string::npos && int(at) < m_errorEnd) {
        m_statementBegin = int(at);
        m_errorEnd = int(at + name.size());
    }
}

int CFormulaCalculator::LocateSlot(const MathChannelDeclaration& decl, bool isBit, const std::string&, int* slot) {
    // A channel with the same name is reused only when it is of the same sort: an analog math or
    // computed channel for an analog declaration, a formula bit channel for a bit one.
    const int found = document->FindChannelIndexByName(decl.name, kAnalogThenBit);
    if (found >= 0) {
        const CChannel* c = document->SlotAt(found);
        const bool analog = found < kAnalogChannelSlots;
        const bool replaceable =
            analog ? (!isBit && (c->kind == znx::kKindMath || c->kind == znx::kKindComputed))
                   : (isBit && IsFormulaBitChannel(*c));
        if (!replaceable) {
            ShowFormulaError(kStrChannelNameInUse);
            SetErrorRangeOnName(decl.name);
            return 1;
        }
        *slot = found;
        return 0;
    }
    // Otherwise the first empty slot of the matching range is taken; the method returns 0 with
    // *slot set, or 1 after showing the message.
    const int first = isBit ? kAnalogChannelSlots : 0;
    const int last = isBit ? kAllChannelSlots : kAnalogChannelSlots;
    for (int i = first; i < last; ++i) {
        if (!document->SlotAt(i)) {
            *slot = i;
            return 0;
        }
    }
    ShowFormulaError(kStrNoRoomForChannel);
    return 1;
}

bool CFormulaCalculator::EvaluateOverSession(SessionRecord* s, const MathChannelDeclaration& decl, bool selectedOnly,
                                             int, bool isBit, SessionValues& out, bool& haveRange, float& lo,
                                             float& hi, ICalculationProgress* progress, int& done) {
    out.session = s;
    // A negative count is treated as no samples.
    const int n = std::max(int32_t(s->count), 0);
    try {
        out.values.assign(size_t(n), 0.0f);
    } catch (const std::bad_alloc&) {
        ShowFormulaError(kStrOutOfMemory);
        return false;
    }
    // The parser reads session, m_sample and m_t, so these are set before each evaluation; the
    // caller restores session afterwards.
    session = s;
    for (int i = 0; i < n; ++i) {
        m_sample = i;
        m_t = i * kSampleSeconds;
        double v = m_parser->Evaluate();
        if (!isBit) {
            // Declared bounds clamp analog values before the values count toward the range and
            // before they are stored.
            if (decl.minimumGiven && v < decl.minimum) v = decl.minimum;
            if (decl.maximumGiven && v > decl.maximum) v = decl.maximum;
            const bool counted = !selectedOnly || (size_t(i) < s->flags.size() && (s->flags[size_t(i)] & kSampleSelected));
            // The range found skips values that cannot be scaled.
            if (counted && std::isfinite(v)) {
                const float f = static_cast<float>(v);
                if (!haveRange) {
                    lo = hi = f;
                    haveRange = true;
                } else {
                    lo = std::min(lo, f);
                    hi = std::max(hi, f);
                }
            }
        }
        out.values[size_t(i)] = static_cast<float>(v);
        // done runs across all sessions, so progress counts toward the total the caller passed to
        // the factory.
        if (progress) progress->Step(++done);
    }
    return true;
}

int CFormulaCalculator::CreateMathChannel(const std::string& declaration, std::string* nameOut, bool isBit) {
    // Returns 0 once values are stored and the channel is updated or placed, or 1 after an error
    // message, leaving the channel and the stored values untouched.
    if (!document) return 1;
    SessionRecord* const current = session;
    // With samples selected from the current session on, only they give the range.
    bool selectedOnly = false;
    for (const SessionRecord* s = current; s && !selectedOnly; s = s->next)
        for (int i = 0; i < s->count && size_t(i) < s->flags.size() && !selectedOnly; ++i)
            selectedOnly = (s->flags[size_t(i)] & kSampleSelected) != 0;

    MathChannelDeclaration decl;
    if (const int id = ParseMathChannelDeclaration(declaration, &decl)) {
        ShowFormulaError(id);
        return 1;
    }
    // The caller's isBit wins over the MC/MB prefix read by the parser.
    decl.isBit = isBit;
    int slot = -1;
    if (LocateSlot(decl, isBit, declaration, &slot)) return 1;

    // Evaluate everything first: a failure or a range that cannot be used
    // leaves the sessions as they were.
    std::vector<SessionValues> computed;
    bool haveRange = false;
    float lo = 0, hi = 0;
    {
        std::unique_ptr<ICalculationProgress> progress;
        if (ICalculationProgressFactory* f = TheFormulaServices().progress)
            progress = f->Create(decl.name, int(std::min<int64_t>(GetTotalSampleCount(document->sessions), INT32_MAX)));
        int done = 0;
        for (SessionRecord* s = document->sessions; s; s = s->next) {
            // Each session is followed by its overlay, if any, in the order that computed is
            // filled.
            for (SessionRecord* part : {s, s->overlay.get()}) {
                if (!part) continue;
                computed.push_back({});
                if (!EvaluateOverSession(part, decl, selectedOnly, slot, isBit, computed.back(), haveRange, lo, hi,
                                         progress.get(), done)) {
                    // session is restored on every way out, because evaluation moves it.
                    session = current;
                    return 1;
                }
            }
        }
    }
    session = current;

    const bool replacing = document->SlotAt(slot) != nullptr;
    // Declared bounds win, then the range found, then 0; sessions with no usable value leave both
    // at 0.
    float minimum = decl.minimumGiven ? decl.minimum : (haveRange ? lo : 0.0f);
    float maximum = decl.maximumGiven ? decl.maximum : (haveRange ? hi : 0.0f);
    // Equal bounds leave no span for scaling: a new channel is refused, and a replaced one is
    // widened by 1, so values that are all 4 give a range of 4 to 5.
    if (!isBit && minimum == maximum) {
        if (!replacing) {
            ShowFormulaError(kStrNoRange);
            return 1;
        }
        maximum = minimum + 1;
    }

    // m_statementBegin and m_errorEnd serve as the declaration's begin and end, so the stored text
    // runs up to this declaration without earlier ones.
    const std::string stored = BuildStoredFormula(m_formula, m_statementBegin, m_errorEnd);
    {
        // All stores and channel changes happen while the document's recursive lock is held.
        std::lock_guard<std::recursive_mutex> guard(document->lock);
        for (SessionValues& sv : computed) {
            if (isBit) {
                StoreBits(sv.session, slot - kAnalogChannelSlots, sv.values);
            } else {
                // The existing raw array's length is passed on so the new codes keep it.
                const size_t size = sv.session->HasSlot(slot) ? sv.session->raw[size_t(slot)]->size() : 0;
                StoreCodes(sv.session, slot, ScaleToCodes(sv.values, minimum, maximum, size));
            }
        }
        if (replacing) {
            CChannel* c = document->SlotAt(slot);
            c->gauge.markType = 0;
            if (isBit) {
                c->kind = znx::kKindBit;
                c->stoichRatio = CChannel::kMathBitMarker;
            } else {
                c->unit = decl.unit;
                // A replaced analog channel gets the new unit and a linear table over the chosen
                // range before it is marked as math.
                c->BuildLinearTable(minimum, maximum);
                c->kind = znx::kKindMath;
            }
            c->formula = stored;
            c->hasFormula = true;
            c->formulaDirty = 1;
        } else {
            PlaceNewChannel(*document, slot, decl, minimum, maximum, stored);
        }
    }
    *nameOut = decl.name;
    // The owner window gets the bit index for bit channels and the slot for analog ones.
    if (ownerLogWindow) ownerLogWindow->OnMathChannelChanged(isBit ? slot - kAnalogChannelSlots : slot, isBit);
    return 0;
}

int CFormulaCalculator::CreateRealtimeMathChannel(const std::string& declaration, std::string* nameOut, bool isBit) {
    if (!document) return 1;
    MathChannelDeclaration decl;
    if (const int id = ParseMathChannelDeclaration(declaration, &decl)) {
        ShowFormulaError(id);
        return 1;
    }
    decl.isBit = isBit;
    // A realtime analog channel has no stored samples to find a range from, so both bounds must be
    // declared.
    if (!isBit && !(decl.minimumGiven && decl.maximumGiven)) {
        ShowFormulaError(kStrNoRange);
        return 1;
    }
    const std::string stored = BuildStoredFormula(m_formula, m_statementBegin, m_errorEnd);
    int slot = -1;
    {
        std::lock_guard<std::recursive_mutex> guard(document->lock);
        // Slot lookup and placing run under the lock, so code that takes the same lock cannot
        // change the slot in between.
        if (LocateSlot(decl, isBit, declaration, &slot)) return 1;
        if (CChannel* c = document->SlotAt(slot)) {
            // An existing analog channel gets a new table only when its unit or bounds differ;
            // otherwise its table is kept.
            if (!isBit && (c->unit != decl.unit || c->rangeMin != decl.minimum || c->rangeMax != decl.maximum)) {
                c->unit = decl.unit;
                const float maximum = decl.maximum == decl.minimum ? decl.minimum + 1 : decl.maximum;
                c->BuildLinearTable(decl.minimum, maximum);
                c->gauge.markType = 0;
            }
            if (isBit) c->gauge.markType = 0;
            else c->kind = znx::kKindMath;
            c->formula = stored;
            c->hasFormula = true;
            c->formulaDirty = 1;
        } else {
            PlaceNewChannel(*document, slot, decl, decl.minimum, decl.maximum, stored);
        }
    }
    *nameOut = decl.name;
    // The dashboard gets the slot, also for bit channels.
    if (dashboard) dashboard->RebuildChannelMenus(slot);
    return 0;
}

// ------------------------------------------------------------------ engine

namespace {

// The calculator of one realtime math channel, run on the acquisition
// thread: its program is executed once (defining constants, variables and
// the channel's own declaration), then its last expression per frame.
class RealtimeChannelCalculator : public IFrameCalculator {
public:
    explicit RealtimeChannelCalculator(CLogDocument& doc) : m_calc(0, 1) {
        m_calc.document = &doc;
        m_calc.SetQueueMessages(true);
    }
    FormulaCompile SetFormula(const std::string& text, bool holdMissingNames) override {
        m_calc.SetFormula(text);
        m_calc.SetHoldUnknownNames(holdMissingNames);
        // The program runs once through EvaluateSessions; holding unknown names is on only for
        // that run, so a held name reports NamesMissing rather than Failed.
        m_ok = m_calc.EvaluateSessions(1) == 0;
        m_calc.SetHoldUnknownNames(false);
        if (m_ok) return FormulaCompile::Ok;
        return m_calc.unknownNameHeld() ? FormulaCompile::NamesMissing : FormulaCompile::Failed;
    }
    double EvaluateFrame(const znx::SampleFrame& frame, int) override {
        // Until a compile succeeds, every frame gives NaN.
        if (!m_ok) return std::numeric_limits<double>::quiet_NaN();
        return m_calc.EvaluateOnFrame(frame);
    }

private:
    CFormulaCalculator m_calc;
    bool m_ok = false;
};

} // namespace

std::unique_ptr<IFrameCalculator> FormulaEngine::CreateRealtime(CLogDocument& owner) {
    return std::make_unique<RealtimeChannelCalculator>(owner);
}

void FormulaEngine::EvaluateSessions(CLogDocument& doc, int, const std::string& formula, double) {
    // Runs the formula once with a throwaway calculator over doc, ignoring the trailing arguments
    // and the result code.
    CFormulaCalculator calc(0, 0);
    calc.document = &doc;
    calc.SetFormula(formula);
    calc.EvaluateSessions(1);
}

} // namespace tq
