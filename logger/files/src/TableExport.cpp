/*
 * Turns a session into text tables: tab-separated text for the clipboard or a file, and CSV
 * holding one or all sessions. ExportColumns picks the visible channels the session holds.
 * WriteText and ExportCsv then write header lines and one CRLF-ended row per sample through
 * RowWriter. RowWriter formats time from the sample index and analog values through a per-channel
 * ValueTexts cache. TableOut gathers text in a string or, given a file, writes it in blocks of
 * about a megabyte; file output goes through WriteReplacing, which renames only after a fully
 * successful write.
 */
#include "files/TableExport.h"

#include "document/LogDocument.h"
#include "files/SafeWrite.h"
#include "platform/CNumber.h"
#include "platform/StringTable.h"

#include <algorithm>
#include <cstring>

namespace tq {

namespace {

constexpr size_t kFlushBytes = size_t(1) << 20;

// Text that goes to a string, or to a file a megabyte at a time.
class TableOut {
public:
    // The extra 4096 bytes let one addition past the threshold fit without reallocating. String
    // mode reserves nothing.
    explicit TableOut(TqFile* file = nullptr) : m_file(file) { m_buf.reserve(m_file ? kFlushBytes + 4096 : 0); }
    void Add(const char* p, size_t n) {
        // The flush follows the append, so the buffer may pass the threshold by one addition.
        m_buf.append(p, n);
        if (m_file && m_buf.size() >= kFlushBytes) Flush();
    }
    void Add(const std::string& s) { Add(s.data(), s.size()); }
    void Add(char c) { m_buf.push_back(c); }
    // A failed write stays recorded in m_ok, and the buffer is still cleared. The result tells
    // whether every write so far succeeded.
    bool Flush() {
        if (m_file && !m_buf.empty()) {
            if (!m_file->write(m_buf.data(), m_buf.size())) m_ok = false;
            m_buf.clear();
        }
        return m_ok;
    }
    std::string Take() { return std::move(m_buf); }

private:
    TqFile* m_file;
    std::string m_buf;
    bool m_ok = true;
};

// The text of every value of one channel, made once per raw code: a session
// repeats the same few hundred codes thousands of times.
class ValueTexts {
public:
    // One cache slot per raw code, at least one; an empty string marks a code not yet formatted.
    explicit ValueTexts(const CChannel& ch)
        : m_ch(&ch), m_decimals(ch.GetDisplayDecimals()), m_texts(size_t(std::max(1, ch.steps))) {}
    const std::string& At(int code) {
        // Out-of-range codes clamp: -5 uses code 0, and anything past the end uses the last code.
        code = std::max(0, std::min(code, int(m_texts.size()) - 1));
        std::string& t = m_texts[size_t(code)];
        if (t.empty()) t = FormatC("%.*f", m_decimals, double(m_ch->CodeToValue(code)));
        return t;
    }

private:
    const CChannel* m_ch;
    int m_decimals;
    std::vector<std::string> m_texts;
};

// Writes the rows of one session's table with a given separator.
class RowWriter {
public:
    // Holds references to s and cols, which must outlive the writer. m_values runs parallel to
    // cols.analog.
    RowWriter(const CLogDocument& doc, const SessionRecord& s, const TableColumns& cols, char sep)
        : m_s(s), m_cols(cols), m_sep(sep) {
        for (int slot : cols.analog) m_values.emplace_back(*doc.Analog(slot));
    }
    void Row(TableOut& out, int n) {
        char time[32];
        const size_t tl = TimeText(n, time);
        out.Add(time, tl);
        for (size_t c = 0; c < m_cols.analog.size(); ++c) {
            // ExportColumns keeps only slots the session holds, so this array exists.
            const RawArray& a = *m_s.raw[size_t(m_cols.analog[c])];
            out.Add(m_sep);
            // A shorter array (a channel added late) gives its lowest code.
            out.Add(m_values[c].At(size_t(n) < a.size() ? a[size_t(n)] : 0));
        }
        // A sample past bitMasks shows every bit as 0.
        const uint32_t word = size_t(n) < m_s.bitMasks.size() ? m_s.bitMasks[size_t(n)] : 0;
        for (int b : m_cols.bits) {
            const char cell[2] = {m_sep, (word >> b) & 1u ? '1' : '0'};
            out.Add(cell, 2);
        }
        out.Add("\r\n", 2);
    }
    // Sample 3 gives 245760 µs, written as "0.24576"; sample 100 gives "8.19200".
    static size_t TimeText(int64_t n, char* out) {
        // 81.92 ms is 81920 µs, a multiple of 10: five decimals hold it exactly,
        // and 64-bit microseconds never overflow.
        const int64_t us = n * 81920;
        return size_t(SnprintfC(out, 32, "%lld.%05lld", static_cast<long long>(us / 1000000),
                                static_cast<long long>((us % 1000000) / 10)));
    }

private:
    const SessionRecord& m_s;
    const TableColumns& m_cols;
    char m_sep;
    std::vector<ValueTexts> m_values;
};

int SampleCount(const SessionRecord& s) { return std::max(0, std::min(int32_t(s.count), kMaxSessionSamples)); }

// Samples beyond the flags array count as unselected.
bool IsSelected(const SessionRecord& s, int n) {
    return size_t(n) < s.flags.size() && (uint16_t(s.flags[size_t(n)]) & kSampleSelected);
}

// Writes a names line, then a units line in parentheses (bits get empty cells), then a blank line
// and the rows. With selectionOnly, each run of selected samples ends in a blank line: selecting
// 2–4 and 7 writes rows 2, 3, 4, a blank line, row 7 and a blank line.
void WriteText(TableOut& out, const CLogDocument& doc, const SessionRecord& s, bool selectionOnly) {
    const TableColumns cols = ExportColumns(doc, s);
    out.Add("time");
    for (int slot : cols.analog) out.Add('\t'), out.Add(doc.Analog(slot)->name);
    for (int b : cols.bits) out.Add('\t'), out.Add(doc.Bit(b)->name);
    out.Add("\r\n(sec)");
    for (int slot : cols.analog) out.Add("\t(" + doc.Analog(slot)->unit + ")");
    for (size_t i = 0; i < cols.bits.size(); ++i) out.Add('\t');
    out.Add("\r\n\r\n");
    RowWriter rows(doc, s, cols, '\t');
    const int count = SampleCount(s);
    bool inRun = false;
    for (int n = 0; n < count; ++n) {
        if (selectionOnly) {
            const bool sel = IsSelected(s, n);
            if (!sel) {
                if (inRun) out.Add("\r\n");
                inRun = false;
                continue;
            }
            inRun = true;
        }
        rows.Row(out, n);
    }
    if (inRun) out.Add("\r\n");
}

} // namespace

// A bit channel is kept when visible and either bitExportMask is zero (all bits) or its bit in the
// mask is set.
TableColumns ExportColumns(const CLogDocument& doc, const SessionRecord& s) {
    TableColumns cols;
    for (int i = 0; i < kAnalogChannelSlots; ++i) {
        const CChannel* ch = doc.Analog(i);
        if (ch && ch->visible && s.HasSlot(i)) cols.analog.push_back(i);
    }
    for (int i = 0; i < kBitChannelSlots; ++i) {
        const CChannel* ch = doc.Bit(i);
        if (ch && ch->visible && (doc.bitExportMask == 0 || (doc.bitExportMask >> i) & 1u)) cols.bits.push_back(i);
    }
    return cols;
}

std::string SampleTimeText(int64_t index) {
    char buf[32];
    return std::string(buf, RowWriter::TimeText(index, buf));
}

// Quotes a field only when it holds a comma, quote, CR or LF, doubling inner quotes: a"b,c becomes
// "a""b,c".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string q = "\"";
    for (char c : text) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

std::string TextTable(const CLogDocument& doc, const SessionRecord& s, bool selectionOnly) {
    TableOut out;
    WriteText(out, doc, s, selectionOnly);
    return out.Take();
}

std::string ClipboardTable(const CLogDocument& doc, const SessionRecord& s) {
    // The copied session's own selection decides, never another session's.
    return TextTable(doc, s, GetSelectionEdges(&s) != 0);
}

// Returns 0 on success and 1 on failure; report decides whether the failure is shown.
int WriteTextTable(const CLogDocument& doc, const SessionRecord& s, const std::string& path, bool selectionOnly,
                   bool report) {
    const SafeWriteResult r = WriteReplacing(path, [&](TqFile& file) {
        TableOut out(&file);
        WriteText(out, doc, s, selectionOnly);
        return out.Flush();
    });
    if (r == SafeWriteResult::Ok) return 0;
    if (report) ShowSaveFailure(r, path);
    return 1;
}

// Stacks sessions in one file, each with a "Session:" line, two header lines and every sample;
// there is no selection filtering here.
int ExportCsv(const CLogDocument& doc, const std::string& path, const SessionRecord* only) {
    std::vector<const SessionRecord*> sessions;
    if (only) sessions.push_back(only);
    else
        for (const SessionRecord* s = doc.sessions; s; s = s->next) sessions.push_back(s);
    // The comma count after a session's name comes from the first exported
    // session; each session then lists the channels it holds itself.
    const size_t columns = sessions.empty() ? 0 : ExportColumns(doc, *sessions.front()).Count();
    const SafeWriteResult r = WriteReplacing(path, [&](TqFile& file) {
        TableOut out(&file);
        for (const SessionRecord* s : sessions) {
            out.Add(CsvField("Session: " + GetSessionName(s)));
            out.Add(std::string(columns, ','));
            out.Add("\r\ntime");
            const TableColumns cols = ExportColumns(doc, *s);
            for (int slot : cols.analog) out.Add(',' + CsvField(doc.Analog(slot)->name));
            for (int b : cols.bits) out.Add(',' + CsvField(doc.Bit(b)->name));
            out.Add("\r\n(sec)");
            for (int slot : cols.analog) out.Add(',' + CsvField("(" + doc.Analog(slot)->unit + ")"));
            out.Add(std::string(cols.bits.size(), ','));
            out.Add("\r\n");
            RowWriter rows(doc, *s, cols, ',');
            const int count = SampleCount(*s);
            for (int n = 0; n < count; ++n) rows.Row(out, n);
        }
        return out.Flush();
    });
    if (r == SafeWriteResult::Ok) return 0;
    ShowSaveFailure(r, path);
    return 1;
}

} // namespace tq
