/*
 * Builds chart tables into DIF and tab-separated text in memory, and turns pasted text back into
 * tokens, cells and bin centres. FormatChartDif writes the header, one row with the document path,
 * five blocks for the main table's statistics and then one averages block per user chart. Every
 * block uses the main table's axis headers. CopyChartBlock clips a view selection once, then feeds
 * the same rect to WriteDifBlock and FormatTextBlock, so the two clipboard formats hold the same
 * rows. WalkPastedText is the only tokenizer; the cell walker, the counter and the bin reader are
 * all built on it.
 */
#include "charts/table/ChartExchange.h"

#include "charts/table/ChartTable.h"
#include "document/LogDocument.h"
#include "platform/CNumber.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace tq {

namespace {

constexpr int kMsgCantOpen = 32927;
constexpr int kStrUserSubChart = 37000;
constexpr int kMaxDecimals = 15;

// Each DIF row opens with this special record. Every row written here then holds the same number
// of cells as the TUPLES count.
const char kRowStart[] = "-1,0\r\nBOT\r\n";
const char kEmptyCell[] = "1,0\r\n\"\"\r\n";

void StringCell(std::string& out, const std::string& text) { out += "1,0\r\n\"" + text + "\"\r\n"; }

// Decimals are clamped to 0..15, so a bad axis setting still gives a valid format. For example,
// 2.5 with 2 decimals gives "0,2.50\r\nV\r\n".
void CentreCell(std::string& out, float value, int decimals) {
    out += FormatC("0,%.*f\r\nV\r\n", std::clamp(decimals, 0, kMaxDecimals), double(value));
}

// A cell of a statistic; the deviation of a single sample is no number, so it
// goes as the text "---".
void ValueCell(std::string& out, const CChartTable& t, int column, int row, int statistic) {
    // An empty cell still takes a slot as an empty string, so the columns stay aligned. A
    // formatted number is reused as the numeric value, so DIF and text show the same digits.
    const std::optional<std::string> text = t.FormatCell(column, row, statistic);
    if (!text) out += kEmptyCell;
    else if (*text == "---") StringCell(out, *text);
    else out += "0," + *text + "\r\nV\r\n";
}

void EmptyCells(std::string& out, int n) {
    for (int k = 0; k < n; ++k) out += kEmptyCell;
}

// A null channel gives an empty unit, as in "name ()".
std::string NameAndUnit(const std::string& name, const CChannel* c) {
    return FormatC("%s (%s)", name.c_str(), c ? c->unit.c_str() : "");
}

void WriteHead(std::string& out, int vectorCount) {
    out += "TABLE\r\n0,1\r\n\"EXCEL\"\r\nVECTORS\r\n";
    // The vector count is right-aligned in six characters; for example, 42 is written as "0,
    // 42".
    out += FormatC("0,%6d\r\n", vectorCount);
    out += "\"VQTR\"\r\n";
}

void WriteTuples(std::string& out, int tupleCount) {
    out += FormatC("TUPLES\r\n0,%d\r\n\"\"\r\n", tupleCount);
    out += "DATA\r\n0,0\r\n\"\"\r\n";
}

// One block of the export: its title, the axis headers of the main table and
// one row per table row with the values of `source`.
void WriteExportBlock(std::string& out, const CChartTable& main, const CChartTable& source, int statistic,
                      const std::string& title) {
    // A block has rows + 4 rows: a blank row, the title, the horizontal name with centres, the
    // vertical name, and one row per table row. Each row has columns + 1 cells. The source is read
    // over the main table's columns and rows.
    const int columns = main.Columns(), rows = main.Rows();
    const ChartAxis& h = main.Axis(kHorizontalAxis);
    const ChartAxis& v = main.Axis(kVerticalAxis);
    out += kRowStart;
    EmptyCells(out, columns + 1);
    out += kRowStart;
    StringCell(out, title);
    EmptyCells(out, columns);
    out += kRowStart;
    StringCell(out, NameAndUnit(FixedFieldText(h.channelName), main.AxisChannel(kHorizontalAxis)));
    for (int c = 0; c < columns; ++c) CentreCell(out, h.centres[c], h.decimals);
    out += kRowStart;
    StringCell(out, NameAndUnit(FixedFieldText(v.channelName), main.AxisChannel(kVerticalAxis)));
    EmptyCells(out, columns);
    for (int r = 0; r < rows; ++r) {
        out += kRowStart;
        CentreCell(out, v.centres[r], v.decimals);
        for (int c = 0; c < columns; ++c) ValueCell(out, source, c, r, statistic);
    }
}

} // namespace

std::string ChartStatisticTitle(int statistic) {
    static const int kIds[kChartStatistics] = {32947, 32950, 32951, 32948, 32949};
    // A statistic outside 0..4 gets an empty title instead of reading past kIds.
    return statistic >= 0 && statistic < kChartStatistics ? LoadString(kIds[statistic]) : std::string();
}

