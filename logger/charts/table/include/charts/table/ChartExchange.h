#pragma once
// Chart tables to and from spreadsheets: the DIF export of every statistic
// and user chart, the clipboard copy of a block as DIF and as tab-separated
// text, and the reading of pasted text. Everything is built in memory;
// numbers are written with '.' whatever the user's locale, lines end in
// CR LF.

#include "charts/ChartCellRect.h"

#include <functional>
#include <string>
#include <vector>

namespace tq {

class CChartTable;

// "Average values of" ... "Min. Values of", in the order of ChartStatistic.
std::string ChartStatisticTitle(int statistic);

// The whole DIF of a main table and its filled user charts (in slot order).
std::string FormatChartDif(const CChartTable& main, const std::vector<const CChartTable*>& userCharts);
// Writes FormatChartDif to the path; false (message 32927) when the file
// cannot be written.
bool ExportChartDif(const std::string& path, const CChartTable& main,
                    const std::vector<const CChartTable*>& userCharts);

// Clipboard pieces of one statistic of a table over a block (rect as a view
// selection: -1 takes the row or column headers along).
void WriteDifHeader(std::string& out, int vectorCount, int tupleCount);
int WriteDifBlock(std::string& out, const CChartTable& table, int statistic, ChartCellRect rect, bool withEnd);
std::string FormatTextBlock(const CChartTable& table, int statistic, ChartCellRect rect);

struct ChartClipboard {
    std::string dif;
    std::string text;
};
// Both clipboard formats of a block; right and bottom are clipped to the table.
ChartClipboard CopyChartBlock(const CChartTable& table, int statistic, ChartCellRect rect);

// Pasted text: tabs, line ends (CR LF, LF or CR, each counting once) and
// tokens (runs of anything else).
enum class PastedItem { Tab, LineEnd, Token };
void WalkPastedText(const std::string& text, const std::function<void(PastedItem, const std::string&)>& f);
// The tokens of pasted text with their line and tab-separated cell, both from 0.
void WalkPastedCells(const std::string& text, const std::function<void(int line, int cell, const std::string&)>& f);
// The leading number of a token (as "%f" reads it); false when there is none
// or it is not finite.
bool PastedNumber(const std::string& token, double* value);

struct PastedCounts {
    int values = 0;     // numeric tokens
    int lineEnds = 0;
};
PastedCounts CountPastedValues(const std::string& text);

// New bin centres from pasted text: line 0, cells 1..128 give horizontal
// values, cell 0 of lines 1..128 vertical ones. Cells without a number are
// left out.
struct PastedBins {
    std::vector<float> horizontal;
    std::vector<float> vertical;
};
PastedBins ReadPastedBins(const std::string& text);
// Drops values outside the axis channel's range or within one code step of
// a centre of the table's axis.
void FilterPastedBins(const CChartTable& table, int which, std::vector<float>& values);

} // namespace tq
