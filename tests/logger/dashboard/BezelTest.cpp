// The VTK bezel: scene building per ring style, re-colouring without a
// rebuild, the band composition of non-square gauges and the key colour over
// a background picture. Runs under a display (VTK renders through X).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <cstdlib>

#include "FakeChannels.h"
#include "bezel3d/BezelCompose.h"
#include "bezel3d/GaugeRenderer3D.h"
#include "dashboard/GaugeKindWidgets.h"
#include "testsupport/QtTestApp.h"

using namespace tq::dash;
using namespace tq::dash::test;

namespace {

BezelLook Look(int style, bool circular = false, bool picture = false) {
    BezelLook l;
    l.style = style;
    l.ring = Rgb(200, 200, 200);
    l.background = Rgb(20, 20, 60);
    l.picture = picture;
    l.circular = circular;
    return l;
}

struct BezelFixture : tqtest::AppFirst, ::testing::Test {
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs a display";
    }
};

} // namespace

TEST(BezelCompose, WideAndTallGaugesTakeTheSquaresEdgeBands) {
    struct Case { int w, h; std::vector<std::pair<QRect, QPoint>> bands; } cases[] = {
        {100, 100, {{QRect(0, 0, 100, 100), QPoint(0, 0)}}},
        // 200 x 100 from a 200 square: the top 51 rows, then the square's last 50 rows at target row 50,
        // so both edges of the ring keep their width.
        {200, 100, {{QRect(0, 0, 200, 51), QPoint(0, 0)}, {QRect(0, 150, 200, 50), QPoint(0, 50)}}},
        {100, 200, {{QRect(0, 0, 50, 200), QPoint(0, 0)}, {QRect(150, 0, 50, 200), QPoint(50, 0)}}},
        // Odd sides: the far band is one wider.
        {201, 101, {{QRect(0, 0, 201, 51), QPoint(0, 0)}, {QRect(0, 150, 201, 51), QPoint(0, 50)}}},
        {81, 246, {{QRect(0, 0, 40, 246), QPoint(0, 0)}, {QRect(205, 0, 41, 246), QPoint(40, 0)}}},
        {0, 10, {}},
    };
    for (const Case& c : cases) {
        const auto bands = BezelBands(c.w, c.h);
        ASSERT_EQ(bands.size(), c.bands.size()) << c.w << "x" << c.h;
        for (size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].source, c.bands[i].first) << c.w << "x" << c.h << " band " << i;
            EXPECT_EQ(bands[i].target, c.bands[i].second);
        }
    }
}

TEST_F(BezelFixture, StylesBuildTheirActorsAndColoursDoNotRebuild) {
    CGaugeRenderer3D frame(false), ring(true);
    frame.RenderSquare(64, Look(2));
    EXPECT_EQ(frame.ActorsShown(), 8);
    frame.RenderSquare(64, Look(3));
    EXPECT_EQ(frame.ActorsShown(), 4);  // square corners: no corner pieces
    const int builds = frame.ActorBuilds(), colours = frame.Recolours();
    BezelLook red = Look(3);
    red.ring = Rgb(255, 0, 0);
    frame.RenderSquare(64, red);
    EXPECT_EQ(frame.ActorBuilds(), builds);
    EXPECT_EQ(frame.Recolours(), colours + 1);
    frame.RenderSquare(64, red);
    EXPECT_EQ(frame.Recolours(), colours + 1);
    ring.RenderSquare(64, Look(5, true));
    EXPECT_EQ(ring.ActorsShown(), 1);
    // A style out of range is clamped, and its profile exists.
    ring.RenderSquare(64, Look(9, true));
    EXPECT_EQ(ring.ActorsShown(), 1);
}

TEST_F(BezelFixture, PictureShowsThroughTheKeyAndTheBezelDrawsOverIt) {
    VtkBezelRenderer r;
    QImage target(200, 100, QImage::Format_RGB32);
    const QColor picture(250, 0, 250);
    target.fill(picture);
    {
        QPainter p(&target);
        r.Render(p, target.rect(), Look(2, false, true));
    }
    if (const char* out = std::getenv("TRAKMERE_BINARY_DIR")) target.save(QString(out) + "/bezel-style2-picture.png");
    EXPECT_EQ(target.pixelColor(100, 50), picture);  // the inside is key green, never drawn
    int changed = 0;
    for (int x = 0; x < 200; ++x) changed += target.pixelColor(x, 50) != picture;
    EXPECT_GT(changed, 4);  // the frame's sides
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_NE(target.pixelColor(x, y), QColor(0, 255, 0));

    // A second gauge of the same look and size reuses the composed bezel.
    const int composed = r.Composed();
    QImage again(200, 100, QImage::Format_RGB32);
    again.fill(picture);
    QPainter p(&again);
    r.Render(p, again.rect(), Look(2, false, true));
    EXPECT_EQ(r.Composed(), composed);
}

TEST_F(BezelFixture, GaugesUseTheInstalledRendererOrDrawFlat) {
    InstallBezelRenderer(nullptr);
    CurrentSkin() = SkinState();
    CurrentSkin().skin.ringStyle = 5;
    RebuildSkinPens();
    EXPECT_EQ(CGaugeWnd::RingStyle(), 0);
    InstallBezelRenderer(MakeBezelRendererForDisplay());
    EXPECT_EQ(CGaugeWnd::RingStyle(), 5);
    CurrentSkin().skin.ringStyle = 40;  // a damaged skin value
    EXPECT_EQ(CGaugeWnd::RingStyle(), 6);

    CurrentSkin().skin.ringStyle = 2;
    FakeChannel ch(0, "Boost", "kPa", 0, 200);
    GaugeDefinition d = Dial("Boost", 1, 0, 0, 0.9f);
    d.kind = kGaugeVertBar;
    QWidget panel;
    CVertBarGauge bar(&panel, &ch, {0, 0, 404, 404}, 1220, &d);
    const QImage img = bar.Render();
    if (const char* out = std::getenv("TRAKMERE_BINARY_DIR")) img.save(QString(out) + "/bezel-vertical-bar.png");
    // The ring band is shaded, not the flat background.
    const QColor bg = ToQColor(CurrentSkin().skin.background);
    int shaded = 0;
    for (int y = 10; y < img.height() - 10; ++y) {
        bool any = false;
        for (int x = 0; x < bar.m_ringRect.left; ++x) any = any || img.pixelColor(x, y) != bg;
        shaded += any;
    }
    EXPECT_GT(shaded, img.height() / 2);
    InstallBezelRenderer(nullptr);
    CurrentSkin() = SkinState();
    RebuildSkinPens();
}
