// Trakmere3 against the chain simulator, driven through its menus: the
// realtime log opened from the dashboard records and stops, Ctrl+C copies
// the whole session while Copy is greyed for want of a selection, a span is
// selected with the selection tool, its statistics shown, a selection at the
// end deleted, the log saved as ".log" through the save dialog (with a
// generic template store holding one damaged template) and reopened from
// the dashboard's recent files. Screenshots of the log window with a menu
// open and of the histogram go to $TRAKMERE_SCREENSHOTS (else /tmp).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "acquisition/AcquisitionEvents.h"
#include "acquisition/AcquisitionThread.h"
#include "app/LogWindowWiring.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "files/LogFile.h"
#include "files/TemplateStore.h"
#include "logwindow/HistogramDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/LogGraphModel.h"
#include "platform/ByteCodec.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/ScreenshotFolder.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"

#include <fstream>
#include <iterator>

namespace {

using tq::dash::TheDashboard;

std::string ShotFolder() { return tqtest::ScreenshotFolder(); }

using tqtest::Choose;

// A drag of the selection tool across the graph from one sample to another.
void Drag(tq::CLogGraphPane* graph, int fromSample, int toSample) {
    const tq::CLogGraphModel& m = graph->Model();
    auto x = [&](int i) { return std::min(graph->width() - 1, m.plotRect.left + int((i - m.firstVisible) * m.timeZoom)); };
    const int y = graph->height() / 2;
    const QPoint a(x(fromSample), y), b(x(toSample), y);
    QTest::mousePress(graph, Qt::LeftButton, {}, a);
    for (int k = 1; k <= 8; ++k) {
        QMouseEvent move(QEvent::MouseMove, a + (b - a) * k / 8, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(graph, &move);
    }
    QTest::mouseRelease(graph, Qt::LeftButton, {}, b);
}

QImage WindowWithMenu(QWidget* w, QMenu* menu) {
    QImage shot = w->grab().toImage();
    QPainter p(&shot);
    const QImage m = menu->grab().toImage();
    p.drawImage(menu->mapToGlobal(QPoint(0, 0)) - w->mapToGlobal(QPoint(0, 0)), m);
    return shot;
}

// A generic store of three templates, the middle one damaged.
void WriteDamagedStore(const std::string& path) {
    tq::TemplateStore store(path, tq::kTagFrpc);
    store.SaveLogTemplate("Track", {}, {1});
    std::ifstream in(path, std::ios::binary);
    const size_t at = std::vector<char>(std::istreambuf_iterator<char>(in), {}).size();
    in.close();
    store.SaveLogTemplate("Broken", {}, {2});
    store.SaveLogTemplate("Street", {}, {3});
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    uint8_t word[4];
    tq::StoreLE32(word, 100000);  // entry count far beyond any template
    f.seekp(long(at + 80));
    f.write(reinterpret_cast<const char*>(word), 4);
}

} // namespace

TEST(LogWindowCommandsEndToEnd, RecordSelectDeleteSaveAndReopenThroughTheMenus) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqlwreg"), settings("tqlwset"), logs("tqlwlog");
    WriteDamagedStore(settings.path() + "/TQTemplates");
    QProcess sim;
    // The input box's last two inputs are switches: the log shows them in its bit strip.
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path(), {"--bits", "2"}));

    const std::string path = logs.path() + "/track day.log";
    tq::CLogGraphDlg* w = nullptr;
    QElapsedTimer clock;
    uint32_t bitsSeen = 0;  // which of the four states of the two switches came by
    int recorded = 0, selectedForStats = 0, histogramCount = -1, afterDelete = 0;
    bool copyGreyed = false;
    QStringList copiedLines;
    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
        // Autoconnect reads the chain before the dashboard listens, so its
        // notice is lost at start; it is given again as the thread gives it.
        {"the chain's notice", 1000,
         [] {
             QCoreApplication::postEvent(TheDashboard(), new tq::RtChainChangedEvent);
             return true;
         }},
        {"the chain's switches in the live log", 10000,
         [] { return tq::LiveDocument() && tq::LiveDocument()->CountBitChannels(false) == 2; }},
        {"realtime log from the dashboard's menu", 3000,
         [&] {
             QMenuBar* bar = TheDashboard()->Menus()->MenuBar();
             if (!Choose(bar, tq::dash::kCmdNewRealtimeLog)) return false;
             w = tq::LogWindows().realtime;
             clock.start();
             return w && tq::Acquisition().recording.load() != 0;
         }},
        {"three seconds recorded, stopped from the File menu", 8000,
         [&] {
             if (clock.elapsed() < 3000) return false;
             if (!Choose(w->MenuBar(), tq::kCmdStopRecording)) return false;
             recorded = w->CurrentSession()->count;
             for (int i = 0; i < recorded; ++i) bitsSeen |= 1u << (w->CurrentSession()->bitMasks[size_t(i)] & 3u);
             return tq::Acquisition().recording.load() == 0 && recorded > 20;
         }},
        {"nothing selected: Copy greyed in the Edit menu, Ctrl+C copies the whole session", 3000,
         [&] {
             copyGreyed = !Choose(w->MenuBar(), tq::kCmdCopy);
             QApplication::clipboard()->setText(QStringLiteral("before"));
             QApplication::setActiveWindow(w);
             QTest::keyClick(w->GraphPane(), Qt::Key_C, Qt::ControlModifier);
             copiedLines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
             return copiedLines.size() > 1;
         }},
        {"a span selected and its statistics", 3000,
         [&] {
             if (!Choose(w->MenuBar(), tq::kCmdSelectionTool)) return false;
             Drag(w->GraphPane(), 5, 15);
             const tq::SessionRecord* s = w->CurrentSession();
             selectedForStats = 0;
             for (int i = 0; i < s->count; ++i) selectedForStats += (uint16_t(s->flags[size_t(i)]) & tq::kSampleSelected) != 0;
             if (selectedForStats == 0) return false;
             if (!Choose(w->MenuBar(), tq::kStatisticsMenuBase + 1 + 1)) return false;
             if (w->Histograms().empty()) return false;
             histogramCount = w->Histograms().front()->Stats().count;
             w->Histograms().front()->grab().save(QString::fromStdString(ShotFolder() + "/logwindow-histogram.png"));
             return true;
         }},
        {"the end of the session selected and deleted", 3000,
         [&] {
             if (!Choose(w->MenuBar(), tq::kCmdSelectionTool)) return false;
             Drag(w->GraphPane(), recorded - 8, recorded + 4);
             if (tq::GetSelectionEdges(w->CurrentSession()) != 4) return false;
             // The headless message sink answers the question with Yes.
             if (!Choose(w->MenuBar(), tq::kCmdDeleteSelection)) return false;
             afterDelete = w->CurrentSession()->count;
             return afterDelete < recorded && afterDelete > 0;
         }},
        {"Save As from the File menu", 3000,
         [&] {
             // The dialog is modal: it is answered by the next step.
             QTimer::singleShot(0, w, [&] { Choose(w->MenuBar(), tq::kCmdSaveAs); });
             return true;
         }},
        {"the save dialog answered", 5000,
         [&] {
             for (QWidget* t : QApplication::topLevelWidgets())
                 if (auto* d = qobject_cast<QFileDialog*>(t); d && d->isVisible()) {
                     // Typed into the name field, as a user would.
                     d->setDirectory(QString::fromStdString(logs.path()));
                     if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                         name->setText(QStringLiteral("track day.log"));
                     else
                         d->selectFile(QString::fromStdString(path));
                     QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
                     return true;
                 }
             return false;
         }},
        {"saved", 5000, [&] {
             return w->Document()->filePath == path && !w->Modified(); }},
        {"screenshot with the View menu open", 3000,
         [&] {
             w->grab().save(QString::fromStdString(ShotFolder() + "/logwindow.png"));
             QMenu* edit = w->TopMenu(6);
             edit->popup(w->mapToGlobal(w->MenuBar()->actionGeometry(edit->menuAction()).bottomLeft()));
             QApplication::processEvents();
             const QImage shot = WindowWithMenu(w, edit);
             edit->close();
             return shot.save(QString::fromStdString(ShotFolder() + "/logwindow-menu.png"));
         }},
        {"closed from its File menu", 5000,
         [&] {
             if (w && !Choose(w->MenuBar(), tq::kCmdClose)) return false;
             w = nullptr;
             return tq::LogWindows().realtime == nullptr;
         }},
        {"reopened from the recent files", 5000,
         [&] {
             tq::CLogGraphDlg* f = tqtest::ReopenedFromRecentFiles(path);
             return f && f->CurrentSession() && f->CurrentSession()->count == afterDelete;
         }},
    };
    // A failed step closes the program: its question to save is answered without a dialog.
    const std::string rescue = logs.path() + "/rescued.log";
    run.onFail = [rescue] {
        tq::LogWindowEnv().chooseSavePath = [rescue](tq::CLogGraphDlg&, const std::string&) { return rescue; };
        if (auto* d = TheDashboard()) d->close();
    };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    std::fprintf(stderr, "e2e: %d recorded, %d selected, %d after the delete\n", recorded, selectedForStats, afterDelete);
    EXPECT_EQ(histogramCount, selectedForStats);
    // The whole session as a text table: names, units, an empty line, one line per sample.
    EXPECT_TRUE(copyGreyed);
    ASSERT_EQ(copiedLines.size(), recorded + 4) << copiedLines.join(QStringLiteral("|")).toStdString();
    EXPECT_TRUE(copiedLines[0].startsWith(QStringLiteral("time\t")));
    EXPECT_TRUE(copiedLines[1].startsWith(QStringLiteral("(sec)\t")));
    EXPECT_EQ(copiedLines[2], QString());
    EXPECT_TRUE(copiedLines[3].startsWith(QStringLiteral("0.00000\t")));
    EXPECT_EQ(copiedLines.back(), QString());
    // The switches were recorded on and off, each at its own time.
    EXPECT_EQ(bitsSeen & 1u, 1u);
    EXPECT_EQ(bitsSeen & 8u, 8u);

    // The saved log holds the good templates of the damaged store.
    EXPECT_EQ(tq::TemplateStore(path, tq::kTagFrpc).ListTemplates(), (std::vector<std::string>{"Track", "Street"}));
    std::unique_ptr<tq::CLogDocument> back;
    tq::CLogFileReader reader;
    ASSERT_EQ(reader.ReadLog(path, back), 0);
    EXPECT_EQ(back->sessions->count, afterDelete);
    EXPECT_EQ(back->CountBitChannels(false), 2);
}
