#include "charts/table/ChartExchange.h"
#include "charts/table/ChartTable.h"

#include "ChartFixture.h"
#include "platform/ByteCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

using namespace tq;
using namespace charttest;

namespace {

constexpr uint32_t kBit = 0x4;

// RPM code 5 is 10.5, the edge between the centres 10 and 11.
const std::vector<Sample> kSamples = {
    {5, 0, 150},           // (1,0) 5.0
    {5, 0, 170},           // (1,0) 7.0
    {4, 0, 50},            // (0,0) -5.0, alone in its cell
    {100, 80, 20},         // (9,79) -8.0: beyond the last centre of both axes
    {100, 80, 70},         // (9,79) -3.0
    {5, 0, 200, false},    // (1,0) 10.0, not selected
};

struct ThreeChannelLog : ::testing::Test {
    void SetUp() override {
        PlaceThree(doc);
        AddSamples(doc, kSamples, kBit | 1);
        AddSamples(doc, {{5, 0, 0}, {50, 40, 0}}, 0x1);  // another window's session
    }
    // An empty user chart over the document's default axes.
    CChartTable UserTable() {
        CChartTable t(kBit, &doc, nullptr);
        t.holdsUserValues = true;
        EXPECT_TRUE(t.Recalculate());
        return t;
    }
    double Stat(const CChartTable& t, int c, int r, int s) {
        double v = -123;
        EXPECT_TRUE(t.GetCellStatistic(c, r, &v, s)) << c << "," << r << " statistic " << s;
        return v;
    }
    CLogDocument doc;
};

} // namespace

TEST(ChartTableBins, DefaultBinsFollowTheChannelRange) {
    struct Case {
        float lo, hi;
        int count;
        float first, last;
    };
    const Case cases[] = {
        {10, 20, 10, 10, 19},    {0, 8000, 80, 0, 7900}, {0, 30, 12, 0, 27.5f}, {0.5f, 1.5f, 1, 1, 1},
        {20, 10, 10, 10, 19},    {-10, 10, 10, -10, 8},
        // No round centre inside the range, or no range at all: one bin in the middle.
        {0.2f, 0.7f, 1, 0.45f, 0.45f}, {3, 3, 1, 3, 3},
    };
    for (const Case& k : cases) {
        auto c = Linear(0, "X", "", k.lo, k.hi, 1024);
        ChartAxis a{};
        CChartTable::InitAxisFromChannel(*c, a);
        EXPECT_EQ(a.binCount, k.count) << k.lo << ".." << k.hi;
        EXPECT_FLOAT_EQ(a.centres[0], k.first) << k.lo << ".." << k.hi;
        EXPECT_FLOAT_EQ(a.centres[a.binCount - 1], k.last) << k.lo << ".." << k.hi;
        for (int i = 1; i < a.binCount; ++i) EXPECT_LT(a.centres[i - 1], a.centres[i]);
    }
}

TEST_F(ThreeChannelLog, ChannelsComeFromNamesOrTheFirstFreeSlots) {
    CChartTable plain(kBit, &doc, nullptr);
    EXPECT_EQ(plain.ValueSlot(), 0);
    EXPECT_EQ(plain.Axis(kHorizontalAxis).channelIndex, 1);
    EXPECT_EQ(plain.Axis(kVerticalAxis).channelIndex, 2);
    EXPECT_EQ(plain.Columns(), 10);
    EXPECT_EQ(plain.Rows(), 80);

    // Names are looked up ignoring case; kept bins stay, an unknown name takes a free slot.
    ChartMainTable s;
    plain.GetSettings(&s);
    std::strcpy(s.horizontal.channelName, "map");
    s.horizontal.binCount = 2;
    s.horizontal.centres[0] = 100;
    s.horizontal.centres[1] = 200;
    std::strcpy(s.vertical.channelName, "EGT");
    s.vertical.binCount = 0;
    std::strcpy(s.value.channelName, "rpm");
    CChartTable named(kBit, &doc, &s);
    EXPECT_EQ(named.ValueSlot(), 1);
    EXPECT_EQ(named.ValueName(), "RPM");
    EXPECT_EQ(named.Axis(kHorizontalAxis).channelIndex, 2);
    EXPECT_EQ(named.Columns(), 2);
    EXPECT_EQ(named.Axis(kVerticalAxis).channelIndex, 0);
    EXPECT_STREQ(named.Axis(kVerticalAxis).channelName, "AFR");
    EXPECT_EQ(named.Rows(), 10);  // no bins stored: AFR's defaults
}

