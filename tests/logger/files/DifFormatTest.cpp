/*
 * Tests the DIF reader and writer. DifText builds DIF text one CR LF line at a time, and WithCells
 * writes that text to a scratch file and reads it back through a DifLineReader wrapped in a
 * DifCellReader. ReadDescription and ReadLookup run the description and lookup-table readers on
 * such text. The tests cover the column limit, lookup-table parsing and limits, and the byte
 * format of time cells.
 */
#include "files/DifFormat.h"

#include "FileTestUtil.h"

#include <gtest/gtest.h>

using namespace tq;
using tqtest::ScratchDir;
using tqtest::WriteAll;

namespace {

struct DifText {
    std::string s;
    // Every line ends in CR LF, as the reader expects.
    void line(const std::string& l) { s += l + "\r\n"; }
    // The TUPLES count is the number of columns (label column included), and the VECTORS value is
    // a fixed padded 10. The string after VECTORS is either "VQTR" or empty.
    void header(int columns, bool vqtr) {
        line("TABLE"); line("0,1"); line("\"EXCEL\"");
        line("VECTORS"); line("0,    10"); line(vqtr ? "\"VQTR\"" : "\"\"");
        line("TUPLES"); line("0," + std::to_string(columns)); line("\"\"");
        line("DATA"); line("0,0"); line("\"\"");
    }
    // A "-1,0" / "BOT" pair opens each row.
    void bot() { line("-1,0"); line("BOT"); }
    // The text is written between quotes as given, so a caller must double any quote inside it
    // itself.
    void str(const std::string& t) { line("1,0"); line("\"" + t + "\""); }
    void num(const std::string& v) { line("0," + v); line("V"); }
    // Writes a row: the label as a string cell, then `cells` copies of one cell, all numbers or
    // all strings.
    void row(const std::string& label, int cells, const std::string& cell, bool number) {
        bot();
        str(label);
        for (int i = 0; i < cells; ++i) number ? num(cell) : str(cell);
    }
    // A description block with `channels` voltage channels.
    void description(int channels) {
        row("Input Description", channels, "", false);
        // The doubled quotes in this cell must come back as single ones, giving In "x".
        row("Name:", channels, "In \"\"x\"\"", false);
        row("Unit:", channels, "Volt", false);
        row("Range:", channels, "0", true);
        row("equiv(Sample):", channels, "0", true);
        row("to:", channels, "5", true);
        row("equiv(Sample):", channels, "1024", true);
        row("-End-", channels, "", false);
    }
};

// Runs a reader over the text as a file.
template <typename Fn>
auto WithCells(const std::string& text, Fn fn) {
    ScratchDir dir;
    std::string path = dir.file("t.dif");
    WriteAll(path, std::vector<uint8_t>(text.begin(), text.end()));
    TqFile f;
    f.open(path, "rb");
    // The line and cell readers hold f by reference, so fn runs inside this scope while all three
    // are alive.
    DifLineReader lines(f);
    DifCellReader cells(lines);
    return fn(cells);
}

bool ReadDescription(const std::string& text, DifDescription& d) {
    return WithCells(text, [&](DifCellReader& c) { return ReadDifDescription(c, d); });
}

int ReadLookup(const std::string& text, DifLookupPoints& p) {
    return WithCells(text, [&](DifCellReader& c) { return ReadDifLookupTable(c, p); });
}

} // namespace

