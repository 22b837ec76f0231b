// Trakmere3 against the chain simulator, over four starts: the log window's
// open-chart button brings back the last chart of a log, whichever window
// showed the log when its chart closed. A recording saved through Save As
// gets a chart that is open at File > Exit; the next start opens the log
// from the recent files while online (its channels are the live ones, so it
// is the realtime window) and the button brings that chart back. Offline the
// same log opens as a file: the button brings it back there too, and a chart
// of other channels, open at Exit, is the one the next start brings back
// online. The Chart Settings dialog never asks. The X-Y plot's button does
// the same in the file window for a plot opened from a default template.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "ChartSteps.h"
#include "MenuBarChoice.h"
#include "SaveQuestion.h"
#include "SimulatedChain.h"
#include "app/LogWindowWiring.h"
#include "charts/ChartRecords.h"
#include "charts/window/ChartDlg.h"
#include "charts/window/ChartSettingsDlg.h"
#include "charts/xyplot/XYPlotDlg.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "files/LogContainer.h"
#include "files/TemplateStore.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/MessageSink.h"
#include "settings/Settings.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"

namespace {

using tq::dash::TheDashboard;
using tqtest::Choose;
using Step = tqtest::StepRunner::Step;

// The chart's channels as its window names them: horizontal, vertical, value.
std::string KeyOf(const std::vector<std::string>& names) {
    return names.size() == 3 ? names[0] + "," + names[1] + "," + names[2] : std::string();
}

// The last chart stored in a template store (the hidden "rpc3" template).
std::string StoredLastChart(const std::string& store) {
    const auto t = tq::TemplateStore(store, tq::kTagRpc3).LoadTemplate(tq::kHiddenTemplateName);
    return t ? KeyOf(tq::ChartRecordChannelNames(t->blob)) : std::string();
}

// The Chart Settings dialog answered with the three channels at these places of its lists, as picked.
std::function<void(tq::CChartSettingsDlg&)> PickChannels(std::array<int, 3> at) {
    return [at](tq::CChartSettingsDlg& d) {
        const int ids[3] = {1208, 1209, 1210};
        for (int k = 0; k < 3; ++k) {
            QComboBox* c = d.Combo(ids[k]);
            const int i = std::min(at[size_t(k)], c->count() - 1);
            c->setCurrentIndex(i);
            Q_EMIT c->activated(i);
        }
    };
}

bool Shot(QWidget* w, const std::string& name) {
    return w->grab().save(QString::fromStdString(tqtest::ScreenshotFolder() + "/" + name));
}

// A toolbar button of the log window, clicked from the next turn of the
// event loop (what it opens may be modal); false while it is not shown.
bool ClickLater(tq::CLogGraphDlg* window, int id) {
    auto* bar = window->findChild<QToolBar*>();
    auto* button = bar ? qobject_cast<QToolButton*>(bar->widgetForAction(window->Action(id))) : nullptr;
    if (!button || !button->isVisible() || !button->isEnabled()) return false;
    QTimer::singleShot(0, button, [button] { button->click(); });
    return true;
}

// An X-Y plot's channels: "X: Y, Y...".
std::string PlotChannels(tq::CXYPlotDlg& plot) {
    std::string out = plot.Model().XChannel() ? plot.Model().XChannel()->name + ":" : std::string(":");
    for (int k = 0; k < tq::CXYPlotModel::kYSlots; ++k)
        if (const tq::XYPlotChannel* y = plot.Model().Y(k); y && y->channel) out += " " + y->channel->name;
    return out;
}

// What the open-chart button brought: the chart's channels, or that the Chart Settings dialog asked.
struct Outcome {
    bool asked = false;
    std::string key;
};

// A click on the log window's open-chart button; done once a chart is open
// (looked at in `shot`) or the Chart Settings dialog asks (it is cancelled then).
std::vector<Step> OpenChartButtonSteps(tq::CLogGraphDlg*& window, Outcome& out, const std::string& shot) {
    return {
        {"the open-chart button clicked", 3000,
         [&window] { return !window->Charts() && ClickLater(window, tq::CLogGraphDlg::kCmdOpenChart); }},
        {"a chart open, or Chart Settings asking", 5000,
         [&window, &out, shot] {
             if (auto* d = dynamic_cast<tq::CChartSettingsDlg*>(QApplication::activeModalWidget())) {
                 out.asked = true;
                 d->reject();
                 return true;
             }
             auto* chart = dynamic_cast<tq::CChartDlg*>(window->Charts());
             if (!chart || !chart->isVisible()) return false;
             out.key = chart->FormatKey();
             return Shot(chart, shot);
         }},
    };
}

// The log's window from the recent files, then a click on its open-chart
// button (OpenChartButtonSteps). `realtime`: the window must be the realtime window.
std::vector<Step> OpenLastChartSteps(tq::CLogGraphDlg*& window, const std::string& path, bool realtime,
                                     Outcome& out, const std::string& shot) {
    std::vector<Step> steps{
        {realtime ? "File > Recent: the log in the realtime window" : "File > Recent: the log in a file window", 8000,
         [&window, path, realtime] {
             window = tqtest::ReopenedFromRecentFiles(path);
             if (!window) return false;
             const bool isRealtime = tq::LogWindows().realtime == window;
             return isRealtime == realtime && window->Action(tq::CLogGraphDlg::kCmdOpenChart)->isEnabled();
         }}};
    for (Step& s : OpenChartButtonSteps(window, out, shot)) steps.push_back(std::move(s));
    return steps;
}

// A click on the log window's new X-Y plot button; done once a plot is open,
// its channels in `channels`, looked at in `shot`.
std::vector<Step> XYButtonSteps(tq::CLogGraphDlg*& window, std::string& channels, const std::string& shot) {
    return {
        {"the X-Y button clicked", 3000,
         [&window] { return !window->XYPlots() && ClickLater(window, tq::CLogGraphDlg::kCmdNewXYPlot); }},
        {"an X-Y plot open", 5000,
         [&window, &channels, shot] {
             auto* plot = dynamic_cast<tq::CXYPlotDlg*>(window->XYPlots());
             if (!plot || !plot->isVisible()) return false;
             channels = PlotChannels(*plot);
             return Shot(plot, shot);
         }},
    };
}

// Closes the log window's open charts and X-Y plots, as their close buttons do.
Step CloseChartsAndPlotsStep(tq::CLogGraphDlg*& window) {
    return {"its charts and plots closed", 3000, [&window] {
                if (auto* c = dynamic_cast<QWidget*>(window->Charts())) c->close();
                if (auto* p = dynamic_cast<QWidget*>(window->XYPlots())) p->close();
                return !window->Charts() && !window->XYPlots();
            }};
}

// The dashboard's File > Exit: the log windows close, and their charts with them.
Step ExitStep() {
    return {"File > Exit with the chart open", 3000,
            [] { return Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdExit); }};
}

} // namespace

