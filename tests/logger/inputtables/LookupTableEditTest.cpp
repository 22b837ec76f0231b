// The lookup table editor's table: the check, cell edits with undo, the
// shift, storing into a channel and the text-table reader.
#include <gtest/gtest.h>

#include "document/Channel.h"
#include "inputtables/LookupTableEdit.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "testsupport/TempDir.h"

#include <fstream>

namespace {

using tq::LookupPoint;
using tq::LookupTableEdit;
using tq::TableColumn;

std::vector<LookupPoint> Pts(std::initializer_list<std::pair<float, float>> list) {
    std::vector<LookupPoint> out;
    for (auto [value, volts] : list) out.push_back({value, volts});
    return out;
}

struct CheckCase {
    const char* what;
    std::vector<LookupPoint> points;
    bool strict;
    int error;
    int errorPoint;
    size_t countAfter;  // points left when the check passes
};

TEST(LookupTableCheck, FaultsAndTheirRows) {
    const CheckCase cases[] = {
        {"rising, unsorted", Pts({{30, 3}, {10, 1}, {20, 2}}), true, 0, -1, 3},
        {"falling", Pts({{30, 1}, {20, 2}, {10, 3}}), true, 0, -1, 3},
        {"same voltage, other value", Pts({{10, 1}, {20, 2}, {25, 2}}), false, tq::kStrTableSameVoltage, 2, 0},
        {"repeated point dropped", Pts({{10, 1}, {20, 2}, {20, 2}}), false, 0, -1, 2},
        {"repeat leaves one point, strict", Pts({{10, 1}, {10, 1}}), true, tq::kStrTableTooFewEntries, -1, 0},
        {"same value twice", Pts({{10, 1}, {20, 2}, {10, 3}}), false, tq::kStrTableSameValue, 2, 0},
        {"rises then falls", Pts({{10, 1}, {30, 2}, {20, 3}, {5, 4}}), false, tq::kStrTableNotRising, 2, 0},
        {"falls then rises", Pts({{30, 1}, {10, 2}, {20, 3}}), false, tq::kStrTableNotFalling, 2, 0},
        {"one point, loose", Pts({{10, 1}}), false, 0, -1, 1},
        {"one point, strict", Pts({{10, 1}}), true, tq::kStrTableTooFewEntries, -1, 0},
    };
    for (const CheckCase& c : cases) {
        std::vector<LookupPoint> points = c.points;
        const tq::TableCheck r = LookupTableEdit::CheckTable(points, c.strict);
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.errorPoint, c.errorPoint) << c.what;
        if (r.ok()) {
            EXPECT_EQ(points.size(), c.countAfter) << c.what;
            for (size_t i = 1; i < points.size(); ++i) EXPECT_LT(points[i - 1].volts, points[i].volts) << c.what;
        }
    }
}

struct LookupEditFixture : ::testing::Test {
    tq::ScriptedMessageSink sink;
    tq::ScopedMessageSink scope{&sink};
    tq::CChannel channel{3, false, false, 1.0f};
    LookupTableEdit edit;

    void SetUp() override {
        channel.unit = "psi";
        channel.rangeMin = 0.0f;
        channel.rangeMax = 100.0f;
        channel.voltsLow = 0.5f;
        channel.voltsHigh = 4.5f;
    }
    int Enter(int row, TableColumn column, float number) {
        int at = 0;
        const tq::TableCheck r = edit.SetCell(row, column, number, &at);
        if (!r.ok()) tq::ShowTableError(r);
        return at;
    }
};

TEST_F(LookupEditFixture, OpensWithTheLinearRangeOrAStoredTable) {
    edit.LoadFromChannels(channel, nullptr);
    ASSERT_EQ(edit.Count(), 2);
    EXPECT_EQ(edit.Unit(), "psi");
    EXPECT_EQ(edit.ValueText(0), "0.0");
    EXPECT_EQ(edit.VoltsText(1), "4.500");
    EXPECT_EQ(edit.RowCount(), 4);  // header, two points, the row to add one
    EXPECT_EQ(edit.ValueText(2), "");

    // Without a table of its own the working copy shows the document channel's.
    tq::CChannel document(channel);
    document.lookupTable = std::make_unique<tq::LookupTable>();
    document.lookupTable->points = Pts({{1, 1}, {4, 2}, {9, 3}});
    edit.LoadFromChannels(channel, &document);
    EXPECT_EQ(edit.Count(), 3);
    EXPECT_EQ(edit.Point(2).value, 9.0f);
}

