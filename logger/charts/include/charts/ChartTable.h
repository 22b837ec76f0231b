#pragma once
// The binned table of a user chart: per cell the count, the sum, the sum of
// squared deviations and the extremes of the values that fell into it, with
// the bin values of its columns and rows.

#include <cstdint>
#include <vector>

namespace tq {

enum ChartStatistic : int {
    kStatAverage = 0,
    kStatStdDev = 1,
    kStatCount = 2,
    kStatMaximum = 3,
    kStatMinimum = 4,
};

struct ChartCell {
    int32_t count = 0;
    double sum = 0.0;
    double squaredDeviations = 0.0;
    double maximum = 0.0;
    double minimum = 0.0;
};

class CChartTable {
public:
    static constexpr int kMaxBins = 128;

    // Columns and rows are clamped to 0..128; every cell starts empty.
    void Resize(int columns, int rows);
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }

    ChartCell* Cell(int column, int row);
    const ChartCell* Cell(int column, int row) const;

    // 1 when valid; 0 for an empty cell (count 0) unless the count is asked, or
    // for a cell or statistic out of range. `out` may be null.
    int GetCellStatistic(int column, int row, double* out, int statistic) const;
    // An empty cell first gets count 1. Out-of-range cells and statistics are ignored.
    void SetCellStatistic(int column, int row, double value, int statistic);

    std::vector<double> columnValues;  // bin value of each column
    std::vector<double> rowValues;     // bin value of each row
    int32_t columnDecimals = 0;
    int32_t rowDecimals = 0;

private:
    int m_columns = 0;
    int m_rows = 0;
    std::vector<ChartCell> m_cells;
};

} // namespace tq
