// Bit rows, value scales, marker lines, label boxes and notes drawn into images.
#include "logwindow/panes/NoteRecord.h"
#include "logwindow/panes/PaneDrawing.h"

#include "../GraphFixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

using namespace tq;
using tq::test::GraphLog;

namespace {

// The colour the bit runs are drawn in, as every bit-strip check below expects.
const QRgb kGrey = qRgb(150, 150, 150);
const QRgb kWhite = qRgb(255, 255, 255);

// Two analog channels: channel 0 ranges over 0..5 and channel 1 over 0..5000. The session gives
// every slot the value i % 1024 at sample i. The model's plot is 400 by 300 with a 20 pixel
// comment band below it.
struct Scene {
    explicit Scene(int n = 400) {
        log.AddChannel(0, 0.0f, 5.0f);
        log.AddChannel(1, 0.0f, 5000.0f, 1024, 0, 0, 255);
        session = log.AddSession(n, [](int, int i) { return i % 1024; });
        model = std::make_unique<CLogGraphModel>(&log.doc, session, 0, 0);
        const GraphRect plot{0, 0, 400, 300};
        model->SetPlotRects(&plot, nullptr, nullptr);
        model->AttachSession(session, 0);
        model->commentBand = GraphRect{0, 300, 400, 320};
    }
    // A channel placed with visible false takes no row in the strip.
    void AddBit(int bit, const char* name, bool visible = true) {
        auto c = std::make_unique<CChannel>(bit, false, false, 1.0f);
        c->name = name;
        c->visible = visible;
        log.doc.PlaceBit(bit, std::move(c));
    }
    // Each call starts from a fresh white image, so pixels from an earlier drawing never carry
    // over.
    QImage Draw(int w, int h, const std::function<void(QPainter&)>& f) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(kWhite);
        QPainter p(&img);
        f(p);
        return img;
    }
    GraphLog log;
    SessionRecord* session = nullptr;
    std::unique_ptr<CLogGraphModel> model;
};

// Scans the half-open span [x0, x1) of one pixel row for an exact colour.
bool RowHas(const QImage& img, int y, int x0, int x1, QRgb c) {
    for (int x = x0; x < x1; ++x)
        if (img.pixel(x, y) == c) return true;
    return false;
}

} // namespace

// The runs are read at one pixel per sample: x0 + 15 falls in bit 0's run on samples 10..19 and x0
// + 35 in bit 3's run on samples 30..39. The hidden bit 1 takes no row, so bit 3 sits directly
// above bit 0.
TEST(BitStrip, RowsStackFromTheBottomAndScroll) {
    Scene s;
    s.AddBit(0, "Launch");
    s.AddBit(1, "Hidden", false);
    s.AddBit(3, "Shift");
    for (int i = 10; i < 20; ++i) s.session->bitMasks[size_t(i)] |= 1u;
    for (int i = 30; i < 40; ++i) s.session->bitMasks[size_t(i)] |= 8u;
    const GraphRect area{0, 0, 300, 40};
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter pp(&probe);
    // The row height depends on the font, so it is measured with a painter on a one-pixel image
    // and that painter is ended before drawing.
    const int h = BitRowHeight(*s.model, &pp);
    pp.end();
    // The names fill a 40 pixel column that ends in the separating line at x = 40, and the runs
    // begin 2 pixels after it.
    const int x0 = 40 + 2;
    // The middle of the bottom row; with a 40 pixel strip and h = 13 this is (27 + 40) / 2 = 33.
    const int mid0 = (40 - h + 40) / 2;

    QImage img = s.Draw(300, 40, [&](QPainter& p) { DrawBitStrip(*s.model, &p, area, 40, 0); });
    EXPECT_EQ(img.pixel(x0 + 15, mid0 - 3), kGrey);       // first visible bit channel lowest
    EXPECT_NE(img.pixel(x0 + 35, mid0 - 3), kGrey);
    EXPECT_EQ(img.pixel(x0 + 35, mid0 - h - 3), kGrey);   // bit 3 right above it
    EXPECT_NE(img.pixel(x0 + 15, mid0 - h - 3), kGrey);
    int inked = 0;  // the names stand left of the rows
    for (int y = 40 - 2 * h; y < 40; ++y)
        for (int x = 0; x < 38; ++x) inked += img.pixel(x, y) != kWhite;
    EXPECT_GT(inked, 10);
    EXPECT_EQ(img.pixel(40, 5), qRgb(0, 0, 0));  // the separating line

    // Scrolled by one row: bit 0 is below the strip and not drawn, bit 3 lies lowest.
    img = s.Draw(300, 40, [&](QPainter& p) { DrawBitStrip(*s.model, &p, area, 40, h); });
    EXPECT_EQ(img.pixel(x0 + 35, mid0 - 3), kGrey);
    EXPECT_NE(img.pixel(x0 + 15, mid0 - 3), kGrey);
}

