#pragma once
// The binned table of a user chart: one value channel of a log binned over
// two other channels, with per cell the extremes, the sum, the sum of
// squared deviations and the count of the values that fell into it. A main
// table accumulates its cells from the sessions of its chart window; a user
// chart holds values the user typed, pasted, blended or computed.

#include "charts/ChartCellRect.h"
#include "charts/ChartRecords.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tq {

class CChannel;
class CLogDocument;
struct SessionRecord;

// The stored layout of an axis is the table's own.
using ChartAxis = ChartAxisSettings;

enum ChartStatistic : int {
    kStatAverage = 0,
    kStatStdDev = 1,
    kStatCount = 2,
    kStatMaximum = 3,
    kStatMinimum = 4,
};
constexpr int kChartStatistics = 5;

enum ChartAxisId : int { kHorizontalAxis = 0, kVerticalAxis = 1 };
// SetChannel's third target besides the two axes.
constexpr int kValueChannel = 2;

struct ChartCell {
    float maximum;
    float minimum;
    float squaredDeviations;
    float sum;
    int32_t count;
};
static_assert(sizeof(ChartCell) == 20, "chart cell is 20 bytes");

class CChartTable {
public:
    static constexpr int kCodeTableSize = 8192;

    // settings: a main table's settings block, or none (the first three
    // channels of the document become value, horizontal and vertical).
    // The cells are built by Recalculate.
    CChartTable(uint32_t sessionBit, CLogDocument* document, const ChartMainTable* settings);
    CChartTable(const CChartTable&) = default;
    CChartTable& operator=(const CChartTable&) = default;
    virtual ~CChartTable() = default;

    // ---- channels and axes
    int FindUnusedChannel() const;
    // The default bins of a channel: a round step that gives 10 to about 30
    // bins over the range, at most 128.
    static void InitAxisFromChannel(const CChannel& channel, ChartAxis& axis);
    // which: kHorizontalAxis, kVerticalAxis or kValueChannel. An axis gets
    // the channel's default bins. Does not recalculate.
    void SetChannel(int which, int slot);
    // Takes a settings block as it stands (Table Setup); does not recalculate.
    void SetSettings(const ChartMainTable& settings);
    void GetSettings(ChartMainTable* block) const;
    // The channels and bins of another table exactly (a user chart following
    // its main table); does not touch the cells.
    void TakeAxesOf(const CChartTable& other);

    const ChartAxis& Axis(int which) const { return m_axes[which == kVerticalAxis ? 1 : 0]; }
    int Columns() const { return m_axes[0].binCount; }
    int Rows() const { return m_axes[1].binCount; }
    float ColumnValue(int column) const;  // 0 outside the axis
    float RowValue(int row) const;
    int ValueSlot() const { return m_valueSlot; }
    int ValueDecimals() const { return m_valueDecimals; }
    std::string ValueName() const { return m_valueName; }
    const CChannel* AxisChannel(int which) const;
    const CChannel* ValueChannel() const;
    CLogDocument* Document() const { return m_doc; }

    // ---- accumulation
    // Rebuilds the cells: empty for a user chart, else both passes over the
    // sessions whose membership mask holds the table's bit. False (message
    // 1136) when the cells cannot be allocated.
    bool Recalculate();
    // First pass over samples firstSample..count-1; returns the session's
    // sample count (firstSample when nothing was visited).
    int AccumulateSession(const SessionRecord* session, bool selectedOnly, int firstSample);
    void AccumulateVariance(const SessionRecord* session, bool selectedOnly, int firstSample);
    // Live recording: adds the samples of a member session that this table
    // has not seen yet, honouring selected-only.
    void AppendSamples(const SessionRecord* session);
    // A freed session: a new one at its address starts unseen.
    void ForgetSession(const SessionRecord* session) { m_seen.erase(session); }
    void BuildBinLookup(int which);
    int ColumnOfCode(int code) const { return m_binOfCode[0][size_t(ClampCode(code))]; }
    int RowOfCode(int code) const { return m_binOfCode[1][size_t(ClampCode(code))]; }

    // ---- cells
    const ChartCell* Cell(int column, int row) const;
    bool GetCellStatistic(int column, int row, double* out, int statistic) const;
    void SetCellStatistic(int column, int row, double value, int statistic);
    // count 1, sum = max = min = value.
    void SetUserValue(int column, int row, float value);
    void ClearCell(int column, int row);
    // The text of a statistic ("%.*f" with the value's decimals; "---" for
    // the deviation of one sample); none for an empty cell unless the count
    // is asked.
    std::optional<std::string> FormatCell(int column, int row, int statistic) const;
    void GetStatisticRange(int statistic, float* min, float* max) const;
    void GetChannelRange(int statistic, float* min, float* max) const;
    int CountFilledCells() const;

    // ---- user charts
    void ExportUserChart(UserChartRecord& record) const;
    void ImportUserChart(const UserChartRecord& record);
    // Rebuilds the cells for the current axes, each cell keeping its column
    // and row where they still exist (a user chart taking new axes).
    void FitCellsToAxes();
    void PasteCells(const std::string& text, ChartCellRect rect, int valueCount, int lineCount);
    void BlendValues(ChartCellRect rect);

    // ---- bin editing
    void InsertBin(int which, int position, bool before);
    void InsertBinAt(int position, float value, int which);
    void InsertBinValue(float value, int which);
    void DeleteColumn(int position);
    void DeleteRow(int position);
    void MoveColumnBin(float oldValue, float newValue);
    void MoveRowBin(float oldValue, float newValue);

    // ---- flags and names
    bool holdsUserValues = false;
    bool selectedOnly = false;
    uint32_t sessionBit = 0;
    std::string userName;       // user charts; 63 characters reach records
    int lastInsertedBin = -1;
    int lastColumn = 0, lastRow = 0;
    int samplesDone = 0;

private:
    struct Pass;
    static int ClampCode(int code) { return code < 0 ? 0 : code >= kCodeTableSize ? kCodeTableSize - 1 : code; }
    ChartCell* MutableCell(int column, int row);
    void TakeChannel(ChartAxis& axis, int slot, bool defaultBins);
    bool PrepareCells();  // zeroed cells of the current size
    void MoveBin(int which, float oldValue, float newValue);
    void RemoveBin(int which, int position);
    // Rebuilds the cells for the current axes; `place` turns an old cell's
    // column and row into its new ones (false: the cell goes). False, with
    // the old cells kept, when they cannot be allocated (message 1136).
    bool RebuildCells(const std::function<bool(int& column, int& row)>& place);
    // Rebuilds a user chart's cells after a bin was inserted (inserted) or
    // removed at `position` of an axis, keeping every other cell.
    void ReshapeUserCells(int which, int position, bool inserted);
    int& BinCount(int which) { return m_axes[which == kVerticalAxis ? 1 : 0].binCount; }

    ChartAxis m_axes[2];
    std::string m_valueName;
    int m_valueDecimals = 0;
    int m_valueSlot = -1;
    std::vector<ChartCell> m_cells;
    int m_cellColumns = 0, m_cellRows = 0;  // shape of m_cells
    std::vector<int32_t> m_binOfCode[2];
    int m_lookupBins[2] = {0, 0};  // bin counts the code tables were built for
    CLogDocument* m_doc = nullptr;
    // Samples each session contributed so far, for live appending.
    std::unordered_map<const SessionRecord*, int> m_seen;
};

} // namespace tq
