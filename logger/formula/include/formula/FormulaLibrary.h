#pragma once
// The formula libraries: text files of named formula programs in the
// settings folder ("MathlibSI.txt" or "MathlibUS.txt", "Searchlib.txt",
// "ChartMathlib.txt"). An entry starts at a line "##N" name and runs to the
// next such line; "##C" category directly below it and a "##[" ... "##]"
// description block form its header. Header lines begin with "#", so an
// entry is a formula text as it stands.
//
// Files are Windows-1252 with CR LF as the Windows program writes them;
// LF-only lines are read as well. Every change rewrites the whole file
// through a temporary file in the same folder, renamed over the library.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tq {

enum class LibraryKind { Math = 0, Search = 1, Chart = 2 };

// The file name of a library; the math library by the unit preference.
const char* LibraryFileName(LibraryKind kind, bool usUnits);

struct LibraryEntryRef {
    std::string name;
    std::string category; // empty without a "##C" line directly below "##N"
    size_t offset = 0;    // of the "##N" line
};

struct LibraryEntry {
    std::string name;
    std::string text;        // every line trimmed, CR LF after each
    std::string description; // the "##[" block's lines, CR LF after each
};

// The header fields of an entry text (what the New Library Entry dialog shows).
struct EntryHeader {
    std::string name;
    std::string category;
    std::string description;
};

class CFormulaLibrary {
public:
    // Opens the library, creating it as one empty line when missing.
    explicit CFormulaLibrary(std::string path);

    const std::string& path() const { return m_path; }
    // False when the file could neither be read nor created.
    bool ok() const { return m_ok; }
    const std::string& bytes() const { return m_bytes; }
    bool Reload();

    std::vector<LibraryEntryRef> Entries() const;
    // Categories in file order, each once (without regard to case); a
    // category that begins an already listed one is not listed apart.
    std::vector<std::string> Categories() const;
    bool NameExists(const std::string& name) const;
    // The entry whose "##N" line is at offset; an empty entry when none is.
    LibraryEntry ReadEntry(size_t offset) const;
    // Offset of the next entry's "##N" line after offset, or the file size.
    size_t EntryEnd(size_t offset) const;

    // Replaces bytes [start, end) with text; false (library unchanged) when
    // the rewrite fails.
    bool ReplaceRegion(size_t start, size_t end, const std::string& text);
    // Replaces the entry at offset; an empty text deletes it.
    bool ReplaceEntry(size_t offset, const std::string& text);
    // Adds the text as a new entry at the end.
    bool Append(const std::string& text);

    // Writes bytes to the temporary file; tests make it fail.
    std::function<bool(std::FILE*, const std::string&)> writeBytes;

private:
    bool Rewrite(const std::string& content);

    std::string m_path;
    std::string m_bytes;
    bool m_ok = false;
};

// Entry text edits, on CR LF texts (LF-only lines are understood too).
// Header part (through the last header line) and formula part.
void SplitEntry(const std::string& text, std::string* header, std::string* formula);
std::string SetEntryName(const std::string& text, const std::string& name);
std::string SetEntryCategory(const std::string& text, const std::string& category);
std::string SetEntryDescription(const std::string& text, const std::string& description);
EntryHeader ReadEntryHeader(const std::string& text);

} // namespace tq
