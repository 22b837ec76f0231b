// Trakmere3 against the chain simulator, through the program's menus: the
// dashboard's "Log Trigger Setup..." stores a start and a stop condition,
// the log window's "Record new Triggered Session" waits for the start,
// keeps the second before it and ends itself on the stop condition; the
// log window's "Search..." then finds the triggering frame.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "acquisition/AcquisitionThread.h"
#include "app/LogWindowWiring.h"
#include "app/LoggerApp.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "formula/RealtimeTrigger.h"
#include "formula/widgets/LogTriggerDlg.h"
#include "formula/widgets/SearchConditionDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "SimulatedChain.h"

namespace {

// The condition "the channel shows raw code `code`".
std::string CodeCondition(const tq::CChannel& c, int code) {
    char value[64];
    std::snprintf(value, sizeof value, "%.17g", double(c.valueTable[size_t(code)]));
    return "[" + c.name + "] == " + value;
}

// Chooses a menu item as a user does: its menu opens (which sets what is
// enabled), then the item is clicked. False when it is greyed.
bool Choose(QAction* a) {
    if (!a) return false;
    for (QWidget* w : a->associatedWidgets())
        if (auto* m = qobject_cast<QMenu*>(w)) Q_EMIT m->aboutToShow();
    if (!a->isEnabled()) return false;
    a->trigger();
    return true;
}

QAction* FindItem(const QList<QAction*>& actions, int id) {
    for (QAction* a : actions) {
        if (a->menu()) {
            if (QAction* found = FindItem(a->menu()->actions(), id)) return found;
        } else if (a->data().toInt() == id) {
            return a;
        }
    }
    return nullptr;
}

// A log window's menu command, chosen once the current event is done (the
// dialogs it opens are modal).
void ChooseLater(tq::CLogGraphDlg* w, int id) {
    QTimer::singleShot(0, w, [w, id] { EXPECT_TRUE(Choose(FindItem(w->MenuBar()->actions(), id))) << id; });
}

void Shoot(QWidget* w, const char* name) {
    const char* dir = std::getenv("TRAKMERE_BINARY_DIR");
    w->grab().save(QString(dir ? dir : ".") + "/" + name);
}

} // namespace

