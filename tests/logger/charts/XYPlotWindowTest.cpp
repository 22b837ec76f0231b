// The X-Y plot window offscreen: what its drawing window paints, its menus,
// the hidden template on closing, the table's clipboard text and printing.
#include "charts/ChartWindows.h"
#include "charts/xyplot/XYPlotDlg.h"
#include "charts/xyplot/XYPlotWnd.h"
#include "charts/xyplot/XYTableWnd.h"
#include "logwindow/panes/PaneWidgets.h"

#include "ChartFixture.h"
#include "document/LogDocument.h"
#include "files/LogContainer.h"
#include "files/TemplateStore.h"
#include "platform/Cp1252Qt.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/WholeToolbar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFrame>
#include <QListWidget>
#include <QMenu>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace tq;
using charttest::Linear;

// Stands in for the window that owns the plots: it hands out the session, the generic store path,
// the origin kind and the corner the plots cascade from, and counts each PlotClosed call while
// scheduling the plot's deletion.
struct FakeHost : IXYPlotHost {
    SessionRecord* session = nullptr;
    std::string generic;
    // Returned by OriginKind; the hidden-template test sets 2 for a file log and 0 for a realtime
    // log.
    int kind = 2;
    // Incremented once per PlotClosed call, so after two plots close it reads 2.
    int closed = 0;
    SessionRecord* CurrentSession() override { return session; }
    void PlotClosed(CXYPlotDlg* plot) override {
        ++closed;
        plot->deleteLater();
    }
    std::string GenericTemplateStore() override { return generic; }
    int OriginKind() override { return kind; }
    std::string LogName() override { return "run"; }
    const CLogGraphModel* OwnerGraph() override { return nullptr; }
    // The cascade test expects the first plot at (40, 20) and the second at (60, 40), both derived
    // from this corner.
    QPoint OwnerCorner() override { return {40, 40}; }
};

// "RPM" 0..8000 (slot 0) and "Boost" 0..5 V in red (slot 1), 1024 codes
// each; `extra` more 0..5 V channels with long names from slot 2.
struct Plot {
    CLogDocument doc;
    FakeHost host;
    // Head of the list of open plots; creation takes its address, and it returns to null once
    // every plot has closed.
    CXYPlotWindow* head = nullptr;
    explicit Plot(int extra = 0) {
        // Brings up the Qt application before any widget is made.
        tqtest::TestApplication();
        doc.PlaceAnalog(0, Linear(0, "RPM", "rpm", 0, 8000, 1024));
        auto boost = Linear(1, "Boost", "V", 0, 5, 1024);
        // Boost is drawn in pure red, which is the colour Red() looks for in the rendered images.
        boost->color[0] = 255, boost->color[1] = 0, boost->color[2] = 0;
        doc.PlaceAnalog(1, std::move(boost));
        for (int k = 2; k < 2 + extra; ++k)
            doc.PlaceAnalog(k, Linear(k, "Channel with a long name " + std::to_string(k), "V", 0, 5, 1024));
        // The session is made after every channel is placed, from the document's analog slots as
        // they stand then.
        host.session = CreateSession(nullptr, doc.AnalogSlots());
        doc.sessions = host.session;
    }
    // Writes X codes to raw slot 0 and Y codes to raw slot 1, one sample per pair; a sample is
    // flagged selected only where `selected` has a true entry, so the default empty list leaves
    // every flag at 0.
    void Samples(const std::vector<std::pair<int, int>>& codes, const std::vector<bool>& selected = {}) {
        SessionRecord* s = host.session;
        for (size_t i = 0; i < codes.size(); ++i) {
            (*s->raw[0])[i] = int16_t(codes[i].first);
            (*s->raw[1])[i] = int16_t(codes[i].second);
            s->flags[i] = i < selected.size() && selected[i] ? int16_t(kSampleSelected) : 0;
        }
        // The count and the published displayed count both equal the number of pairs, so the plot
        // draws exactly these samples.
        s->count = int(codes.size());
        s->displayed.Publish(int(codes.size()));
    }
    // Opens a plot with slot 0 as X and slot 1 as Y, gives it a fixed 640 x 420 size and lets
    // pending events run, so the layout and pixel tables exist before a test reads them.
    CXYPlotDlg* Open() {
        CXYPlotDlg* d = CXYPlotDlg::CreateForChannels(doc, host.session, 0, 1, &host, &head);
        d->resize(640, 420);
        QApplication::processEvents();
        return d;
    }
};

