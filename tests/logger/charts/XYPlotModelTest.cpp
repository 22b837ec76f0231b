// The X-Y plot's model: its saved record, the X view (zoom, autoscale, pan,
// scroll), Y channel slots, statistics, the text table and its print pages.
#include "charts/xyplot/XYPlotModel.h"

#include "ChartFixture.h"
#include "document/LogDocument.h"
#include "files/TemplateStore.h"
#include "platform/ByteCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace tq;
using charttest::Linear;

// "RPM" 0..8000 (slot 0), "Boost" 0..5 V (1), "AFR" 10..20 (2), "EGT" 0..1000 (3); 1024 codes each.
struct Log {
    // Each test builds its own Log, so changes to its channels, such as an added channel or a new
    // voltsHigh, stay within that test.
    CLogDocument doc;
    SessionRecord* session = nullptr;
    Log() {
        doc.PlaceAnalog(0, Linear(0, "RPM", "rpm", 0, 8000, 1024));
        doc.PlaceAnalog(1, Linear(1, "Boost", "V", 0, 5, 1024));
        doc.PlaceAnalog(2, Linear(2, "AFR", "AFR", 10, 20, 1024));
        doc.PlaceAnalog(3, Linear(3, "EGT", "C", 0, 1000, 1024));
        // The single session every model here reads, also linked as the document's session list.
        session = CreateSession(nullptr, doc.AnalogSlots());
        doc.sessions = session;
    }
    // Samples of codes per slot (slot 0 first); flags selected when asked.
    void Samples(const std::vector<std::vector<int>>& codes, const std::vector<bool>& selected = {}) {
        // codes[i] is sample i and codes[i][s] is its raw code for slot s, so raw is filled slot
        // by slot at the sample's index.
        for (size_t i = 0; i < codes.size(); ++i) {
            for (size_t s = 0; s < codes[i].size(); ++s) (*session->raw[s])[i] = int16_t(codes[i][s]);
            // A sample is flagged only when selected has a true entry for it; a shorter or empty
            // list leaves the rest unflagged.
            session->flags[i] = i < selected.size() && selected[i] ? int16_t(kSampleSelected) : 0;
        }
        // Both count and the published displayed value are set to the sample count, so every
        // written sample counts as shown.
        session->count = int(codes.size());
        session->displayed.Publish(int(codes.size()));
    }
};

// Builds a record naming X and the Y channels, with polar on and autoscale off; the Y entry at
// position k gets display[1] = k + 1 and display[3] = 10k, so the third name, for example, shows
// max 3.
XYPlotRecord RecordOf(const char* x, std::vector<const char*> ys) {
    XYPlotRecord r;
    // The head size also serves as the offset of the first entry, which the offset test below
    // moves to 120.
    r.head.headSize = 100;
    std::strcpy(r.head.xChannelName, x);
    r.head.polar = 1;
    r.head.viewWords[2] = 0;  // autoscale off
    for (size_t k = 0; k < ys.size(); ++k) {
        XYPlotChannelRecord e{};
        e.display[1] = int32_t(k) + 1;  // show max
        e.display[3] = 10 * int32_t(k);
        std::strcpy(e.channelName, ys[k]);
        r.channels.push_back(e);
    }
    // yCount matches the entries pushed, one per name given.
    r.head.yCount = uint32_t(ys.size());
    return r;
}

