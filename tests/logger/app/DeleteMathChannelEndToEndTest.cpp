// Trakmere3 against the chain simulator: a math channel made with the
// dashboard's Math Trace dialog is deleted from the dashboard's "Delete Math
// Channel" menu while the realtime log window shows it; the channel leaves
// the live document, the log window's menus, the dashboard's menus and gauges.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>

#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/Channel.h"
#include "document/LogDocument.h"
#include "app/LogWindowWiring.h"
#include "formula/widgets/MathTraceDlg.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/MessageSink.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"

#include <algorithm>
#include <cstdlib>

namespace {

using tq::dash::TheDashboard;
using tqtest::Choose;

std::string ShotFolder() {
    const char* d = std::getenv("TRAKMERE_SCREENSHOTS");
    return d && *d ? d : "/tmp";
}

// The live slot of the channel named `name`; -1 when there is none.
int SlotNamed(const std::string& name) {
    tq::CLogDocument* live = tq::LogWindowEnv().liveDocument;
    for (int slot = 0; live && slot < tq::kAllChannelSlots; ++slot)
        if (const tq::CChannel* c = live->SlotAt(slot); c && c->name == name) return slot;
    return -1;
}

// Whether any item of the menu bar (its menus shown first, as a user opens them) reads `text`.
bool MenusList(QMenuBar* bar, const QString& text) {
    for (QAction* top : bar->actions())
        if (top->menu()) Q_EMIT top->menu()->aboutToShow();
    std::vector<QMenu*> menus;
    for (QAction* a : bar->actions())
        if (a->menu()) menus.push_back(a->menu());
    for (size_t i = 0; i < menus.size(); ++i)
        for (QAction* a : menus[i]->actions()) {
            if (a->menu()) {
                Q_EMIT a->menu()->aboutToShow();
                menus.push_back(a->menu());
            } else if (a->text() == text) {
                return true;
            }
        }
    return false;
}

bool GaugeShows(const std::string& name) {
    auto* set = TheDashboard()->Gauges();
    for (int i = 0; i < set->WindowCount(); ++i)
        if (auto* g = set->Window(i); g && g->m_channel && g->m_channel->Name() == name) return true;
    return false;
}

} // namespace

TEST(DeleteMathChannelEndToEnd, DeletedFromTheDashboardWhileTheRealtimeLogShowsIt) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqdmreg"), settings("tqdmset"), logs("tqdmlog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    tq::WriteSettingText("logfiledir", logs.path());
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);

    const QString twice = QStringLiteral("Twice");
    int slot = -1;
    bool listedInLog = false, listedInDashboard = false;
    bool gaugesAfter = false, gaugeOfDeleted = true, listedInLogAfter = true, listedInDashboardAfter = true;
    tq::CLogGraphDlg* w = nullptr;
    tqtest::StepRunner run;
    run.steps = {
        {"connected", 15000, [] { return TheDashboard() && tq::Acquisition().chainOnline.load() != 0; }},
        {"Math Trace from the dashboard's menu", 3000,
         [&] {
             // The dialog is modal: the next step types into it.
             QTimer::singleShot(0, TheDashboard(),
                                [] { Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdFormulaCalculator); });
             return true;
         }},
        {"the math channel calculated", 5000,
         [&] {
             auto* dlg = dynamic_cast<tq::CMathTraceDlg*>(QApplication::activeModalWidget());
             if (!dlg) return false;
             dlg->formulaEdit()->setPlainText(QStringLiteral("MC(Twice;V;0;10) = [Volts_2] * 2"));
             dlg->Calculate();
             slot = SlotNamed("Twice");
             if (slot < 0) {
                 std::string said;
                 for (const std::string& t : user.ShownTexts()) said += "\n" + t;
                 ADD_FAILURE() << "results: " << dlg->resultsEdit()->toPlainText().toStdString() << said;
                 return false;
             }
             dlg->close();
             return true;
         }},
        {"realtime log from the dashboard's menu", 3000,
         [&] {
             if (!Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdNewRealtimeLog)) return false;
             w = tq::LogWindows().realtime;
             return w != nullptr;
         }},
        {"the channel shown before", 3000,
         [&] {
             listedInLog = MenusList(w->MenuBar(), twice);
             listedInDashboard = MenusList(TheDashboard()->Menus()->MenuBar(), twice);
             w->grab().save(QString::fromStdString(ShotFolder() + "/delete-math-log-before.png"));
             TheDashboard()->grab().save(QString::fromStdString(ShotFolder() + "/delete-math-dashboard-before.png"));
             return true;
         }},
        {"deleted from the dashboard's Delete Math Channel menu", 3000,
         [&] {
             user.Answer(tq::MsgResult::Yes);
             if (!Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdDeleteMathFirst + slot)) return false;
             return SlotNamed("Twice") < 0;
         }},
        {"the channel gone everywhere", 3000,
         [&] {
             auto* set = TheDashboard()->Gauges();
             gaugesAfter = set->WindowCount() > 0;
             gaugeOfDeleted = GaugeShows("Twice");
             listedInLogAfter = MenusList(w->MenuBar(), twice);
             listedInDashboardAfter = MenusList(TheDashboard()->Menus()->MenuBar(), twice);
             w->grab().save(QString::fromStdString(ShotFolder() + "/delete-math-log-after.png"));
             TheDashboard()->grab().save(QString::fromStdString(ShotFolder() + "/delete-math-dashboard-after.png"));
             return true;
         }},
        tqtest::SaveAndCloseLogStep(w, logs.path() + "/run.log"),
    };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(listedInLog);
    EXPECT_TRUE(listedInDashboard);
    const std::vector<std::string> shown = user.ShownTexts();
    EXPECT_NE(std::find_if(shown.begin(), shown.end(),
                           [](const std::string& t) {
                               return t.find("Are you sure you want to delete channel Twice?") != std::string::npos;
                           }),
              shown.end());
    EXPECT_TRUE(gaugesAfter);
    EXPECT_FALSE(gaugeOfDeleted);
    EXPECT_FALSE(listedInLogAfter);
    EXPECT_FALSE(listedInDashboardAfter);
}
