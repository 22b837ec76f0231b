// The user chart window offscreen: grid and legend drawn and probed,
// selection drags, in-place edits, the window list and closing, clipboard,
// readout and Chart Info, Chart Settings, colouring, live samples, printing.

#include "ChartFixture.h"
#include "charts/window/ChartDlg.h"
#include "charts/window/ChartLegendWnd.h"
#include "charts/window/ChartNameDlg.h"
#include "charts/window/ChartPaint.h"
#include "charts/window/ChartReadout.h"
#include "charts/window/ChartSettingsDlg.h"
#include "charts/window/ChartViewWnd.h"
#include "files/LogContainer.h"
#include "files/TemplateManager.h"
#include "files/TemplateStore.h"
#include "fileswidgets/TemplateManagerDlg.h"
#include "formula/widgets/MathLibraryDlg.h"
#include "formula/widgets/MathTraceDlg.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "testsupport/Deadline.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/WhenShown.h"
#include "testsupport/WholeToolbar.h"

#include <QClipboard>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QToolBar>
#include <QMenu>
#include <QTabBar>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>

using namespace tq;

namespace {

// Host the chart windows call back into here: it hands out the session in current, records each
// window that reports closing and schedules its deletion, and returns the folders the fixture or a
// test has set.
class TestHost : public IChartHost {
public:
    // Session returned by CurrentSession. SetUp points it at the document's first session, and the
    // lock test moves it to a second one before Refresh.
    SessionRecord* current = nullptr;
    std::string store;
    // Every window passed to ChartClosed, in call order. Tests count it to see how many windows
    // reported closing.
    std::vector<CChartDlg*> closed;
    SessionRecord* CurrentSession() override { return current; }
    // The window is destroyed through deleteLater, so it stays alive until the event loop runs
    // again. Tests therefore call processEvents after closing before they expect deletions to have
    // happened.
    void ChartClosed(CChartDlg* chart) override {
        closed.push_back(chart);
        chart->deleteLater();
    }
    // Template folder. SetUp sets it to TQTemplates under the temp directory, and tests open the
    // same folder with TemplateStore to see what closing or saving wrote.
    std::string GenericTemplateStore() override { return store; }
    // Empty unless a test sets libraries. The calculator test points it at the temp directory,
    // where it writes ChartMathlib.txt.
    std::string FormulaLibraryFolder() override { return libraries; }
    std::string libraries;
    // Empty unless a test sets logFolder. The export test creates that folder before opening the
    // window.
    std::string LogFolder() override { return logFolder; }
    std::string logFolder;
};

// Splits a colour from the legend's packed form into red, green and blue and rebuilds it as a
// QRgb, so it can be compared with QImage pixels. Callers mask both sides with 0xFFFFFF, so alpha
// never matters.
QRgb Ref(uint32_t c) { return qRgb(RedOf(c), GreenOf(c), BlueOf(c)); }

// Delivers a mouse event synchronously, so its effect can be checked as soon as Send returns. A
// move reports NoButton as the changing button, while press and release report LeftButton. buttons
// is the held state after the event: LeftButton while dragging, NoButton for a hover or a release.
void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Centre of the rectangle the view reports for a cell, in viewport coordinates. Clicks built from
// it hit the cell whatever the layout's sizes are.
QPoint CellCentre(CChartViewWnd* v, int column, int row) { return v->CellRect(column, row).center(); }

// Counts page objects by matching "/Type /Page" followed by a newline, carriage return, space, '>'
// or '/'. Requiring one of these keeps "/Type /Pages" out of the count. An unreadable file gives
// -1, which matches no expected count.
int PdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray all = f.readAll();
    return all.count("/Type /Page\n") + all.count("/Type /Page\r") + all.count("/Type /Page ") +
           all.count("/Type /Page>") + all.count("/Type /Page/");
}

// Each test gets a fresh temp directory and a document filled by PlaceFourByThree. It also gets
// the host, an empty window list and a message sink that collects shown texts.
struct ChartWindowTest : ::testing::Test {
    tqtest::TempDir dir{"chartwnd"};
    CLogDocument doc;
    ChartSettingsRecord record;
    TestHost host;
    // Head of the chart window list. Open passes its address so each new window links itself in;
    // closing unlinks it, and TearDown deletes windows until it is null.
    CChartWindow* head = nullptr;
    ScriptedMessageSink sink;
    // Holds sink installed for the whole test, so messages shown by dialogs can be read back from
    // sink.ShownTexts.
    std::unique_ptr<ScopedMessageSink> scoped;

    // The application is made first because every later step builds widgets. The session in
    // host.current must be set before any window asks for it.
    void SetUp() override {
        tqtest::TestApplication();
        scoped = std::make_unique<ScopedMessageSink>(&sink);
        record = charttest::PlaceFourByThree(doc, 0);
        host.current = doc.sessions;
        host.store = dir / "TQTemplates";
    }
    // Each delete must unlink the window from head, or this loop would never end. processEvents
    // then runs the deleteLater calls left by ChartClosed.
    void TearDown() override {
        while (head) delete dynamic_cast<CChartDlg*>(head);
        QApplication::processEvents();
    }
    // Uses the fixture's record unless another one is given. The fixed 760 by 420 size keeps cell
    // rectangles and pixel probes the same from run to run. processEvents lets pending layout
    // finish before the test measures anything.
    CChartDlg* Open(const ChartSettingsRecord* r = nullptr) {
        auto* w = CChartDlg::Open(doc, doc.sessions, r ? r : &record, &host, &head, nullptr);
        w->resize(760, 420);
        QApplication::processEvents();
        return w;
    }
};

} // namespace

