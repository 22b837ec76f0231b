// Trakmere3 against the chain simulator: what the log window and the chart
// table show at once, without a resize or a mouse move to wake them. The
// value list beside the graph shows the values as the window first shows
// (at its first size, idle and recording, and at the size it remembers) and
// after every change of session (a pasted session, a tab, a deleted session,
// a new recording). A run that fits the window opens at its first sample,
// whatever view start it was saved with. The chart table follows the mouse
// wheel by whole rows. Screenshots taken at first show go to the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <QTabBar>

#include "charts/table/ChartTable.h"
#include "charts/window/ChartDlg.h"
#include "charts/window/ChartViewWnd.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/LogGraphModel.h"
#include "logwindow/LogGraphPane.h"
#include "logwindow/LogWindowPanes.h"
#include "logwindow/panes/PaneWidgets.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "ChartSteps.h"
#include "MenuBarChoice.h"
#include "OnScreen.h"
#include "SimulatedChain.h"

#include <string>
#include <vector>

namespace {

using tq::dash::TheDashboard;
using tqtest::Choose;
using tqtest::OnScreen;

QImage Rgb(const QImage& i) { return i.convertToFormat(QImage::Format_RGB32); }

// Pixels of a picture that are not white.
int Inked(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
    return n;
}

// The value list as the screen shows it: laid out inside the graph area,
// without a scroll bar for lines that fit, its last paint holding the time
// and a value line per channel, and on the screen what it paints now.
struct ListCheck {
    bool ok;
    std::string why;
};

ListCheck ValueListShown(tq::CLogGraphDlg* w) {
    tq::CChannelValueList* list = w->Panes() ? w->Panes()->ValueList() : nullptr;
    if (!list || !list->isVisible()) return {false, "no value list"};
    const QRect area = list->parentWidget()->rect();
    if (!area.contains(list->geometry()) || list->width() <= 5 || list->height() < area.height() / 2)
        return {false, "placed outside the graph area or too small"};
    for (QScrollBar* bar : list->findChildren<QScrollBar*>())
        if (bar->isVisible() && bar->orientation() == Qt::Horizontal && list->ContentWidth() <= list->width())
            return {false, "a scroll bar for lines that fit"};
    // What its last paint drew, before anything here paints it again.
    if (list->Lines().size() < 2) return {false, "its last paint drew no values"};
    const QImage screen = Rgb(OnScreen(list));
    if (Inked(screen) < 100) return {false, "blank on the screen"};
    if (screen != Rgb(list->grab().toImage())) return {false, "the screen shows another picture than the list paints"};
    return {true, ""};
}

// A drag of the selection tool across the graph, from sample to sample.
void Drag(tq::CLogGraphPane* graph, int fromSample, int toSample) {
    const tq::CLogGraphModel& m = graph->Model();
    auto x = [&](int i) { return m.plotRect.left + int((i - m.firstVisible) * m.timeZoom); };
    const int y = graph->height() / 2;
    auto send = [graph](QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, graph->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(graph, &e);
    };
    send(QEvent::MouseButtonPress, QPoint(x(fromSample), y), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(x(toSample), y), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(x(toSample), y), Qt::NoButton);
}

// A failed run ends without a question: the realtime log stops and counts
// as saved, so closing asks for no file.
void EndQuietlyOnFail(tqtest::StepRunner& run) {
    run.onFail = [] {
        if (tq::CLogGraphDlg* r = tq::LogWindows().realtime) {
            r->OnStopRecording();
            r->MarkSaved();
        }
        if (auto* d = TheDashboard()) d->close();
    };
}

// The vertical steps field of the Chart Settings dialog.
constexpr int kVerticalStepsField = 1310;

// Notches of the mouse wheel over a widget, toward the user (down) when positive.
void WheelNotches(QWidget* w, int notches) {
    for (int i = 0; i < std::abs(notches); ++i) tqtest::Wheel(w, notches > 0 ? -120 : 120);
}

} // namespace

