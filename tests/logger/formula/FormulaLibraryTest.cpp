/*
 * Tests a library of formula entries kept in one text file, together with the free functions that
 * edit an entry's header. An entry starts at a "##N" name line and may carry a "##C" category line
 * and a "##[ … ##]" description block before its formula lines. The fixture tests seed
 * Searchlib.txt in a temporary folder with kLibrary, build the library from that path, and pass
 * offsets from Entries() to ReadEntry and ReplaceEntry. Rewrites are checked byte for byte against
 * the file, against bytes() and against a reload, and the folder is checked for a leftover file.
 */
#include "formula/FormulaLibrary.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tq;

namespace {

// Binary mode keeps the CRLF and LF-only endings and the 0xB0 byte exactly as written. The
// temporary stream closes at the end of the statement, so the file is complete before a library
// reads it.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The size check comes first so the start index given to compare can never wrap below zero; for
// example, "ab" against the tail "xab" returns false without calling compare.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Counts only regular files directly inside dir, which lets a test show that a rewrite leaves
// nothing but Searchlib.txt behind.
size_t FilesIn(const std::string& dir) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// Three entries as users keep them: a leading comment, LF-only lines in the
// middle, a category line that is not directly below its name, a category
// that begins another one, and Windows-1252 text.
const std::string kLibrary =
    "Stuff before the first entry\r\n"
    "##NBoost duty\r\n"
    "##CBoost\r\n"
    "##[Duty cycle while\r\n"
    "#  boost is high\r\n"
    "##]\r\n"
    "  d = [MAP] > 150   \r\n"
    "##N  Economy \n"
    "##CFuel economy\n"
    "e = [Speed] / [Fuel]\n"
    "##NLean\r\n"
    "\r\n"
    "##CFuel\r\n"
    "l = [AFR] > 15 \xb0\r\n";

// path is built from dir, so dir must stay declared first; members are initialised in declaration
// order.
struct LibraryTest : ::testing::Test {
    tqtest::TempDir dir{"tqlib"};
    std::string path = dir / "Searchlib.txt";
};

} // namespace

// LibraryFileName maps a kind and a flag to a fixed file name; the chart name is checked only with
// the flag set.
TEST_F(LibraryTest, MissingFileIsCreatedAsOneEmptyLine) {
    CFormulaLibrary lib(path);
    ASSERT_TRUE(lib.ok());
    EXPECT_EQ(tqtest::FileBytes(path), "\r\n");
    EXPECT_TRUE(lib.Entries().empty());
    EXPECT_TRUE(lib.Categories().empty());
    EXPECT_EQ(std::string(LibraryFileName(LibraryKind::Math, false)), "MathlibSI.txt");
    EXPECT_EQ(std::string(LibraryFileName(LibraryKind::Math, true)), "MathlibUS.txt");
    EXPECT_EQ(std::string(LibraryFileName(LibraryKind::Chart, true)), "ChartMathlib.txt");

    // None of the folders in this path exist, so the file cannot be created; ok() is false and
    // Append refuses to write.
    CFormulaLibrary nowhere(dir / "no/such/folder/Searchlib.txt");
    EXPECT_FALSE(nowhere.ok());
    EXPECT_FALSE(nowhere.Append("##Nx\r\n"));
}

