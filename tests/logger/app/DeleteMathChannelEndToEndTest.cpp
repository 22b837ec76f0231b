// Trakmere3 against the chain simulator: a math channel made with the
// dashboard's Math Trace dialog is deleted from the dashboard's "Delete Math
// Channel" menu, whatever log windows are open; the channel leaves the live
// document, the log window's menus, the dashboard's menus and gauges.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>

#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "dashboard/GaugeSet.h"
#include "document/AcquisitionState.h"
#include "document/Channel.h"
#include "document/LogDocument.h"
#include "app/LogWindowWiring.h"
#include "formula/widgets/MathTraceDlg.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/MessageSink.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/ScreenshotFolder.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

using tq::dash::TheDashboard;
using tqtest::Choose;

// Screenshots of the log window and the dashboard, before and after the delete, are saved under
// this folder; no check reads them back.
std::string ShotFolder() { return tqtest::ScreenshotFolder(); }

// The live slot of the channel named `name`; -1 when there is none.
int SlotNamed(const std::string& name) {
    // Every slot up to kAllChannelSlots is checked; with no live document the loop never runs and
    // the result is -1. The first slot whose channel has the name wins, so a later duplicate name
    // is not seen.
    tq::CLogDocument* live = tq::LogWindowEnv().liveDocument;
    for (int slot = 0; live && slot < tq::kAllChannelSlots; ++slot)
        if (const tq::CChannel* c = live->SlotAt(slot); c && c->name == name) return slot;
    return -1;
}

// Whether any item of the menu bar (its menus shown first, as a user opens them) reads `text`.
bool MenusList(QMenuBar* bar, const QString& text) {
    // A menu that fills its items from an aboutToShow handler would be empty here, so each
    // top-level menu is signalled first, as opening it would.
    for (QAction* top : bar->actions())
        if (top->menu()) Q_EMIT top->menu()->aboutToShow();
    // Breadth-first walk: menus grows while it is walked, so it is indexed by position; an
    // iterator could be invalidated by push_back.
    std::vector<QMenu*> menus;
    for (QAction* a : bar->actions())
        if (a->menu()) menus.push_back(a->menu());
    for (size_t i = 0; i < menus.size(); ++i)
        for (QAction* a : menus[i]->actions()) {
            // A submenu is signalled and queued, never matched by its own text; only leaf actions
            // are compared, against the whole text exactly.
            if (a->menu()) {
                Q_EMIT a->menu()->aboutToShow();
                menus.push_back(a->menu());
            } else if (a->text() == text) {
                return true;
            }
        }
    return false;
}

// Reads the gauge windows built from the definitions, not the definitions; a window without a
// channel is skipped and a match is by the channel's Name().
bool GaugeShows(const std::string& name) {
    auto* set = TheDashboard()->Gauges();
    for (int i = 0; i < set->WindowCount(); ++i)
        if (auto* g = set->Window(i); g && g->m_channel && g->m_channel->Name() == name) return true;
    return false;
}

// Whether any gauge definition names the channel.
bool GaugeDefined(const std::string& name) {
    // A definition of the empty kind is ignored even if its channel text still holds the name, so
    // a definition cleared to empty counts as gone.
    auto* set = TheDashboard()->Gauges();
    for (int i = 0; i < set->Count(); ++i)
        if (set->Definitions()[i].kind != tq::dash::kGaugeEmpty && name == set->Definitions()[i].channel) return true;
    return false;
}

// A dial on the channel, added to the dashboard's gauges.
void AddDial(const std::string& name) {
    // The definition starts empty and takes the set's defaults before the channel is named.
    // RebuildGauges follows AddDefinition so that GaugeShows, which reads windows, can find the
    // new dial.
    auto* set = TheDashboard()->Gauges();
    tq::dash::GaugeDefinition d = tq::dash::EmptyDefinition();
    set->InitDefinition(d);
    tq::dash::SetName(d.channel, name.c_str());
    d.zOrder = -1;
    d.id = 4242;
    set->AddDefinition(d);
    TheDashboard()->RebuildGauges();
}

// The Math Trace dialog, opened from the dashboard's menu, calculates `formula`
// into a new live channel `name`.
std::vector<tqtest::StepRunner::Step> MathChannelSteps(const std::string& name, const std::string& formula) {
    // Two steps because the dialog is modal: the first only queues the menu choice on a zero timer
    // and returns, and the second finds the open dialog on a later try, within its timeout in
    // milliseconds.
    return {
        {"Math Trace from the dashboard's menu for " + name, 3000,
         [] {
             // The dialog is modal: the next step types into it.
             QTimer::singleShot(0, TheDashboard(),
                                [] { Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdFormulaCalculator); });
             return true;
         }},
        {name + " calculated", 5000,
         [name, formula] {
             // Null until the queued choice has opened the dialog; false leaves the step to be
             // tried again.
             auto* dlg = dynamic_cast<tq::CMathTraceDlg*>(QApplication::activeModalWidget());
             if (!dlg) return false;
             dlg->formulaEdit()->setPlainText(QString::fromStdString(formula));
             dlg->Calculate();
             // The channel must be in a live slot before the dialog is closed, or the step is not
             // done.
             if (SlotNamed(name) < 0) return false;
             dlg->close();
             // Each channel gets a dial, so the later checks that its gauge went have one to lose.
             AddDial(name);
             return GaugeShows(name);
         }},
    };
}

} // namespace