TEST(LogViewsEndToEnd, ValueListShowsAtFirstShowAndAfterEverySessionChange) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqlvreg"), settings("tqlvset"), logs("tqlvlog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    // A logger file of the live chain: it opens idle, as the realtime log.
    const std::string q32 = logs / "logger.q32";
    ASSERT_EQ(QProcess::execute(QString::fromStdString(tqtest::Bin("tools/znxsim/znxsim")),
                                {"--write-q32", QString::fromStdString(q32), "--frames", "30"}),
              0);
    tq::CLogGraphDlg* w = nullptr;
    QSize idleSize, firstSize, rememberedSize;
    // The step that failed to show the list, and why.
    std::string listFault;
    // Once shown, the window goes to `shot` when one is named.
    auto listShown = [&](const char* when, const char* shot = nullptr) {
        const ListCheck c = ValueListShown(w);
        listFault = std::string(when) + ": " + c.why;
        if (c.ok && shot) tqtest::SaveOnScreen(w, shot);
        return c.ok;
    };
    std::vector<std::string> before;
    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
        {"the logger file dropped on the dashboard", 5000,
         [&] {
             if (!tq::LogWindows().realtime) tqtest::DropOnDashboard({q32});
             w = tq::LogWindows().realtime;
             return w != nullptr;
         }},
        {"the list shows the file's values, idle at the first size", 3000,
         [&] {
             idleSize = w->size();
             return listShown("idle at first size", "logviews-value-list-idle-first-size.png");
         }},
        {"the idle window closed", 3000,
         [&] {
             w->close();
             return tq::LogWindows().realtime == nullptr;
         }},
        {"realtime log from the dashboard's menu", 3000,
         [&] {
             if (!Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdNewRealtimeLog)) return false;
             w = tq::LogWindows().realtime;
             return w && tq::Acquisition().recording.load() != 0;
         }},
        {"first show", 1000,
         [&] {
             firstSize = w->size();
             tqtest::SaveOnScreen(w, "logviews-value-list-first-show.png");
             return true;
         }},
        {"the list shows the recording's values at its first size", 5000,
         [&] {
             return w->CurrentSession()->displayed.Published() >= 5 &&
                    listShown("recording at first size", "logviews-value-list-first-size.png");
         }},
        {"stopped from the File menu, a run selected", 3000,
         [&] {
             if (!Choose(w->MenuBar(), tq::kCmdStopRecording) || tq::Acquisition().recording.load()) return false;
             if (!Choose(w->MenuBar(), tq::kCmdSelectionTool)) return false;
             Drag(w->GraphPane(), 3, 12);
             return tq::GetSelectionEdges(w->CurrentSession()) != 0;
         }},
        {"Edit > Copy, Edit > Paste as new Session", 3000,
         [&] {
             before = w->Panes()->ValueList()->Lines();
             return Choose(w->MenuBar(), tq::kCmdCopy) && Choose(w->MenuBar(), tq::kCmdPasteNewSession) &&
                    tq::GetSessionIndex(w->CurrentSession()) == 1;
         }},
        {"the list shows the pasted session", 3000,
         [&] {
             return listShown("after Paste as new Session", "logviews-value-list-pasted.png") &&
                    w->Panes()->ValueList()->Lines() != before;
         }},
        {"the first session's tab", 3000,
         [&] {
             w->SessionTabs()->setCurrentIndex(0);
             return tq::GetSessionIndex(w->CurrentSession()) == 0;
         }},
        {"the list shows the first session", 3000, [&] { return listShown("after a tab change"); }},
        {"a new recording from the File menu", 3000,
         [&] {
             return Choose(w->MenuBar(), tq::kCmdRecordNew) && tq::Acquisition().recording.load() != 0 &&
                    tq::GetSessionIndex(w->CurrentSession()) == 2;
         }},
        {"the list shows the new recording", 5000,
         [&] { return w->CurrentSession()->displayed.Published() >= 5 && listShown("in a new recording"); }},
        {"stopped, the session deleted from the Sessions menu", 3000,
         [&] {
             if (tq::Acquisition().recording.load() && !Choose(w->MenuBar(), tq::kCmdStopRecording)) return false;
             return Choose(w->MenuBar(), tq::kCmdDeleteSession) && tq::CountSessions(w->Document()->sessions) == 2;
         }},
        {"the list shows the session left", 3000, [&] { return listShown("after Delete current Session"); }},
        {"made larger", 3000,
         [&] {
             w->resize(1000, 640);
             return true;
         }},
        {"the list shows after the resize", 3000, [&] { return listShown("after a resize"); }},
        tqtest::SaveAndCloseLogStep(w, logs / "run.log"),
        {"a new realtime log at the size the last one had", 3000,
         [&] {
             if (!Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdNewRealtimeLog)) return false;
             w = tq::LogWindows().realtime;
             return w && tq::Acquisition().recording.load() != 0;
         }},
        {"first show at the remembered size", 1000,
         [&] {
             rememberedSize = w->size();
             tqtest::SaveOnScreen(w, "logviews-value-list-remembered.png");
             return true;
         }},
        {"the list shows the recording's values at the remembered size", 5000,
         [&] {
             return w->CurrentSession()->displayed.Published() >= 5 &&
                    listShown("recording at remembered size", "logviews-value-list-remembered-size.png");
         }},
        tqtest::SaveAndCloseLogStep(w, logs / "second.log"),
    };
    EndQuietlyOnFail(run);
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    EXPECT_EQ(run.failed, "") << listFault;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(idleSize, QSize(640, 480));
    EXPECT_EQ(firstSize, QSize(640, 480));
    EXPECT_EQ(rememberedSize, QSize(1000, 640));
}

