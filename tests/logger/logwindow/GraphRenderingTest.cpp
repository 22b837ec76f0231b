#include "settings/LayoutHelpers.h"
#include "logwindow/GraphPens.h"
#include "logwindow/LogGraphModel.h"

#include "GraphFixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tq;
using tq::test::GraphLog;

namespace {

const QRgb kUnpainted = qRgb(255, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kGrid = qRgb(230, 230, 230);
const QRgb kSelection = qRgb(214, 255, 193);

// Draws the graph of a model into an image a little larger than the plot.
struct Canvas {
    explicit Canvas(CLogGraphModel& m) : image(m.plotRect.right + 20, m.plotRect.bottom + 20, QImage::Format_RGB32) {
        image.fill(kUnpainted);
        QPainter p(&image);
        m.DrawGraph(&p);
    }
    QRgb At(int x, int y) const { return image.pixel(x, y); }
    bool ColumnHas(int x, QRgb c) const {
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) == c) return true;
        return false;
    }
    QImage image;
};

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
    int RowOf(int code) const { return model->plotRect.bottom - model->HeightOfCode(0, code); }
    GraphLog log;
    SessionRecord* session;
    std::unique_ptr<CLogGraphModel> model;
};

} // namespace

TEST(GraphRendering, TraceLiesAtItsHeightAndOnlyInsideThePlot) {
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
    Canvas hover(*s.model);
    int rows = 0;
    for (int y = row - 2; y <= row + 2; ++y) rows += hover.At(100, y) == kRed;
    EXPECT_EQ(rows, 2);
}

TEST(GraphRendering, GridAndSelectionColours) {
    Scene s(1000, [](int, int) { return 0; });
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
    Scene s(200, [](int, int) { return 0; });
    for (int i = 150; i < 200; ++i) s.session->flags[size_t(i)] = int16_t(kSampleSelected);
    Canvas c(*s.model);
    EXPECT_EQ(c.At(199, 5), kSelection);
    EXPECT_NE(c.At(200, 5), kSelection);
    EXPECT_NE(c.At(300, 5), kSelection);
}

TEST(GraphRendering, PlayCursorOnlyOnScreen) {
    Scene s(1000, [](int, int) { return 0; });
    s.model->playCursorShown = 1;
    s.model->playCursorSample = 50;
    Canvas screen(*s.model);
    EXPECT_EQ(screen.At(50, 1), kRed);
    EXPECT_EQ(screen.At(50, 150), kRed);
    EXPECT_EQ(screen.At(50, 0), kWhite);
    s.model->printing = 1;
    Canvas print(*s.model);
    EXPECT_FALSE(print.ColumnHas(50, kRed));
    EXPECT_EQ(print.At(0, 100), qRgb(0, 0, 0));  // printed plots carry axes
}

TEST(GraphRendering, QuarterPixelPerSampleAveragesEachColumn) {
    // Column c holds samples 4c..4c+3: all code 100 in even columns, 500 in odd ones.
    Scene s(1600, [](int, int i) { return (i / 4) % 2 == 0 ? 100 : 500; });
    s.model->timeZoom = 0.25f;
    // A column mixing two codes shows their mean.
    for (int i = 4 * 20; i < 4 * 21; i += 2) (*s.session->raw[0])[size_t(i)] = 900;
    Canvas c(*s.model);
    EXPECT_EQ(c.At(10, s.RowOf(100)), kRed);
    EXPECT_EQ(c.At(11, s.RowOf(500)), kRed);
    const int mean = (s.RowOf(100) + s.RowOf(900)) / 2;
    EXPECT_EQ(c.At(20, mean), kRed);
    EXPECT_NE(c.At(20, s.RowOf(900)), kRed);
    EXPECT_GT(s.model->drawCounter, 1599);  // one step per sample
}

TEST(GraphRendering, OverlayDrawsSelectedRunsOnly) {
    Scene s(400, [](int, int) { return 100; });
    s.log.doc.Analog(0)->color[1] = 0;
    std::array<bool, kSessionSlots> used{};
    used[0] = true;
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
    EXPECT_GT(painted, 5);
    EXPECT_NE(c.At(60, row), kRed);
    EXPECT_NE(c.At(5, row), kRed);
    EXPECT_NE(c.At(100, row), kRed);
}

TEST(GraphRendering, EmptySessionAndEmptyPlotDrawNothingHarmful) {
    Scene empty(0, [](int, int) { return 0; });
    Canvas c(*empty.model);
    EXPECT_FALSE(c.ColumnHas(100, kRed));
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
    const Case cases[] = {
        {65.0, 1, false, "1:5.0"}, {59.5, 1, false, "59.5"}, {120.0, 0, false, "2:0"},
        {65.0, 1, true, "65.0"},   {0.0, 0, false, "0"},
    };
    for (const Case& c : cases) {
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

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    CreateGraphPens();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    DeleteGraphPens();
    return rc;
}
