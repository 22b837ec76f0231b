/*
 * Keeps a grid of cells, each with a count, sum, squared deviations, maximum and minimum, stored
 * row by row with one value per column and per row. Statistics are read from these sums, and a
 * statistic written back is turned into sums that read back as the same value.
 */
#include "charts/ChartTable.h"

#include <algorithm>
#include <cmath>

namespace tq {

void CChartTable::Resize(int columns, int rows) {
    // Sizes are clamped to 0 through kMaxBins, and every cell and bin value is reset, so a resize
    // drops the old data.
    m_columns = std::clamp(columns, 0, kMaxBins);
    m_rows = std::clamp(rows, 0, kMaxBins);
    m_cells.assign(size_t(m_columns) * size_t(m_rows), ChartCell{});
    columnValues.assign(size_t(m_columns), 0.0);
    rowValues.assign(size_t(m_rows), 0.0);
}

ChartCell* CChartTable::Cell(int column, int row) {
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows) return nullptr;
    // Row-major order: with 4 columns, cell (1, 2) sits at 2 * 4 + 1 = 9.
    return &m_cells[size_t(row) * size_t(m_columns) + size_t(column)];
}

const ChartCell* CChartTable::Cell(int column, int row) const {
    // The non-const Cell only looks up an address, so casting away const here never changes the
    // table.
    return const_cast<CChartTable*>(this)->Cell(column, row);
}

int CChartTable::GetCellStatistic(int column, int row, double* out, int statistic) const {
    const ChartCell* c = Cell(column, row);
    if (!c || statistic < kStatAverage || statistic > kStatMinimum) return 0;
    // An empty cell yields only its count; asking it for any other statistic returns 0 and leaves
    // out alone.
    if (c->count == 0 && statistic != kStatCount) return 0;
    double v = 0.0;
    switch (statistic) {
    case kStatAverage: v = c->sum / c->count; break;
    // Sample standard deviation divides by count - 1; a single sample has no spread, so it reports
    // 1e9.
    case kStatStdDev: v = c->count == 1 ? 1e9 : std::sqrt(c->squaredDeviations / (c->count - 1)); break;
    case kStatCount: v = c->count; break;
    case kStatMaximum: v = c->maximum; break;
    case kStatMinimum: v = c->minimum; break;
    }
    if (out) *out = v;
    return 1;
}

void CChartTable::SetCellStatistic(int column, int row, double value, int statistic) {
    ChartCell* c = Cell(column, row);
    if (!c || statistic < kStatAverage || statistic > kStatMinimum) return;
    // An empty cell is given one sample so the value written below can be read back.
    if (c->count == 0) c->count = 1;
    switch (statistic) {
    // The sum is scaled by the count so the average reads back as value; with 4 samples and 2.5,
    // the sum becomes 10.
    case kStatAverage: c->sum = value * c->count; break;
    // For one sample, 1e18 is 1e9 squared, the same figure GetCellStatistic reports for a single
    // sample.
    case kStatStdDev: c->squaredDeviations = c->count == 1 ? 1e18 : value * value * (c->count - 1); break;
    case kStatCount:
        // Counts are whole and at least 0; NaN or out-of-range values leave an empty cell.
        c->count = std::isfinite(value) && value >= 0.0 && value < 2147483647.0 ? int32_t(value) : 0;
        break;
    case kStatMaximum: c->maximum = value; break;
    case kStatMinimum: c->minimum = value; break;
    }
}

} // namespace tq
