/*
 * Tests draw a log graph model into a QImage with QPainter and judge the result by pixel colour:
 * where a trace lies and where it is clipped, hover width, grid and selection colours, the play
 * cursor on screen and in print, column averaging, clamping of out-of-range codes, overlays, empty
 * inputs, time labels and monochrome marks. Two scenes help here. Scene holds one red channel in a
 * plot at the origin, and Graph holds six coloured channels in an inset plot. The later tests
 * check that the span rasterizer matches the painter pixel for pixel, both for whole drawings and
 * for frames drawn one after another into a kept image. main creates the Qt application and the
 * graph pens around all tests.
 */
#include "settings/LayoutHelpers.h"
#include "logwindow/GraphPens.h"
#include "logwindow/LogGraphModel.h"
#include "logwindow/TraceSpans.h"

#include "GraphFixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using namespace tq;
using tq::test::GraphLog;

namespace {

// This magenta background marks pixels the drawing never touched, which shows clipping and drawing
// that stopped early.
const QRgb kUnpainted = qRgb(255, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
// Grid and selection colours are the exact values the drawing is expected to produce.
const QRgb kGrid = qRgb(230, 230, 230);
const QRgb kSelection = qRgb(214, 255, 193);

// Draws the graph of a model into an image a little larger than the plot.
struct Canvas {
    // The image is 20 pixels larger than the plot on both axes, so pixels just past the plot's
    // right and bottom edges can be checked as unpainted.
    explicit Canvas(CLogGraphModel& m) : image(m.plotRect.right + 20, m.plotRect.bottom + 20, QImage::Format_RGB32) {
        image.fill(kUnpainted);
        QPainter p(&image);
        m.DrawGraph(&p);
    }
    QRgb At(int x, int y) const { return image.pixel(x, y); }
    // Scans the whole height of one column for a colour.
    bool ColumnHas(int x, QRgb c) const {
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) == c) return true;
        return false;
    }
    QImage image;
};

// One red channel in slot 0 maps codes 0..1023 onto 0..5. The session holds n samples from code,
// and the plot rectangle starts at the origin. The session is attached after the plot rectangles
// are set.
struct Scene {
    explicit Scene(int n, const std::function<int(int, int)>& code, int width = 400, int height = 300)
        : session(nullptr) {
        log.AddChannel(0, 0.0f, 5.0f, 1024, 255, 0, 0);
        session = log.AddSession(n, code);
        model = std::make_unique<CLogGraphModel>(&log.doc, session, 0, 0);
        const GraphRect plot{0, 0, width, height};
        model->SetPlotRects(&plot, nullptr, nullptr);
        model->AttachSession(session, 0);
    }
    // Converts a code to an image row. Image y grows downward, so the row is the plot's bottom
    // minus the code's height.
    int RowOf(int code) const { return model->plotRect.bottom - model->HeightOfCode(0, code); }
    GraphLog log;
    SessionRecord* session;
    std::unique_ptr<CLogGraphModel> model;
};

} // namespace

TEST(GraphRendering, TraceLiesAtItsHeightAndOnlyInsideThePlot) {
    // A constant code of 700 across 1000 samples, one per pixel, must give a one-pixel line across
    // the full 400-pixel width.
    Scene s(1000, [](int, int) { return 700; });
    const int row = s.RowOf(700);
    Canvas c(*s.model);
    for (int x : {0, 1, 57, 200, 399}) {
        EXPECT_EQ(c.At(x, row), kRed) << x;
        EXPECT_NE(c.At(x, row - 1), kRed) << x;
        EXPECT_NE(c.At(x, row + 1), kRed) << x;
    }
    EXPECT_EQ(c.At(405, row), kUnpainted);  // clipped to the plot
    EXPECT_EQ(c.At(405, 5), kUnpainted);

    // The hovered trace is two pixels wide.
    s.model->hoverChannel = 0;
    // With channel 0 hovered, exactly two of the five rows around the trace are red.
    Canvas hover(*s.model);
    int rows = 0;
    for (int y = row - 2; y <= row + 2; ++y) rows += hover.At(100, y) == kRed;
    EXPECT_EQ(rows, 2);
}