// The first shown sample is drawn at x0 and the last of the 50 at x0 + 49 * 4 = 238. A run still
// on there must end at 238 even though the strip goes on to 300.
TEST(BitStrip, RunOnAtTheLastSampleEndsWithTheData) {
    // 50 samples shown of a session that goes on (a recording), 4 pixels a
    // sample: the run that is still on at the last one ends there, where the
    // traces end, not at the strip's edge.
    Scene s;
    s.AddBit(0, "Launch");
    s.model->timeZoom = 4;
    s.session->displayed = 50;
    for (int i = 40; i < 400; ++i) s.session->bitMasks[size_t(i)] = 1u;
    const GraphRect area{0, 0, 300, 40};
    const QImage img = s.Draw(300, 40, [&](QPainter& p) { DrawBitStrip(*s.model, &p, area, 40, 0); });
    // The bottom row's middle, taken 2 pixels higher, where the run's grey is checked.
    const int y = 40 - BitRowHeight(*s.model, nullptr) / 2 - 2;
    const int x0 = 40 + 2, last = x0 + 49 * 4;
    EXPECT_TRUE(RowHas(img, y, x0 + 40 * 4, last + 1, kGrey));
    EXPECT_EQ(img.pixel(last, y), kGrey);
    EXPECT_FALSE(RowHas(img, y, last + 1, 300, kGrey));
}

// Only overlay samples flagged as selected are drawn, in a pink pattern whose neighbours differ
// both across and down. The unselected sample 150 is the one that must stay blank.
TEST(BitStrip, OverlayRunsAreACheckerboard) {
    Scene s;
    s.AddBit(0, "Launch");
    s.session->overlay = NewDetachedSession({true, true}, 400);
    SessionRecord* ov = s.session->overlay.get();
    ov->count = ov->displayed = 400;
    for (int i = 100; i < 120; ++i) {
        ov->bitMasks[size_t(i)] = 1u;
        ov->flags[size_t(i)] = int16_t(kSampleSelected);
    }
    ov->bitMasks[150] = 1u;  // not selected: not shown
    s.model->overlayBitMask = 1u;
    const GraphRect area{0, 0, 300, 40};
    QImage img = s.Draw(300, 40, [&](QPainter& p) { DrawBitStrip(*s.model, &p, area, 40, 0); });
    const int y = 40 - BitRowHeight(*s.model, nullptr) / 2 - 2;
    const QRgb pink = qRgb(255, 100, 100);
    int pinks = 0;
    // 42 + 102 to 42 + 116 lies well inside the selected run on samples 100..119, which keeps the
    // run's ends out of the check.
    for (int x = 42 + 102; x < 42 + 116; ++x) {
        const bool a = img.pixel(x, y) == pink, b = img.pixel(x + 1, y) == pink;
        EXPECT_NE(a, b) << x;  // alternating
        EXPECT_NE(img.pixel(x, y) == pink, img.pixel(x, y + 1) == pink) << x;
        pinks += a;
    }
    EXPECT_GT(pinks, 4);
    EXPECT_FALSE(RowHas(img, y, 42 + 140, 42 + 160, pink));
}

