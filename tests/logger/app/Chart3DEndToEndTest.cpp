// Trakmere3 against the chain simulator: a recorded log's user chart turned
// to the 3-D view from the chart window's View menu, coloured, its camera
// reset from the Graphic menu, back to the table and to 3-D again with the
// camera kept, a screenshot of the scene with its walls, axes and labels, and
// a new recording whose newest sample the scene's marker follows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QTimer>

#include "ChartSteps.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"
#include "acquisition/AcquisitionThread.h"
#include "app/LoggerApp.h"
#include "app/LogWindowWiring.h"
#include "charts/scene3d/ChartScene3D.h"
#include "charts/window/ChartDlg.h"
#include "charts/table/ChartTable.h"
#include "charts/window/ChartViewWnd.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

using tqtest::Choose;

namespace {

// The sample, among the newest few of the session, at whose values the 3-D
// marker stands; -1 when it stands at none of them or is hidden.
int MarkedSample(tq::CChartDlg& chart, const tq::SessionRecord& s) {
    // Null when the marker is hidden; otherwise it holds three coordinates, compared below in the
    // order horizontal channel, vertical channel, value channel.
    const auto marker = chart.View()->Scene()->PointMarker();
    if (!marker) return -1;
    const tq::CChartTable& t = chart.Model().Main();
    // The channel slots behind the marker's three coordinates: the horizontal axis channel, the
    // vertical axis channel, and the table's value slot.
    const int slots[3] = {t.Axis(tq::kHorizontalAxis).channelIndex, t.Axis(tq::kVerticalAxis).channelIndex, t.ValueSlot()};
    const int count = int32_t(s.count);
    // Walks back from the newest sample over at most eight, and never below 0. With count 20 it
    // tries k = 19 down to 12.
    for (int k = count - 1; k >= 0 && k >= count - 8; --k) {
        bool same = true;
        for (int i = 0; i < 3; ++i) {
            const tq::CChannel* c = chart.Document().Analog(slots[i]);
            // Each raw code is converted by its channel's CodeToValue and must be within 1e-4 of
            // the marker's coordinate. A missing channel makes the sample not match.
            same = same && c && std::abs(c->CodeToValue((*s.raw[size_t(slots[i])])[size_t(k)]) - (*marker)[size_t(i)]) < 1e-4f;
        }
        if (same) return k;
    }
    return -1;
}

} // namespace

