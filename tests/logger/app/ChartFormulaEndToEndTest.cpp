// Trakmere3 against the chain simulator: a recorded log's user chart gets a
// chart formula typed into the Chart Calculator and one used from the Chart
// Calculator Library, both chosen from the chart window's Table menu, and
// one on a cell without samples, whose result says there is no data; then
// the log window's playback moves the chart's sample mark step by step, and
// stopping it takes the mark away.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTimer>

#include <fstream>
#include <optional>

#include "ChartSteps.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"
#include "app/LogWindowWiring.h"
#include "app/PlaybackWiring.h"
#include "charts/table/ChartTable.h"
#include "charts/window/ChartDlg.h"
#include "charts/window/ChartNameDlg.h"
#include "charts/window/ChartViewWnd.h"
#include "dashboard/PlaybackDlg.h"
#include "document/LogDocument.h"
#include "formula/widgets/MathLibraryDlg.h"
#include "formula/widgets/MathTraceDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/WhenShown.h"

namespace {

using namespace tq;
using tqtest::Choose;

// Each filled cell of the main table against the same cell of a user chart:
// the cells compared, -1 when one holds another value or is empty.
int CellsMatching(const CChartModel& m, const std::string& chart, double factor) {
    // A missing chart or a negative code from FindChart gives -1, so it cannot be mistaken for
    // zero matches. With factor 2, a main average of 14.0 needs 28.0 in the user chart, within
    // 1e-3.
    int code = -1;
    const CChartTable* user = m.FindChart(chart, &code);
    if (!user || code < 0) return -1;
    const CChartTable& main = m.Main();
    int n = 0;
    // Cells where the main table gives no average are skipped, so n counts only filled cells. The
    // test compares that count with `filled` from NewChartStep.
    for (int j = 0; j < main.Rows(); ++j)
        for (int i = 0; i < main.Columns(); ++i) {
            double avg = 0, v = 0;
            if (!main.GetCellStatistic(i, j, &avg, kStatAverage)) continue;
            if (!user->GetCellStatistic(i, j, &v, kStatAverage) || std::abs(v - avg * factor) > 1e-3) return -1;
            ++n;
        }
    return n;
}

// The cell of the main table that a sample of the session falls in.
std::pair<int, int> CellOfSample(const CChartTable& t, const SessionRecord* s, int sample) {
    // Takes the channels behind both axes, then maps this sample's raw code of each one to a
    // column and a row. The result is (column, row), the order in which the step compares it with
    // CurrentCell.
    const int h = t.Axis(kHorizontalAxis).channelIndex, v = t.Axis(kVerticalAxis).channelIndex;
    return {t.ColumnOfCode((*s->raw[size_t(h)])[size_t(sample)]), t.RowOfCode((*s->raw[size_t(v)])[size_t(sample)])};
}

// Screenshots go to TRAKMERE_BINARY_DIR when it is set, else to /tmp.
QString Shot(const char* name) {
    const char* outDir = std::getenv("TRAKMERE_BINARY_DIR");
    return QString::fromLatin1(outDir ? outDir : "/tmp") + "/" + name;
}

} // namespace

