/*
 * Reads and writes DIF text files. DifLineReader pulls the file in 64 KiB chunks and hands out one
 * capped line at a time. DifCellReader pairs each "type,number" line with the value line after it
 * to make a cell. The header is read up to its DATA item; after that, rows are runs of cells
 * between BOT markers, and the EOD marker ends them. ReadDifDescription, ReadDifRows and
 * ReadDifLookupTable each walk those rows for one kind of content. DifWriter formats cells as text
 * into a buffer that Flush writes out, and once a write fails it keeps reporting failure.
 */
#include "files/DifFormat.h"

#include "platform/AsciiText.h"
#include "platform/CNumber.h"
#include "platform/StringTable.h"

#include <cmath>
#include <cstring>

namespace tq {

namespace {

constexpr size_t kReadChunk = 1 << 16;
constexpr size_t kMaxHeaderItems = 64;
// Cap on rows kept between "Input Description" and "-End-"; a longer block makes the description
// fail rather than be cut.
constexpr size_t kMaxDescriptionRows = 256;
// Lookup points beyond this count are read and checked but not kept.
constexpr size_t kMaxLookupPoints = 1024;
// The largest channel end or ratio a description may give: mixture ranges are
// the ratio times a few, and all of them must still fit a float.
constexpr double kMaxDifRange = 1e30;

// "t,n" with blanks removed: the cell type and its number.
bool ParseTypeLine(const std::string& line, long& type, double& number) {
    // Spaces and backspaces are dropped first, so " 0 , 1.5" parses as type 0, number 1.5.
    std::string s = StripBlanks(line);
    size_t comma = s.find(',');
    if (comma == std::string::npos) return false;
    long t;
    if (!ParseLongC(s.substr(0, comma), &t)) return false;
    double n = 0;
    std::string rest = s.substr(comma + 1);
    if (!ParseDoubleC(rest, &n)) {
        // A number that is not finite still makes a well-formed number cell.
        char* end = nullptr;
        n = StrToDoubleC(rest.c_str(), &end);
        // The fallback accepts only text that the C conversion consumes completely; infinities
        // come back as NaN, so callers test with isfinite.
        if (rest.empty() || *end != 0) return false;
        if (!std::isfinite(n)) n = NAN;
    }
    type = t;
    number = n;
    return true;
}

// Blanks are trimmed only when quotes remain at both ends afterwards; unquoted text keeps its
// blanks. Doubled quotes collapse: `  "a""b"  ` becomes `"a""b"`, then `a""b`, then `a"b`.
std::string Unquote(const std::string& line) {
    std::string s = line;
    // Blanks around a quoted text are not part of it.
    size_t b = s.find_first_not_of(' ');
    size_t e = s.find_last_not_of(' ');
    if (b != std::string::npos && s[b] == '"' && e > b && s[e] == '"') s = s.substr(b, e - b + 1);
    bool quoted = s.size() >= 2 && s.front() == '"' && s.back() == '"';
    s = StripQuotes(s);
    if (quoted) {
        std::string out;
        out.reserve(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            out += s[i];
            if (s[i] == '"' && i + 1 < s.size() && s[i + 1] == '"') ++i;
        }
        s.swap(out);
    }
    return s;
}

// Reads the cells of one row (its RowStart already taken). Returns 1 when
// another row follows, 2 at the end marker, 0 on damage or end of file.
int ReadRow(DifCellReader& reader, std::vector<DifCell>& row, size_t maxCells) {
    row.clear();
    DifCell cell;
    while (reader.Next(cell)) {
        if (cell.type == DifCellType::RowStart) return 1;
        if (cell.type == DifCellType::End) return 2;
        if (row.size() < maxCells) row.push_back(cell);
    }
    return 0;
}

// A string cell, or a number cell without a "V" value, counts as 0.
double CellNumber(const DifCell& c) { return c.type == DifCellType::Number && c.hasValue ? c.number : 0.0; }

// Numbers are turned into %g text so that labels written as numbers can still be compared as text.
std::string CellText(const DifCell& c) {
    if (c.type == DifCellType::String) return c.text;
    if (c.type == DifCellType::Number && c.hasValue) return FormatC("%g", c.number);
    return {};
}

} // namespace

std::string StripBlanks(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != ' ' && c != '\b') out += c;
    return out;
}

