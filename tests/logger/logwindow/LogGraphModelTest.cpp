/*
 * Exercises CLogGraphModel on GraphLog fixtures. The model turns raw channel codes into pixel
 * heights, and those heights depend on per-channel zoom and offset. The model also maps heights
 * back to codes, picks grid steps, and fits sessions to the plot width in powers of two. The tests
 * check hit-testing of traces and the split of the client area into bands. Each test first gives
 * the model its plot rectangle with SetPlotRects, then calls AttachSession, because the height
 * tables and the time zoom are computed from the plot size.
 */
#include "logwindow/LogGraphModel.h"

#include "GraphFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tq;
using tq::test::GraphLog;

namespace {

// Builds a plot rectangle anchored at the origin, so its width and height equal the right and
// bottom edges.
GraphRect Plot(int w, int h) { return GraphRect{0, 0, w, h}; }

// Wraps a model that is already laid out and attached. The plot rectangle is set before
// AttachSession so that the attach sees the plot size; by default that is 700 by 300.
struct ModelOn {
    explicit ModelOn(GraphLog& log, SessionRecord* s, int w = 700, int h = 300) : model(&log.doc, s, 0, 0) {
        const GraphRect plot = Plot(w, h);
        model.SetPlotRects(&plot, nullptr, nullptr);
        model.AttachSession(s, 0);
    }
    CLogGraphModel model;
};

} // namespace

// A height is computed as trunc(plotHeight * zoom * (code/1024 - offset)). At zoom 2 and offset
// 0.25, code 256 lands at 0, and the visible values run from 5 * 0.25 to 5 * (0.25 + 1/2).
TEST(LogGraphModel, HeightCacheTruncatesAndFollowsZoomAndOffset) {
    GraphLog log;
    log.AddChannel(0, 0.0f, 5.0f, 1024);
    SessionRecord* s = log.AddSession(10, [](int, int) { return 0; });
    ModelOn m(log, s);
    const ChannelView& v = m.model.views[0];
    // The height table is read through a reference taken before the zoom change. The later checks
    // therefore also show that UpdateChannelRange refills that same table in place.
    EXPECT_EQ(v.heights[1023], 299);  // trunc(300 * 1023 / 1024)
    EXPECT_EQ(v.heights[0], 0);
    EXPECT_EQ(v.heights[512], 150);

    m.model.views[0].zoom = 2.0f;
    m.model.views[0].offset = 0.25f;
    m.model.UpdateChannelRange(0);
    EXPECT_EQ(v.heights[256], 0);
    EXPECT_EQ(v.heights[0], -150);  // below the plot: negative heights, truncated towards zero
    EXPECT_EQ(v.heights[1], int(600.0 * (1.0 / 1024 - 0.25)));
    EXPECT_FLOAT_EQ(v.visibleLow, 1.25f);
    EXPECT_FLOAT_EQ(v.visibleHigh, 3.75f);
}

