// The chart window's sums without widgets: colour schemes, the legend's
// scale, captions and drag, grid hit tests, page tiles, Chart Info and the
// Chart Settings checks.

#include "ChartFixture.h"
#include "charts/table/ChartTable.h"
#include "charts/window/ChartColors.h"
#include "charts/window/ChartGridLayout.h"
#include "charts/window/ChartLegendModel.h"
#include "platform/StringTable.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;

namespace {

LegendChannel Channel(float lo, float hi, const std::string& name = "MAP", const std::string& unit = "kPa") {
    LegendChannel c;
    c.name = name;
    c.unit = unit;
    c.rangeMin = lo;
    c.rangeMax = hi;
    c.span = std::fabs(hi - lo);
    c.displayDecimals = 1;
    return c;
}

uint32_t Rgb(int r, int g, int b) { return MakeColorRef(r, g, b); }

} // namespace

// Entries of the four schemes, worked out from the hue and saturation ramps
// (linear ramp, then the S-curve the colouring statistics switch to).
TEST(ChartColors, SchemesFollowTheirHueAndSaturationRamps) {
    struct Case {
        int scheme, index, r, g, b;
    };
    const Case cases[] = {
        {kSchemeRainbow, 0, 255, 0, 0},     {kSchemeRainbow, 64, 254, 255, 0},  {kSchemeRainbow, 128, 0, 255, 2},
        {kSchemeRainbow, 200, 0, 220, 255}, {kSchemeRainbow, 255, 0, 0, 255},   {kSchemeWobniar, 0, 0, 0, 255},
        {kSchemeWobniar, 200, 255, 220, 0}, {kSchemeWobniar, 255, 255, 0, 0},   {kSchemePlanck, 0, 255, 0, 0},
        {kSchemePlanck, 64, 255, 181, 102}, {kSchemePlanck, 127, 254, 255, 203}, {kSchemePlanck, 128, 230, 240, 255},
        {kSchemePlanck, 200, 143, 150, 255}, {kSchemePlanck, 255, 112, 77, 255}, {kSchemeWeather, 0, 112, 77, 255},
        {kSchemeWeather, 127, 229, 239, 255}, {kSchemeWeather, 128, 254, 255, 204}, {kSchemeWeather, 200, 255, 163, 89},
        {kSchemeWeather, 255, 255, 2, 1},
    };
    for (const Case& c : cases) {
        ChartLookupTable t;
        ASSERT_TRUE(BuildColorScheme(t, c.scheme));
        const auto& e = t.Entry(c.index);
        EXPECT_EQ(Rgb(e[0], e[1], e[2]), Rgb(c.r, c.g, c.b)) << "scheme " << c.scheme << " entry " << c.index;
        EXPECT_EQ(e[3], 255);
    }
    ChartLookupTable s;
    s.SetRamp(ChartRamp::SCurve);
    BuildColorScheme(s, kSchemeRainbow);
    EXPECT_EQ(Rgb(s.Entry(128)[0], s.Entry(128)[1], s.Entry(128)[2]), Rgb(0, 255, 0));
    EXPECT_EQ(Rgb(s.Entry(64)[0], s.Entry(64)[1], s.Entry(64)[2]), Rgb(254, 255, 0));

    ChartLookupTable unknown;
    const auto before = unknown.Entry(10);
    EXPECT_FALSE(BuildColorScheme(unknown, 7));
    EXPECT_EQ(unknown.Entry(10), before);
}

TEST(ChartColors, ValuesMapClampedLinearlyOrByDecadesForCounts) {
    ChartLookupTable t;
    BuildColorScheme(t, kSchemeRainbow);
    t.SetTableRange(10.0, 20.0);
    EXPECT_EQ(t.IndexOf(5.0), 0);
    EXPECT_EQ(t.IndexOf(10.0), 0);
    EXPECT_EQ(t.IndexOf(15.0), 128);
    EXPECT_EQ(t.IndexOf(20.0), 255);
    EXPECT_EQ(t.IndexOf(99.0), 255);
    EXPECT_EQ(t.ColorOf(5.0), Rgb(255, 0, 0));
    EXPECT_EQ(t.ColorOf(25.0), Rgb(0, 0, 255));
    t.SetScale(ChartScale::Log10);
    t.SetTableRange(1.0, 100.0);
    EXPECT_EQ(t.IndexOf(10.0), 128);  // halfway in decades
    EXPECT_EQ(t.IndexOf(0.0), 0);
}

