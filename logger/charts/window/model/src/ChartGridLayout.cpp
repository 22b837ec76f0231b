/*
 * Layout and text helpers for a chart's table view, its cell-info readout and its settings dialog.
 * ComputeGridLayout sizes cells and headers by measuring, through the caller's text-measuring
 * function, every cell's average text, an optional bracketed overlay statistic, and the axis
 * header numbers. HitTest and CutIntoTiles then use that layout to turn clicks into cells and to
 * split the table into print pages. BinEdges and MakeChartInfo describe one cell's bin ranges and
 * statistics as text. FuelMapFactor and FormatFactor turn a target into a factor, and
 * ApplyAxisFields checks both axes' dialog texts before it writes evenly spaced bin centres back
 * into the table.
 */
#include "charts/window/ChartGridLayout.h"

#include "charts/table/ChartTable.h"
#include "document/Channel.h"
#include "platform/CNumber.h"
#include "platform/StringTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tq {

namespace {

// Decimals are clamped to 0..15, so an out-of-range axis setting cannot request negative or very
// large precision.
std::string Fixed(int decimals, double v) { return FormatC("%.*f", std::clamp(decimals, 0, 15), v); }

// "%f" as the dialogs read it: a leading number, the rest ignored.
bool ReadNumber(const std::string& text, double* out) {
    const char* p = text.c_str();
    char* end = nullptr;
    const double v = StrToDoubleC(p, &end);
    if (end == p) return false;
    *out = v;
    return true;
}

bool ReadInteger(const std::string& text, long* out) {
    const char* p = text.c_str();
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) return false;
    *out = v;
    return true;
}

} // namespace

std::optional<std::string> CellText(const CChartTable& table, int column, int row, int statistic) {
    return table.FormatCell(column, row, statistic);
}

ChartGridLayout ComputeGridLayout(const CChartTable& shown, const CChartTable* overlay, int overlayStatistic,
                                  const MeasureText& measure) {
    ChartGridLayout l;
    // The width and height of "---" are the smallest cell text size. With an overlay, the minimum
    // height is two lines, so empty cells still leave room for both texts.
    const TextSize dash = measure("---");
    int textWidth = dash.width, textHeight = overlay ? 2 * dash.height : dash.height;
    for (int j = 0; j < shown.Rows(); ++j)
        for (int i = 0; i < shown.Columns(); ++i) {
            // The main text is always the average, whatever statistic the view shows.
            const auto main = shown.FormatCell(i, j, kStatAverage);
            std::optional<std::string> over;
            if (overlay) over = overlay->FormatCell(i, j, overlayStatistic);
            // h adds up the lines of one cell, so a cell with both texts is two lines high.
            int h = 0;
            if (main) {
                const TextSize s = measure(*main);
                textWidth = std::max(textWidth, s.width);
                h += s.height;
            }
            if (over) {
                const TextSize s = measure("(" + *over + ")");
                textWidth = std::max(textWidth, s.width);
                h += s.height;
            }
            textHeight = std::max(textHeight, h);
        }
    int widestRow = 0, tallestRow = 0;
    for (int j = 0; j < shown.Rows(); ++j) {
        // Row header numbers use the vertical axis's decimals, and column headers use the
        // horizontal axis's decimals.
        const TextSize s = measure(Fixed(shown.Axis(kVerticalAxis).decimals, shown.RowValue(j)));
        widestRow = std::max(widestRow, s.width);
        tallestRow = std::max(tallestRow, s.height);
    }
    int widestColumn = 0, tallestColumn = dash.height;
    for (int i = 0; i < shown.Columns(); ++i) {
        const TextSize s = measure(Fixed(shown.Axis(kHorizontalAxis).decimals, shown.ColumnValue(i)));
        widestColumn = std::max(widestColumn, s.width);
        tallestColumn = std::max(tallestColumn, s.height);
    }
    l.lineFactor = 1;
    l.rowHeaderWidth = widestRow + 4;
    l.titleHeight = tallestColumn;
    // Each cell takes the wider of the widest column header plus 4 and the widest cell text plus
    // 2. Example: header 30 and text 40 give max(34, 42) = 42.
    l.cellWidth = std::max(widestColumn + 4, textWidth + 2);
    l.cellHeight = std::max(l.lineFactor * textHeight + 2, tallestRow);
    // The header band is two title heights plus 2. Example: titleHeight 14 gives 30.
    l.headerHeight = 2 * l.titleHeight + 2;
    l.totalWidth = l.rowHeaderWidth + shown.Columns() * l.cellWidth;
    l.totalHeight = l.headerHeight + shown.Rows() * l.cellHeight;
    return l;
}