// Maps a sample's codes to a window pixel: X comes from the plot's pixel table less the current
// scroll shift, and Y is the plot's bottom edge less the height of the Y code on channel 1.
QPoint Where(CXYPlotDlg* d, int xCode, int yCode) {
    const CXYPlotWnd* w = d->PlotWnd();
    const int shift = d->Model().ScrollShift(w->Layout().plot.Width());
    return {w->XPixelTable()[size_t(xCode)] - shift, w->Layout().plot.bottom - d->Graph().HeightOfCode(1, yCode)};
}

// Checks the 3 x 3 block around p for an exact (255, 0, 0) pixel, skipping points that fall
// outside the image.
bool Red(const QImage& img, QPoint p) {
    // The pixel or a neighbour (a line may pass half a pixel aside).
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            const QPoint q = p + QPoint(dx, dy);
            if (img.rect().contains(q) && img.pixelColor(q) == QColor(255, 0, 0)) return true;
        }
    return false;
}

TEST(XYPlotLayoutTest, PolarTakesTheCentredSquare) {
    struct Case {
        GraphRect client;
        bool polar;
        GraphRect plot;
    };
    // A 300 x 200 client in polar mode yields the centred 200-wide square, left 50 to right 250; a
    // 200 x 300 client yields top 50 to bottom 250; without polar the plot keeps the full width
    // and loses the 26 passed as the last argument from its bottom, 200 - 26 = 174.
    for (const Case& c : {Case{{0, 0, 300, 200}, true, {50, 0, 250, 200}}, Case{{0, 0, 200, 300}, true, {0, 50, 200, 250}},
                          Case{{0, 0, 300, 200}, false, {0, 0, 300, 174}}}) {
        const XYPlotLayout l = LayoutXYPlot(c.client, c.polar, 26);
        EXPECT_EQ(l.plot.left, c.plot.left);
        EXPECT_EQ(l.plot.top, c.plot.top);
        EXPECT_EQ(l.plot.right, c.plot.right);
        EXPECT_EQ(l.plot.bottom, c.plot.bottom);
    }
}

TEST(XYPlotDrawingTest, LinesBreakAtUnselectedSamples) {
    Plot t;
    // Sample 2 (unselected) lies far off; 0-1 and 3-4 are joined, 1-3 is not.
    t.Samples({{100, 100}, {300, 300}, {900, 900}, {500, 100}, {700, 300}}, {true, true, false, true, true});
    CXYPlotDlg* d = t.Open();
    // Switches from scatter to line drawing so that joined samples leave red pixels between them.
    d->OnCommand(CXYPlotDlg::kCmdViewLine);
    const QImage img = d->PlotWnd()->Render();
    // The midpoint of two samples' pixels lies on the line between them only when the two are
    // joined.
    auto mid = [&](int a, int b) {
        const std::pair<int, int> s[] = {{100, 100}, {300, 300}, {900, 900}, {500, 100}, {700, 300}};
        return (Where(d, s[a].first, s[a].second) + Where(d, s[b].first, s[b].second)) / 2;
    };
    EXPECT_TRUE(Red(img, mid(0, 1)));
    EXPECT_TRUE(Red(img, mid(3, 4)));
    EXPECT_FALSE(Red(img, mid(1, 3)));
    EXPECT_FALSE(Red(img, mid(1, 2)));
    d->close();
}