TEST(LastChartEndToEnd, TheOpenChartButtonBringsBackTheLogsLastChartOnlineAndOffline) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqlcreg"), settings("tqlcset"), logs("tqlclog");
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);
    const std::string path = logs.path() + "/run1.log";
    const tqtest::TempDir rescue("tqlcrescue");
    auto onFail = [&rescue] { tqtest::CancelDialogsAndClose(rescue / "rescued.log"); };
    // A start online: the log from the recent files in the realtime window, its open-chart button, Exit.
    auto onlineStart = [&](Outcome& out, const std::string& shot) {
        QProcess sim;
        ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
        tq::CLogGraphDlg* w = nullptr;
        tqtest::StepRunner run;
        run.steps = {tqtest::ConnectedStep()};
        for (Step& s : OpenLastChartSteps(w, path, true, out, shot)) run.steps.push_back(std::move(s));
        run.steps.push_back(ExitStep());
        run.onFail = onFail;
        EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
        ASSERT_EQ(run.failed, "");
    };

    // 1. Online: a recording saved through Save As, a chart of three channels, Exit with it open.
    std::string firstKey;
    {
        QProcess sim;
        ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
        ASSERT_TRUE(tq::WriteSettingText("logfiledir", logs.path()));
        tq::CLogGraphDlg* w = nullptr;
        tq::CChartDlg* chart = nullptr;
        int recorded = 0, filled = 0;
        tqtest::StepRunner run;
        tqtest::AppendRecordingSteps(run, w, recorded, 2000, 10);
        for (Step& s : tqtest::SaveAsSteps(w, "run1", path)) run.steps.push_back(std::move(s));
        run.steps.insert(run.steps.end(), {
            tqtest::NewChartStep(w, chart, filled, PickChannels({1, 2, 3})),
            {"the chart looked at", 3000,
             [&] {
                 firstKey = chart->FormatKey();
                 return Shot(chart, "last-chart-first-e2e.png");
             }},
            ExitStep(),
        });
        run.onFail = onFail;
        EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
        ASSERT_EQ(run.failed, "");
    }
    EXPECT_EQ(StoredLastChart(path), firstKey) << "the chart's closing stores it in the log's own file";

    // 2. Online again: the log opens as the realtime window and its button brings the chart back.
    Outcome realtimeAfterRealtime;
    ASSERT_NO_FATAL_FAILURE(onlineStart(realtimeAfterRealtime, "last-chart-realtime-e2e.png"));

    // 3. Offline: the log opens as a file; its button brings the chart back, then a chart of
    // other channels is left open at Exit.
    Outcome fileAfterRealtime;
    std::string otherKey, templatePlot, lastPlot;
    {
        ASSERT_TRUE(tq::WriteSettingByte("autoconnect", 0));
        setenv("TRAKMERE_HEADLESS_MESSAGES", "1", 1);
        tq::CLogGraphDlg* w = nullptr;
        tq::CChartDlg* chart = nullptr;
        int filled = 0;
        tqtest::StepRunner run;
        run.steps = {{"up without the chain", 15000, [] {
                          return TheDashboard() && TheDashboard()->isVisible() && tqtest::NoDialogRunning();
                      }}};
        for (Step& s : OpenLastChartSteps(w, path, false, fileAfterRealtime, "last-chart-file-e2e.png"))
            run.steps.push_back(std::move(s));
        run.steps.push_back({"that chart closed", 3000, [&w] {
                                 if (auto* c = dynamic_cast<QWidget*>(w->Charts())) c->close();
                                 return w->Charts() == nullptr;
                             }});
        run.steps.push_back(tqtest::NewChartStep(w, chart, filled, PickChannels({3, 1, 2})));
        run.steps.push_back({"the other chart looked at", 3000, [&] {
                                 otherKey = chart->FormatKey();
                                 return Shot(chart, "last-chart-other-e2e.png");
                             }});
        // The X-Y plot's sibling: a plot from a default template, closed, then its button.
        run.steps.push_back({"X-Y from Template: a default template", 3000, [&w, &templatePlot] {
                                 tq::XYPlotRecord r;
                                 std::strcpy(r.head.xChannelName, "Volts_4");
                                 r.channels.resize(1);
                                 std::strcpy(r.channels[0].channelName, "Volts_3");
                                 tq::TemplateStore(tq::LogWindowEnv().genericTemplateStore, tq::kTagFrpx)
                                     .SaveXYPlotTemplate("Boost map", r.ToBytes());
                                 // The template menus fill as their menus open.
                                 for (QMenu* m : w->findChildren<QMenu*>()) Q_EMIT m->aboutToShow();
                                 int id = 0;
                                 for (QAction* a : w->findChildren<QAction*>())
                                     if (a->text().trimmed() == QStringLiteral("Boost map") &&
                                         a->data().toInt() >= tq::kXYTemplateFirst &&
                                         a->data().toInt() < tq::kXYTemplateFirst + 100)
                                         id = a->data().toInt();
                                 if (!id || !Choose(w->MenuBar(), id)) return false;
                                 auto* plot = dynamic_cast<tq::CXYPlotDlg*>(w->XYPlots());
                                 if (!plot) return false;
                                 templatePlot = PlotChannels(*plot);
                                 plot->close();
                                 return true;
                             }});
        run.steps.push_back({"the X-Y button clicked", 3000, [&w] {
                                 return !w->XYPlots() && ClickLater(w, tq::CLogGraphDlg::kCmdNewXYPlot);
                             }});
        run.steps.push_back({"the last X-Y plot back", 5000, [&w, &lastPlot] {
                                 auto* plot = dynamic_cast<tq::CXYPlotDlg*>(w->XYPlots());
                                 if (!plot || !plot->isVisible()) return false;
                                 lastPlot = PlotChannels(*plot);
                                 return Shot(plot, "last-xyplot-file-e2e.png");
                             }});
        run.steps.push_back(ExitStep());
        run.onFail = onFail;
        QProcess noChain;
        EXPECT_EQ(tqtest::RunTrakmere3(*app, run, noChain), 0);
        ASSERT_EQ(run.failed, "");
    }
    EXPECT_EQ(StoredLastChart(path), otherKey);

    // 4. Online: the realtime window on the log brings back what the file window left.
    Outcome realtimeAfterFile;
    ASSERT_NO_FATAL_FAILURE(onlineStart(realtimeAfterFile, "last-chart-online-e2e.png"));

    ASSERT_FALSE(firstKey.empty());
    EXPECT_NE(otherKey, firstKey);
    EXPECT_FALSE(realtimeAfterRealtime.asked) << "Chart Settings asked in the realtime window";
    EXPECT_EQ(realtimeAfterRealtime.key, firstKey);
    EXPECT_FALSE(fileAfterRealtime.asked) << "Chart Settings asked in the file window";
    EXPECT_EQ(fileAfterRealtime.key, firstKey);
    EXPECT_FALSE(realtimeAfterFile.asked) << "Chart Settings asked in the realtime window";
    EXPECT_EQ(realtimeAfterFile.key, otherKey);
    EXPECT_EQ(templatePlot, "Volts_4: Volts_3");
    EXPECT_EQ(lastPlot, templatePlot) << "the X-Y button in the file window";
    // Nothing asked on the way (a save question would put another log on disk than the one each start opened).
    for (const tq::MessageRequest& m : user.Shown()) EXPECT_EQ(m.buttons, tq::MsgButtons::Ok) << m.text;
}

