// Trakmere3 against the chain simulator: "Change Trace Colors..." from the
// dashboard's menu and from the realtime log window's menu colours the live
// channels; Cancel leaves them. A skin colour is picked on the same wheel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "dashboard/Skin.h"
#include "document/AcquisitionState.h"
#include "document/Channel.h"
#include "document/LogDocument.h"
#include "app/LogWindowWiring.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/ScreenshotFolder.h"
#include "tracecolorswidgets/TraceColorsDlg.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"
#include "TraceColorsChoice.h"

#include <cstdlib>

namespace {

using tq::dash::TheDashboard;
using tqtest::Choose;
using tqtest::Click;

std::string ShotFolder() { return tqtest::ScreenshotFolder(); }

// Arms the handler for the next trace colours dialog before the menu choice opens it. An empty
// name stays empty, so no screenshot is taken; any other name is joined to the screenshot folder.
// Turn 0.0 clicks the wheel's rim at its right point, and any other turn clicks the left point.
void OperateNextDialog(double turn, bool apply, const std::string& shot, int* seen) {
    tqtest::OperateNextTraceColorsDialog(turn, apply, shot.empty() ? shot : ShotFolder() + "/" + shot, seen);
}

} // namespace

TEST(TraceColorsEndToEnd, ColoursChosenThroughTheDashboardAndLogWindowMenus) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqtcreg"), settings("tqtcset"), logs("tqtclog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    tq::WriteSettingText("logfiledir", logs.path());

    // Colour of the lowest filled analog slot of the live document. 0xFFFFFFFF when there is no
    // live document or no slot is filled, which differs from every expected colour.
    auto firstColour = [] {
        tq::CLogDocument* live = tq::LogWindowEnv().liveDocument;
        for (int slot = 0; live && slot < tq::kAnalogChannelSlots; ++slot)
            if (tq::CChannel* c = live->SlotAt(slot)) return c->GetColor();
        return 0xFFFFFFFFu;
    };
    // Running count of operated dialogs: the steps expect 1, 2, 3 and 4 in turn, so they depend on
    // this order.
    int dialogs = 0;
    uint32_t faceColour = 0, afterDashboard = 0, afterCancel = 0, afterLogWindow = 0;
    tq::CLogGraphDlg* w = nullptr;
    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
        {"red from the dashboard's menu", 5000,
         [&] {
             // Full brightness at hue 0 on the rim gives red for the live channels.
             OperateNextDialog(0.0, true, "trace-colors-dashboard.png", &dialogs);
             if (!Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdTraceColors)) return false;
             afterDashboard = firstColour();
             return dialogs == 1;
         }},
        {"cancelled from the dashboard's menu", 5000,
         [&] {
             // The left rim point is picked but Cancel is pressed, so the channels must stay red.
             OperateNextDialog(0.5, false, "", &dialogs);
             if (!Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdTraceColors)) return false;
             afterCancel = firstColour();
             return dialogs == 2;
         }},
        {"red gauge faces from the dashboard's menu", 5000,
         [&] {
             // The same wheel picks the gauge face colour, which is read from the current skin
             // rather than from a channel.
             OperateNextDialog(0.0, true, "trace-colors-face.png", &dialogs);
             if (!Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdFaceColor)) return false;
             faceColour = tq::dash::CurrentSkin().skin.face;
             return dialogs == 3;
         }},
        {"realtime log from the dashboard's menu", 3000,
         [&] {
             // The realtime window is kept in w for the cyan step and for the closing save step.
             if (!Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdNewRealtimeLog)) return false;
             w = tq::LogWindows().realtime;
             return w != nullptr;
         }},
        {"cyan from the log window's menu", 5000,
         [&] {
             // Hue 0.5, the left rim point, gives cyan from the log window's own menu.
             OperateNextDialog(0.5, true, "trace-colors-logwindow.png", &dialogs);
             if (!Choose(w->MenuBar(), tq::kCmdTraceColors)) return false;
             afterLogWindow = firstColour();
             return dialogs == 4;
         }},
        tqtest::SaveAndCloseLogStep(w, logs.path() + "/run.log"),
    };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    // The colour checks below mean nothing unless every step ran, so a failed step ends the test
    // here.
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(afterDashboard, 0x0000FFu);  // red, as 0x00BBGGRR
    EXPECT_EQ(afterCancel, 0x0000FFu);
    EXPECT_EQ(afterLogWindow, 0xFFFF00u);  // cyan
    // The skin colour is compared through Rgb rather than as a raw 0x00BBGGRR value.
    EXPECT_EQ(faceColour, tq::dash::Rgb(255, 0, 0));
}
