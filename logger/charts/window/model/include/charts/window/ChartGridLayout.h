#pragma once
// Metrics of the chart grid (one copy for the screen, one for a printed
// page) and the sums built on them: where a pixel lands, how a page cuts
// the grid into tiles, what a cell of the Chart Info dialog shows.

#include "charts/ChartCellRect.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tq {

class CChartTable;
class CLogDocument;

struct TextSize {
    int width = 0, height = 0;
};
using MeasureText = std::function<TextSize(const std::string&)>;

struct ChartGridLayout {
    int rowHeaderWidth = 0;   // W
    int headerHeight = 0;     // H: title band and column-value band
    int titleHeight = 0;      // h
    int cellWidth = 1;
    int cellHeight = 1;
    int totalWidth = 0;
    int totalHeight = 0;
    int lineFactor = 1;       // 2 with an overlay
};

// The layout of `shown` (values in statistic 0 for the width), with the
// overlay table's texts under them when there is one.
ChartGridLayout ComputeGridLayout(const CChartTable& shown, const CChartTable* overlay, int overlayStatistic,
                                  const MeasureText& measure);

// The cell under a point of the view. column/row -1 stand for the row
// header / column-value band. None for the title band or beyond the table.
struct GridHit {
    int column, row;
};
std::optional<GridHit> HitTest(const ChartGridLayout& l, int columns, int rows, int x, int y, int hScroll,
                               int vScroll);

// First columns and rows of the page tiles, in print order (column block by
// column block, rows within); at least one column and row per tile.
struct PrintTile {
    int firstColumn, columns, firstRow, rows;
};
std::vector<PrintTile> CutIntoTiles(int columns, int rows, int columnsPerPage, int rowsPerPage);

// The text of a statistic of a cell, or of a user chart's value, for a
// grid cell: none when empty.
std::optional<std::string> CellText(const CChartTable& table, int column, int row, int statistic);

// ---- Chart Info

struct ChartInfoTexts {
    std::string horizontalRange, verticalRange, valueName;
    std::string average, stdDev, minimum, maximum, count;
    bool mixture = false;
    std::string targetLabel;   // "Target %s:" with the unit
    std::string targetInitial; // the average as "%.*f"
    double shownAverage = 0;   // the average as shown, read back
};
// The lower and upper edges of a bin: means with the neighbours, the
// channel's range ends at the two ends.
std::pair<float, float> BinEdges(const CChartTable& table, int which, int index);
ChartInfoTexts MakeChartInfo(const CChartTable& table, int column, int row);
// The factor the fuel map entry takes: average/target when bigger numbers
// are richer (sense 0), target/average when leaner (sense 1). Target 0 is
// the average itself.
double FuelMapFactor(double shownAverage, double target, int sense);
std::string FormatFactor(const std::string& resultTemplate, double factor);

// ---- Chart Settings: the OK checks

struct AxisFields {
    std::string from, to, steps;
};
struct SettingsCheck {
    int messageId = 0;   // 0: all fields passed
    std::string message;
    int field = -1;      // 0..5: h from, h to, h steps, v from, v to, v steps
};
// Checks both axes of the table's channels and, when they pass, gives each
// axis its new bins (from + i (to - from)/(steps - 1)) in `table`.
SettingsCheck ApplyAxisFields(CChartTable& table, const AxisFields& horizontal, const AxisFields& vertical);

} // namespace tq