// Channel 1 spans 0..5000 over the 300 pixel plot. A step of 500 gives 10 steps, so ticks stand
// 300 / 10 = 30 pixels apart in the rightmost column of the image.
TEST(ChannelScale, MultiplierLabelsAndSkippedOverlaps) {
    Scene s;
    ChannelView& v = s.model->views[1];
    v.visibleLow = 0.0f;
    v.scaleStep = 500.0f;
    v.stepDecimals = 0;
    int mult = 0;
    const GraphRect area{0, 0, 30, 300};
    QImage img = s.Draw(30, 300, [&](QPainter& p) {
        // The result packs two sizes, one in the upper 16 bits and one in the lower 16, and a
        // scale that draws must make both nonzero.
        const uint32_t size = DrawChannelScale(*s.model, &p, 1, area, &mult, 0);
        EXPECT_GT(size >> 16, 0u);
        EXPECT_GT(size & 0xFFFF, 0u);
    });
    EXPECT_EQ(mult, 100);
    // Ticks at the right edge, one per label that fits, never closer than a label.
    std::vector<int> ticks;
    for (int y = 0; y < 300; ++y)
        if (img.pixel(29, y) == qRgb(0, 0, 0)) ticks.push_back(y);
    ASSERT_GE(ticks.size(), 3u);
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], 30);  // 300 px for 5000

    // A small pane cannot hold every label: labels are skipped with their ticks.
    const GraphRect small{0, 0, 30, 300};
    // Step 50 would give 100 labels only 3 pixels apart; the drawn ticks must keep at least 8
    // pixels between them.
    v.scaleStep = 50.0f;
    std::vector<int> dense;
    img = s.Draw(30, 300, [&](QPainter& p) { DrawChannelScale(*s.model, &p, 1, small, &mult, 0); });
    for (int y = 0; y < 300; ++y)
        if (img.pixel(29, y) == qRgb(0, 0, 0)) dense.push_back(y);
    ASSERT_GE(dense.size(), 2u);
    EXPECT_LT(dense.size(), 100u);  // 5000 / 50 labels would not fit
    for (size_t i = 1; i < dense.size(); ++i) EXPECT_GE(dense[i] - dense[i - 1], 8);

    // Channel 0 spans 0..5 with step 0.25, and for it the reported multiplier is 1.
    s.model->views[0].visibleLow = 0.0f;
    s.model->views[0].scaleStep = 0.25f;
    s.model->views[0].stepDecimals = 2;
    s.Draw(30, 300, [&](QPainter& p) { DrawChannelScale(*s.model, &p, 0, area, &mult, 1); });
    EXPECT_EQ(mult, 1);

    // A zero or NaN step draws nothing and returns 0, so no tick appears in the middle row.
    for (float bad : {0.0f, std::nanf("")}) {
        v.scaleStep = bad;
        img = s.Draw(30, 300, [&](QPainter& p) { EXPECT_EQ(DrawChannelScale(*s.model, &p, 1, area, &mult, 0), 0u); });
        EXPECT_FALSE(RowHas(img, 150, 0, 30, qRgb(0, 0, 0)));
    }
}

TEST(Markers, LinesBoxesAndArrows) {
    Scene s;
    // Channel() hands out a const pointer, and the cast lets the test set the quarter codes the
    // markers read.
    CChannel* ch = const_cast<CChannel*>(s.model->Channel(0));
    s.model->minMaxChannel = 0;
    const QRgb blue = qRgb(0, 0, 255), red = qRgb(224, 0, 0), paper = qRgb(255, 255, 196);
    // Turns a raw code into the pixel row of the 300 pixel plot, counted from the top.
    auto rowOf = [&](int code) { return 300 - s.model->HeightOfCode(0, code); };

    ch->quarterLowCode = 200;
    ch->quarterHighCode = 800;
    QImage far = s.Draw(420, 320, [&](QPainter& p) { DrawCurrentMinMax(*s.model, &p, 1, 0); });
    const int y1 = rowOf(200), y2 = rowOf(800);
    EXPECT_TRUE(RowHas(far, y1, 0, 380, blue));
    EXPECT_TRUE(RowHas(far, y2, 0, 380, red));
    // The minimum's value box starts 6 pixels above its line, and the maximum's box ends at the
    // plot's right edge, 400.
    EXPECT_EQ(s.model->minimumBox.top, y1 - 6);
    EXPECT_EQ(s.model->maximumBox.right, 400);
    EXPECT_TRUE(RowHas(far, y1 - 5, 100, 400, paper));      // value box above its line
    EXPECT_TRUE(RowHas(far, (y1 + y2) / 2, 100, 400, paper));  // difference between the lines

    // Codes 200 and 230 put the lines too close for the difference text between them, so it must
    // appear more than 16 pixels above the upper line.
    ch->quarterHighCode = 230;  // lines closer than 15 pixels plus the text height
    QImage close = s.Draw(420, 320, [&](QPainter& p) { DrawCurrentMinMax(*s.model, &p, 1, 0); });
    const int top = std::min(rowOf(200), rowOf(230));
    bool paperAbove = false;
    for (int y = 0; y < top - 16; ++y) paperAbove |= RowHas(close, y, 100, 400, paper);
    EXPECT_TRUE(paperAbove);  // the difference stands beyond outward arrows
    EXPECT_FALSE(RowHas(close, (rowOf(200) + rowOf(230)) / 2, 100, 300, paper));

    // With no marker channel chosen, the blue line is not drawn at all.
    s.model->minMaxChannel = -1;
    QImage none = s.Draw(420, 320, [&](QPainter& p) { DrawCurrentMinMax(*s.model, &p, 1, 0); });
    EXPECT_FALSE(RowHas(none, y1, 0, 380, blue));
}