TEST(TriggeredRecordingEndToEnd, MenusArmATriggerThatKeepsThePreRecordSecond) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqtrgreg"), settings("tqtrgset");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    using tq::dash::TheDashboard;
    // Slot 1 of the simulator counts frames (mod 1024).
    int startCode = -1, stopCode = -1;
    bool logChosen = false;
    QString waitingText;
    std::vector<int> recorded, selected, fresh;
    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
        {"New Realtime Log records", 3000,
         [&] {
             if (!logChosen) logChosen = Choose(TheDashboard()->Menus()->Action(tq::dash::kCmdNewRealtimeLog));
             tq::CLogGraphDlg* w = tq::LogWindows().realtime;
             return w && w->RecordingSession() && w->RecordingSession()->count >= 3;
         }},
        {"Stop Recording, then Log Trigger Setup", 3000,
         [&] {
             tq::CLogGraphDlg* w = tq::LogWindows().realtime;
             if (!Choose(FindItem(w->MenuBar()->actions(), tq::kCmdStopRecording))) return false;
             const tq::SessionRecord* s = w->RecordingSession();
             const int now = (*s->raw[1])[size_t(s->count - 1)];
             // About three seconds ahead: the one-second ring has filled by then.
             startCode = (now + 36) % 1024;
             stopCode = (startCode + 12) % 1024;
             QTimer::singleShot(0, TheDashboard(), [] {
                 EXPECT_TRUE(Choose(TheDashboard()->Menus()->Action(tq::dash::kCmdLogTriggerSetup)));
             });
             return true;
         }},
        {"trigger settings stored, Record new Triggered Session", 3000,
         [&] {
             auto* dlg = dynamic_cast<tq::CLogTriggerDlg*>(QApplication::activeModalWidget());
             if (!dlg) return false;
             const tq::CChannel* c = tq::LiveDocument()->Analog(1);
             dlg->startEdit()->setText(QString::fromStdString(CodeCondition(*c, startCode)));
             dlg->stopEdit()->setText(QString::fromStdString(CodeCondition(*c, stopCode)));
             dlg->preRecordEdit()->setText("1");
             dlg->postRecordEdit()->setText("0");
             Shoot(dlg, "e2e-trigger-setup.png");
             dlg->accept();
             ChooseLater(tq::LogWindows().realtime, tq::kCmdRecordTriggered);
             return true;
         }},
        {"waiting for the trigger", 3000,
         [&] {
             tq::CLogGraphDlg* w = tq::LogWindows().realtime;
             if (!tq::Acquisition().trigger.load() || !tq::Acquisition().recording.load()) return false;
             w->ShowSessionLength();
             waitingText = w->StatusText();
             return true;
         }},
        {"trigger fired and stopped the recording", 12000,
         [&] {
             if (tq::Acquisition().recording.load() != 0) return false;
             tq::CLogGraphDlg* w = tq::LogWindows().realtime;
             const tq::SessionRecord* s = w->RecordingSession();
             for (int i = 0; i < s->count; ++i) recorded.push_back((*s->raw[1])[size_t(i)]);
             w->MarkSaved(); // nothing to keep: the close asks nothing
             ChooseLater(w, tq::kCmdSearchMenu);
             return true;
         }},
        {"Search finds the triggering frame", 3000,
         [&] {
             auto* dlg = dynamic_cast<tq::CSearchConditionDlg*>(QApplication::activeModalWidget());
             if (!dlg) return false;
             dlg->conditionEdit()->setPlainText(
                 QString::fromStdString(CodeCondition(*tq::LiveDocument()->Analog(1), startCode)));
             Shoot(dlg, "e2e-search-dialog.png");
             dlg->Search();
             const tq::SessionRecord* s = tq::LogWindows().realtime->CurrentSession();
             for (int i = 0; i < s->count; ++i)
                 if (s->flags[size_t(i)] & tq::kSampleSelected) selected.push_back(i);
             Shoot(tq::LogWindows().realtime, "e2e-triggered-recording.png");
             return true;
         }},
        {"New Triggered Realtime Log opens a window that waits", 3000,
         [&] {
             if (tq::CLogGraphDlg* w = tq::LogWindows().realtime) {
                 // Nothing to keep, the search's selection included: the close
                 // asks nothing. (The window takes the trigger's stop in from
                 // the event loop, maybe after the step that saw it.)
                 w->MarkSaved();
                 w->close();
                 return false;
             }
             // A start condition every frame meets, no stop condition.
             tq::TriggerConfig config;
             config.settings.preRecord = 1.0f;
             config.startCondition = "[" + tq::LiveDocument()->Analog(1)->name + "] > -1000000";
             if (!tq::StoreTriggerConfig(config)) return false;
             return Choose(TheDashboard()->Menus()->Action(tq::dash::kCmdNewTriggeredLog)) &&
                    tq::LogWindows().realtime && tq::Acquisition().trigger.load();
         }},
        {"it records from the first frame", 3000,
         [&] {
             tq::CLogGraphDlg* w = tq::LogWindows().realtime;
             const tq::SessionRecord* s = w->RecordingSession();
             if (!s || s->count < 4) return false;
             for (int i = 0; i < 4; ++i) fresh.push_back((*s->raw[1])[size_t(i)]);
             EXPECT_EQ(tq::Acquisition().trigger.load(), nullptr); // no stop condition: it stepped out
             EXPECT_TRUE(Choose(FindItem(w->MenuBar()->actions(), tq::kCmdStopRecording)));
             w->MarkSaved();
             return true;
         }},
    };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(waitingText, QStringLiteral("Waiting for Trigger"));
    EXPECT_EQ(tq::Acquisition().trigger.load(), nullptr);

    // 11 pre-record samples ending with the triggering frame, that frame
    // once more, then every frame up to the one meeting the stop condition.
    std::vector<int> want;
    for (int k = 10; k >= 0; --k) want.push_back((startCode - k + 1024) % 1024);
    for (int code = startCode;; code = (code + 1) % 1024) {
        want.push_back(code);
        if (code == stopCode) break;
    }
    EXPECT_EQ(recorded, want);
    // The triggering frame closes the ring and opens the recording.
    EXPECT_EQ(selected, (std::vector<int>{10, 11}));

    // A ring not yet filled keeps what it has: here the triggering frame,
    // which is recorded once more, and the frames after it.
    ASSERT_EQ(fresh.size(), 4u);
    EXPECT_EQ(fresh[1], fresh[0]);
    EXPECT_EQ(fresh[2], (fresh[0] + 1) % 1024);
    EXPECT_EQ(fresh[3], (fresh[0] + 2) % 1024);
}
