// The 3-D chart's geometry without VTK: surface strips and crosses, mesh,
// indicator bars, ticks, wall lines, and the camera-dependent choices.

#include "charts/scene3d/SceneGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace tq;

namespace {

// A small table: '#' cells hold `samples` samples of value `value`, '.' are empty.
// Rows are given top to bottom as row 0, 1, ...
struct Grid {
    std::vector<float> columns, rows;
    std::vector<ChartCell> cells;

    explicit Grid(const std::vector<std::string>& pattern, int samples = 1, float value = 5.0f) {
        const int R = int(pattern.size()), C = int(pattern[0].size());
        for (int c = 0; c < C; ++c) columns.push_back(float(c * 10));
        for (int r = 0; r < R; ++r) rows.push_back(float(r * 100));
        cells.assign(size_t(R * C), ChartCell{-1e30f, 1e30f, 0, 0, 0});
        for (int r = 0; r < R; ++r)
            for (int c = 0; c < C; ++c)
                if (pattern[size_t(r)][size_t(c)] == '#') Set(c, r, samples, value);
    }
    void Set(int c, int r, int n, float avg, float deviation = 0, float lo = 0, float hi = 0) {
        ChartCell& cell = cells[size_t(r * int(columns.size()) + c)];
        cell.count = n;
        cell.sum = avg * float(n);
        cell.squaredDeviations = n > 1 ? deviation * deviation * float(n - 1) : 0;
        cell.minimum = n ? (lo == hi ? avg : lo) : 1e30f;
        cell.maximum = n ? (lo == hi ? avg : hi) : -1e30f;
    }
    SurfaceInput Input(int statistic = kStatAverage, float vmin = 0, float vmax = 10) const {
        SurfaceInput in;
        in.columns = int(columns.size());
        in.rows = int(rows.size());
        in.columnCentres = columns.data();
        in.rowCentres = rows.data();
        in.cells = cells.data();
        in.range.valueMin = vmin;
        in.range.valueMax = vmax;
        in.statistic = statistic;
        return in;
    }
};

// Point id of cell (c, r), for naming strips the way the cells are named.
int32_t P(const SurfaceGeometry& g, int columns, int c, int r) { return g.pointOfCell[size_t(r * columns + c)]; }

std::vector<std::vector<int32_t>> All(const IdLists& l) {
    std::vector<std::vector<int32_t>> out;
    for (int k = 0; k < l.Count(); ++k) out.push_back(l.At(k));
    return out;
}

} // namespace

TEST(SurfaceStrips, StripsTrianglesAndCrossesFollowTheFilledCells) {
    {
        // Two neighbouring columns filled in rows 0 and 1, empty in row 2.
        Grid t({"##", "##", ".."});
        const SurfaceGeometry g = BuildSurface(t.Input());
        auto p = [&](int c, int r) { return P(g, 2, c, r); };
        EXPECT_EQ(All(g.strips), (std::vector<std::vector<int32_t>>{{p(1, 0), p(0, 0), p(1, 1), p(0, 1)}}));
        EXPECT_EQ(g.crossLines.Count(), 0);
    }
    {
        // Both, both, left only, both, both: a strip, a closing triangle, a strip.
        Grid t({"##", "##", "#.", "##", "##"});
        const SurfaceGeometry g = BuildSurface(t.Input());
        auto p = [&](int c, int r) { return P(g, 2, c, r); };
        EXPECT_EQ(All(g.strips), (std::vector<std::vector<int32_t>>{
                                     {p(1, 0), p(0, 0), p(1, 1), p(0, 1), p(0, 2)},
                                     {p(0, 2), p(0, 3), p(1, 3)},
                                     {p(1, 3), p(0, 3), p(1, 4), p(0, 4)}}));
        EXPECT_EQ(g.crossLines.Count(), 0);
    }
    {
        // A right-only row closes with the right point.
        Grid t({"##", ".#", "##"});
        const SurfaceGeometry g = BuildSurface(t.Input());
        auto p = [&](int c, int r) { return P(g, 2, c, r); };
        EXPECT_EQ(All(g.strips), (std::vector<std::vector<int32_t>>{{p(1, 0), p(0, 0), p(1, 1)}, {p(1, 1), p(0, 2), p(1, 2)}}));
    }
    {
        // Both filled in row 0 only: two points form no strip; each gets a cross.
        Grid t({"##", ".."});
        const SurfaceGeometry g = BuildSurface(t.Input());
        EXPECT_EQ(g.strips.Count(), 0);
        EXPECT_EQ(g.crossLines.Count(), 6);
        EXPECT_EQ(g.points.size(), size_t(3 * (2 + 12)));
        // A picked point of a cross answers for the cell it marks.
        for (int k = 0; k < 6; ++k)
            for (int32_t id : g.crossLines.At(k)) EXPECT_EQ(g.CellPointOf(id), k < 3 ? 0 : 1) << id;
        EXPECT_EQ(g.CellPointOf(1), 1);
        EXPECT_EQ(g.CellPointOf(2 + 12), -1);
        EXPECT_EQ(g.CellPointOf(-1), -1);
    }
    {
        // A point used by the next column pair's strip needs no cross.
        Grid t({"###", ".##", ".##"});
        const SurfaceGeometry g = BuildSurface(t.Input());
        EXPECT_EQ(g.strips.Count(), 2);  // the triangle of columns 0-1, the strip of columns 1-2
        EXPECT_EQ(g.crossLines.Count(), 0);
    }
}

