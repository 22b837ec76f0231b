#pragma once
// Trakmere3's surroundings for end-to-end tests: scratch registry and
// settings folders, headless messages, and the chain simulator on a
// pseudo-terminal that the program autoconnects to on port 1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/LiveDashboard.h"
#include "app/LoggerApp.h"
#include "app/LogWindowWiring.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "MenuBarChoice.h"
#include "settings/Settings.h"
#include "dashboard/DashboardDlg.h"
#include "platform/RegistryKey.h"
#include "testsupport/Deadline.h"
#include "testsupport/ParentBoundProcess.h"

namespace tqtest {

inline std::string Bin(const std::string& rel) { return std::string(std::getenv("TRAKMERE_BINARY_DIR")) + "/" + rel; }

// Whether a chain change that brings new devices opens the channel wizard
// (the "Don't show this wizard again" setting); tests that do not look at the
// wizard keep it closed.
inline void ShowChainWizard(bool show) {
    tq::RegistryKey key;
    if (key.Create(tq::SettingsKeyName())) key.WriteDword("chandlwizard", show ? 0 : 1);
}

// Use with ASSERT_NO_FATAL_FAILURE. extraArgs go to the simulator; with a
// `link`, port 1 is that symlink to the simulator's current pseudo-terminal,
// as a USB adapter's stable name.
inline void StartSimulatedChain(QProcess& sim, const std::string& registryDir, const std::string& settingsDir,
                                const QStringList& extraArgs = {}, const std::string& link = {}) {
    setenv("TRAKMERE_REGISTRY_DIR", registryDir.c_str(), 1);
    setenv("TRAKMERE_SETTINGS_DIR", settingsDir.c_str(), 1);
    setenv("TRAKMERE_HEADLESS_MESSAGES", "1", 1);
    QStringList args = QStringList{"--pty"} + extraArgs;
    if (!link.empty()) args << "--link" << QString::fromStdString(link);
    // Killed with this process should the test die before it stops the
    // simulator (the main thread starts it: the kill follows the starting thread).
    StartEndingWithParent(sim, QString::fromStdString(Bin("tools/znxsim/znxsim")), args);
    ASSERT_TRUE(sim.waitForStarted(5000));
    std::string pty;
    while (pty.empty() && sim.waitForReadyRead(5000))
        while (sim.canReadLine()) {
            QByteArray line = sim.readLine().trimmed();
            if (line.startsWith("PTY ")) pty = line.mid(4).toStdString();
        }
    ASSERT_FALSE(pty.empty());
    setenv("TRAKMERE_COMPORTS", ("1=" + (link.empty() ? pty : link)).c_str(), 1);
    {
        tq::RegistryKey key;
        ASSERT_TRUE(key.Create(tq::SettingsKeyName()));
    }
    ASSERT_TRUE(tq::WriteSettingInt("default_ser_port", 1));
    ASSERT_TRUE(tq::WriteSettingByte("autoconnect", 1));
    ShowChainWizard(false);
}

// No dialog is open and every command that ran one has returned. A dialog
// accepted from a timer hides at once, but its `exec` returns, and the
// command goes on behind it, only when control is back in its event loop;
// on a busy machine a step's tick can come due in the same pass, inside that
// ending `exec`. The program's main loop is the only one running then.
inline bool NoDialogRunning() {
    return !QApplication::activeModalWidget() && QThread::currentThread()->loopLevel() <= 1;
}

// The chain is online and the dashboard has built the chain's channels
// `rebuilds` times in this run, with no rebuild under way and nothing modal
// open. Online alone comes first: the link is marked online before the chain
// describes itself, and the rebuild that names the channels waits for the
// acquisition thread to hold still, letting timers (a test's steps) run
// meanwhile; a dialog a step opened then would hold the rebuild under it.
inline bool ChainChannelsBuilt(int rebuilds = 1) {
    auto* live = dynamic_cast<tq::LiveDashboard*>(tq::dash::TheDashboard());
    return live && tq::Acquisition().chainOnline.load() != 0 && live->ChainRebuilds() >= rebuilds &&
           !live->ChannelSetChanging() && NoDialogRunning();
}

// The values the live dials show, skipping placeholders (a chain description
// that arrives after the dashboard was built leaves the default channels'
// gauges as placeholders); false before the chain's channels are built,
// while there is no dial or one is inactive.
inline bool LiveGaugeValues(std::vector<float>* out) {
    if (!ChainChannelsBuilt()) return false;
    auto* dash = tq::dash::TheDashboard();
    auto* set = dash ? dash->Gauges() : nullptr;
    if (!set || set->WindowCount() == 0) return false;
    out->clear();
    for (int i = 0; i < set->WindowCount(); ++i) {
        auto* w = set->Window(i);
        if (w && w->m_channel && w->m_channel->IsPlaceholder()) continue;
        if (!w || w->m_inactive) return false;
        out->push_back(w->m_value);
    }
    return !out->empty();
}

// Every slot of the set's window table below its count holds a window, and
// there is one: a gauge edited or deleted leaves its slot empty until the
// set's windows are built again.
inline bool GaugeWindowsBuilt(const tq::dash::CGaugeSet* set) {
    if (!set || set->WindowCount() == 0) return false;
    for (int i = 0; i < set->WindowCount(); ++i)
        if (!set->Window(i)) return false;
    return true;
}

// The dashboard's gauges; null while there is no dashboard or no set.
inline tq::dash::CGaugeSet* DashboardGauges() {
    tq::dash::CDashboardDlg* dash = tq::dash::TheDashboard();
    return dash ? dash->Gauges() : nullptr;
}

// The dashboard's gauge windows of a kind.
inline int GaugesOfKind(int kind) {
    tq::dash::CGaugeSet* set = DashboardGauges();
    int n = 0;
    for (int i = 0; set && i < set->WindowCount(); ++i)
        if (auto* w = set->Window(i); w && w->m_definition && w->m_definition->kind == kind) ++n;
    return n;
}

// The "Lost Connection" dialog while it is shown.
inline QDialog* LostConnectionDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "LostConnection" && w->isVisible()) return static_cast<QDialog*>(w);
    return nullptr;
}