// Rendering offscreen with Render lets pixels be read without showing the window.
TEST_F(ChartWindowTest, GridAndLegendDrawnWithTheLegendsColours) {
    CChartDlg* w = Open();
    CChartViewWnd* v = w->View();
    QImage plain = v->Render();
    const ChartGridLayout& l = v->Layout();
    // Header bands grey; an empty cell white; values in the value channel's colour.
    EXPECT_EQ(plain.pixel(l.rowHeaderWidth + l.cellWidth / 2, l.titleHeight + 2) & 0xFFFFFF, qRgb(230, 230, 230) & 0xFFFFFF);
    // x = 3 lies in the row header band, and y is a few pixels below the middle of the first row.
    EXPECT_EQ(plain.pixel(3, l.headerHeight + l.cellHeight / 2 + 4) & 0xFFFFFF, qRgb(230, 230, 230) & 0xFFFFFF);
    // Cell (1,1) holds no samples in this document, so it stays white before and after colouring.
    EXPECT_EQ(plain.pixel(CellCentre(v, 1, 1)) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF);
    // No colour statistic has been chosen yet, so the legend has no lookup table.
    EXPECT_EQ(w->Legend()->GetLookupTable(), nullptr);

    // Colouring by average is what creates the lookup table that the cells and the legend bar draw
    // from.
    w->OnCommand(CChartDlg::kCmdColorAverage);
    ASSERT_NE(w->Legend()->GetLookupTable(), nullptr);
    QImage colored = v->Render();
    const CChartTable& t = w->Model().Main();
    // These are the cells that hold samples here; each should be painted with the colour the
    // legend gives for its statistic.
    for (auto [c, r] : {std::pair{0, 0}, std::pair{3, 2}}) {
        const QRect cell = v->CellRect(c, r);
        // Just inside the cell's bottom-left corner, clear of its text.
        EXPECT_EQ(colored.pixel(cell.left() + 1, cell.bottom() - 1) & 0xFFFFFF,
                  Ref(w->Legend()->GetCellColor(*t.Cell(c, r))) & 0xFFFFFF) << c << "," << r;
    }
    EXPECT_EQ(colored.pixel(CellCentre(v, 1, 1)) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF);

    // The legend's bar shows the table: bottom the first colour, top the last.
    QImage legend = w->Legend()->grab().toImage();
    const QRect bar = w->Legend()->BarRect();
    const ChartLookupTable* lut = w->Legend()->GetLookupTable();
    // The bottom pixel of the bar should carry the colour of the table's minimum, and the top
    // pixel the colour of its maximum.
    EXPECT_EQ(legend.pixel(bar.center().x(), bar.bottom()) & 0xFFFFFF, Ref(lut->ColorOf(lut->RangeMin())) & 0xFFFFFF);
    EXPECT_EQ(legend.pixel(bar.center().x(), bar.top()) & 0xFFFFFF, Ref(lut->ColorOf(lut->RangeMax())) & 0xFFFFFF);
    if (const char* out = std::getenv("TRAKMERE_BINARY_DIR")) legend.save(QString::fromLatin1(out) + "/chart_legend.png");
    // The limit handles are value callouts: 6 pixels right of the bar, framed in the channel's colour.
    for (const QRect& handle : {w->Legend()->LowHandleRect(), w->Legend()->HighHandleRect()}) {
        // QRect::right() is left + width - 1, so bar.right() + 1 is the first column past the bar,
        // and the handle starts 6 pixels beyond that.
        EXPECT_EQ(handle.left(), bar.right() + 1 + 6);
        // The right edge of each handle, at its vertical middle, lies on the frame, which is drawn
        // in the channel's colour.
        EXPECT_EQ(legend.pixel(handle.right(), handle.center().y()) & 0xFFFFFF,
                  Ref(w->Legend()->Model().Channel().color) & 0xFFFFFF);
    }

    // A scheme reaches the cells.
    w->OnCommand(CChartDlg::kCmdWeather);
    EXPECT_EQ(w->Legend()->Model().ColorScheme(), kSchemeWeather);
    const QRect cell = v->CellRect(0, 0);
    // Rendering again after the scheme change shows that cells are not cached in the old scheme's
    // colours.
    EXPECT_EQ(v->Render().pixel(cell.left() + 1, cell.bottom() - 1) & 0xFFFFFF,
              Ref(w->Legend()->GetCellColor(*t.Cell(0, 0))) & 0xFFFFFF);
}

TEST_F(ChartWindowTest, CountColouringAndLockAndRefresh) {
    CChartDlg* w = Open();
    // kStatCount switches the legend to the count statistic. As the checks below show, its range
    // is then 1 to 100 for a largest count of 2.
    w->OnCommand(CChartDlg::kCmdColorCount);
    // Largest count 2: the legend runs from 1 to 100.
    EXPECT_FLOAT_EQ(w->Legend()->Model().RangeMin(), 1);
    EXPECT_FLOAT_EQ(w->Legend()->Model().RangeMax(), 100);
    EXPECT_EQ(w->Legend()->ColorStatistic(), kStatCount);

    // A second session: the window keeps its set while locked; Refresh follows the log.
    SessionRecord* second = charttest::AddSamples(doc, {{20, 40, 50}, {20, 40, 50}, {20, 40, 50}}, 0);
    // Locking keeps the window on its current session when the log's session changes.
    w->OnCommand(CChartDlg::kCmdLock);
    host.current = second;
    // Notifies every window in the list; the locked one ignores the change.
    OnSessionChangedAll(head, second);
    EXPECT_EQ(w->Session(), doc.sessions);
    EXPECT_EQ(w->Model().Main().Cell(1, 1)->count, 0);
    // Refresh takes the host's current session even though the window is locked. The first
    // session's cell (0,0) is therefore empty afterwards.
    w->OnCommand(CChartDlg::kCmdRefresh);
    EXPECT_EQ(w->Session(), second);
    EXPECT_EQ(w->Model().Main().Cell(1, 1)->count, 3);
    EXPECT_EQ(w->Model().Main().Cell(0, 0)->count, 0);
    // Both sessions: the count colouring follows the new largest count.
    w->OnCommand(CChartDlg::kCmdAllSessions);
    EXPECT_EQ(w->Model().Main().Cell(0, 0)->count, 2);
    EXPECT_TRUE(w->Action(CChartDlg::kCmdAllSessions)->isChecked());
    // No selected sample: every cell empties.
    for (SessionRecord* s = doc.sessions; s; s = s->next)
        for (int k = 0; k < int32_t(s->count); ++k) s->flags[size_t(k)] = 0;
    // Every sample's flags were cleared just above. Counting selected samples only therefore
    // leaves no cell filled.
    w->OnCommand(CChartDlg::kCmdSelectedOnly);
    EXPECT_EQ(w->Model().Main().CountFilledCells(), 0);
}

