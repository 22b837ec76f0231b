// Decisions of the gauge kinds that need no painting: the light's switching
// and blinking, bar spans, the polar sectors and envelope scale, the shared
// scale multiplier, point-to-line distance and the ring colour conversions.
#include <gtest/gtest.h>

#include <cmath>

#include "FakeChannels.h"
#include "dashboard/ColourSpace.h"
#include "dashboard/GaugeKinds.h"
#include "dashboard/GaugeSet.h"
#include "dashboard/Skin.h"

using namespace tq::dash;
using namespace tq::dash::test;

TEST(GaugeKinds, LightSwitchesAtItsThreshold) {
    struct Case { float value; bool bit; int markType; bool lit; } cases[] = {
        {50.0f, false, kMarkAboveForLight, true},   {49.9f, false, kMarkAboveForLight, false},
        {49.9f, false, kMarkBelowForLight, true},   {50.0f, false, kMarkBelowForLight, false},
        {1.0f, true, kMarkBelowForLight, true},     // a bit lights by any nonzero value, threshold or not
        {0.0f, true, kMarkAboveForLight, false},    {0.0f, false, kMarkNone, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightLit(c.value, c.bit, c.markType, 50.0f), c.lit) << c.value << " bit " << c.bit << " type " << c.markType;
}

TEST(GaugeKinds, BlinkingLightShowsTwoFramesOnTwoOff) {
    std::string seen;
    for (unsigned frame = 0; frame < 8; ++frame) seen += LightShown(true, false, true, frame) ? '1' : '0';
    EXPECT_EQ(seen, "00110011");
    EXPECT_TRUE(LightShown(true, false, false, 0));
    EXPECT_FALSE(LightShown(true, true, false, 3));  // no data: dark
}

TEST(GaugeKinds, BarFillAndRedlineEnds) {
    const GRect bar{10, 10, 30, 110};  // 100 pixels for -50..50
    const int zero = BarValueToY(bar, -50, 50, 0);
    EXPECT_EQ(zero, 60);
    const BarSpan up = BarFill(BarValueToY(bar, -50, 50, 20), zero);
    EXPECT_EQ(up.first, 40);
    EXPECT_EQ(up.second, 60);
    const BarSpan down = BarFill(BarValueToY(bar, -50, 50, -20), zero);
    EXPECT_EQ(down.first, 60);
    EXPECT_EQ(down.second, 80);
    const BarSpan none = BarFill(zero, zero);
    EXPECT_EQ(none.second - none.first, 1);
    EXPECT_EQ(BarValueToY(bar, -50, 50, 1e9f), 10);  // pinned to the scale
    EXPECT_EQ(BarValueToX(bar, -50, 50, -1e9f), 10);

    EXPECT_TRUE(InRedline(40, 50, 40));
    EXPECT_TRUE(InRedline(40, 50, 50));
    EXPECT_FALSE(InRedline(40, 50, 50.01f));
    EXPECT_FALSE(InRedline(45, 45, 45));  // a single mark is no range
}

TEST(GaugeKinds, PolarSectorsAndCompass) {
    struct Case { double h, v; int sector; } cases[] = {
        {1, 1, 23},        // 45 degrees rounds to 2-degree sector 23
        {1, 0, 0},         {0, 1, 45},  {-1, 0, 90}, {0, -1, 135},
        {1, -0.0001, 0},   // just below the axis wraps to sector 0, not 180
        {0, 0, -1},        // no direction
    };
    for (const Case& c : cases) EXPECT_EQ(PolarSector(c.h, c.v), c.sector) << c.h << "," << c.v;
    EXPECT_EQ(PolarCompassDeg(23), 44);
    EXPECT_EQ(PolarCompassDeg(0), 90);
    EXPECT_EQ(PolarCompassDeg(45), 0);   // straight up
    EXPECT_EQ(PolarCompassDeg(90), 270);
    EXPECT_EQ(PolarCompassDeg(135), 180);
}

TEST(GaugeKinds, PolarEnvelopeStaysOpenForWideRanges) {
    // 200-pixel ring, axes to 50: whole pixels per unit would be 200/100 - 2 = 0.
    EXPECT_NEAR(PolarEnvelopeRadius(50, 200, 50), 98.0, 1e-9);
    EXPECT_NEAR(PolarEnvelopeRadius(25, 200, 50), 48.0, 1e-9);
    EXPECT_EQ(PolarEnvelopeRadius(0.5f, 200, 50), 0.0);  // clamped, never inside out
    EXPECT_EQ(PolarEnvelopeRadius(10, 200, 0), 0.0);
}

TEST(GaugeKinds, MultiplierOnlyForFourDigitLabels) {
    struct Case { float low, high, step; int m; const char* caption; } cases[] = {
        {0, 100, 10, 1, "rpm"},         {0, 8000, 1000, 1000, "x 1000 rpm"},
        {0, 999, 100, 1, "rpm"},        {-2000, 0, 500, 100, "x 100 rpm"},
        {0, 5, 0.5f, 1, "rpm"},
    };
    for (const Case& c : cases) {
        const int m = ScaleMultiplier(c.low, c.high, c.step);
        EXPECT_EQ(m, c.m) << c.low << ".." << c.high;
        EXPECT_EQ(MultiplierCaption(m, "rpm"), c.caption);
    }
    EXPECT_EQ(MultiplierCaption(100, "", "  "), "  x 100");
    EXPECT_EQ(MultiplierCaption(1, "", "  "), "");
}

TEST(GaugeKinds, DistanceToTheInfiniteLine) {
    struct Case { Vec2 a, b, q; double d; } cases[] = {
        {{0, 0}, {10, 0}, {5, 0}, 0.0},  {{0, 0}, {10, 0}, {3, 5}, 5.0},
        {{0, 0}, {10, 0}, {-20, -5}, 5.0},  // beyond the segment's end
        {{0, 0}, {10, 10}, {10, 0}, std::sqrt(50.0)},
        {{2, 2}, {2, 2}, {5, 6}, 5.0},     // coinciding ends: the distance to them
    };
    for (const Case& c : cases) EXPECT_NEAR(DistancePointToLine(c.a, c.b, c.q), c.d, 1e-9);
}

TEST(GaugeKinds, HsvRoundTripKeepsHueBothWays) {
    for (uint32_t c : {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(255, 0, 255), Rgb(255, 0, 64), Rgb(90, 90, 90)}) {
        const uint32_t back = HsvToRgb(RgbToHsv(c));
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((back >> shift) & 0xff), int((c >> shift) & 0xff), 6) << std::hex << c;
    }
    EXPECT_NEAR(RgbToHsv(Rgb(255, 0, 64)).h, 0.958, 0.01);  // a negative hue wrapped
    EXPECT_EQ(ShadePixel(Rgb(200, 100, 50), 0), 0u);
    EXPECT_EQ(ShadePixel(Rgb(200, 100, 50), 255), Rgb(255, 255, 255));
}

TEST(GaugeKinds, LightStoredIntoChannelKeepsADialSize) {
    FakeDocument doc;
    FakeChannel* ch = doc.Add(0, "Shift");
    CGaugeSet set(&doc);
    GaugeDefinition d = Dial("Shift", 1, 0, 0, 0.94f);
    d.kind = kGaugeLight;
    set.AddDefinition(d);
    set.StoreToChannel(ch);
    EXPECT_EQ(ch->gauge.kind, kGaugeDial);
    EXPECT_NEAR(ch->gauge.width, 0.2f, 1e-6);
    EXPECT_NEAR(ch->gauge.height, 0.2f, 1e-6);
}