TEST_F(LookupEditFixture, PointsTypedInAnyOrderEndSortedAndBadOnesAreUndone) {
    edit.LoadFromChannels(channel, nullptr);
    // A new point: its value alone waits for the voltage.
    EXPECT_EQ(Enter(3, TableColumn::Value, 50.0f), 3);
    EXPECT_EQ(edit.Count(), 2);
    EXPECT_EQ(edit.ValueText(2), "50.0");
    // With its voltage it joins the table, sorted, and the row follows it.
    EXPECT_EQ(Enter(3, TableColumn::Volts, 2.5f), 2);
    ASSERT_EQ(edit.Count(), 3);
    EXPECT_EQ(edit.Point(1).value, 50.0f);
    EXPECT_EQ(edit.VoltsText(3), "");

    // The same voltage with another value: refused with its message, nothing changed.
    const std::vector<LookupPoint> before = edit.Points();
    EXPECT_EQ(Enter(4, TableColumn::Volts, 2.5f), 4);
    Enter(4, TableColumn::Value, 60.0f);
    EXPECT_EQ(edit.Count(), 3);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(edit.Points()[i].volts, before[i].volts);
    ASSERT_EQ(sink.ShownTexts().size(), 1u);
    EXPECT_EQ(sink.ShownTexts()[0], tq::LoadString(tq::kStrTableSameVoltage));
    EXPECT_EQ(edit.ValueText(3), "");  // the half-typed row was undone too

    // An existing cell takes a new number in place.
    EXPECT_EQ(Enter(1, TableColumn::Value, -5.0f), 1);
    EXPECT_EQ(edit.Point(0).value, -5.0f);

    EXPECT_TRUE(edit.DeleteRow(2));
    EXPECT_FALSE(edit.DeleteRow(3));
    EXPECT_EQ(edit.Count(), 2);
}

TEST_F(LookupEditFixture, AFullTableTakesNoFurtherPoint) {
    std::vector<LookupPoint> points;
    for (int i = 0; i < 1023; ++i) points.push_back({float(i), float(i) * 0.004f});
    edit.Replace(points, "rpm");
    ASSERT_EQ(edit.RowCount(), 1025);
    EXPECT_TRUE(edit.HasEmptyRow());
    Enter(1024, TableColumn::Value, 2000.0f);
    Enter(1024, TableColumn::Volts, 4.95f);
    ASSERT_EQ(edit.Count(), 1024);
    EXPECT_FALSE(edit.HasEmptyRow());
    EXPECT_EQ(edit.RowCount(), 1025);
    // Row 1025 would be the 1025th point: nothing is written there.
    int at = 0;
    EXPECT_TRUE(edit.SetCell(1025, TableColumn::Value, 3000.0f, &at).ok());
    EXPECT_EQ(edit.Count(), 1024);
    EXPECT_EQ(edit.Point(1023).value, 2000.0f);

    // Stored, the block is n x 8 + 16 bytes.
    ASSERT_TRUE(edit.StoreInto(channel));
    ASSERT_TRUE(channel.lookupTable);
    EXPECT_EQ(channel.lookupTable->ToBytes().size(), 1024u * 8 + 16);
    EXPECT_EQ(channel.lookupTable->channelId, 3);
    // More than 1024 points given at once are cut.
    points.resize(1100);
    for (int i = 1023; i < 1100; ++i) points[size_t(i)] = {float(i), float(i) * 0.004f};
    edit.Replace(points, "rpm");
    EXPECT_EQ(edit.Count(), 1024);
}