// Each row gives a channel range and a vertical zoom, then the decimals expected for values and
// the grid step with its own decimals. For example, 0..50 at zoom 1 gives a step of 5 with no
// decimals, while 0..8000 at zoom 4 gives a step of 200. Rows with an empty range (3..3) and a
// reversed range (20..-20) must still produce a positive step.
TEST(LogGraphModel, ValueDecimalsAndScaleSteps) {
    struct Case {
        float min, max;
        float zoom;
        int valueDecimals;
        float step;
        int stepDecimals;
    };
    const Case cases[] = {
        {0.0f, 50.0f, 1.0f, 1, 5.0f, 0},    {0.0f, 2.3f, 1.0f, 3, 0.2f, 1},  {0.0f, 3.0f, 1.0f, 3, 0.25f, 2},
        {0.0f, 5.0f, 1.0f, 2, 0.5f, 1},     {0.0f, 100.0f, 1.0f, 1, 10.0f, 0}, {0.0f, 1000.0f, 1.0f, 0, 100.0f, 0},
        {10.0f, 20.0f, 1.0f, 2, 1.0f, 0},   {0.0f, 8000.0f, 4.0f, 0, 200.0f, 0}, {3.0f, 3.0f, 1.0f, 0, 1.0f, 0},
        {20.0f, -20.0f, 1.0f, 2, 5.0f, 0},
    };
    for (const Case& c : cases) {
        GraphLog log;
        CChannel* ch = log.AddChannel(0, c.min, c.max);
        SessionRecord* s = log.AddSession(2, [](int, int) { return 0; });
        ModelOn m(log, s);
        EXPECT_EQ(CLogGraphModel::ValueDecimals(ch), c.valueDecimals) << c.min << ".." << c.max;
        m.model.views[0].zoom = c.zoom;
        m.model.ComputeScaleStep(0);
        EXPECT_NEAR(m.model.views[0].scaleStep, c.step, 1e-5) << c.min << ".." << c.max << " zoom " << c.zoom;
        EXPECT_EQ(m.model.views[0].stepDecimals, c.stepDecimals) << c.min << ".." << c.max;
    }
}

// RawCodeAtY is checked through HeightOfCode rather than against fixed codes. The code it returns
// must be drawn at the requested height, after that height has been clamped to 0..299.
TEST(LogGraphModel, RawCodeAtYFindsTheCodeDrawnAtAHeight) {
    GraphLog log;
    log.AddChannel(0, 0.0f, 5.0f, 1024);   // rising positions
    log.AddChannel(1, 5.0f, 0.0f, 1024);   // falling range: positions still rise with the value
    log.AddChannel(2, 2.0f, 2.0f, 1024);   // empty range: every code at position 0
    SessionRecord* s = log.AddSession(2, [](int, int) { return 0; });
    ModelOn m(log, s, 700, 300);
    // The halving ends on a code drawn at the height asked for, the height
    // first brought into the plot.
    struct Case {
        int slot, height, drawnAt;
    };
    const Case cases[] = {
        {0, 150, 150}, {0, 0, 0}, {0, 299, 299}, {0, 400, 299}, {0, -20, 0}, {1, 150, 150}, {1, 350, 299},
    };
    for (const Case& c : cases) {
        const int code = m.model.RawCodeAtY(c.height, c.slot);
        EXPECT_EQ(m.model.HeightOfCode(c.slot, code), c.drawnAt) << "slot " << c.slot << " height " << c.height;
    }
    // Slot 2 has an empty range, so every code sits at height 0 and the search settles on the
    // middle code.
    EXPECT_EQ(m.model.RawCodeAtY(100, 2), 512);
    // Whatever the direction of the table, the code found lies at the height asked for (within a step).
    for (int slot : {0, 1}) {
        for (int h : {10, 77, 150, 233, 290}) {
            const int code = m.model.RawCodeAtY(h, slot);
            EXPECT_NEAR(m.model.HeightOfCode(slot, code), h, 1) << "slot " << slot << " h " << h;
        }
    }
    // Slots 64 and -1 lie outside the channel table and yield height 0. For an in-range slot, 2.5
    // in 0..5 gives 300 * 0.5 = 150. The value 6.0 gives 300 * 6/5 = 360, with inRange cleared.
    EXPECT_EQ(m.model.ValueToHeight(1.0f, 64, nullptr), 0);
    EXPECT_EQ(m.model.ValueToHeight(1.0f, -1, nullptr), 0);
    int inRange = -1;
    EXPECT_EQ(m.model.ValueToHeight(2.5f, 0, &inRange), 150);
    EXPECT_EQ(inRange, 1);
    EXPECT_EQ(m.model.ValueToHeight(6.0f, 0, &inRange), 360);
    EXPECT_EQ(inRange, 0);
    EXPECT_EQ(m.model.ValueToHeight(2.0f, 2, &inRange), 0);  // no span: no division
}

