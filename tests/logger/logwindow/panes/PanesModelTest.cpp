// Scale groups and labels, scale label counting, pane arithmetic, value texts
// and note heads: the pure parts of the panes.
#include "logwindow/panes/NoteRecord.h"
#include "logwindow/panes/PaneGeometry.h"
#include "logwindow/panes/ScaleGroups.h"
#include "logwindow/panes/ScaleLabels.h"
#include "logwindow/panes/ValueTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace tq;

// Checks the pure helpers behind the log window's panes with no widget involved. It covers group
// labels made from channel names, which slots share one scale, how scale labels are planned, and
// the pixel arithmetic for scale lookup, scrolling, splitters, wheel steps and label boxes. It
// also covers value texts and the note head fields. Only ScaleGroups keeps state between calls,
// and its queries read whatever the last Regroup built.
TEST(GroupLabel, CompactsNumberAndLetterRuns) {
    struct Case {
        std::vector<std::string> names;
        const char* label;
    } cases[] = {
        {{"EGT1", "EGT2", "EGT3", "EGT5"}, "EGT1..3,5"},
        {{"EGT6", "EGT3", "EGT1", "EGT4", "EGT2"}, "EGT1..4,6"},  // any order
        {{"PressA", "PressB", "PressC"}, "PressA..C"},
        {{"Oil", "Water"}, "Oil,Water"},
        {{"EGT10", "EGT9"}, "EGT9..10"},
        {{"egt1", "EGT2", "Boost"}, "Boost,egt1..2"},
        {{"EGT1", "EGT3", "PressA", "PressB"}, "EGT1,3,PressA..B"},
        // Same name in another letter case has no number: listed by name, never ",-1".
        {{"Oil", "OIL"}, "Oil,OIL"},
        {{"Boost"}, "Boost"},
        {{}, ""},
    };
    // Names sort without regard to letter case. A run of one prefix folds into first..last, and a
    // later number of the same prefix drops the prefix, as in EGT1,3. The label doubles as the
    // failure message.
    for (const Case& c : cases) EXPECT_EQ(BuildGroupLabel(c.names), c.label) << c.label;
}

TEST(GroupLabel, TrailingNumber) {
    EXPECT_EQ(TrailingNumber("EGT12"), 12);
    EXPECT_EQ(TrailingNumber("A0"), 0);
    EXPECT_EQ(TrailingNumber("Oil"), -1);
    EXPECT_EQ(TrailingNumber(""), -1);
    EXPECT_EQ(TrailingNumber(nullptr), -1);
    // A digit run beyond int range stops at 0x7FFFFFFF instead of wrapping.
    EXPECT_EQ(TrailingNumber("X99999999999999"), 0x7FFFFFFF);
}

namespace {
// Slots 0, 2 and 5 agree in range and differ only in unit case, slot 3 has another unit, and slots
// 1 and 4 stay zero-initialized and unused.
std::array<ScaleSlotInfo, 64> FourChannels() {
    std::array<ScaleSlotInfo, 64> info{};
    info[0] = {true, "Oil", "V", 0.0f, 5.0f, 1.0f, 0.0f};
    info[2] = {true, "Water", "v", 0.0f, 5.0f, 1.0f, 0.0f};
    info[3] = {true, "Boost", "bar", 0.0f, 5.0f, 1.0f, 0.0f};
    info[5] = {true, "Fuel", "V", 0.0f, 5.0f, 1.0f, 0.0f};
    return info;
}
} // namespace