TEST(SurfaceStrips, LonelyCellIsACrossAtTheCorner) {
    Grid t({"#..", "...", "..."}, 1, 7.5f);
    const SurfaceGeometry g = BuildSurface(t.Input(kStatAverage, 0, 10));
    ASSERT_EQ(g.cellPoints, 1);
    EXPECT_FLOAT_EQ(g.points[0], 0.0f);
    EXPECT_FLOAT_EQ(g.points[1], 0.0f);
    EXPECT_FLOAT_EQ(g.points[2], 0.75f);
    EXPECT_EQ(g.strips.Count(), 0);
    ASSERT_EQ(g.crossLines.Count(), 3);
    for (int k = 0; k < 3; ++k) {
        const auto ids = g.crossLines.At(k);
        float length = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(g.points[size_t(ids[0]) * 3 + size_t(i)] + g.points[size_t(ids[1]) * 3 + size_t(i)],
                            2 * g.points[size_t(i)]);  // centred on the point
            length += std::fabs(g.points[size_t(ids[0]) * 3 + size_t(i)] - g.points[size_t(ids[1]) * 3 + size_t(i)]);
        }
        EXPECT_NEAR(length, 0.02f, 1e-6f);
    }
    EXPECT_TRUE(g.meshLines.ids.empty());
}

TEST(SurfaceStrips, MeshRunsAlongColumnsThenRowsAndBreaksAtGaps) {
    Grid t({"##", "#.", "##"});
    const SurfaceGeometry g = BuildSurface(t.Input());
    auto p = [&](int c, int r) { return P(g, 2, c, r); };
    // Column 0, then rows 0 and 2; column 1 and row 1 break into single points, which are dropped.
    EXPECT_EQ(All(g.meshLines), (std::vector<std::vector<int32_t>>{
                                    {p(0, 0), p(0, 1), p(0, 2)}, {p(0, 0), p(1, 0)}, {p(0, 2), p(1, 2)}}));
}