// Removes at most one quote at each end, and the two ends independently; a lone `"` becomes empty.
std::string StripQuotes(const std::string& s) {
    size_t b = 0, e = s.size();
    if (e > b && s[b] == '"') ++b;
    if (e > b && s[e - 1] == '"') --e;
    return s.substr(b, e - b);
}

DifLineReader::DifLineReader(TqFile& file) : m_file(file) {
    m_size = file.size();
    m_buf.resize(kReadChunk);
    Seek(0);
}

// Discards the buffer; m_pos keeps the offset of the next unread byte, which the file's own
// position runs ahead of.
bool DifLineReader::Seek(uint64_t pos) {
    m_at = m_len = 0;
    m_pos = pos;
    return m_file.seek(pos);
}

// Reads only once the buffer is used up; false at end of file or when a read fails.
bool DifLineReader::Fill() {
    if (m_at < m_len) return true;
    m_at = 0;
    m_len = m_file.read(m_buf.data(), m_buf.size());
    return m_len > 0;
}

// A line may span chunks. Text past kDifMaxLine is consumed but not kept, and a trailing CR is
// dropped so CRLF and LF both work. A last line without a newline is still returned; false only
// when nothing at all was left.
bool DifLineReader::ReadDifLine(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (!Fill()) break;
        any = true;
        const char* start = m_buf.data() + m_at;
        const void* nl = std::memchr(start, '\n', m_len - m_at);
        size_t take = nl ? size_t(static_cast<const char*>(nl) - start) : m_len - m_at;
        if (line.size() < kDifMaxLine) line.append(start, std::min(take, kDifMaxLine - line.size()));
        m_at += take;
        m_pos += take;
        if (nl) {
            ++m_at;
            ++m_pos;
            break;
        }
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Returns the offset where the matching line starts. An end of 0 means no limit; a line starting
// at or after end is not tested.
int64_t DifLineReader::FindDifLine(const std::string& text, uint64_t start, uint64_t end) {
    Seek(start);
    std::string line;
    for (;;) {
        uint64_t at = m_pos;
        if (end && at >= end) return -1;
        if (!ReadDifLine(line)) return -1;
        if (EqualsNoCase(line, text)) return int64_t(at);
    }
}

// Looks only at whole lines, not cell pairs, so it can resync after damage: 1 for BOT, 2 for EOD,
// 0 at end of file.
int DifLineReader::SkipToDifRowMarker() {
    std::string line;
    while (ReadDifLine(line)) {
        std::string s = StripBlanks(line);
        if (s == "BOT") return 1;
        if (s == "EOD") return 2;
    }
    return 0;
}

// Each item is three lines: topic, "0,count", and quoted text. Failing on a bad line or on 64
// items without DATA stops a non-DIF file from being read on and on. The count must be finite and
// within 1e9 before it becomes a long.
bool DifCellReader::ReadHeader(std::vector<HeaderItem>& items) {
    items.clear();
    while (items.size() < kMaxHeaderItems) {
        HeaderItem item;
        if (!m_lines.ReadDifLine(m_line)) return false;
        item.topic = StripBlanks(m_line);
        long v;
        double n;
        if (!m_lines.ReadDifLine(m_line) || !ParseTypeLine(m_line, v, n)) return false;
        if (!std::isfinite(n) || std::fabs(n) > 1e9) return false;
        item.count = long(n);
        if (!m_lines.ReadDifLine(m_line)) return false;
        item.text = Unquote(m_line);
        items.push_back(item);
        if (EqualsNoCase(item.topic, "DATA")) return true;
    }
    return false;
}

// Type -1 is a BOT/EOD marker and type 1 a string. For type 0, only the indicator "V" with a
// finite number gives a value; any other indicator leaves hasValue false. Every other type fails.
bool DifCellReader::Next(DifCell& cell) {
    long type;
    double number;
    if (!m_lines.ReadDifLine(m_line)) return false;
    if (!ParseTypeLine(m_line, type, number)) return false;
    if (!m_lines.ReadDifLine(m_value)) return false;
    cell.text.clear();
    cell.hasValue = false;
    cell.number = 0;
    switch (type) {
    case -1: {
        std::string s = StripBlanks(m_value);
        if (s == "BOT") cell.type = DifCellType::RowStart;
        else if (s == "EOD") cell.type = DifCellType::End;
        else return false;
        return true;
    }
    case 0: {
        cell.type = DifCellType::Number;
        std::string ind = StripBlanks(m_value);
        cell.hasValue = EqualsNoCase(ind, "V") && std::isfinite(number);
        cell.number = cell.hasValue ? number : 0.0;
        return true;
    }
    case 1:
        cell.type = DifCellType::String;
        cell.text = Unquote(m_value);
        return true;
    default:
        return false;
    }
}

// After the header the first cell must be BOT. Rows are kept from "Input Description" up to, but
// not including, "-End-"; reaching EOD first fails.
bool ReadDifDescription(DifCellReader& cells, DifDescription& out) {
    out = DifDescription();
    std::vector<DifCellReader::HeaderItem> header;
    if (!cells.ReadHeader(header)) return false;
    bool vqtr = false;
    long tuples = -1;
    for (const auto& h : header) {
        if (EqualsNoCase(h.topic, "VECTORS") && h.text == "VQTR") vqtr = true;
        if (EqualsNoCase(h.topic, "TUPLES")) tuples = h.count;
    }
    DifCell cell;
    if (!cells.Next(cell) || cell.type != DifCellType::RowStart) return false;

    // Find the description block and keep its rows.
    std::vector<std::vector<DifCell>> rows;
    std::vector<DifCell> row;
    bool inside = false;
    for (;;) {
        int r = ReadRow(cells, row, kDifMaxColumns + 1);
        if (r == 0) return false;
        std::string label = row.empty() ? std::string() : CellText(row[0]);
        if (!inside && EqualsNoCase(label, "Input Description")) inside = true;
        if (inside) {
            if (EqualsNoCase(label, "-End-")) break;
            if (rows.size() >= kMaxDescriptionRows) return false;
            rows.push_back(row);
        }
        if (r == 2) return false;
    }

    size_t widest = 0;
    for (const auto& rw : rows) widest = std::max(widest, rw.size());
    // Column 0 holds the labels, so there are columns - 1 channels. For VQTR files the TUPLES
    // count decides; otherwise the widest row does. Either way, rows wider than the limit fail.
    long columns = vqtr ? tuples : long(widest);
    if (columns < 2 || columns > kDifMaxColumns || widest > size_t(kDifMaxColumns)) return false;
    out.columns = int(columns);
    out.channels.resize(size_t(columns - 1));

    auto findRow = [&](const char* label, size_t from) -> long {
        for (size_t i = from; i < rows.size(); ++i)
            if (!rows[i].empty() && EqualsNoCase(CellText(rows[i][0]), label)) return long(i);
        return -1;
    };
    auto cellAt = [&](long r, size_t col) -> const DifCell* {
        return col < rows[size_t(r)].size() ? &rows[size_t(r)][col] : nullptr;
    };

    // The stoichiometric ratio: our own row, else the older programs' forms.
    // A ratio scales every mixture range: one no fuel has would leave
    // ranges a float cannot hold, so the file is refused.
    auto usableRatio = [](double v) { return std::isfinite(v) && v > 0 && v <= kMaxDifRange; };
    long stoich = findRow("Stochiometric:", 0);
    if (stoich >= 0) {
        const DifCell* c = cellAt(stoich, 1);
        // A zero or missing cell leaves the ratio at its default.
        if (c && CellNumber(*c) != 0.0) {
            if (!usableRatio(CellNumber(*c))) return false;
            out.ratio = CellNumber(*c);
        }
    } else {
        bool found = false;
        for (const auto& rw : rows)
            for (const DifCell& c : rw)
                if (!found && c.type == DifCellType::String && StartsWithNoCase(c.text, "Mixture")) {
                    // For example, "Mixture (stoich 14.7)" leaves " 14.7)" after the six letters,
                    // and the conversion stops at ")" to give 14.7.
                    size_t at = c.text.find("stoich");
                    if (at != std::string::npos) {
                        char* end = nullptr;
                        std::string rest = c.text.substr(at + 6);
                        double v = StrToDoubleC(rest.c_str(), &end);
                        if (end != rest.c_str() && std::isfinite(v) && v > 0) {
                            if (!usableRatio(v)) return false;
                            out.ratio = v;
                            found = true;
                        }
                    }
                }
        // Last resort: twice the first number on the Range: row.
        long range = findRow("Range:", 0);
        if (!found && range >= 0) {
            const DifCell* c = cellAt(range, 1);
            if (c && c->type == DifCellType::Number && c->hasValue && c->number > 0) {
                if (!usableRatio(2 * c->number)) return false;
                out.ratio = 2 * c->number;
            }
        }
    }

    long names = findRow("Name:", 0), units = findRow("Unit:", 0);
    long rmin = findRow("Range:", 0);
    // "to:" is searched from the Range: row onward. Both code rows must come straight after their
    // range rows and carry "equiv(Sample):", and Range: and to: must not be adjacent.
    long rmax = rmin >= 0 ? findRow("to:", size_t(rmin)) : -1;
    if (names < 0 || units < 0 || rmin < 0 || rmax < 0) return false;
    long cmin = rmin + 1, cmax = rmax + 1;
    auto labelOf = [&](long r) { return rows[size_t(r)].empty() ? std::string() : CellText(rows[size_t(r)][0]); };
    if (size_t(cmax) >= rows.size() || cmin >= rmax || !EqualsNoCase(labelOf(cmin), "equiv(Sample):") ||
        !EqualsNoCase(labelOf(cmax), "equiv(Sample):"))
        return false;
    long color = findRow("Color:", 0);
    for (size_t i = 0; i < out.channels.size(); ++i) {
        DifColumn& ch = out.channels[i];
        size_t col = i + 1;
        // Names are cut to 63 characters and units to 47; a missing cell leaves the field at its
        // default.
        if (const DifCell* c = cellAt(names, col)) ch.name = CellText(*c).substr(0, 63);
        if (const DifCell* c = cellAt(units, col)) ch.unit = CellText(*c).substr(0, 47);
        if (const DifCell* c = cellAt(rmin, col)) ch.rangeMin = CellNumber(*c);
        if (const DifCell* c = cellAt(rmax, col)) ch.rangeMax = CellNumber(*c);
        if (const DifCell* c = cellAt(cmin, col)) ch.codeMin = CellNumber(*c);
        if (const DifCell* c = cellAt(cmax, col)) ch.codeMax = CellNumber(*c);
        // When a Color: row exists, every channel gets a color; a missing cell or a value outside
        // 0..16777215 becomes 0.
        if (color >= 0) {
            ch.hasColor = true;
            const DifCell* c = cellAt(color, col);
            double v = c ? CellNumber(*c) : 0.0;
            ch.color = (v >= 0 && v <= 16777215.0) ? uint32_t(v) : 0;
        }
        if (!std::isfinite(ch.rangeMin) || !std::isfinite(ch.rangeMax) || std::fabs(ch.rangeMin) > kMaxDifRange ||
            std::fabs(ch.rangeMax) > kMaxDifRange || std::fabs(ch.codeMin) > 1e9 || std::fabs(ch.codeMax) > 1e9)
            return false;
    }
    return true;
}

// States: rows are ignored until a string cell starting with "Session". The row after each such
// title is its heading and is skipped, and the non-empty rows that follow are data. Every new
// title calls sessionStart again. At EOD the result is true only if some session was seen.
bool ReadDifRows(DifCellReader& cells, int columns, const std::function<bool()>& sessionStart,
                 const std::function<bool(const std::vector<double>&, const std::vector<uint8_t>&)>& row,
                 const std::function<void(uint64_t)>& progress) {
    enum { Seeking, Heading, Data } state = Seeking;
    const size_t channels = size_t(std::max(columns - 1, 0));
    std::vector<double> values(channels);
    std::vector<uint8_t> present(channels);
    std::vector<DifCell> cellsOfRow;
    uint64_t rowsRead = 0;
    for (;;) {
        int r = ReadRow(cells, cellsOfRow, size_t(columns));
        if (r == 0) return false;
        const bool title = !cellsOfRow.empty() && cellsOfRow[0].type == DifCellType::String &&
                           StartsWithNoCase(cellsOfRow[0].text, "Session");
        if (title) {
            if (!sessionStart()) return false;
            state = Heading;
        } else if (state == Heading) {
            state = Data;
        } else if (state == Data && !cellsOfRow.empty()) {
            for (size_t i = 0; i < channels; ++i) {
                // Missing cells and number cells without a value are reported as not present, with
                // value 0.
                const DifCell* c = i + 1 < cellsOfRow.size() ? &cellsOfRow[i + 1] : nullptr;
                present[i] = c && c->type == DifCellType::Number && c->hasValue;
                values[i] = present[i] ? c->number : 0.0;
            }
            if (!row(values, present)) return false;
            // Reports every 1024 rows: at 1024, 2048, and so on.
            if (progress && (++rowsRead & 1023) == 0) progress(rowsRead);
        }
        if (r == 2) return state != Seeking;
    }
}

// Returns 0 on success and 32918 for any failure. Rows are scanned from the first BOT until the
// table is named; after that, rows starting with a number are points.
int ReadDifLookupTable(DifCellReader& cells, DifLookupPoints& out) {
    out = DifLookupPoints();
    std::vector<DifCell> row;
    // The first row marker, wherever the header ends.
    if (!cells.SkipToFirstRow()) return 32918;
    bool named = false;
    for (;;) {
        int r = ReadRow(cells, row, 4);
        if (r == 0) return 32918;
        if (!named) {
            // Only the first string cell that has a cell after it is examined; the name is set
            // only when that next cell is the string "Volt".
            for (size_t i = 0; i + 1 < row.size(); ++i) {
                if (row[i].type != DifCellType::String) continue;
                if (row[i + 1].type == DifCellType::String && EqualsNoCase(row[i + 1].text, "Volt")) {
                    out.name = row[i].text;
                    named = true;
                }
                break;
            }
        } else if (!row.empty() && row[0].type == DifCellType::Number) {
            if (row.size() < 2 || row[1].type != DifCellType::Number) return 32918;
            // A point must survive as the float the table keeps it in.
            const float value = float(row[0].number), volts = float(row[1].number);
            // A number that overflows a float becomes infinite and refuses the whole table.
            if (!std::isfinite(value) || !std::isfinite(volts)) return 32918;
            if (out.points.size() < kMaxLookupPoints) out.points.emplace_back(value, volts);
        }
        if (r == 2) break;
    }
    return (named && !out.points.empty()) ? 0 : 32918;
}

void DifWriter::TimeCell(int64_t k) {
    // Beyond 2^40, k × 8192 could leave the exact int64 range, so printf formats those; negative k
    // also goes that way.
    if (k < 0 || k > (int64_t(1) << 40)) {
        Raw(FormatC("0,%.3f\r\nV\r\n", double(k) * 0.08192));
        return;
    }
    // k x 0.08192 s to three decimals in integers: k x 8192 is never an odd
    // multiple of 50, so there is no tie and this rounds as printf does.
    const int64_t ms = (k * 8192 + 50) / 100;
    char buf[40];
    // Digits are written backwards from the end of buf; the do/while gives at least one whole
    // digit, so 0 becomes "0.000".
    char* p = buf + sizeof buf;
    const char tail[] = "\r\nV\r\n";
    p -= sizeof tail - 1;
    std::memcpy(p, tail, sizeof tail - 1);
    int64_t frac = ms % 1000, whole = ms / 1000;
    for (int i = 0; i < 3; ++i, frac /= 10) *--p = char('0' + frac % 10);
    *--p = '.';
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    *--p = ',';
    *--p = '0';
    Raw(p, size_t(buf + sizeof buf - p));
}

void DifWriter::Line(const std::string& s) {
    Raw(s);
    Raw("\r\n", 2);
}

void DifWriter::HeaderItem(const char* topic, long count, const std::string& text, int width) {
    Line(topic);
    // Width pads the count with spaces: width 5 and count 12 give "0,   12".
    Line(FormatC("0,%*ld", width, count));
    Line("\"" + text + "\"");
}

// Doubling each quote is what Unquote undoes when reading.
std::string DifWriter::FormatStringCell(const std::string& text) {
    std::string s = "1,0\r\n\"";
    for (char c : text) {
        if (c == '\r' || c == '\n') continue;   // a line break would end the cell
        s += c;
        if (c == '"') s += '"';
    }
    s += "\"\r\n";
    return s;
}

std::string DifWriter::FormatNumberCell(double v, int decimals) {
    char buf[400];
    int n = SnprintfC(buf, sizeof buf, "0,%.*f\r\nV\r\n", decimals, v);
    // Output longer than the 399 characters buf can hold is cut short; a formatting error gives an
    // empty cell.
    return std::string(buf, n > 0 ? std::min(size_t(n), sizeof buf - 1) : 0);
}

void DifWriter::StringCell(const std::string& text) { Raw(FormatStringCell(text)); }
void DifWriter::NumberCell(double v, int decimals) { Raw(FormatNumberCell(v, decimals)); }
void DifWriter::IntegerCell(long v) { Raw(FormatC("0,%ld\r\nV\r\n", v)); }

// The buffer is emptied even when the write fails, and m_ok stays false from then on, so one
// failure anywhere makes the final Flush report it.
bool DifWriter::Flush() {
    if (m_len) {
        if (!m_file.write(m_buf.data(), m_len)) m_ok = false;
        m_len = 0;
    }
    return m_ok;
}

} // namespace tq