TEST(ScaleGrouping, SameUnitRangeAndViewShareOneScale) {
    auto info = FourChannels();
    ScaleGroups g;
    g.Regroup(info, ScaleGroups::AllSlots());
    EXPECT_TRUE(g.IsHead(0));
    // AllSlots walks slots in number order, so slot 0 heads the group. Units V and v group, so the
    // unit match ignores case. Followers gives only the members after the asked slot, here 5 after
    // 2.
    EXPECT_EQ(g.Members(2), (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(g.Followers(2), (std::vector<int>{5}));
    EXPECT_EQ(g.Label(0), "Fuel,Oil,Water");
    EXPECT_FALSE(g.IsGrouped(3));
    EXPECT_EQ(g.Label(3), "Boost");
    // No other slot shares Boost's unit and range, so it has no partner.
    EXPECT_FALSE(g.hasPartner[3]);

    // Zooming one member splits it off at the next regroup; it stays a partner.
    info[2].zoom = 2.0f;
    g.Regroup(info, ScaleGroups::AllSlots());
    EXPECT_EQ(g.Members(0), (std::vector<int>{0, 5}));
    EXPECT_TRUE(g.IsHead(2));
    EXPECT_FALSE(g.IsGrouped(2));
    EXPECT_TRUE(g.hasPartner[2]);
    EXPECT_EQ(g.Label(2), "Water");

    // A different range never groups; the X-Y version walks its own list order.
    info[5].rangeMax = 6.0f;
    // Entries 99 and -1 lie outside the 64 slots and are passed over. Slot 5 now has range 0..6
    // and slot 2 is still zoomed, so no two slots agree.
    g.Regroup(info, {5, 2, 0, 99, -1});
    EXPECT_FALSE(g.IsGrouped(5));
    EXPECT_FALSE(g.IsGrouped(0));
    EXPECT_EQ(g.HeadOf(-3), -1);
    EXPECT_TRUE(g.Members(64).empty());
}

TEST(ScaleLabels, StepsGiveFactorAndMultiplier) {
    // Steps of 500 print values divided by 100 under a x100 multiplier.
    ScaleLabelPlan p = PlanScaleLabels(1000.0f, 500.0f);
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(p.multiplier, 100);
    EXPECT_DOUBLE_EQ(p.divisor, 100.0);
    EXPECT_DOUBLE_EQ(p.first / p.divisor, 10.0);  // 1000 is labelled "10" (x 100)

    // Small steps are scaled up by factor: 0.25 times 100 gives the whole step 25.
    p = PlanScaleLabels(0.5f, 0.25f);
    ASSERT_TRUE(p.valid);
    EXPECT_EQ(p.multiplier, 1);
    EXPECT_DOUBLE_EQ(p.factor, 100.0);
    EXPECT_DOUBLE_EQ(p.step, 25.0);
    EXPECT_DOUBLE_EQ(p.first / p.factor, 0.5);

    EXPECT_DOUBLE_EQ(PlanScaleLabels(10.0f, -2.0f).step, -20.0);
    // Zero, NaN, infinite and vanishingly small steps all mark the plan invalid, so callers must
    // check valid first.
    for (float bad : {0.0f, std::nanf(""), std::numeric_limits<float>::infinity(), 1e-30f})
        EXPECT_FALSE(PlanScaleLabels(0.0f, bad).valid) << bad;
}

TEST(PaneArithmetic, ScaleLookupAndScrolling) {
    std::array<int, 64> pos;
    pos.fill(-1);
    pos[0] = 7;
    pos[1] = 3;
    // Area right 100, scales 20 wide: x in (80,100] is position 0.
    EXPECT_EQ(ScaleAtPosition(95, 100, 20, pos), 7);
    // 70 is 30 pixels in from the right edge, which is position 1, and that maps to slot 3.
    EXPECT_EQ(ScaleAtPosition(70, 100, 20, pos), 3);
    // A point right of the area, one whose position lies past the 64-entry table, and a zero scale
    // width each give -1.
    EXPECT_EQ(ScaleAtPosition(101, 100, 20, pos), -1);
    EXPECT_EQ(ScaleAtPosition(-5000, 100, 20, pos), -1);  // beyond the table: checked, not read
    EXPECT_EQ(ScaleAtPosition(50, 100, 0, pos), -1);

    EXPECT_FALSE(FitScaleScroll(200, 150, 30.0f).enabled);
    // Content 300 in a page of 100 leaves at most 200 to scroll, so the asked 250 is cut.
    ScaleScrollState s = FitScaleScroll(100, 300, 250.0f);
    EXPECT_TRUE(s.enabled);
    EXPECT_FLOAT_EQ(s.offset, 200.0f);  // never beyond content - page
    // Drags clamp the same way: 500 falls to 200, -50 rises to 0, and content shorter than the
    // page gives 0.
    EXPECT_FLOAT_EQ(DragScrollOffset(10.0f, 500, 300, 100), 200.0f);
    EXPECT_FLOAT_EQ(DragScrollOffset(10.0f, -50, 300, 100), 0.0f);
    EXPECT_FLOAT_EQ(DragScrollOffset(10.0f, 5, 50, 100), 0.0f);

    // The result stays within 0..40. PageForward from 30 stops at 40, Track takes 17, and a
    // negative maximum gives 0.
    EXPECT_EQ(ApplyScrollCommand(ScrollCommand::LineBack, 0, 40, 26, 0), 0);
    EXPECT_EQ(ApplyScrollCommand(ScrollCommand::PageForward, 30, 40, 26, 0), 40);
    EXPECT_EQ(ApplyScrollCommand(ScrollCommand::Track, 0, 40, 26, 17), 17);
    EXPECT_EQ(ApplyScrollCommand(ScrollCommand::Bottom, 0, 40, 26, 0), 40);
    EXPECT_EQ(ApplyScrollCommand(ScrollCommand::Bottom, 0, -10, 26, 0), 0);
}

TEST(PaneArithmetic, BitStripScrollStaysInsideTheRows) {
    BitStripScroll none = FitBitStripScroll(0, 40, 25);
    EXPECT_EQ(none.rangeMax, 0);
    EXPECT_EQ(none.offset, 0);
    EXPECT_EQ(FitBitStripScroll(3, 39, 5).rangeMax, 0);  // 39 pixels hold three rows

    // Ten rows of 13 pixels make content 130 in a page of 50, so the asked offset 500 is cut to
    // 80.
    BitStripScroll s = FitBitStripScroll(10, 50, 500);  // content 130, page 50
    EXPECT_EQ(s.rangeMax, 130);
    EXPECT_EQ(s.offset, 80);
    EXPECT_EQ(s.position, 1);
    for (int position : {-1000, -1, 0, 1, 40, 81, 1000}) {
        const int off = BitStripOffsetFromPosition(s, position);
        EXPECT_GE(off, 0);
        EXPECT_LE(off, 80);
    }
    EXPECT_EQ(BitStripOffsetFromPosition(s, 81), 0);
}

TEST(PaneArithmetic, Splitters) {
    EXPECT_FALSE(SplitterDragWidth(true, 0, 100, 50).has_value());
    // The list loses the 30 pixels the pointer moved right, going from 120 to 90, while the scale
    // pane gains them, going from 60 to 90. A zero width gives no value.
    EXPECT_EQ(*SplitterDragWidth(true, 120, 500, 530), 90);   // list narrows to the right
    EXPECT_EQ(*SplitterDragWidth(false, 60, 100, 130), 90);   // scale pane widens
    EXPECT_FALSE(StripSplitterDragHeight(0, 10, 40).has_value());
    EXPECT_EQ(*StripSplitterDragHeight(30, 10, 25), 45);
}

TEST(PaneArithmetic, WheelTurnsGiveWholeSteps) {
    // Each case: the deltas of one turn and the steps each gives.
    struct Case {
        const char* what;
        int stepsPerNotch;
        std::vector<std::pair<int, int>> deltaSteps;
    };
    // With 120 a notch and 3 steps, a step takes 40. Deltas of 30 leave 30, then 60 gives one step
    // and leaves 20, and so on, for 0, 1, 1, 1. In the last case the 100 left over is dropped on
    // the turn back, so -30 gives nothing and -120 gives -1.
    const Case cases[] = {
        {"a notch each way", 3, {{120, 3}, {-120, -3}, {240, 6}}},
        {"the desktop's setting", 5, {{120, 5}}},
        {"fine wheel: four quarter notches make one notch", 3, {{30, 0}, {30, 1}, {30, 1}, {30, 1}}},
        {"what is left does not carry into a turn back", 1, {{100, 0}, {-30, 0}, {-90, -1}}},
    };
    for (const Case& c : cases) {
        WheelSteps wheel;
        for (const auto& [delta, steps] : c.deltaSteps) EXPECT_EQ(wheel.Take(delta, c.stepsPerNotch), steps) << c.what;
    }
}

TEST(PaneArithmetic, LabelBoxFlipsAndIsPushedUp) {
    const PaneRect plot{10, 20, 410, 220};
    PaneRect b = PlaceLabelBox(plot, 100, 80, 40, 30);
    EXPECT_EQ(b.left, 115);
    EXPECT_EQ(b.right, 196);
    EXPECT_EQ(b.top, 49);
    EXPECT_EQ(b.bottom, 91);

    // From x 350 the 81-wide box would pass the right edge at 410, so it ends 5 right of the
    // point. A y of 0 is pulled down to 2 inside the top.
    b = PlaceLabelBox(plot, 350, 80, 40, 0);  // would pass the right edge: flips left
    EXPECT_EQ(b.right, 355);
    EXPECT_EQ(b.left, 274);
    EXPECT_EQ(b.top, 22);  // at least 2 inside the top

    // With the flag masked off, y is 190. The box would cross the bottom, so it is raised to end 2
    // above it.
    b = PlaceLabelBox(plot, 100, 80, 40, 0x8000 | 190);  // selection bit is not position
    EXPECT_EQ(b.bottom, 218);
    EXPECT_EQ(b.top, 176);
    EXPECT_TRUE(b.Contains(150, 200));
    EXPECT_FALSE(b.Contains(115, 200));
}

TEST(ValueTexts, Formats) {
    EXPECT_EQ(FormatChannelValue(ValueTextKind::MinMax, 2, 14.7, "AFR"), "[14.70 AFR] ");
    EXPECT_EQ(FormatChannelValue(ValueTextKind::Plain, 1, 3.25, "V"), " 3.2 V  ");
    EXPECT_EQ(FormatChannelValue(ValueTextKind::Overlay, 0, 812.0, "C"), " (812 C) ");
    EXPECT_EQ(FormatChannelValue(ValueTextKind::Marker, 3, -0.5, "bar"), " -0.500 bar ");
}

TEST(NoteHead, FieldsChangeOnlyTheirBytes) {
    auto c = SampleComment::Make(0, "Shift here");
    // Bytes 32 to 119 get a pattern so that a setter writing at or past byte 32 shows up.
    for (size_t i = 32; i < 120; ++i) c->block[i] = uint8_t(i);  // bytes nobody interprets
    const std::vector<uint8_t> before = c->block;
    NoteRecord n(*c);
    n.SetPointSizeTenths(120);
    n.SetHeightFraction(0.25f);
    n.SetNoteNumber(3);
    n.SetDrawnRect({1, 2, 30, 40});
    EXPECT_EQ(n.Kind(), 0);
    EXPECT_EQ(n.PointSizeTenths(), 120);
    EXPECT_FLOAT_EQ(n.HeightFraction(), 0.25f);
    EXPECT_EQ(n.NoteNumber(), 3);
    EXPECT_EQ(n.DrawnRect().bottom, 40);
    EXPECT_EQ(c->Text(), "Shift here");
    for (size_t i = 32; i < c->block.size(); ++i) EXPECT_EQ(c->block[i], before[i]) << i;

    // A 10-byte block is too short for the head, so the setter leaves it untouched and the getter
    // reads 0.
    SampleComment shortBlock;
    shortBlock.block.assign(10, 0xEE);
    NoteRecord s(shortBlock);
    s.SetNoteNumber(5);
    EXPECT_EQ(s.NoteNumber(), 0);
    EXPECT_EQ(shortBlock.block, std::vector<uint8_t>(10, 0xEE));
}