TEST(SurfaceHeights, StatisticsSetHeightsAndWhichCellsGetPoints) {
    Grid t({"##"});
    t.Set(0, 0, 1, 4.0f);                 // one sample
    t.Set(1, 0, 4, 6.0f, 2.0f, 1.0f, 9.0f);  // four samples, deviation 2, min 1, max 9
    struct Case {
        int statistic;
        int points;
        float z1;  // height of cell (1, 0)
    } cases[] = {
        {kStatAverage, 2, 0.6f},
        {kStatStdDev, 1, 0.2f},  // the one-sample cell gets no point
        {kStatCount, 2, 1.0f},   // the largest count reaches the top
        {kStatMaximum, 2, 0.9f},
        {kStatMinimum, 2, 0.1f},
        {kStatAverageMinusStdDev, 1, 0.4f},
        {kStatAveragePlusStdDev, 1, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statistic);
        const SurfaceGeometry g = BuildSurface(t.Input(c.statistic, 0, 10));
        EXPECT_EQ(g.cellPoints, c.points);
        const int32_t id = P(g, 2, 1, 0);
        ASSERT_GE(id, 0);
        EXPECT_NEAR(g.points[size_t(id) * 3 + 2], c.z1, 1e-6f);
    }
    const SurfaceGeometry counts = BuildSurface(t.Input(kStatCount, 0, 10));
    EXPECT_FLOAT_EQ(counts.valueMax, 4.0f);
    EXPECT_NEAR(counts.points[size_t(P(counts, 2, 0, 0)) * 3 + 2], 0.25f, 1e-6f);
}

TEST(SurfaceHeights, EmptyTableAndOneBinAxes) {
    Grid empty({"..", ".."});
    EXPECT_TRUE(BuildSurface(empty.Input()).Empty());

    // One column and one row: first centre = last centre, so x and y sit at 0.5.
    Grid one({"#"}, 1, 5.0f);
    const SurfaceGeometry g = BuildSurface(one.Input(kStatAverage, 0, 10));
    ASSERT_EQ(g.cellPoints, 1);
    EXPECT_FLOAT_EQ(g.points[0], 0.5f);
    EXPECT_FLOAT_EQ(g.points[1], 0.5f);
    for (float v : g.points) EXPECT_TRUE(std::isfinite(v));
}

TEST(SurfaceColouring, ScalarsComeFromTheColouringCells) {
    Grid t({"##", "##"});
    Grid colour({"##", "##"});
    colour.Set(0, 0, 1, 3.0f);           // one sample: no deviation
    colour.Set(1, 0, 3, 5.0f, 1.5f);
    colour.Set(0, 1, 9, 1.0f);
    SurfaceInput in = t.Input(kStatAverage, 0, 10);
    in.colorCells = colour.cells.data();
    in.colorStatistic = kStatStdDev;
    SurfaceGeometry g = BuildSurface(in);
    ASSERT_EQ(g.scalars.size(), g.points.size() / 3);
    EXPECT_NEAR(g.scalars[size_t(P(g, 2, 0, 0))], 10.0f / std::sqrt(2.0f), 1e-5f);  // the value span / sqrt 2
    EXPECT_NEAR(g.scalars[size_t(P(g, 2, 1, 0))], 1.5f, 1e-5f);

    in.colorStatistic = kStatCount;
    g = BuildSurface(in);
    EXPECT_FLOAT_EQ(g.scalars[size_t(P(g, 2, 0, 1))], 9.0f);
    EXPECT_FLOAT_EQ(g.scalarLow, 0.0f);
    EXPECT_FLOAT_EQ(g.scalarHigh, 1.0f);  // the largest count of the shown cells

    // Crosses carry their point's colour.
    Grid lonely({"#.", ".."});
    SurfaceInput li = lonely.Input();
    li.colorCells = colour.cells.data();
    li.colorStatistic = kStatAverage;
    g = BuildSurface(li);
    ASSERT_EQ(g.scalars.size(), 7u);
    for (float s : g.scalars) EXPECT_FLOAT_EQ(s, 3.0f);
}