TEST_F(ChartWindowTest, SelectionDragAndAutoScroll) {
    CChartDlg* w = Open();
    CChartViewWnd* v = w->View();
    QWidget* vp = v->viewport();
    // A press, move and release with the left button held makes a drag from cell (0,0) to cell
    // (2,1).
    Send(vp, QEvent::MouseButtonPress, CellCentre(v, 0, 0), Qt::LeftButton);
    Send(vp, QEvent::MouseMove, CellCentre(v, 2, 1), Qt::LeftButton);
    Send(vp, QEvent::MouseButtonRelease, CellCentre(v, 2, 1), Qt::NoButton);
    ASSERT_TRUE(w->Model().selection);
    const ChartCellRect s = *w->Model().selection;
    // Right and bottom are one past the last cell: a drag from (0,0) to (2,1) gives {0, 0, 3, 2}.
    EXPECT_EQ((std::array<int, 4>{s.left, s.top, s.right, s.bottom}), (std::array<int, 4>{0, 0, 3, 2}));
    // A click on the row header selects the row; in the title band nothing.
    Send(vp, QEvent::MouseButtonPress, QPoint(3, CellCentre(v, 0, 2).y()), Qt::LeftButton);
    // A left of -1 marks a whole row, here row 2.
    EXPECT_EQ(w->Model().selection->left, -1);
    EXPECT_EQ(w->Model().selection->top, 2);
    Send(vp, QEvent::MouseButtonRelease, QPoint(3, CellCentre(v, 0, 2).y()), Qt::NoButton);
    // y = 2 lies in the title band, so the press clears the selection.
    Send(vp, QEvent::MouseButtonPress, QPoint(CellCentre(v, 1, 0).x(), 2), Qt::LeftButton);
    EXPECT_FALSE(w->Model().selection);
    Send(vp, QEvent::MouseButtonRelease, QPoint(CellCentre(v, 1, 0).x(), 2), Qt::NoButton);

    // Dragging past the edge of a small view scrolls and extends the selection.
    v->setGeometry(v->x(), v->y(), 90, 120);
    // Repainting at the smaller size updates the scroll ranges; the check below needs horizontal
    // room to scroll.
    v->viewport()->repaint();
    ASSERT_GT(v->horizontalScrollBar()->maximum(), 0);
    Send(vp, QEvent::MouseButtonPress, CellCentre(v, 0, 0), Qt::LeftButton);
    // Moves 60 pixels past the viewport's right edge with the button still held.
    Send(vp, QEvent::MouseMove, QPoint(vp->width() + 60, CellCentre(v, 0, 0).y()), Qt::LeftButton);
    // The scroll has not happened when sendEvent returns, so the event loop is spun until HScroll
    // grows or the deadline passes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return v->HScroll() > 0; }, tqtest::kDeadlineMs));
    Send(vp, QEvent::MouseButtonRelease, QPoint(vp->width() + 60, CellCentre(v, 0, 0).y()), Qt::NoButton);
    // The selection has grown past the columns that were visible before the scroll.
    EXPECT_GT(w->Model().selection->right, 1);
}

TEST_F(ChartWindowTest, InPlaceEditsOfBinsAndUserCells) {
    CChartDlg* w = Open();
    CChartViewWnd* v = w->View();
    const CChartTable& t = w->Model().Main();
    // Selects the whole column (top -1, bottom equal to Rows), opens the editor on its header cell
    // (row -1), types the text and commits it.
    auto editColumn = [&](int column, const char* text) {
        w->Model().selection = ChartCellRect{column, -1, column + 1, t.Rows()};
        v->OpenEditor(column, -1);
        v->Editor()->setText(QString::fromLatin1(text));
        v->CommitEdit();
    };
    // Its own value is no conflict; 0.4 raw steps (40 rpm) from a neighbour is.
    editColumn(0, "1000");
    // Re-entering the column's own value is accepted and leaves it at 1000.
    EXPECT_FLOAT_EQ(t.ColumnValue(0), 1000);
    // 1960 is only 40 rpm from the neighbouring 2000, so the edit is refused and 1000 stays.
    editColumn(0, "1960");
    EXPECT_FLOAT_EQ(t.ColumnValue(0), 1000);
    editColumn(0, "9000");  // outside the channel
    EXPECT_FLOAT_EQ(t.ColumnValue(0), 1000);
    editColumn(0, "2500");  // sorted into place
    // After sorting, the former second bin, 2000, comes first and the edited bin, 2500, is second.
    EXPECT_FLOAT_EQ(t.ColumnValue(0), 2000);
    EXPECT_FLOAT_EQ(t.ColumnValue(1), 2500);

    // Keys: digits and the separator only.
    v->OpenEditor(0, -1);
    v->Editor()->clear();
    QTest::keyClicks(v->Editor(), "-e1.5x");
    // Of "-e1.5x" only the digits and the separator got through.
    EXPECT_EQ(v->Editor()->text(), QStringLiteral("1.5"));
    v->CommitEdit();

    // A user chart's cell takes a number; text that is not one empties it.
    const std::string name = "Fuel";
    // AddUserChart returns the new chart's slot, which ShowUserChart and UserChart then take.
    const int slot = w->AddUserChart(&name);
    w->ShowUserChart(slot);
    CChartTable* u = w->Model().UserChart(slot);
    v->OpenEditor(1, 1);
    QTest::keyClicks(v->Editor(), "12.5");
    // Return commits the edit and closes the editor.
    QTest::keyClick(v->Editor(), Qt::Key_Return);
    EXPECT_FALSE(v->EditActive());
    ASSERT_EQ(u->Cell(1, 1)->count, 1);
    // A typed value is kept as one sample whose sum is the value, so a count of 1 and a sum of
    // 12.5 give 12.5 as the average.
    EXPECT_FLOAT_EQ(u->Cell(1, 1)->sum, 12.5f);
    v->OpenEditor(1, 1);
    v->Editor()->clear();
    // Committing empty text empties the cell, so its count goes back to 0.
    v->CommitEdit();
    EXPECT_EQ(u->Cell(1, 1)->count, 0);
    // Main-table cells are never edited.
    w->ShowUserChart(-1);
    v->OpenEditor(1, 1);
    EXPECT_FALSE(v->EditActive());
}