// One ordered step list runs inside Trakmere3 against the simulator; the steps only record flags,
// and every expectation is checked after the run ends.
TEST(DeleteMathChannelEndToEnd, DeletedFromTheDashboardWhileTheRealtimeLogShowsIt) {
    QApplication* app = tqtest::TestApplication();
    // Separate registry, settings and log folders keep this run off any other test's stored state.
    tqtest::TempDir registry("tqdmreg"), settings("tqdmset"), logs("tqdmlog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    tq::WriteSettingText("logfiledir", logs.path());
    // Messages meant for the user go to this sink, which records their texts and returns the
    // answers queued by Answer; the scope installs it for the test.
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);

    const QString twice = QStringLiteral("Twice");
    int slot = -1;
    bool listedInLog = false, listedInDashboard = false;
    // Each after-flag starts at the value its check rejects, so a step that never ran leaves the
    // test failing.
    bool gaugesAfter = false, gaugeOfDeleted = true, listedInLogAfter = true, listedInDashboardAfter = true;
    tq::CLogGraphDlg* w = nullptr;
    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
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
             // The formula makes the channel Twice as Volts_2 times two; SlotNamed below looks for
             // that name.
             dlg->formulaEdit()->setPlainText(QStringLiteral("MC(Twice;V;0;10) = [Volts_2] * 2"));
             dlg->Calculate();
             slot = SlotNamed("Twice");
             // When Calculate made no channel, the dialog's results text and every message shown
             // so far go into the failure, as nothing else tells why.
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
             // The before-flags prove the channel was listed in both menu bars, so a false
             // after-flag means a removal, not a channel never listed.
             listedInLog = MenusList(w->MenuBar(), twice);
             listedInDashboard = MenusList(TheDashboard()->Menus()->MenuBar(), twice);
             w->grab().save(QString::fromStdString(ShotFolder() + "/delete-math-log-before.png"));
             TheDashboard()->grab().save(QString::fromStdString(ShotFolder() + "/delete-math-dashboard-before.png"));
             return true;
         }},
        {"deleted from the dashboard's Delete Math Channel menu", 3000,
         [&] {
             // The delete asks the question checked at the end; Yes is queued first so the answer
             // is ready when the question comes.
             user.Answer(tq::MsgResult::Yes);
             // Delete commands are numbered from kCmdDeleteMathFirst by live slot: a channel in
             // slot 5 is deleted by kCmdDeleteMathFirst + 5.
             if (!Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdDeleteMathFirst + slot)) return false;
             return SlotNamed("Twice") < 0;
         }},
        {"the channel gone everywhere", 3000,
         [&] {
             auto* set = TheDashboard()->Gauges();
             // Some gauge window must remain, so the deleted channel's gauges went without the
             // gauge set being emptied.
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
    // Returns the application's exit code once the steps are over; run.failed is empty only when
    // every step finished.
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    // Checked after run.failed, since the flags of steps after a failed one were never set.
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(listedInLog);
    EXPECT_TRUE(listedInDashboard);
    const std::vector<std::string> shown = user.ShownTexts();
    // The exact question text proves the delete asked about this channel before removing it.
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

// The dashboard deletes the channel, with its gauges, with no log window
// open, beside a realtime log that has stopped recording, and beside a log
// file opened as the realtime window (its channels are the live ones): that
// window keeps the file's own channel, the live one goes.
TEST(DeleteMathChannelEndToEnd, DeletedFromTheDashboardWhateverLogWindowsAreOpen) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqdm2reg"), settings("tqdm2set"), logs("tqdm2log");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    tq::WriteSettingText("logfiledir", logs.path());
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);

    using Step = tqtest::StepRunner::Step;
    // Every case is a stretch of steps in one run, so the cases share the application, the
    // simulator and the realtime window pointer.
    struct Case {
        std::string windows;  // the log windows open while the channel is deleted
        std::string channel;
        bool channelFirst;    // the channel is made before the windows open
        bool windowKeeps;     // the realtime window's log still holds the channel afterwards
        std::vector<Step> open;
    };
    tq::CLogGraphDlg* realtime = nullptr;
    const std::string match = logs.path() + "/match.log";
    // The math channel is recorded into match.log before it is reopened.
    std::vector<Step> fileAsRealtime = {tqtest::SaveAndCloseLogStep(realtime, logs.path() + "/run.log")};
    for (Step& step : tqtest::FileAsRealtimeWindowSteps(realtime, match)) fileAsRealtime.push_back(std::move(step));
    // Case k multiplies by k + 2: Twice by 2, Thrice by 3, Third by 4. Only the third makes its
    // channel before its windows open, and only there is the window expected to keep it.
    const std::vector<Case> cases = {
        {"no log window", "Twice", false, false, {{"none", 1000, [] { return true; }}}},
        {"a realtime log, stopped", "Thrice", false, false,
         {{"realtime log opened and stopped", 5000,
           [&] {
               // The window is opened once; a retry after opening worked but stopping did not
               // reuses it instead of opening another.
               if (!realtime) {
                   if (!Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdNewRealtimeLog)) return false;
                   realtime = tq::LogWindows().realtime;
               }
               return realtime && Choose(realtime->MenuBar(), tq::kCmdStopRecording);
           }}}},
        {"a log file opened as the realtime window", "Third", true, true, fileAsRealtime},
    };
    struct Outcome {
        // Each default except inWindow is the value its check rejects, so a case whose steps never
        // ran fails.
        bool listedBefore = false, inLive = true, listed = true, defined = true, shown = true, gauges = false;
        bool inWindow = false;
    };
    // Sized once before the loop and never resized, so the references to its elements held by the
    // step lambdas stay valid.
    std::vector<Outcome> outcomes(cases.size());

    tqtest::StepRunner run;
    run.steps = {tqtest::ConnectedStep()};
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        Outcome& out = outcomes[k];
        // Each open step is copied under a name prefixed by the case, so a failure names the case;
        // channelFirst decides whether this goes before or after the channel's steps.
        auto addOpen = [&] {
            for (const Step& step : c.open) run.steps.push_back({c.windows + ": " + step.what, step.timeoutMs, step.done});
        };
        if (!c.channelFirst) addOpen();
        for (const auto& step : MathChannelSteps(c.channel, "MC(" + c.channel + ";V;0;10) = [Volts_2] * " +
                                                                 std::to_string(k + 2)))
            run.steps.push_back(step);
        if (c.channelFirst) addOpen();
        // The command is found from the channel's slot when the step runs, because slots are
        // unknown while the list is built; c is copied, out and user are held by reference.
        run.steps.push_back({c.windows + ": deleted from the dashboard's menu", 3000, [&user, &out, c] {
                                 const QString name = QString::fromStdString(c.channel);
                                 out.listedBefore = MenusList(TheDashboard()->Menus()->MenuBar(), name);
                                 user.Answer(tq::MsgResult::Yes);
                                 return Choose(TheDashboard()->Menus()->MenuBar(),
                                               tq::dash::kCmdDeleteMathFirst + SlotNamed(c.channel));
                             }});
        // realtime is captured by reference because the steps that assign it run after this lambda
        // is made.
        run.steps.push_back({c.windows + ": looked at", 3000, [&out, &realtime, c] {
                                 out.inLive = SlotNamed(c.channel) >= 0;
                                 out.listed = MenusList(TheDashboard()->Menus()->MenuBar(),
                                                        QString::fromStdString(c.channel));
                                 out.defined = GaugeDefined(c.channel);
                                 out.shown = GaugeShows(c.channel);
                                 out.gauges = TheDashboard()->Gauges()->WindowCount() > 0;
                                 // Reads the realtime window's own document, not the live one, so
                                 // for a file opened as the realtime window it tells whether the
                                 // file's channel stayed.
                                 out.inWindow = realtime && realtime->Document()->FindChannelIndexByName(
                                                                c.channel, tq::kAnalogChannels) >= 0;
                                 return true;
                             }});
    }
    // One save and close at the end covers whichever realtime window is still open.
    run.steps.push_back(tqtest::SaveAndCloseLogStep(realtime, logs.path() + "/run.log"));
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    for (size_t k = 0; k < cases.size(); ++k) {
        // Labels each failure below with the case's windows text.
        SCOPED_TRACE(cases[k].windows);
        EXPECT_TRUE(outcomes[k].listedBefore);
        EXPECT_FALSE(outcomes[k].inLive);
        EXPECT_FALSE(outcomes[k].listed);
        EXPECT_FALSE(outcomes[k].defined);
        EXPECT_FALSE(outcomes[k].shown);
        EXPECT_TRUE(outcomes[k].gauges);
        EXPECT_EQ(outcomes[k].inWindow, cases[k].windowKeeps);
    }
}