TEST_F(LookupEditFixture, ShiftMovesEveryVoltageShownAndStored) {
    edit.Replace(Pts({{10, 1}, {20, 2}, {40, 3}}), "kPa");
    edit.SetShiftFromTrackbar(400);
    EXPECT_FLOAT_EQ(edit.Shift(), 0.5f);
    EXPECT_EQ(edit.VoltsText(0), "1.500");
    EXPECT_EQ(edit.TrackbarPosition(), 400);
    // A typed voltage is taken as shown: the shift comes off before storing in the edit table.
    Enter(4, TableColumn::Volts, 4.0f);
    Enter(4, TableColumn::Value, 80.0f);
    EXPECT_FLOAT_EQ(edit.Point(3).volts, 3.5f);

    ASSERT_TRUE(edit.StoreInto(channel));
    EXPECT_FLOAT_EQ(channel.voltsLow, 1.5f);
    EXPECT_FLOAT_EQ(channel.voltsHigh, 4.0f);
    EXPECT_FLOAT_EQ(channel.lookupTable->points[1].volts, 2.5f);

    edit.SetShift(7.0f);
    EXPECT_FLOAT_EQ(edit.Shift(), 2.5f);
    EXPECT_EQ(edit.TrackbarPosition(), 0);
    edit.SetShift(-9.0f);
    EXPECT_EQ(edit.TrackbarPosition(), 1000);
}

TEST_F(LookupEditFixture, StoringRefusesWhatOkRefuses) {
    const auto before = channel.rangeMax;
    edit.Replace(Pts({{10, 1}, {30, 2}, {20, 3}}), "kPa");
    EXPECT_EQ(edit.CheckForStore().error, tq::kStrTableNotRising);
    EXPECT_FALSE(edit.StoreInto(channel));
    EXPECT_EQ(channel.rangeMax, before);
    edit.Replace(Pts({{10, 1}, {30, 2}}), "");
    EXPECT_EQ(edit.CheckForStore().error, tq::kStrNeedUnit);
    edit.Replace(Pts({{10, 1}}), "kPa");
    EXPECT_EQ(edit.CheckForStore().error, tq::kStrTableTooFewEntries);
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST_F(LookupEditFixture, TextTableReader) {
    tqtest::TempDir dir("tqtable");
    const std::string kpa = dir.path() + "/map.TXT";
    WriteFile(kpa, "Sensor\r\n\r\nkPa Volt\r\n100 0.5\r\nnot a point\r\n250 4.5\r\n");
    std::vector<LookupPoint> points;
    std::string unit;
    ASSERT_TRUE(tq::ReadTableFile(kpa, points, unit));
    EXPECT_EQ(unit, "kPa");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(edit.Replace(points, unit).ok());
    channel.lookupTable = std::make_unique<tq::LookupTable>();
    ASSERT_TRUE(edit.StoreInto(channel));
    EXPECT_EQ(channel.rangeMin, 100.0f);
    EXPECT_EQ(channel.rangeMax, 250.0f);
    EXPECT_EQ(channel.voltsLow, 0.5f);
    EXPECT_EQ(channel.voltsHigh, 4.5f);
    EXPECT_EQ(channel.unit, "kPa");
    EXPECT_FALSE(channel.lookupTable);

    // No header at all: no points, no message; the check reports the rest.
    WriteFile(dir.path() + "/empty.txt", "just\n\n");
    EXPECT_TRUE(tq::ReadTextTable(dir.path() + "/empty.txt", points, unit));
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(sink.ShownTexts().empty());

    // A header whose second word is not "Volt", and a file that is not there.
    WriteFile(dir.path() + "/amps.txt", "kPa Amp\n1 1\n2 2\n");
    EXPECT_FALSE(tq::ReadTextTable(dir.path() + "/amps.txt", points, unit));
    EXPECT_FALSE(tq::ReadTextTable(dir.path() + "/missing.txt", points, unit));
    const auto shown = sink.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text.rfind(tq::LoadString(tq::kStrIncompatibleTable), 0), 0u);
    EXPECT_EQ(shown[1].icon, tq::MsgIcon::Stop);

    // Long units are cut, at most 1024 points are read, other names load nothing.
    std::string big = std::string(80, 'u') + " VOLT\n";
    for (int i = 0; i < 1100; ++i) big += std::to_string(i) + " " + std::to_string(i * 0.004) + "\n";
    WriteFile(dir.path() + "/big.txt", big);
    ASSERT_TRUE(tq::ReadTableFile(dir.path() + "/big.txt", points, unit));
    EXPECT_EQ(unit.size(), 63u);
    EXPECT_EQ(points.size(), 1024u);
    EXPECT_FALSE(tq::ReadTableFile(dir.path() + "/big.csv", points, unit));
}

} // namespace
