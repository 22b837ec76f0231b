#pragma once
// The Data Interchange Format as the logger reads and writes it: header
// items of three lines (topic, "0,n", quoted string), then rows that begin
// with "-1,0" / "BOT" and hold cells of two lines each (number cells
// "0,value" / "V", string cells "1,0" / "\"text\""), ending with "-1,0" /
// "EOD". This layer knows lines, cells and the description block; turning
// them into channels and sessions is the document layer's job.

#include "files/TqFile.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tq {

constexpr int kDifMaxColumns = 97;     // time + 64 analog + 32 bit channels
constexpr size_t kDifMaxLine = 4095;

// Removes blanks and backspace characters.
std::string StripBlanks(const std::string& s);
// Drops one leading and one trailing double quote.
std::string StripQuotes(const std::string& s);

// Buffered line reader with absolute positions (lines longer than 4095
// characters are cut and the rest of the line skipped).
class DifLineReader {
public:
    explicit DifLineReader(TqFile& file);
    // One line without its LF and then without a trailing CR; false at the end.
    bool ReadDifLine(std::string& line);
    uint64_t Position() const { return m_pos; }
    bool Seek(uint64_t pos);
    uint64_t FileSize() const { return m_size; }
    // Start offset of the first line at or after `start` (and before `end`,
    // 0 = no limit) equal to the text ignoring case; -1 when none.
    int64_t FindDifLine(const std::string& text, uint64_t start, uint64_t end);
    // Reads lines until one (blanks removed) is "BOT" (1) or "EOD" (2); 0 at the end.
    int SkipToDifRowMarker();

private:
    bool Fill();
    TqFile& m_file;
    std::vector<char> m_buf;
    size_t m_at = 0, m_len = 0;
    uint64_t m_pos = 0;     // file position of m_buf[m_at]
    uint64_t m_size = 0;
};

enum class DifCellType { Number, String, RowStart, End };

struct DifCell {
    DifCellType type = DifCellType::End;
    double number = 0;     // Number cells (0 when the value is not a finite "V" value)
    bool hasValue = false; // a Number cell with a usable value
    std::string text;      // String cells, quotes removed
};

// Reads the header items and then the cells of the data part.
class DifCellReader {
public:
    explicit DifCellReader(DifLineReader& lines) : m_lines(lines) {}

    struct HeaderItem {
        std::string topic;
        long count = 0;
        std::string text;
    };
    // Reads header items up to and including DATA; false when the header is damaged.
    bool ReadHeader(std::vector<HeaderItem>& items);
    // Next cell; false at the end of the file or on a damaged cell.
    bool Next(DifCell& cell);
    // Skips lines up to the first row marker, whatever the header holds.
    bool SkipToFirstRow() { return m_lines.SkipToDifRowMarker() == 1; }

private:
    DifLineReader& m_lines;
    std::string m_line, m_value;
};

// The channel description block between "Input Description" and "-End-".
struct DifColumn {
    std::string name, unit;
    double rangeMin = 0, rangeMax = 0;
    double codeMin = 0, codeMax = 0;
    bool hasColor = false;
    uint32_t color = 0;    // red × 65536 + green × 256 + blue
};

struct DifDescription {
    int columns = 0;           // including the time column
    double ratio = 14.7;
    std::vector<DifColumn> channels;   // columns - 1 entries
};

// Reads the header and the description; false when the file is not a log
// DIF the logger can take (the caller reports it).
bool ReadDifDescription(DifCellReader& cells, DifDescription& out);

// Streams the session rows that follow the description. For each data row
// `row` gets one value per channel column and whether the column held a
// number; `sessionStart` is called before the first row of every session.
// Returns false on a damaged file or when a callback returns false.
bool ReadDifRows(DifCellReader& cells, int columns, const std::function<bool()>& sessionStart,
                 const std::function<bool(const std::vector<double>&, const std::vector<uint8_t>&)>& row,
                 const std::function<void(uint64_t)>& progress = {});

// A lookup table of value/volt pairs: the first row with a string cell
// followed by "Volt" names it; every later row beginning with two numbers is
// one point. At most 1024 points. Returns 0, or the string id of the message.
struct DifLookupPoints {
    std::string name;
    std::vector<std::pair<float, float>> points;   // value, volts
};
int ReadDifLookupTable(DifCellReader& cells, DifLookupPoints& out);

// Buffered writer of DIF text with CR LF line ends, in the C locale.
class DifWriter {
public:
    explicit DifWriter(TqFile& file) : m_file(file), m_buf(kCapacity) {}
    ~DifWriter() = default;

    void Raw(const char* text, size_t n) {
        if (m_len + n > kCapacity) {
            Flush();
            if (n > kCapacity) {
                if (!m_file.write(text, n)) m_ok = false;
                return;
            }
        }
        std::memcpy(m_buf.data() + m_len, text, n);
        m_len += n;
    }
    void Raw(const std::string& s) { Raw(s.data(), s.size()); }
    // Writes one line followed by CR LF.
    void Line(const std::string& s);
    void HeaderItem(const char* topic, long count, const std::string& text, int width = 0);
    void RowStart() { Raw("-1,0\r\nBOT\r\n", 11); }
    void End() { Raw("-1,0\r\nEOD\r\n", 11); }
    void StringCell(const std::string& text);
    void NumberCell(double v, int decimals);
    void IntegerCell(long v);
    // Cell text made once and repeated.
    void Cell(const std::string& cellText) { Raw(cellText); }
    // A short cell kept in a 16-byte slot: copied as a whole, counted by its length.
    static constexpr size_t kSlot = 16;
    void SlotCell(const char* slot, size_t len) {
        if (m_len + kSlot > kCapacity) Flush();
        std::memcpy(m_buf.data() + m_len, slot, kSlot);
        m_len += len;
    }
    bool Flush();
    bool ok() const { return m_ok; }

    static std::string FormatNumberCell(double v, int decimals);
    // "0,<seconds with three decimals>" / "V" of sample k (81.92 ms apart).
    void TimeCell(int64_t k);
    static std::string FormatStringCell(const std::string& text);

private:
    static constexpr size_t kCapacity = 1 << 20;
    TqFile& m_file;
    std::vector<char> m_buf;
    size_t m_len = 0;
    bool m_ok = true;
};

} // namespace tq