TEST(XYPlotRecordTest, ThreeChannelsAreWrittenByteForByteInSlotOrder) {
    Log log;
    // X is RPM and Y slot 0 is Boost, so after the two AddY calls Y(1) is AFR and Y(2) is EGT.
    CXYPlotModel m(&log.doc, log.session, 0, 1);
    ASSERT_TRUE(m.AddY(2));
    ASSERT_TRUE(m.AddY(3));
    m.Y(1)->showMax = 1;
    m.Y(2)->showMin = 1;
    m.Y(2)->firstMarker = 77;
    m.reservedFloat = 2.5f;
    m.scatter = 0;
    const std::vector<uint8_t> b = m.SaveSettings()->ToBytes();
    // 352 bytes are the 100-byte head plus three 84-byte entries, which start at 100, 184 and 268
    // as the checks below read them.
    ASSERT_EQ(b.size(), 352u);
    EXPECT_EQ(LoadLE32(b.data()), 100u);
    EXPECT_EQ(LoadLE32(b.data() + 4), 3u);
    EXPECT_EQ(LoadLE32(b.data() + 8), 0u);    // lines
    EXPECT_EQ(LoadLE32(b.data() + 24), 0x40200000u);  // 2.5f
    EXPECT_EQ(LoadLE32(b.data() + 28), 1u);   // autoscale
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 32), "RPM");
    EXPECT_EQ(LoadLE32(b.data() + 96), 0u);   // no link in memory
    // Each entry's channel name sits 20 bytes into it, and the entries follow Y slot order: Boost,
    // AFR, EGT.
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 100 + 20), "Boost");
    EXPECT_EQ(LoadLE32(b.data() + 184 + 4), 1u);  // AFR shows max
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 184 + 20), "AFR");
    EXPECT_EQ(LoadLE32(b.data() + 268), 1u);      // EGT shows min
    EXPECT_EQ(LoadLE32(b.data() + 268 + 12), 77u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 268 + 20), "EGT");

    // Back into a fresh plot: the same channels, options and bytes.
    CXYPlotModel again(&log.doc, log.session, 3, 3);
    // The fresh model starts on channel 3 for both X and Y; applying the record has to move both
    // to the saved names for the saved bytes to come out identical.
    ASSERT_TRUE(again.ApplyRecord(*XYPlotRecord::FromBytes(b.data(), b.size())));
    EXPECT_EQ(again.SaveSettings()->ToBytes(), b);
}

TEST(XYPlotRecordTest, ApplyingFitsTheRecordToTheLog) {
    Log log;
    {   // A missing second Y channel: the first and third fill slots 0 and 1.
        CXYPlotModel m(&log.doc, log.session, 0, 1);
        // "Lambda" names no channel and is skipped, so "afr" moves up to slot 1 and keeps the
        // showMax of 3 that RecordOf gave its third entry.
        ASSERT_TRUE(m.ApplyRecord(RecordOf("Boost", {"EGT", "Lambda", "afr"})));
        EXPECT_EQ(m.XIndex(), 1);
        ASSERT_EQ(m.YCount(), 2);
        EXPECT_EQ(m.Y(0)->channelIndex, 3);
        EXPECT_EQ(m.Y(1)->channelIndex, 2);  // names match without regard to case
        EXPECT_EQ(m.Y(1)->showMax, 3);
        // Polar on and autoscale off both come from the record, not from the model's defaults.
        EXPECT_EQ(m.polar, 1);
        EXPECT_EQ(m.autoscaleX, 0);
    }
    {   // A missing X channel keeps the defaults, with X at slot 0.
        CXYPlotModel m(&log.doc, log.session, 2, 1);
        // MAP names no channel here, so the call fails and neither the record's polar nor its
        // autoscale option is taken.
        EXPECT_FALSE(m.ApplyRecord(RecordOf("MAP", {"EGT"})));
        EXPECT_EQ(m.XIndex(), 0);
        ASSERT_EQ(m.YCount(), 1);
        EXPECT_EQ(m.Y(0)->channelIndex, 1);
        EXPECT_EQ(m.polar, 0);
        EXPECT_EQ(m.autoscaleX, 1);
    }
    {   // No Y channel of the record exists: the view words stay.
        CXYPlotModel m(&log.doc, log.session, 0, 1);
        // AFR exists but MAP does not, so the call fails and the constructor's Y channel, Boost at
        // index 1, remains.
        EXPECT_FALSE(m.ApplyRecord(RecordOf("AFR", {"MAP"})));
        EXPECT_EQ(m.Y(0)->channelIndex, 1);
        EXPECT_EQ(m.polar, 0);
    }
}

