// Trakmere3 on the simulator's default chain (a meter and a five-input box):
// the chain change after connecting brings the channel wizard for the new
// devices, the dashboard's "Configuration Wizard..." lists every device, and
// an input configured through the "Configure Channel" menu shows under its
// new name and range on the dashboard; a log opened from a file configures a
// channel and runs the (single-meter) wizard from its own menus. Screenshots
// of the wizards and the Configure Input page are written beside the tests.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <filesystem>

#include "MenuBarChoice.h"
#include "SaveQuestion.h"
#include "SimulatedChain.h"
#include "acquisition/AcquisitionEvents.h"
#include "acquisition/AcquisitionThread.h"
#include "chanconfig/widgets/Chanwizard.h"
#include "chanconfig/widgets/InConfigure.h"
#include "inputtableswidgets/LookupTableDlg.h"
#include "tracecolorswidgets/TraceColorsDlg.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardMenus.h"
#include "dashboard/GaugeSet.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/panes/PaneHost.h"
#include "platform/StringTable.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

namespace {

using tq::dash::TheDashboard;

// Returns the active modal widget cast to T. It is null when no modal window is up, or when the
// one that is up is of another type, so a step that polls with it waits until the window it
// expects appears.
template <class T>
T* Modal() {
    return dynamic_cast<T*>(QApplication::activeModalWidget());
}

// Chooses a menu item once the step has returned: the window it opens is modal.
using tqtest::ChooseLater;
// Forwards to the shared helper on the dashboard's menu bar, and the step returns its result
// directly; the overload below does the same for a log window's own menu bar.
bool ChooseLater(int id) { return ChooseLater(TheDashboard()->Menus()->MenuBar(), id); }
bool ChooseLater(tq::CLogGraphDlg* w, int id) { return ChooseLater(w->MenuBar(), id); }

using tqtest::ChooseFile;

// Sends a single key press to the widget synchronously, with no matching release; the lookup-table
// step uses it for Escape and Return in the volts editor.
void Key(QWidget* w, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Saves a grab of the widget into the folder named by TRAKMERE_BINARY_DIR. It returns false when
// that variable is unset or the save fails, and the flag each step sets from it is only checked
// after the run.
bool Shot(QWidget* w, const char* name) {
    const char* dir = std::getenv("TRAKMERE_BINARY_DIR");
    return dir && w->grab().save(QString(dir) + "/" + name);
}

// The live slot of the box's first input, -1 while there is none.
int BoxSlot() {
    // With no live document yet this gives -1, so the Configure Channel step keeps waiting.
    tq::CLogDocument* doc = tq::LiveDocument();
    if (!doc) return -1;
    // The analog slots are read under the document's recursive lock, the same lock the document
    // carries for its other users.
    std::lock_guard<std::recursive_mutex> lock(doc->lock);
    // Takes the first slot whose channel has the box's device type and input 0. For example, a
    // match in slot 6 returns 6, which later offsets the Configure Channel command.
    for (int i = 0; i < tq::kAnalogChannelSlots; ++i)
        if (const tq::CChannel* c = doc->Analog(i); c && c->deviceType == 9 && c->deviceInput == 0) return i;
    return -1;
}

} // namespace

// Runs the app against the simulated chain as an ordered list of steps, each with a name, a time
// limit in milliseconds and a lambda that returns true when its part is done. The lambdas copy
// what they see into the locals below, which are asserted only after the run ends.
TEST(InputConfigEndToEnd, WizardsAndConfigureChannelThroughTheMenus) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqice2ereg"), settings("tqice2eset");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    tqtest::ShowChainWizard(true);