// The return codes of the zoom calls tell the cases apart: 1 means zoom out was asked for at zoom
// 1, and 2 means zoom in was refused at the limit. Five doublings from 1 reach the limit of 32,
// and a refused zoom in leaves the offset unchanged.
TEST(LogGraphModel, VerticalZoomStopsAtItsLimitsAndZoomOutToOneShowsAll) {
    GraphLog log;
    log.AddChannel(0, 0.0f, 5.0f, 1024);
    SessionRecord* s = log.AddSession(100, [](int, int i) { return 100 + i; });
    ModelOn m(log, s, 700, 300);
    ChannelView& v = m.model.views[0];

    EXPECT_EQ(m.model.ZoomChannelOut(0, 100), 1);  // at zoom 1: nothing
    EXPECT_EQ(v.zoom, 1.0f);
    for (int k = 0; k < 5; ++k) m.model.ZoomChannelIn(0, 100);
    EXPECT_EQ(v.zoom, 32.0f);
    const float offset = v.offset;
    EXPECT_EQ(m.model.ZoomChannelIn(0, 100), 2);
    EXPECT_EQ(v.zoom, 32.0f);
    EXPECT_EQ(v.offset, offset);

    // Zooming in keeps the code under the mouse at its height.
    GraphLog log2;
    log2.AddChannel(0, 0.0f, 5.0f, 1024);
    SessionRecord* s2 = log2.AddSession(100, [](int, int i) { return 100 + i; });
    ModelOn m2(log2, s2, 700, 300);
    const int code = m2.model.RawCodeAtY(120, 0);
    m2.model.ZoomChannelIn(0, 120);
    EXPECT_NEAR(m2.model.HeightOfCode(0, code), 120, 1);
    // At a sample: the sample's code stays at the height given.
    m2.model.ZoomChannelInAtSample(0, 200, 50);
    EXPECT_NEAR(m2.model.HeightOfCode(0, 150), 200, 1);

    // Zooming out to 1 always shows the whole range, wherever the mouse is.
    for (int h : {0, 150, 299}) {
        while (v.zoom > 1.0f) m.model.ZoomChannelOut(0, h);
        EXPECT_EQ(v.offset, 0.0f);
        EXPECT_FLOAT_EQ(v.visibleLow, 0.0f);
        EXPECT_FLOAT_EQ(v.visibleHigh, 5.0f);
        m.model.ZoomChannelIn(0, 280);
        m.model.ZoomChannelIn(0, 280);
    }
    // Zooming out near the top pins the view to the top of the range.
    while (v.zoom > 1.0f) m.model.ZoomChannelOut(0, 10);
    for (int k = 0; k < 3; ++k) m.model.ZoomChannelIn(0, 299);
    m.model.ZoomChannelOut(0, 0);
    EXPECT_LE(v.visibleHigh, 5.0f + 1e-5f);
}