TEST(XYPlotDrawingTest, FarOffSamplesStillPointTheRightWay) {
    Plot t;
    t.Samples({{400, 20}, {600, 1023}});
    CXYPlotDlg* d = t.Open();
    // The tall window makes room for the deep zoom below.
    d->resize(640, 1300);
    QApplication::processEvents();
    d->OnCommand(CXYPlotDlg::kCmdViewLine);
    // Autoscale is toggled off first so that the fixed X view set next remains in place.
    d->OnCommand(CXYPlotDlg::kCmdAutoscaleX);  // off
    d->Model().SetXView(1.0f, 0.0f);
    // Zoomed deep at the bottom of a tall plot: code 1023 lies beyond what a pixel coordinate holds.
    for (int k = 0; k < 5; ++k) d->Graph().ZoomChannelIn(1, 0);
    // The channel's range is recomputed after the zoom steps, before rendering.
    d->Graph().UpdateChannelRange(1);
    const QImage img = d->PlotWnd()->Render();
    const GraphRect& r = d->PlotWnd()->Layout().plot;
    const QPoint low = Where(d, 400, 20);
    // Asserts the setup really puts code 1023 more than 32767 pixels below the bottom, the largest
    // signed 16-bit value.
    ASSERT_GT(d->Graph().HeightOfCode(1, 1023) - r.bottom, 32767);
    ASSERT_TRUE(img.rect().contains(low));
    // Twenty pixels above the near sample, the line must still be heading toward the far sample.
    EXPECT_TRUE(Red(img, low - QPoint(0, 20)));
    // The line still reaches the top edge of the plot, two pixels in.
    EXPECT_TRUE(Red(img, QPoint(low.x(), r.top + 2)));
    d->close();
}

TEST(XYPlotWindowTest, MenusFollowTheView) {
    Plot t;
    t.Samples({{100, 100}, {200, 200}});
    CXYPlotDlg* d = t.Open();
    // Menu states are refreshed before each read; the argument is the same 3 at every call.
    d->UpdateMenu(3);
    EXPECT_FALSE(d->Action(CXYPlotDlg::kCmdPolar)->isEnabled());  // 0..8000 rpm against 0..5 V
    EXPECT_TRUE(d->Action(CXYPlotDlg::kCmdAutoscaleX)->isChecked());
    EXPECT_FALSE(d->Action(CXYPlotDlg::kCmdCopyTable)->isEnabled());
    // A zoom click switches autoscale off.
    d->OnCommand(CXYPlotDlg::kCmdZoomInTool);
    const GraphRect& r = d->PlotWnd()->Layout().plot;
    // A click in the middle of the plot with the zoom-in tool active is what turns autoscale off.
    d->PlotWnd()->PressAt((r.left + r.right) / 2, (r.top + r.bottom) / 2, false);
    d->UpdateMenu(3);
    EXPECT_FALSE(d->Action(CXYPlotDlg::kCmdAutoscaleX)->isChecked());

    // The legend lists the Y channels and follows them.
    d->OnCommand(CXYPlotDlg::kCmdShowLegend);
    ASSERT_NE(d->Legend(), nullptr);
    EXPECT_EQ(d->Legend()->List()->count(), 1);
    // Adds RPM as a second Y channel, and the legend grows to match.
    d->OnCommand(CXYPlotDlg::kYAxisBase + 0);
    EXPECT_EQ(d->Legend()->List()->count(), 2);

    // Table view greys the autoscale, Cartesian and Info items and enables the table copy;
    // returning to scatter closes the table and enables Info again.
    d->OnCommand(CXYPlotDlg::kCmdTable);
    ASSERT_NE(d->TableWnd(), nullptr);
    d->UpdateMenu(3);
    EXPECT_TRUE(d->Action(CXYPlotDlg::kCmdCopyTable)->isEnabled());
    EXPECT_FALSE(d->Action(CXYPlotDlg::kCmdAutoscaleX)->isEnabled());
    EXPECT_FALSE(d->Action(CXYPlotDlg::kCmdCartesian)->isEnabled());
    EXPECT_FALSE(d->TopMenu(2)->isEnabled());  // Info
    d->OnCommand(CXYPlotDlg::kCmdScatter);
    EXPECT_EQ(d->TableWnd(), nullptr);
    EXPECT_TRUE(d->TopMenu(2)->isEnabled());
    d->close();
}