// Steps of a run, polled in order every 100 ms until each answers true or its
// time is up; then the step is named in `failed` and `onFail` ends the run.
// A step's time is at least the shared deadline: a busy machine slows a step
// down, it does not fail it. A step that checks that something does not
// happen for a while keeps its own clock inside `done`.
struct StepRunner {
    struct Step {
        std::string what;
        int timeoutMs;  // raised to kDeadlineMs where it is shorter
        std::function<bool()> done;
    };
    std::vector<Step> steps;
    std::function<void()> onFail;
    std::string failed;

    void Start() {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
        timer.start(100);
    }

private:
    void Tick() {
        if (at >= steps.size()) return;
        if (steps[at].done()) {
            std::fprintf(stderr, "e2e: %s (%lld ms)\n", steps[at].what.c_str(), (long long)clock.elapsed());
            ++at;
            clock.restart();
        } else if (clock.elapsed() > std::max(steps[at].timeoutMs, kDeadlineMs)) {
            failed = steps[at].what;
            at = steps.size();
            if (onFail) onFail();
        }
    }
    size_t at = 0;
    QElapsedTimer clock;
    QTimer timer;
};

// The first step of a run against the chain: connected, the chain's channels built.
inline StepRunner::Step ConnectedStep() { return {"connected", 15000, [] { return ChainChannelsBuilt(); }}; }

// Runs Trakmere3 through the steps, then closes the dashboard as the user
// would (a failed step closes it early), stops the simulator and forgets the
// chain's port. The program's exit code.
inline int RunTrakmere3(QApplication& app, StepRunner& run, QProcess& sim, int closingTimeoutMs = 5000) {
    run.steps.push_back({"closing", closingTimeoutMs, [] {
                             if (auto* d = tq::dash::TheDashboard()) d->close();
                             return true;
                         }});
    if (!run.onFail)
        run.onFail = [] {
            if (auto* d = tq::dash::TheDashboard()) d->close();
        };
    run.Start();
    const int rc = tq::RunLogger(app, {"Trakmere3"});
    sim.write("quit\n");
    sim.waitForFinished(3000);
    unsetenv("TRAKMERE_COMPORTS");
    unsetenv("TRAKMERE_HEADLESS_MESSAGES");
    return rc;
}

