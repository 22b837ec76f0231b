// The chart's 3-D scene under a display: colours through the legend's
// lookup table, picking the surface and the mesh, the translucent parts
// actually reaching the picture, and the off-screen render for printing.

#include "charts/scene3d/ChartScene3D.h"
#include "charts/window/ChartColors.h"
#include "testsupport/Deadline.h"
#include "testsupport/QtTestApp.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace tq;

namespace {

// A 4 x 3 table; every cell holds three samples whose average rises with the
// column and the row, so the surface is a tilted plane.
struct Table {
    float columns[4] = {0, 10, 20, 30};
    float rows[3] = {0, 100, 200};
    ChartCell cells[12];
    Table() {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                const float avg = 2.0f + c * 1.0f + r * 2.0f;
                cells[r * 4 + c] = ChartCell{avg + 1, avg - 1, 2.0f, avg * 3, 3};
            }
    }
    SceneTable Scene(int statistic = kStatAverage) {
        SceneTable t;
        t.columns = 4;
        t.rows = 3;
        t.columnCentres = columns;
        t.rowCentres = rows;
        t.cells = cells;
        t.statistic = statistic;
        t.valueMin = 0;
        t.valueMax = 10;
        return t;
    }
};

const SceneAxis kAxes[3] = {{"RPM\n(rpm)", 0, MakeColorRef(200, 0, 0)}, {"MAP\n(kPa)", 0, MakeColorRef(0, 0, 200)},
                            {"AFR\n(AFR)", 1, 0}};

int Darkness(const QImage& image, const QRect& area) {
    int sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y)) sum += 255 * 3 - qRed(image.pixel(x, y)) - qGreen(image.pixel(x, y)) - qBlue(image.pixel(x, y));
    return sum;
}

struct SceneFixture : tqtest::AppFirst, ::testing::Test {
    Table table;
    std::unique_ptr<ChartScene3D> scene;

    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs a display";
        scene = std::make_unique<ChartScene3D>(nullptr);
        scene->resize(500, 400);
        scene->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.get(), tqtest::kDeadlineMs));
        ChartCamera camera;
        InitDefaultChartCamera(&camera);
        scene->Build(table.Scene(), kAxes, camera);
        scene->Render();
    }
};

} // namespace

TEST_F(SceneFixture, SurfaceTakesTheLegendsColours) {
    ChartLookupTable lookup;
    BuildColorScheme(lookup, kSchemeRainbow);
    lookup.SetTableRange(0, 10);
    scene->SetColoring(&lookup, kStatAverage, table.cells, 0, 10);
    scene->Render();
    for (auto [c, r] : {std::pair{0, 0}, std::pair{3, 2}, std::pair{2, 1}}) {
        const auto colour = scene->SurfaceColorOfCell(c, r);
        ASSERT_TRUE(colour) << c << "," << r;
        const ChartCell& cell = table.cells[r * 4 + c];
        EXPECT_EQ(*colour, lookup.ColorOf(cell.sum / float(cell.count))) << c << "," << r;
    }
    // Counts map through the logarithmic scale, as in the legend.
    lookup.SetScale(ChartScale::Log10);
    lookup.SetTableRange(1, 100);
    Table counts;
    counts.cells[5].count = 40;
    scene->SetColoring(nullptr, -1, nullptr, 0, 0);
    scene->SetColoring(&lookup, kStatCount, counts.cells, 1, 100);
    EXPECT_EQ(scene->SurfaceColorOfCell(1, 1), lookup.ColorOf(40));
    EXPECT_EQ(scene->SurfaceColorOfCell(0, 0), lookup.ColorOf(3));
    scene->SetColoring(nullptr, -1, nullptr, 0, 0);
    EXPECT_FALSE(scene->SurfaceColorOfCell(0, 0));
}

TEST_F(SceneFixture, PicksTheCellUnderThePointerFromTheShownPart) {
    for (auto [c, r] : {std::pair{0, 0}, std::pair{3, 2}, std::pair{1, 1}, std::pair{2, 0}}) {
        const auto at = scene->ProjectCell(c, r);
        ASSERT_TRUE(at);
        EXPECT_EQ(scene->PickCell(*at), std::make_pair(c, r)) << c << "," << r;
    }
    EXPECT_EQ(scene->PickablePart(), PickPart::Surface);
    EXPECT_FALSE(scene->PickCell(QPoint(2, 2)));  // the corner of the window: nothing there

    const QPoint at = *scene->ProjectCell(2, 1);
    scene->ShowSurface(false);
    EXPECT_EQ(scene->PickablePart(), PickPart::Mesh);
    EXPECT_EQ(scene->PickCell(at), std::make_pair(2, 1));
    scene->ShowMesh(false);
    EXPECT_EQ(scene->PickablePart(), PickPart::None);
    EXPECT_FALSE(scene->PickCell(at));
    scene->ShowSurface(true);
    EXPECT_EQ(scene->PickCell(at), std::make_pair(2, 1));
}