TEST(XYPlotWindowTest, MarkerLinesFollowTheirHandles) {
    Plot t;
    t.Samples({{100, 100}, {900, 900}});
    CXYPlotDlg* d = t.Open();
    // Places one marker on the Y channel; Render puts it at its default spot along with its
    // handle.
    d->OnCommand(CXYPlotDlg::kMarkerBase + 1);
    CXYPlotWnd* w = d->PlotWnd();
    w->Render();  // places the default markers and their handles
    const XYPlotChannel& y = *d->Model().Y(0);
    ASSERT_EQ(y.markersPlaced, 1);
    const GraphRect& r = w->Layout().plot;
    const GraphRect h = d->Graph().maximumBox;
    const int first = y.firstMarker;
    // Drags the handle from the centre of the graph's maximum box up to 10 pixels below the plot's
    // top.
    w->PressAt((h.left + h.right) / 2, (h.top + h.bottom) / 2, false);
    w->MoveTo((h.left + h.right) / 2, r.top + 10, true);
    w->ReleaseAt();
    // The moved marker is the second one, and its code is the one at 10 pixels short of the plot's
    // full height on channel 1; the first marker remains where it was.
    EXPECT_EQ(y.secondMarker, d->Graph().RawCodeAtY(r.bottom - r.top - 10, 1));
    EXPECT_EQ(y.firstMarker, first);
    d->close();
}

TEST(XYPlotWindowTest, PolarMarkersStayOnTheirSideOfTheCentre) {
    Plot t;
    t.doc.PlaceAnalog(2, Linear(2, "Revs", "RPM", 0, -8000, 1024));  // matches RPM by magnitude and unit
    // The session is made again from the previous one once slot 2 has been placed.
    t.host.session = CreateSession(t.host.session, t.doc.AnalogSlots());
    t.Samples({{100, 100}, {900, 900}});
    // Revs on slot 2 is the Y channel here, so polar mode can be enabled.
    CXYPlotDlg* d = CXYPlotDlg::CreateForChannels(t.doc, t.host.session, 0, 2, &t.host, &t.head);
    d->resize(640, 420);
    QApplication::processEvents();
    d->OnCommand(CXYPlotDlg::kCmdPolar);
    ASSERT_EQ(d->Model().polar, 1);
    // Entering polar resets the X zoom to 1 and makes the plot square.
    EXPECT_EQ(d->Model().XZoom(), 1.0f);
    CXYPlotWnd* w = d->PlotWnd();
    const GraphRect& r = w->Layout().plot;
    EXPECT_EQ(r.Width(), r.Height());
    d->OnCommand(CXYPlotDlg::kMarkerBase + 2);
    const QImage img = w->Render();
    // The handle of the first X marker sits on the centre row, left of the centre.
    const int cy = r.bottom - d->Graph().HeightOfCode(2, t.doc.Analog(2)->ValueToCode(0.0f));
    const int hx = w->XPixelTable()[size_t(d->Model().xMarkers[0])];
    // The handle is drawn in pure blue three pixels left of the marker's column.
    EXPECT_EQ(img.pixelColor(hx - 3, cy), QColor(0, 0, 255));
    w->PressAt(hx, cy, false);
    // Dragging toward the right edge carries the handle over the centre, where it is stopped.
    w->MoveTo(r.right - 2, cy, true);  // far right of the centre: it stops there
    w->ReleaseAt();
    // The expected code is read from the X pixel table at the pixel computed here.
    const int centreCode = XCodeAtX(w->XPixelTable(), int((0.0 - 0.0) / 8000.0 * r.Width() + r.left));
    EXPECT_EQ(d->Model().xMarkers[0], centreCode);
    d->close();
}

TEST(XYPlotWindowTest, NewPlotsCascadeFromTheLogWindowsCorner) {
    Plot t;
    t.Samples({{100, 100}});
    CXYPlotDlg* first = t.Open();
    CXYPlotDlg* second = t.Open();
    EXPECT_EQ(first->pos(), QPoint(40, 20));  // the log window's corner, 20 pixels higher
    EXPECT_EQ(second->pos(), QPoint(60, 40));
    EXPECT_EQ(first->PlotNumber(), 1);
    EXPECT_EQ(second->PlotNumber(), 2);
    // "Cascade Windows" starts every plot again from (20, 20), one step apart.
    first->move(300, 300);
    second->move(300, 300);
    // Both plots are moved to the same spot first, so only the cascade can separate them; the set
    // compares positions without regard to which plot lands where.
    CascadeAllPlots(t.head);
    const std::set<std::pair<int, int>> places{{first->x(), first->y()}, {second->x(), second->y()}};
    EXPECT_EQ(places, (std::set<std::pair<int, int>>{{20, 20}, {40, 40}}));
    first->close();
    second->close();
}

