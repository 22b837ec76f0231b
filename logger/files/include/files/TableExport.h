#pragma once
// Sessions as plain tables: the tab-separated text table of one session
// (file and clipboard) and comma-separated values of one or all sessions.
// Only channels shown in the log window take part; values go through each
// channel's code-to-value table with its display decimals, in the C locale.

#include <cstdint>
#include <string>
#include <vector>

namespace tq {

class CLogDocument;
struct SessionRecord;

struct TableColumns {
    std::vector<int> analog;  // slots 0-63, shown and holding data in the session
    std::vector<int> bits;    // bit slots 0-31, shown
    size_t Count() const { return analog.size() + bits.size(); }
};

// Shown analog channels the session holds data for, then the shown bit
// channels. A bit-channel export mask, when the document has one, narrows
// the bit channels to those it names.
TableColumns ExportColumns(const CLogDocument& doc, const SessionRecord& session);

// The text table of a session: header lines, an empty line, one line per
// sample; with `selectionOnly` just the selected samples, each run of them
// followed by an empty line.
std::string TextTable(const CLogDocument& doc, const SessionRecord& session, bool selectionOnly);
// What Copy puts on the clipboard: the selected samples when the session has
// any, else the whole session.
std::string ClipboardTable(const CLogDocument& doc, const SessionRecord& session);

// 0 success; 1 when the file could not be written (told to the user when
// `report` is set; no partial file is left either way).
int WriteTextTable(const CLogDocument& doc, const SessionRecord& session, const std::string& path,
                   bool selectionOnly, bool report);
// One session, or every session in list order when `only` is null. 0 / 1
// (32927 was shown and no partial file is left).
int ExportCsv(const CLogDocument& doc, const std::string& path, const SessionRecord* only);

// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text);
// Seconds of a sample at `index` in its session, "%.5f".
std::string SampleTimeText(int64_t index);

} // namespace tq