TEST(ChartLegendModel, RangesFollowTheStatistic) {
    ChartLegendModel m(Channel(100, 20));
    EXPECT_EQ(m.LookupTable(), nullptr);  // no colour yet
    EXPECT_FLOAT_EQ(m.RangeMin(), 20);
    EXPECT_FLOAT_EQ(m.RangeMax(), 100);
    m.SetColorStatistic(kStatStdDev);
    EXPECT_FLOAT_EQ(m.LowLimit(), 0);
    EXPECT_FLOAT_EQ(m.HighLimit(), 20);  // a quarter of the span
    EXPECT_EQ(m.Table().Ramp(), ChartRamp::SCurve);
    ASSERT_NE(m.LookupTable(), nullptr);

    // The current scheme again changes nothing; a statistic rebuilds it.
    EXPECT_FALSE(m.SetColorScheme(kSchemeRainbow));
    EXPECT_TRUE(m.SetColorScheme(kSchemePlanck));
    m.SetColorStatistic(kStatAverage);
    EXPECT_EQ(m.ColorScheme(), kSchemePlanck);
    EXPECT_FLOAT_EQ(m.HighLimit(), 100);

    ChartCell one{14, 14, 0, 14, 1};
    EXPECT_EQ(m.GetCellColor(one), m.GetColor(14));
    m.SetColorStatistic(kStatStdDev);
    EXPECT_EQ(m.GetCellColor(one), kWhite);  // one sample has no deviation
    ChartCell empty{};
    EXPECT_EQ(m.GetCellColor(empty), kWhite);
}

TEST(ChartLegendModel, CountScaleTicksFactorAndCaptions) {
    struct Case {
        float largest;
        float factor;
        std::vector<std::string> labels;
        bool factorLine;
    };
    const Case cases[] = {
        {5000, 10, {"1", "2", "3", "5", "10", "20", "30", "50", "100", "200", "300"}, true},
        {999, 1, {"1", "2", "3", "5", "10", "20", "30", "50", "100", "200", "300", "500"}, false},
    };
    for (const Case& c : cases) {
        ChartLegendModel m(Channel(0, 100));
        m.SetRange(1, c.largest);
        m.SetLimits(1, c.largest);
        m.SetColorStatistic(kStatCount);
        EXPECT_FLOAT_EQ(m.Factor(), c.factor);
        std::vector<std::string> labels;
        for (const LegendTick& t : m.Ticks()) labels.push_back(t.text);
        EXPECT_EQ(labels, c.labels);
        const auto bottom = m.BottomCaptions();
        EXPECT_EQ(bottom.back(), "Number pts");
        EXPECT_EQ(bottom.size(), c.factorLine ? 2u : 1u);
        if (c.factorLine) {
            EXPECT_EQ(bottom.front(), "x 10");
            EXPECT_FLOAT_EQ(m.Ticks()[0].value, 10);  // label 1 sits at 10 counts
        }
        EXPECT_EQ(m.Table().Scale(), ChartScale::Log10);
    }
}

TEST(ChartLegendModel, LinearTicksAndCaptions) {
    // A step of 1000 divides the labels and names the multiplier.
    ChartLegendModel big(Channel(0, 8000, "RPM", "1/min"));
    EXPECT_EQ(big.LabelDivisor(), 1000);
    EXPECT_EQ(big.TopCaptions(), (std::vector<std::string>{"RPM", "(1/min x 1000)"}));
    // Name and unit equal but for case: one line.
    EXPECT_EQ(ChartLegendModel(Channel(0, 8000, "RPM", "rpm")).TopCaptions(), (std::vector<std::string>{"RPM x 1000"}));
    EXPECT_EQ(big.Ticks().front().text, "0");
    EXPECT_EQ(big.Ticks().back().text, "8");

    ChartLegendModel same(Channel(10, 20, "AFR", "afr"));
    EXPECT_EQ(same.TopCaptions(), (std::vector<std::string>{"AFR"}));
    EXPECT_EQ(same.Ticks().size(), 11u);

    // A range without span has no ticks to walk.
    ChartLegendModel flat(Channel(5, 5));
    EXPECT_TRUE(flat.Ticks().empty());
}