TEST(XYPlotRecordTest, EntriesAreFoundAtTheStoredOffsetAndChecked) {
    // One Y entry: a 100-byte head, then one 84-byte entry at offset 100, 184 bytes in all.
    std::vector<uint8_t> b = RecordOf("RPM", {"AFR"}).ToBytes();
    // Twenty bytes of something else between the head and the entry.
    b.insert(b.begin() + 100, 20, 0xEE);
    // Byte 0 holds the entry offset, moved past the inserted bytes; bytes 4 to 7 hold the entry
    // count.
    StoreLE32(b.data(), 120);
    StoreLE32(b.data() + 96, 0x12345678);  // a stored link means nothing
    auto r = XYPlotRecord::FromBytes(b.data(), b.size());
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->channels[0].channelName, "AFR");
    std::string x;
    std::vector<std::string> ys;
    // The name reader walks the same layout as FromBytes and has to agree with it on where the
    // entry lies.
    ASSERT_TRUE(XYPlotRecordNames(b, x, ys));
    EXPECT_EQ(ys, std::vector<std::string>{"AFR"});

    struct Case {
        const char* what;
        uint32_t offset;
        uint32_t count;
    };
    // The buffer is 204 bytes: offset 96 falls inside the 100-byte head, 4000 lies past the end,
    // two entries from 120 would need 120 + 168 = 288 bytes, and 65 exceeds the 64-entry limit.
    for (const Case& c : {Case{"offset inside the head", 96, 1}, Case{"offset past the end", 4000, 1},
                          Case{"entries past the end", 120, 2}, Case{"more than 64 entries", 120, 65}}) {
        // A copy per case, so each starts from the valid buffer.
        std::vector<uint8_t> bad = b;
        StoreLE32(bad.data(), c.offset);
        StoreLE32(bad.data() + 4, c.count);
        EXPECT_FALSE(XYPlotRecord::FromBytes(bad.data(), bad.size())) << c.what;
        EXPECT_FALSE(XYPlotRecordNames(bad, x, ys)) << c.what;
    }
}

TEST(XYPlotChannelsTest, ToggleKeepsTheSlotsPackedAndTheLastChannel) {
    Log log;
    CXYPlotModel m(&log.doc, log.session, 0, 1);
    // Y slots become Boost, AFR, EGT.
    ASSERT_TRUE(m.ToggleY(2));
    ASSERT_TRUE(m.ToggleY(3));
    ASSERT_TRUE(m.ToggleY(1));  // off: AFR and EGT move down
    EXPECT_EQ(m.Y(0)->channelIndex, 2);
    EXPECT_EQ(m.Y(1)->channelIndex, 3);
    // After the removal only two slots are filled, so the third reads as null.
    EXPECT_EQ(m.Y(2), nullptr);
    EXPECT_TRUE(m.ToggleY(2));
    EXPECT_FALSE(m.ToggleY(3));  // the only Y channel stays
    EXPECT_EQ(m.YCount(), 1);
    EXPECT_FALSE(m.AddY(3));     // shown already
    EXPECT_FALSE(m.AddY(9));     // no such channel
}

TEST(XYPlotChannelsTest, PolarNeedsEveryYChannelToMatchTheX) {
    Log log;
    // Revs spans 0 to -8000 in "RPM" against RPM's 0 to 8000 in "rpm": the ends differ in sign and
    // the unit only in case, and the mirrored model below still allows polar.
    log.doc.PlaceAnalog(4, Linear(4, "Revs", "RPM", 0, -8000, 1024));
    CXYPlotModel rpmVolts(&log.doc, log.session, 0, 1);  // 0..8000 rpm against 0..5 V
    EXPECT_FALSE(rpmVolts.CanShowPolar());
    CXYPlotModel mirrored(&log.doc, log.session, 0, 4);  // ends equal by magnitude, unit equal
    EXPECT_TRUE(mirrored.CanShowPolar());
    mirrored.tableView = 1;
    // Switching to the table view makes polar unavailable even for matching channels.
    EXPECT_FALSE(mirrored.CanShowPolar());
}