TEST(GraphRendering, GridAndSelectionColours) {
    Scene s(1000, [](int, int) { return 0; });
    // Samples 100..149 are selected. At one pixel per sample, columns 100..149 take the selection
    // colour. Row 5 lies clear of the code-0 trace at the bottom.
    for (int i = 100; i < 150; ++i) s.session->flags[size_t(i)] = int16_t(kSampleSelected);
    Canvas c(*s.model);
    const int probeRow = 5;
    EXPECT_EQ(c.At(99, probeRow), kWhite);
    EXPECT_EQ(c.At(100, probeRow), kSelection);
    EXPECT_EQ(c.At(149, probeRow), kSelection);
    EXPECT_EQ(c.At(150, probeRow), kWhite);
    // Time lines every half step: 2.5 s = 30.5 samples at one pixel per sample.
    EXPECT_EQ(c.At(30, probeRow), kGrid);
    EXPECT_EQ(c.At(61, probeRow), kGrid);
    EXPECT_EQ(c.At(31, probeRow), kWhite);
    // Value lines of the current channel: 0.5 V apart, 30 pixels on a 300-pixel plot.
    EXPECT_EQ(c.At(250, 300 - 30), kGrid);
    EXPECT_EQ(c.At(250, 300 - 60), kGrid);
    EXPECT_EQ(c.At(250, 300 - 45), kWhite);
}

TEST(GraphRendering, SelectionRunningOffTheDataStopsWhereTheDataEnd) {
    // Only 200 samples exist. The selection ends at column 199 even though the plot is 400 wide.
    Scene s(200, [](int, int) { return 0; });
    for (int i = 150; i < 200; ++i) s.session->flags[size_t(i)] = int16_t(kSampleSelected);
    Canvas c(*s.model);
    EXPECT_EQ(c.At(199, 5), kSelection);
    EXPECT_NE(c.At(200, 5), kSelection);
    EXPECT_NE(c.At(300, 5), kSelection);
}

TEST(GraphRendering, PlayCursorOnlyOnScreen) {
    Scene s(1000, [](int, int) { return 0; });
    // The cursor at sample 50 draws a red column from row 1 down. Row 0 stays white.
    s.model->playCursorShown = 1;
    s.model->playCursorSample = 50;
    Canvas screen(*s.model);
    EXPECT_EQ(screen.At(50, 1), kRed);
    EXPECT_EQ(screen.At(50, 150), kRed);
    EXPECT_EQ(screen.At(50, 0), kWhite);
    // When printing, the play cursor is left out, and x=0 carries the black axis.
    s.model->printing = 1;
    Canvas print(*s.model);
    EXPECT_FALSE(print.ColumnHas(50, kRed));
    EXPECT_EQ(print.At(0, 100), qRgb(0, 0, 0));  // printed plots carry axes
}

TEST(GraphRendering, QuarterPixelPerSampleAveragesEachColumn) {
    // Column c holds samples 4c..4c+3: all code 100 in even columns, 500 in odd ones.
    Scene s(1600, [](int, int i) { return (i / 4) % 2 == 0 ? 100 : 500; });
    // A zoom of 0.25 puts four samples in each pixel column.
    s.model->timeZoom = 0.25f;
    // A column mixing two codes shows their mean.
    for (int i = 4 * 20; i < 4 * 21; i += 2) (*s.session->raw[0])[size_t(i)] = 900;
    Canvas c(*s.model);
    EXPECT_EQ(c.At(10, s.RowOf(100)), kRed);
    EXPECT_EQ(c.At(11, s.RowOf(500)), kRed);
    // Column 20 holds 900, 100, 900, 100, whose mean is code 500. That row sits midway between the
    // rows of 100 and 900, because heights are linear in the code.
    const int mean = (s.RowOf(100) + s.RowOf(900)) / 2;
    EXPECT_EQ(c.At(20, mean), kRed);
    EXPECT_NE(c.At(20, s.RowOf(900)), kRed);
    // 1600 samples means more than 1599 drawing steps.
    EXPECT_GT(s.model->drawCounter, 1599);  // one step per sample
}

