// Trakmere3 against the chain simulator, on a log of three sessions built
// here and dropped on the dashboard: Sessions > Run 2, a chart from "New
// Chart...", "Lock Chart" from the chart's menu, Sessions > Delete current
// Session from the log window's menu. The locked chart showed the deleted
// session: it shows Run 3, the session shown instead, and its "Refresh
// Chart" and a print to PDF read Run 3. Also run in the sanitizer build,
// where a chart left on the freed session fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QTimer>

#include "charts/table/ChartTable.h"
#include "charts/window/ChartDlg.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "BuiltLog.h"
#include "ChartSteps.h"
#include "MenuBarChoice.h"
#include "OnScreen.h"
#include "SaveQuestion.h"
#include "SimulatedChain.h"

#include <string>

namespace {

using tqtest::Choose;

constexpr int kSamples = 30;

// Run k (1-3): RPM, MAP and AFR codes that move with the sample, Run 2 on codes of its own.
void WriteThreeRuns(const std::string& path) {
    tq::CLogDocument doc;
    tqtest::PlaceLinearChannels(doc, {{"RPM", "rpm", 8000.0f}, {"MAP", "kPa", 250.0f}, {"AFR", "AFR", 20.0f}});
    tqtest::AddRuns(doc, 3, kSamples, [](int run, int slot, int i) {
        return slot == 0 ? 100 * run + 20 * i : slot == 1 ? 80 * run + 10 * i : 500 + 3 * i;
    });
    tqtest::WriteBuiltLog(doc, path);
}

int TotalCount(const tq::CChartTable& t) {
    int n = 0;
    for (int j = 0; j < t.Rows(); ++j)
        for (int i = 0; i < t.Columns(); ++i) n += t.Cell(i, j)->count;
    return n;
}

// Chooses a chart window's menu item, enabled, from its menu bar.
bool ChooseInChart(tq::CChartDlg* chart, int id) { return chart && Choose(chart->menuBar(), id); }

} // namespace

TEST(ChartSessionDeleteEndToEnd, LockedChartOnTheDeletedSessionShowsTheOneShownInstead) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqcsdreg"), settings("tqcsdset"), logs("tqcsdlog");
    const std::string path = logs.path() + "/three runs.log";
    ASSERT_NO_FATAL_FAILURE(WriteThreeRuns(path));
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    tq::CLogGraphDlg* w = nullptr;
    tq::CChartDlg* chart = nullptr;
    int filled = 0, countedBefore = -1, countedAfter = -1, countedRefreshed = -1;
    std::string sessionAfter, sessionRefreshed, shownAfter, printed;

    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
        tqtest::DroppedLogStep(w, path),
        {"Sessions > Run 2", 5000,
         [&] {
             Choose(w->MenuBar(), tq::kSessionMenuBase + 2);
             return tq::GetSessionIndex(w->CurrentSession()) == 1;
         }},
        tqtest::NewChartStep(w, chart, filled),
        {"Lock Chart from the chart's menu", 3000,
         [&] {
             if (!chart->IsLocked() && !ChooseInChart(chart, tq::CChartDlg::kCmdLock)) return false;
             countedBefore = TotalCount(chart->Model().Main());
             return chart->IsLocked();
         }},
        {"Sessions > Delete current Session", 3000,
         [&] {
             // The headless message sink answers the question with Yes.
             if (!Choose(w->MenuBar(), tq::kCmdDeleteSession)) return false;
             if (tq::CountSessions(w->Document()->sessions) != 2) return false;
             shownAfter = w->CurrentSession()->name;
             sessionAfter = chart->Session()->name;
             countedAfter = TotalCount(chart->Model().Main());
             return true;
         }},
        {"the locked chart as the screen shows it", 3000,
         [&] {
             tqtest::SaveOnScreen(chart, "chart-locked-after-session-delete.png");
             return true;
         }},
        {"Refresh Chart from the chart's menu", 3000,
         [&] {
             if (!ChooseInChart(chart, tq::CChartDlg::kCmdRefresh)) return false;
             sessionRefreshed = chart->Session()->name;
             countedRefreshed = TotalCount(chart->Model().Main());
             return true;
         }},
        {"Print... asked for the PDF's name", 3000,
         [&] {
             QTimer::singleShot(0, chart, [&chart] { ChooseInChart(chart, tq::CChartDlg::kCmdPrint); });
             return true;
         }},
        {"the chart's PDF named", 3000, [&] { return tqtest::ChooseFile(logs / "locked chart.pdf"); }},
        {"the chart printed", 8000,
         [&] {
             printed = tqtest::PdfText(logs / "locked chart.pdf");
             return !printed.empty();
         }},
        {"the log closed without saving", 5000,
         [&] {
             if (!w) return true;
             w->MarkSaved();
             w->close();
             return tq::LogWindows().fileHead == nullptr;
         }},
    };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    // Run 2 was deleted; Run 3, after it, is shown and the locked chart shows it.
    EXPECT_EQ(shownAfter, "Run 3");
    EXPECT_EQ(sessionAfter, "Run 3");
    EXPECT_EQ(sessionRefreshed, "Run 3");
    // Every sample of the chart's one session falls into a cell: 30 of Run 2, then 30 of Run 3.
    EXPECT_EQ(countedBefore, kSamples);
    EXPECT_EQ(countedAfter, kSamples);
    EXPECT_EQ(countedRefreshed, kSamples);
    EXPECT_NE(printed.find("Run 3"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Run 2"), std::string::npos) << printed;
}