TEST(XYPlotStatsTest, ExtremesComeFromPlottedSamplesOnly) {
    Log log;
    // RPM, Boost codes; only samples 1 and 2 selected.
    log.Samples({{100, 900}, {200, 300}, {400, 500}, {800, 50}}, {false, true, true, false});
    // The unselected samples hold the widest Boost codes, 900 and 50; with samples selected, only
    // 300 and 500 count.
    CXYPlotModel m(&log.doc, log.session, 0, 1);
    m.Recompute();
    EXPECT_TRUE(m.SelectionMode());
    EXPECT_EQ(m.PlottedCount(), 2);
    const XYPlotChannel& y = *m.Y(0);
    // The max, code 500, is sample 2, whose RPM code 400 gives xAtSessionMax; the min, code 300,
    // is sample 1 with RPM code 200.
    EXPECT_FLOAT_EQ(y.sessionMax, log.doc.Analog(1)->CodeToValue(500));
    EXPECT_FLOAT_EQ(y.sessionMin, log.doc.Analog(1)->CodeToValue(300));
    EXPECT_FLOAT_EQ(y.xAtSessionMax, log.doc.Analog(0)->CodeToValue(400));
    EXPECT_FLOAT_EQ(y.xAtSessionMin, log.doc.Analog(0)->CodeToValue(200));
}

TEST(XYPlotStatsTest, RawCodesAreClampedBeforeTheyIndexATable) {
    Log log;
    // Codes -5 and 30000 in sample 0, 5000 and -1 in sample 1, all outside 0..1023.
    log.Samples({{-5, 30000}, {5000, -1}});
    CXYPlotModel m(&log.doc, log.session, 0, 1);
    // Code takes slot, then sample: a code below range reads 0, one above reads 1023.
    EXPECT_EQ(m.Code(0, 0), 0);
    EXPECT_EQ(m.Code(1, 0), 1023);
    EXPECT_EQ(m.Code(0, 1), 1023);
    EXPECT_EQ(m.Code(1, 7), 0);  // beyond the session
    m.Recompute();
    // The clamped top code 1023 of Boost gives the top of its span, 5 V.
    EXPECT_FLOAT_EQ(m.Y(0)->sessionMax, 5.0f);
}

// ---------------------------------------------------------------- X view

TEST(XYPlotZoomTest, ZoomStepsByPowersOfTwoBetweenOneAndThirtyTwo) {
    Log log;
    CXYPlotModel m(&log.doc, log.session, 0, 1);
    m.SetXView(1.0f, 0.0f);
    std::vector<float> zooms;
    for (int k = 0; k < 6; ++k) {
        m.ZoomX(true, 0, 0, 400);
        zooms.push_back(m.XZoom());
    }
    // Five doublings reach 32, the upper limit, and a sixth stays there.
    EXPECT_EQ(zooms, (std::vector<float>{2, 4, 8, 16, 32, 32}));
    EXPECT_EQ(m.autoscaleX, 0);  // any zoom click switches autoscale off

    struct Case {
        bool in;
        float expected;
    };
    // From 12.5, zoom in lands on 32 and zoom out on 4, not on 16 or 8.
    for (const Case& c : {Case{true, 32.0f}, Case{false, 4.0f}}) {
        m.SetXView(12.5f, 0.0f);
        m.ZoomX(c.in, 0, 0, 400);
        EXPECT_EQ(m.XZoom(), c.expected) << (c.in ? "in" : "out");
    }
    // Back to 1: the offset goes to 0 and the scroll bar off.
    m.SetXView(2.0f, 0.5f);
    m.ZoomX(false, 300, 0, 400);
    EXPECT_EQ(m.XZoom(), 1.0f);
    EXPECT_EQ(m.XOffset(), 0.0f);
    EXPECT_FALSE(m.ScrollBar(400).enabled);
}