TEST_F(ThreeChannelLog, TwoPassesGiveEachCellItsStatistics) {
    CChartTable t(kBit, &doc, nullptr);
    t.selectedOnly = true;
    ASSERT_TRUE(t.Recalculate());
    EXPECT_EQ(t.CountFilledCells(), 3);

    // A value on the midpoint of two centres goes to the upper bin.
    EXPECT_DOUBLE_EQ(Stat(t, 1, 0, kStatCount), 2);
    EXPECT_NEAR(Stat(t, 1, 0, kStatAverage), 6.0, 1e-5);
    EXPECT_NEAR(Stat(t, 1, 0, kStatStdDev), std::sqrt(2.0), 1e-5);
    // Beyond the range of both axes: the last cell; all negative, the max is the largest.
    EXPECT_NEAR(Stat(t, 9, 79, kStatMaximum), -3.0, 1e-5);
    EXPECT_NEAR(Stat(t, 9, 79, kStatMinimum), -8.0, 1e-5);
    // One sample: the deviation reads 1e9 and prints "---".
    EXPECT_DOUBLE_EQ(Stat(t, 0, 0, kStatStdDev), 1e9);
    EXPECT_EQ(t.FormatCell(0, 0, kStatStdDev), "---");
    EXPECT_EQ(t.FormatCell(1, 0, kStatAverage), "6.00");
    // An empty cell: a count of 0, nothing else.
    EXPECT_DOUBLE_EQ(Stat(t, 5, 5, kStatCount), 0);
    EXPECT_EQ(t.FormatCell(5, 5, kStatCount), "0");
    EXPECT_FALSE(t.GetCellStatistic(5, 5, nullptr, kStatAverage));
    EXPECT_FALSE(t.FormatCell(5, 5, kStatMaximum));
    EXPECT_FALSE(t.GetCellStatistic(10, 0, nullptr, kStatCount));  // outside

    // The single-sample cell is left out of the deviation range.
    float lo = 0, hi = 0;
    t.GetStatisticRange(kStatStdDev, &lo, &hi);
    EXPECT_NEAR(lo, std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(hi, std::sqrt(12.5), 1e-5);
    t.GetStatisticRange(kStatAverage, &lo, &hi);
    EXPECT_NEAR(lo, -5.5, 1e-5);
    EXPECT_NEAR(hi, 6.0, 1e-5);

    // Unselected samples count when the filter is off, in the sums and the deviations.
    t.selectedOnly = false;
    ASSERT_TRUE(t.Recalculate());
    EXPECT_DOUBLE_EQ(Stat(t, 1, 0, kStatCount), 3);
    EXPECT_NEAR(Stat(t, 1, 0, kStatStdDev), std::sqrt(38.0 / 3 / 2), 1e-5);
}

TEST_F(ThreeChannelLog, RangesOfTablesWithoutSpread) {
    CChartTable t = UserTable();
    float lo = 0, hi = 0;
    t.GetStatisticRange(kStatAverage, &lo, &hi);
    EXPECT_FLOAT_EQ(lo, -0.5f);
    EXPECT_FLOAT_EQ(hi, 0.5f);
    t.SetUserValue(1, 1, 3.0f);
    t.SetUserValue(4, 2, 3.0f);
    t.GetStatisticRange(kStatAverage, &lo, &hi);
    EXPECT_FLOAT_EQ(lo, 2.5f);
    EXPECT_FLOAT_EQ(hi, 3.5f);
    t.GetChannelRange(kStatStdDev, &lo, &hi);
    EXPECT_FLOAT_EQ(hi, 10.0f / std::sqrt(2.0f));
}

TEST_F(ThreeChannelLog, LiveSamplesAreAddedOncePerSessionAndOnlyToMembers) {
    CChartTable t(kBit, &doc, nullptr);
    t.selectedOnly = true;
    ASSERT_TRUE(t.Recalculate());
    SessionRecord* member = AddSamples(doc, {{5, 0, 100}}, kBit);
    SessionRecord* other = AddSamples(doc, {{5, 0, 100}}, 0x1);

    t.AppendSamples(member);
    t.AppendSamples(member);  // nothing new
    t.AppendSamples(other);
    EXPECT_DOUBLE_EQ(Stat(t, 1, 0, kStatCount), 3);
    Record(member, {{5, 0, 100}, {5, 0, 100, false}});
    t.AppendSamples(member);
    EXPECT_DOUBLE_EQ(Stat(t, 1, 0, kStatCount), 4);  // the unselected one stays out

    // Each session keeps its own count: the recorded session added since the
    // last calculation counts from its first sample.
    Record(doc.sessions, {{5, 0, 100}});
    t.AppendSamples(doc.sessions);
    EXPECT_DOUBLE_EQ(Stat(t, 1, 0, kStatCount), 5);

    CChartTable fresh(kBit, &doc, nullptr);
    fresh.selectedOnly = true;
    ASSERT_TRUE(fresh.Recalculate());
    EXPECT_DOUBLE_EQ(Stat(fresh, 1, 0, kStatCount), 5);
    EXPECT_NEAR(Stat(fresh, 1, 0, kStatAverage), Stat(t, 1, 0, kStatAverage), 1e-5);
}

TEST_F(ThreeChannelLog, BinEditsKeepUserValuesInTheirCells) {
    CChartTable t = UserTable();
    t.SetUserValue(0, 0, 1.0f);
    t.SetUserValue(1, 3, 2.0f);
    t.SetUserValue(9, 79, 3.0f);

    // The first centre sits on the low end: the new bin goes into the first wide gap.
    t.InsertBin(kHorizontalAxis, 0, true);
    ASSERT_EQ(t.Columns(), 11);
    EXPECT_FLOAT_EQ(t.ColumnValue(1), 10.5f);
    EXPECT_EQ(t.lastInsertedBin, 1);
    EXPECT_FALSE(t.Cell(1, 3)->count);
    EXPECT_FLOAT_EQ(t.Cell(2, 3)->sum, 2.0f);
    EXPECT_FLOAT_EQ(t.Cell(10, 79)->sum, 3.0f);

    t.DeleteRow(3);
    EXPECT_EQ(t.Rows(), 79);
    EXPECT_EQ(t.CountFilledCells(), 2);
    EXPECT_FLOAT_EQ(t.Cell(10, 78)->sum, 3.0f);

    // A move drops the old bin's cells and opens an empty one at the new place.
    t.MoveColumnBin(10.0f, 10.7f);
    EXPECT_EQ(t.Columns(), 11);
    EXPECT_FLOAT_EQ(t.ColumnValue(0), 10.5f);
    EXPECT_FLOAT_EQ(t.ColumnValue(1), 10.7f);
    EXPECT_EQ(t.CountFilledCells(), 1);
    t.MoveColumnBin(11.0f, 19.0f);  // onto the last centre: nothing
    EXPECT_FLOAT_EQ(t.ColumnValue(2), 11.0f);
}

TEST_F(ThreeChannelLog, InsertedBinsGoWhereThereIsRoom) {
    // RPM runs from 10 to 20 in codes of 0.099: a new centre needs more than that on each side.
    struct Case {
        const char* name;
        std::vector<float> centres;
        int position;
        bool before;
        int at;        // -1: nothing inserted
        float value;
    };
    const Case cases[] = {
        {"before the first, room to the low end", {11, 12, 13}, 0, true, 0, 10},
        {"before the first, none: the first wide gap", {10, 12, 13}, 0, true, 1, 11},
        {"after the last, room to the high end", {10, 12, 13}, 2, false, 3, 20},
        {"after the last, none: the last wide gap", {10, 12, 20}, 2, false, 2, 16},
        {"after a middle one: the next wide gap", {10, 10.1f, 10.2f, 15}, 0, false, 3, 12.6f},
        {"before a middle one: the previous wide gap", {10, 15, 15.1f, 15.2f}, 3, true, 1, 12.5f},
        {"no room anywhere", {10, 10.1f, 10.15f, 10.2f}, 0, false, -1, 0},
    };
    for (const Case& k : cases) {
        CChartTable t(kBit, &doc, nullptr);
        t.holdsUserValues = true;
        ChartMainTable s;
        t.GetSettings(&s);
        s.horizontal.binCount = int(k.centres.size());
        std::copy(k.centres.begin(), k.centres.end(), s.horizontal.centres);
        t.SetSettings(s);
        ASSERT_TRUE(t.Recalculate());
        t.InsertBin(kHorizontalAxis, k.position, k.before);
        if (k.at < 0) {
            EXPECT_EQ(t.Columns(), int(k.centres.size())) << k.name;
            continue;
        }
        ASSERT_EQ(t.Columns(), int(k.centres.size()) + 1) << k.name;
        EXPECT_EQ(t.lastInsertedBin, k.at) << k.name;
        EXPECT_FLOAT_EQ(t.ColumnValue(k.at), k.value) << k.name;
    }
}

TEST_F(ThreeChannelLog, BinCountsStayWithinTwoAndTheLimit) {
    CChartTable t(kBit, &doc, nullptr);
    t.holdsUserValues = true;
    ChartMainTable s;
    t.GetSettings(&s);
    s.horizontal.binCount = 2;
    s.horizontal.centres[0] = 12;
    s.horizontal.centres[1] = 14;
    s.vertical.binCount = 128;
    for (int i = 0; i < 128; ++i) s.vertical.centres[i] = float(i * 50);
    t.SetSettings(s);
    ASSERT_TRUE(t.Recalculate());
    t.SetUserValue(1, 0, 5.0f);

    t.DeleteColumn(0);
    EXPECT_EQ(t.Columns(), 2);
    t.InsertBin(kVerticalAxis, 3, false);
    t.InsertBinValue(1.0f, kVerticalAxis);
    EXPECT_EQ(t.Rows(), 128);
    // A move of one of two bins still removes the old one: cells and bins agree.
    t.MoveColumnBin(12.0f, 16.0f);
    EXPECT_EQ(t.Columns(), 2);
    EXPECT_FLOAT_EQ(t.ColumnValue(0), 14.0f);
    EXPECT_FLOAT_EQ(t.Cell(0, 0)->sum, 5.0f);
    EXPECT_FALSE(t.Cell(1, 0)->count);
    EXPECT_FALSE(t.Cell(2, 0));
}

TEST_F(ThreeChannelLog, PastedTextFillsUserCells) {
    struct Case {
        const char* name;
        const char* text;
        ChartCellRect rect;
        std::vector<std::tuple<int, int, float>> filled;
    };
    const Case cases[] = {
        {"one number and a line end fills the block", "7\r\n", {1, 1, 4, 3},
         {{1, 1, 7}, {2, 1, 7}, {3, 1, 7}, {1, 2, 7}, {2, 2, 7}, {3, 2, 7}}},
        {"one number alone fills its cell", "7", {1, 1, 4, 3}, {{1, 1, 7}}},
        {"a block lands at the selection", "1\t2\r\n3\t4\r\n", {5, 0, 10, 80}, {{5, 0, 1}, {6, 0, 2}, {5, 1, 3}, {6, 1, 4}}},
        {"LF and CR end lines too", "1\n2\r3", {0, 0, 10, 80}, {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}}},
        {"words are skipped, their cells kept", "x\t2.5\r\n\t-1e1", {0, 0, 10, 80}, {{1, 0, 2.5f}, {1, 1, -10}}},
        {"nothing beyond the block", "1\t2\t3", {0, 0, 2, 80}, {{0, 0, 1}, {1, 0, 2}}},
    };
    for (const Case& k : cases) {
        CChartTable t = UserTable();
        const PastedCounts n = CountPastedValues(k.text);
        t.PasteCells(k.text, k.rect, n.values, n.lineEnds);
        EXPECT_EQ(t.CountFilledCells(), int(k.filled.size())) << k.name;
        for (const auto& [c, r, v] : k.filled) {
            ASSERT_TRUE(t.Cell(c, r)->count) << k.name << " " << c << "," << r;
            EXPECT_FLOAT_EQ(t.Cell(c, r)->sum, v) << k.name;
        }
    }
}

TEST_F(ThreeChannelLog, BlendingFillsTheRunBetweenItsFilledEnds) {
    CChartTable t = UserTable();
    t.SetUserValue(3, 0, 2.0f);
    t.SetUserValue(6, 0, 8.0f);
    t.SetUserValue(5, 0, 100.0f);  // overwritten
    t.SetUserValue(0, 4, 1.0f);
    t.SetUserValue(0, 6, 2.0f);
    t.BlendValues({2, 0, 8, 1});
    for (int c = 3; c <= 6; ++c) EXPECT_FLOAT_EQ(t.Cell(c, 0)->sum, 2.0f * float(c - 2)) << c;
    EXPECT_FALSE(t.Cell(2, 0)->count);
    EXPECT_FALSE(t.Cell(7, 0)->count);
    t.BlendValues({0, 2, 1, 9});  // a column
    EXPECT_FLOAT_EQ(t.Cell(0, 5)->sum, 1.5f);

    // Two filled cells side by side: nothing to blend.
    t.SetUserValue(8, 8, 1.0f);
    t.SetUserValue(9, 8, 5.0f);
    t.BlendValues({7, 8, 10, 9});
    EXPECT_EQ(t.CountFilledCells(), 9);
}