TEST(IndicatorBars, StdDevIsCutToTheCubeAndMinMaxIsNot) {
    Grid t({"###"});
    t.Set(0, 0, 1, 5.0f);                       // one sample: full height
    t.Set(1, 0, 5, 5.0f, 1.0f);                 // 4..6
    t.Set(2, 0, 5, 9.0f, 3.0f, -2.0f, 12.0f);   // 6..12 cut to 6..10; min-max -2..12
    const auto sd = BuildIndicatorBars(t.Input(kStatAverage, 0, 10), kIndicatorStdDev);
    ASSERT_EQ(sd.size(), 3u);
    EXPECT_FLOAT_EQ(sd[0].a[2], 0.0f);
    EXPECT_FLOAT_EQ(sd[0].b[2], 1.0f);
    EXPECT_NEAR(sd[1].a[2], 0.4f, 1e-6f);
    EXPECT_NEAR(sd[1].b[2], 0.6f, 1e-6f);
    EXPECT_NEAR(sd[2].a[2], 0.6f, 1e-6f);
    EXPECT_FLOAT_EQ(sd[2].b[2], 1.0f);
    EXPECT_FLOAT_EQ(sd[2].a[0], 1.0f);

    const auto mm = BuildIndicatorBars(t.Input(kStatAverage, 0, 10), kIndicatorMinMax);
    ASSERT_EQ(mm.size(), 3u);
    EXPECT_NEAR(mm[2].a[2], -0.2f, 1e-6f);
    EXPECT_NEAR(mm[2].b[2], 1.2f, 1e-6f);
    EXPECT_TRUE(BuildIndicatorBars(t.Input(), 2).empty());
}

TEST(AxisTicksAndWalls, TicksSitOnRoundSteps) {
    struct Case {
        double a, b;
        std::vector<double> ticks;
        std::string format;
    } cases[] = {
        {0, 50, {0, 10, 20, 30, 40, 50}, "%.0f"},
        {-30, 20, {-30, -20, -10, 0, 10, 20}, "%.0f"},
        {-25, 28, {-20, -10, 0, 10, 20}, "%.0f"},
        {25, 78, {30, 40, 50, 60, 70}, "%.0f"},  // the rounded start lies below the range: raised
        {0.1, 0.9, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}, "%.1f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        const AxisTicks t = ComputeAxisTicks(c.a, c.b);
        ASSERT_EQ(t.count, int(c.ticks.size()));
        for (int i = 0; i < t.count; ++i) EXPECT_NEAR(t.At(i), c.ticks[size_t(i)], 1e-5);
        EXPECT_EQ(t.format, c.format);
    }
    EXPECT_EQ(ComputeAxisTicks(3, 3).count, 1);
}