TEST(Chart3DEndToEnd, RecordedChartTurnsTo3DAndKeepsItsCamera) {
    QApplication* app = tqtest::TestApplication();
    // The 3-D scene is rendered and grabbed, so the test runs only on the xcb platform with a
    // display.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs a display";
    tqtest::TempDir registry("tq3dreg"), settings("tq3dset"), logs("tq3dlog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    using tq::dash::TheDashboard;
    // Screenshots go to TRAKMERE_BINARY_DIR when it is set, else to /tmp.
    const char* outDir = std::getenv("TRAKMERE_BINARY_DIR");
    const QString shot = QString::fromLatin1(outDir ? outDir : "/tmp") + QStringLiteral("/chart_3d_e2e.png");
    tq::CLogGraphDlg* w = nullptr;
    tq::CChartDlg* chart = nullptr;
    int recorded = 0, filled = 0;
    // Each flag is set by one step and checked after the run, so a failed step leaves it false.
    bool was3D = false, backToTable = false, again3D = false, kept = false, reset = false;
    QElapsedTimer markerClock;
    // Stays -1 until the marker step first finds the marker on a recent sample.
    int firstMarked = -1, lastMarked = -1;
    const QString markerShot = QString::fromLatin1(outDir ? outDir : "/tmp") + QStringLiteral("/chart_3d_marker_e2e.png");
    QImage picture;
    tqtest::StepRunner run;
    // The recording steps come first and fill `w` and `recorded`; the chart steps are appended
    // after them.
    tqtest::AppendRecordingSteps(run, w, recorded, 4000, 20);
    run.steps.insert(run.steps.end(), {
        tqtest::NewChartStep(w, chart, filled),
        {"View as 3D Graph, coloured by average", 5000,
         [&] {
             // Sized and shown before the switch to 3-D. `was3D` is read before colouring, and the
             // step's result is the colour choice.
             chart->resize(1000, 620);
             chart->show();
             if (!Choose(chart->menuBar(), tq::CChartDlg::kCmdView3D)) return false;
             was3D = chart->View()->Is3D();
             return Choose(chart->menuBar(), tq::CChartDlg::kCmdColorAverage);
         }},
        {"turned, to the table and back: the camera stays", 3000,
         [&] {
             // The camera is moved 0.5 along x, then the view goes to the table and back. `kept`
             // is true only when the 3-D view returns with that x within 1e-9.
             tq::ChartCamera turned = chart->View()->CurrentCamera();
             turned.position[0] -= 0.5;
             chart->View()->ApplyCamera(turned);
             // Is3D is read only when the menu choice succeeded, because of the short-circuit.
             backToTable = Choose(chart->menuBar(), tq::CChartDlg::kCmdViewTable) && !chart->View()->Is3D();
             again3D = Choose(chart->menuBar(), tq::CChartDlg::kCmdView3D) && chart->View()->Is3D();
             kept = again3D && std::abs(chart->View()->CurrentCamera().position[0] - turned.position[0]) < 1e-9;
             return true;
         }},
        {"Reset Camera Position from the Graphic menu", 3000,
         [&] {
             // The reset camera's x is compared with a freshly initialised default camera.
             if (!Choose(chart->menuBar(), tq::CChartDlg::kCmdResetCamera)) return false;
             tq::ChartCamera defaults;
             tq::InitDefaultChartCamera(&defaults);
             reset = std::abs(chart->View()->CurrentCamera().position[0] - defaults.position[0]) < 1e-9;
             return true;
         }},
        {"screenshot of the scene", 3000,
         [&] {
             // Pending events run and the scene is rendered before grabbing. `picture` is the
             // image whose pixels are counted at the end.
             QApplication::processEvents();
             chart->View()->Scene()->Render();
             chart->grab().save(shot);
             picture = chart->View()->Scene()->Grab();
             return !picture.isNull();
         }},
        {"a new recording from the log window's File menu", 3000,
         [&] {
             if (!Choose(w->MenuBar(), tq::kCmdRecordNew)) return false;
             // The clock starts with the new recording; the marker step needs more than 2 s of it.
             markerClock.start();
             return tq::Acquisition().recording.load() != 0;
         }},
        {"the marker follows the newest sample while recording", 10000,
         [&] {
             // Read on every poll. The first sample found also saves the marker screenshot.
             const int k = MarkedSample(*chart, *w->CurrentSession());
             if (k < 0) return false;
             if (firstMarked < 0) {
                 firstMarked = k;
                 chart->View()->Scene()->Grab().save(markerShot);
             }
             lastMarked = k;
             // Passes only after 2 s and once the marker has moved more than five samples past the
             // first; from sample 40 it must reach 46.
             return markerClock.elapsed() > 2000 && lastMarked > firstMarked + 5;
         }},
        {"recording stopped", 3000, [&] { return Choose(w->MenuBar(), tq::kCmdStopRecording); }},
        {"chart closed, log saved", 3000,
         [&] {
             // The chart is closed before the log is given a path under the log folder and saved.
             chart->close();
             w->Document()->SetFilePath(logs.path() + "/turned.log");
             return tq::LogWindowEnv().save(*w);
         }},
    });
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    std::fprintf(stderr, "e2e: %d samples, %d filled cells, screenshot %s\n", recorded, filled, qPrintable(shot));
    EXPECT_TRUE(was3D);
    EXPECT_TRUE(backToTable);
    EXPECT_TRUE(again3D);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(reset);
    std::fprintf(stderr, "e2e: marker on sample %d, later %d, screenshot %s\n", firstMarked, lastMarked, qPrintable(markerShot));
    EXPECT_GT(lastMarked, firstMarked + 5);
    // The scene is not a blank window: its walls (light grey lines) and the
    // axes' dark ticks and labels are on it.
    int wall = 0, dark = 0;
    // Counts dark pixels (red, green and blue all under 90) and light grey pixels (equal channels
    // between 201 and 249) over the whole scene image.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90) ++dark;
            if (qRed(p) > 200 && qRed(p) < 250 && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) ++wall;
        }
    EXPECT_GT(dark, 200);
    EXPECT_GT(wall, 500);
}