// At zoom 4 the offset becomes the start offset plus dy / plotHeight / zoom: 0.1 + 120/300/4 =
// 0.2. It is clamped to 0..(1 - 1/zoom), which is 0..0.75. The call returns 0 when the offset does
// not change.
TEST(LogGraphModel, DragOffsetIsClampedAndReportsChange) {
    GraphLog log;
    log.AddChannel(0, 0.0f, 5.0f, 1024);
    SessionRecord* s = log.AddSession(2, [](int, int) { return 0; });
    ModelOn m(log, s);
    m.model.views[0].zoom = 4.0f;
    EXPECT_EQ(m.model.SetOffsetFromDrag(0.1f, 120, 300, 0), 1);
    EXPECT_FLOAT_EQ(m.model.views[0].offset, 0.2f);
    EXPECT_EQ(m.model.SetOffsetFromDrag(0.1f, 120, 300, 0), 0);
    EXPECT_EQ(m.model.SetOffsetFromDrag(0.1f, 100000, 300, 0), 1);
    EXPECT_FLOAT_EQ(m.model.views[0].offset, 0.75f);
    EXPECT_EQ(m.model.SetOffsetFromDrag(0.1f, -100000, 300, 0), 1);
    EXPECT_FLOAT_EQ(m.model.views[0].offset, 0.0f);
    EXPECT_EQ(m.model.SetOffsetFromDrag(0.1f, 5, 0, 0), 0);  // empty plot: no division

    // Re-placing for a clicked sample moves a zoomed view only, within its bounds.
    m.model.views[0].zoom = 1.0f;
    m.model.views[0].offset = 0.0f;
    // At zoom 1 the view already shows the whole range, so centring leaves the offset at 0.
    m.model.CentreChannelOnSample(0, 1);
    EXPECT_EQ(m.model.views[0].offset, 0.0f);
    // The session has only 2 samples, so index 99 reads sample 1. Code 1000 asks for an offset
    // past 0.75 and is clamped there. Code 512 centres at 0.5 minus half the visible span (1/4 /
    // 2), which gives 0.375.
    m.model.views[0].zoom = 4.0f;
    (*s->raw[0])[1] = 1000;
    m.model.CentreChannelOnSample(0, 99);  // clamped to the last sample
    EXPECT_FLOAT_EQ(m.model.views[0].offset, 0.75f);
    (*s->raw[0])[1] = 512;
    m.model.CentreChannelOnSample(0, 1);
    EXPECT_NEAR(m.model.views[0].offset, 0.5f - 0.125f, 2e-3);
    EXPECT_NEAR(m.model.views[0].visibleLow, 5.0f * 0.375f, 1e-2);
}