TEST(AxisTicksAndWalls, WallLinesAtBinsTicksAndTheTop) {
    const auto expectHeights = [](float lo, float hi, std::vector<float> want) {
        const auto got = WallHeights(lo, hi);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << i;
    };
    expectHeights(0, 50, {0, 0.2f, 0.4f, 0.6f, 0.8f, 1});
    expectHeights(-30, 20, {0, 0.2f, 0.4f, 0.6f, 0.8f, 1});  // -30, -20, -10, 0, 10 and the top

    const float columns[] = {10, 20, 35}, rows[] = {0, 5};
    WallInput in;
    in.columns = 3;
    in.rows = 2;
    in.columnCentres = columns;
    in.rowCentres = rows;
    in.range.valueMin = 0;
    in.range.valueMax = 50;
    const auto base = BuildWall(in, 0);
    ASSERT_EQ(base.size(), 5u);  // three columns (the last at 1), two rows
    EXPECT_NEAR(base[1].a[0], 0.4f, 1e-6f);
    EXPECT_EQ(base[1].b, (std::array<float, 3>{base[1].a[0], 1, 0}));
    in.range.xMin = 0;
    in.range.xMax = 50;  // the last column at 0.7: a closing line at x = 1
    const auto side = BuildWall(in, 1);
    ASSERT_EQ(side.size(), 4u + 6u);
    EXPECT_FLOAT_EQ(side[3].a[0], 1.0f);
    EXPECT_EQ(side[3].b, (std::array<float, 3>{1, 0, 1}));
    EXPECT_EQ(side[9].a, (std::array<float, 3>{0, 0, 1}));
    const auto back = BuildWall(in, 2);
    EXPECT_EQ(back[0].b, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(back.back().b, (std::array<float, 3>{0, 1, 1}));
}

TEST(CameraChoices, WallsGoToTheFarSide) {
    struct Case {
        std::array<double, 3> camera;
        std::array<bool, 3> moved;
    } cases[] = {
        {{2.8, -1.5, 1.5}, {false, true, false}},   // the default camera: above, in front, right
        {{0.5, 0.5, -3}, {true, false, false}},     // below the cube: the base plane to z = 1
        {{0.5, 0.5, 3}, {false, false, false}},     // above it: the base stays at z = 0
        {{-2, 3, 0.5}, {false, false, true}},
        {{0.5, 0.5, 0.5}, {false, false, false}},   // every corner equally far: normal coordinate 0 wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera[0]);
        EXPECT_EQ(ChooseBackWalls(c.camera), c.moved);
    }
}

TEST(CameraChoices, AxesStandOnTheEdgeLongerOnScreen) {
    const AxisCandidates level = CandidateEdges(0, {false, false, false});
    EXPECT_EQ(level.a.start, (std::array<double, 3>{0, 0, 1}));
    EXPECT_EQ(level.a.end, (std::array<double, 3>{1, 0, 1}));
    EXPECT_EQ(level.b.start, (std::array<double, 3>{0, 1, 0}));
    EXPECT_FALSE(level.flippedOnA);
    // The base plane moved below: the horizontal axis changes its edges and sides.
    const AxisCandidates below = CandidateEdges(0, {true, false, false});
    EXPECT_EQ(below.a.start, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(below.b.start, (std::array<double, 3>{0, 1, 1}));
    EXPECT_TRUE(below.flippedOnA);
    const AxisCandidates vertical = CandidateEdges(1, {false, false, true});
    EXPECT_EQ(vertical.a.start, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(vertical.b.end, (std::array<double, 3>{1, 1, 1}));
    EXPECT_TRUE(vertical.flippedOnA);
    const AxisCandidates value = CandidateEdges(2, {false, true, false});
    EXPECT_EQ(value.a.start, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(value.b.start, (std::array<double, 3>{1, 1, 0}));
    EXPECT_EQ(value.b.end, (std::array<double, 3>{1, 1, 1}));

    const AxisPlacement onA = PlaceAxis(below, 120, 80);
    EXPECT_EQ(onA.edge.start, below.a.start);
    EXPECT_TRUE(onA.flipped);
    EXPECT_FALSE(onA.otherFlipped);
    const AxisPlacement tie = PlaceAxis(below, 100, 100);
    EXPECT_EQ(tie.edge.start, below.b.start);
    EXPECT_FALSE(tie.flipped);
    EXPECT_EQ(tie.other.start, below.a.start);
}

TEST(SceneHelpers, PickListKeepsOneShownPart) {
    using P = PickPart;
    struct Case {
        P from;
        bool surface, mesh;
        P to;
    } cases[] = {
        {P::None, true, true, P::Surface},
        {P::Surface, false, true, P::Mesh},   // hiding the surface keeps the mesh pickable
        {P::Mesh, false, false, P::None},     // hiding both leaves nothing
        {P::Mesh, true, false, P::Surface},
        {P::Mesh, true, true, P::Mesh},
        {P::None, false, true, P::Mesh},
    };
    for (const Case& c : cases) EXPECT_EQ(NextPickPart(c.from, c.surface, true, c.mesh, true), c.to);
    EXPECT_EQ(NextPickPart(P::None, true, false, false, true), P::None);  // an empty table has no surface part
}

TEST(SceneHelpers, PrintedSceneKeepsTheWindowsAspect) {
    // 600 dpi landscape letter, printable 10 x 7 inches; a window twice as wide as high.
    const PrintImage wide = PrintImageSize(800, 400, 6000, 4200, 600, 600);
    EXPECT_EQ(wide.width, 6000);
    EXPECT_EQ(wide.height, 3000);
    EXPECT_EQ(wide.offscreenWidth, 3000);
    EXPECT_EQ(wide.offscreenHeight, 1500);
    const PrintImage tall = PrintImageSize(400, 800, 6000, 4200, 600, 600);
    EXPECT_EQ(tall.height, 4200);
    EXPECT_EQ(tall.width, 2100);
    const PrintImage coarse = PrintImageSize(800, 400, 1000, 700, 100, 100);  // below 300 dpi: its own size
    EXPECT_EQ(coarse.offscreenWidth, 1000);
    EXPECT_EQ(PrintImageSize(0, 400, 1000, 700, 100, 100).width, 0);
}