TEST_F(ChartWindowTest, ColumnAndRowCommandsNeedWholeColumnsOrRows) {
    CChartDlg* w = Open();
    const std::string name = "Map";
    w->AddUserChart(&name);
    const CChartTable& t = w->Model().Main();
    // A single cell is neither a whole column nor a whole row, so the column command does nothing.
    w->Model().selection = ChartCellRect{1, 1, 2, 2};
    w->OnCommand(CChartDlg::kCmdColumnLeft);
    EXPECT_EQ(t.Columns(), 4);
    // The whole column 3 (top -1, bottom equal to Rows) is a valid target for inserting a column.
    w->Model().selection = ChartCellRect{3, -1, 4, t.Rows()};
    w->OnCommand(CChartDlg::kCmdColumnLeft);
    // The new bin goes into the main table and into the user chart alike, giving both 5 columns.
    ASSERT_EQ(t.Columns(), 5);
    EXPECT_EQ(w->Model().UserChart(0)->Columns(), 5);
    const int at = t.lastInsertedBin;
    // The selection moves to the inserted bin, still as a whole column.
    EXPECT_EQ(w->Model().selection->left, at);
    EXPECT_EQ(w->Model().selection->top, -1);
    // Deleting the selected column takes the table back to 4 columns.
    w->OnCommand(CChartDlg::kCmdDeleteSelection);
    EXPECT_EQ(t.Columns(), 4);
    // Two bins stay.
    w->Model().selection = ChartCellRect{-1, 0, t.Columns(), 1};
    // Deleting row 0 leaves 2 rows.
    w->OnCommand(CChartDlg::kCmdDeleteSelection);
    EXPECT_EQ(t.Rows(), 2);
    // A second delete is refused, because a table keeps at least two bins.
    w->OnCommand(CChartDlg::kCmdDeleteSelection);
    EXPECT_EQ(t.Rows(), 2);
}

TEST_F(ChartWindowTest, ListSavingAndClosing) {
    CChartDlg* first = Open();
    // Swapping horizontal and vertical gives the second window a different key than the first and
    // third.
    ChartSettingsRecord swapped = record;
    std::swap(swapped.head.table.horizontal, swapped.head.table.vertical);
    CChartDlg* second = Open(&swapped);
    CChartDlg* third = Open();
    EXPECT_EQ(head, first);
    EXPECT_FALSE(first->SavesOnClose());
    EXPECT_FALSE(second->SavesOnClose());
    // Of three open windows, only the newest saves its state when it closes.
    EXPECT_TRUE(third->SavesOnClose());
    // Each window claims its own session bit.
    EXPECT_NE(first->SessionBit(), second->SessionBit());
    // The key lists the horizontal, vertical and value channel names, so "MAP,RPM,AFR" finds the
    // swapped window.
    EXPECT_TRUE(FindChartWindow(head, "MAP,RPM,AFR"));

    // Closing the head makes the second the head; list calls still reach both.
    first->close();
    EXPECT_EQ(head, second);
    EXPECT_EQ(CountChartWindows(head), 2);
    ASSERT_EQ(host.closed.size(), 1u);
    TemplateStore store(host.store, kTagRpc3);
    // first does not save on close, so no template exists yet.
    EXPECT_TRUE(store.ListTemplates(true).empty());
    charttest::Record(doc.sessions, {{30, 40, 50}});
    // The appended sample goes to every window in the list.
    AppendSamplesAll(head, doc.sessions, true);
    EXPECT_EQ(second->Model().Main().Cell(1, 2)->count, 1);  // MAP 40 over RPM 3000 in the swapped table
    // In an unswapped table the same sample falls in cell (2,1).
    EXPECT_EQ(third->Model().Main().Cell(2, 1)->count, 1);
    // The view's current cell marks the last sample that was appended.
    EXPECT_EQ(third->View()->CurrentCell(), std::make_pair(2, 1));

    // Only the newest stores its state as the hidden template.
    second->close();
    // second does not save on close either.
    EXPECT_TRUE(store.ListTemplates(true).empty());
    third->close();
    // The hidden template is stored under the name "\r".
    const auto loaded = store.LoadTemplate("\r");
    ASSERT_TRUE(loaded);
    // Parsing the stored blob gives back the settings of the window that closed last.
    auto saved = ChartSettingsRecord::FromBytes(loaded->blob.data(), loaded->blob.size());
    ASSERT_TRUE(saved);
    EXPECT_STREQ(saved->head.table.horizontal.channelName, "RPM");
    EXPECT_EQ(head, nullptr);
    // Runs the deleteLater calls from ChartClosed, so the windows are gone before flagBits is
    // checked.
    QApplication::processEvents();
    // With every window closed, no bit is left set in the document's flagBits.
    EXPECT_EQ(doc.flagBits, 0u);

    // Reopening from the hidden template brings the same table back.
    CChartDlg* again = CChartDlg::CreateFromTemplate(doc, doc.sessions, "\r", true, &host, &head, nullptr);
    EXPECT_EQ(again->FormatKey(), "RPM,MAP,AFR");
    // The sample recorded earlier is still in the document, so the reopened table counts it in
    // cell (2,1).
    EXPECT_EQ(again->Model().Main().Cell(2, 1)->count, 1);
}

TEST_F(ChartWindowTest, ClipboardRoundTripIntoAUserChart) {
    CChartDlg* w = Open();
    // Ends are exclusive, so {0, 0, 4, 3} covers all 4 columns and 3 rows.
    w->Model().selection = ChartCellRect{0, 0, 4, 3};
    w->OnCommand(CChartDlg::kCmdCopySelection);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("application/x-dif")));
    // The DIF data written to the clipboard starts with its TABLE header.
    EXPECT_TRUE(mime->data(QStringLiteral("application/x-dif")).startsWith("TABLE"));
    ASSERT_TRUE(mime->hasText());
    // Pasting with the main table shown makes a user chart holding the averages.
    w->OnCommand(CChartDlg::kCmdPasteData);
    ASSERT_EQ(w->Model().shownUserChart, 0);
    const CChartTable* u = w->Model().UserChart(0);
    const CChartTable& t = w->Model().Main();
    EXPECT_EQ(u->FormatCell(0, 0, 0), t.FormatCell(0, 0, 0));
    EXPECT_EQ(u->FormatCell(3, 2, 0), t.FormatCell(3, 2, 0));
    // Cell (1,1) has no samples, so FormatCell gives nothing for it in the pasted chart either.
    EXPECT_FALSE(u->FormatCell(1, 1, 0));
    EXPECT_EQ(w->Tabs()->count(), 6);  // five statistics and the user chart
}