// A new recording's first save: the chart and the X-Y plot that its window
// left in the generic store while the log had no file go with it into the
// file, so both buttons bring them back after Save As as they did before,
// without asking Chart Settings.
TEST(LastChartEndToEnd, TheFirstSaveOfANewRecordingKeepsItsLastChartAndXYPlot) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqfsreg"), settings("tqfsset"), logs("tqfslog");
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);
    const std::string path = logs.path() + "/run2.log";
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    ASSERT_TRUE(tq::WriteSettingText("logfiledir", logs.path()));

    tq::CLogGraphDlg* w = nullptr;
    tq::CChartDlg* chart = nullptr;
    int recorded = 0, filled = 0;
    std::string chartKey, plotMade, horizontal;
    Outcome beforeSave, afterSave;
    std::string plotBeforeSave, plotAfterSave;
    tqtest::StepRunner run;
    // Ctrl+N on the dashboard (New Realtime Log), Ctrl+Space in the log window (Stop Recording).
    tqtest::AppendRecordingSteps(run, w, recorded, 1500, 5);
    run.steps.push_back(tqtest::NewChartStep(w, chart, filled, [&horizontal](tq::CChartSettingsDlg& d) {
        QComboBox* c = d.Combo(1208);
        const int i = c->findText(QStringLiteral("Volts_5"), Qt::MatchContains);
        if (i < 0) return;
        c->setCurrentIndex(i);
        Q_EMIT c->activated(i);
        horizontal = c->currentText().toStdString();
    }));
    run.steps.push_back({"the new chart looked at", 3000, [&] {
                             chartKey = chart->FormatKey();
                             return Shot(chart, "first-save-chart-new-e2e.png");
                         }});
    run.steps.push_back({"View > New X-Y Plot..., X set to Volts_5", 3000, [&] {
                             if (!Choose(w->MenuBar(), tq::kCmdNewXYPlotMenu)) return false;
                             auto* plot = dynamic_cast<tq::CXYPlotDlg*>(w->XYPlots());
                             int slot = -1;
                             for (int k = 0; k < tq::kAnalogChannelSlots && slot < 0; ++k)
                                 if (const tq::CChannel* c = w->Document()->Analog(k);
                                     c && c->name.find("Volts_5") != std::string::npos)
                                     slot = k;
                             if (!plot || slot < 0 || !Choose(plot->menuBar(), tq::CXYPlotDlg::kXAxisBase + slot))
                                 return false;
                             plotMade = PlotChannels(*plot);
                             return true;
                         }});
    run.steps.push_back(CloseChartsAndPlotsStep(w));
    for (Step& s : OpenChartButtonSteps(w, beforeSave, "first-save-chart-before-e2e.png")) run.steps.push_back(std::move(s));
    for (Step& s : XYButtonSteps(w, plotBeforeSave, "first-save-xyplot-before-e2e.png")) run.steps.push_back(std::move(s));
    run.steps.push_back(CloseChartsAndPlotsStep(w));
    for (Step& s : tqtest::SaveAsSteps(w, "run2", path)) run.steps.push_back(std::move(s));
    for (Step& s : OpenChartButtonSteps(w, afterSave, "first-save-chart-after-e2e.png")) run.steps.push_back(std::move(s));
    for (Step& s : XYButtonSteps(w, plotAfterSave, "first-save-xyplot-after-e2e.png")) run.steps.push_back(std::move(s));
    run.steps.push_back(CloseChartsAndPlotsStep(w));
    run.steps.push_back(ExitStep());
    const tqtest::TempDir rescue("tqfsrescue");
    run.onFail = [&rescue] { tqtest::CancelDialogsAndClose(rescue / "rescued.log"); };
    EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
    ASSERT_EQ(run.failed, "");

    EXPECT_NE(horizontal.find("Volts_5"), std::string::npos);
    ASSERT_EQ(chartKey.rfind(horizontal + ",", 0), 0u) << chartKey;
    EXPECT_FALSE(beforeSave.asked) << "Chart Settings asked before the save";
    EXPECT_EQ(beforeSave.key, chartKey);
    EXPECT_FALSE(afterSave.asked) << "Chart Settings asked after the save";
    EXPECT_EQ(afterSave.key, chartKey);
    ASSERT_EQ(plotMade.rfind(horizontal + ":", 0), 0u) << plotMade;
    EXPECT_EQ(plotBeforeSave, plotMade);
    EXPECT_EQ(plotAfterSave, plotMade);
    // Both now live in the log's own file, where the buttons read them.
    EXPECT_EQ(StoredLastChart(path), chartKey);
    const auto lastPlot = tq::TemplateStore(path, tq::kTagFrpx).LoadTemplate(tq::kHiddenTemplateName);
    ASSERT_TRUE(lastPlot);
    std::string x;
    std::vector<std::string> ys;
    ASSERT_TRUE(tq::XYPlotRecordNames(lastPlot->blob, x, ys));
    EXPECT_EQ(x, horizontal);
    for (const tq::MessageRequest& m : user.Shown()) EXPECT_EQ(m.buttons, tq::MsgButtons::Ok) << m.text;
}
