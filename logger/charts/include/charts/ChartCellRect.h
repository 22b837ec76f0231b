#pragma once
// A block of chart cells: right and bottom exclusive. In a selection, left
// -1 means whole rows (their row headers with them), top -1 whole columns;
// both -1 is the whole chart.

namespace tq {

struct ChartCellRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

} // namespace tq