TEST(XYPlotWindowTest, GroupingWithOthersOfKindPlotsThemAll) {
    // Slots 2 and 3 are extra 0..5 V channels, not on the plot when it opens.
    Plot t(2);  // slots 2 and 3 are 0..5 V like Boost
    t.Samples({{100, 100}, {200, 300}});
    CXYPlotDlg* d = t.Open();
    // A negative Y slot means the channel is not plotted.
    ASSERT_LT(d->Model().YSlotOf(2), 0);
    // Groups by kind from Boost on slot 1: both 0..5 V channels join and the group reaches 3
    // members.
    d->ScalePane()->OnMenuCommand(CScalePane::kGroupWithKind, 1);
    EXPECT_GE(d->Model().YSlotOf(2), 0);
    EXPECT_GE(d->Model().YSlotOf(3), 0);
    EXPECT_LT(d->Model().YSlotOf(0), 0);  // the X channel's unit differs
    EXPECT_EQ(d->ScalePane()->Groups().Members(1).size(), 3u);
    d->close();
}

TEST(XYPlotPrintTest, ChannelsOfOneKindShareAPrintedScale) {
    const auto a = Linear(0, "A", "V", 0, 5, 1024), b = Linear(1, "B", "rpm", 0, 8000, 1024),
               c = Linear(2, "C", "v", 0, 5, 1024), d = Linear(3, "D", "V", 0, 10, 1024),
               e = Linear(4, "E", "V", 0, 5, 1024);
    // The unit's case does not matter, the range's ends do; a group goes where its last member is.
    EXPECT_EQ(GroupPrintScales({a.get(), b.get(), c.get(), d.get(), e.get()}),
              (std::vector<std::vector<int>>{{1}, {3}, {0, 2, 4}}));
    // Two channels of different kinds give one single-member group each, in input order; an empty
    // input gives no groups.
    EXPECT_EQ(GroupPrintScales({b.get(), d.get()}), (std::vector<std::vector<int>>{{0}, {1}}));
    EXPECT_TRUE(GroupPrintScales({}).empty());
}

TEST(XYPlotWindowTest, TheNewestPlotLeavesItsSetupInItsOwnStore) {
    tqtest::TempDir dir("xyhidden");
    const std::string generic = dir.path() + "/TQTemplates", log = dir.path() + "/run.log";
    // A record with RPM as X and Boost as Y is saved as "seed" into both stores, so the
    // default-template case can open from either.
    XYPlotRecord seed;
    std::strcpy(seed.head.xChannelName, "RPM");
    seed.channels.resize(1);
    std::strcpy(seed.channels[0].channelName, "Boost");
    ASSERT_TRUE(TemplateStore(log, kTagFrpx).SaveXYPlotTemplate("seed", seed.ToBytes()));
    ASSERT_TRUE(TemplateStore(generic, kTagFrpx).SaveXYPlotTemplate("seed", seed.ToBytes()));
    struct Case {
        const char* what;
        int kind;
        std::string logPath, expectedStore, otherStore;
        // When set, the newer plot is created from the "seed" template instead of through Open.
        bool fromDefaultTemplate;  // the newer plot opened from a template of the generic store
    };
    // Where the plot's window stores it is where the log window's toolbar reads it,
    // wherever the template it started from came from: the log's own file when it
    // has one, whichever window shows the log, else the generic store.
    for (const Case& c : {Case{"file log", 2, log, log, generic, false},
                          Case{"realtime log on a saved log", 0, log, log, generic, false},
                          Case{"realtime log without a file", 0, "", generic, log, false},
                          Case{"file log, plot from a default template", 2, log, log, generic, true}}) {
        Plot t;
        t.doc.filePath = c.logPath;
        t.host.generic = generic;
        t.host.kind = c.kind;
        // Both stores lose any hidden template before each case, so what the checks find comes
        // from this case alone.
        TemplateStore(generic, kTagFrpx).DeleteAllNamed(kHiddenTemplateName);
        TemplateStore(log, kTagFrpx).DeleteAllNamed(kHiddenTemplateName);
        CXYPlotDlg* older = t.Open();
        CXYPlotDlg* newer = c.fromDefaultTemplate
                                ? CXYPlotDlg::Create(t.doc, t.host.session, "seed", true, &t.host, &t.head)
                                : t.Open();
        ASSERT_NE(newer, nullptr) << c.what;
        // Toggling Y slot 0 gives the newer plot two Y channels, which is how the saved record is
        // told apart from one with only Boost.
        newer->Model().ToggleY(0);  // RPM joins as second Y channel
        older->close();             // not the newest: stores nothing
        // While the newer plot is still open, no hidden template has been written.
        EXPECT_FALSE(TemplateStore(c.expectedStore, kTagFrpx).FindTemplate(kHiddenTemplateName)) << c.what;
        newer->close();
        // Closing both plots calls PlotClosed twice and leaves the plot list empty.
        EXPECT_EQ(t.host.closed, 2);
        EXPECT_EQ(t.head, nullptr);
        auto saved = TemplateStore(c.expectedStore, kTagFrpx).LoadTemplate(kHiddenTemplateName);
        ASSERT_TRUE(saved) << c.what;
        auto rec = XYPlotRecord::FromBytes(saved->blob.data(), saved->blob.size());
        ASSERT_TRUE(rec) << c.what;
        EXPECT_EQ(rec->channels.size(), 2u) << c.what;
        // The hidden template is written to exactly one store, never to the other one.
        EXPECT_FALSE(TemplateStore(c.otherStore, kTagFrpx).FindTemplate(kHiddenTemplateName)) << c.what;

        // The toolbar's plot opens with that setup.
        CXYPlotDlg* again = CXYPlotDlg::Create(t.doc, t.host.session, kHiddenTemplateName, false, &t.host, &t.head);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->Model().YCount(), 2) << c.what;
        again->close();
        // Lets the deferred deletions run before the next case starts.
        QApplication::processEvents();
    }
}