TEST(XYPlotZoomTest, ZoomInKeepsTheValueUnderTheMouse) {
    Log log;
    CXYPlotModel m(&log.doc, log.session, 0, 1);
    m.SetXView(1.0f, 0.0f);
    const int left = 10, width = 400;
    // XPixels maps each code to its pixel, before the scroll shift is taken off.
    const std::vector<int> before = m.XPixels(left, width);
    const int x = 210;
    const int code = XCodeAtX(before, x);
    m.ZoomX(true, x, left, width);
    const std::vector<int> after = m.XPixels(left, width);
    // The code under pixel 210 before zooming sits within 3 pixels of 210 afterwards, once the
    // scroll shift is removed.
    EXPECT_NEAR(after[size_t(code)] - m.ScrollShift(width), x, 3);
}

TEST(XYPlotZoomTest, AutoscaleFitsThePlottedCodes) {
    Log log;
    log.Samples({{0, 200}, {0, 456}, {0, 300}});
    // Sample codes 200, 456 and 300 span 256 codes of the 1023-code width, so autoscale zooms by
    // 1023 / 256, about 4.
    CXYPlotModel m(&log.doc, log.session, 1, 0);  // X: Boost 0..5 V, 1024 codes
    m.Recompute();
    EXPECT_NEAR(m.XZoom(), 1023.0f / 256.0f, 1e-4);
    const int left = 5, width = 600;
    // The lowest plotted code, 200, lands at the left edge within a pixel.
    EXPECT_NEAR(m.XPixels(left, width)[200] - m.ScrollShift(width), left, 1);
    EXPECT_LE(m.XOffset(), m.MaxOffset());

    struct Case {
        const char* what;
        std::vector<std::vector<int>> samples;
        float volts;
        float zoom;
    };
    // One repeated code gives the cap of 32, no samples leave zoom at 1, and codes 0 and 1023 span
    // everything, so zoom stays 1.
    for (const Case& c : {Case{"one code everywhere", {{0, 333}, {0, 333}}, 5.0f, 32.0f},
                          Case{"no samples", {}, 5.0f, 1.0f},
                          Case{"a 2 V input over its whole span", {{0, 0}, {0, 1023}}, 2.0f, 1.0f}}) {
        Log l;
        // voltsHigh is set on a fresh Log before its samples, case by case.
        l.doc.Analog(1)->voltsHigh = c.volts;
        l.Samples(c.samples);
        CXYPlotModel p(&l.doc, l.session, 1, 0);
        p.Recompute();
        EXPECT_FLOAT_EQ(p.XZoom(), c.zoom) << c.what;
        EXPECT_GE(p.XOffset(), 0.0f) << c.what;
        EXPECT_LE(p.XOffset(), p.MaxOffset()) << c.what;
    }
}

TEST(XYPlotZoomTest, PanAndScrollStayWithinTheRange) {
    Log log;
    CXYPlotModel m(&log.doc, log.session, 0, 1);
    // At zoom 4 the view shows a quarter of the range, so the largest offset is 0.75.
    m.SetXView(4.0f, 0.25f);
    EXPECT_TRUE(m.Pan(0.25f, 100, 100 + 10000, 400));  // far right drag: the left end
    EXPECT_EQ(m.XOffset(), 0.0f);
    EXPECT_TRUE(m.Pan(0.0f, 10000, 0, 400));           // far left drag: the right end
    EXPECT_FLOAT_EQ(m.XOffset(), 0.75f);
    EXPECT_FALSE(m.Pan(0.75f, 10, 0, 400));            // nothing to move

    // At zoom 4 and width 400 the bar spans 1600 with a page of 400, and offset 0.75 puts it at
    // 1200.
    const XScrollBarState s = m.ScrollBar(400);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.maximum, 1600);
    EXPECT_EQ(s.page, 400);
    EXPECT_EQ(s.position, 1200);
    EXPECT_FALSE(m.Scroll(XScroll::PageRight, 0, 400));  // at the end already
    // One page is 400 of 1600, a quarter, so the offset falls from 0.75 to 0.5.
    EXPECT_TRUE(m.Scroll(XScroll::PageLeft, 0, 400));
    EXPECT_FLOAT_EQ(m.XOffset(), 0.5f);
    // A track position far past the end clamps to the largest offset, 0.75.
    EXPECT_TRUE(m.Scroll(XScroll::Track, 99999, 400));
    EXPECT_FLOAT_EQ(m.XOffset(), 0.75f);
    EXPECT_TRUE(m.Scroll(XScroll::Left, 0, 400));
    EXPECT_EQ(m.XOffset(), 0.0f);
    // At offset 0 a line left moves nothing and reports false.
    EXPECT_FALSE(m.Scroll(XScroll::LineLeft, 0, 400));
}