TEST(GraphRendering, CodesOutsideTheRangeDrawAtItsEnds) {
    // Columns of four samples, below the range and above it in turn, drawn as the range's ends.
    Scene outside(1600, [](int, int i) { return (i / 4) % 2 == 0 ? -300 : 5000; });
    Scene ends(1600, [](int, int i) { return (i / 4) % 2 == 0 ? 0 : 1023; });
    for (const float zoom : {0.25f, 1.0f}) {
        outside.model->timeZoom = ends.model->timeZoom = zoom;
        // Clamped and end-of-range codes must give identical images at both four samples per
        // column and one.
        EXPECT_TRUE(Canvas(*outside.model).image == Canvas(*ends.model).image) << zoom;
    }
}

TEST(GraphRendering, OverlayDrawsSelectedRunsOnly) {
    Scene s(400, [](int, int) { return 100; });
    s.log.doc.Analog(0)->color[1] = 0;
    std::array<bool, kSessionSlots> used{};
    used[0] = true;
    // The overlay session uses only slot 0, with all 400 samples at code 800.
    s.session->overlay = NewDetachedSession(used, 400);
    SessionRecord* o = s.session->overlay.get();
    o->count = o->displayed = 400;
    for (int i = 0; i < 400; ++i) (*o->raw[0])[size_t(i)] = 800;
    for (int i = 10; i < 40; ++i) o->flags[size_t(i)] = int16_t(kSampleSelected);
    o->flags[60] = int16_t(kSampleSelected);  // a run of one sample: nothing to draw
    Canvas c(*s.model);
    const int row = s.RowOf(800);
    int painted = 0;
    for (int x = 10; x < 40; ++x) painted += c.At(x, row) == kRed;
    // Selected overlay samples 10..39 draw at row 800 in at least a few columns. Unselected
    // columns 5 and 100 do not.
    EXPECT_GT(painted, 5);
    EXPECT_NE(c.At(60, row), kRed);
    EXPECT_NE(c.At(5, row), kRed);
    EXPECT_NE(c.At(100, row), kRed);
}

TEST(GraphRendering, EmptySessionAndEmptyPlotDrawNothingHarmful) {
    // A session with no samples draws no trace.
    Scene empty(0, [](int, int) { return 0; });
    Canvas c(*empty.model);
    EXPECT_FALSE(c.ColumnHas(100, kRed));
    // A zero-sized plot paints no pixel at all, not even background.
    Scene flat(10, [](int, int) { return 0; }, 0, 0);
    Canvas none(*flat.model);
    EXPECT_EQ(none.At(5, 5), kUnpainted);
}

TEST(GraphRendering, TimeLabelTexts) {
    struct Case {
        double t;
        int decimals;
        bool secondsOnly;
        const char* text;
    };
    // Under 60 s only seconds are shown. Beyond that, minutes and two-digit seconds are shown.
    // With 1 decimal, 119.96 rounds to 2:00.0, so the carry reaches the minutes. The secondsOnly
    // flag keeps 65 s as "65.0".
    const Case cases[] = {
        {65.0, 1, false, "1:05.0"}, {65.0, 0, false, "1:05"},  {3005.0, 2, false, "50:05.00"},
        {119.96, 1, false, "2:00.0"}, {59.5, 1, false, "59.5"}, {120.0, 0, false, "2:00"},
        {65.0, 1, true, "65.0"},    {0.0, 0, false, "0"},
    };
    for (const Case& c : cases) {
        // secondsOnlyTime is a global read by FormatTimeLabel. It is reset after the loop so the
        // tests that follow see the default.
        secondsOnlyTime = c.secondsOnly;
        EXPECT_EQ(CLogGraphModel::FormatTimeLabel(c.t, c.decimals), c.text);
    }
    secondsOnlyTime = false;
}