// The steps every recording run starts with: the chain comes online, "New
// Realtime Log" from the dashboard's menu starts recording into `window`,
// and after `recordMs` "Stop Recording" from its menu leaves more than
// `atLeast` samples, counted in `recorded`.
inline void AppendRecordingSteps(StepRunner& run, tq::CLogGraphDlg*& window, int& recorded, int recordMs,
                                 int atLeast) {
    auto clock = std::make_shared<QElapsedTimer>();
    run.steps.push_back(ConnectedStep());
    run.steps.push_back({"realtime log from the dashboard's menu", 3000, [&window, clock] {
                             if (!Choose(tq::dash::TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdNewRealtimeLog))
                                 return false;
                             window = tq::LogWindows().realtime;
                             clock->start();
                             return window && tq::Acquisition().recording.load() != 0;
                         }});
    run.steps.push_back({std::to_string(recordMs) + " ms recorded and stopped", recordMs + 5000,
                         [&window, &recorded, clock, recordMs, atLeast] {
                             if (clock->elapsed() < recordMs) return false;
                             if (!Choose(window->MenuBar(), tq::kCmdStopRecording)) return false;
                             recorded = int32_t(window->CurrentSession()->count);
                             return tq::Acquisition().recording.load() == 0 && recorded > atLeast;
                         }});
}

// The closing step of a recording run: recording stopped if it still runs,
// the log saved as `path` (so closing asks nothing) and its window closed.
inline StepRunner::Step SaveAndCloseLogStep(tq::CLogGraphDlg*& window, const std::string& path) {
    return {"recording stopped, log saved and closed", 5000, [&window, path] {
                if (tq::Acquisition().recording.load() != 0 && !Choose(window->MenuBar(), tq::kCmdStopRecording))
                    return false;
                window->Document()->SetFilePath(path);
                if (!tq::LogWindowEnv().save(*window)) return false;
                window->close();
                return tq::LogWindows().realtime == nullptr;
            }};
}

// Files dragged from a file manager and dropped on the dashboard.
inline void DropOnDashboard(const std::vector<std::string>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data.setUrls(urls);
    // As a drag ends on the window: it is entered, then dropped on.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tq::dash::TheDashboard(), &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tq::dash::TheDashboard(), &drop);
}

// The log on `path`, reopened from the dashboard's first recent file when no
// log window is open (it opens as the realtime log when its channels are the
// live ones); null until its window shows it.
inline tq::CLogGraphDlg* ReopenedFromRecentFiles(const std::string& path) {
    const tq::LogWindowLists& l = tq::LogWindows();
    if (!l.realtime && !l.fileHead) Choose(tq::dash::TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdRecentFileFirst);
    tq::CLogGraphDlg* w = l.realtime ? l.realtime : l.fileHead;
    return w && w->Document()->filePath == path ? w : nullptr;
}

// A realtime log recorded from the dashboard's menu, saved as `path` and
// closed, then opened again from the recent files while online: its channels
// are the live ones, so it opens as the realtime window, on the file's own
// log. Starts with no log window open.
inline std::vector<StepRunner::Step> FileAsRealtimeWindowSteps(tq::CLogGraphDlg*& realtime, const std::string& path) {
    return {
        {"New Realtime Log records", 3000,
         [&realtime] {
             if (!Choose(tq::dash::TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdNewRealtimeLog)) return false;
             realtime = tq::LogWindows().realtime;
             return realtime && tq::Acquisition().recording.load() != 0;
         }},
        {"some samples recorded and stopped", 5000,
         [&realtime] {
             if (realtime->CurrentSession()->count < 10) return false;
             return Choose(realtime->MenuBar(), tq::kCmdStopRecording) && tq::Acquisition().recording.load() == 0;
         }},
        SaveAndCloseLogStep(realtime, path),
        {"the log reopened: the realtime window on the file's log", 5000,
         [&realtime, path] {
             realtime = ReopenedFromRecentFiles(path);
             return realtime && tq::LogWindows().realtime == realtime &&
                    realtime->Document() != tq::LogWindowEnv().liveDocument;
         }},
    };
}

} // namespace tqtest
