// The chart window's 3-D mode under a display: switching there and back
// with the camera kept in the window's record, Reset Camera Position, the
// Graphic menu's commands, live samples and the printed 3-D page.

#include "ChartFixture.h"
#include "charts/scene3d/ChartScene3D.h"
#include "charts/window/ChartDlg.h"
#include "charts/window/ChartLegendWnd.h"
#include "charts/window/ChartReadout.h"
#include "charts/window/ChartViewWnd.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "testsupport/Deadline.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

using namespace tq;

namespace {

// Drives a CChartDlg, opened on the four-by-three fixture log, into 3-D mode, and checks through
// its commands that the window, its view and the ChartScene3D agree. The fixture opens the window
// with a stub host and a scripted message sink and switches to 3-D in SetUp. Each test then issues
// OnCommand calls in the order a user would. After any trip through the table view a test fetches
// the scene again, because switching back builds a new one. The tests cover the camera kept in the
// model and in the saved record's bytes, the Graphic menu's toggles and indicators, live samples
// reaching the surface and the hover readout, overlays, the printed PDF, and the value title's
// layout at the default window size.
class TestHost : public IChartHost {
public:
    SessionRecord* CurrentSession() override { return nullptr; }
    // deleteLater defers the deletion to the event loop, so a window closing from inside its own
    // handler is not destroyed under it; TearDown's processEvents lets such deletions run.
    void ChartClosed(CChartDlg* chart) override { chart->deleteLater(); }
    std::string GenericTemplateStore() override { return {}; }
    std::string FormulaLibraryFolder() override { return {}; }
};

// The move is sent synchronously and with no button held, so the hover handlers have updated the
// readout before the next line reads it.
void MoveOver(QWidget* w, const QPoint& at) {
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Reads twelve consecutive doubles starting at clippingRange, so it compares whichever camera
// fields lie in that span. The tolerance is relative: 1e-9 times the larger of 1 and |x|, so for a
// viewAngle of 25 a difference up to 2.5e-8 still counts as equal.
bool SameCamera(const ChartCamera& a, const ChartCamera& b) {
    const double* x = &a.clippingRange[0];
    const double* y = &b.clippingRange[0];
    for (int i = 0; i < 12; ++i)
        if (std::abs(x[i] - y[i]) > 1e-9 * std::max(1.0, std::abs(x[i]))) return false;
    return true;
}

// As the first base, AppFirst is constructed before ::testing::Test and before every member below.
struct Chart3DWindowTest : tqtest::AppFirst, ::testing::Test {
    tqtest::TempDir dir{"chart3d"};
    CLogDocument doc;
    ChartSettingsRecord record;
    TestHost host;
    // Filled in by CChartDlg::Open; TearDown deletes windows until it is null, so each deletion
    // must update it or the loop would not end.
    CChartWindow* head = nullptr;
    ScriptedMessageSink sink;
    // Held by pointer so that it is installed only after the display check in SetUp; being
    // declared after sink, it is destroyed before the sink it points to.
    std::unique_ptr<ScopedMessageSink> scoped;
    CChartDlg* w = nullptr;

    void SetUp() override {
        // xcb is Qt's X11 platform; without it no window could be exposed for the 3-D view.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs a display";
        scoped = std::make_unique<ScopedMessageSink>(&sink);
        record = charttest::PlaceFourByThree(doc, 0);
        w = CChartDlg::Open(doc, doc.sessions, &record, &host, &head, nullptr);
        w->resize(800, 480);
        // The window must be visible before the switch to 3-D, which comes right after.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, tqtest::kDeadlineMs));
        w->OnCommand(CChartDlg::kCmdView3D);
        QApplication::processEvents();
    }
    // Deleting through head closes every window Open linked in, then processEvents runs any
    // deleteLater still queued.
    void TearDown() override {
        while (head) delete dynamic_cast<CChartDlg*>(head);
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(Chart3DWindowTest, SwitchingKeepsTheCameraInTheRecord) {
    ASSERT_TRUE(w->View()->Is3D());
    EXPECT_TRUE(w->Action(CChartDlg::kCmdView3D)->isChecked());
    EXPECT_TRUE(w->TopMenu(5)->isEnabled());   // Graphic
    EXPECT_FALSE(w->TopMenu(3)->isEnabled());  // Table

    // The camera is turned away from its defaults so that a round trip can be told apart from a
    // reset.
    ChartCamera turned = w->View()->CurrentCamera();
    turned.position[0] = -1.5;
    turned.position[1] = 2.5;
    turned.viewAngle = 25;
    w->View()->ApplyCamera(turned);
    // Leaving 3-D must copy the view's camera into the model, and returning must apply it again;
    // both halves are checked.
    w->OnCommand(CChartDlg::kCmdViewTable);
    EXPECT_FALSE(w->View()->Is3D());
    EXPECT_TRUE(SameCamera(w->Model().camera, turned));
    w->OnCommand(CChartDlg::kCmdView3D);
    ASSERT_TRUE(w->View()->Is3D());
    EXPECT_TRUE(SameCamera(w->View()->CurrentCamera(), turned));

    // The record carries the scene's camera at offsets 1352..1447.
    turned.viewAngle = 35;
    w->View()->ApplyCamera(turned);
    // The camera fills 96 bytes, twelve doubles, from 1352, so 1448 is one past its last byte and
    // the smallest record that holds it.
    const auto bytes = w->SaveSettings()->ToBytes();
    ASSERT_GE(bytes.size(), 1448u);
    ChartCamera stored;
    std::memcpy(&stored, bytes.data() + 1352, sizeof stored);
    EXPECT_TRUE(SameCamera(stored, turned));

    // Only viewAngle, position and focalPoint are compared with the defaults that
    // InitDefaultChartCamera fills in.
    w->OnCommand(CChartDlg::kCmdResetCamera);
    ChartCamera defaults;
    InitDefaultChartCamera(&defaults);
    ChartCamera now = w->View()->CurrentCamera();
    EXPECT_DOUBLE_EQ(now.viewAngle, defaults.viewAngle);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(now.position[i], defaults.position[i]);
        EXPECT_DOUBLE_EQ(now.focalPoint[i], defaults.focalPoint[i]);
    }
}

TEST_F(Chart3DWindowTest, GraphicCommandsReachTheScene) {
    ChartScene3D* scene = w->View()->Scene();
    ASSERT_NE(scene, nullptr);
    // Surface and mesh are both shown at first. Hiding the surface makes the mesh pickable, and
    // hiding the mesh as well leaves nothing to pick.
    EXPECT_EQ(scene->PickablePart(), PickPart::Surface);
    w->OnCommand(CChartDlg::kCmdShowSurface);
    EXPECT_EQ(scene->PickablePart(), PickPart::Mesh);
    w->OnCommand(CChartDlg::kCmdShowMesh);
    EXPECT_EQ(scene->PickablePart(), PickPart::None);
    // The check marks are read only after UpdateMenu refreshes the Graphic menu.
    w->UpdateMenu(5);
    EXPECT_FALSE(w->Action(CChartDlg::kCmdShowSurface)->isChecked());
    // Both parts are shown again before the indicator checks.
    w->OnCommand(CChartDlg::kCmdShowSurface);
    w->OnCommand(CChartDlg::kCmdShowMesh);

    // The indicator shows with the averages only, and comes back with them.
    w->OnCommand(CChartDlg::kCmdIndicateMinMax);
    EXPECT_EQ(scene->Indicator(), kIndicatorMinMax);
    // The Maximum tab hides the indicator. Returning to Average brings back the remembered choice,
    // not None.
    w->Tabs()->setCurrentIndex(kStatMaximum);
    EXPECT_EQ(scene->Indicator(), kIndicatorNone);
    w->Tabs()->setCurrentIndex(kStatAverage);
    EXPECT_EQ(scene->Indicator(), kIndicatorMinMax);
    w->OnCommand(CChartDlg::kCmdIndicateStdDev);
    EXPECT_EQ(scene->Indicator(), kIndicatorStdDev);
    // Issuing the indicator command already chosen turns it off.
    w->OnCommand(CChartDlg::kCmdIndicateStdDev);
    EXPECT_EQ(scene->Indicator(), kIndicatorNone);

    // Show surface, mesh and the indicator survive a rebuild of the scene.
    w->OnCommand(CChartDlg::kCmdShowMesh);
    w->OnCommand(CChartDlg::kCmdIndicateMinMax);
    w->OnCommand(CChartDlg::kCmdViewTable);
    w->OnCommand(CChartDlg::kCmdView3D);
    scene = w->View()->Scene();
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(w->View()->MeshShown());
    EXPECT_EQ(scene->Indicator(), kIndicatorMinMax);
}

TEST_F(Chart3DWindowTest, LiveSamplesReachTheSurfaceAndHoverFeedsTheReadout) {
    ChartScene3D* scene = w->View()->Scene();
    ASSERT_NE(scene, nullptr);
    // The log's samples fill cells (0, 0) and (3, 2); live samples fill three
    // more, each getting its point on the next render.
    EXPECT_FALSE(scene->ProjectCell(2, 1));
    SessionRecord* s = doc.sessions;
    // With RPM at 100 per code and MAP at 1 per code, (30, 40) is 3000 rpm at 40 kPa and lands in
    // column 2, row 1; (40, 40) lands in column 3, row 1; (30, 60) in column 2, row 2. Value code
    // 50 is AFR 15.
    for (auto [rpm, map] : {std::pair{30, 40}, std::pair{40, 40}, std::pair{30, 60}}) {
        // Each sample is written at index count, then count and displayed move past it so the
        // window takes it as new.
        const size_t n = size_t(int32_t(s->count));
        (*s->raw[1])[n] = int16_t(rpm);
        (*s->raw[2])[n] = int16_t(map);
        (*s->raw[0])[n] = 50;
        // Only selected samples are counted into the chart.
        s->flags[n] = int16_t(kSampleSelected);
        s->count = int(n) + 1;
        s->displayed = s->count;
        w->AppendSamplesLive(s, true);
    }
    // Points for the new cells exist only after a render.
    scene->Render();
    for (auto [c, r] : {std::pair{2, 1}, std::pair{3, 1}, std::pair{2, 2}}) EXPECT_TRUE(scene->ProjectCell(c, r)) << c << r;

    const auto at = scene->ProjectCell(3, 2);
    ASSERT_TRUE(at);
    // Hover is sent to the first QWidget child of the scene.
    QWidget* gl = scene->findChild<QWidget*>();
    MoveOver(gl, *at);
    EXPECT_EQ(w->Readout()->HoveredColumn(), 3);
    EXPECT_EQ(w->Readout()->HoveredRow(), 2);
    // A point near the corner hits no cell, so the readout reports -1.
    MoveOver(gl, QPoint(3, 3));
    EXPECT_EQ(w->Readout()->HoveredColumn(), -1);

    // For the record: the coloured surface with its walls, axes and legend.
    w->OnCommand(CChartDlg::kCmdColorAverage);
    scene->Render();
    if (const char* out = std::getenv("TRAKMERE_BINARY_DIR"))
        w->grab().save(QString::fromLatin1(out) + QStringLiteral("/chart_3d_window.png"));
}

TEST_F(Chart3DWindowTest, OverlaysComeGoAndSurviveSwitching) {
    ChartScene3D* scene = w->View()->Scene();
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->HasOverlay());
    w->OnCommand(CChartDlg::kCmdOverlayFirst + kStatMaximum);
    EXPECT_TRUE(scene->HasOverlay());
    // Choosing the same overlay again must leave one overlay, not remove it.
    w->OnCommand(CChartDlg::kCmdOverlayFirst + kStatMaximum);  // the same again: refreshed in place
    EXPECT_TRUE(scene->HasOverlay());
    w->OnCommand(CChartDlg::kCmdViewTable);
    w->OnCommand(CChartDlg::kCmdView3D);
    scene = w->View()->Scene();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->HasOverlay());
    w->OnCommand(CChartDlg::kCmdOverlayOff);
    EXPECT_FALSE(scene->HasOverlay());
    // An empty user chart slot builds nothing.
    w->View()->SetOverlay(3);
    EXPECT_FALSE(scene->HasOverlay());
}

TEST_F(Chart3DWindowTest, PrintsTheSceneOnOnePage) {
    w->OnCommand(CChartDlg::kCmdColorAverage);
    // Kept in the build folder for a look when the tests run under ctest.
    const char* out = std::getenv("TRAKMERE_BINARY_DIR");
    // Without the build folder, the PDF goes to the test's temporary folder.
    const QString pdf = out ? QString::fromLatin1(out) + QStringLiteral("/chart_3d_print.pdf") : QString::fromStdString(dir / "scene.pdf");
    w->View()->Print(FromCp1252(w->FormatTitle(true, false)), pdf, {});
    EXPECT_EQ(w->View()->PrintedPages(), 1);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    // Each form counts "/Type /Page" followed by a delimiter, so "/Type /Pages" is not counted; a
    // one-page PDF gives exactly 1.
    EXPECT_EQ(all.count("/Type /Page\n") + all.count("/Type /Page\r") + all.count("/Type /Page ") +
                  all.count("/Type /Page>") + all.count("/Type /Page/"),
              1);
    // The scene is printed as an image.
    EXPECT_TRUE(all.contains("/Subtype /Image"));
    // An empty list means printing showed no message to the user.
    EXPECT_TRUE(sink.ShownTexts().empty());
    // Printing leaves the screen's text sizes and the scene as they were.
    EXPECT_TRUE(w->View()->Is3D());
}

TEST_F(Chart3DWindowTest, ValueTitleStaysWholeBesideTheReadoutAtTheDefaultSize) {
    w->OnCommand(CChartDlg::kCmdViewTable);
    CChannel* value = doc.Analog(0);
    value->name = "Air fuel ratio of bank one";
    // The colour is magenta (255, 0, 255), and titleInk accepts red and blue above 150 with green
    // below 100, so other parts of the picture are not counted.
    value->color[0] = 255, value->color[1] = 0, value->color[2] = 255;
    w->resize(720, 420);  // the size a chart window opens at
    QApplication::processEvents();
    w->OnCommand(CChartDlg::kCmdView3D);
    QApplication::processEvents();
    ChartScene3D* scene = w->View()->Scene();
    ASSERT_NE(scene, nullptr);
    scene->Render();
    const QImage img = w->View()->grab().toImage();
    if (const char* out = std::getenv("TRAKMERE_BINARY_DIR"))
        w->grab().save(QString::fromLatin1(out) + QStringLiteral("/chart_3d_default_size.png"));
    // The title is drawn in the value channel's colour: none of it reaches the view's right edge.
    auto titleInk = [&](int x, int y) {
        const QColor c = img.pixelColor(x, y);
        return c.red() > 150 && c.blue() > 150 && c.green() < 100;
    };
    int inkAtEdge = 0, inkAnywhere = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (titleInk(x, y)) {
                ++inkAnywhere;
                // Ink in the last three columns counts as reaching the edge.
                if (x >= img.width() - 3) ++inkAtEdge;
            }
    EXPECT_GT(inkAnywhere, 0);
    EXPECT_EQ(inkAtEdge, 0);
}
