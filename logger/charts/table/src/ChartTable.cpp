/*
 * Bins the samples of a value channel into a grid of cells: each horizontal/vertical axis
 * channel's code picks a column/row, and each cell keeps the sum, maximum, minimum, count and
 * squared deviations of the values it receives. Recalculate allocates the grid, builds one
 * code-to-bin table per axis, then makes two passes over every session flagged with sessionBit.
 * The first pass totals each cell and the second adds squared deviations from those totals' means.
 * AppendSamples continues a session from the sample count stored in m_seen. When holdsUserValues
 * is set, cells hold typed, pasted or imported values, and bin edits move cells instead of
 * recounting them.
 */
#include "charts/table/ChartTable.h"

#include "charts/table/ChartExchange.h"
#include "document/LogDocument.h"
#include "platform/ByteCodec.h"
#include "platform/CNumber.h"
#include "platform/MessageSink.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

namespace tq {

namespace {

// Message number handed to ShowMessage when a cell grid cannot be allocated.
constexpr int kMsgOutOfMemory = 1136;
// High bit of a sample's flag word; Skip tests it when only selected samples are counted.
constexpr uint16_t kSelectedBit = 0x8000;
// Wider than any channel needs; keeps "%.*f" of a damaged record short.
constexpr int kMaxDecimals = 15;

// Keeps the precision given to "%.*f" in range: -3 becomes 0 and 40 becomes 15.
int Decimals(int d) { return std::clamp(d, 0, kMaxDecimals); }

// Zero-fills the field and copies at most 63 bytes, so the field always ends in a terminator; a
// 70-character name keeps its first 63.
void SetName(char (&field)[64], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// A channelIndex of -1 marks "no channel", and the zeroed binCount makes the constructor derive
// bins from the channel chosen later.
void EmptyAxis(ChartAxis& a) {
    std::memset(&a, 0, sizeof a);
    a.channelIndex = -1;
}

} // namespace

// The sample arrays one pass reads, or none when the table cannot take the session.
struct CChartTable::Pass {
    // Raw codes of the horizontal, vertical and value channels for this session, in that order.
    const int16_t* h = nullptr;
    const int16_t* v = nullptr;
    const int16_t* value = nullptr;
    const int16_t* flags = nullptr;
    // Bounds the flags array, which may be shorter than the sample arrays.
    size_t flagCount = 0;
    const float* valueTable = nullptr;
    // Map a raw code to a column or row index; built by BuildBinLookup.
    const int32_t* columnOf = nullptr;
    const int32_t* rowOf = nullptr;
    ChartCell* cells = nullptr;
    size_t columns = 0;
    int count = 0;