TEST(GraphRendering, MonochromeSlotFiveCarriesCrossMarks) {
    GraphLog log;
    log.AddChannel(0, 0.0f, 5.0f);
    log.AddChannel(5, 0.0f, 5.0f);
    SessionRecord* session = log.AddSession(400, [](int slot, int) { return slot == 0 ? 200 : 800; });
    // Built with 1 as the third argument, the slot-5 trace carries black diagonal marks around
    // column 32, three pixels to each side. The slot-0 trace at the same column does not.
    CLogGraphModel m(&log.doc, session, 1, 0);
    const GraphRect plot{0, 0, 400, 300};
    m.SetPlotRects(&plot, nullptr, nullptr);
    m.AttachSession(session, 0);
    Canvas c(m);
    const int row5 = 300 - m.HeightOfCode(5, 800);
    const int row0 = 300 - m.HeightOfCode(0, 200);
    const QRgb black = qRgb(0, 0, 0);
    EXPECT_EQ(c.At(32 + 3, row5 + 3), black);
    EXPECT_EQ(c.At(32 - 3, row5 - 3), black);
    EXPECT_NE(c.At(32 + 3, row0 + 3), black);
}

// ---------------------------------------------------------------- spans against the painter

namespace {

// Draws in the chosen raster mode, then puts the model back to Spans, so that a model used after
// this call draws in span mode again.
QImage DrawWith(CLogGraphModel& m, TraceRaster raster) {
    m.traceRaster = raster;
    QImage image(m.plotRect.right + 12, m.plotRect.bottom + 9, QImage::Format_RGB32);
    image.fill(kUnpainted);
    QPainter p(&image);
    m.DrawGraph(&p);
    p.end();
    m.traceRaster = TraceRaster::Spans;
    return image;
}

// Both images must be the same size. Each pixel whose colour differs counts once.
int CountDiffering(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Pixels of the drawing in a trace colour (neither background nor grid).
int CountTracePixels(const QImage& a) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb c = a.pixel(x, y);
            // Background, white, grid and selection pixels are left out. What remains is trace
            // ink.
            n += c != kUnpainted && c != kWhite && c != kGrid && c != kSelection;
        }
    return n;
}

// Six traces in six colours over a plot set in from the image's edges.
struct Graph {
    // Six channels in slots 0..5, each with a colour derived from its slot. The plot starts at (7,
    // 4) and is 500×240, so columns left of x=7 must stay untouched.
    Graph(int n, const std::function<int(int, int)>& code, float timeZoom) {
        for (int slot = 0; slot < 6; ++slot)
            log.AddChannel(slot, 0.0f, 5.0f, 1024, uint8_t(40 * slot), uint8_t(200 - 30 * slot), uint8_t(slot * 17));
        session = log.AddSession(n, code);
        model = std::make_unique<CLogGraphModel>(&log.doc, session, 0, 0);
        const GraphRect plot{7, 4, 7 + 500, 4 + 240};
        model->SetPlotRects(&plot, nullptr, nullptr);
        model->AttachSession(session, 0);
        model->timeZoom = timeZoom;
    }
    GraphLog log;
    SessionRecord* session = nullptr;
    std::unique_ptr<CLogGraphModel> model;
};

int Busy(int slot, int i) {
    // A fast sine whose period grows with the slot (13 samples for slot 0), plus a small jitter of
    // -4..4. Codes stay roughly within 8..1016, so every column holds steep segments.
    return int(512 + 500 * std::sin(6.283185 * i / (13.0 + 7 * slot) + slot) + ((i * 7919 + slot) % 9) - 4);
}
// Slow sines with periods of 900 samples and up: nearly flat lines.
int Smooth(int slot, int i) { return int(512 + 300 * std::sin(6.283185 * i / (900.0 + 300 * slot) + slot)); }

} // namespace