TEST_F(ChartWindowTest, ReadoutAndChartInfo) {
    CChartDlg* w = Open();
    CChartCellInfoWnd* r = w->Readout();
    // Hovering cell (0,0) makes the header show that cell's column and row values.
    r->SetHovered(0, 0);
    auto header = r->HeaderLines();
    EXPECT_EQ(header[0].text, "RPM @ 1000");
    EXPECT_EQ(header[1].text, "MAP @ 20.0");
    auto body = r->BodyLines();
    EXPECT_EQ(body[0].text, "Average");
    EXPECT_EQ(body[1].text, *w->Model().Main().FormatCell(0, 0, kStatAverage));
    EXPECT_EQ(body[5].text, "2");  // number of points
    // Hovering (-1, -1) means no cell, so values show as "---".
    r->SetHovered(-1, -1);
    EXPECT_EQ(r->HeaderLines()[0].text, "RPM @ ---");
    EXPECT_EQ(r->BodyLines()[1].text, "---");

    // Hovering the grid moves the readout.
    CChartViewWnd* v = w->View();
    // A move with no button held only hovers, and the readout follows the cell under the pointer.
    Send(v->viewport(), QEvent::MouseMove, CellCentre(v, 3, 2), Qt::NoButton);
    EXPECT_EQ(r->HoveredColumn(), 3);
    EXPECT_EQ(r->HoveredRow(), 2);

    // Chart Info of a mixture cell averaging 14.0.
    doc.Analog(0)->kind = znx::kKindAfr;
    // A local copy of the table, so setting a value on it leaves the window's main table alone.
    CChartTable cell = w->Model().Main();
    // Setting 14.0 gives cell (1,1) an average of 14.0.
    cell.SetUserValue(1, 1, 14.0f);
    CChartInfoDlg info(cell, 1, 1, nullptr);
    EXPECT_EQ(info.Label(1179)->text(), QStringLiteral("---"));
    info.TargetEdit()->setText(QStringLiteral("12.5"));
    info.RicherButton()->click();
    // Richer with a target of 12.5 gives 14.0 / 12.5 = 1.120.
    EXPECT_EQ(info.Label(1184)->text(), QStringLiteral("Multiply equivalent fuel map entry by  1.120"));
    info.LeanerButton()->click();
    // Leaner gives 12.5 / 14.0 = 0.893.
    EXPECT_EQ(info.Label(1184)->text(), QStringLiteral("Multiply equivalent fuel map entry by  0.893"));
    // FuelMapSense is process-wide and keeps the last sense chosen, which is 1 after Leaner.
    EXPECT_EQ(FuelMapSense(), 1);
    info.TargetEdit()->setText(QStringLiteral("abc"));
    info.CalculateButton()->click();
    // A target that is not a number gives a factor of 1.000.
    EXPECT_EQ(info.Label(1184)->text(), QStringLiteral("Multiply equivalent fuel map entry by  1.000"));
    // Resets the process-wide sense so later tests start from 0.
    FuelMapSense() = 0;
    doc.Analog(0)->kind = znx::kKindVoltage;
    CChartInfoDlg plain(cell, 1, 1, nullptr);
    // Without a mixture channel the target edit is hidden.
    EXPECT_FALSE(plain.TargetEdit()->isVisibleTo(&plain));
}

TEST_F(ChartWindowTest, SettingsDialogChecksAndChannelChoice) {
    CChartTable table(1, &doc, &record.head.table);
    CChartSettingsDlg dlg(doc, &table, 1, nullptr);
    EXPECT_EQ(dlg.Edit(1000)->text(), QStringLiteral("1000"));
    EXPECT_EQ(dlg.Edit(1309)->text(), QStringLiteral("4"));
    EXPECT_EQ(dlg.Combo(1210)->currentText(), QStringLiteral("AFR"));
    // 129 is past the limit, so accept refuses the dialog, shows one message and leaves the
    // table's 3 rows as they were.
    dlg.Edit(1310)->setText(QStringLiteral("129"));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    ASSERT_EQ(sink.ShownTexts().size(), 1u);
    EXPECT_EQ(sink.ShownTexts()[0], "Number of steps must be between 2 and 128");
    EXPECT_EQ(table.Rows(), 3);
    // A channel chosen takes effect at once, with its default bins.
    dlg.Combo(1208)->setCurrentIndex(dlg.Combo(1208)->findText(QStringLiteral("AFR")));
    // The chosen channel goes into the table at once, before accept.
    dlg.OnChannelChosen(0);
    EXPECT_STREQ(table.Axis(kHorizontalAxis).channelName, "AFR");
    EXPECT_EQ(dlg.Unit(1173)->text(), QStringLiteral("AFR"));
    // 2 steps lie inside the range, so accept succeeds and the table gets 2 rows.
    dlg.Edit(1310)->setText(QStringLiteral("2"));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(table.Rows(), 2);
}

