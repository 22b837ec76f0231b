/*
 * Keeps a formula library text file in memory as one byte string and edits it entry by entry. An
 * entry starts at a line beginning "##N" with its name. It may have a "##C" category line directly
 * below, a description between a "##[" line and a "##]" line, and then formula text, and it runs
 * to the next "##N" line. Entries hands out byte offsets that ReadEntry, EntryEnd and ReplaceEntry
 * take back, so an offset is only good until the next change. Every change builds the whole new
 * content and hands it to Rewrite, which puts a fully written temporary file in place before
 * m_bytes is updated.
 */
#include "formula/FormulaLibrary.h"
#include "platform/FilePath.h"

#include "platform/AsciiText.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tq {

namespace {

constexpr const char* kCrLf = "\r\n";

// Every byte up to and including the space counts as blank, so tabs, CR and other control bytes
// are trimmed too; the unsigned cast keeps bytes above 127 from reading as negative.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Skips the first from bytes, then trims blanks from both ends: Trim("#  x ", 1) gives "x".
std::string Trim(const std::string& s, size_t from = 0) {
    size_t b = from, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// One line of a text: [begin, end) without its CR LF or LF; next is where
// the following line starts (the text's size after the last one).
struct Line {
    size_t begin = 0, end = 0, next = 0;
};

// Returns false once at reaches the end, so a text ending in a line break has no empty last line:
// "a\r\nb" gives [0,1) with next 3, then [3,4) with next 4.
bool NextLine(const std::string& text, size_t at, Line* line) {
    if (at >= text.size()) return false;
    size_t lf = text.find('\n', at);
    line->begin = at;
    line->next = lf == std::string::npos ? text.size() : lf + 1;
    size_t end = lf == std::string::npos ? text.size() : lf;
    if (end > at && text[end - 1] == '\r') --end;
    line->end = end;
    return true;
}

// A tag matches only at the line's first column and case-sensitively; lines shorter than three
// bytes never match, which also keeps compare inside the line.
bool LineStarts(const std::string& text, const Line& l, const char* tag) {
    return l.end - l.begin >= 3 && text.compare(l.begin, 3, tag) == 0;
}

std::string LineText(const std::string& text, const Line& l) { return text.substr(l.begin, l.end - l.begin); }

// The first line of the text that begins with tag.
bool FindLine(const std::string& text, const char* tag, Line* out, size_t from = 0) {
    // Searching starts at from, which must be a line start, and only the first match is reported.
    Line l;
    for (size_t at = from; NextLine(text, at, &l); at = l.next)
        if (LineStarts(text, l, tag)) {
            *out = l;
            return true;
        }
    return false;
}

// Description lines from the "##[" line up to the "##]" line (or the end):
// the text after "##[" first, then each further line without one leading "#".
std::string DescriptionFrom(const std::string& text, const Line& open) {
    std::string out;
    // The text after "##[" on the opening line is the first description line and is dropped when
    // blank; blank lines further down are kept as empty lines.
    const std::string first = Trim(LineText(text, open).substr(3));
    if (!first.empty()) out += first + kCrLf;
    Line l;
    for (size_t at = open.next; NextLine(text, at, &l); at = l.next) {
        // A "##N" line also ends the description, so an unclosed block never runs into the next
        // entry.
        if (LineStarts(text, l, "##]") || LineStarts(text, l, "##N")) break;
        std::string t = Trim(LineText(text, l));
        // Only one "#" is removed after trimming: "##[Boost in" followed by "#bar" gives "Boost
        // in\r\nbar\r\n".
        if (!t.empty() && t[0] == '#') t = Trim(t, 1);
        out += t + kCrLf;
    }
    return out;
}

// A description as block lines: CR LF between lines, every line after the
// first marked as a comment so that the entry stays a formula text.
std::string DescriptionBlock(const std::string& description) {
    std::string out;
    Line l;
    bool first = true;
    // "Boost in\r\nbar" becomes "Boost in\r\n#bar\r\n", and DescriptionFrom reads the same lines
    // back once "##[" is put in front.
    for (size_t at = 0; NextLine(description, at, &l); at = l.next) {
        if (!first) out += "#";
        out += LineText(description, l) + kCrLf;
        first = false;
    }
    return out;
}

bool WriteAll(std::FILE* f, const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

} // namespace

// Search and chart libraries have one file each; only the math library depends on usUnits.
const char* LibraryFileName(LibraryKind kind, bool usUnits) {
    switch (kind) {
    case LibraryKind::Search: return "Searchlib.txt";
    case LibraryKind::Chart: return "ChartMathlib.txt";
    case LibraryKind::Math: break;
    }
    return usUnits ? "MathlibUS.txt" : "MathlibSI.txt";
}

// ---------------------------------------------------------------- file

CFormulaLibrary::CFormulaLibrary(std::string path) : m_path(std::move(path)) {
    // A missing file (ENOENT) is created holding just a CR LF; any other read failure leaves m_ok
    // false, so ReplaceRegion and Append refuse to run.
    if (!Reload() && errno == ENOENT) m_ok = Rewrite(kCrLf);
}

bool CFormulaLibrary::Reload() {
    // Cleared first so a failed read marks the object as not matching its file; m_bytes keeps its
    // previous content unless the read succeeds in full.
    m_ok = false;
    std::FILE* f = std::fopen(m_path.c_str(), "rb");
    if (!f) return false;
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return false;
    m_bytes = std::move(bytes);
    m_ok = true;
    return true;
}

bool CFormulaLibrary::Rewrite(const std::string& content) {
    // mkstemp replaces the trailing XXXXXX in name itself while creating the file, so name then
    // holds the real path to unlink or rename.
    std::string name = SiblingTempPath(m_path, ".XXXXXX");
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    struct stat st;
    // The new file takes the current library's permission bits, or 0644 when stat fails, as on
    // first creation.
    fchmod(fd, stat(m_path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0644);
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(name.c_str());
        return false;
    }
    bool ok = writeBytes ? writeBytes(f, content) : WriteAll(f, content);
    // Each call stands before && ok, so flush, fsync and close all run even after an earlier
    // failure.
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    // On any failure the temporary is removed, and both the library file and m_bytes stay as they
    // were.
    if (!ok || std::rename(name.c_str(), m_path.c_str()) != 0) {
        unlink(name.c_str());
        return false;
    }
    m_bytes = content;
    m_ok = true;
    return true;
}

std::vector<LibraryEntryRef> CFormulaLibrary::Entries() const {
    std::vector<LibraryEntryRef> out;
    Line l;
    bool afterName = false;
    for (size_t at = 0; NextLine(m_bytes, at, &l); at = l.next) {
        if (LineStarts(m_bytes, l, "##N")) {
            // "##NBoost\r\n##CEngine\r\n" yields name "Boost", category "Engine", offset 0.
            out.push_back({Trim(LineText(m_bytes, l).substr(3)), {}, l.begin});
            afterName = true;
            continue;
        }
        // A category counts only directly below the name.
        if (afterName && LineStarts(m_bytes, l, "##C")) out.back().category = Trim(LineText(m_bytes, l).substr(3));
        // Any other line, even a blank one, ends the chance of a category, so a "##C" further down
        // is ignored.
        afterName = false;
    }
    return out;
}

std::vector<std::string> CFormulaLibrary::Categories() const {
    std::vector<std::string> out;
    for (const LibraryEntryRef& e : Entries()) {
        if (e.category.empty()) continue;
        bool listed = false;
        // A category is left out when StartsWithNoCase matches it against one already listed, so
        // the first spelling met is the one kept.
        for (const std::string& c : out) listed = listed || StartsWithNoCase(c, e.category);
        if (!listed) out.push_back(e.category);
    }
    return out;
}

bool CFormulaLibrary::NameExists(const std::string& name) const {
    for (const LibraryEntryRef& e : Entries())
        if (EqualsNoCase(e.name, Trim(name))) return true;
    return false;
}

size_t CFormulaLibrary::EntryEnd(size_t offset) const {
    Line l;
    // The entry's own first line is skipped so that an offset on a "##N" line finds the next
    // entry; with none later, the entry runs to the end of the file.
    if (!NextLine(m_bytes, offset, &l)) return m_bytes.size();
    for (size_t at = l.next; NextLine(m_bytes, at, &l); at = l.next)
        if (LineStarts(m_bytes, l, "##N")) return l.begin;
    return m_bytes.size();
}

LibraryEntry CFormulaLibrary::ReadEntry(size_t offset) const {
    LibraryEntry e;
    Line l;
    if (!NextLine(m_bytes, offset, &l) || !LineStarts(m_bytes, l, "##N")) return e;
    // The offset must start a line; a stale offset left from before an edit returns an empty
    // entry.
    if (offset > 0 && m_bytes[offset - 1] != '\n') return e;
    e.name = Trim(LineText(m_bytes, l).substr(3));
    const size_t end = EntryEnd(offset);
    bool described = false;
    for (size_t at = offset; at < end && NextLine(m_bytes, at, &l); at = l.next) {
        // text holds every line of the entry, header included, each trimmed and ending in CR LF
        // whatever breaks the file uses.
        e.text += Trim(LineText(m_bytes, l)) + kCrLf;
        if (!described && LineStarts(m_bytes, l, "##[")) {
            // Only the first "##[" counts, and the text is cut at the entry's end.
            e.description = DescriptionFrom(m_bytes.substr(0, end), l);
            described = true;
        }
    }
    return e;
}

bool CFormulaLibrary::ReplaceRegion(size_t start, size_t end, const std::string& text) {
    // start == end inserts text without removing anything.
    if (!m_ok || start > end || end > m_bytes.size()) return false;
    return Rewrite(m_bytes.substr(0, start) + text + m_bytes.substr(end));
}

bool CFormulaLibrary::ReplaceEntry(size_t offset, const std::string& text) {
    std::string t = text;
    // The entry after it must still begin a line.
    if (!t.empty() && t.back() != '\n') t += kCrLf;
    // Empty text deletes the entry, from its "##N" line up to the next one.
    return ReplaceRegion(offset, EntryEnd(offset), t);
}

bool CFormulaLibrary::Append(const std::string& text) {
    if (!m_ok) return false;
    std::string content = m_bytes;
    // Without this break the old last line would join the new entry's first line.
    if (!content.empty() && content.back() != '\n') content += kCrLf;
    content += text;
    // An empty library given empty text ends up as a single CR LF.
    if (content.empty() || content.back() != '\n') content += kCrLf;
    return Rewrite(content);
}

// ---------------------------------------------------------------- entry texts

void SplitEntry(const std::string& text, std::string* header, std::string* formula) {
    Line l;
    // The header ends after the first "##]" line, else the first "##C" line, else the first "##N"
    // line; with none, the header is empty and everything is formula.
    if (!FindLine(text, "##]", &l) && !FindLine(text, "##C", &l) && !FindLine(text, "##N", &l)) {
        header->clear();
        *formula = text;
        return;
    }
    *header = text.substr(0, l.next);
    *formula = text.substr(l.next);
}

std::string SetEntryName(const std::string& text, const std::string& name) {
    const std::string line = "##N" + name + kCrLf;
    Line l;
    // The name is written untrimmed, replacing the first "##N" line, or put in front when there is
    // none.
    if (!FindLine(text, "##N", &l)) return line + text;
    return text.substr(0, l.begin) + line + text.substr(l.next);
}

std::string SetEntryCategory(const std::string& text, const std::string& category) {
    std::string t = text;
    size_t at;
    Line l;
    // An existing category line is removed and its place reused.
    if (FindLine(t, "##C", &l)) {
        t.erase(l.begin, l.next - l.begin);
        at = l.begin;
    } else if (FindLine(t, "##N", &l)) {
        if (l.next == l.end) t += kCrLf; // the name line ends the text
        // Otherwise the category goes directly below the name line, where Entries looks for it.
        at = l.end == l.next ? t.size() : l.next;
    } else {
        return text;
    }
    // An empty category only removes the old line; a text with neither "##C" nor "##N" comes back
    // unchanged.
    if (!category.empty()) t.insert(at, "##C" + category + kCrLf);
    return t;
}

std::string SetEntryDescription(const std::string& text, const std::string& description) {
    Line open;
    if (!FindLine(text, "##[", &open)) {
        Line l;
        if (description.empty() || (!FindLine(text, "##C", &l) && !FindLine(text, "##N", &l))) return text;
        // The block goes at the end of the category line, or else the name line, before its break:
        // "##NBoost\r\nx" with "In bar" gives "##NBoost\r\n##[In bar\r\n##]\r\nx".
        std::string block = "\r\n##[" + DescriptionBlock(description) + "##]";
        if (l.next == l.end) block += kCrLf; // the line ends the text
        return text.substr(0, l.end) + block + text.substr(l.end);
    }
    Line close;
    // The closing line is looked for only after the opener; an unclosed block leaves the text
    // unchanged.
    if (!FindLine(text, "##]", &close, open.next)) return text;
    // An empty description removes everything from "##[" through the "##]" line and its break.
    if (description.empty()) return text.substr(0, open.begin) + text.substr(close.next);
    return text.substr(0, open.begin + 3) + DescriptionBlock(description) + text.substr(close.begin);
}

EntryHeader ReadEntryHeader(const std::string& text) {
    EntryHeader h;
    Line l;
    // Each field comes from the first line carrying its tag anywhere in the text.
    if (FindLine(text, "##N", &l)) h.name = Trim(LineText(text, l).substr(3));
    if (FindLine(text, "##C", &l)) h.category = Trim(LineText(text, l).substr(3));
    if (FindLine(text, "##[", &l)) {
        h.description = DescriptionFrom(text, l);
        // The dialog's edit shows it without the last line break.
        while (!h.description.empty() && (h.description.back() == '\n' || h.description.back() == '\r'))
            h.description.pop_back();
    }
    return h;
}

} // namespace tq
