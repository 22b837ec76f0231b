// Trakmere3 against the chain simulator, a user chart from start to end: a
// recording, a chart opened through the log window's "New Chart..." that
// fills while frames arrive, its cells following the selection made in the
// log graph, its tabs turned by the mouse wheel and the arrow keys, the log
// saved with the chart and opened again, the chart back from the log window's
// "Bring Chart to Front"; printed without a printer to a PDF the user names.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QToolBar>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <filesystem>

#include "app/LogWindowWiring.h"
#include "acquisition/AcquisitionThread.h"
#include "app/LoggerApp.h"
#include "charts/table/ChartTable.h"
#include "charts/window/ChartDlg.h"
#include "charts/window/ChartNameDlg.h"
#include "charts/window/ChartReadout.h"
#include "charts/window/ChartSettingsDlg.h"
#include "dashboard/DashboardDlg.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "files/LogContainer.h"
#include "files/TemplateStore.h"
#include "app/FileOpening.h"
#include "app/LiveDashboard.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "settings/Settings.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/WholeToolbar.h"
#include "testsupport/WhenShown.h"
#include "MenuBarChoice.h"
#include "SaveQuestion.h"
#include "SimulatedChain.h"

namespace {

using namespace tq;

// Gathers every action of every QMenu under the window; findChildren also reaches submenus.
std::vector<QAction*> MenuActions(QWidget* w) {
    std::vector<QAction*> out;
    for (QMenu* m : w->findChildren<QMenu*>())
        for (QAction* a : m->actions()) out.push_back(a);
    return out;
}

// Triggers the first enabled action whose data is `id`. It returns false when there is none, so a
// step can retry until the item is enabled.
bool Choose(QWidget* w, int id) {
    for (QAction* a : MenuActions(w))
        if (a->data().toInt() == id && a->isEnabled()) {
            a->trigger();
            return true;
        }
    return false;
}

// Chooses the chart window's item from the next turn of the event loop, so
// that the modal dialog it opens is up for the following step to answer.
tqtest::StepRunner::Step ChooseLaterStep(const char* what, CChartDlg*& chart, int id) {
    // `chart` is captured by reference, so the pointer set by an earlier step is read when this
    // step runs. The step passes at once, and the choice, with the modal dialog it opens, comes a
    // turn later.
    return {what, 3000, [&chart, id] {
                QTimer::singleShot(0, chart, [&chart, id] { Choose(chart, id); });
                return true;
            }};
}

// Adds up every cell's sample count, so the total grows by one for each sample placed in any cell.
int TotalCount(const CChartTable& t) {
    int n = 0;
    for (int j = 0; j < t.Rows(); ++j)
        for (int i = 0; i < t.Columns(); ++i) n += t.Cell(i, j)->count;
    return n;
}

// Cell counts in row-major order. Comparing two of these shows a moved distribution even when the
// totals match.
std::vector<int> Counts(const CChartTable& t) {
    std::vector<int> out;
    for (int j = 0; j < t.Rows(); ++j)
        for (int i = 0; i < t.Columns(); ++i) out.push_back(t.Cell(i, j)->count);
    return out;
}

// Counts the samples whose flag word has kSampleSelected set, over the session's recorded count.
int SelectedSamples(const SessionRecord* s) {
    int n = 0;
    for (int k = 0; k < int32_t(s->count); ++k) n += (uint16_t(s->flags[size_t(k)]) & kSampleSelected) ? 1 : 0;
    return n;
}

// Press at x0, two moves, release at x1, all at mid-height and delivered synchronously. Moves
// carry NoButton as the event button, with the left button held in the buttons state.
void Drag(QWidget* pane, int x0, int x1) {
    const int y = pane->height() / 2;
    auto send = [pane](QEvent::Type type, int x, int y, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPoint(x, y), pane->mapToGlobal(QPoint(x, y)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(pane, &e);
    };
    send(QEvent::MouseButtonPress, x0, y, Qt::LeftButton);
    send(QEvent::MouseMove, (x0 + x1) / 2, y, Qt::LeftButton);
    send(QEvent::MouseMove, x1, y, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, x1, y, Qt::NoButton);
}

// What the chart's view shows: the user chart (-1 for the main table) and the main table's statistic.
std::pair<int, int> Shown(CChartDlg& chart) { return {chart.Model().shownUserChart, chart.Model().shownStatistic}; }

using tqtest::Wheel;

// Counts the .pdf files directly in the folder, without recursion.
int PdfCount(const std::string& folder) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.path().extension() == ".pdf";
    return n;
}

// A press and its release with no modifiers, sent synchronously to the widget.
void Key(QWidget* w, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace

TEST(ChartEndToEnd, RecordedChartFollowsSelectionAndComesBackWithTheLog) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqchreg"), settings("tqchset"), logs("tqchlog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    using tq::dash::TheDashboard;
    // The path the realtime log is saved to and reopened from.
    const std::string path = logs.path() + "/charted.log";
    const char* outDir = std::getenv("TRAKMERE_BINARY_DIR");
    const QString shot = QString::fromLatin1(outDir ? outDir : "/tmp") + QStringLiteral("/chart_e2e.png");
    QElapsedTimer clock;
    CChartDlg* chart = nullptr;
    int atOpen = 0, liveTotal = 0, stoppedTotal = 0, sessionCount = 0;
    int selectedFirst = 0, cellsFirst = -1, selectedSecond = 0, cellsSecond = -1;
    std::vector<int> countsFirst, countsSecond;
    bool opening = false, saved = false, menuHadChart = false;
    std::string key, reopenedKey;
    int reopenedFilled = 0;
    CLogGraphDlg* reopenedWindow = nullptr;
    int chartsAfterFront = 0, chartsAfterTemplate = 0;
    bool fromTemplate = false;
    bool defaultShot = false, openAfterEmpty = false, openAfterRefused = false;
    bool noColorAtOpen = false, tableAtOpen = false;
    int userSlot = -1;
    std::vector<std::pair<int, int>> afterTabChanges;
    std::string proposedName, exportFolder, exportSuffix;
    std::vector<std::string> refusedWith;
    tqtest::SaveQuestion printQuestion;
    std::string printTitle, printedText;
    int cancelledPdfs = -1;
    // The log folder is set as the file folder. The export and the PDF question are later expected
    // to start there.
    tq::WriteSettingText("logfiledir", logs.path());
    // While `scope` lives, shown messages go to `user`; ShownTexts tells which messages a step
    // caused.
    ScriptedMessageSink user;
    ScopedMessageSink scope(&user);
    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
        {"realtime log records", 3000,
         [&] {
             // The step passes once the realtime window is open and recording; the clock times the
             // recording.
             if (!OpenRealtimeLogWindow(LiveDocument(), TheDashboard())) return false;
             clock.start();
             return Acquisition().recording.load() != 0;
         }},
        {"chart opened through New Chart...", 8000,
         [&] {
             // Waits 3 s so frames are recorded before the chart opens. `opening` makes the step
             // return false if it is polled again while Choose is still inside.
             if (opening || clock.elapsed() < 3000) return false;
             CLogGraphDlg* w = LogWindows().realtime;
             opening = true;
             // The Chart Settings dialog comes up modal: OK as it stands.
             tqtest::WhenModal<CChartSettingsDlg>([](CChartSettingsDlg& d) { d.accept(); });
             Choose(w, kCmdNewChart);
             opening = false;
             // The chart must exist and already hold samples from the recording.
             chart = dynamic_cast<CChartDlg*>(w->Charts());
             if (!chart) return false;
             atOpen = TotalCount(chart->Model().Main());
             return atOpen > 0;
         }},
        {"whole toolbar and readable grid at the default size", 3000,
         [&] {
             const auto* bar = chart->findChild<QToolBar*>();
             // Every toolbar button must be shown whole at the window's default size, or the step
             // retries.
             if (tqtest::ButtonsShownWhole(*bar).size() != size_t(tqtest::ButtonCount(*bar))) return false;
             // No menu opened yet: the buttons stand as the window made them.
             auto pressed = [&](int id) {
                 // Looks up the tool button behind the chart's action; a missing button reads as
                 // not pressed.
                 const auto* b = qobject_cast<const QToolButton*>(bar->widgetForAction(chart->Action(id)));
                 return b && b->isChecked();
             };
             noColorAtOpen = pressed(CChartDlg::kCmdNoColor) && !pressed(CChartDlg::kCmdColorAverage);
             tableAtOpen = pressed(CChartDlg::kCmdViewTable) && !pressed(CChartDlg::kCmdView3D);
             defaultShot = chart->grab().save(QString::fromLatin1(outDir ? outDir : "/tmp") +
                                              QStringLiteral("/chart_e2e_default.png"));
             return true;
         }},
        ChooseLaterStep("New user chart... asked for its name", chart, CChartDlg::kCmdNewUserChart),
        {"empty and refused names keep the name dialog open", 3000,
         [&] {
             auto* dlg = dynamic_cast<CChartNameDlg*>(QApplication::activeModalWidget());
             if (!dlg) return false;
             // Read before anything is typed; the end expects the proposal User_1.
             proposedName = dlg->NameEdit()->text().toStdString();
             // Messages shown from here on are the ones this step caused. An empty name must keep
             // the dialog open and show nothing; "2nd map" must keep it open and show a message;
             // then Lambda_map is accepted.
             const size_t before = user.ShownTexts().size();
             dlg->NameEdit()->clear();
             dlg->accept();
             openAfterEmpty = dlg->isVisible() && user.ShownTexts().size() == before;
             dlg->NameEdit()->setText(QStringLiteral("2nd map"));
             dlg->accept();
             openAfterRefused = dlg->isVisible();
             const std::vector<std::string> shown = user.ShownTexts();
             // The messages shown since `before`; the end expects exactly one, the string table's
             // text.
             refusedWith.assign(shown.begin() + long(before), shown.end());
             dlg->NameEdit()->setText(QStringLiteral("Lambda_map"));
             dlg->accept();
             return true;
         }},
        {"the named user chart shown", 3000,
         [&] {
             const CChartTable* shown = chart->ShownUserTable();
             // The user chart's index, needed for the expected tab sequence at the end.
             userSlot = chart->Model().shownUserChart;
             return shown && shown->userName == "Lambda_map";
         }},
        {"tabs turned by the mouse wheel and the arrow keys", 3000,
         [&] {
             // Shown records the user chart and the main statistic after each change; the expected
             // pairs are checked at the end.
             QTabBar* tabs = chart->Tabs();
             Wheel(tabs, 120);  // from the user chart's tab back to "Min"
             afterTabChanges.push_back(Shown(*chart));
             Key(tabs, Qt::Key_Left);  // "Max"
             afterTabChanges.push_back(Shown(*chart));
             Wheel(tabs, -120);  // "Min"
             Key(tabs, Qt::Key_Right);  // the user chart again
             afterTabChanges.push_back(Shown(*chart));
             return true;
         }},
        ChooseLaterStep("Export Chart to .dif... asked where", chart, CChartDlg::kCmdExportDif),
        {"exported from the log folder", 3000,
         [&] {
             auto* dlg = dynamic_cast<QFileDialog*>(QApplication::activeModalWidget());
             if (!dlg) return false;
             // The folder and default suffix are read before the name is typed.
             exportFolder = dlg->directory().absolutePath().toStdString();
             exportSuffix = dlg->defaultSuffix().toStdString();
             // Typed into the name box, as the user would.
             dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("lambda"));
             static_cast<QDialog*>(dlg)->accept();  // as the Save button does
             return true;
         }},
        // Without a printer the print asks for its PDF: cancelled once, then
        // named; the averages are shown, so the page has cells to print.
        {"Print... of the averages asked for the PDF's name", 3000,
         [&] {
             QTabBar* tabs = chart->Tabs();
             // A click on the first tab, the averages. The step fails while a user chart is still
             // shown; otherwise Print is chosen a turn later, so its question is up for the next
             // step.
             tqtest::Click(tabs, tabs->tabRect(0).center());
             if (chart->Model().shownUserChart >= 0) return false;
             QTimer::singleShot(0, chart, [&chart] { Choose(chart, CChartDlg::kCmdPrint); });
             return true;
         }},
        {"the PDF question cancelled", 3000, [&] { return tqtest::AnswerSaveQuestion(nullptr, false); }},
        {"nothing printed; Print... again", 3000,
         [&] {
             // Waits until the file dialog is gone. No PDF may exist yet, and the chart's printed
             // title is the expected stem of the proposed name.
             if (tqtest::ShownFileDialog()) return false;
             cancelledPdfs = PdfCount(logs.path());
             printTitle = chart->FormatTitle(false, true);
             QTimer::singleShot(0, chart, [&chart] { Choose(chart, CChartDlg::kCmdPrint); });
             return true;
         }},
        {"the chart's PDF named", 3000, [&] { return tqtest::AnswerSaveQuestion("chart page", true, &printQuestion); }},
        {"the chart printed", 8000,
         [&] {
             // Empty until the PDF is written, so the step retries for up to 8 s. The pdftoppm
             // call only writes a small PNG preview; its result is not checked.
             printedText = tqtest::PdfText(logs / "chart page.pdf");
             if (printedText.empty()) return false;
             std::system(("pdftoppm -r 40 -png -singlefile '" + logs / "chart page.pdf" + "' '" +
                          std::string(outDir ? outDir : "/tmp") + "/chart_print' 2>/dev/null").c_str());
             return true;
         }},
        {"frames reach the open chart", 5000,
         [&] {
             liveTotal = TotalCount(chart->Model().Main());
             // At least twelve more samples must land in cells after the chart opened.
             return liveTotal >= atOpen + 12;
         }},
        {"recording stops; the chart holds the session", 3000,
         [&] {
             CLogGraphDlg* w = LogWindows().realtime;
             // Recording is stopped directly; the chart's total must then equal the session's
             // count. The key is kept to compare with the reopened chart.
             w->OnStopRecording();
             stoppedTotal = TotalCount(chart->Model().Main());
             sessionCount = int32_t(w->RecordingSession()->count);
             key = chart->FormatKey();
             return true;
         }},
        {"the selection in the log graph moves the cells", 3000,
         [&] {
             CLogGraphDlg* w = LogWindows().realtime;
             // With selected-only on, a drag over 1/8 to 1/3 of the graph's width must give cells
             // holding exactly the selected samples, fewer than the session. Select Session must
             // then give all of them.
             Choose(chart, CChartDlg::kCmdSelectedOnly);
             Choose(w, kCmdSelectionTool);
             QWidget* pane = w->GraphPane();
             Drag(pane, pane->width() / 8, pane->width() / 3);
             selectedFirst = SelectedSamples(w->CurrentSession());
             cellsFirst = TotalCount(chart->Model().Main());
             countsFirst = Counts(chart->Model().Main());
             Choose(w, kCmdSelectSession);  // Ctrl+A in the log window: every sample
             selectedSecond = SelectedSamples(w->CurrentSession());
             cellsSecond = TotalCount(chart->Model().Main());
             countsSecond = Counts(chart->Model().Main());
             return true;
         }},
        {"screenshot with legend and readout", 2000,
         [&] {
             // Colour by average, the readout hovered on the last cell, a fixed size, and pending
             // events run before the picture.
             Choose(chart, CChartDlg::kCmdColorAverage);
             chart->Readout()->SetHovered(chart->Model().Main().lastColumn, chart->Model().Main().lastRow);
             chart->resize(900, 520);
             chart->show();
             QApplication::processEvents();
             chart->grab().save(shot);
             return true;
         }},
        {"log saved with the chart", 3000,
         [&] {
             CLogGraphDlg* w = LogWindows().realtime;
             // The save runs the window's own save path to the new file; its result is checked at
             // the end.
             w->Document()->SetFilePath(path);
             saved = LogWindowEnv().save(*w);
             return true;
         }},
        {"realtime log closed with its chart", 3000,
         [&] {
             // Closing the realtime window must clear the realtime pointer.
             LogWindows().realtime->close();
             return LogWindows().realtime == nullptr;
         }},
        {"log reopened, chart brought back", 5000,
         [&] {
             // What the dashboard's Open dialog does with the chosen file. A log
             // of the live channels may open as the realtime window.
             if (!reopenedWindow)
                 if (auto* live = dynamic_cast<LiveDashboard*>(TheDashboard()); live && live->files)
                     reopenedWindow = live->files->OpenLogFile(path);
             CLogGraphDlg* f = reopenedWindow;
             if (!f) return false;
             // The menus fill their items as they open.
             for (QMenu* m : f->findChildren<QMenu*>()) Q_EMIT m->aboutToShow();
             // Chosen once to bring the saved chart back; `menuHadChart` is false when the item
             // was missing.
             menuHadChart = Choose(f, kChartFrontFirst);
             auto* again = dynamic_cast<CChartDlg*>(f->Charts());
             if (!again) return false;
             reopenedKey = again->FormatKey();
             // The reopened chart must have the same key and filled cells.
             reopenedFilled = again->Model().Main().CountFilledCells();
             // Its item now names the open chart: choosing it opens nothing new.
             for (QMenu* m : f->findChildren<QMenu*>()) Q_EMIT m->aboutToShow();
             Choose(f, kChartFrontFirst);
             // Choosing the item again must leave one chart window open.
             chartsAfterFront = CountChartWindows(f->Charts());
             // A named chart template of the generic store opens from "Chart from Template".
             TemplateStore(LogWindowEnv().genericTemplateStore, kTagRpc3).SaveChartTemplate("Lambda map", again->SaveSettings()->ToBytes());
             for (QMenu* m : f->findChildren<QMenu*>()) Q_EMIT m->aboutToShow();
             fromTemplate = Choose(f, kChartTemplateFirst);
             chartsAfterTemplate = CountChartWindows(f->Charts());
             return true;
         }},
    };
    // On a failed step, open dialogs are cancelled and the log is closed, saved as rescued.log.
    run.onFail = [&logs] { tqtest::CancelDialogsAndClose(logs / "rescued.log"); };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    // Cleared right after the run, before an ASSERT below can leave the test.
    LogWindowEnv().chooseSavePath = nullptr;
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    std::fprintf(stderr, "e2e: chart %d at open, %d live, %d of %d at stop; selection %d->%d cells, %d->%d cells\n",
                 atOpen, liveTotal, stoppedTotal, sessionCount, selectedFirst, cellsFirst, selectedSecond, cellsSecond);
    EXPECT_EQ(stoppedTotal, sessionCount);
    EXPECT_GT(selectedFirst, 0);
    EXPECT_LT(selectedFirst, sessionCount);
    EXPECT_EQ(cellsFirst, selectedFirst);
    EXPECT_EQ(selectedSecond, sessionCount);
    EXPECT_EQ(cellsSecond, sessionCount);
    EXPECT_NE(countsFirst, countsSecond);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(menuHadChart);
    EXPECT_EQ(reopenedKey, key);
    EXPECT_GT(reopenedFilled, 0);
    EXPECT_EQ(chartsAfterFront, 1);
    EXPECT_TRUE(fromTemplate);
    EXPECT_EQ(chartsAfterTemplate, 2);
    EXPECT_TRUE(defaultShot);
    EXPECT_TRUE(noColorAtOpen);
    EXPECT_TRUE(tableAtOpen);
    // However the tab changes, the view shows that tab's table: Min, Max, then the user chart.
    ASSERT_GE(userSlot, 0);
    // -1 marks the main table. The statistic stays as on the Min tab while the user chart shows.
    const std::vector<std::pair<int, int>> tabbed = {{-1, 4}, {-1, 3}, {userSlot, 4}};
    EXPECT_EQ(afterTabChanges, tabbed);
    EXPECT_EQ(proposedName, "User_1");
    EXPECT_TRUE(openAfterEmpty);
    EXPECT_TRUE(openAfterRefused);
    EXPECT_EQ(refusedWith, std::vector<std::string>{LoadString(36391)});
    EXPECT_EQ(exportFolder, logs.path());
    EXPECT_EQ(exportSuffix, "dif");
    EXPECT_TRUE(std::filesystem::exists(logs.path() + "/lambda.dif"));
    // The print asked in the log folder with the chart's printed name.
    EXPECT_EQ(cancelledPdfs, 0);
    // Both sides are compared as resolved paths.
    EXPECT_EQ(printQuestion.folder, std::filesystem::canonical(logs.path()).string());
    EXPECT_EQ(printQuestion.proposed, printTitle + ".pdf");
    EXPECT_NE(printedText.find("Chart over"), std::string::npos) << printedText;
}