// The label takes a column of its own, so columns = channels + 1: 96 channels (97 columns) read
// and 97 (98 columns) are refused, with or without the VQTR marker.
TEST(DifFormat, ColumnCountLimit) {
    struct Case {
        int channels;
        bool vqtr;
        bool ok;
    };
    for (Case k : {Case{96, true, true}, Case{97, true, false}, Case{96, false, true}, Case{97, false, false}}) {
        DifText t;
        t.header(k.channels + 1, k.vqtr);
        t.description(k.channels);
        t.bot();
        t.line("-1,0");
        t.line("EOD");
        DifDescription d;
        EXPECT_EQ(ReadDescription(t.s, d), k.ok) << k.channels << " vqtr " << k.vqtr;
        if (k.ok) {
            EXPECT_EQ(d.columns, k.channels + 1);
            EXPECT_EQ(d.channels.back().name, "In \"x\"");
            // codeMax comes from the last "equiv(Sample):" row, written as 1024.
            EXPECT_EQ(d.channels.back().codeMax, 1024);
        }
    }
}

TEST(DifFormat, LookupTable) {
    DifText t;
    t.header(2, false);
    t.bot(); t.str("Pressure"); t.str("Volt");
    t.bot(); t.str("kPa"); t.str("V");          // a second heading is skipped
    // 1500 points of (2i, i + 0.5) are written, but only the first 1024 are kept; the last kept, i
    // = 1023, is (2046, 1023.5).
    for (int i = 0; i < 1500; ++i) {
        t.bot();
        t.num(std::to_string(i * 2));
        t.num(std::to_string(i) + ".5");
    }
    t.line("-1,0"); t.line("EOD");
    DifLookupPoints p;
    ASSERT_EQ(ReadLookup(t.s, p), 0);
    EXPECT_EQ(p.name, "Pressure");
    ASSERT_EQ(p.points.size(), 1024u);
    EXPECT_FLOAT_EQ(p.points[1023].first, 2046);
    EXPECT_FLOAT_EQ(p.points[1023].second, 1023.5f);

    DifText bad;
    bad.header(2, false);
    bad.bot(); bad.str("Pressure"); bad.str("Ohm");
    bad.bot(); bad.num("1"); bad.num("2");
    bad.line("-1,0"); bad.line("EOD");
    // The second heading cell here is "Ohm" where the good table has "Volt", and the read fails
    // with the same nonzero result as the other bad tables.
    EXPECT_EQ(ReadLookup(bad.s, p), 32918);

    DifText lone;
    lone.header(2, false);
    lone.bot(); lone.str("P"); lone.str("Volt");
    lone.bot(); lone.num("1"); lone.str("x");     // a point needs two numbers
    lone.line("-1,0"); lone.line("EOD");
    EXPECT_EQ(ReadLookup(lone.s, p), 32918);

    // Every point must fit the float it is kept in.
    for (const char* cells : {"1e308,2", "1,-1e39", "3e38,4.5"}) {
        const std::string c(cells);
        DifText wide;
        wide.header(2, false);
        wide.bot(); wide.str("P"); wide.str("Volt");
        wide.bot(); wide.num(c.substr(0, c.find(','))); wide.num(c.substr(c.find(',') + 1));
        wide.line("-1,0"); wide.line("EOD");
        EXPECT_EQ(ReadLookup(wide.s, p), c == "3e38,4.5" ? 0 : 32918) << cells;
    }
}

TEST(DifFormat, TimeCellMatchesPrintf) {
    ScratchDir dir;
    std::string path = dir.file("t.dif");
    std::string expected;
    {
        TqFile f;
        f.open(path, "wb");
        DifWriter w(f);
        // k runs from -3 through 69999 in steps of 1, then in steps of 997 below 140000. For
        // example k = -3 gives -0.24576, printed as "0,-0.246".
        for (int64_t k = -3; k < 140000; k += (k < 70000 ? 1 : 997)) {
            w.TimeCell(k);
            char buf[64];
            std::snprintf(buf, sizeof buf, "0,%.3f\r\nV\r\n", double(k) * 0.08192);
            expected += buf;
        }
        // Flush must come before f closes at the end of the block, so ReadAll sees every cell.
        w.Flush();
    }
    std::vector<uint8_t> got = tqtest::ReadAll(path);
    EXPECT_EQ(std::string(got.begin(), got.end()), expected);
}