TEST(ChartLegendModel, LimitDragKeepsATenthOfTheRangeAndCancels) {
    ChartLegendModel m(Channel(0, 100));
    m.SetColorStatistic(kStatAverage);
    m.BeginDrag(1);
    m.DragTo(99);
    EXPECT_FLOAT_EQ(m.LowLimit(), 90);
    EXPECT_FLOAT_EQ(m.Table().RangeMin(), 90);
    m.CancelDrag();
    EXPECT_FLOAT_EQ(m.LowLimit(), 0);
    m.BeginDrag(2);
    m.DragTo(40);
    EXPECT_FLOAT_EQ(m.HighLimit(), 40);
    m.DragTo(3);
    EXPECT_FLOAT_EQ(m.HighLimit(), 10);
    // Height and value are each other's inverse on the bar.
    const int y = m.HeightOf(25, 10, 110);
    EXPECT_EQ(y, 85);
    EXPECT_FLOAT_EQ(m.ValueAt(y, 10, 110), 25);
}

namespace {

// Every character 6 pixels wide, 10 high.
TextSize Fixed6(const std::string& s) { return {int(s.size()) * 6, 10}; }

struct GridFixture : ::testing::Test {
    CLogDocument doc;
    ChartSettingsRecord record;
    void SetUp() override { record = charttest::PlaceFourByThree(doc, 1); }
    CChartTable Table() {
        CChartTable t(1, &doc, &record.head.table);
        t.Recalculate();
        return t;
    }
};

} // namespace

TEST_F(GridFixture, LayoutAndHitTest) {
    const CChartTable t = Table();
    const ChartGridLayout l = ComputeGridLayout(t, nullptr, 0, Fixed6);
    ASSERT_EQ(l.titleHeight, 10);
    ASSERT_EQ(l.headerHeight, 22);
    ASSERT_EQ(l.rowHeaderWidth, 4 * 6 + 4);  // "20.0".."60.0"
    ASSERT_EQ(l.cellWidth, 5 * 6 + 2);       // "30.00" is wider than "4000"
    ASSERT_EQ(l.cellHeight, 12);
    struct Case {
        int x, y;
        std::optional<GridHit> hit;
    };
    const int W = l.rowHeaderWidth, H = l.headerHeight;
    const Case cases[] = {
        {W + 1, H + 1, GridHit{0, 0}},
        {W - 1, H + 13, GridHit{-1, 1}},            // row header
        {W + l.cellWidth + 1, 15, GridHit{1, -1}},  // column-value band
        {2, 15, GridHit{-1, -1}},                   // the corner
        {W + 3, 5, std::nullopt},                   // title band
        {W + 4 * l.cellWidth + 1, H + 1, std::nullopt},  // right of the last column
        {W + 1, H + 3 * l.cellHeight, std::nullopt},     // below the last row
    };
    for (const Case& c : cases) {
        const auto hit = HitTest(l, t.Columns(), t.Rows(), c.x, c.y, 0, 0);
        ASSERT_EQ(hit.has_value(), c.hit.has_value()) << c.x << "," << c.y;
        if (hit) {
            EXPECT_EQ(hit->column, c.hit->column) << c.x << "," << c.y;
            EXPECT_EQ(hit->row, c.hit->row) << c.x << "," << c.y;
        }
    }
    // Scrolled by one cell each way.
    const auto hit = HitTest(l, t.Columns(), t.Rows(), W + 1, H + 1, l.cellWidth, l.cellHeight);
    EXPECT_EQ(hit->column, 1);
    EXPECT_EQ(hit->row, 1);

    // An overlay puts a second line in each cell.
    const ChartGridLayout o = ComputeGridLayout(t, &t, kStatCount, Fixed6);
    EXPECT_EQ(o.cellHeight, 2 * 10 + 2);
}

TEST(ChartPrintTiles, EveryColumnBlockCutIntoFullRowBlocks) {
    const auto tiles = CutIntoTiles(10, 100, 6, 30);
    ASSERT_EQ(tiles.size(), 8u);
    const int rows[4] = {30, 30, 30, 10};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(tiles[size_t(k)].firstColumn, k < 4 ? 0 : 6);
        EXPECT_EQ(tiles[size_t(k)].columns, k < 4 ? 6 : 4);
        EXPECT_EQ(tiles[size_t(k)].firstRow, 30 * (k % 4));
        EXPECT_EQ(tiles[size_t(k)].rows, rows[k % 4]);
    }
    // A cell larger than the page still gets one column and one row a tile.
    EXPECT_EQ(CutIntoTiles(2, 3, 0, 0).size(), 6u);
}

