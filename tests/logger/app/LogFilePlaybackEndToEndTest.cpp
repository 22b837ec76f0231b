// Trakmere3 against the chain simulator, on a recorded log opened from the
// dashboard's File menu: Playback plays it through the gauges while a channel with a
// gauge is deleted from the Channels menu (also run in the sanitizer build,
// where reading the deleted channel stops the program); closing Playback
// takes the play cursor away. Then Edit > Copy against the text-table export
// of the same session, Tools > Formula Collection > Use Formula, whose
// channel the window's menus list at once, and a histogram that keeps clear
// of an X-Y plot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "app/PlaybackWiring.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "dashboard/DocumentGaugeSet.h"
#include "dashboard/GaugeSet.h"
#include "dashboard/PlaybackDlg.h"
#include "document/AcquisitionState.h"
#include "document/Channel.h"
#include "charts/ChartWindows.h"
#include "document/LogDocument.h"
#include "formula/widgets/MathLibraryDlg.h"
#include "logwindow/HistogramDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/output/LogWindowOutput.h"
#include "logwindow/panes/PaneHost.h"
#include "platform/Cp1252Qt.h"
#include "settings/Settings.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/ScreenshotFolder.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using tq::dash::TheDashboard;
using tqtest::Choose;

std::string ShotFolder() { return tqtest::ScreenshotFolder(); }

// The file is read as raw bytes. A file that cannot be opened yields an empty string, which the
// export step treats as not written yet.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Empty gauge slots are skipped. Otherwise the result is a linear scan by exact name.
bool GaugeNamed(tq::dash::CGaugeSet& set, const std::string& name) {
    for (int i = 0; i < set.WindowCount(); ++i)
        if (set.Window(i) && set.Window(i)->m_name == name) return true;
    return false;
}

// The names of a popup's items, the popup found by its title in a menu bar.
QStringList PopupItems(QMenuBar* bar, const QString& title) {
    for (QAction* top : bar->actions()) {
        if (!top->menu()) continue;
        // Emitting aboutToShow first lets menus that fill themselves only when opened build their
        // items. Only the first submenu whose title matches is returned, and an empty list means
        // none was found.
        Q_EMIT top->menu()->aboutToShow();
        for (QAction* a : top->menu()->actions())
            if (a->menu() && a->text() == title) {
                QStringList names;
                for (QAction* item : a->menu()->actions()) names << item->text();
                return names;
            }
    }
    return {};
}

} // namespace