TEST_F(ChartWindowTest, GridPrintsOnePagePerTileWithData) {
    CChartDlg* w = Open();
    const QString small = QString::fromStdString(dir / "small.pdf");
    // The title is converted from Windows-1252 before it is printed. The small table fits on one
    // page.
    w->View()->Print(FromCp1252(w->FormatTitle(true, false)), small, {});
    EXPECT_EQ(w->View()->PrintedPages(), 1);
    EXPECT_EQ(PdfPages(small), 1);

    // 128 x 128 bins on fine channels with data in two far corners.
    CLogDocument fine;
    // These channels have 8192 codes each, so 128 bins fit on both axes.
    fine.PlaceAnalog(0, charttest::Linear(0, "AFR", "AFR", 10, 20, 101));
    fine.PlaceAnalog(1, charttest::Linear(1, "RPM", "rpm", 0, 8191, 8192));
    fine.PlaceAnalog(2, charttest::Linear(2, "MAP", "kPa", 0, 8191, 8192));
    // One sample near (0, 0) and one near (8191, 8191) put data in opposite corners of the grid.
    charttest::AddSamples(fine, {{0, 0, 50}, {8191, 8191, 60}}, 0);
    ChartSettingsRecord big;
    std::strcpy(big.head.table.horizontal.channelName, "RPM");
    std::strcpy(big.head.table.vertical.channelName, "MAP");
    std::strcpy(big.head.table.value.channelName, "AFR");
    // Bin centres are i * 64, from 0 to 8128, on both axes.
    for (ChartAxisSettings* a : {&big.head.table.horizontal, &big.head.table.vertical}) {
        a->binCount = 128;
        for (int i = 0; i < 128; ++i) a->centres[i] = float(i * 64);
    }
    // A separate list head keeps this window out of the fixture's list, so TearDown does not
    // delete it; it is deleted at the end of the test.
    CChartWindow* otherHead = nullptr;
    CChartDlg* b = CChartDlg::Open(fine, fine.sessions, &big, &host, &otherHead, nullptr);
    b->OnCommand(CChartDlg::kCmdColorAverage);  // the legend goes on every page
    const QString large = QString::fromStdString(dir / "large.pdf");
    b->View()->Print(FromCp1252(b->FormatTitle(true, false)), large, {});
    // Only tiles holding data are printed, so the two filled corners give exactly two pages.
    EXPECT_EQ(b->View()->PrintedPages(), 2);
    EXPECT_EQ(PdfPages(large), 2);
    delete b;
}

TEST_F(ChartWindowTest, GraphicMenuWaitsForThe3DView) {
    CChartDlg* w = Open();
    // The table view is the one checked when the window opens.
    EXPECT_TRUE(w->Action(CChartDlg::kCmdViewTable)->isChecked());
    EXPECT_FALSE(w->TopMenu(5)->isEnabled());  // Graphic: 3-D only
    // Screenshot of a coloured window with a hovered cell for the record.
    w->OnCommand(CChartDlg::kCmdColorAverage);
    w->Readout()->SetHovered(0, 0);
    w->show();
    QApplication::processEvents();
    // The screenshot is saved only when TRAKMERE_BINARY_DIR is set.
    if (const char* out = std::getenv("TRAKMERE_BINARY_DIR"))
        w->grab().save(QString::fromLatin1(out) + QStringLiteral("/chart_window.png"));
}

TEST_F(ChartWindowTest, TemplateManagerStoresTheChartAndTableSetupCommitsToEveryTable) {
    CChartDlg* w = Open();
    TemplateManager manager(kTagRpc3, host.store, "");
    // Saving calls this callback, which serialises the window's current settings.
    auto dlg = CTemplateManagerDlg::CreateForChart(manager, [w] { return w->SaveSettings()->ToBytes(); }, nullptr);
    dlg->NameEdit()->setText(QStringLiteral("Boost map"));
    dlg->OnSave();
    EXPECT_EQ(TemplateStore(host.store, kTagRpc3).ListTemplates(), std::vector<std::string>{"Boost map"});
    // Opening from the saved template gives the same key, and the cells are filled from the same
    // document.
    CChartDlg* again = CChartDlg::CreateFromTemplate(doc, doc.sessions, "Boost map", true, &host, &head, nullptr);
    EXPECT_EQ(again->FormatKey(), w->FormatKey());
    EXPECT_EQ(again->Model().Main().Cell(0, 0)->count, 2);

    // Table Setup: the dialog's bins go to the main table and the user charts.
    const std::string name = "Trim";
    w->AddUserChart(&name);
    // The zero-delay timer fires inside the settings dialog's modal loop. It sets 2 steps and
    // accepts, so OnCommand returns.
    QTimer::singleShot(0, [] {
        if (auto* d = dynamic_cast<CChartSettingsDlg*>(QApplication::activeModalWidget())) {
            d->Edit(1310)->setText(QStringLiteral("2"));
            d->accept();
        }
    });
    w->OnCommand(CChartDlg::kCmdTableSetup);
    // The new bin count reaches the main table and the user chart alike.
    EXPECT_EQ(w->Model().Main().Rows(), 2);
    EXPECT_EQ(w->Model().UserChart(0)->Rows(), 2);
    // Two bins over 20 to 60 put the second row at 60.
    EXPECT_FLOAT_EQ(w->Model().Main().RowValue(1), 60.0f);
}

TEST_F(ChartWindowTest, ParkedWithTheLogWindowAndClosedWithAChannel) {
    CChartDlg* a = Open();
    CChartDlg* b = Open();
    // However often the log window is minimised, one restore brings them back.
    HideAllCharts(head);
    HideAllCharts(head);
    EXPECT_TRUE(a->Hidden() && b->Hidden());
    EXPECT_FALSE(a->isVisible());
    ShowAllCharts(head);
    EXPECT_FALSE(a->Hidden() || b->Hidden());
    EXPECT_TRUE(a->isVisible() && b->isVisible());
    // A channel that is not theirs closes nothing; RPM closes both.
    CloseChartsUsingChannel(head, 7);
    QApplication::processEvents();
    EXPECT_EQ(CountChartWindows(head), 2);
    // Both windows use channel 1 on an axis, so both close and the list empties.
    CloseChartsUsingChannel(head, 1);
    QApplication::processEvents();
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(host.closed.size(), 2u);
}

TEST_F(ChartWindowTest, UserChartNamesReadAsWindows1252InTabsAndOverlayMenu) {
    CChartDlg* w = Open();
    const std::string name = "Gem\xFC";  // "Gemü" as the files keep it
    const int slot = w->AddUserChart(&name);
    ASSERT_GE(slot, 0);
    w->ShowUserChart(slot);
    // These UTF-8 bytes are what the Windows-1252 name should turn into.
    const QString shown = QString::fromUtf8("Gem\xC3\xBC");
    EXPECT_EQ(w->Tabs()->tabText(w->Tabs()->currentIndex()), shown);
    const QAction* item = nullptr;
    for (QAction* a : w->findChildren<QAction*>())
        if (a->data().toInt() == CChartDlg::kCmdOverlayFirst + kChartStatistics + slot) item = a;
    // The overlay menu's command ids list the statistics first and then the user charts, so slot s
    // is found at kCmdOverlayFirst + kChartStatistics + s.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), shown);
}