// kLibrary holds three entries. Text before the first "##N" belongs to no entry, names are trimmed
// ("  Economy " becomes "Economy"), and a category counts only when its line comes directly after
// the name line.
TEST_F(LibraryTest, EntriesCategoriesAndNames) {
    WriteFile(path, kLibrary);
    CFormulaLibrary lib(path);
    const auto entries = lib.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Boost duty");
    EXPECT_EQ(entries[0].category, "Boost");
    // An entry's offset is the byte index of its "##N" in the raw file, including the leading
    // comment bytes.
    EXPECT_EQ(entries[0].offset, kLibrary.find("##NBoost"));
    EXPECT_EQ(entries[1].name, "Economy");
    EXPECT_EQ(entries[1].category, "Fuel economy");
    EXPECT_EQ(entries[2].category, ""); // its "##C" line is not right below the name
    EXPECT_EQ(lib.Categories(), (std::vector<std::string>{"Boost", "Fuel economy"}));
    // NameExists matches a whole name and ignores case; "Boost" is only a category here, so it is
    // not found.
    EXPECT_TRUE(lib.NameExists("boost DUTY"));
    EXPECT_FALSE(lib.NameExists("Boost"));

    // ReadEntry trims the formula line at both ends, so "  d = [MAP] > 150   " becomes "d = [MAP]
    // > 150", and it ends every line with CRLF.
    const LibraryEntry boost = lib.ReadEntry(entries[0].offset);
    EXPECT_EQ(boost.name, "Boost duty");
    EXPECT_EQ(boost.text, "##NBoost duty\r\n##CBoost\r\n##[Duty cycle while\r\n#  boost is high\r\n##]\r\n"
                          "d = [MAP] > 150\r\n");
    // The description drops the "##[" marker and, on continuation lines, the "#" and the spaces
    // after it; each line keeps its CRLF.
    EXPECT_EQ(boost.description, "Duty cycle while\r\nboost is high\r\n");
    // The last line of the file keeps its Windows-1252 byte; the entry keeps the odd "##C" line.
    EXPECT_EQ(lib.ReadEntry(entries[2].offset).text, "##NLean\r\n\r\n##CFuel\r\nl = [AFR] > 15 \xb0\r\n");
    // Offset 3 falls inside the leading comment, so no name is read.
    EXPECT_EQ(lib.ReadEntry(3).name, ""); // not the start of an entry
}

// Each case runs its edit while the array is built and stores the result next to the expected
// text. The loop reports a mismatch under the case's label.
TEST(LibraryEntryText, HeaderEdits) {
    const std::string plain = "##NOld\r\n##CCat\r\nx = 1\r\n";
    const std::string described = "##NOld\r\n##[one\r\n#two\r\n##]\r\nx = 1\r\n";
    struct Case {
        const char* what;
        std::string got, want;
    };
    // The cases show how the header is rebuilt. The name line comes first and the category follows
    // it. A description is written as "##[" plus its first line, then "#" plus each further line,
    // then "##]". An empty category or description removes that line or block. A category needs a
    // name line to attach to, and an unclosed "##[" block leaves the text untouched.
    const Case cases[] = {
        {"rename", SetEntryName(plain, "New"), "##NNew\r\n##CCat\r\nx = 1\r\n"},
        {"name a text without one", SetEntryName("x = 1\r\n", "N"), "##NN\r\nx = 1\r\n"},
        {"change category", SetEntryCategory(plain, "Fuel"), "##NOld\r\n##CFuel\r\nx = 1\r\n"},
        {"drop category", SetEntryCategory(plain, ""), "##NOld\r\nx = 1\r\n"},
        {"add category", SetEntryCategory("##NOld\r\nx = 1\r\n", "Fuel"), "##NOld\r\n##CFuel\r\nx = 1\r\n"},
        {"category without a name", SetEntryCategory("x = 1\r\n", "Fuel"), "x = 1\r\n"},
        {"add description", SetEntryDescription(plain, "why\r\nand how"),
         "##NOld\r\n##CCat\r\n##[why\r\n#and how\r\n##]\r\nx = 1\r\n"},
        {"empty description changes nothing", SetEntryDescription(plain, ""), plain},
        {"replace description", SetEntryDescription(described, "three"), "##NOld\r\n##[three\r\n##]\r\nx = 1\r\n"},
        {"delete description", SetEntryDescription(described, ""), "##NOld\r\nx = 1\r\n"},
        {"unclosed block stays", SetEntryDescription("##NOld\r\n##[a\r\nx\r\n", "b"), "##NOld\r\n##[a\r\nx\r\n"},
    };
    for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.what;

    std::string header, formula;
    // SplitEntry puts every header line, the description block included, into header and the rest
    // into formula.
    SplitEntry(described, &header, &formula);
    EXPECT_EQ(header, "##NOld\r\n##[one\r\n#two\r\n##]\r\n");
    EXPECT_EQ(formula, "x = 1\r\n");
    SplitEntry(plain, &header, &formula);
    EXPECT_EQ(formula, "x = 1\r\n");
    // Text without any header line gives an empty header and returns the formula as it was, even
    // without a line end.
    SplitEntry("x = 1", &header, &formula);
    EXPECT_EQ(header, "");
    EXPECT_EQ(formula, "x = 1");

    // A continuation line that itself begins with "#" survives the write and read round trip
    // unchanged.
    const EntryHeader h = ReadEntryHeader(SetEntryDescription(plain, "why\r\n#and how"));
    EXPECT_EQ(h.name, "Old");
    EXPECT_EQ(h.category, "Cat");
    EXPECT_EQ(h.description, "why\r\n#and how"); // what was written reads back
}