TEST(LogFilePlaybackEndToEnd, PlaybackSurvivesADeletedChannelThenCopyAndUseFormula) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqpbreg"), settings("tqpbset"), logs("tqpblog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    tq::WriteSettingText("logfiledir", logs.path());
    const std::string exported = logs.path() + "/session.txt";
    // Export asks this hook for a file name instead of showing a dialog, so the text table always
    // lands in session.txt.
    tq::OutputEnv().chooseSaveFile = [&](QWidget*, const QString&, const QString&, const std::string&) { return exported; };

    tq::CLogGraphDlg* w = nullptr;
    tq::CLogGraphDlg* f = nullptr;
    tq::dash::CPlaybackDlg* pb = nullptr;
    int recorded = 0, gaugesAfter = 0;
    std::string deleted, kept;
    // Each result starts at the opposite of its expected value, for example flaggedWhenNot true,
    // activeAfter true, cursorAfter 0 and toolAfter -1. A step that never reaches its assignment
    // therefore fails the expectation instead of passing silently.
    bool flaggedWhenSelected = false, flaggedWhenNot = true, playingAfter = false, deletedGaugeGone = false;
    bool activeWhileOpen = false, activeAfter = true;
    int cursorAfter = 0, toolAfter = -1;
    std::string copied, written;
    QStringList deleteItems;
    QPoint plotAt, histogramAt;
    QElapsedTimer clock;
    tqtest::StepRunner run;
    tqtest::AppendRecordingSteps(run, w, recorded, 1500, 10);
    run.steps.insert(run.steps.end(), {
        {"saved", 3000,
         [&] {
             // The file path is set before saving so that run.log exists on disk when the next
             // step copies it.
             w->Document()->SetFilePath(logs.path() + "/run.log");
             return tq::LogWindowEnv().save(*w);
         }},
        {"Open Log File... from the dashboard's menu", 3000,
         [&] {
             // A copy of the recorded log, opened while the realtime window is
             // open: a file window of its own.
             std::ifstream in(logs.path() + "/run.log", std::ios::binary);
             // The copy gets its own name, so opening it gives a second window rather than the
             // already open realtime log.
             std::ofstream(logs.path() + "/copy.log", std::ios::binary) << in.rdbuf();
             // The file dialog is modal: the next step answers it.
             QTimer::singleShot(0, TheDashboard(),
                                [] { Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdOpenFileLog); });
             return true;
         }},
        {"the file chosen", 5000,
         [&] {
             // Until the modal file dialog is up and has its line edit named fileNameEdit, this
             // returns false and the step is tried again. accept is queued so this lambda returns
             // before the dialog's exec finishes.
             auto* fd = dynamic_cast<QFileDialog*>(QApplication::activeModalWidget());
             auto* name = fd ? fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
             if (!name) return false;
             name->setText(QString::fromStdString(logs.path() + "/copy.log"));
             QTimer::singleShot(0, fd, [fd] { QMetaObject::invokeMethod(fd, "accept"); });
             return true;
         }},
        {"its log window", 5000,
         [&] {
             f = tq::LogWindows().fileHead;
             // More than 10 samples in the current session shows the copied recording has actually
             // loaded, not just that its window has appeared.
             return f && f->isVisible() && f->CurrentSession() && f->CurrentSession()->count > 10;
         }},
        {"Playback... from its File menu", 5000,
         [&] {
             // Choose runs only while no playback window exists, so a retried step does not open
             // Playback a second time. More than one gauge is required so at least one can remain
             // after a channel is deleted.
             if (!tq::PlaybackOf(f) && !Choose(f->MenuBar(), tq::kCmdPlaybackMenu)) return false;
             pb = dynamic_cast<tq::dash::CPlaybackDlg*>(tq::PlaybackOf(f));
             activeWhileOpen = f->PlaybackActive();
             const tq::dash::CGaugeSet* set = tq::dash::GaugeSetOf(*f->Document());
             return pb && set && set->WindowCount() > 1;
         }},
        {"the playback window as it first shows", 3000,
         [&] { return pb->grab().save(QString::fromStdString(ShotFolder() + "/playback-e2e.png")); }},
        {"a selection plays alone", 3000,
         [&] {
             // FlaggedOnly follows the log's selection: with the whole session selected the cursor
             // plays only flagged samples, and after inverting the selection it must not.
             if (!Choose(f->MenuBar(), tq::kCmdSelectSession)) return false;
             flaggedWhenSelected = pb->Cursor().FlaggedOnly();
             if (!Choose(f->MenuBar(), tq::kCmdInvertSelectionAll)) return false;
             flaggedWhenNot = pb->Cursor().FlaggedOnly();
             return true;
         }},
        {"played", 3000,
         [&] {
             pb->ToolButton(tq::dash::CPlaybackDlg::kCmdPlay)->trigger();
             return pb->Playing();
         }},
        {"a channel with a gauge deleted from the Channels menu while it plays", 3000,
         [&] {
             tq::CLogDocument* doc = f->Document();
             tq::dash::CGaugeSet& set = *tq::dash::GaugeSetOf(*doc);
             int slot = -1;
             // The first gauge whose name matches an analog channel gives the slot. The slot is
             // then added to kCmdDeleteChannel to pick that channel's entry in the Channels menu.
             for (int i = 0; i < set.WindowCount() && slot < 0; ++i)
                 if (set.Window(i)) slot = doc->FindChannelIndexByName(set.Window(i)->m_name, tq::kAnalogChannels);
             if (slot < 0) return false;
             deleted = doc->Analog(slot)->name;
             // The headless messages answer the question with Yes.
             if (!Choose(f->MenuBar(), tq::kCmdDeleteChannel + slot)) return false;
             clock.start();
             // The half-second clock starts only once the channel slot is really empty.
             return doc->Analog(slot) == nullptr;
         }},
        {"played on for half a second", 3000,
         [&] {
             // Half a second of playing goes by; the gauges built again without the
             // deleted channel's are waited for.
             if (clock.elapsed() < 500) return false;
             tq::dash::CGaugeSet* set = tq::dash::GaugeSetOf(*f->Document());
             if (!set) return false;
             // Reaching the end also counts, since a short recording can finish playing within
             // half a second.
             playingAfter = pb->Playing() || pb->Cursor().AtEnd();
             gaugesAfter = set->WindowCount();
             deletedGaugeGone = !GaugeNamed(*set, deleted);
             return playingAfter && gaugesAfter > 0 && deletedGaugeGone;
         }},
        {"Playback closed", 3000,
         [&] {
             // Closing the window and returning false makes the step run again. The state is read
             // only on the later call, once PlaybackOf no longer finds the window.
             if (tq::PlaybackOf(f)) {
                 pb->close();
                 return false;
             }
             activeAfter = f->PlaybackActive();
             cursorAfter = f->GraphPane()->Model().playCursorSample;
             toolAfter = f->GraphPane()->ToolCode();
             return true;
         }},
        {"the whole session copied from the Edit menu", 3000,
         [&] {
             // Selecting the whole session first is what makes the copy match the full text-table
             // export checked at the end.
             if (!Choose(f->MenuBar(), tq::kCmdSelectSession) || !Choose(f->MenuBar(), tq::kCmdCopy)) return false;
             copied = tq::ToCp1252(QApplication::clipboard()->text());
             return !copied.empty();
         }},
        {"the session exported as a text table from the File menu", 3000,
         [&] {
             if (!Choose(f->MenuBar(), tq::kCmdExportSessionText)) return false;
             written = FileText(exported);
             return !written.empty();
         }},
        {"Formula Collection from the Tools menu", 3000,
         [&] {
             // The first analog channel still present after the deletion is the one the formula
             // refers to.
             for (int i = 0; i < tq::kAnalogChannelSlots && kept.empty(); ++i)
                 if (const tq::CChannel* c = f->Document()->Analog(i)) kept = c->name;
             // The formula library file written into the settings folder defines a formula named
             // Twice that doubles the kept channel.
             std::ofstream(settings.path() + "/MathlibSI.txt", std::ios::binary)
                 << "##NTwice\r\n##CTest\r\nMC(Twice;V;0;10) = [" << kept << "] * 2\r\n";
             // The dialog is modal: the next step works in it.
             QTimer::singleShot(0, f, [&] { Choose(f->MenuBar(), tq::kCmdFormulaCollection); });
             return true;
         }},
        {"Use Formula", 5000,
         [&] {
             auto* dlg = dynamic_cast<tq::CMathLibraryDlg*>(QApplication::activeModalWidget());
             if (!dlg) return false;
             // The button is found by its caption and clicked. The dialog is then closed so the
             // next step sees no modal dialog left running.
             dlg->SelectFormula(QStringLiteral("Twice"));
             for (QPushButton* b : dlg->findChildren<QPushButton*>())
                 if (b->text() == QStringLiteral("Use Formula")) b->click();
             dlg->close();
             return true;
         }},
        {"the window's menus list the new channel", 3000,
         [&] {
             if (!tqtest::NoDialogRunning()) return false;
             // PopupItems emits aboutToShow on each menu, so the listing reflects the channel the
             // formula just added.
             deleteItems = PopupItems(f->MenuBar(), QStringLiteral("Delete Channel"));
             f->grab().save(QString::fromStdString(ShotFolder() + "/playback-e2e-log.png"));
             return true;
         }},
        {"an X-Y plot, then Channel Statistics where the plot stands", 3000,
         [&] {
             if (!Choose(f->MenuBar(), tq::kCmdNewXYPlotMenu)) return false;
             auto* plot = dynamic_cast<QWidget*>(f->XYPlots());
             if (!plot) return false;
             // Where a new histogram starts: the log window's left edge, 20 pixels above it.
             plot->move(f->x(), std::max(0, f->y() - 20));
             const int slot = f->Document()->FindChannelIndexByName(kept, tq::kAnalogChannels);
             // The statistics command for a channel is offset from kStatisticsMenuBase by one plus
             // the channel's slot.
             if (!Choose(f->MenuBar(), tq::kStatisticsMenuBase + 1 + slot) || f->Histograms().empty()) return false;
             plotAt = plot->pos();
             histogramAt = f->Histograms().back()->pos();
             return true;
         }},
        {"the file's log window closed", 5000,
         [&] {
             // Marking the document saved keeps close from asking whether to save the changes made
             // by deleting a channel and adding a formula.
             f->MarkSaved();
             f->close();
             return tq::LogWindows().fileHead == nullptr;
         }},
        tqtest::SaveAndCloseLogStep(w, logs.path() + "/run.log"),
    });
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    // The test's save-file chooser is replaced with a default environment, so later tests do not
    // write into this test's temporary export path.
    tq::OutputEnv() = tq::LogWindowOutputEnv{};
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    EXPECT_TRUE(activeWhileOpen);
    EXPECT_TRUE(flaggedWhenSelected);
    EXPECT_FALSE(flaggedWhenNot);
    EXPECT_TRUE(playingAfter);
    EXPECT_GT(gaugesAfter, 0);
    EXPECT_TRUE(deletedGaugeGone) << deleted;
    EXPECT_FALSE(activeAfter);
    EXPECT_EQ(cursorAfter, -1);
    EXPECT_EQ(toolAfter, 0);

    // Copy of the wholly selected session: the export's bytes, and the empty
    // line that closes the selected run.
    ASSERT_FALSE(written.empty());
    // The copy is expected to equal the export's bytes plus one closing CRLF, for example
    // "time\t…\r\n" followed by "\r\n".
    EXPECT_EQ(copied, written + "\r\n");
    // rfind starting at position 0 can match only there, so this checks that the copy begins with
    // the time column.
    EXPECT_EQ(copied.rfind("time\t", 0), 0u);

    EXPECT_TRUE(deleteItems.contains(QStringLiteral("Twice"))) << deleteItems.join(',').toStdString();
    // The deleted channel must be gone from the Delete Channel menu, while the formula's new
    // channel appears in it.
    EXPECT_FALSE(deleteItems.contains(QString::fromStdString(deleted)));

    // The histogram keeps clear of the plot.
    EXPECT_NE(histogramAt.x(), plotAt.x());
    // Both coordinates are compared, so moving the histogram along only one axis would not count
    // as keeping clear.
    EXPECT_NE(histogramAt.y(), plotAt.y());
}
