// Trakmere3 against the chain simulator, an X-Y plot from start to end: a
// recording, a plot opened through the log window's "New X-Y Plot...",
// zoomed with its zoom tool, switched to the table view and copied from its
// own menus, raised through "Bring X-Y Plot to Front", and its layout kept
// as the last X-Y layout when it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFrame>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>

#include "acquisition/AcquisitionThread.h"
#include "app/LogWindowWiring.h"
#include "charts/xyplot/XYPlotDlg.h"
#include "charts/xyplot/XYPlotWnd.h"
#include "charts/xyplot/XYTableWnd.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "files/LogContainer.h"
#include "files/TemplateStore.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/Cp1252Qt.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/WholeToolbar.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"

namespace {

using tq::dash::TheDashboard;
using tqtest::Choose;
using tqtest::Click;

QString Shot(const char* name) {
    const char* outDir = std::getenv("TRAKMERE_BINARY_DIR");
    return QString::fromLatin1(outDir ? outDir : "/tmp") + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

TEST(XYPlotEndToEnd, RecordedLogPlottedZoomedAndTabled) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqxyreg"), settings("tqxyset"), logs("tqxylog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    tq::CLogGraphDlg* w = nullptr;
    tq::CXYPlotDlg* plot = nullptr;
    int recorded = 0, rows = 0, plotted = 0;
    float zoomBefore = 0, zoomAfter = 0;
    QPoint cascadedTo;
    bool plotShot = false, tableShot = false, copied = false, raised = false, hiddenStored = false;
    bool firstShot = false, legendClosed = false, legendBack = false, toolbarShot = false;
    const QRect movedTo(90, 70, 720, 520);
    QRect reopenedAt;
    tq::CLogGraphDlg* again = nullptr;
    std::string xName, yName;
    tqtest::StepRunner run;
    tqtest::AppendRecordingSteps(run, w, recorded, 3000, 20);
    run.steps.insert(run.steps.end(), {
        {"log window toolbar at the default size", 3000,
         [&] {
             const auto* bar = w->findChild<QToolBar*>();
             toolbarShot = w->size() == QSize(640, 480) &&
                           tqtest::ButtonsShownWhole(*bar).size() == size_t(tqtest::ButtonCount(*bar)) &&
                           w->grab().save(Shot("logwindow_e2e_default.png"));
             return true;
         }},
        {"plot opened through New X-Y Plot...", 3000,
         [&] {
             if (!Choose(w->MenuBar(), tq::kCmdNewXYPlotMenu)) return false;
             plot = dynamic_cast<tq::CXYPlotDlg*>(w->XYPlots());
             if (!plot) return false;
             plotted = plot->Model().PlottedCount();
             xName = plot->Model().XChannel()->name;
             yName = plot->Model().Y(0)->channel->name;
             return plot->isVisible();
         }},
        {"the new plot fills its window as it first shows", 3000,
         [&] {
             // Not resized: the drawing window must reach the frame's right and bottom.
             const QFrame* frame = plot->findChild<QFrame*>(QStringLiteral("frame1382"));
             const QRect inner = frame->contentsRect(), drawn = plot->PlotWnd()->geometry();
             if (drawn.right() != inner.right() || drawn.height() != inner.height() || inner.width() < 300) return false;
             firstShot = plot->grab().save(Shot("xyplot_e2e_first_show.png"));
             plot->resize(720, 480);
             return true;
         }},
        {"a closed legend comes back through Show Legend...", 3000,
         [&] {
             if (!Choose(plot->menuBar(), tq::CXYPlotDlg::kCmdShowLegend) || !plot->Legend()) return false;
             plot->Legend()->close();
             QApplication::processEvents();
             legendClosed = plot->Legend() == nullptr;
             if (!Choose(plot->menuBar(), tq::CXYPlotDlg::kCmdShowLegend) || !plot->Legend()) return false;
             legendBack = plot->Legend()->isVisible() && plot->Legend()->List()->count() == 1;
             return true;
         }},
        {"zoomed in with the zoom tool", 3000,
         [&] {
             zoomBefore = plot->Model().XZoom();
             for (QAction* a : plot->findChildren<QAction*>())
                 if (a->data().toInt() == tq::CXYPlotDlg::kCmdZoomInTool && a->parent() != plot->menuBar()) {
                     a->trigger();
                     break;
                 }
             tq::CXYPlotWnd* pw = plot->PlotWnd();
             const tq::GraphRect& r = pw->Layout().plot;
             Click(pw, QPoint(r.left + r.Width() / 3, (r.top + r.bottom) / 2));
             zoomAfter = plot->Model().XZoom();
             QApplication::processEvents();
             plotShot = plot->grab().save(Shot("xyplot_e2e_plot.png"));
             return zoomAfter > zoomBefore || zoomBefore >= 32.0f;
         }},
        {"table view from the plot's menu, copied", 3000,
         [&] {
             if (!Choose(plot->menuBar(), tq::CXYPlotDlg::kCmdViewTable) || !plot->TableWnd()) return false;
             rows = int(plot->TableWnd()->Rows().size());
             QApplication::processEvents();
             tableShot = plot->grab().save(Shot("xyplot_e2e_table.png"));
             if (!Choose(plot->menuBar(), tq::CXYPlotDlg::kCmdCopyTable)) return false;
             copied = QApplication::clipboard()->text().startsWith(tq::FromCp1252(xName));
             return true;
         }},
        {"raised through Bring X-Y Plot to Front", 3000,
         [&] {
             raised = Choose(w->MenuBar(), tq::kXYPlotFrontBase + plot->PlotNumber());
             return raised;
         }},
        {"placed by Cascade Windows", 3000,
         [&] {
             plot->move(300, 300);
             if (!Choose(w->MenuBar(), tq::kCmdCascade)) return false;
             cascadedTo = plot->pos();
             return true;
         }},
        {"plot closed, its layout kept", 3000,
         [&] {
             plot->close();
             QApplication::processEvents();
             hiddenStored = tq::TemplateStore(tq::LogWindowEnv().genericTemplateStore, tq::kTagFrpx)
                                .FindTemplate(tq::kHiddenTemplateName) != 0;
             return w->XYPlots() == nullptr;
         }},
        {"log window moved", 3000,
         [&] {
             w->setGeometry(movedTo);
             return true;
         }},
        tqtest::SaveAndCloseLogStep(w, logs.path() + "/run.log"),
        {"the next realtime log opens where the last one closed", 3000,
         [&] {
             if (!Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdNewRealtimeLog)) return false;
             again = tq::LogWindows().realtime;
             if (!again) return false;
             reopenedAt = again->geometry();
             return true;
         }},
        tqtest::SaveAndCloseLogStep(again, logs.path() + "/again.log"),
    });
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    EXPECT_EQ(plotted, recorded);
    EXPECT_NE(xName, yName);
    EXPECT_GT(zoomAfter, zoomBefore);
    EXPECT_EQ(rows, recorded);
    EXPECT_TRUE(plotShot && tableShot);
    EXPECT_TRUE(copied);
    EXPECT_TRUE(raised);
    EXPECT_EQ(cascadedTo, QPoint(20, 20));
    EXPECT_TRUE(hiddenStored);
    EXPECT_TRUE(firstShot);
    EXPECT_TRUE(legendClosed);
    EXPECT_TRUE(legendBack);
    EXPECT_TRUE(toolbarShot);
    EXPECT_EQ(reopenedAt, movedTo);
}