TEST(ChartInfo, FuelMapFactorBothSenses) {
    EXPECT_EQ(FormatFactor("by %s", FuelMapFactor(14.0, 12.5, 0)), "by 1.120");
    EXPECT_EQ(FormatFactor("by %s", FuelMapFactor(14.0, 12.5, 1)), "by 0.893");
    EXPECT_EQ(FormatFactor("by %s", FuelMapFactor(14.0, 0.0, 0)), "by 1.000");  // target 0: the average
}

TEST_F(GridFixture, ChartInfoTextsOfACell) {
    // Mixture value channel: AFR 10..20 is an air/fuel channel here.
    doc.Analog(0)->kind = znx::kKindAfr;
    const CChartTable t = Table();
    const ChartInfoTexts first = MakeChartInfo(t, 0, 0);
    EXPECT_EQ(first.horizontalRange, "RPM (0...1500) rpm");
    EXPECT_EQ(first.count, "2");
    EXPECT_TRUE(first.mixture);
    EXPECT_EQ(first.targetLabel, "Target AFR:");
    const ChartInfoTexts last = MakeChartInfo(t, 3, 2);
    // The last bin ends at the channel's larger end, however far below it lies.
    EXPECT_EQ(last.horizontalRange, "RPM (3500...8000) rpm");
    EXPECT_EQ(last.verticalRange, "MAP (50.0...100.0) kPa");
    EXPECT_EQ(last.stdDev, "---");
    EXPECT_EQ(last.count, "1");
    doc.Analog(0)->kind = znx::kKindVoltage;
    EXPECT_FALSE(MakeChartInfo(Table(), 3, 2).mixture);
}

TEST_F(GridFixture, SettingsChecksInOrderAndBinsAfterAllPass) {
    struct Case {
        AxisFields h, v;
        int message, field;
    };
    const Case failing[] = {
        {{"x", "4000", "4"}, {"20", "60", "3"}, kStrChartNumberRange, 0},
        {{"0", "9000", "4"}, {"20", "60", "3"}, kStrChartNumberRange, 1},
        {{"0", "4000", "1"}, {"20", "60", "3"}, kStrChartStepCount, 2},
        {{"0", "4000", "129"}, {"20", "60", "3"}, kStrChartStepCount, 2},
        {{"0", "4000", "4"}, {"20", "60", "x"}, kStrChartStepCount, 5},
        // RPM has 81 codes over 8000: 100 per code.
        {{"0", "300", "4"}, {"20", "60", "3"}, kStrChartStepTooSmall, 2},
    };
    for (const Case& c : failing) {
        CChartTable t = Table();
        const SettingsCheck check = ApplyAxisFields(t, c.h, c.v);
        EXPECT_EQ(check.messageId, c.message) << c.h.from << " " << c.h.to << " " << c.h.steps;
        EXPECT_EQ(check.field, c.field);
        EXPECT_EQ(t.Columns(), 4);  // nothing applied
    }
    CChartTable t = Table();
    const SettingsCheck range = ApplyAxisFields(t, {"0", "9000", "4"}, {"20", "60", "3"});
    EXPECT_EQ(range.message, "Number must be between 0 and 8000");

    // "From" above "to" is swapped; 128 steps are fine on a fine channel; the
    // displayed ends are the exact ones.
    CLogDocument fine;
    fine.PlaceAnalog(0, charttest::Linear(0, "AFR", "AFR", 10, 20, 101));
    fine.PlaceAnalog(1, charttest::Linear(1, "RPM", "rpm", 0, 8000, 81));
    fine.PlaceAnalog(2, charttest::Linear(2, "MAP", "kPa", 0.04f, 100, 4096));
    CChartTable ok(1, &fine, nullptr);
    ok.SetChannel(kHorizontalAxis, 1);
    ok.SetChannel(kVerticalAxis, 2);
    ok.SetChannel(kValueChannel, 0);
    EXPECT_EQ(ApplyAxisFields(ok, {"8000", "0", "5"}, {"0.0", "100", "128"}).messageId, 0);
    EXPECT_EQ(ok.Columns(), 5);
    EXPECT_FLOAT_EQ(ok.ColumnValue(0), 0);
    EXPECT_FLOAT_EQ(ok.ColumnValue(4), 8000);
    EXPECT_FLOAT_EQ(ok.ColumnValue(1), 2000);
    EXPECT_EQ(ok.Rows(), 128);
    EXPECT_EQ(ok.RowValue(0), 0.04f);  // "0.0" is the minimum as shown
    EXPECT_EQ(ok.RowValue(127), 100.0f);
}