std::string FormatChartDif(const CChartTable& main, const std::vector<const CChartTable*>& userCharts) {
    const int columns = main.Columns(), rows = main.Rows();
    const int users = int(userCharts.size());
    std::string out;
    // Each block adds rows + 4 vectors, plus one for the path row. For example, 10 rows and 2 user
    // charts give 7 × 14 + 1 = 99. Each row has columns + 1 tuples: the leading header cell plus
    // one per column.
    WriteHead(out, (kChartStatistics + users) * (rows + 4) + 1);
    WriteTuples(out, columns + 1);
    out += kRowStart;
    // Without a document, the first row still gets a cell, so it stays columns + 1 wide.
    if (main.Document()) StringCell(out, main.Document()->filePath);
    else out += kEmptyCell;
    EmptyCells(out, columns);
    const std::string value = NameAndUnit(main.ValueName(), main.ValueChannel());
    for (int s = 0; s < kChartStatistics; ++s)
        WriteExportBlock(out, main, main, s, ChartStatisticTitle(s) + " " + value);
    for (const CChartTable* u : userCharts)
        if (u) WriteExportBlock(out, main, *u, kStatAverage, LoadString(kStrUserSubChart) + " " + u->userName);
    out += "-1,0\r\nEOD\r\n";
    return out;
}

bool ExportChartDif(const std::string& path, const CChartTable& main,
                    const std::vector<const CChartTable*>& userCharts) {
    const std::string dif = FormatChartDif(main, userCharts);
    // Binary mode writes the CR LF line ends unchanged.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // The export fails on a failed open, a short write, or a failed close; each case shows the
    // message with the path.
    bool ok = f && std::fwrite(dif.data(), 1, dif.size(), f) == dif.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) ShowFileMessage(LoadString(kMsgCantOpen), path, MsgButtons::Ok, MsgIcon::Stop);
    return ok;
}

void WriteDifHeader(std::string& out, int vectorCount, int tupleCount) {
    WriteHead(out, vectorCount);
    // A zero tuple count leaves out the TUPLES and DATA records.
    if (tupleCount != 0) WriteTuples(out, tupleCount);
}

// A left of -1 adds a leading column of vertical centres, and a top of -1 adds a header row with
// an empty corner cell. The return value counts that header row. For example, {-1,-1,3,2} gives a
// header row plus rows 0 and 1, which returns 3.
int WriteDifBlock(std::string& out, const CChartTable& table, int statistic, ChartCellRect rect, bool withEnd) {
    const ChartAxis& h = table.Axis(kHorizontalAxis);
    const ChartAxis& v = table.Axis(kVerticalAxis);
    const int first = std::max(rect.left, 0);
    const int right = std::min(rect.right, table.Columns());
    int rows = 0;
    if (rect.top == -1) {
        out += kRowStart;
        if (rect.left == -1) out += kEmptyCell;
        for (int c = first; c < right; ++c) CentreCell(out, h.centres[c], h.decimals);
        ++rows;
    }
    for (int r = std::max(rect.top, 0); r < std::min(rect.bottom, table.Rows()); ++r) {
        out += kRowStart;
        if (rect.left == -1) CentreCell(out, v.centres[r], v.decimals);
        for (int c = first; c < right; ++c) ValueCell(out, table, c, r, statistic);
        ++rows;
    }
    if (withEnd) out += "-1,0\r\nEOD\r\n";
    return rows;
}

// The layout matches WriteDifBlock. Each cell, including the last one in a line, is followed by a
// tab, each line ends in CR LF, and empty cells give nothing between the tabs.
std::string FormatTextBlock(const CChartTable& table, int statistic, ChartCellRect rect) {
    const ChartAxis& h = table.Axis(kHorizontalAxis);
    const ChartAxis& v = table.Axis(kVerticalAxis);
    const int first = std::max(rect.left, 0);
    const int right = std::min(rect.right, table.Columns());
    std::string out;
    if (rect.top == -1) {
        if (rect.left == -1) out += '\t';
        for (int c = first; c < right; ++c)
            out += FormatC("%.*f\t", std::clamp(h.decimals, 0, kMaxDecimals), double(h.centres[c]));
        out += "\r\n";
    }
    for (int r = std::max(rect.top, 0); r < std::min(rect.bottom, table.Rows()); ++r) {
        if (rect.left == -1) out += FormatC("%.*f\t", std::clamp(v.decimals, 0, kMaxDecimals), double(v.centres[r]));
        for (int c = first; c < right; ++c) out += table.FormatCell(c, r, statistic).value_or("") + '\t';
        out += "\r\n";
    }
    return out;
}

ChartClipboard CopyChartBlock(const CChartTable& table, int statistic, ChartCellRect rect) {
    rect.right = std::min(rect.right, table.Columns());
    rect.bottom = std::min(rect.bottom, table.Rows());
    ChartClipboard out;
    // The differences count the -1 header row and column. On a 5×4 table, {-1,-1,5,4} gives 5
    // vectors and 6 tuples.
    WriteDifHeader(out.dif, rect.bottom - rect.top, rect.right - rect.left);
    WriteDifBlock(out.dif, table, statistic, rect, true);
    out.text = FormatTextBlock(table, statistic, rect);
    return out;
}