    // Fails on a missing session, an empty grid, a value channel without a full code table, lookup
    // tables built for another grid size, or a session lacking any of the three slots. The pass
    // length is the smallest of the session count (negative counts as 0) and each raw array's
    // length, so no index runs past the shortest array.
    static bool Make(const CChartTable& t, const SessionRecord* s, Pass& p) {
        const CChannel* val = t.ValueChannel();
        if (!s || t.m_cells.empty() || !val || val->valueTable.size() < size_t(kCodeTableSize)) return false;
        // The code tables must describe the cells they index.
        if (t.m_binOfCode[0].size() != size_t(kCodeTableSize) || t.m_binOfCode[1].size() != size_t(kCodeTableSize) ||
            t.m_lookupBins[0] != t.m_cellColumns || t.m_lookupBins[1] != t.m_cellRows)
            return false;
        const int slots[3] = {t.m_axes[0].channelIndex, t.m_axes[1].channelIndex, t.m_valueSlot};
        size_t n = size_t(std::max(0, int32_t(s->count)));
        for (int slot : slots) {
            if (!s->HasSlot(slot)) return false;
            n = std::min(n, s->raw[size_t(slot)]->size());
        }
        p.h = s->raw[size_t(slots[0])]->data();
        p.v = s->raw[size_t(slots[1])]->data();
        p.value = s->raw[size_t(slots[2])]->data();
        p.flags = s->flags.data();
        p.flagCount = s->flags.size();
        p.valueTable = val->valueTable.data();
        p.columnOf = t.m_binOfCode[0].data();
        p.rowOf = t.m_binOfCode[1].data();
        // Make takes the table as const, but accumulation writes these cells; they are the calling
        // table's own grid.
        p.cells = const_cast<ChartCell*>(t.m_cells.data());
        p.columns = size_t(t.m_cellColumns);
        p.count = int(n);
        return true;
    }
    // When only selected samples count, a sample beyond the end of the flags array is treated as
    // unselected.
    bool Skip(int a, bool selectedOnly) const {
        return selectedOnly && (size_t(a) >= flagCount || !(uint16_t(flags[a]) & kSelectedBit));
    }
    // Each raw code goes through ClampCode before it indexes a lookup table.
    int Column(int a) const { return columnOf[ClampCode(h[a])]; }
    int Row(int a) const { return rowOf[ClampCode(v[a])]; }
    float Value(int a) const { return valueTable[ClampCode(value[a])]; }
    // Row-major layout: with 4 columns, column 1 of row 2 is element 2*4+1 = 9.
    ChartCell& CellOf(int column, int row) const { return cells[size_t(row) * columns + size_t(column)]; }
};

// Axes start empty. Saved axes keep their bin centres, but their channels are looked up again by
// name among analog channels, and any stored index is replaced.
CChartTable::CChartTable(uint32_t bit, CLogDocument* document, const ChartMainTable* settings)
    : sessionBit(bit), m_doc(document) {
    EmptyAxis(m_axes[0]);
    EmptyAxis(m_axes[1]);
    auto lookUp = [&](const std::string& name) {
        return m_doc && !name.empty() ? m_doc->FindChannelIndexByName(name, kAnalogChannels) : -1;
    };
    if (settings) {
        m_axes[0] = settings->horizontal;
        m_axes[1] = settings->vertical;
        for (ChartAxis& a : m_axes) {
            // Forces a terminator in case the stored name fills the whole field.
            a.channelName[sizeof a.channelName - 1] = 0;
            a.binCount = std::clamp(a.binCount, 0, kChartMaxBins);
            a.channelIndex = lookUp(a.channelName);
        }
        m_valueName = FixedFieldText(settings->value.channelName);
        m_valueDecimals = settings->value.decimals;
        m_valueSlot = lookUp(m_valueName);
    }
    // Runs before the axes are settled, so the value channel may take a slot that an unresolved
    // axis would otherwise have picked.
    if (m_valueSlot < 0) m_valueSlot = FindUnusedChannel();
    // The channel's own name and display decimals override the stored ones.
    if (const CChannel* c = ValueChannel()) {
        m_valueName = c->name.substr(0, 63);
        m_valueDecimals = c->GetDisplayDecimals();
    }
    for (ChartAxis& a : m_axes) {
        if (a.channelIndex < 0) a.channelIndex = FindUnusedChannel();
        // A bin count of 0, whether from a fresh axis or a saved one, means the centres are
        // derived from the channel's range. Otherwise the saved centres stay and only the name and
        // decimals are refreshed.
        const bool defaultBins = a.binCount == 0;
        if (a.channelIndex >= 0 && m_doc && m_doc->Analog(a.channelIndex)) TakeChannel(a, a.channelIndex, defaultBins);
        else a.channelIndex = -1;
    }
}

// ------------------------------------------------------------ channels and axes

int CChartTable::FindUnusedChannel() const {
    // Returns the first analog slot used by neither the value channel nor either axis, or -1 if
    // there is none.
    if (!m_doc) return -1;
    for (int i = 0; i < kAnalogChannelSlots; ++i)
        if (m_doc->Analog(i) && i != m_valueSlot && i != m_axes[0].channelIndex && i != m_axes[1].channelIndex)
            return i;
    return -1;
}

// Picks a round step from the range span and lays centres on its multiples from lo up to, but not
// including, hi. For 0..100, log10 is 2, so d=0, s=100, the factor is 10 and the step 10, giving
// centres 0,10,…,90. For 0..5, d=0, s=5 and the step is 1, giving 0..4. For a span of 3000, d=1,
// s=300, and the step is 100.
void CChartTable::InitAxisFromChannel(const CChannel& channel, ChartAxis& axis) {
    const float lo = std::min(channel.rangeMin, channel.rangeMax);
    const float hi = std::max(channel.rangeMin, channel.rangeMax);
    const float span = hi - lo;
    axis.binCount = 0;
    if (std::isfinite(span) && span > 0.0f) {
        const double l = std::log10(double(span));
        int d = 0;
        // Spans of 100 or more are scaled so s is at least 100, which gives factor 10. Spans under
        // 1 scale by the truncated negative exponent: a span of 0.05 gives d=-1, s=0.5 and a step
        // of 0.1.
        if (l >= 2.0 || l < 0.0) d = int(std::trunc(l)) - (l >= 2.0 ? 2 : 0);
        const double s = span / std::pow(10.0, d);
        const double factor = s <= 15.0 ? 1.0 : s <= 24.0 ? 2.0 : s <= 37.5 ? 2.5 : s < 70.0 ? 5.0 : 10.0;
        const double step = factor * std::pow(10.0, d);
        // Truncation moves lo toward zero onto a step multiple: lo 25 with step 10 starts at 20,
        // and lo -25 starts at -20.
        const double start = std::trunc(double(lo) / step) * step;
        // At most one candidate lies below the range: the count of candidates is bounded.
        for (int k = 0; axis.binCount < kChartMaxBins && k <= kChartMaxBins + 1; ++k) {
            const double v = start + step * k;
            if (v >= double(hi)) break;
            if (v >= double(lo)) axis.centres[axis.binCount++] = float(v);
        }
    }
    // A range too narrow for its round step (0.2 to 0.7) or without span
    // still gets one bin, so the table has cells.
    if (axis.binCount == 0) {
        axis.centres[0] = std::isfinite(span) ? lo + span * 0.5f : 0.0f;
        axis.binCount = 1;
    }
}

// Does nothing if the slot holds no analog channel. The centres are replaced only when defaultBins
// is set.
void CChartTable::TakeChannel(ChartAxis& axis, int slot, bool defaultBins) {
    const CChannel* c = m_doc ? m_doc->Analog(slot) : nullptr;
    if (!c) return;
    axis.channelIndex = slot;
    SetName(axis.channelName, c->name);
    axis.decimals = c->GetDisplayDecimals();
    if (defaultBins) InitAxisFromChannel(*c, axis);
}

// Any which other than kValueChannel or kVerticalAxis selects the horizontal axis, whose bins are
// always re-derived from the new channel's range. Neither branch resizes m_cells.
void CChartTable::SetChannel(int which, int slot) {
    const CChannel* c = m_doc ? m_doc->Analog(slot) : nullptr;
    if (!c) return;
    if (which == kValueChannel) {
        m_valueSlot = slot;
        m_valueName = c->name.substr(0, 63);
        m_valueDecimals = c->GetDisplayDecimals();
        return;
    }
    TakeChannel(m_axes[which == kVerticalAxis ? 1 : 0], slot, true);
}

// Applies the constructor's lookup and default rules through a temporary table, then copies only
// the axes and value selection. Cells and user values are left as they are.
void CChartTable::SetSettings(const ChartMainTable& settings) {
    CChartTable fresh(sessionBit, m_doc, &settings);
    m_axes[0] = fresh.m_axes[0];
    m_axes[1] = fresh.m_axes[1];
    m_valueName = fresh.m_valueName;
    m_valueDecimals = fresh.m_valueDecimals;
    m_valueSlot = fresh.m_valueSlot;
}

void CChartTable::TakeAxesOf(const CChartTable& other) {
    m_axes[0] = other.m_axes[0];
    m_axes[1] = other.m_axes[1];
    m_valueName = other.m_valueName;
    m_valueDecimals = other.m_valueDecimals;
    m_valueSlot = other.m_valueSlot;
}

// Zeroing first leaves every field and byte not written below at zero.
void CChartTable::GetSettings(ChartMainTable* block) const {
    if (!block) return;
    std::memset(block, 0, sizeof *block);
    block->horizontal = m_axes[0];
    block->vertical = m_axes[1];
    SetName(block->value.channelName, m_valueName);
    block->value.decimals = m_valueDecimals;
    block->value.channelIndex = m_valueSlot;
}

// An out-of-range column reads as 0 rather than failing.
float CChartTable::ColumnValue(int column) const {
    return column >= 0 && column < Columns() ? m_axes[0].centres[column] : 0.0f;
}

float CChartTable::RowValue(int row) const { return row >= 0 && row < Rows() ? m_axes[1].centres[row] : 0.0f; }

// Any which other than kVerticalAxis means the horizontal axis.
const CChannel* CChartTable::AxisChannel(int which) const {
    return m_doc ? m_doc->Analog(m_axes[which == kVerticalAxis ? 1 : 0].channelIndex) : nullptr;
}

const CChannel* CChartTable::ValueChannel() const { return m_doc ? m_doc->Analog(m_valueSlot) : nullptr; }

// ------------------------------------------------------------------ accumulation

bool CChartTable::PrepareCells() {
    const int columns = Columns(), rows = Rows();
    try {
        std::vector<ChartCell> cells(size_t(columns) * size_t(rows), ChartCell{});
        m_cells.swap(cells);
    } catch (const std::bad_alloc&) {
        m_cells.clear();
        m_cellColumns = m_cellRows = 0;
        ShowMessage(kMsgOutOfMemory);
        return false;
    }
    m_cellColumns = columns;
    m_cellRows = rows;
    return true;
}

bool CChartTable::Recalculate() {
    if (!PrepareCells()) return false;
    // Forgets per-session progress, so AppendSamples starts from the first sample again.
    m_seen.clear();
    // The grid was rebuilt empty above even for user tables; here nothing is accumulated into it.
    if (holdsUserValues) return true;
    // Must come before accumulation: Pass::Make refuses unless m_lookupBins matches the new grid's
    // size.
    BuildBinLookup(kVerticalAxis);
    BuildBinLookup(kHorizontalAxis);
    for (ChartCell& c : m_cells) {
        // Sentinels that the first value reaching a cell replaces in both maximum and minimum.
        c.maximum = -1e30f;
        c.minimum = 1e30f;
        c.squaredDeviations = 0.0f;
    }
    if (!m_doc) return true;
    // All sessions are totalled before any variance pass, so each deviation is taken from the
    // cell's final mean over every session.
    for (const SessionRecord* s = m_doc->sessions; s; s = s->next)
        if (s->unused & sessionBit) m_seen[s] = AccumulateSession(s, selectedOnly, 0);
    for (const SessionRecord* s = m_doc->sessions; s; s = s->next)
        if (s->unused & sessionBit) AccumulateVariance(s, selectedOnly, 0);
    return true;
}

// Returns the sample count the pass reached, or firstSample unchanged if no pass ran. It also
// records the cell of the last counted sample in lastColumn/lastRow.
int CChartTable::AccumulateSession(const SessionRecord* session, bool onlySelected, int firstSample) {
    Pass p;
    if (!Pass::Make(*this, session, p) || firstSample < 0 || firstSample >= p.count) return firstSample;
    for (int a = firstSample; a < p.count; ++a) {
        if (p.Skip(a, onlySelected)) continue;
        lastColumn = p.Column(a);
        lastRow = p.Row(a);
        const float v = p.Value(a);
        ChartCell& c = p.CellOf(lastColumn, lastRow);
        c.sum += v;
        if (v > c.maximum) c.maximum = v;
        if (v < c.minimum) c.minimum = v;
        ++c.count;
    }
    samplesDone = p.count;
    return p.count;
}

// Adds each value's squared distance from its cell's current mean. Cells holding a single sample
// get no deviation.
void CChartTable::AccumulateVariance(const SessionRecord* session, bool onlySelected, int firstSample) {
    Pass p;
    if (!Pass::Make(*this, session, p) || firstSample < 0) return;
    for (int a = firstSample; a < p.count; ++a) {
        if (p.Skip(a, onlySelected)) continue;
        ChartCell& c = p.CellOf(p.Column(a), p.Row(a));
        if (c.count > 1) {
            const float d = p.Value(a) - c.sum / float(c.count);
            c.squaredDeviations += d * d;
        }
    }
}

// operator[] inserts 0 for a session not yet seen, so that session is counted from its start. The
// stored count never goes down: when no pass runs, AccumulateSession returns first.
void CChartTable::AppendSamples(const SessionRecord* session) {
    if (holdsUserValues || !session || !(session->unused & sessionBit)) return;
    int& seen = m_seen[session];
    const int first = seen;
    const int n = AccumulateSession(session, selectedOnly, first);
    AccumulateVariance(session, selectedOnly, first);
    seen = std::max(first, n);
}

// Fills a kCodeTableSize table mapping each code to its bin. It stays all zeros, putting every
// code in the first bin, when the axis has no channel, a single bin, or a short value table. With
// centres 0,10,20 the edges are 5 and 15, so value 4.9 maps to bin 0, value 5 to bin 1 and value
// 17 to bin 2.
void CChartTable::BuildBinLookup(int which) {
    const int i = which == kVerticalAxis ? 1 : 0;
    std::vector<int32_t>& table = m_binOfCode[i];
    table.assign(size_t(kCodeTableSize), 0);
    const ChartAxis& a = m_axes[i];
    m_lookupBins[i] = a.binCount;
    const CChannel* c = AxisChannel(which);
    if (!c || a.binCount <= 1 || c->valueTable.size() < size_t(kCodeTableSize)) return;
    // Bin k covers the values from edge k-1 up to (not including) edge k: a
    // value on an edge belongs to the upper bin.
    std::vector<float> edges(size_t(a.binCount - 1));
    for (size_t k = 0; k < edges.size(); ++k) edges[k] = (a.centres[k] + a.centres[k + 1]) * 0.5f;
    // Codes at or past the channel's step count reuse the bin of the last real code.
    const int steps = std::clamp(c->steps, 1, kCodeTableSize);
    for (int code = 0; code < steps; ++code)
        table[size_t(code)] =
            int32_t(std::upper_bound(edges.begin(), edges.end(), c->valueTable[size_t(code)]) - edges.begin());
    std::fill(table.begin() + steps, table.end(), table[size_t(steps - 1)]);
}

// ------------------------------------------------------------------------- cells

const ChartCell* CChartTable::Cell(int column, int row) const {
    // Null outside the grid; the grid is row-major like Pass::CellOf.
    if (column < 0 || column >= m_cellColumns || row < 0 || row >= m_cellRows) return nullptr;
    return &m_cells[size_t(row) * size_t(m_cellColumns) + size_t(column)];
}

ChartCell* CChartTable::MutableCell(int column, int row) { return const_cast<ChartCell*>(Cell(column, row)); }

// An empty cell answers only kStatCount. The standard deviation uses n-1, and a single-sample cell
// reports 1e9. An unknown statistic returns true without writing to out.
bool CChartTable::GetCellStatistic(int column, int row, double* out, int statistic) const {
    const ChartCell* c = Cell(column, row);
    if (!c || (c->count == 0 && statistic != kStatCount)) return false;
    double v = 0.0;
    switch (statistic) {
    case kStatAverage: v = double(c->sum) / c->count; break;
    case kStatStdDev: v = c->count <= 1 ? 1e9 : std::sqrt(double(c->squaredDeviations) / (c->count - 1)); break;
    case kStatCount: v = c->count; break;
    case kStatMaximum: v = c->maximum; break;
    case kStatMinimum: v = c->minimum; break;
    default: return true;
    }
    if (out) *out = v;
    return true;
}

// An empty cell is first given a count of 1, so the writes below have a count to scale by. An
// average is stored as value*count, so sum/count returns it. A deviation of 2 with count 5 stores
// 2*2*4 = 16 squared deviations.
void CChartTable::SetCellStatistic(int column, int row, double value, int statistic) {
    ChartCell* c = MutableCell(column, row);
    if (!c) return;
    if (c->count == 0) c->count = 1;
    switch (statistic) {
    case kStatAverage: c->sum = float(value * c->count); break;
    case kStatStdDev: c->squaredDeviations = c->count <= 1 ? 1e18f : float(value * value * (c->count - 1)); break;
    case kStatCount:
        // Counts are whole and at least 0; NaN or out-of-range values leave an empty cell.
        c->count = std::isfinite(value) && value >= 0.0 && value < 2147483647.0 ? int32_t(value) : 0;
        break;
    case kStatMaximum: c->maximum = float(value); break;
    case kStatMinimum: c->minimum = float(value); break;
    default: break;
    }
}

void CChartTable::SetUserValue(int column, int row, float value) {
    // The value becomes the sum, maximum and minimum with a count of 1, so every statistic reads
    // it back.
    if (ChartCell* c = MutableCell(column, row)) *c = ChartCell{value, value, 0.0f, value, 1};
}

void CChartTable::ClearCell(int column, int row) {
    if (ChartCell* c = MutableCell(column, row)) *c = ChartCell{};
}

// The same rules as GetCellStatistic, except that a single-sample standard deviation shows "---".
std::optional<std::string> CChartTable::FormatCell(int column, int row, int statistic) const {
    const ChartCell* c = Cell(column, row);
    if (!c || (c->count == 0 && statistic != kStatCount)) return std::nullopt;
    const int d = Decimals(m_valueDecimals);
    switch (statistic) {
    case kStatAverage: return FormatC("%.*f", d, double(c->sum) / c->count);
    case kStatStdDev:
        if (c->count <= 1) return std::string("---");
        return FormatC("%.*f", d, std::sqrt(double(c->squaredDeviations) / (c->count - 1)));
    case kStatCount: return FormatC("%.0f", double(c->count));
    case kStatMaximum: return FormatC("%.*f", d, double(c->maximum));
    case kStatMinimum: return FormatC("%.*f", d, double(c->minimum));
    default: return std::nullopt;
    }
}

// Lowest and highest statistic over cells able to give it; the standard deviation needs at least
// two samples. With no such cell the range is -0.5..0.5. A single value v widens to v-0.5..v+0.5,
// so averages that are all 3 give 2.5..3.5.
void CChartTable::GetStatisticRange(int statistic, float* min, float* max) const {
    double lo = 1e30, hi = -1e30;
    for (int r = 0; r < m_cellRows; ++r)
        for (int c = 0; c < m_cellColumns; ++c) {
            const ChartCell* cell = Cell(c, r);
            if (cell->count < (statistic == kStatStdDev ? 2 : 1)) continue;
            double v = 0.0;
            if (!GetCellStatistic(c, r, &v, statistic)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    if (lo == 1e30 && hi == -1e30) {
        lo = -0.5;
        hi = 0.5;
    } else if (lo == 1e30) {
        lo = -1e10;
    } else if (hi == -1e30) {
        hi = 1e10;
    }
    if (lo == hi) {
        lo -= 0.5;
        hi += 0.5;
    }
    if (min) *min = float(lo);
    if (max) *max = float(hi);
}

// Counts, or a missing value channel, fall back to the cells' own range. The standard deviation
// range is 0..hi/√2, so hi 100 gives about 70.7.
void CChartTable::GetChannelRange(int statistic, float* min, float* max) const {
    const CChannel* c = ValueChannel();
    if (statistic == kStatCount || !c) return GetStatisticRange(statistic, min, max);
    const float lo = std::min(c->rangeMin, c->rangeMax), hi = std::max(c->rangeMin, c->rangeMax);
    if (statistic == kStatStdDev) {
        if (min) *min = 0.0f;
        if (max) *max = hi / std::sqrt(2.0f);
        return;
    }
    if (min) *min = lo;
    if (max) *max = hi;
}

int CChartTable::CountFilledCells() const {
    return int(std::count_if(m_cells.begin(), m_cells.end(), [](const ChartCell& c) { return c.count > 0; }));
}

// ------------------------------------------------------------------- user charts

void CChartTable::ExportUserChart(UserChartRecord& record) const {
    // Writes only filled cells, column by column, storing each cell's sum, which equals the value
    // set by SetUserValue.
    record.name = userName.substr(0, UserChartRecord::kNameSize - 1);
    record.entries.clear();
    for (int c = 0; c < m_cellColumns; ++c)
        for (int r = 0; r < m_cellRows; ++r)
            if (const ChartCell* cell = Cell(c, r); cell->count > 0)
                record.entries.push_back({uint16_t(c), uint16_t(r), cell->sum});
}

void CChartTable::ImportUserChart(const UserChartRecord& record) {
    userName = record.name;
    // Entries outside the current grid are dropped by MutableCell, and cells not listed keep their
    // contents.
    for (const UserChartEntry& e : record.entries) SetUserValue(e.column, e.row, e.value);
}

void CChartTable::PasteCells(const std::string& text, ChartCellRect rect, int valueCount, int lineCount) {
    // A lone number fills the whole rectangle. The top-left corner is clamped at 0, and cells past
    // the grid are dropped by MutableCell. Non-numeric input changes nothing.
    if (valueCount == 1 && lineCount == 1 && rect.right > rect.left && rect.bottom > rect.top) {
        // One number and one line end: it fills the whole block.
        double v = 0.0;
        bool seen = false, number = false;
        WalkPastedText(text, [&](PastedItem item, const std::string& token) {
            if (item != PastedItem::Token || seen) return;
            seen = true;
            number = PastedNumber(token, &v);
        });
        if (!number) return;
        for (int r = std::max(rect.top, 0); r < rect.bottom; ++r)
            for (int c = std::max(rect.left, 0); c < rect.right; ++c) SetUserValue(c, r, float(v));
        return;
    }
    // Otherwise each token lands relative to the rectangle's top-left corner. Tokens outside the
    // rectangle, or that are not numbers, are skipped.
    WalkPastedCells(text, [&](int line, int cell, const std::string& token) {
        const int column = rect.left + cell, row = rect.top + line;
        double v = 0.0;
        if (PastedNumber(token, &v) && column >= 0 && row >= 0 && column < rect.right && row < rect.bottom)
            SetUserValue(column, row, float(v));
    });
}

// Works along one line of user cells: a rectangle at most one column wide runs down column
// rect.left, otherwise along row rect.top. The line is trimmed to its first and last filled cells
// and needs more than two cells, at least two of them filled. Every cell between, gaps included,
// gets a straight-line value: ends 10 and 40 over four cells give 10,20,30,40.
void CChartTable::BlendValues(ChartCellRect rect) {
    if (!holdsUserValues) return;
    std::vector<std::pair<int, int>> run;
    if (rect.right - rect.left <= 1) {
        for (int r = rect.top; r < rect.bottom; ++r)
            if (Cell(rect.left, r)) run.emplace_back(rect.left, r);
    } else {
        for (int c = rect.left; c < rect.right; ++c)
            if (Cell(c, rect.top)) run.emplace_back(c, rect.top);
    }
    auto filled = [&](const std::pair<int, int>& p) { return Cell(p.first, p.second)->count > 0; };
    const auto first = std::find_if(run.begin(), run.end(), filled);
    const auto last = std::find_if(run.rbegin(), run.rend(), filled);
    if (first == run.end()) return;
    // last.base() points just past the last filled cell, so both filled ends are kept.
    const std::vector<std::pair<int, int>> kept(first, last.base());
    if (kept.size() <= 2 || std::count_if(kept.begin(), kept.end(), filled) < 2) return;
    const float a = Cell(kept.front().first, kept.front().second)->sum;
    const float b = Cell(kept.back().first, kept.back().second)->sum;
    const float n = float(kept.size());
    for (size_t k = 0; k < kept.size(); ++k)
        SetUserValue(kept[k].first, kept[k].second, a + (b - a) / (n - 1.0f) * float(k));
}

// ------------------------------------------------------------------- bin editing

bool CChartTable::RebuildCells(const std::function<bool(int&, int&)>& place) {
    const int columns = Columns(), rows = Rows();
    std::vector<ChartCell> cells;
    try {
        cells.assign(size_t(columns) * size_t(rows), ChartCell{});
    } catch (const std::bad_alloc&) {
        ShowMessage(kMsgOutOfMemory);
        return false;
    }
    for (int r = 0; r < m_cellRows; ++r)
        for (int c = 0; c < m_cellColumns; ++c) {
            int nc = c, nr = r;
            if (place(nc, nr) && nc < columns && nr < rows)
                cells[size_t(nr) * size_t(columns) + size_t(nc)] = *Cell(c, r);
        }
    m_cells.swap(cells);
    m_cellColumns = columns;
    m_cellRows = rows;
    return true;
}

// An insert shifts cells at or after position one step outward. A removal drops the cells at
// position and shifts later ones back.
void CChartTable::ReshapeUserCells(int which, int position, bool inserted) {
    const bool vertical = which == kVerticalAxis;
    const bool rebuilt = RebuildCells([&](int& c, int& r) {
        int& moved = vertical ? r : c;
        if (inserted) {
            if (moved >= position) ++moved;
            return true;
        }
        if (moved > position) --moved;
        else if (moved == position) return false;
        return true;
    });
    // If the grid could not grow, the centre just inserted is taken out again so bin counts match
    // the grid.
    if (rebuilt || !inserted) return;
    // Keep bins and cells in step: the insert is taken back.
    ChartAxis& a = m_axes[vertical ? 1 : 0];
    std::copy(a.centres + position + 1, a.centres + a.binCount, a.centres + position);
    --a.binCount;
}

void CChartTable::FitCellsToAxes() {
    // Keeps every cell at its column and row, dropping those beyond the new bin counts.
    RebuildCells([](int&, int&) { return true; });
}

// Position is clamped to 0..n, and the value is placed without checking that the centres stay
// ordered. User tables have their cells shifted; other tables are recounted.
void CChartTable::InsertBinAt(int position, float value, int which) {
    int& n = BinCount(which);
    if (n >= kChartMaxBins) return;
    position = std::clamp(position, 0, n);
    float* c = m_axes[which == kVerticalAxis ? 1 : 0].centres;
    std::copy_backward(c + position, c + n, c + n + 1);
    c[position] = value;
    lastInsertedBin = position;
    ++n;
    if (holdsUserValues) ReshapeUserCells(which, position, true);
    else Recalculate();
}

void CChartTable::InsertBinValue(float value, int which) {
    int& n = BinCount(which);
    if (n >= kChartMaxBins || !std::isfinite(value)) return;
    float* c = m_axes[which == kVerticalAxis ? 1 : 0].centres;
    // Sorted insert after any equal centre: centres 0,10,20 with value 10 give position 2.
    // Non-user tables are not recounted here.
    const int position = int(std::upper_bound(c, c + n, value) - c);
    std::copy_backward(c + position, c + n, c + n + 1);
    c[position] = value;
    lastInsertedBin = position;
    ++n;
    if (holdsUserValues) ReshapeUserCells(which, position, true);
}

// Adds a centre only where half the gap it splits exceeds one code's value width, so the new bin
// can receive codes. With a range of 0..100 in 100 steps, g is 1, and centres 0 and 10 get a new
// centre at 5.
void CChartTable::InsertBin(int which, int position, bool before) {
    const int n = BinCount(which);
    const CChannel* ch = AxisChannel(which);
    if (n >= kChartMaxBins || n == 0 || !ch || ch->steps <= 0) return;
    const float* c = m_axes[which == kVerticalAxis ? 1 : 0].centres;
    const float lo = std::min(ch->rangeMin, ch->rangeMax), hi = std::max(ch->rangeMin, ch->rangeMax);
    const float g = (hi - lo) / float(ch->steps);  // the value width of one code
    auto put = [&](int at, float v) {
        InsertBinAt(at, v, which);
        return true;
    };
    // Searching leftwards from p; at last room below the first centre.
    auto leftwards = [&](int p) {
        // Scans gaps from p down to the first one, inserting at the midpoint of the first wide
        // enough. Failing that, it puts lo in front if the first centre is more than one code
        // above it.
        for (int i = std::min(p, n - 1); i >= 1; --i)
            if ((c[i] - c[i - 1]) * 0.5f > g) return put(i, c[i - 1] + (c[i] - c[i - 1]) * 0.5f);
        if (c[0] - lo > g) return put(0, lo);
        return false;
    };
    // Room above the last centre, else leftwards from it.
    auto atEnd = [&] {
        // Puts hi as the new last centre when half the room above the last centre exceeds one
        // code.
        if ((hi - c[n - 1]) * 0.5f > g) return put(n, hi);
        return leftwards(n - 1);
    };
    // Inserting before the first centre uses lo if there is room; otherwise it is treated as
    // inserting after centre 0.
    if (before && position <= 0) {
        if (c[0] - lo > g) {
            put(0, lo);
            return;
        }
        before = false;
        position = 0;
    }
    if (before) {
        if (position >= n) atEnd();
        else leftwards(position);
        return;
    }
    if (position >= n - 1) {
        atEnd();
        return;
    }
    // Inserting after a centre scans right for a wide gap, then falls back to scanning left.
    for (int i = std::max(position, 0); i <= n - 2; ++i)
        if ((c[i + 1] - c[i]) * 0.5f > g) {
            put(i + 1, c[i] + (c[i + 1] - c[i]) * 0.5f);
            return;
        }
    leftwards(position);
}

// Non-user tables are not recounted here.
void CChartTable::RemoveBin(int which, int position) {
    int& n = BinCount(which);
    if (position < 0 || position >= n) return;
    float* c = m_axes[which == kVerticalAxis ? 1 : 0].centres;
    std::copy(c + position + 1, c + n, c + position);
    --n;
    if (holdsUserValues) ReshapeUserCells(which, position, false);
}

void CChartTable::DeleteColumn(int position) {
    // Refuses to leave fewer than two columns: three columns can lose one, two cannot.
    if (position < 0 || position >= Columns() || Columns() <= 2) return;
    RemoveBin(kHorizontalAxis, position);
    if (!holdsUserValues) Recalculate();
}

void CChartTable::DeleteRow(int position) {
    // Refuses to leave fewer than two rows, as DeleteColumn does for columns.
    if (position < 0 || position >= Rows() || Rows() <= 2) return;
    RemoveBin(kVerticalAxis, position);
    if (!holdsUserValues) Recalculate();
}

// The old centre must match exactly. With centres 0,10,20, moving 10 to 15 gives 0,15,20, while
// moving 10 to 20 changes nothing because 20 is already a centre.
void CChartTable::MoveBin(int which, float oldValue, float newValue) {
    const ChartAxis& a = m_axes[which == kVerticalAxis ? 1 : 0];
    const int n = a.binCount;
    if (!std::isfinite(newValue)) return;
    const int k = int(std::find(a.centres, a.centres + n, oldValue) - a.centres);
    if (k == n) return;
    // A value already on a centre (the last one included) moves nothing.
    for (int j = 0; j < n; ++j) {
        if (a.centres[j] == newValue) return;
        if (j + 1 < n && a.centres[j] < newValue && newValue < a.centres[j + 1]) break;
    }
    // The old bin goes whatever the count, so bins and cells stay in step.
    RemoveBin(which, k);
    InsertBinValue(newValue, which);
}

void CChartTable::MoveColumnBin(float oldValue, float newValue) { MoveBin(kHorizontalAxis, oldValue, newValue); }
void CChartTable::MoveRowBin(float oldValue, float newValue) { MoveBin(kVerticalAxis, oldValue, newValue); }

} // namespace tq