std::optional<GridHit> HitTest(const ChartGridLayout& l, int columns, int rows, int x, int y, int hScroll,
                               int vScroll) {
    // A click in the title strip hits nothing.
    if (y <= l.titleHeight) return std::nullopt;
    // -1 marks a header. A y between titleHeight and headerHeight keeps row -1, and an x left of
    // rowHeaderWidth keeps column -1.
    GridHit hit{-1, -1};
    if (y >= l.headerHeight) {
        // Example: headerHeight 30, cellHeight 20, vScroll 0 and y = 75 give row (75 - 30) / 20 =
        // 2. A row past the table returns nothing.
        hit.row = (vScroll + y - l.headerHeight) / l.cellHeight;
        if (hit.row >= rows) return std::nullopt;
    }
    if (x >= l.rowHeaderWidth) {
        hit.column = (hScroll + x - l.rowHeaderWidth) / l.cellWidth;
        if (hit.column >= columns) return std::nullopt;
    }
    return hit;
}

std::vector<PrintTile> CutIntoTiles(int columns, int rows, int columnsPerPage, int rowsPerPage) {
    // Page counts are raised to at least 1 so both loops always advance.
    columnsPerPage = std::max(1, columnsPerPage);
    rowsPerPage = std::max(1, rowsPerPage);
    std::vector<PrintTile> tiles;
    // Tiles run column band by column band, with every row band inside each. The last band is
    // short. Example: 10 columns at 4 per page give bands starting at 0, 4 and 8, with widths 4, 4
    // and 2.
    for (int c = 0; c < columns; c += columnsPerPage)
        for (int r = 0; r < rows; r += rowsPerPage)
            tiles.push_back({c, std::min(columnsPerPage, columns - c), r, std::min(rowsPerPage, rows - r)});
    return tiles;
}

// ---------------------------------------------------------------- Chart Info

std::pair<float, float> BinEdges(const CChartTable& table, int which, int index) {
    const ChartAxis& axis = table.Axis(which);
    const CChannel* channel = table.AxisChannel(which);
    // The outer ends come from the channel range, taken in either order. Without a channel, they
    // are the first and last bin centres.
    const float lo = channel ? std::min(channel->rangeMin, channel->rangeMax) : axis.centres[0];
    const float hi = channel ? std::max(channel->rangeMin, channel->rangeMax) : axis.centres[std::max(0, axis.binCount - 1)];
    const float v = axis.centres[index];
    // Inner edges are midpoints between neighbouring centres. Example: centres 10, 20 and 40 give
    // index 1 the range (15, 30) and index 0 the range (lo, 15).
    const float lower = index > 0 ? (axis.centres[index - 1] + v) / 2.0f : lo;
    const float upper = index + 1 < axis.binCount ? (axis.centres[index + 1] + v) / 2.0f : hi;
    return {lower, upper};
}

ChartInfoTexts MakeChartInfo(const CChartTable& table, int column, int row) {
    ChartInfoTexts t;
    auto range = [&](int which, int index) {
        const auto [a, b] = BinEdges(table, which, index);
        const CChannel* c = table.AxisChannel(which);
        const int d = std::clamp(table.Axis(which).decimals, 0, 15);
        return FormatC("%s (%.*f...%.*f) %s", c ? c->name.c_str() : "", d, double(a), d, double(b),
                       c ? c->unit.c_str() : "");
    };
    t.horizontalRange = range(kHorizontalAxis, column);
    t.verticalRange = range(kVerticalAxis, row);
    const CChannel* value = table.ValueChannel();
    const std::string unit = value ? value->unit : std::string();
    t.valueName = value ? value->name : table.ValueName();
    const ChartCell* cell = table.Cell(column, row);
    // A missing or empty cell fills only the two ranges and the value name.
    if (!cell || cell->count <= 0) return t;
    const int d = std::clamp(table.ValueDecimals(), 0, 15);
    const double average = double(cell->sum) / cell->count;
    t.average = FormatC("%.*f %s", d, average, unit.c_str());
    t.minimum = FormatC("%.*f %s", d, double(cell->minimum), unit.c_str());
    t.maximum = FormatC("%.*f %s", d, double(cell->maximum), unit.c_str());
    t.count = FormatC("%d", cell->count);
    // The standard deviation divides by count - 1, so a single sample shows "---".
    t.stdDev = cell->count > 1
                   ? FormatC("%.*f %s", d, std::sqrt(double(cell->squaredDeviations) / (cell->count - 1)), unit.c_str())
                   : std::string("---");
    t.mixture = value && value->IsMixture();
    // The target starts as the average at the shown decimals, and shownAverage reads that rounded
    // text back. Example: 12.345 with one decimal gives "12.3" and 12.3, so the factor uses the
    // number the user sees.
    t.targetInitial = Fixed(d, average);
    ReadNumber(t.targetInitial, &t.shownAverage);
    t.targetLabel = FormatC("Target %s:", unit.c_str());
    return t;
}

