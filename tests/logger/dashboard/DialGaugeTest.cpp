/*
 * Pixel probes of the dial gauge and the shared painting helpers. They cover the
 * end-point-to-angle conversion for arcs, the needle and redline drawn for a sample, the
 * struck-through caption of a gauge whose channel the document lacks, a gauge set outliving its
 * parent widget, and tiling versus stretching of the panel picture. Every probe point comes from
 * the dial's own geometry, so a layout change moves the probes with it. The fixture resets the
 * global skin before and after each test, because CurrentSkin() is shared by every gauge that
 * paints.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "FakeChannels.h"
#include "dashboard/DialGauge.h"
#include "dashboard/GaugePainting.h"
#include "testsupport/QtTestApp.h"

using namespace tq::dash;
using namespace tq::dash::test;

namespace {

// Bases are constructed in their listed order, so tqtest::AppFirst is built before the gtest base
// and before the panel widget member.
struct DialFixture : tqtest::AppFirst, ::testing::Test {
    void SetUp() override {
        CurrentSkin() = SkinState();
        CurrentSkin().skin.needle = Rgb(0, 255, 255);  // apart from the red redline
        RebuildSkinPens();
    }
    // The default skin is restored so that later tests do not inherit the cyan needle.
    void TearDown() override {
        CurrentSkin() = SkinState();
        RebuildSkinPens();
    }
    QWidget panel;
    // With a size of 1.0, this 404-pixel square yields a dial 400 pixels wide, which the test
    // below asserts.
    const GRect panelRect{0, 0, 404, 404};
};

QColor Px(const QImage& img, const GPoint& p) { return img.pixelColor(p.x, p.y); }

} // namespace

TEST(GaugePaintingTest, ArcByEndPointsRunsCounterclockwise) {
    const QRectF r(0, 0, 100, 100);
    // Angles are counterclockwise from three o'clock with y pointing down. In the last case the
    // ellipse centre is (100,100), so (150,150) lies at 315° and (-50,150) at 225°. Turning
    // counterclockwise from 315° over the top to 225° gives a span of 270°.
    struct Case { QPointF start, end; double startDeg, spanDeg; } cases[] = {
        {{100, 50}, {50, 0}, 0, 90},     // right to top
        {{50, 0}, {100, 50}, 90, 270},   // top to right, the long way
        {{0, 50}, {0, 50}, 180, 360},    // same direction: the whole ellipse
        {{150, 150}, {-50, 150}, 315, 270},  // directions only, not distances: lower right over the top to lower left
    };
    for (const Case& c : cases) {
        ArcSpan s = ArcByEndPoints(r, c.start, c.end);
        EXPECT_NEAR(s.startDeg, c.startDeg, 1e-9);
        EXPECT_NEAR(s.spanDeg, c.spanDeg, 1e-9);
    }
}

TEST_F(DialFixture, NeedleAndRedlineAreWhereTheValueSays) {
    FakeChannel rpm(0, "Engine", "rpm", 0, 8000);
    GaugeDefinition d = Dial("Engine", 1, 0, 0, 1.0f);
    d.markType = kMarkRedline;
    d.mark = 6500, d.redlineEnd = 8000;
    CDialGauge dial(&panel, &rpm, panelRect, 1220, &d);
    ASSERT_EQ(dial.width(), 400);
    EXPECT_EQ(dial.MultiplierText(), "x 1000 rpm");
    znx::SampleFrame f{};
    f.slots[0].status = 9;
    // With FakeChannel's linear mapping over 1024 steps, the value is 8000 * 300 / 1023 ≈ 2346.
    f.slots[0].value = 300;  // 2346 rpm: the needle points to the upper left
    dial.OnSample(&f);
    QImage img = dial.Render();
    ASSERT_EQ(img.width(), 400);
    // The picture is saved only when the variable is set, so it can be inspected by eye.
    if (const char* out = std::getenv("TRAKMERE_BINARY_DIR")) img.save(QString(out) + "/dial-gauge.png");

    const DialGeometry g = dial.Geometry();
    const double R = dial.ScaleRadius();
    const QColor needle(0, 255, 255), redline(255, 0, 0), face(0, 0, 0);
    // The two probes lie at 0.54R and 0.675R along the needle's angle. The probe at 6000 rpm
    // points well away from 2346 and must miss the needle.
    EXPECT_EQ(Px(img, g.RotatePoint(0.6 * 0.9 * R, 0, g.Phi(dial.m_value))), needle);
    EXPECT_EQ(Px(img, g.RotatePoint(0.75 * 0.9 * R, 0, g.Phi(dial.m_value))), needle);
    EXPECT_NE(Px(img, g.RotatePoint(0.6 * 0.9 * R, 0, g.Phi(6000))), needle);
    // The redline is an 8-pixel band along the rim between its ends.
    EXPECT_EQ(Px(img, g.PointOnArc(7250, R - 4)), redline);
    EXPECT_EQ(Px(img, g.PointOnArc(7250, R - 20)), face);
    EXPECT_NE(Px(img, g.PointOnArc(5000, R - 4)), redline);

    // Faces are built once; a changed value only recomposes.
    const long faces = DrawStats().faceBuilds, fonts = DrawStats().fontBuilds;
    // 700 maps to about 5474 rpm. Only the needle should move, so the face and font build counters
    // must stay unchanged.
    f.slots[0].value = 700;
    dial.OnSample(&f);
    img = dial.Render();
    EXPECT_EQ(DrawStats().faceBuilds, faces);
    EXPECT_EQ(DrawStats().fontBuilds, fonts);
    EXPECT_EQ(Px(img, g.RotatePoint(0.6 * 0.9 * R, 0, g.Phi(dial.m_value))), needle);
}

TEST_F(DialFixture, MissingChannelShowsItsNameStruckThrough) {
    FakeDocument doc;
    doc.Add(0, "RPM", "rpm", 0, 8000);
    CGaugeSet set(&doc);
    // The document holds only "RPM". "EGT Left" therefore gets a placeholder channel, and the two
    // dials sit side by side in the 804-wide panel.
    GaugeDefinition present = Dial("RPM", 1, -0.5f, 0, 0.9f), missing = Dial("EGT Left", 2, 0.5f, 0, 0.9f);
    present.zOrder = missing.zOrder = -1;
    set.AddDefinition(present);
    set.AddDefinition(missing);
    GaugeWidgetFactory factory(&panel);
    ASSERT_EQ(set.CreateGaugeWindows(factory, {0, 0, 804, 404}, 1220), 2);
    auto* lost = dynamic_cast<CDialGauge*>(set.Window(1));
    auto* live = dynamic_cast<CDialGauge*>(set.Window(0));
    ASSERT_TRUE(lost && live);
    ASSERT_TRUE(lost->m_channel->IsPlaceholder());
    znx::SampleFrame f{};
    f.slots[0].status = 9;
    f.slots[0].value = 512;
    set.PushSample(&f);

    const QColor inactive(128, 128, 128);
    // Counts inactive-grey pixels along the caption's middle row, skipping two columns at each
    // end. The columns examined run from left+2 to right-3, which is width-5 columns, and that is
    // the second value returned.
    auto strikeRun = [&](CDialGauge* g) {
        QImage img = g->Render();
        const QRect c = g->CaptionRect();
        const int y = c.top() + c.height() / 2;
        int grey = 0;
        for (int x = c.left() + 2; x < c.right() - 2; ++x) grey += img.pixelColor(x, y) == inactive;
        return std::make_pair(grey, c.width() - 5);
    };
    auto [struck, width] = strikeRun(lost);
    EXPECT_GT(width, 20);
    // One column of the strike may miss the exact grey.
    EXPECT_GE(struck, width - 1);
    auto [liveGrey, liveWidth] = strikeRun(live);
    EXPECT_LT(liveGrey, liveWidth / 2);
    EXPECT_EQ(lost->m_inactive, 1);  // frames do not reach a placeholder
}

// The parent is destroyed while the set still refers to its windows. After that, Window() must
// report null, and PushSample must not reach the destroyed widgets.
TEST_F(DialFixture, PanelGoingFirstLeavesTheSetWithoutItsWindows) {
    FakeDocument doc;
    doc.Add(0, "RPM", "rpm", 0, 8000);
    CGaugeSet set(&doc);
    set.AutoDefine();
    auto parent = std::make_unique<QWidget>();
    GaugeWidgetFactory factory(parent.get());
    ASSERT_EQ(set.CreateGaugeWindows(factory, panelRect, 1220), 1);
    parent.reset();
    EXPECT_EQ(set.Window(0), nullptr);
    znx::SampleFrame f{};
    set.PushSample(&f);  // nothing left to feed
}

TEST_F(DialFixture, PanelBackgroundTilesOrStretchesThePicture) {
    // The picture is 40x30: blue, with a red 20x15 top-left quarter. Colours are tested against a
    // threshold rather than exact values.
    QImage pic(40, 30, QImage::Format_RGB32);
    pic.fill(QColor(0, 0, 200));
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) pic.setPixelColor(x, y, QColor(200, 0, 0));  // red top-left quarter
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(EncodeJpeg(pic, &jpeg));
    CurrentSkin().picture = pic;
    CurrentSkin().jpeg = jpeg;
    QImage out(100, 60, QImage::Format_RGB32);
    auto red = [&](int x, int y) { return out.pixelColor(x, y).red() > 150; };

    CurrentSkin().skin.pictureMode = 0;  // tile from the corner
    { QPainter p(&out); DrawPanelBackground(p, out.rect()); }
    EXPECT_TRUE(red(5, 5));
    // Tiling repeats the picture every 40 pixels across and 30 down. So (85,35) falls at (5,5) of
    // its tile, which is red, while (25,5) falls in the blue part.
    EXPECT_TRUE(red(45, 5));   // the next tile starts at x = 40
    EXPECT_FALSE(red(25, 5));
    EXPECT_TRUE(red(85, 35));  // third column, second row

    // Stretched to 100x60, the red quarter covers x<50 and y<30, so (45,25) is red and (55,35) is
    // not.
    CurrentSkin().skin.pictureMode = 1;  // stretched: one red quarter over the whole panel
    { QPainter p(&out); DrawPanelBackground(p, out.rect()); }
    EXPECT_TRUE(red(45, 25));
    EXPECT_FALSE(red(55, 35));

    // With the pattern released, the panel is filled with plain colour and no picture.
    ReleaseBackgroundPattern();
    { QPainter p(&out); DrawPanelBackground(p, out.rect()); }
    EXPECT_EQ(out.pixelColor(50, 30), QColor(0, 0, 0));  // the background colour
}
