/*
 * Checks how a gauge window model turns a bound channel and its samples into what it shows: tick
 * counts, the range and marks taken at binding, the text, unit line and mode for each status code,
 * and the angles of the dial scale. CountingWindow counts repaints, so a test can check that only
 * a visible change repaints. Frame builds a sample frame in which only one slot is set. Each
 * window is bound with BindChannel before any OnSample call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FakeChannels.h"
#include "dashboard/DialGeometry.h"

using namespace tq::dash;
using namespace tq::dash::test;

namespace {

// Repaint is replaced by a counter; all the other behaviour is the model's own.
struct CountingWindow : GaugeWindowModel {
    void Repaint() override { ++repaints; }
    int repaints = 0;
};

// The frame is zero-initialised, so every other slot holds status 0 and value 0; the value is
// narrowed to int16_t.
znx::SampleFrame Frame(int slot, int status, int value) {
    znx::SampleFrame f{};
    f.slots[slot].status = uint8_t(status);
    f.slots[slot].value = int16_t(value);
    return f;
}

} // namespace

TEST(GaugeScale, TicksAreBounded) {
    int n = 0;
    ForEachTick(0, 8000, 1000, [&](double) { ++n; });
    // From 0 to 8000 in steps of 1000 the ticks are 0, 1000, … 8000: both ends count, so there are
    // nine.
    EXPECT_EQ(n, 9);
    n = 0;
    // 1e9 / 1e-3 would be 1e12 ticks; the loop stops at kMaxTicks.
    ForEachTick(0, 1e9f, 1e-3f, [&](double) { ++n; });  // a step far too fine is bounded
    EXPECT_EQ(n, kMaxTicks);
}

TEST(GaugeValue, BindingSwapsAndWidensRanges) {
    // The range runs from 100 down to 0; binding swaps it to 0..100.
    FakeChannel reversed(3, "Temp", "temp", 100, 0);  // unit equals name without regard to case
    GaugeDefinition d = Dial("Temp", 1);
    CountingWindow w;
    w.BindChannel(&reversed, 3, &d);
    EXPECT_EQ(w.m_low, 0.0f);
    EXPECT_EQ(w.m_high, 100.0f);
    EXPECT_EQ(w.m_markStart, -1.0f);
    // Because the unit repeats the name, m_unit stays empty, while the unit line still shows it.
    EXPECT_TRUE(w.m_unit.empty());
    EXPECT_EQ(w.m_unitLine, "temp");
    EXPECT_FLOAT_EQ(w.m_tickStep, 10.0f);

    FakeChannel flat(1, "Flat", "V", 2, 2);
    d.markType = kMarkRedline;
    d.mark = 2.5f, d.redlineEnd = 3.0f;
    // Slot -1 leaves the slot from the earlier binding (3) in place, and the flat range 2..2 is
    // widened by one on each side to 1..3.
    w.BindChannel(&flat, -1, &d);
    EXPECT_EQ(w.m_low, 1.0f);
    EXPECT_EQ(w.m_high, 3.0f);
    EXPECT_EQ(w.m_slot, 3);
    EXPECT_EQ(w.m_markStart, 2.5f);
    EXPECT_EQ(w.m_markEnd, 3.0f);
    // An infinite upper limit must not reach m_high.
    FakeChannel wild(1, "Wild", "V", 0, INFINITY);
    w.BindChannel(&wild, -1, &d);
    EXPECT_TRUE(std::isfinite(w.m_high));
}

TEST(GaugeValue, StatusRows) {
    struct Row { int kind; int status; int value; const char* text; const char* unitLine; float number; int mode; };
    const Row rows[] = {
        {znx::kKindLambda, 0, 0, "", "Lambda", 0.5f, kModeNumber},
        {znx::kKindAfr, 0, 500, "", "AFR", 14.7f, kModeNumber},
        {znx::kKindAfr, 1, 123, "12.3", "% O2", 12.3f, kModeOxygen},
        {znx::kKindAfr, 2, 0, "Calibrating", "", -1.0f, kModeStatus},
        {znx::kKindAfr, 3, 0, "Cal. Request", "", -1.0f, kModeStatus},
        {znx::kKindAfr, 4, 455, "Warmup", "45.5 %", 45.5f, kModeStatus},
        {znx::kKindAfr, 5, 7, "Htr Cal 7", "", 7.0f, kModeStatus},
        {znx::kKindAfr, 6, 1, "Error 1", "Heater short", 1.0f, kModeStatus},
        {znx::kKindAfr, 6, 9, "Error 9", "Voltage too low", 9.0f, kModeStatus},
        {znx::kKindAfr, 6, 12, "Error 12", "Unknown error", 12.0f, kModeStatus},
    };
    // Each row gets a new channel and window, so its first sample always repaints exactly once.
    for (const Row& r : rows) {
        FakeChannel ch(0, "AFR1", "AFR", 10, 20, r.kind);
        CountingWindow w;
        GaugeDefinition d = Dial("AFR1", 1);
        w.BindChannel(&ch, 0, &d);
        znx::SampleFrame f = Frame(0, r.status, r.value);
        w.OnSample(&f);
        EXPECT_EQ(w.repaints, 1) << r.status << "/" << r.value;
        // The value text is only compared outside number mode.
        if (r.mode != kModeNumber) {
            EXPECT_EQ(w.m_valueText, r.text) << r.status << "/" << r.value;
        }
        EXPECT_EQ(w.m_unitLine, r.unitLine) << r.status << "/" << r.value;
        EXPECT_NEAR(w.m_value, r.number, 1e-4) << r.status << "/" << r.value;
        EXPECT_EQ(w.m_displayMode, r.mode);
        // The same sample again changes nothing visible.
        w.OnSample(&f);
        EXPECT_EQ(w.repaints, 1) << r.status << "/" << r.value;
    }
    // Kinds with one status line fold the details into the value text.
    FakeChannel ch(0, "AFR1", "AFR", 10, 20, znx::kKindAfr);
    CountingWindow w;
    // With m_twoLineStatus at 0 and no definition (nullptr), status details go into the value text
    // instead of the unit line.
    w.m_twoLineStatus = 0;
    w.BindChannel(&ch, 0, nullptr);
    znx::SampleFrame f = Frame(0, 4, 455);
    w.OnSample(&f);
    EXPECT_EQ(w.m_valueText, "Warmup 45.5%");
    f = Frame(0, 6, 12);
    w.OnSample(&f);
    EXPECT_EQ(w.m_valueText, "Error 12");
    EXPECT_EQ(w.m_unitLine, "");
    // Calibrating to calibration request rewrites the text.
    f = Frame(0, 2, 0);
    w.OnSample(&f);
    // Statuses 2 and 3 both carry value 0, yet the text changes, so this must count as one
    // repaint.
    int before = w.repaints;
    f = Frame(0, 3, 0);
    w.OnSample(&f);
    EXPECT_EQ(w.repaints, before + 1);
    EXPECT_EQ(w.m_valueText, "Cal. Request");
}

TEST(GaugeValue, NoDataAndPlainValues) {
    FakeChannel ch(2, "MAP", "kPa", 0, 1023);
    CountingWindow w;
    w.BindChannel(&ch, 2, nullptr);
    // Status 9 with 300, inside 0..1023, shows a value.
    znx::SampleFrame f = Frame(2, 9, 300);
    w.OnSample(&f);
    EXPECT_EQ(w.m_inactive, 0);
    EXPECT_EQ(w.repaints, 1);
    // Status 10 makes the gauge inactive; the same frame sent twice repaints only once.
    f = Frame(2, 10, 0);
    w.OnSample(&f);
    w.OnSample(&f);
    EXPECT_EQ(w.m_inactive, 1);
    EXPECT_EQ(w.repaints, 2);  // inactive once, no repaint for further no-data frames
    f = Frame(2, 0x89, 300);   // a repeated plain value
    w.OnSample(&f);
    EXPECT_EQ(w.m_inactive, 0);
    EXPECT_EQ(w.repaints, 3);
    // A code the channel cannot have shows no data.
    f = Frame(2, 9, 5000);
    w.OnSample(&f);
    EXPECT_EQ(w.m_inactive, 1);
    f = Frame(2, 9, -3);
    w.OnSample(&f);
    EXPECT_EQ(w.m_inactive, 1);
    // A placeholder ignores frames.
    PlaceholderChannel gone(0, "Gone", "", 0, 1);
    CountingWindow p;
    p.BindChannel(&gone, 0, nullptr);
    f = Frame(0, 9, 1);
    p.OnSample(&f);
    EXPECT_EQ(p.m_inactive, 1);
    EXPECT_EQ(p.repaints, 0);
    // Min/max tooltip only for a shown number with min/max on.
    std::string tip;
    w.m_showMinMax = 1;
    w.m_faceInactive = 1;  // the face was drawn without data
    // A face last drawn without data gives no tip, even with min/max on.
    EXPECT_FALSE(w.GetTooltipText(0, 0, &tip));
    f = Frame(2, 9, 300);
    w.OnSample(&f);
    w.m_faceInactive = 0;
    w.m_min = 1.25f, w.m_max = 300;
    ASSERT_TRUE(w.GetTooltipText(0, 0, &tip));
    // The minimum 1.25 shows as "1".
    EXPECT_EQ(tip, "min 1, max 300");
}

TEST(DialGeometryTest, ScaleRunsFromLowerLeftOverTheTopToLowerRight) {
    // The centre is (100, 100) and the range is 0..8000; y grows downwards, so the low end lies
    // below the centre.
    DialGeometry g{100, 100, 0.0f, 8000.0f};
    // The scale spans 3π/2: 0 at π/4, 4000 at π and 8000 at 7π/4.
    EXPECT_NEAR(g.Theta(0), M_PI / 4, 1e-9);
    EXPECT_NEAR(g.Theta(4000), M_PI, 1e-9);
    EXPECT_NEAR(g.Theta(8000), 7 * M_PI / 4, 1e-9);
    EXPECT_NEAR(g.Theta(-500), g.Theta(0), 1e-12);  // pinned at the ends
    EXPECT_NEAR(g.Theta(9000), g.Theta(8000), 1e-12);
    GPoint lowEnd = g.PointOnArc(0, 50), top = g.PointOnArc(4000, 50), highEnd = g.PointOnArc(8000, 50);
    EXPECT_LT(lowEnd.x, 100);
    EXPECT_GT(lowEnd.y, 100);
    // At radius 50 the middle value lies straight above the centre, at y = 100 - 50.
    EXPECT_EQ(top, (GPoint{100, 50}));
    EXPECT_GT(highEnd.x, 100);
    EXPECT_GT(highEnd.y, 100);
    // The needle drawn along +x, rotated to the middle value, points up.
    GPoint tip = g.RotatePoint(50, 0, g.Phi(4000));
    EXPECT_NEAR(tip.x, 100, 1);  // pi/4 is taken as 0.7853981633975
    EXPECT_EQ(tip.y, 50);
}