// ReplaceEntry swaps the bytes from an entry's offset up to the next entry, adding CRLF when the
// new text lacks it. Everything else, the LF-only lines included, must stay the same on disk and
// in bytes().
TEST_F(LibraryTest, RewritesKeepEverythingElseByteForByte) {
    WriteFile(path, kLibrary);
    CFormulaLibrary lib(path);
    // "x = " plus 296 digits makes a single 300-character line.
    const std::string longFormula = "x = " + std::string(296, '1');
    auto entries = lib.Entries();

    // Edit the middle entry: only its bytes change, the LF-only lines of the others stay.
    ASSERT_TRUE(lib.ReplaceEntry(entries[1].offset, "##NEconomy\r\n" + longFormula));
    std::string want = kLibrary;
    // b..e covers the Economy entry up to the start of Lean; the expected text gets the CRLF that
    // the library appends.
    const size_t b = want.find("##N  Economy"), e = want.find("##NLean");
    want.replace(b, e - b, "##NEconomy\r\n" + longFormula + "\r\n");
    EXPECT_EQ(tqtest::FileBytes(path), want);
    EXPECT_EQ(lib.bytes(), want);

    // A new entry goes to the end; a 300-character line survives another rewrite.
    ASSERT_TRUE(lib.Append("##NNew\r\n##CFuel\r\ny = 2"));
    entries = lib.Entries();
    ASSERT_EQ(entries.size(), 4u);
    // Rewriting entry 0 with its own text forces another whole-file write. The reload then shows
    // that the long line in entry 1 survived.
    ASSERT_TRUE(lib.ReplaceEntry(entries[0].offset, lib.ReadEntry(entries[0].offset).text));
    CFormulaLibrary again(path);
    EXPECT_EQ(again.ReadEntry(again.Entries()[1].offset).text, "##NEconomy\r\n" + longFormula + "\r\n");
    // Append adds its own CRLF after the new entry, which lands after Lean's last line.
    EXPECT_TRUE(EndsWith(again.bytes(), "\xb0\r\n##NNew\r\n##CFuel\r\ny = 2\r\n"));

    // Deleting the last entry removes it to the end of the file.
    ASSERT_TRUE(lib.ReplaceEntry(lib.Entries()[3].offset, ""));
    EXPECT_TRUE(EndsWith(tqtest::FileBytes(path), "l = [AFR] > 15 \xb0\r\n"));
    EXPECT_EQ(FilesIn(dir.path()), 1u); // no temporary file left behind
}

// Both ReplaceEntry and Append must fail without touching Searchlib.txt, the in-memory bytes or
// the entry list, and without leaving a second file in the folder.
TEST_F(LibraryTest, FailedWriteLeavesTheLibraryAsItWas) {
    WriteFile(path, kLibrary);
    CFormulaLibrary lib(path);
    // The hook receives the open stream and the full new contents; this stub writes only the first
    // half and then reports failure.
    lib.writeBytes = [](std::FILE* f, const std::string& bytes) {
        std::fwrite(bytes.data(), 1, bytes.size() / 2, f); // the disk filled up half way
        return false;
    };
    EXPECT_FALSE(lib.ReplaceEntry(lib.Entries()[0].offset, ""));
    EXPECT_FALSE(lib.Append("##NMore\r\n"));
    EXPECT_EQ(tqtest::FileBytes(path), kLibrary);
    EXPECT_EQ(lib.bytes(), kLibrary);
    EXPECT_EQ(lib.Entries().size(), 3u);
    EXPECT_EQ(FilesIn(dir.path()), 1u);
}
