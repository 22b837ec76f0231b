// Trakmere3 against the chain simulator, through the program's menus: a
// triggered recording stopped before its trigger fired leaves no session,
// neither in the window (tabs, Sessions menu, the modified state) nor in the
// saved log. Rows: a start condition that never becomes true, stopped by
// "Stop Recording"; a trigger with auto re-trigger that records one session,
// re-arms and is stopped while it waits; a trigger whose stop condition ends
// it after three samples (padded to five with the last one); a window closed
// while its trigger waits. The saved log is read back after each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTabBar>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/AcquisitionThread.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "files/LogFile.h"
#include "formula/widgets/LogTriggerDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/MessageSink.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"
#include "MenuBarChoice.h"
#include "SaveQuestion.h"
#include "SimulatedChain.h"

namespace {

using tq::dash::TheDashboard;
using tqtest::Choose;
using tqtest::ChooseLater;
using Codes = std::vector<int>;

// Slot 1 of the simulator counts frames, modulo 1024, one every 81.92 ms.
constexpr double kFrameMs = 81.92;

std::string Channel() { return "[" + tq::LiveDocument()->Analog(1)->name + "]"; }

// The condition "slot 1 shows raw code `code`".
std::string CodeIs(int code) {
    char value[64];
    std::snprintf(value, sizeof value, "%.17g", double(tq::LiveDocument()->Analog(1)->valueTable[size_t(code)]));
    return Channel() + " == " + value;
}

Codes SlotOne(const tq::SessionRecord& s) {
    Codes out;
    for (int i = 0; i < s.count && s.raw[1] && size_t(i) < s.raw[1]->size(); ++i) out.push_back((*s.raw[1])[size_t(i)]);
    return out;
}

// Codes from `first` on, `n` of them, then the last repeated up to five.
Codes Counted(int first, int n) {
    Codes out;
    for (int i = 0; i < n; ++i) out.push_back((first + i) % 1024);
    while (out.size() < 5) out.push_back(out.back());
    return out;
}

int SessionMenuItems(QMenuBar* bar) {
    int n = 0;
    for (QAction* top : bar->actions())
        if (top->menu()) {
            Q_EMIT top->menu()->aboutToShow();
            for (QAction* a : top->menu()->actions())
                if (a->data().isValid() && a->data().toInt() > tq::kSessionMenuBase &&
                    a->data().toInt() < tq::kSessionMenuBase + 100)
                    ++n;
            Q_EMIT top->menu()->aboutToHide();
        }
    return n;
}

// What the window shows after a stop.
struct Shown {
    int sessions = -1, tabs = -1, menuItems = -1, current = -1, modified = -1;
    bool unsaved = true;
};
Shown ShownBy(tq::CLogGraphDlg* w) {
    Shown s;
    s.sessions = tq::CountSessions(w->Document()->sessions);
    s.tabs = w->SessionTabs()->count();
    s.menuItems = SessionMenuItems(w->MenuBar());
    s.current = tq::GetSessionIndex(w->CurrentSession());
    s.modified = w->Modified();
    s.unsaved = tq::GetTotalSampleCount(w->Document()->sessions) != w->SavedSampleTotal();
    return s;
}

// The sessions of the log on disk, slot 1 of each; false while it does not read.
bool ReadBack(const std::string& path, std::vector<Codes>* out) {
    std::unique_ptr<tq::CLogDocument> doc;
    if (tq::CLogFileReader().ReadLog(path, doc) != 0 || !doc) return false;
    out->clear();
    for (const tq::SessionRecord* s = doc->sessions; s; s = s->next) out->push_back(SlotOne(*s));
    return true;
}

} // namespace