double FuelMapFactor(double shownAverage, double target, int sense) {
    // A zero target falls back to the shown average, which gives a factor of 1. Sense 0 divides
    // shown by target: 14.7 over 13.0 gives 1.131. Any other sense gives the inverse.
    if (target == 0.0) target = shownAverage;
    if (shownAverage == 0.0 || target == 0.0) return 1.0;
    return sense == 0 ? shownAverage / target : target / shownAverage;
}

std::string FormatFactor(const std::string& resultTemplate, double factor) {
    const std::string number = FormatC("%.3f", factor);
    std::string out = resultTemplate;
    // Only the first "%s" takes the number. A template without one is returned unchanged.
    const size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, number);
    return out;
}

// ---------------------------------------------------------------- Chart Settings

SettingsCheck ApplyAxisFields(CChartTable& table, const AxisFields& horizontal, const AxisFields& vertical) {
    // Both axes are checked into this array first, so the table changes only when every field
    // passes.
    struct Checked {
        float from, to;
        int steps;
    };
    Checked checked[2]{};
    const AxisFields* fields[2] = {&horizontal, &vertical};
    for (int which = 0; which < 2; ++which) {
        const ChartAxis& axis = table.Axis(which);
        const CChannel* channel = table.AxisChannel(which);
        // Without an axis channel, the error points at that axis's first field: 0 for the
        // horizontal axis, 3 for the vertical.
        if (!channel) return {kStrChartNumberRange, LoadString(kStrChartNumberRange), which * 3};
        const int d = std::clamp(axis.decimals, 0, 15);
        const float lo = std::min(channel->rangeMin, channel->rangeMax), hi = std::max(channel->rangeMin, channel->rangeMax);
        // The range ends are printed as the dialog shows them and then read back. A typed value
        // equal to a shown end snaps to the exact channel end. Example: a range 0..6500.4 at 0
        // decimals shows "6500"; typing 6500 stores 6500.4, while 6500.5 is out of range.
        const std::string loText = Fixed(d, lo), hiText = Fixed(d, hi);
        double shownLo = lo, shownHi = hi;
        ReadNumber(loText, &shownLo);
        ReadNumber(hiText, &shownHi);
        auto rangeError = [&](int field) {
            const std::string text = LoadString(kStrChartNumberRange);
            return SettingsCheck{kStrChartNumberRange, FormatC(text.c_str(), loText.c_str(), hiText.c_str()), field};
        };
        float ends[2];
        const std::string* texts[2] = {&fields[which]->from, &fields[which]->to};
        for (int k = 0; k < 2; ++k) {
            double v;
            // Fields are numbered axis * 3 + k: the horizontal axis uses 0 (from), 1 (to) and 2
            // (steps), and the vertical axis uses 3, 4 and 5.
            if (!ReadNumber(*texts[k], &v)) return rangeError(which * 3 + k);
            if (v == shownLo) ends[k] = lo;
            else if (v == shownHi) ends[k] = hi;
            else if (v < shownLo || v > shownHi) return rangeError(which * 3 + k);
            else ends[k] = float(v);
        }
        long steps = 0;
        // The bin count must parse and lie within 2..128 inclusive.
        if (!ReadInteger(fields[which]->steps, &steps) || steps < 2 || steps > 128)
            return {kStrChartStepCount, LoadString(kStrChartStepCount), which * 3 + 2};
        // The ends may be typed in either order; they are swapped into ascending order.
        if (ends[0] > ends[1]) std::swap(ends[0], ends[1]);
        // The range divided by the bin count must exceed the channel's own span divided by its
        // steps. Example: a raw step of 0.1 rejects 0..1 with 10 bins, because 0.1 is not greater
        // than 0.1.
        const double rawStep = double(channel->GetRangeSpan()) / channel->steps;
        if (!((double(ends[1]) - ends[0]) / double(steps) > rawStep))
            return {kStrChartStepTooSmall, LoadString(kStrChartStepTooSmall), which * 3 + 2};
        checked[which] = {ends[0], ends[1], int(steps)};
    }
    ChartMainTable settings{};
    // The current settings are read first, so only each axis's bin count and centres change.
    table.GetSettings(&settings);
    ChartAxisSettings* axes[2] = {&settings.horizontal, &settings.vertical};
    for (int which = 0; which < 2; ++which) {
        const Checked& c = checked[which];
        axes[which]->binCount = c.steps;
        // Centres are evenly spaced, and the last is set exactly to `to` so rounding cannot move
        // the end. Example: 0..10 with 5 bins gives 0, 2.5, 5, 7.5 and 10.
        for (int i = 0; i < c.steps; ++i)
            axes[which]->centres[i] = i + 1 == c.steps ? c.to : c.from + float(i) * (c.to - c.from) / float(c.steps - 1);
    }
    table.SetSettings(settings);
    return {};
}

} // namespace tq