TEST(Labels, BoxesFlipAndRedFrameForTemporaryMark) {
    Scene s;
    // Sample 390 carries the extra 0x4000 bit, and the checks below find the red frame only around
    // its box.
    s.session->flags[50] = int16_t(40);
    s.session->flags[390] = int16_t(0x4000 | 40);
    // Overlay sample 50 is selected, which gives sample 50's box a second, italic line.
    s.session->overlay = NewDetachedSession({true, true}, 400);
    s.session->overlay->count = 400;
    s.session->overlay->flags[50] = int16_t(kSampleSelected);
    QImage img = s.Draw(420, 320, [&](QPainter& p) {
        DrawLabels(*s.model, &p);
        std::string header;
        GraphRect box;
        LayoutValueBox(*s.model, &p, 50, &header, &box);
        // At one pixel per sample the box for sample 50 starts 5 pixels right of its line.
        EXPECT_EQ(box.left, 55);
        EXPECT_EQ(box.top, 39);
        EXPECT_FALSE(s.model->views[0].overlayBoxText.empty());  // italic overlay line
        EXPECT_EQ(LabelAt(*s.model, &p, box.left + 3, box.top + 3), 50);
        // LabelAt counts only points strictly inside a box, so a point on the left edge gives -1.
        EXPECT_EQ(LabelAt(*s.model, &p, box.left, box.top + 3), -1);  // edges do not count
        // Sample 390 is 10 pixels from the plot's right edge, and its box is laid out to the left
        // of its line.
        LayoutValueBox(*s.model, &p, 390, &header, &box);
        EXPECT_LT(box.right, 390);  // flipped left of its line
        EXPECT_EQ(LabelAt(*s.model, &p, box.right - 3, box.bottom - 3), 390);
    });
    EXPECT_EQ(img.pixel(55, 60), qRgb(0, 0, 0));       // black frame
    EXPECT_TRUE(RowHas(img, 39, 300, 385, qRgb(255, 0, 0)));  // red frame of the marked sample
    EXPECT_FALSE(RowHas(img, 39, 56, 120, qRgb(255, 0, 0)));
}

TEST(Notes, IconsNumbersAndTextRectangles) {
    Scene s;
    // The two comments made with kind 1 are numbered in sample order, while the one made with kind
    // 0 is drawn as text.
    s.session->comments[100] = SampleComment::Make(1, "Shift");
    s.session->comments[200] = SampleComment::Make(1, "Knock");
    auto text = SampleComment::Make(0, "Boost creep");
    NoteRecord(*text).SetPointSizeTenths(80);
    NoteRecord(*text).SetHeightFraction(0.5f);
    s.session->comments[300] = std::move(text);
    // The counter is global and keeps counting across draws, so it is reset to make the first
    // numbered note 1.
    NoteNumberCounter() = 0;
    QImage img = s.Draw(420, 340, [&](QPainter& p) { DrawComments(*s.model, &p, 1, 0); });
    EXPECT_TRUE(RowHas(img, 310, 92, 108, qRgb(255, 255, 128)));
    EXPECT_EQ(NoteRecord(*s.session->comments[100]).NoteNumber(), 1);
    EXPECT_EQ(NoteRecord(*s.session->comments[200]).NoteNumber(), 2);
    const NoteRect r = NoteRecord(*s.session->comments[100]).DrawnRect();
    // The icon for sample 100 starts 8 pixels left of its sample and at the comment band's top,
    // 300.
    EXPECT_EQ(r.left, 92);
    EXPECT_EQ(r.top, 300);
    const NoteRect t = NoteRecord(*s.session->comments[300]).DrawnRect();
    EXPECT_EQ(t.left, 300);
    // A height fraction of 0.5 of the 300 pixel plot puts the text's top at 150.
    EXPECT_EQ(t.top, 150);
    EXPECT_GT(t.right, 300);
    // The print job starts the numbers again from 1.
    NoteNumberCounter() = 0;
    s.Draw(420, 340, [&](QPainter& p) { DrawComments(*s.model, &p, 1, 1); });
    EXPECT_EQ(NoteRecord(*s.session->comments[100]).NoteNumber(), 1);
}

TEST(Notes, TextPlacedOffThePlotIsNotDrawn) {
    // Height fractions as a damaged file may hold them: above the plot, beyond
    // any pixel row either way, not a number.
    for (float frac : {1.5f, 1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        Scene s;
        auto text = SampleComment::Make(0, "Lean");
        NoteRecord(*text).SetPointSizeTenths(80);
        NoteRecord(*text).SetHeightFraction(frac);
        s.session->comments[300] = std::move(text);
        QImage img = s.Draw(420, 340, [&](QPainter& p) { DrawComments(*s.model, &p, 0, 0); });
        const NoteRect r = NoteRecord(*s.session->comments[300]).DrawnRect();
        // A note that is not drawn keeps a rectangle whose right and bottom are 0.
        EXPECT_EQ(r.right, 0) << frac;
        EXPECT_EQ(r.bottom, 0) << frac;
    }
}

int main(int argc, char** argv) {
    // QPainter's text drawing into a QImage needs a QGuiApplication, so it is created before any
    // test runs.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