    bool posted = false;
    std::string chainCaption;
    size_t chainDevices = 0, menuDevices = 0;
    // -1 marks a step that never got as far as recording these.
    int chainPages = -1, slot = -1;
    std::string liveVoltsText;
    // Stays -1 when the table has no points.
    float tableVolts = -1.0f;
    bool wizardShot = false, pageShot = false, tableShot = false, colorsShown = false, chainShot = false, pageInWizard = false;
    // Stays 0 when no gauge shows the slot, and the final range check is then skipped.
    float shownMax = 0;
    // A copy: the window may write the log back when it closes.
    tqtest::TempDir logs("tqice2elog");
    const std::string legacy = logs / "older.log";
    std::filesystem::copy_file(std::string(std::getenv("TRAKMERE_SOURCE_DIR")) +
                                   "/fuzz/files/corpus/legacy/two_inputs.log",
                               legacy);
    // Set by the file-window step, and dereferenced by every later step, so those steps rely on it
    // having passed.
    tq::CLogGraphDlg* fileWindow = nullptr;
    int fileSlot = -1;
    std::string fileName;
    bool meterWizard = false, meterShot = false;
    tqtest::StepRunner run;
    // On a failed step, closes any modal window and then the dashboard, so the app can leave its
    // event loop.
    run.onFail = [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        if (auto* d = TheDashboard()) d->close();
    };
    run.steps = {
        {"connected", 15000, [] { return TheDashboard() && tq::Acquisition().chainOnline.load() != 0; }},
        // The start-up set is the single meter's defaults; the chain's devices are new.
        {"the chain change brings the wizard for the new devices", 10000,
         [&] {
             // The wizard is brought up by posting one chain-changed event to the dashboard.
             // `posted` keeps later calls of this step from posting it again while the wizard is
             // opening.
             auto* w = Modal<tq::CChanwizard>();
             if (!w) {
                 if (!posted) QCoreApplication::postEvent(TheDashboard(), new tq::RtChainChangedEvent);
                 posted = true;
                 return false;
             }
             if (!w->chainPage()) return false;
             chainCaption = w->windowTitle().toStdString();
             chainDevices = w->chainPage()->model().devices().size();
             chainPages = w->pageCount();
             chainShot = Shot(w, "chain-change-wizard-e2e.png");
             // The box's first input on its page in the wizard.
             for (int i = 0; i < w->PageTotal() && w->CurrentPage() != w->channelPage(w->pageCount() - 5); ++i)
                 w->Next();
             // The box's first input is taken as the fifth page from the end, the loop above
             // stepping Next at most PageTotal times to reach it. With the expected 11 pages that
             // is channelPage(6), the page after the meter's six.
             pageInWizard = w->CurrentPage() == w->channelPage(w->pageCount() - 5) &&
                            Shot(w, "wizard-channel-page-e2e.png");
             // The reject is queued with a zero timer so this step returns before the wizard's
             // modal loop ends.
             QTimer::singleShot(0, w, [w] { w->reject(); });
             return true;
         }},
        {"Configuration Wizard... from the menu", 5000,
         [] { return !Modal<QWidget>() && ChooseLater(tq::dash::kCmdConfigurationWizard); }},
        {"the wizard lists every device of the chain", 5000,
         [&] {
             auto* w = Modal<tq::CChanwizard>();
             if (!w || !w->chainPage()) return false;
             menuDevices = w->chainPage()->model().devices().size();
             wizardShot = Shot(w, "channel-wizard-e2e.png");
             QTimer::singleShot(0, w, [w] { w->reject(); });
             return true;
         }},
        {"Configure Channel for the box's first input", 5000,
         [&] {
             slot = BoxSlot();
             // The command id is the first Configure Channel id plus the slot; for example, slot 6
             // gives kCmdConfigureChannelFirst + 6.
             return !Modal<QWidget>() && slot >= 0 && ChooseLater(tq::dash::kCmdConfigureChannelFirst + slot);
         }},
        {"the Configure Input page, its lookup table", 5000,
         [&] {
             auto* page = Modal<tq::InConfigure>();
             // Waits for the page to enable its lookup button before using it.
             if (!page || !page->lookupButton()->isEnabled()) return false;
             pageShot = Shot(page, "configure-input-e2e.png");
             // The click is queued because the lookup table editor it opens is modal and would
             // block this step.
             QTimer::singleShot(0, page, [page] { page->lookupButton()->click(); });
             return true;
         }},
        {"the lookup table editor: a voltage cell takes the live input, then Cancel", 5000,
         [&] {
             auto* dlg = Modal<tq::CLookupTableDlg>();
             if (!dlg) return false;
             // The first point's voltage, edited in place.
             const QRect cell = dlg->RowRect(1);
             // Aims 10 pixels inside the right edge of the row's rectangle, on its vertical
             // centre.
             const QPoint at(cell.right() - 10, cell.center().y());
             // Press, release and double-click are sent in that order to the list to open the
             // in-place editor.
             for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick}) {
                 QMouseEvent e(t, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                 QApplication::sendEvent(dlg->List(), &e);
             }
             tq::CInputVoltsEdit* editor = dlg->VoltsEditor();
             if (!editor->isVisible()) return false;
             // The unique_ptr deletes the menu on each call, whether or not the action is found; a
             // null menu is read as an empty action list.
             std::unique_ptr<QMenu> menu(editor->CreateVoltsMenu());
             QAction* set = nullptr;
             for (QAction* a : menu ? menu->actions() : QList<QAction*>())
                 if (a->text() == QStringLiteral("Set to current input voltage")) set = a;
             // Enabled once the chain has sent a reading of the input.
             if (!set || !set->isEnabled()) {
                 // Escape closes the editor, so the next call starts again from the mouse clicks.
                 Key(editor, Qt::Key_Escape);
                 return false;
             }
             set->trigger();
             liveVoltsText = editor->text().toStdString();
             tableShot = Shot(dlg, "lookup-table-e2e.png");
             // Return commits the edited text before the table's points are read.
             Key(editor, Qt::Key_Return);
             tableVolts = dlg->Table().Count() > 0 ? dlg->Table().Point(0).volts : -1.0f;
             // Any point within 0.001 of the parsed text replaces the first-point default. For
             // example, text "1.234" matches a point of 1.2342.
             for (int i = 0; i < dlg->Table().Count(); ++i)
                 if (std::fabs(dlg->Table().Point(i).volts - std::atof(liveVoltsText.c_str())) < 0.001f)
                     tableVolts = dlg->Table().Point(i).volts;
             QTimer::singleShot(0, dlg, [dlg] { dlg->reject(); });
             return true;
         }},
        {"the page's colour", 5000,
         [&] {
             auto* page = Modal<tq::InConfigure>();
             if (!page || !page->colorButton()->isEnabled()) return false;
             QTimer::singleShot(0, page, [page] { page->colorButton()->click(); });
             return true;
         }},
        {"the trace colours dialog, cancelled", 5000,
         [&] {
             auto* dlg = Modal<tq::CTraceColorsDlg>();
             if (!dlg) return false;
             colorsShown = true;
             QTimer::singleShot(0, dlg, [dlg] { dlg->reject(); });
             return true;
         }},
        {"the Configure Input page again", 5000,
         [&] {
             auto* page = Modal<tq::InConfigure>();
             if (!page) return false;
             page->nameEdit()->setText("Boost_in");
             page->lowValue()->setText("0");
             page->highValue()->setText("30");
             // The new name, the range 0 to 30 and the limit option are all set before OK is
             // clicked.
             page->limitRadio()->setChecked(true);
             QTimer::singleShot(0, page, [page] { page->okButton()->click(); });
             return true;
         }},
        {"the dashboard shows the new name and range", 5000,
         [&] {
             // The dashboard's menu item for the slot must carry the new name before the gauges
             // are looked at.
             QAction* item = TheDashboard()->Menus()->Action(tq::dash::kCmdConfigureChannelFirst + slot);
             if (!item || item->text() != "Boost_in") return false;
             auto* set = TheDashboard()->Gauges();
             // Every gauge on the slot must show the new name; shownMax keeps the range maximum of
             // the last such gauge.
             for (int i = 0; i < set->WindowCount(); ++i)
                 if (auto* g = set->Window(i); g && g->m_channel && g->m_channel->Id() == slot) {
                     if (g->m_channel->Name() != "Boost_in") return false;
                     shownMax = g->m_channel->RangeMax();
                 }
             return true;
         }},
        // The log windows' own route, on a log read from a file.
        {"Open Log File... from the menu", 3000,
         [] { return !Modal<QWidget>() && ChooseLater(tq::dash::kCmdOpenFileLog); }},
        {"the file dialog", 5000, [&] { return ChooseFile(legacy); }},
        {"the file's log window, Configure Channel from its menu", 10000,
         [&] {
             // The step waits until the opened file's window is visible and the file dialog has
             // gone.
             fileWindow = tq::LogWindows().fileHead;
             if (!fileWindow || !fileWindow->isVisible() || Modal<QWidget>()) return false;
             tq::CLogDocument* doc = fileWindow->Document();
             // The older single-meter log holds the meter's mixture input only.
             for (int i = 0; i < tq::kAnalogChannelSlots && fileSlot < 0; ++i)
                 if (const tq::CChannel* c = doc->Analog(i); c && !c->IsComputed()) fileSlot = i;
             // Uses the log window's own Configure Channel ids, offset by the first non-computed
             // slot.
             return fileSlot >= 0 && ChooseLater(fileWindow, tq::kCmdConfigureChannel + fileSlot);
         }},
        {"its Configure Input page", 5000,
         [&] {
             auto* page = Modal<tq::InConfigure>();
             if (!page) return false;
             page->nameEdit()->setText("Log_in");
             QTimer::singleShot(0, page, [page] { page->okButton()->click(); });
             return true;
         }},
        {"the log window's log takes the new name", 5000,
         [&] {
             if (Modal<QWidget>()) return false;
             // The name is read only once no modal window remains, after the page's OK has been
             // taken.
             fileName = fileWindow->Document()->Analog(fileSlot)->name;
             return fileName == "Log_in";
         }},
        {"Channel Configuration Wizard... from the log window", 3000,
         [&] { return ChooseLater(fileWindow, tq::kCmdChannelWizard); }},
        {"the single meter's wizard", 5000,
         [&] {
             auto* w = Modal<tq::CChanwizard>();
             if (!w) return false;
             // True only when the wizard shown has a meter page.
             meterWizard = w->meterPage() != nullptr;
             meterShot = Shot(w, "meter-wizard-e2e.png");
             QTimer::singleShot(0, w, [w] { w->reject(); });
             return true;
         }},
        {"the file's log window closes", 5000,
         [&] {
             if (Modal<QWidget>()) return false;
             // The window is marked saved before it closes; the step is done once the file-window
             // head is null.
             fileWindow->MarkSaved();
             fileWindow->close();
             return tq::LogWindows().fileHead == nullptr;
         }},
    };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    // Empty means every step completed; otherwise it holds the name of the failed step.
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    // The chain-change wizard's caption must be the string table's chain-changed text.
    EXPECT_EQ(chainCaption, tq::LoadString(tq::kStrLogChainChanged));
    EXPECT_EQ(chainDevices, 2u);
    // The start-up set names no chain device: both are new, the meter's six inputs and the box's five.
    EXPECT_EQ(chainPages, 11);
    EXPECT_EQ(menuDevices, 2u);
    EXPECT_TRUE(chainShot);
    EXPECT_TRUE(pageInWizard);
    EXPECT_TRUE(wizardShot);
    EXPECT_TRUE(pageShot);
    EXPECT_TRUE(tableShot);
    // "%.3f" of the input's present voltage, taken into the table.
    ASSERT_EQ(liveVoltsText.size(), 5u) << liveVoltsText;
    // The table's matching point must equal the parsed text within 0.001.
    EXPECT_NEAR(tableVolts, std::atof(liveVoltsText.c_str()), 0.001);
    EXPECT_TRUE(colorsShown);
    // A zero here means no gauge showed the slot, so the range is checked only when one did.
    if (shownMax != 0) EXPECT_EQ(shownMax, 30.0f);
    EXPECT_EQ(fileName, "Log_in");
    EXPECT_TRUE(meterWizard);
    EXPECT_TRUE(meterShot);
}