// The Table menu's calculator and Ctrl+M's library run chart formulas on the
// window: the new user chart's tab comes while the dialog is still open, its
// cells hold the results afterwards, and the window keeps the formula text.
TEST_F(ChartWindowTest, ChartCalculatorAndItsLibraryFillUserCharts) {
    // The formula library is looked up in the host's library folder, here the temp directory.
    host.libraries = dir.path();
    // A one-formula library, Half, which halves each cell's average. It is written with CRLF line
    // ends.
    std::ofstream(dir / "ChartMathlib.txt", std::ios::binary) << "##NHalf\r\n##CMaps\r\nMC(Half) = chart_avrg / 2\r\n";
    CChartDlg* w = Open();
    // Emitting aboutToShow by hand runs the update that enables the Table menu's actions.
    Q_EMIT w->TopMenu(3)->aboutToShow();
    ASSERT_TRUE(w->Action(CChartDlg::kCmdCalculator)->isEnabled());
    ASSERT_TRUE(w->Action(CChartDlg::kCmdCalculatorLibrary)->isEnabled());
    EXPECT_EQ(w->Action(CChartDlg::kCmdCalculatorLibrary)->shortcut(), QKeySequence(Qt::CTRL + Qt::Key_M));

    QString tabWhileOpen;
    // The handler runs once the calculator is showing. It calculates a formula, reads the current
    // tab while the dialog is still open and then closes it.
    tqtest::WhenShown<CMathTraceDlg>([&](CMathTraceDlg& d) {
        d.formulaEdit()->setPlainText("MC(Twice) = chart_avrg * 2");
        d.Calculate();
        tabWhileOpen = w->Tabs()->tabText(w->Tabs()->currentIndex());
        d.reject();
    });
    // trigger returns only after the calculator has closed, so tabWhileOpen is set by then.
    w->Action(CChartDlg::kCmdCalculator)->trigger();
    EXPECT_EQ(tabWhileOpen, "Twice");

    // The library dialog applies the selected Half formula to the window and then closes.
    tqtest::WhenShown<CMathLibraryDlg>([](CMathLibraryDlg& d) {
        d.SelectFormula("Half");
        d.UseFormula();
        d.reject();
    });
    w->Action(CChartDlg::kCmdCalculatorLibrary)->trigger();

    const CChartTable& main = w->Model().Main();
    int twice = -1, half = -1;
    ASSERT_TRUE(w->Model().FindChart("Twice", &twice));
    ASSERT_TRUE(w->Model().FindChart("Half", &half));
    // The chart made last, Half, is the one shown.
    EXPECT_EQ(w->Model().shownUserChart, half);
    EXPECT_EQ(w->Tabs()->tabText(w->Tabs()->currentIndex()), "Half");
    int filled = 0;
    for (int j = 0; j < main.Rows(); ++j)
        for (int i = 0; i < main.Columns(); ++i) {
            double avg = 0, a = 0, b = 0;
            // Only cells of the main table that have an average are compared; empty cells are
            // skipped.
            if (!main.GetCellStatistic(i, j, &avg, kStatAverage)) continue;
            ++filled;
            ASSERT_TRUE(w->Model().UserChart(twice)->GetCellStatistic(i, j, &a, kStatAverage));
            ASSERT_TRUE(w->Model().UserChart(half)->GetCellStatistic(i, j, &b, kStatAverage));
            // For example, an average of 14 should give 28 in Twice and 7 in Half.
            EXPECT_NEAR(a, 2 * avg, 1e-4);
            EXPECT_NEAR(b, avg / 2, 1e-4);
        }
    // The document fills exactly two cells, so exactly two are compared.
    EXPECT_EQ(filled, 2);

    // The calculator opens again on the window's last formula.
    QString again;
    tqtest::WhenShown<CMathTraceDlg>([&](CMathTraceDlg& d) {
        // The edit opens on the text of the last formula the window ran.
        again = d.formulaEdit()->toPlainText();
        d.reject();
    });
    w->Action(CChartDlg::kCmdCalculator)->trigger();
    EXPECT_EQ(again, "MC(Twice) = chart_avrg * 2");
}

// A trace point marks its sample's cell once the event loop delivers it; a
// clearing one takes the mark away; one for a session deleted meanwhile
// marks nothing.
TEST_F(ChartWindowTest, TracePointMarksTheCellOfItsSample) {
    CChartDlg* w = Open();
    SessionRecord* s = doc.sessions;
    const CChartTable& t = w->Model().Main();
    // The cell expected for sample 2, found from its raw codes on channel 1 (horizontal) and
    // channel 2 (vertical).
    const std::pair<int, int> last{t.ColumnOfCode((*s->raw[1])[2]), t.RowOfCode((*s->raw[2])[2])};
    // The expected cell must differ from (0,0), or the mark could not be told apart from other
    // cases.
    ASSERT_NE(last, std::make_pair(0, 0));
    // The point is posted, not applied, so no cell is marked until events are processed.
    w->PostTracePoint(s, 2, 1);
    EXPECT_EQ(w->View()->CurrentCell(), std::make_pair(-1, -1));
    QApplication::processEvents();
    EXPECT_EQ(w->View()->CurrentCell(), last);
    // A sample index of -1 clears the mark.
    w->PostTracePoint(s, -1, 0);
    QApplication::processEvents();
    EXPECT_EQ(w->View()->CurrentCell(), std::make_pair(-1, -1));

    w->PostTracePoint(s, 0, 1);
    // The session is taken out of the log before the posted point is delivered, and put back
    // afterwards for the rest of the test.
    doc.sessions = s->next;  // gone from the log before the point arrives
    QApplication::processEvents();
    doc.sessions = s;
    EXPECT_EQ(w->View()->CurrentCell(), std::make_pair(-1, -1));
}