TEST(XYPlotZoomTest, AFallingChannelRunsFromSmallerToLargerValues) {
    Log log;
    // Vac runs from +100 at code 0 down to -100 at code 200; 201 codes over a 201-pixel width give
    // one pixel per code.
    log.doc.PlaceAnalog(5, Linear(5, "Vac", "kPa", 100, -100, 201));
    CXYPlotModel m(&log.doc, log.session, 5, 1);
    m.SetXView(1.0f, 0.0f);
    const std::vector<int> px = m.XPixels(0, 201);
    EXPECT_EQ(px[200], 0);    // -100 at the left
    EXPECT_EQ(px[0], 200);    // +100 at the right
    EXPECT_GT(px[50], px[150]);
    float a = 0, b = 0;
    // The range comes back smallest first even though the channel falls.
    m.XValueRange(&a, &b);
    EXPECT_EQ(a, -100.0f);
    EXPECT_EQ(b, 100.0f);
    // XCodeAtX inverts XPixels here, mapping a code's pixel back to that code.
    EXPECT_EQ(XCodeAtX(px, px[37]), 37);
}

TEST(XYPlotTickTest, LabelsKeepTwoPixelsApartAndInsideTheLimits) {
    struct Case {
        int x, width, previousEnd, left;
    };
    int end = 0;
    // Labels 20 wide between 0 and 400: at 100 one centres to 90, at 5 it is pulled to 0, at 398
    // pulled left to 379; at 120 it starts at 110, two pixels after an end of 108, but after an
    // end of 109 it is dropped with -1.
    for (const Case& c : {Case{100, 20, -100, 90}, Case{5, 20, -100, 0}, Case{398, 20, -100, 379}, Case{120, 20, 108, 110},
                          Case{120, 20, 109, -1}}) {
        EXPECT_EQ(PlaceTickLabel(c.x, c.width, 0, 400, c.previousEnd, &end), c.left)
            << c.x << " after " << c.previousEnd;
    }
}

// ---------------------------------------------------------------- table

TEST(XYPlotTableTest, RowsSortByXThenByTheFirstDifferingY) {
    Log log;
    // RPM, Boost, AFR codes.
    log.Samples({{300, 5, 9}, {100, 7, 1}, {300, 5, 2}, {200, 1, 1}, {300, 4, 8}}, {true, true, true, true, false});
    // X is RPM, with Boost and AFR as Y columns.
    CXYPlotModel m(&log.doc, log.session, 0, 1);
    m.AddY(2);
    m.Recompute();
    // Selected RPM codes 300, 100, 300, 200 put samples 1 and 3 first; samples 0 and 2 tie on RPM
    // 300 and Boost 5, so AFR 2 before 9 puts sample 2 ahead of 0.
    EXPECT_EQ(m.TableRows(), (std::vector<int>{1, 3, 2, 0}));  // sample 4 is not selected
}

TEST(XYPlotTableTest, ClipboardTextHasAHeaderAndOneCrLfLinePerRow) {
    Log log;
    log.Samples({{1023, 0}, {0, 1023}});
    CXYPlotModel m(&log.doc, log.session, 0, 1);
    m.Recompute();
    // Decimals come from each channel, so the expected text follows their display precision.
    const int xd = log.doc.Analog(0)->GetDisplayDecimals(), yd = log.doc.Analog(1)->GetDisplayDecimals();
    char expect[256];
    // A header of name and unit per column, then rows in X order: sample 1 (RPM 0, Boost 5) before
    // sample 0 (RPM 8000, Boost 0), each line ending in CR LF.
    std::snprintf(expect, sizeof expect, "RPM (rpm)\tBoost (V)\r\n%.*f\t%.*f\r\n%.*f\t%.*f\r\n", xd, 0.0, yd, 5.0, xd,
                  8000.0, yd, 0.0);
    EXPECT_EQ(m.ClipboardText(m.TableRows()), expect);
}

