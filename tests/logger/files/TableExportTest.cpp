// Text table, CSV and clipboard text of a session: byte for byte against
// fixtures, quoting that keeps a CSV's columns, numbers in the C locale,
// long sessions and files that cannot be written.

#include "files/TableExport.h"

#include "ExportFixture.h"
#include "FileTestUtil.h"
#include "files/TqFile.h"
#include "platform/StringTable.h"
#include "testsupport/CommaLocale.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tq;
using namespace tqtest;

namespace {

std::string Fixture(const std::string& name) {
    const char* src = std::getenv("TRAKMERE_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/tests/logger/files/fixtures/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(TableExport, TextTableFileAndClipboardMatchTheFixtures) {
    auto doc = ExportLog();
    SessionRecord& s = *doc->sessions;
    ScratchDir dir;
    ASSERT_EQ(WriteTextTable(*doc, s, dir.file("t.txt"), false, true), 0);
    EXPECT_EQ(FileText(dir.file("t.txt")), Fixture("session.txt"));
    // No selection: Copy takes the whole session.
    EXPECT_EQ(ClipboardTable(*doc, s), Fixture("session.txt"));
    // Two separate runs, each followed by an empty line.
    s.flags[0] = int16_t(kSampleSelected);
    s.flags[2] = int16_t(kSampleSelected);
    s.flags[3] = int16_t(kSampleSelected | kSampleTemporaryMark);
    EXPECT_EQ(ClipboardTable(*doc, s), Fixture("selection.txt"));
    // Another session's selection leaves this one whole.
    ASSERT_NE(s.next, nullptr);
    EXPECT_EQ(ClipboardTable(*doc, *s.next), TextTable(*doc, *s.next, false));
}

TEST(TableExport, CsvOfAllSessionsMatchesTheFixtureAndKeepsItsColumns) {
    auto doc = ExportLog();
    ScratchDir dir;
    ASSERT_EQ(ExportCsv(*doc, dir.file("log.csv"), nullptr), 0);
    const std::string text = FileText(dir.file("log.csv"));
    EXPECT_EQ(text, Fixture("log.csv"));
    const auto rows = ParseCsv(text);
    ASSERT_EQ(rows.size(), 3u + 5u + 3u + 2u);
    EXPECT_EQ(rows[0][0], "Session: Run \"A\", cold");
    for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r].size(), 5u) << "row " << r;
    EXPECT_EQ(rows[1][2], "Boost, gauge");
    EXPECT_EQ(rows[2][2], "(psi)");
    // Only the given session.
    ASSERT_EQ(ExportCsv(*doc, dir.file("one.csv"), doc->sessions->next), 0);
    EXPECT_EQ(ParseCsv(FileText(dir.file("one.csv"))).size(), 3u + 2u);
}

TEST(TableExport, NumbersStayInTheCLocale) {
    if (!UseCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma available";
    auto doc = ExportLog();
    ScratchDir dir;
    const int rc = ExportCsv(*doc, dir.file("log.csv"), nullptr);
    const std::string table = TextTable(*doc, *doc->sessions, false);
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(FileText(dir.file("log.csv")), Fixture("log.csv"));
    EXPECT_EQ(table, Fixture("session.txt"));
}

TEST(TableExport, TimeColumnOfALongSession) {
    const struct {
        int64_t index;
        const char* text;
    } cases[] = {{0, "0.00000"}, {1, "0.08192"}, {26214, "2147.45088"}, {26215, "2147.53280"}, {65535, "5368.62720"}};
    for (const auto& c : cases) EXPECT_EQ(SampleTimeText(c.index), c.text) << c.index;
}

TEST(TableExport, AFailedWriteReportsAndLeavesNoPartialFile) {
    auto doc = ExportLog();
    ScratchDir dir;
    Sink sink;
    EXPECT_EQ(ExportCsv(*doc, dir.file("missing/log.csv"), nullptr), 1);
    EXPECT_EQ(WriteTextTable(*doc, *doc->sessions, dir.file("missing/t.txt"), false, false), 1);
    ASSERT_EQ(sink.sink.ShownTexts().size(), 1u);  // the text table was told to stay silent
    EXPECT_NE(sink.sink.ShownTexts()[0].find(LoadString(kStrCantOpenFileSave)), std::string::npos);

    // A disk that fills up part-way leaves the old file as it was.
    ASSERT_TRUE(WriteAll(dir.file("log.csv"), {'o', 'l', 'd'}));
    faults::FailWritesAfter(20);
    EXPECT_EQ(ExportCsv(*doc, dir.file("log.csv"), nullptr), 1);
    faults::FailWritesAfter(-1);
    EXPECT_EQ(FileText(dir.file("log.csv")), "old");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"log.csv"});
}