TEST_F(ChartWindowTest, ToolbarShowsEveryCommandAtTheDefaultSize) {
    // No resize: the size the window opens at.
    CChartDlg* w = CChartDlg::Open(doc, doc.sessions, &record, &host, &head, nullptr);
    QApplication::processEvents();
    auto* bar = w->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    // The toolbar holds 9 buttons, and all 9 must fit whole at the size the window opens with.
    ASSERT_EQ(tqtest::ButtonCount(*bar), 9);
    const std::vector<QAction*> whole = tqtest::ButtonsShownWhole(*bar);
    EXPECT_EQ(whole.size(), 9u);
    // The tooltip is the menu item's text.
    for (QAction* a : whole) EXPECT_EQ(a->toolTip(), a->text());
    if (const char* out = std::getenv("TRAKMERE_BINARY_DIR"))
        w->grab().save(QString::fromLatin1(out) + QStringLiteral("/chart_default_size.png"));
}

TEST_F(ChartWindowTest, NameDialogTakesOnlyFormulaNames) {
    struct Case {
        const char* typed;
        bool accepted;
        bool message;
    };
    // A name is accepted only if it starts with a letter or underscore and has no spaces or
    // dashes. Empty input is refused without a message.
    const Case cases[] = {
        {"", false, false},        {"9lives", false, true}, {"Lambda map", false, true},
        {"AFR-2", false, true},    {"Lambda_2", true, false}, {"_trim", true, false},
    };
    for (const Case& c : cases) {
        // The dialog opens on the default name it was given.
        CChartNameDlg dlg("User_1", nullptr);
        EXPECT_EQ(dlg.NameEdit()->text(), QStringLiteral("User_1"));
        // The dialog is shown so that isVisible can tell whether accept closed it.
        dlg.show();
        const size_t before = sink.ShownTexts().size();
        dlg.NameEdit()->setText(QString::fromLatin1(c.typed));
        dlg.accept();
        // An accepted name closes the dialog; a refused one leaves it open.
        EXPECT_EQ(dlg.isVisible(), !c.accepted) << c.typed;
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted) << c.typed;
        ASSERT_EQ(sink.ShownTexts().size(), before + (c.message ? 1u : 0u)) << c.typed;
        if (c.message) EXPECT_EQ(sink.ShownTexts().back(), LoadString(36391));
    }
}

TEST_F(ChartWindowTest, ExportStartsInTheLogFolderWithTheDifSuffix) {
    host.logFolder = dir / "logs";
    std::filesystem::create_directories(host.logFolder);
    CChartDlg* w = Open();
    QString folder, suffix, proposed;
    // The handler records the folder, suffix and proposed file name the dialog offers. It then
    // types "lambda" into Qt's own file-name field.
    tqtest::WhenShown<QFileDialog>([&](QFileDialog& d) {
        folder = d.directory().absolutePath();
        suffix = d.defaultSuffix();
        proposed = d.selectedFiles().value(0);
        d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("lambda"));
        static_cast<QDialog&>(d).accept();  // as the Save button does
    });
    w->OnCommand(CChartDlg::kCmdExportDif);
    EXPECT_EQ(folder, QString::fromStdString(host.logFolder));
    EXPECT_EQ(suffix, QStringLiteral("dif"));
    // The proposed name is built from the value channel and the two axis channels.
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("AFR-chart (RPM-MAP).dif")));
    // The dif suffix is added to the typed name.
    EXPECT_TRUE(std::filesystem::exists(host.logFolder + "/lambda.dif"));
}

TEST_F(ChartWindowTest, ChannelTextsReadAsWindows1252InChartInfo) {
    CChartDlg* w = Open();
    doc.Analog(0)->name = "AFR \x80";  // "AFR €" as the files keep it
    doc.Analog(0)->unit = "\x89";      // "‰"
    doc.Analog(1)->name = "RPM_\x80";
    // The dialog is built after the renames, so it reads the new names and unit.
    CChartInfoDlg info(w->Model().Main(), 0, 0, nullptr);
    EXPECT_EQ(info.Label(1186)->text(), QString::fromUtf8("AFR \u20AC"));
    EXPECT_TRUE(info.Label(1175)->text().startsWith(QString::fromUtf8("RPM_\u20AC ("))) << info.Label(1175)->text().toStdString();
    EXPECT_TRUE(info.Label(1178)->text().endsWith(QString::fromUtf8(" \u2030"))) << info.Label(1178)->text().toStdString();
}

TEST_F(ChartWindowTest, GridKeepsValuesApartAndCaptionsAboveTheirLine) {
    CChartDlg* w = Open();
    // Underscores in a caption sit at the bottom of the text, so they show whether captions are
    // drawn above the title's line.
    doc.Analog(2)->name = doc.Analog(2)->unit = "____";
    const std::string name = "Wide";
    const int slot = w->AddUserChart(&name);
    ASSERT_GE(slot, 0);
    CChartTable* user = w->Model().UserChart(slot);
    for (int j = 0; j < user->Rows(); ++j)
        for (int i = 0; i < user->Columns(); ++i) user->SetUserValue(i, j, 1001.031f + 0.047f * float(i + j));
    w->ShowUserChart(slot);
    CChartViewWnd* v = w->View();
    const QImage img = v->Render();
    const ChartGridLayout& l = v->Layout();
    // Any pixel that is not white counts as ink.
    auto ink = [&](int x, int y) { return (img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF; };
    if (const char* out = std::getenv("TRAKMERE_BINARY_DIR")) img.save(QString::fromLatin1(out) + QStringLiteral("/chart_grid_values.png"));

    // A clear strip at least four pixels wide between the values of neighbouring cells.
    for (int i = 1; i < user->Columns(); ++i) {
        // x of the boundary between column i - 1 and column i. The four pixels from edge - 2 to
        // edge + 1 must stay clear in every row.
        const int edge = l.rowHeaderWidth + i * l.cellWidth;
        for (int y = l.headerHeight + 1; y < l.headerHeight + user->Rows() * l.cellHeight; ++y)
            for (int x = edge - 2; x < edge + 2; ++x) ASSERT_FALSE(ink(x, y)) << "column " << i << " at " << x << "," << y;
    }
    // The caption of a channel named with underscores shows them above the title's line.
    const int captionWidth = QFontMetrics(ChartFont()).horizontalAdvance(QStringLiteral("____"));
    bool underscores = false;
    // Looks for ink anywhere across the caption's width within the title band.
    for (int y = 0; y < l.titleHeight && !underscores; ++y)
        for (int x = 2; x < 2 + captionWidth && !underscores; ++x) underscores = ink(x, y);
    EXPECT_TRUE(underscores);
}