// A log whose second run was saved with its view starting at sample 20 is
// opened again in a window wide enough for the whole run: the view starts
// at the run's first sample (the scroll bar being of no use), and the value
// list shows the values of the idle window as it first shows.
TEST(LogViewsEndToEnd, RunThatFitsTheWindowOpensAtItsStart) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqlvoreg"), settings("tqlvoset"), logs("tqlvolog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    const std::string path = logs / "two runs.log";
    tq::CLogGraphDlg* w = nullptr;
    int recorded = 0, sessionShown = -1, firstShown = -1, origin = -1, sampleAtLeftEdge = -1;
    bool barEnabled = true;
    std::string listFault = "not reached";
    tqtest::StepRunner run;
    tqtest::AppendRecordingSteps(run, w, recorded, 1500, 10);
    run.steps.insert(
        run.steps.end(),
        {
            {"a second run from the File menu", 3000,
             [&] { return Choose(w->MenuBar(), tq::kCmdRecordNew) && tq::GetSessionIndex(w->CurrentSession()) == 1; }},
            {"30 samples recorded and stopped", 8000,
             [&] {
                 if (w->CurrentSession()->displayed.Published() < 30) return false;
                 return Choose(w->MenuBar(), tq::kCmdStopRecording) && tq::Acquisition().recording.load() == 0;
             }},
            {"wide, its view starting at sample 20", 3000,
             [&] {
                 w->resize(1400, 600);
                 tq::CLogGraphModel& m = w->GraphPane()->Model();
                 m.firstVisible = m.Origin() + 20;
                 return true;
             }},
            tqtest::SaveAndCloseLogStep(w, path),
            {"reopened from the recent files", 5000,
             [&] {
                 w = tqtest::ReopenedFromRecentFiles(path);
                 return w != nullptr;
             }},
            {"as it first shows", 3000,
             [&] {
                 const tq::CLogGraphModel& m = w->GraphPane()->Model();
                 sessionShown = tq::GetSessionIndex(w->CurrentSession());
                 firstShown = m.firstVisible;
                 origin = m.Origin();
                 barEnabled = w->GraphPane()->ScrollBar()->isEnabled();
                 w->GraphPane()->SampleAtX(m.plotRect.left + 1, &sampleAtLeftEdge);
                 tqtest::SaveOnScreen(w, "logviews-fitting-run-first-show.png");
                 return true;
             }},
            {"its value list shows the run", 3000,
             [&] {
                 const ListCheck c = ValueListShown(w);
                 listFault = c.why;
                 return c.ok;
             }},
            tqtest::SaveAndCloseLogStep(w, path),
        });
    EndQuietlyOnFail(run);
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    EXPECT_EQ(run.failed, "") << listFault;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sessionShown, 1);
    EXPECT_FALSE(barEnabled) << "the run should fit the window";
    EXPECT_EQ(firstShown, origin);
    EXPECT_EQ(sampleAtLeftEdge, 0);
}

