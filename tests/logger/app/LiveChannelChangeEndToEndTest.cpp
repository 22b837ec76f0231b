// Trakmere3 against the chain simulator: a live channel changed from the
// dashboard's Channels menu (Configure Channel, the Configuration Wizard,
// Show Mixture as Lambda/AFR, Set Fuel type) is taken up by the realtime log
// window when it shows the live log; a log file opened as the realtime
// window keeps its own channels, so its log stays unmodified.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "chanconfig/widgets/Chanwizard.h"
#include "chanconfig/widgets/InConfigure.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/Channel.h"
#include "document/LogDocument.h"
#include "logwindow/LogGraphDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "MenuBarChoice.h"
#include "SaveQuestion.h"
#include "SimulatedChain.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using Step = tqtest::StepRunner::Step;
using tq::dash::TheDashboard;

template <class T>
T* Modal() {
    return dynamic_cast<T*>(QApplication::activeModalWidget());
}

// The live slot of the first input channel; -1 when there is none.
int FirstInputSlot() {
    tq::CLogDocument* live = tq::LogWindowEnv().liveDocument;
    for (int slot = 0; live && slot < tq::kAnalogChannelSlots; ++slot)
        if (const tq::CChannel* c = live->Analog(slot); c && !c->IsComputed()) return slot;
    return -1;
}

struct Command {
    std::string what;
    std::function<int()> id;     // the dashboard's menu item
    std::function<bool()> answer;  // answers what it opens; true once done
};

} // namespace

TEST(LiveChannelChangeEndToEnd, TheRealtimeWindowFollowsOnlyWhenItShowsTheLiveLog) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqlcreg"), settings("tqlcset"), logs("tqlclog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    tq::WriteSettingText("logfiledir", logs.path());

    auto nothing = [] { return true; };
    const std::vector<Command> commands = {
        {"Show Mixture as AFR", [] { return tq::dash::kCmdMixtureAfr; }, nothing},
        {"Set Fuel type > LPG", [] { return tq::dash::kCmdFuelLpg; }, nothing},
        {"Show Mixture as Lambda", [] { return tq::dash::kCmdMixtureLambda; }, nothing},
        {"Configure Channel > an input renamed, OK",
         [] { return tq::dash::kCmdConfigureChannelFirst + FirstInputSlot(); },
         [] {
             auto* page = Modal<tq::InConfigure>();
             if (!page) return false;
             // An OK on an untouched page changes nothing: the input is renamed.
             page->nameEdit()->setText(page->nameEdit()->text() + "y");
             QTimer::singleShot(0, page, [page] { page->accept(); });
             return true;
         }},
        {"Configuration Wizard, a device's channel renamed, OK", [] { return tq::dash::kCmdConfigurationWizard; },
         [] {
             auto* w = Modal<tq::CChanwizard>();
             if (!w || !w->chainPage()) return false;
             // Another device picked in the chain picture brings its channel pages.
             if (w->pageCount() == 0) {
                 tq::CChainPicture* picture = w->chainPage()->picture();
                 const tq::ChainDevicesModel& model = w->chainPage()->model();
                 for (int x = 0; x < picture->width(); ++x)
                     if (const int j = model.DeviceAt(x); j >= 0 && j != model.Selected()) {
                         tqtest::Click(picture, QPoint(x + 4, picture->height() / 2));
                         break;
                     }
                 return false;
             }
             tq::InConfigure* page = w->channelPage(0);
             for (int i = 0; i < w->PageTotal(); ++i)
                 if (w->Page(i) == page) w->SetCurrentPage(i);
             if (w->CurrentPage() != page) return false;
             page->nameEdit()->setText(page->nameEdit()->text() + "x");
             QTimer::singleShot(0, w, [w] { w->Ok(); });
             return true;
         }},
    };

    tq::CLogGraphDlg* realtime = nullptr;
    const std::string match = logs.path() + "/match.log";
    struct Case {
        std::string windows;
        bool follows;  // the realtime window's log takes up the change
        std::vector<Step> open;
    };
    const std::vector<Case> cases = {
        {"a log file opened as the realtime window", false, tqtest::FileAsRealtimeWindowSteps(realtime, match)},
        {"the live realtime log, stopped", true,
         {tqtest::SaveAndCloseLogStep(realtime, match),
          {"New Realtime Log, stopped", 5000,
           [&realtime] {
               // The closed window's pointer is stale: the list holds the window now open.
               if (!tq::LogWindows().realtime &&
                   !tqtest::Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdNewRealtimeLog))
                   return false;
               realtime = tq::LogWindows().realtime;
               return realtime && realtime->Document() == tq::LogWindowEnv().liveDocument &&
                      tqtest::Choose(realtime->MenuBar(), tq::kCmdStopRecording);
           }}}},
    };
    // Whether the realtime window's log was modified by each command.
    std::vector<std::vector<int>> modified(cases.size(), std::vector<int>(commands.size(), -1));

    tqtest::StepRunner run;
    run.steps = {tqtest::ConnectedStep()};
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        for (const Step& step : c.open) run.steps.push_back({c.windows + ": " + step.what, step.timeoutMs, step.done});
        for (size_t n = 0; n < commands.size(); ++n) {
            const Command& cmd = commands[n];
            const std::string what = c.windows + ", " + cmd.what;
            run.steps.push_back({what + ": saved first", 5000, [&realtime, match] {
                                     if (realtime->Document()->filePath.empty())
                                         realtime->Document()->SetFilePath(match);
                                     return tq::LogWindowEnv().save(*realtime) && !realtime->Modified();
                                 }});
            run.steps.push_back({what + ": chosen", 3000, [&cmd] {
                                     return tqtest::ChooseLater(TheDashboard()->Menus()->MenuBar(), cmd.id());
                                 }});
            run.steps.push_back({what + ": answered", 5000, cmd.answer});
            run.steps.push_back({what + ": looked at", 5000, [&realtime, &modified, k, n] {
                                     if (!tqtest::NoDialogRunning()) return false;
                                     modified[k][n] = realtime->Modified();
                                     return true;
                                 }});
        }
    }
    run.steps.push_back(tqtest::SaveAndCloseLogStep(realtime, match));
    tqtest::TempDir rescue("tqlcrescue");
    run.onFail = [&rescue] { tqtest::CancelDialogsAndClose(rescue / "r.log"); };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    for (size_t k = 0; k < cases.size(); ++k)
        for (size_t n = 0; n < commands.size(); ++n)
            EXPECT_EQ(modified[k][n], cases[k].follows ? 1 : 0) << cases[k].windows << ", " << commands[n].what;
}