TEST(GraphRendering, SpansDrawThePaintersTraces) {
    struct Case {
        const char* name;
        std::function<int(int, int)> code;
        float timeZoom;
        std::function<void(Graph&)> setUp;
    };
    const auto none = [](Graph&) {};
    const Case cases[] = {
        {"busy, eight samples a column", Busy, 0.125f, none},
        {"busy, one sample a column", Busy, 1.0f, none},
        {"smooth, four columns a sample", Smooth, 4.0f, none},
        {"smooth, zoomed past the plot's edges", Smooth, 1.0f,
         [](Graph& g) {
             // Zooming channel 2 in three times pushes its trace past the plot's top and bottom,
             // so clipping is exercised.
             for (int k = 0; k < 3; ++k) g.model->ZoomChannelIn(2, 120);
         }},
        {"selection", Busy, 0.5f,
         [](Graph& g) {
             for (int i = 100; i < 400; ++i) g.session->flags[size_t(i)] = int16_t(kSampleSelected);
         }},
        {"overlay and a hovered trace among the spans", Smooth, 1.0f,
         [](Graph& g) {
             std::array<bool, kSessionSlots> used{};
             for (int slot = 0; slot < 6; ++slot) used[size_t(slot)] = true;
             g.session->overlay = NewDetachedSession(used, 4000);
             SessionRecord* o = g.session->overlay.get();
             o->count = o->displayed = 4000;
             for (int slot = 0; slot < 6; ++slot)
                 for (int i = 0; i < 4000; ++i) (*o->raw[size_t(slot)])[size_t(i)] = int16_t(Busy(slot, i));
             for (int i = 50; i < 300; ++i) o->flags[size_t(i)] = int16_t(kSampleSelected);
             g.model->hoverChannel = 3;
         }},
    };
    for (const Case& c : cases) {
        Graph g(4000, c.code, c.timeZoom);
        c.setUp(g);
        const QImage spans = DrawWith(*g.model, TraceRaster::Spans);
        const QImage painter = DrawWith(*g.model, TraceRaster::Painter);
        // More than 2000 trace pixels are required, so a near-empty drawing cannot pass.
        const int traced = CountTracePixels(painter);
        const int differing = CountDiffering(spans, painter);
        EXPECT_GT(traced, 2000) << c.name;
        // Only where a line leaves the image the painter first cuts it to the
        // image, which can move its last pixels by one.
        EXPECT_LE(differing, 12) << c.name << ": " << differing << " of " << traced;
        // Prints the count of differing pixels next to the total for each case.
        std::printf("%s: %d of %d pixels differ\n", c.name, differing, traced);
        // Column 3 lies left of the plot's edge at x=7.
        EXPECT_EQ(spans.pixel(3, 100), kUnpainted) << c.name;  // nothing left of the plot
    }
}