// View > New Chart... with 80 steps on the vertical axis gives a table far
// taller than its window; the mouse wheel over it (or over its scroll bar)
// moves it by as many whole rows a notch as the desktop's wheel setting says.
TEST(LogViewsEndToEnd, ChartTableFollowsTheWheelByRows) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqlvcreg"), settings("tqlvcset"), logs("tqlvclog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    tq::CLogGraphDlg* w = nullptr;
    tq::CChartDlg* chart = nullptr;
    int recorded = 0, filled = 0, rows = 0, cell = 0;
    // Each case: the desktop's rows a notch, where the wheel turns, notches
    // (down when positive), the rows the table should move down, and how far it did.
    struct Case {
        int rowsPerNotch;
        bool overScrollBar;
        int notches;
        int expectedRows;
        int movedPixels = 0;
    };
    std::vector<Case> cases = {
        {3, false, 1, 3}, {3, false, 10, 30}, {3, false, -1, -3}, {3, true, 2, 6}, {5, false, 1, 5},
    };
    const int defaultLines = QApplication::wheelScrollLines();
    tqtest::StepRunner run;
    tqtest::AppendRecordingSteps(run, w, recorded, 2000, 15);
    run.steps.insert(run.steps.end(),
                     {
                         tqtest::NewChartStep(w, chart, filled,
                                              [](tq::CChartSettingsDlg& d) {
                                                  d.Edit(kVerticalStepsField)->setText(QStringLiteral("80"));
                                              }),
                         {"first show", 3000,
                          [&] {
                              rows = chart->Model().Main().Rows();
                              tqtest::SaveOnScreen(chart, "logviews-chart-table-first-show.png");
                              return true;
                          }},
                         {"wheel turned over the table", 3000,
                          [&] {
                              tq::CChartViewWnd* view = chart->View();
                              cell = view->Layout().cellHeight;
                              for (Case& c : cases) {
                                  QApplication::setWheelScrollLines(c.rowsPerNotch);
                                  // Minus turns start below the top so that they have room.
                                  view->SetScroll(0, c.notches < 0 ? 10 * cell : 0);
                                  const int from = view->VScroll();
                                  WheelNotches(c.overScrollBar ? static_cast<QWidget*>(view->verticalScrollBar())
                                                               : view->viewport(),
                                               c.notches);
                                  c.movedPixels = view->VScroll() - from;
                              }
                              QApplication::setWheelScrollLines(defaultLines);
                              return true;
                          }},
                         {"as the screen shows it, turned", 3000,
                          [&] {
                              tqtest::SaveOnScreen(chart, "logviews-chart-table-wheeled.png");
                              return true;
                          }},
                         tqtest::SaveAndCloseLogStep(w, logs / "chart.log"),
                     });
    EndQuietlyOnFail(run);
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(rows, 80);
    for (const Case& c : cases)
        EXPECT_EQ(c.movedPixels, c.expectedRows * cell)
            << c.notches << " notches at " << c.rowsPerNotch << " rows a notch"
            << (c.overScrollBar ? " over the bar" : "");
}