TEST(XYPlotWindowTest, TableCopiesItsTextAndPrintsAcrossPages) {
    // Nine Y channels with long names: three Y columns fit beside the X column on a page.
    Plot t(9);
    t.Samples({{10, 20}, {5, 30}, {7, 40}});
    CXYPlotDlg* d = t.Open();
    // Adds the nine extra channels, slots 2 to 10, as Y channels.
    for (int k = 2; k < 11; ++k) d->OnCommand(CXYPlotDlg::kYAxisBase + k);
    d->OnCommand(CXYPlotDlg::kCmdTable);
    d->OnCommand(CXYPlotDlg::kCmdCopyTable);
    // The clipboard holds the model's text for its table rows after it is converted back to
    // CP1252.
    EXPECT_EQ(ToCp1252(QApplication::clipboard()->text()), d->Model().ClipboardText(d->Model().TableRows()));
    // Rows are ordered by X code: 5 from sample 1, 7 from sample 2, 10 from sample 0.
    EXPECT_EQ(d->TableWnd()->Rows(), (std::vector<int>{1, 2, 0}));

    tqtest::TempDir dir("xyprint");
    const std::string pdf = dir.path() + "/table.pdf";
    // Print returns the number of pages written to the PDF.
    const int pages = d->Print(pdf);
    QFile f(QString::fromStdString(pdf));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Counts page objects; the character after "/Type /Page" must be a newline, return, slash or
    // space, so "/Type /Pages" entries are not counted.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page/") +
                  bytes.count("/Type /Page "),
              pages);
    EXPECT_EQ(pages, 3);

    // The plot page: one page.
    d->OnCommand(CXYPlotDlg::kCmdScatter);
    // Printing in scatter mode produces one page for the plot.
    EXPECT_EQ(d->Print(dir.path() + "/plot.pdf"), 1);
    d->close();
}

} // namespace

