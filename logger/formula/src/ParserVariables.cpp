/*
 * Supplies the variables and functions that a formula calculator binds into exprkit expressions:
 * channel traces, chart cell statistics, running and interval areas, and per-session spectrum or
 * slope values. The two factories turn a written name into a TraceVariable or ChartVariable, and
 * each Evaluate reads the calculator's current position: a realtime frame, a session plus sample
 * index, or a chart column and row. Outside realtime, TraceVariable::Evaluate reports each read
 * through NoteChannelRead. The function objects find the channel they work on through
 * RecentChannel rather than through their arguments.
 */
#include "formula/ParserVariables.h"

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "formula/FormulaCalculator.h"
#include "formula/FormulaMessages.h"
#include "formula/FormulaText.h"
#include "formula/Spectrum.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {
// Multiplying seconds by this gives a sample index, e.g. 2 s gives 24.41, truncated to 24;
// AreaIntervalFunction multiplies its sum back by 0.08192.
constexpr double kSamplesPerSecond = 12.207031249999998; // 1 / 0.08192
}

// Slots at or past the analog range, and the selection slot, are bit variables: Evaluate returns 0
// or 1 for them and never reads the table.
TraceVariable::TraceVariable(CFormulaCalculator* calculator, std::string name, int slot, std::vector<float> table)
    : m_calc(calculator), m_name(std::move(name)), m_slot(slot),
      m_bit(slot >= kAnalogChannelSlots || slot == kSelectionSlot), m_table(std::move(table)) {}

// Codes outside the table are clamped to its ends, e.g. with 256 entries code 300 reads entry 255
// and code -5 reads entry 0.
float TraceVariable::ValueOf(int code) const {
    if (m_table.empty()) return 0.0f;
    code = std::clamp(code, 0, static_cast<int>(m_table.size()) - 1);
    return m_table[static_cast<size_t>(code)];
}

// Reads the live frame when the calculator runs in realtime and has one; otherwise it reads the
// session sample at currentSample. If neither source applies, code stays 0, so an analog variable
// returns the table's first value.
double TraceVariable::Evaluate() {
    if (!m_calc->isRealtime()) m_calc->NoteChannelRead(this);

    int code = 0;
    if (m_calc->isRealtime() && m_calc->currentFrame()) {
        const znx::SampleFrame& f = *m_calc->currentFrame();
        // The selection exists only in recorded sessions, so a live frame always yields 0.
        if (m_slot == kSelectionSlot) return 0.0;
        if (m_bit) {
            const znx::SampleSlot& s = f.slots[m_slot];
            // Only the low 7 status bits are compared, and a bit counts as set only with plain
            // status and a nonzero state.
            return ((s.status & 0x7F) == znx::kStatusPlain && s.state != 0) ? 1.0 : 0.0;
        }
        // A frame that does not tell its channel count (0) fills every slot.
        if (f.channelCount == 0 || m_slot < f.channelCount) {
            const znx::SampleSlot& s = f.slots[m_slot];
            const int status = s.status & 0x7F;
            // Any other status leaves code 0, which reads the table's first value.
            if (status == znx::kStatusPlain || status == znx::kStatusLambda)
                code = s.value;
            else if (status == znx::kStatusOxygen)
                code = static_cast<int>(m_table.size()) - 1; // over range: the table's top value
        }
    } else if (const SessionRecord* s = m_calc->currentSession()) {
        // The selection variable tests kSampleSelected in the sample's flags; a sample index
        // outside the flags gives 0.
        const int i = m_calc->currentSample();
        if (m_slot == kSelectionSlot)
            return (i >= 0 && size_t(i) < s->flags.size() && (s->flags[size_t(i)] & kSampleSelected)) ? 1.0 : 0.0;
        if (m_bit) {
            // Bits are numbered after the analog slots, e.g. slot kAnalogChannelSlots + 3 reads
            // bit 3 of the sample's mask.
            const int j = m_slot - kAnalogChannelSlots;
            if (i < 0 || size_t(i) >= s->bitMasks.size()) return 0.0;
            return ((s->bitMasks[size_t(i)] >> j) & 1u) ? 1.0 : 0.0;
        }
        // A session without this slot's array, or a sample past its end, leaves code 0.
        if (s->HasSlot(m_slot)) {
            const RawArray& a = *s->raw[size_t(m_slot)];
            if (i >= 0 && size_t(i) < a.size()) code = a[size_t(i)];
        }
    }
    // This is reached by a bit variable only when there was neither a frame nor a session.
    if (m_bit) return 0.0;
    return ValueOf(code);
}

// Indices from 0x4000 up carry a statistic number in their offset, e.g. 0x4003 gives statistic 3;
// smaller indices use statistic 0.
ChartVariable::ChartVariable(CFormulaCalculator* calculator, std::string name, int chartIndex)
    : m_calc(calculator), m_name(std::move(name)), m_index(chartIndex),
      m_statistic(chartIndex >= 0x4000 ? chartIndex - 0x4000 : 0) {}

// Validity is reported to the calculator on every call, and an invalid or missing chart yields
// 1e-30 rather than 0.
double ChartVariable::Evaluate() {
    double v = 0;
    bool valid = false;
    if (m_calc->chart)
        valid = m_calc->chart->GetCellStatistic(m_index, m_calc->currentColumn(), m_calc->currentRow(), m_statistic, &v);
    m_calc->MarkChartStatisticRead(valid);
    return valid ? v : 1e-30;
}