// ---------------------------------------------------------------- pages

struct PageShape {
    // One entry per band, in print order.
    std::vector<int> pages, firstRows, lastRows, firstColumns, endColumns;
};

// Flattens the bands into parallel lists so a whole layout checks in one expectation per field.
PageShape Shape(const std::vector<TableBand>& bands) {
    PageShape s;
    for (const TableBand& b : bands) {
        s.pages.push_back(b.page);
        s.firstRows.push_back(b.firstRow);
        s.lastRows.push_back(b.lastRow);
        s.firstColumns.push_back(b.firstColumn);
        s.endColumns.push_back(b.endColumn);
    }
    return s;
}

// A page 600 wide and 12 rows high (two of them the header): 10 rows a band.
const TablePrintArea kArea{0, 0, 600, 120};

TEST(XYTablePagesTest, WideTablesGoOnPagesOfTheSameRows) {
    // X 100 wide; five Y columns of 200 fit two to a page.
    const PageShape s = Shape(PaginateTable(100, {200, 200, 200, 200, 200}, 10, 15, kArea, 10));
    // X 100 plus two Y columns of 200 make 500 of 600, while a third would need 700; so columns
    // [0,2), [2,4) and [4,5) print for rows 0 to 9 on pages 1 to 3, then again for rows 10 to 14
    // on pages 4 to 6.
    EXPECT_EQ(s.pages, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(s.firstRows, (std::vector<int>{0, 0, 0, 10, 10, 10}));
    EXPECT_EQ(s.lastRows, (std::vector<int>{9, 9, 9, 14, 14, 14}));
    EXPECT_EQ(s.firstColumns, (std::vector<int>{0, 2, 4, 0, 2, 4}));
    EXPECT_EQ(s.endColumns, (std::vector<int>{2, 4, 5, 2, 4, 5}));
}

TEST(XYTablePagesTest, NarrowTablesPutBandsSideBySide) {
    // Each band is 100 + 80 = 180 wide; 45 rows make five bands of 10, and three fit across 600 at
    // lefts 0, 190 and 380, so the last two go to page 2.
    const std::vector<TableBand> bands = PaginateTable(100, {80}, 10, 45, kArea, 10);
    const PageShape s = Shape(bands);
    EXPECT_EQ(s.pages, (std::vector<int>{1, 1, 1, 2, 2}));
    EXPECT_EQ(s.firstRows, (std::vector<int>{0, 10, 20, 30, 40}));
    EXPECT_EQ(bands[1].left, 190);  // the band's width and the gap
    EXPECT_EQ(bands[2].left, 380);
    EXPECT_EQ(bands[3].left, 0);
}

TEST(XYTablePagesTest, EdgesEndThePrintWithoutEmptyPages) {
    {   // The last row fills the band: no further band or page.
        // Ten rows exactly fill one band, so no empty band follows.
        const PageShape s = Shape(PaginateTable(100, {200, 200}, 10, 10, kArea, 10));
        EXPECT_EQ(s.pages, (std::vector<int>{1}));
    }
    {   // No rows at all: one band with the headers.
        // With no rows the band's last row is -1, below its first row 0.
        const PageShape s = Shape(PaginateTable(100, {200, 200, 200}, 10, 0, kArea, 10));
        EXPECT_EQ(s.pages, (std::vector<int>{1}));
        EXPECT_EQ(s.lastRows, (std::vector<int>{-1}));
    }
    {   // A column wider than the room beside the X column: a page of its own.
        // 100 + 200 + 900 exceeds 600, so column 0 prints alone; the 900 column takes page 2 and
        // column 2 page 3, each endColumn being one past its last column.
        const PageShape s = Shape(PaginateTable(100, {200, 900, 200}, 10, 5, kArea, 10));
        EXPECT_EQ(s.pages, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(s.firstColumns, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(s.endColumns, (std::vector<int>{1, 2, 3}));
    }
}

} // namespace