TEST(XYPlotWindowTest, FillsItsFrameAsItFirstShows) {
    Plot t;
    t.Samples({{100, 100}, {900, 800}});
    // No resize: the window as "New X-Y Plot..." shows it.
    CXYPlotDlg* d = CXYPlotDlg::CreateForChannels(t.doc, t.host.session, 0, 1, &t.host, &t.head);
    QApplication::processEvents();
    // The frame is located by its object name; the scale pane and the plot must fill its contents
    // rectangle between them.
    const QFrame* frame = d->findChild<QFrame*>(QStringLiteral("frame1382"));
    ASSERT_NE(frame, nullptr);
    const QRect inner = frame->contentsRect();
    ASSERT_GT(inner.width(), 300);
    const QRect scale = d->ScalePane()->geometry(), plot = d->PlotWnd()->geometry();
    EXPECT_EQ(scale.left(), inner.left());
    EXPECT_EQ(plot.right(), inner.right());
    EXPECT_EQ(plot.top(), inner.top());
    EXPECT_EQ(plot.height(), inner.height());
    // The whole toolbar shows as well.
    const auto* bar = d->findChild<QToolBar*>();
    // All 8 buttons on the toolbar must be shown in full, none cut off.
    ASSERT_EQ(tqtest::ButtonCount(*bar), 8);
    EXPECT_EQ(tqtest::ButtonsShownWhole(*bar).size(), 8u);
    // A screenshot is saved only when the environment variable names an output directory.
    if (const char* out = std::getenv("TRAKMERE_BINARY_DIR"))
        d->grab().save(QString::fromLatin1(out) + QStringLiteral("/xyplot_first_show.png"));
    // Growing the window grows the plot with the frame.
    d->resize(d->width() + 120, d->height() + 60);
    QApplication::processEvents();
    EXPECT_EQ(d->PlotWnd()->geometry().right(), frame->contentsRect().right());
    EXPECT_EQ(d->PlotWnd()->height(), frame->contentsRect().height());
    d->close();
}

TEST(XYPlotWindowTest, ClosedLegendComesBackAndStaysInsideThePlot) {
    Plot t;
    t.Samples({{100, 100}, {200, 200}});
    CXYPlotDlg* d = t.Open();
    d->OnCommand(CXYPlotDlg::kCmdShowLegend);
    ASSERT_NE(d->Legend(), nullptr);
    // Closing the legend sets Legend() to null once events have run; showing it again makes a
    // fresh visible legend listing one channel.
    d->Legend()->close();
    QApplication::processEvents();
    EXPECT_EQ(d->Legend(), nullptr);
    d->OnCommand(CXYPlotDlg::kCmdShowLegend);
    ASSERT_NE(d->Legend(), nullptr);
    EXPECT_TRUE(d->Legend()->isVisible());
    EXPECT_EQ(d->Legend()->List()->count(), 1);

    const QFrame* frame = d->findChild<QFrame*>(QStringLiteral("frame1382"));
    // The frame's contents rectangle in global coordinates, which is the space every move of the
    // legend must stay inside.
    const QRect area(frame->mapToGlobal(frame->contentsRect().topLeft()), frame->contentsRect().size());
    // Moves far to the upper left, far to the lower right and just inside the area; each time the
    // legend's frame ends up within the area.
    for (QPoint to : {QPoint(-500, -500), QPoint(5000, 5000), area.topLeft() + QPoint(10, 10)}) {
        d->Legend()->move(to);
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(d->Legend()->frameGeometry())) << to.x() << "," << to.y();
    }
    d->close();
}

// A channel configured anew in the log window (a new name and range) reaches
// the open plots showing it: title and Y scale follow at once.
TEST(XYPlotWindowTest, PlotsFollowAReconfiguredChannel) {
    Plot t;
    t.Samples({{100, 100}, {900, 900}});
    CXYPlotDlg* d = t.Open();
    // Before the change, Boost's visible top is 5.
    EXPECT_FLOAT_EQ(d->Graph().views[1].visibleHigh, 5.0f);
    CChannel* boost = t.doc.Analog(1);
    boost->name = "Ladedruck";
    // Renaming and rebuilding the table for 0..10 changes the channel alone; only the refresh,
    // which starts from the list head and names slot 1, carries the change into the plot.
    boost->BuildLinearTable(0.0f, 10.0f);
    RefreshPlotsShowingChannel(t.head, 1);
    EXPECT_FLOAT_EQ(d->Graph().views[1].visibleHigh, 10.0f);
    EXPECT_TRUE(d->windowTitle().contains(QStringLiteral("Ladedruck"))) << d->windowTitle().toStdString();
    d->close();
}