// Splits "Name {unit}" into a trimmed name and unit, e.g. "Boost { bar }" gives "Boost" and "bar".
// An unknown name yields null, except "_S_" in any case, which becomes the selection variable with
// an empty table.
std::unique_ptr<exprkit::Variable> TraceVariableFactory::Create(const std::string& written) {
    if (!m_calc->document || written.size() > kMaxVariableNameLength) return nullptr;
    std::string name = written;
    std::string unit;
    const size_t brace = name.find('{');
    if (brace != std::string::npos) {
        const size_t close = name.find('}', brace + 1);
        if (close == std::string::npos) {
            // An opening brace without a closing one is reported to the user instead of being read
            // as part of the name.
            m_calc->ShowFormulaError(kStrMissingUnitBracket);
            return nullptr;
        }
        unit = TrimBlanks(name.substr(brace + 1, close - brace - 1));
        // Everything from the brace on is dropped, including any text after the closing brace.
        name.erase(brace);
    }
    name = TrimBlanks(name);
    const int index = m_calc->document->FindChannelIndexByName(name, kAnalogThenBit);
    if (index < 0) {
        if (EqualsNoCase(name, "_S_")) return std::make_unique<TraceVariable>(m_calc, name, kSelectionSlot, std::vector<float>());
        return nullptr;
    }
    return m_calc->MakeTraceVariable(name, index, unit, false);
}

std::unique_ptr<exprkit::Variable> ChartVariableFactory::Create(const std::string& name) {
    int index = -1;
    if (!m_calc->chart || !m_calc->chart->FindChartByName(name, &index)) return nullptr;
    return std::make_unique<ChartVariable>(m_calc, name, index);
}

// Keeps one running total per channel name, for at most 32 names. The first call for a channel
// only opens its entry and returns 0; later calls add args[0] and return total × 0.08192. E.g.
// values 10, 20, 30 give 0, 1.6384 and 4.096. A 33rd channel always gets 0.
double AreaFunction::Evaluate(const double* args, int) {
    const TraceVariable* recent = m_calc->RecentChannel(0);
    if (!recent || recent->name().empty()) return 0.0;
    for (Entry& e : m_entries) {
        if (EqualsNoCase(e.name, recent->name())) {
            e.total += args[0];
            return e.total * 81920 * 1e-6;
        }
    }
    // The first value seen for a channel only opens its total.
    if (m_entries.size() < 32) m_entries.push_back({recent->name(), 0.0});
    return 0.0;
}

namespace {
// The newest of the recently read channels that is an analog channel variable.
const TraceVariable* RecentAnalogChannel(CFormulaCalculator* calc) {
    // Looks back at most three reads, skipping bit variables.
    for (int k = 0; k < 3; ++k) {
        const TraceVariable* v = calc->RecentChannel(k);
        if (v && !v->isBit()) return v;
    }
    return nullptr;
}
} // namespace

// Sums table values over samples [trunc(args[1]·rate), trunc(args[2]·rate)), clipped to 0 and to
// the session and array lengths, then scales by 0.08192. E.g. args 1.0 and 2.0 cover samples 12 to
// 23. A recent read is required, even when the summed channel is an older analog one.
double AreaIntervalFunction::Evaluate(const double* args, int) {
    if (!m_calc->RecentChannel(0)) return 0.0;
    const TraceVariable* channel = RecentAnalogChannel(m_calc);
    const SessionRecord* s = m_calc->currentSession();
    if (!channel || !s || !s->HasSlot(channel->slot())) return 0.0;
    const RawArray& raw = *s->raw[size_t(channel->slot())];
    const double first = std::trunc(args[1] * kSamplesPerSecond);
    const double end = std::trunc(args[2] * kSamplesPerSecond);
    const double lo = std::max(first, 0.0);
    const double hi = std::min({end, double(s->count), double(raw.size())});
    double sum = 0;
    for (double i = lo; i < hi; i += 1) sum += channel->ValueOf(raw[size_t(i)]);
    m_last = sum * 0.08192;
    return m_last;
}

// Caches one transform per channel and recomputes it only when the session changes; entries are
// never removed, and m_computed counts each recomputation.
const std::vector<double>& SessionTransformFunction::Transform(const TraceVariable* channel, const SessionRecord* s) {
    auto it = std::find_if(m_cache.begin(), m_cache.end(), [&](const Cached& c) { return c.channel == channel; });
    if (it == m_cache.end()) it = m_cache.insert(m_cache.end(), Cached{channel, nullptr, {}});
    if (it->session != s) {
        std::vector<double> values(size_t(std::max(int32_t(s->count), 0)));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = GetSmoothedValue(s, int(i), channel->slot(), channel->table().data());
        it->values = m_kind == Kind::Spectrum ? ChannelSpectrum(values) : ChannelSlope(values);
        it->session = s;
        ++m_computed;
    }
    return it->values;
}

// A missing session or a sample past the transform's length yields 0.
double SessionTransformFunction::Evaluate(const double*, int) {
    const TraceVariable* recent = m_calc->RecentChannel(0);
    if (!recent || recent->isBit()) return 0.0;
    const SessionRecord* s = m_calc->currentSession();
    if (!s) return 0.0;
    const std::vector<double>& values = Transform(recent, s);
    const int k = m_calc->currentSample();
    return (k >= 0 && size_t(k) < values.size()) ? values[size_t(k)] : 0.0;
}

} // namespace tq