void WalkPastedText(const std::string& text, const std::function<void(PastedItem, const std::string&)>& f) {
    static const char kBreaks[] = " \t\r\n\v\f";
    // find returns npos when there is no zero, and the min then takes the whole string.
    const size_t n = std::min(text.size(), text.find('\0'));  // clipboard text ends at its zero
    size_t i = 0;
    while (i < n) {
        const char ch = text[i];
        if (ch == '\t') {
            f(PastedItem::Tab, {});
            ++i;
        } else if (ch == '\r' || ch == '\n') {
            f(PastedItem::LineEnd, {});
            // CR LF is consumed as one line end; a lone CR or LF counts once each.
            i += ch == '\r' && i + 1 < n && text[i + 1] == '\n' ? 2 : 1;
        } else if (ch == ' ' || ch == '\v' || ch == '\f') {
            ++i;
        } else {
            // A token stops at the next space, tab, line end, \v or \f. When it runs to the end,
            // npos is clipped to n.
            const size_t end = std::min(n, text.find_first_of(kBreaks, i));
            f(PastedItem::Token, text.substr(i, end - i));
            i = end;
        }
    }
}

// The cell index counts tabs since the last line end, so empty cells move it on without calling f.
// For example, "1\t\t3\n4" gives (0,0), (0,2) and (1,0). Tokens split by spaces share one cell.
void WalkPastedCells(const std::string& text, const std::function<void(int, int, const std::string&)>& f) {
    int line = 0, cell = 0;
    WalkPastedText(text, [&](PastedItem item, const std::string& token) {
        if (item == PastedItem::Tab) {
            ++cell;
        } else if (item == PastedItem::LineEnd) {
            ++line;
            cell = 0;
        } else {
            f(line, cell, token);
        }
    });
}

bool PastedNumber(const std::string& token, double* value) {
    char* end = nullptr;
    const double v = StrToDoubleC(token.c_str(), &end);
    // If end did not move, no digits were read. Infinities and NaN are also refused. A null value
    // only tests the token.
    if (end == token.c_str() || !std::isfinite(v)) return false;
    if (value) *value = v;
    return true;
}

// A trailing line end is counted too, so "1\t2\r\n" gives 2 values and 1 line end.
PastedCounts CountPastedValues(const std::string& text) {
    PastedCounts counts;
    WalkPastedText(text, [&](PastedItem item, const std::string& token) {
        if (item == PastedItem::LineEnd) ++counts.lineEnds;
        else if (item == PastedItem::Token && PastedNumber(token, nullptr)) ++counts.values;
    });
    return counts;
}

PastedBins ReadPastedBins(const std::string& text) {
    std::vector<std::optional<float>> h, v;
    WalkPastedCells(text, [&](int line, int cell, const std::string& token) {
        double x = 0.0;
        if (!PastedNumber(token, &x)) return;
        // The corner cell (k = 0) and indices above kChartMaxBins are ignored. A later number in
        // the same cell overwrites an earlier one. For example, "\t10\t\t30\r\n5" gives horizontal
        // {10, 30} and vertical {5}.
        auto put = [&](std::vector<std::optional<float>>& list, int k) {
            if (k < 1 || k > kChartMaxBins) return;
            if (list.size() < size_t(k)) list.resize(size_t(k));
            list[size_t(k - 1)] = float(x);
        };
        if (line == 0) put(h, cell);
        else if (cell == 0) put(v, line);
    });
    // A cell without a number before a later one gives no value: it is left out.
    PastedBins out;
    for (const auto& x : h)
        if (x) out.horizontal.push_back(*x);
    for (const auto& x : v)
        if (x) out.vertical.push_back(*x);
    return out;
}

void FilterPastedBins(const CChartTable& table, int which, std::vector<float>& values) {
    const CChannel* c = table.AxisChannel(which);
    // Without an axis channel there is no range to check against, so nothing is kept.
    if (!c) {
        values.clear();
        return;
    }
    const ChartAxis& a = table.Axis(which);
    const float lo = std::min(c->rangeMin, c->rangeMax), hi = std::max(c->rangeMin, c->rangeMax);
    // The tolerance is one code step of the channel. For example, a range of 0..100 with 101 steps
    // gives 1.0. With at most one step, the tolerance is the whole range.
    const float tolerance = (hi - lo) / float(std::max(c->steps - 1, 1));
    std::vector<float> kept;
    // Exact equality also counts, which covers a zero tolerance when the range is a single point.
    auto near = [&](float x, float centre) { return x == centre || std::fabs(x - centre) < tolerance; };
    for (float x : values) {
        // NaN fails both comparisons and is dropped along with out-of-range values.
        if (!(x >= lo && x <= hi)) continue;
        if (std::any_of(a.centres, a.centres + a.binCount, [&](float centre) { return near(x, centre); })) continue;
        // Twice the same pasted value would give two bins on one centre.
        if (std::any_of(kept.begin(), kept.end(), [&](float k) { return near(x, k); })) continue;
        kept.push_back(x);
    }
    values.swap(kept);
}

} // namespace tq