TEST(ChartFormulaEndToEnd, CalculatorAndLibraryFillUserChartsAndPlaybackMovesTheMark) {
    QApplication* app = tqtest::TestApplication();
    // The settings folder gets the chart library file below before the simulator starts, so the
    // program finds "Half map" there.
    tqtest::TempDir registry("tqcfreg"), settings("tqcfset"), logs("tqcflog");
    // The chart library as the settings folder keeps it.
    std::ofstream(settings / "ChartMathlib.txt", std::ios::binary)
        << "##NHalf map\r\n##CMaps\r\nMC(Half) = chart_avrg / 2\r\n";
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    CLogGraphDlg* w = nullptr;
    CChartDlg* chart = nullptr;
    dash::CPlaybackDlg* playback = nullptr;
    // The starting values cannot pass the checks at the end: -1 cell counts, and `marked` {-1,-1}
    // against `expected` {-2,-2}, until the steps set them.
    int recorded = 0, filled = 0, twiceCells = -1, halfCells = -1, steps = 0;
    QString tabAfterCalculator, tabAfterLibrary;
    std::string userChart, emptyCellResult;
    std::pair<int, int> marked{-1, -1}, expected{-2, -2}, afterStop{0, 0};
    tqtest::StepRunner run;
    // The recording steps run first, so `w` holds a recorded log before any chart step needs it.
    tqtest::AppendRecordingSteps(run, w, recorded, 3000, 20);
    run.steps.insert(run.steps.end(), {
        tqtest::NewChartStep(w, chart, filled),
        {"Table > Chart Calculator...: a formula typed and calculated", 5000,
         [&] {
             // The handler is in place before the menu choice, so it acts as soon as the dialog
             // comes up. It types the formula, calculates, then closes the dialog. Its results are
             // read after Choose returns.
             tqtest::WhenShown<CMathTraceDlg>([](CMathTraceDlg& d) {
                 d.formulaEdit()->setPlainText("MC(Twice) = chart_avrg * 2");
                 d.Calculate();
                 d.reject();
             });
             // Returning false leaves the step unfinished.
             if (!Choose(chart->menuBar(), CChartDlg::kCmdCalculator)) return false;
             // Each filled cell of the new "Twice" chart must hold double the main average.
             twiceCells = CellsMatching(chart->Model(), "Twice", 2.0);
             // The current tab's text shows whether the calculator switched the window to the
             // chart it made.
             tabAfterCalculator = chart->Tabs()->tabText(chart->Tabs()->currentIndex());
             chart->grab().save(Shot("chart_calculator_e2e.png"));
             return true;
         }},
        {"Table > Chart Calculator Library...: Use Formula", 5000,
         [&] {
             // "Half map" is the entry written into ChartMathlib.txt above, whose formula makes
             // the chart "Half".
             tqtest::WhenShown<CMathLibraryDlg>([](CMathLibraryDlg& d) {
                 d.SelectFormula("Half map");
                 d.UseFormula();
                 d.reject();
             });
             if (!Choose(chart->menuBar(), CChartDlg::kCmdCalculatorLibrary)) return false;
             halfCells = CellsMatching(chart->Model(), "Half", 0.5);
             tabAfterLibrary = chart->Tabs()->tabText(chart->Tabs()->currentIndex());
             return true;
         }},
        {"Table > New User Chart... under its proposed name", 3000,
         [&] {
             // The choice is posted, so this step returns before the modal name dialog blocks. The
             // next step then finds that dialog as the active modal widget.
             QTimer::singleShot(0, chart, [&] { Choose(chart->menuBar(), CChartDlg::kCmdNewUserChart); });
             return true;
         }},
        {"the name accepted", 3000,
         [&] {
             // Null while the name dialog is not up yet, which keeps the step unfinished.
             auto* dlg = dynamic_cast<CChartNameDlg*>(QApplication::activeModalWidget());
             if (!dlg) return false;
             // The proposed name becomes the left side of the formula used on the empty cell.
             userChart = dlg->NameEdit()->text().toStdString();
             dlg->accept();
             return true;
         }},
        {"a cell without samples clicked; Chart Calculator on it", 5000,
         [&] {
             const CChartTable& main = chart->Model().Main();
             CChartViewWnd* view = chart->View();
             std::optional<QPoint> at;
             // The `!at` conditions stop both loops at the first cell with no samples whose centre
             // can be seen in the viewport.
             for (int j = 0; j < main.Rows() && !at; ++j)
                 for (int i = 0; i < main.Columns() && !at; ++i)
                     if (main.Cell(i, j)->count == 0 && view->viewport()->rect().contains(view->CellRect(i, j).center()))
                         at = view->CellRect(i, j).center();
             if (!at) return false;
             tqtest::Click(view->viewport(), *at);
             // For a chart named "User 1" this gives "User 1 = chart_max - chart_min".
             const std::string formula = userChart + " = chart_max - chart_min";
             // The formula is captured by value, so the handler keeps its own copy for whenever
             // the dialog appears.
             tqtest::WhenShown<CMathTraceDlg>([&, formula](CMathTraceDlg& d) {
                 d.formulaEdit()->setPlainText(QString::fromStdString(formula));
                 d.Calculate();
                 emptyCellResult = d.resultsEdit()->toPlainText().toStdString();
                 d.reject();
             });
             // The step counts as done only once the dialog has written a result.
             return Choose(chart->menuBar(), CChartDlg::kCmdCalculator) && !emptyCellResult.empty();
         }},
        {"back to the averages; File > Playback... of the log window", 5000,
         [&] {
             QTabBar* tabs = chart->Tabs();
             // Tab 0 shows the averages; `shownUserChart < 0` confirms no user chart is shown.
             tqtest::Click(tabs, tabs->tabRect(0).center());
             if (!Choose(w->MenuBar(), kCmdPlaybackMenu)) return false;
             playback = static_cast<dash::CPlaybackDlg*>(PlaybackOf(w));
             return playback != nullptr && chart->Model().shownUserChart < 0;
         }},
        {"each step of the playback marks its sample in the chart", 5000,
         [&] {
             // Each call presses Step Forward once and returns false, so the step runs again.
             // After three presses the mark is checked.
             if (steps < 3) {
                 playback->ToolButton(dash::CPlaybackDlg::kCmdStepForward)->trigger();
                 ++steps;
                 return false;
             }
             // The mark is posted: it arrives with the next turn of the event loop.
             expected = CellOfSample(chart->Model().Main(), w->CurrentSession(), playback->Cursor().Cursor());
             marked = chart->View()->CurrentCell();
             if (marked != expected) return false;
             chart->grab().save(Shot("chart_trace_e2e.png"));
             return true;
         }},
        {"Stop takes the mark away", 3000,
         [&] {
             // The cell is read right after Stop; {-1,-1} means no cell is marked.
             playback->ToolButton(dash::CPlaybackDlg::kCmdStop)->trigger();
             afterStop = chart->View()->CurrentCell();
             return afterStop == std::pair<int, int>{-1, -1};
         }},
        {"playback and chart closed", 3000,
         [&] {
             // Both windows close before the log is saved and closed in the last step.
             playback->close();
             chart->close();
             return true;
         }},
        tqtest::SaveAndCloseLogStep(w, logs / "formulas.log"),
    });
    // `run.failed` stays empty only when every step finished within its time.
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    std::fprintf(stderr, "e2e: %d samples, %d filled cells, twice %d, half %d, mark (%d,%d)\n", recorded, filled,
                 twiceCells, halfCells, marked.first, marked.second);
    // Both charts must match the main table in every filled cell.
    EXPECT_EQ(twiceCells, filled);
    EXPECT_EQ(halfCells, filled);
    EXPECT_EQ(tabAfterCalculator, "Twice");
    EXPECT_EQ(tabAfterLibrary, "Half");
    EXPECT_EQ(marked, expected);
    EXPECT_EQ(afterStop, (std::pair<int, int>{-1, -1}));
    // A cell without data has no value to show.
    EXPECT_NE(emptyCellResult.find(" = NO CHART DATA @ " + userChart), std::string::npos) << emptyCellResult;
    // A cell without samples must not be given a value of zero.
    EXPECT_EQ(emptyCellResult.find(" = 0.000000 @ "), std::string::npos) << emptyCellResult;
}