// A live view drawn frame after frame into one image (the kept plot scrolled
// and its new columns drawn) shows what a whole drawing of each frame shows.
TEST(GraphRendering, LiveFramesMatchWholeDrawings) {
    struct Step {
        int moveBy;    // samples the view moves on
        int newSamples;
        std::function<void(Graph&)> change;  // something else that changes before the frame
    };
    struct Case {
        const char* name;
        float timeZoom;
        std::vector<Step> steps;
    };
    const auto same = [](Graph&) {};
    const Case cases[] = {
        {"moving on a sample a frame", 1.0f, {{1, 1, same}, {1, 1, same}, {1, 0, same}, {3, 2, same}}},
        {"filling the plot, then jumping on", 1.0f, {{0, 1, same}, {0, 1, same}, {0, 7, same}, {60, 1, same}, {0, 1, same}}},
        {"four columns a sample", 4.0f, {{0, 1, same}, {1, 1, same}, {2, 1, same}}},
        {"two samples a column, and half a column", 0.5f, {{2, 2, same}, {0, 1, same}, {1, 1, same}, {2, 2, same}}},
        {"a shown sample selected, edited, a channel zoomed", 1.0f,
         {{1, 1,
           [](Graph& g) {
               for (int i = 30; i < 60; ++i) g.session->flags[size_t(i)] = int16_t(kSampleSelected);
           }},
          {1, 1, [](Graph& g) { (*g.session->raw[2])[100] = 1000; }},
          {1, 1, [](Graph& g) { g.model->ZoomChannelIn(4, 100); }},
          {1, 1, [](Graph& g) { g.log.doc.Analog(1)->color[0] = 7; }},
          {1, 1, [](Graph& g) { g.log.doc.Analog(3)->visible = false; }}}},
    };
    for (const Case& c : cases) {
        Graph g(4000, Busy, c.timeZoom);
        // Only 300 of the 4000 samples count, as while recording. Each step adds more.
        g.session->count = g.session->displayed = 300;  // still recording: more samples come in
        g.model->firstVisible = 10;
        // The live image is filled once and kept across frames, so each frame must bring the kept
        // plot up to date. Any leftover pixel shows up as a difference.
        QImage live(g.model->plotRect.right + 12, g.model->plotRect.bottom + 9, QImage::Format_RGB32);
        live.fill(kUnpainted);
        int frame = 0;
        for (const Step& step : c.steps) {
            g.model->firstVisible += step.moveBy;
            g.session->count = g.session->displayed = g.session->count + step.newSamples;
            step.change(g);
            {
                QPainter p(&live);
                g.model->DrawGraph(&p);
            }
            const QImage whole = DrawWith(*g.model, TraceRaster::Painter);
            // Every frame must match a fresh painter drawing of the same state exactly.
            EXPECT_EQ(CountDiffering(live, whole), 0) << c.name << ", frame " << frame;
            ++frame;
        }
    }
}

// Random polylines, steep and flat, crossing and leaving the clip: the span
// writer puts down the painter's pixels.
TEST(GraphRendering, SpanWriterMatchesThePaintersCosmeticPen) {
    // A fixed seed makes the 600 random polylines the same on every run.
    std::mt19937 rng(11);
    const QRect clip(3, 3, 70, 50);
    int differing = 0, drawn = 0;
    for (int k = 0; k < 600; ++k) {
        std::vector<QPoint> pts;
        const int n = 2 + int(rng() % 12);
        for (int i = 0; i < n; ++i)
            pts.push_back(k % 2 ? QPoint(int(rng() % 80), int(rng() % 60)) : QPoint(5 + 3 * i, int(rng() % 60)));
        QImage ref(80, 60, QImage::Format_RGB32), ours(80, 60, QImage::Format_RGB32);
        ref.fill(kWhite);
        ours.fill(kWhite);
        {
            QPainter p(&ref);
            p.setClipRect(clip);
            QPen pen(QColor(255, 0, 0));
            pen.setCosmetic(true);
            p.setPen(pen);
            p.drawPolyline(pts.data(), n);
        }
        TraceSpanWriter w(ours, clip);
        // Two of every three polylines go through DrawPolyline. The rest are added, up to 40 times
        // over, and drawn together by Flush.
        if (k % 3) {
            w.DrawPolyline(pts.data(), n, kRed);
        } else {
            // Kept and drawn by bands; many times over, the band is turned on its side.
            for (int again = 0; again < (k % 2 ? 1 : 40); ++again) w.AddPolyline(pts.data(), n, kRed);
            w.Flush();
        }
        differing += CountDiffering(ref, ours);
        drawn += CountTracePixels(ref);
    }
    EXPECT_GT(drawn, 20000);
    // Over more than 20000 reference pixels, not one may differ.
    EXPECT_EQ(differing, 0);
}

int main(int argc, char** argv) {
    // A QGuiApplication is created before any painting. The graph pens are created before the
    // tests run and deleted after them.
    QGuiApplication app(argc, argv);
    CreateGraphPens();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    DeleteGraphPens();
    return rc;
}