// The ratio returned is plot width divided by sample count. Zoom is the largest power of two not
// above that ratio, kept within 1..16. For 100 samples, 700/100 = 7 gives zoom 4; 10 samples give
// 70, which caps at 16. The stored viewScale is 81920 / zoom.
TEST(LogGraphModel, AttachFitsShortSessionsInPowersOfTwo) {
    struct Case {
        int samples;
        int width;
        float zoom;
        float ratio;
    };
    const Case cases[] = {
        {100, 700, 4.0f, 7.0f}, {10000, 700, 1.0f, 0.07f}, {10, 700, 16.0f, 70.0f}, {350, 700, 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        GraphLog log;
        log.AddChannel(0, 0.0f, 5.0f);
        SessionRecord* s = log.AddSession(c.samples, [](int, int) { return 0; });
        CLogGraphModel model(&log.doc, s, 0, 0);
        const GraphRect plot = Plot(c.width, 300);
        model.SetPlotRects(&plot, nullptr, nullptr);
        EXPECT_FLOAT_EQ(model.AttachSession(s, 1), c.ratio) << c.samples;
        EXPECT_EQ(model.timeZoom, c.zoom) << c.samples;
        EXPECT_EQ(s->viewScale, int(81920 / c.zoom));
        EXPECT_EQ(model.firstVisible, 0);
    }
}

// A stored viewScale maps back to 81920 / viewScale pixels per sample, rounded to a power of two
// and capped at 16; 20480 gives 4. The stored viewStart divided by 0.08192 gives the first visible
// index, clamped to 0..999 for 1000 samples.
TEST(LogGraphModel, AttachRestoresAStoredViewRoundedAndClamped) {
    struct Case {
        int viewScale;
        double viewStart;
        float zoom;
        int first;
    };
    const Case cases[] = {
        {20480, 0.08192 * 30, 4.0f, 30},    // a view the tools made
        {30000, 0.0, 2.0f, 0},               // 2.73 px per sample: nearest power of two
        {1000, 0.0, 16.0f, 0},               // beyond 16 px per sample
        {81920, 0.08192 * 5000, 1.0f, 999},  // start beyond the data
        {81920, -3.0, 1.0f, 0},
    };
    for (const Case& c : cases) {
        GraphLog log;
        log.AddChannel(0, 0.0f, 5.0f);
        SessionRecord* s = log.AddSession(1000, [](int, int) { return 0; });
        s->viewScale = c.viewScale;
        s->viewStart = c.viewStart;
        CLogGraphModel model(&log.doc, s, 0, 0);
        const GraphRect plot = Plot(700, 300);
        model.SetPlotRects(&plot, nullptr, nullptr);
        model.AttachSession(s, 1);
        EXPECT_EQ(model.timeZoom, c.zoom) << c.viewScale;
        EXPECT_EQ(model.firstVisible, c.first) << c.viewScale;
        // What is stored comes back.
        SessionRecord copy;
        // StoreViewInSession writes back the rounded zoom and the clamped start, not the values
        // that were read in.
        model.StoreViewInSession(&copy);
        EXPECT_EQ(copy.viewScale, int(81920 / c.zoom));
        EXPECT_NEAR(copy.viewStart, c.first * 0.08192, 1e-9);
    }
}

TEST(LogGraphModel, TimeZoomLimitsAndZoomOutKeepsDataInView) {
    GraphLog log;
    log.AddChannel(0, 0.0f, 5.0f);
    SessionRecord* s = log.AddSession(2000, [](int, int) { return 0; });
    ModelOn m(log, s, 500, 300);
    int steps = 0;
    while (m.model.TimeZoomIn()) ++steps;
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(m.model.timeZoom, 16.0f);

    m.model.timeZoom = 1.0f;
    m.model.firstVisible = 1800;
    EXPECT_EQ(m.model.TimeZoomOut(), 1);  // 0.5 px per sample: 1000 samples visible
    EXPECT_EQ(m.model.timeZoom, 0.5f);
    EXPECT_EQ(m.model.firstVisible, 2000 - 1 - 1000);
    EXPECT_EQ(m.model.TimeZoomOut(), 1);  // 0.25: the session fits
    EXPECT_EQ(m.model.firstVisible, 0);
    EXPECT_EQ(m.model.TimeZoomOut(), 0);  // fits and below 1: no further
}

// The grid step shrinks as the time zoom grows: 100 at 1/16 down to 0.2 at 16. Decimals are needed
// only once the step drops below 1.
TEST(LogGraphModel, TimeGridSteps) {
    struct Case {
        double zoom;
        double step;
        int decimals;
    };
    const Case cases[] = {
        {1.0 / 16, 100.0, 0}, {1.0 / 8, 50.0, 0}, {1.0 / 4, 20.0, 0}, {1.0 / 2, 10.0, 0}, {1.0, 5.0, 0},
        {2.0, 2.0, 0},        {4.0, 1.0, 0},      {8.0, 0.5, 1},      {16.0, 0.2, 1},
    };
    for (const Case& c : cases) {
        int decimals = -1;
        EXPECT_NEAR(TimeGridStep(c.zoom, &decimals), c.step, 1e-9) << c.zoom;
        EXPECT_EQ(decimals, c.decimals) << c.zoom;
    }
}

// Slots 0 and 1 draw at the same height, and the hit goes to slot 0. Slot 2 is hidden, so it is
// never returned even when it lies directly under the probe. The tolerance is 5 pixels each way: a
// probe 6 pixels off finds nothing.
TEST(LogGraphModel, HitTestFindsTracesWithinFivePixelsLowerSlotWinsTies) {
    GraphLog log;
    log.AddChannel(0, 0.0f, 5.0f, 1024);
    log.AddChannel(1, 0.0f, 5.0f, 1024);
    log.AddChannel(2, 0.0f, 5.0f, 1024);
    log.doc.Analog(2)->visible = 0;
    // Slot 0 flat at height 150 (code 512), slot 1 flat at height 150 too;
    // slot 2 (hidden) right on the probe.
    SessionRecord* s = log.AddSession(200, [](int slot, int) { return slot == 2 ? 700 : 512; });
    ModelOn m(log, s, 400, 300);
    const int h = m.model.HeightOfCode(0, 512);
    struct Case {
        int x, dh, slot;
    };
    const Case cases[] = {
        {50, 0, 0}, {50, 5, 0}, {50, 6, -1}, {50, -6, -1}, {50, -5, 0},
        {205, 0, -1},  // beyond the data: nothing
    };
    for (const Case& c : cases) EXPECT_EQ(m.model.HitTestTrace(c.x, h + c.dh), c.slot) << c.x << "," << c.dh;

    // A rising trace: the distance is taken from the line through neighbours.
    GraphLog log2;
    log2.AddChannel(3, 0.0f, 5.0f, 1024);
    SessionRecord* s2 = log2.AddSession(100, [](int, int i) { return i * 40; });
    ModelOn m2(log2, s2, 400, 300);
    // At time zoom 4, x = 42 falls between the columns of samples 10 and 11 (x = 40 and 44). Those
    // samples hold codes 400 and 440, and the midpoint of their heights lies on the drawn segment.
    m2.model.timeZoom = 4.0f;
    const int h10 = m2.model.HeightOfCode(3, 400);
    const int h11 = m2.model.HeightOfCode(3, 440);
    const double mid = (h10 + h11) / 2.0;
    EXPECT_LT(m2.model.DistanceToTrace(3, 42, int(mid)), 1.0);
    EXPECT_GT(m2.model.DistanceToTrace(3, 42, int(mid) + 20), 5.0);
    EXPECT_EQ(m2.model.HitTestTrace(42, int(mid) + 20), -1);
    // x = 396 is the column of sample 99, the last of 100 samples, and gives kNoTrace.
    EXPECT_EQ(m2.model.DistanceToTrace(3, 99 * 4, 0), CLogGraphModel::kNoTrace);
}

// A zero-sized plot with an empty session: attach returns ratio 0 and all heights stay 0.
// ZoomChannelInAtSample returns 3, and placing code 512 sets the offset to 0.5 without needing a
// plot height.
TEST(LogGraphModel, EmptyPlotAndEmptySessionDivideByNothing) {
    GraphLog log;
    log.AddChannel(0, 0.0f, 5.0f);
    SessionRecord* s = log.AddSession(0, [](int, int) { return 0; });
    CLogGraphModel model(&log.doc, s, 0, 0);
    const GraphRect plot = Plot(0, 0);
    model.SetPlotRects(&plot, nullptr, nullptr);
    EXPECT_EQ(model.AttachSession(s, 1), 0.0f);
    EXPECT_EQ(model.views[0].heights[1023], 0);
    EXPECT_EQ(model.ValueToHeight(2.0f, 0, nullptr), 0);
    EXPECT_EQ(model.HitTestTrace(10, 10), -1);
    EXPECT_EQ(model.ZoomChannelInAtSample(0, 0, 5), 3);
    model.PlacePositionAtHeight(512, 10, 0);
    EXPECT_FLOAT_EQ(model.views[0].offset, 0.5f);
}

// With a 400-pixel client and a 13-pixel label height, the bottom 33 pixels are reserved. A
// 13-pixel time-label band sits at 367..380 and a 20-pixel comment band at 380..400. The height
// tables are rebuilt for the 367-pixel plot.
TEST(LogGraphModel, LayoutSplitsClientIntoPlotLabelsAndComments) {
    GraphLog log;
    log.AddChannel(0, 0.0f, 5.0f);
    CLogGraphModel model(&log.doc, nullptr, 0, 0);
    const GraphRect client{0, 0, 640, 400};
    model.LayoutForClient(13, &client, nullptr);
    EXPECT_EQ(model.plotRect.bottom, 400 - 33);
    EXPECT_EQ(model.timeLabelBand.top, 367);
    EXPECT_EQ(model.timeLabelBand.bottom, 380);
    EXPECT_EQ(model.commentBand.top, 380);
    EXPECT_EQ(model.commentBand.bottom, 400);
    EXPECT_EQ(model.views[0].heights[1023], int(367.0 * 1023 / 1024));
}