TEST(TriggeredStopEndToEnd, AStopBeforeTheTriggerFiredKeepsNoSession) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqtsreg"), settings("tqtsset"), logs("tqtslog");
    std::filesystem::create_directories(std::filesystem::u8path(logs.path() + "/Läufe"));
    const std::string path = logs.path() + "/Läufe/Тест.log";
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);

    tq::CLogGraphDlg* w = nullptr;
    QElapsedTimer sinceFirst, waiting;
    Codes first, reTriggered, shortRun;
    int firstLast = 0, startA = -1, startB = -1, tabsWhileWaiting = -1;
    Shown afterNever, afterReArmed, afterShort;
    std::vector<Codes> savedNever, savedAll, savedAfterClose;

    // The code the counter shows about `ahead` frames from now.
    auto ahead = [&](int frames) { return int(firstLast + sinceFirst.elapsed() / kFrameMs + frames) % 1024; };
    // Log Trigger Setup from the dashboard's menu, filled in and accepted;
    // then Record new Triggered Session from the log window's menu.
    using Text = std::function<std::string()>;
    auto setUpAndRecord = [&](const std::string& what, Text start, Text stop,
                              bool again) -> std::vector<tqtest::StepRunner::Step> {
        return {
            {what + ": Log Trigger Setup...", 3000,
             [] { return ChooseLater(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdLogTriggerSetup); }},
            {what + ": set up, Record new Triggered Session", 3000,
             [&w, start, stop, again, &waiting] {
                 auto* dlg = dynamic_cast<tq::CLogTriggerDlg*>(QApplication::activeModalWidget());
                 if (!dlg) return false;
                 const std::string startText = start(), stopText = stop();
                 dlg->startEdit()->setText(QString::fromStdString(startText));
                 dlg->stopEdit()->setText(QString::fromStdString(stopText));
                 dlg->startPersistenceEdit()->setText("0");
                 dlg->stopPersistenceEdit()->setText("0");
                 dlg->preRecordEdit()->setText(stopText.empty() ? "1" : "0");
                 dlg->postRecordEdit()->setText("0");
                 dlg->retriggerCheck()->setChecked(again);
                 dlg->accept();
                 waiting.start();
                 return ChooseLater(w->MenuBar(), tq::kCmdRecordTriggered);
             }},
        };
    };
    const Text never = [] { return Channel() + " < -1000000"; };
    const Text none = [] { return std::string(); };

    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
        {"New Realtime Log records", 3000,
         [&] {
             if (!w && !Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdNewRealtimeLog)) return false;
             w = tq::LogWindows().realtime;
             return w && w->RecordingSession() && w->RecordingSession()->count >= 8;
         }},
        {"Stop Recording", 3000,
         [&] {
             if (!Choose(w->MenuBar(), tq::kCmdStopRecording)) return false;
             first = SlotOne(*w->CurrentSession());
             firstLast = first.back();
             sinceFirst.start();
             return true;
         }},
    };
    for (auto& s : tqtest::SaveAsSteps(w, path, path)) run.steps.push_back(s);
    for (auto& s : setUpAndRecord("a start that never comes", never, none, false))
        run.steps.push_back(s);
    run.steps.insert(run.steps.end(), {
        {"waiting for the trigger in a new session", 5000,
         [&] {
             if (!tq::Acquisition().recording.load() || !tq::Acquisition().trigger.load()) return false;
             tabsWhileWaiting = w->SessionTabs()->count();
             // Long enough for the one-second ring to have filled and turned.
             return waiting.elapsed() > 2500;
         }},
        {"Stop Recording, then File > Save", 3000,
         [&] {
             if (!Choose(w->MenuBar(), tq::kCmdStopRecording)) return false;
             afterNever = ShownBy(w);
             w->grab().save(QString::fromStdString(tqtest::ScreenshotFolder() + "/triggered-stop-e2e.png"));
             return Choose(w->MenuBar(), tq::kCmdSave);
         }},
        {"the saved log read back", 5000, [&] { return tqtest::NoDialogRunning() && ReadBack(path, &savedNever); }},
    });
    for (auto& s : setUpAndRecord("auto re-trigger", [&] { return CodeIs(startA = ahead(40)); },
                                  [&] { return CodeIs((startA + 7) % 1024); }, true))
        run.steps.push_back(s);
    run.steps.insert(run.steps.end(), {
        {"fired, stopped itself, re-armed and waiting", 15000,
         [&] {
             tq::SessionRecord* s = tq::GetSessionAt(1, w->Document()->sessions);
             return s && tq::CountSessions(w->Document()->sessions) == 3 && tq::Acquisition().recording.load() &&
                    tq::Acquisition().trigger.load() && (reTriggered = SlotOne(*s)).size() >= 5;
         }},
        {"Stop Recording while the re-armed trigger waits", 3000,
         [&] {
             if (!Choose(w->MenuBar(), tq::kCmdStopRecording)) return false;
             afterReArmed = ShownBy(w);
             return true;
         }},
    });
    for (auto& s : setUpAndRecord("three samples", [&] { return CodeIs(startB = ahead(40)); },
                                  [&] { return CodeIs((startB + 2) % 1024); }, false))
        run.steps.push_back(s);
    run.steps.insert(run.steps.end(), {
        {"fired and stopped itself after three samples", 15000,
         [&] {
             if (tq::Acquisition().recording.load() || tq::CountSessions(w->Document()->sessions) != 3) return false;
             shortRun = SlotOne(*tq::GetSessionAt(2, w->Document()->sessions));
             afterShort = ShownBy(w);
             return Choose(w->MenuBar(), tq::kCmdSave);
         }},
        {"the saved log read back again", 5000,
         [&] { return tqtest::NoDialogRunning() && ReadBack(path, &savedAll) && savedAll.size() == 3; }},
    });
    for (auto& s : setUpAndRecord("closing while it waits", never, none, false))
        run.steps.push_back(s);
    run.steps.insert(run.steps.end(), {
        {"the window closed while its trigger waits", 5000,
         [&] {
             if (tq::LogWindows().realtime && tq::Acquisition().trigger.load() && waiting.elapsed() > 1000) w->close();
             return tq::LogWindows().realtime == nullptr && tqtest::NoDialogRunning();
         }},
        {"the log on disk read back", 3000, [&] { return ReadBack(path, &savedAfterClose); }},
    });
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    // What the steps saw is checked even when a later step failed.
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    // A start that never came: the session it opened is gone, the window is
    // back on the recorded one and the log counts as unchanged.
    EXPECT_EQ(tabsWhileWaiting, 2);
    EXPECT_EQ(afterNever.sessions, 1);
    EXPECT_EQ(afterNever.tabs, 1);
    EXPECT_EQ(afterNever.menuItems, 1);
    EXPECT_EQ(afterNever.current, 0);
    EXPECT_EQ(afterNever.modified, 0);
    EXPECT_FALSE(afterNever.unsaved);
    ASSERT_GE(first.size(), 8u);
    EXPECT_EQ(savedNever, std::vector<Codes>{first});

    // Pre-record 0: the triggering frame is the first sample; the frame that
    // meets the stop condition (persistence 0, post-record 0) the last.
    EXPECT_EQ(reTriggered, Counted(startA, 8));
    EXPECT_EQ(afterReArmed.sessions, 2);
    EXPECT_EQ(afterReArmed.tabs, 2);
    EXPECT_EQ(afterReArmed.menuItems, 2);
    EXPECT_EQ(afterReArmed.current, 1);
    // The stop condition is first looked at on the third frame: three
    // samples, padded to five with the last.
    EXPECT_EQ(shortRun, Counted(startB, 3));
    EXPECT_EQ(afterShort.sessions, 3);
    EXPECT_EQ(afterShort.current, 2);
    EXPECT_EQ(savedAll, (std::vector<Codes>{first, Counted(startA, 8), Counted(startB, 3)}));
    // Closing while a trigger waits asks nothing and leaves the log as saved.
    EXPECT_EQ(savedAfterClose, savedAll);
    for (const std::string& t : user.ShownTexts()) EXPECT_EQ(t.find("Save"), std::string::npos) << t;
}
