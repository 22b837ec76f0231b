// The manual tells the user menu paths ("File > Connect..."): every path it
// names must be there in the running program's menus, those of the
// dashboard, a log window, a chart, an X-Y plot and playback, all opened as a
// user opens them. (VQConfig3 has no menus: its steps are its buttons.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>

#include <fstream>
#include <set>
#include <sstream>

#include "ChartSteps.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"
#include "app/PlaybackWiring.h"
#include "charts/xyplot/XYPlotDlg.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

namespace {

// An item's text as the user reads it: no accelerator marks, no shortcut.
std::string Shown(const QAction* a) {
    QString text = a->text().section(QLatin1Char('\t'), 0, 0);
    text.remove(QLatin1Char('&'));
    return text.trimmed().toStdString();
}

// Every path of a menu bar, "File", "File > Export Log in", "File > Export Log in > CSV Format".
void AddPaths(const std::string& prefix, const QList<QAction*>& items, std::set<std::string>& paths) {
    for (const QAction* a : items) {
        if (a->isSeparator()) continue;
        const std::string path = prefix.empty() ? Shown(a) : prefix + " > " + Shown(a);
        paths.insert(path);
        if (QMenu* sub = a->menu()) {
            // Menus filled as they open are filled as for a user.
            Q_EMIT sub->aboutToShow();
            AddPaths(path, sub->actions(), paths);
            Q_EMIT sub->aboutToHide();
        }
    }
}

std::set<std::string> MenuPathsOfOpenWindows() {
    std::set<std::string> paths;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            for (QMenuBar* bar : w->findChildren<QMenuBar*>()) AddPaths("", bar->actions(), paths);
    return paths;
}

// The menu paths the manual names: bold text that holds " > ".
std::vector<std::string> PathsInManual(const std::string& text) {
    std::vector<std::string> found;
    static const QRegularExpression bold(QStringLiteral("\\*\\*([^*]+)\\*\\*"));
    for (auto it = bold.globalMatch(QString::fromStdString(text)); it.hasNext();) {
        const QString span = it.next().captured(1);
        if (span.contains(QStringLiteral(" > "))) found.push_back(span.toStdString());
    }
    return found;
}

std::vector<std::string> Missing(const std::vector<std::string>& named, const std::set<std::string>& menus) {
    std::vector<std::string> missing;
    for (const std::string& path : named)
        if (!menus.count(path)) missing.push_back(path);
    return missing;
}

} // namespace

TEST(ManualMenuPathsEndToEnd, EveryPathTheManualNamesIsInTheMenus) {
    const char* source = std::getenv("TRAKMERE_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream in(std::string(source) + "/logger/manual/Trakmere3_Manual.md");
    std::stringstream manual;
    manual << in.rdbuf();
    const std::vector<std::string> named = PathsInManual(manual.str());
    ASSERT_GT(named.size(), 20u) << "the manual's menu paths are found";

    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqmanreg"), settings("tqmanset");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    tq::CLogGraphDlg* w = nullptr;
    tq::CChartDlg* chart = nullptr;
    int recorded = 0, filled = 0;
    std::set<std::string> menus;
    tqtest::StepRunner run;
    tqtest::AppendRecordingSteps(run, w, recorded, 1500, 5);
    run.steps.insert(run.steps.end(),
                     {tqtest::NewChartStep(w, chart, filled),
                      {"X-Y plot from the log window's menu", 3000,
                       [&] { return tqtest::Choose(w->MenuBar(), tq::kCmdNewXYPlotMenu) && w->XYPlots(); }},
                      {"playback from the log window's menu", 5000,
                       [&] { return tq::PlaybackOf(w) || tqtest::Choose(w->MenuBar(), tq::kCmdPlaybackMenu); }},
                      {"every window's menus read", 5000,
                       [&] {
                           if (!tq::PlaybackOf(w) || !tq::PlaybackOf(w)->isVisible()) return false;
                           menus = MenuPathsOfOpenWindows();
                           return true;
                       }},
                      tqtest::SaveAndCloseLogStep(w, registry / "manual.log")});
    EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
    ASSERT_EQ(run.failed, "");

    EXPECT_EQ(Missing(named, menus), std::vector<std::string>{});
    // A path the program does not have is caught, as is one spelled differently.
    const std::vector<std::string> madeUp = {"File > Disconnect", "Gauges > Add new gauge", "Help > Trakmere Manual..."};
    const std::vector<std::string> caught = {"File > Disconnect", "Gauges > Add new gauge"};
    EXPECT_EQ(Missing(madeUp, menus), caught);
}