TEST_F(SceneFixture, PicksALonelyCellByItsCross) {
    // One filled cell joins no strip and is drawn as a small cross.
    Table lonely;
    for (int k = 0; k < 12; ++k)
        if (k != 1 * 4 + 2) lonely.cells[k].count = 0;
    scene->SetTable(lonely.Scene());
    scene->Render();
    const auto at = scene->ProjectCell(2, 1);
    ASSERT_TRUE(at);
    // Near the cross's arms the picker finds one of the arms' ends, not the centre.
    for (int dx = -4; dx <= 4; dx += 2)
        for (int dy = -4; dy <= 4; dy += 2)
            EXPECT_EQ(scene->PickCell(*at + QPoint(dx, dy)), std::make_pair(2, 1)) << dx << "," << dy;
}

TEST_F(SceneFixture, HoverReportsCellsAndLeaving) {
    std::vector<std::pair<int, int>> seen;
    scene->onHoverCell = [&](int c, int r) { seen.emplace_back(c, r); };
    QWidget* gl = scene->findChild<QWidget*>();
    ASSERT_NE(gl, nullptr);
    for (const QPoint at : {*scene->ProjectCell(3, 2), QPoint(2, 2)}) {
        QMouseEvent e(QEvent::MouseMove, at, gl->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(gl, &e);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(3, 2));
    EXPECT_EQ(seen[1], std::make_pair(-1, -1));
}

TEST_F(SceneFixture, TranslucentPartsReachThePicture) {
    const QSize size(500, 400);
    const QImage plain = scene->RenderOffscreen(size, false);
    ASSERT_EQ(plain.size(), size);

    // The walls: a line of the base plane, half way along, in an empty table.
    Table empty;
    for (ChartCell& c : empty.cells) c = ChartCell{-1e30f, 1e30f, 0, 0, 0};
    scene->SetCells(empty.cells);
    const QImage walls = scene->RenderOffscreen(size, false);
    scene->SetCells(table.cells);
    int wallPixels = 0;
    for (int y = 0; y < walls.height(); ++y)
        for (int x = 0; x < walls.width(); ++x) {
            const QRgb p = walls.pixel(x, y);
            // 30 % of light grey over white, not the black of the axes.
            if (qRed(p) > 200 && qRed(p) < 250 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) ++wallPixels;
        }
    EXPECT_GT(wallPixels, 500);

    // The overlay (30 %) and the indicator bars (10 %) each change the picture.
    Table lifted;
    for (ChartCell& c : lifted.cells) c.sum += 6.0f * 3;
    SceneTable overlay = lifted.Scene();
    scene->SetOverlay(&overlay, "Lifted");
    const QImage withOverlay = scene->RenderOffscreen(size, false);
    scene->SetOverlay(nullptr, "");
    EXPECT_GT(Darkness(withOverlay, withOverlay.rect()), Darkness(plain, plain.rect()) + 1000);

    scene->SetIndicator(kIndicatorMinMax);
    const QImage withBars = scene->RenderOffscreen(size, false);
    scene->SetIndicator(kIndicatorNone);
    EXPECT_NE(withBars, plain);
    EXPECT_EQ(scene->RenderOffscreen(size, false), plain);
}

TEST_F(SceneFixture, OffscreenRenderKeepsTheCameraAndScalesUp) {
    const QImage screen = scene->Grab();
    ASSERT_FALSE(screen.isNull());
    const QImage big = scene->RenderOffscreen(screen.size() * 2, true);
    ASSERT_EQ(big.size(), screen.size() * 2);
    // Same camera: the dark mass of the surface lies in the same part of both pictures.
    const QRect left(0, 0, screen.width() / 2, screen.height()), right(screen.width() / 2, 0, screen.width() / 2, screen.height());
    const bool screenLeftHeavy = Darkness(screen, left) > Darkness(screen, right);
    const bool bigLeftHeavy = Darkness(big, QRect(left.topLeft() * 2, left.size() * 2)) > Darkness(big, QRect(right.topLeft() * 2, right.size() * 2));
    EXPECT_EQ(screenLeftHeavy, bigLeftHeavy);
    ChartCamera moved = scene->Camera();
    moved.position[2] = -moved.position[2];
    scene->ApplyCamera(moved);
    EXPECT_DOUBLE_EQ(scene->Camera().position[2], moved.position[2]);
}

TEST_F(SceneFixture, EveryOpenSceneSlowsTheSampleMarker) {
    EXPECT_EQ(ChartScene3D::MarkerInterval(), 50);
    {
        ChartScene3D second(nullptr);
        ChartCamera camera;
        InitDefaultChartCamera(&camera);
        second.Build(table.Scene(), kAxes, camera);
        EXPECT_EQ(ChartScene3D::MarkerInterval(), 100);  // two charts in 3-D: at most every 100 ms
    }
    EXPECT_EQ(ChartScene3D::MarkerInterval(), 50);
}
