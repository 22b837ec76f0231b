// Trakmere3 with a single meter on the simulated link: an older single-meter
// log given on the command line opens in a log window, and the dashboard's
// "Download VQ-1 Log..." reads the meter's two sessions into the
// device-memory log window. Screenshots of both windows are written beside
// the tests.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "MeterDownloadDlg.h"
#include "SerialConnectionDlg.h"
#include "SimulatedChain.h"
#include "chanconfig/widgets/Chanwizard.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "logwindow/LogGraphDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

namespace {

using tq::dash::TheDashboard;
namespace dash = tq::dash;

// Looks the command up among the dashboard's actions and calls ApplyStates before reading
// isEnabled, so a greyed command returns false and the step polls again. The trigger is queued on
// a zero timer so the step first returns to the event loop; the command's connect dialog is modal
// and runs its own loop.
bool Trigger(int id) {
    QAction* a = TheDashboard()->Menus()->Action(id);
    if (!a) return false;
    TheDashboard()->Menus()->ApplyStates();
    if (!a->isEnabled()) return false;
    QTimer::singleShot(0, [a] { a->trigger(); });
    return true;
}

// Saves a grab of the window into the folder named by TRAKMERE_BINARY_DIR. The result is false
// when that variable is unset or the save fails; it is checked only after the run, so a failed
// picture never holds up a step.
bool Shot(QWidget* w, const char* name) {
    const char* dir = std::getenv("TRAKMERE_BINARY_DIR");
    return dir && w->grab().save(QString(dir) + "/" + name);
}

} // namespace

TEST(MeterLogEndToEnd, LegacyLogOnTheCommandLineAndDownloadThroughTheMenu) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqmle2ereg"), settings("tqmle2eset");
    const std::string legacy =
        std::string(std::getenv("TRAKMERE_SOURCE_DIR")) + "/fuzz/files/corpus/legacy/two_inputs.log";
    // These variables are set before RunLogger starts, so every settings read goes to the
    // temporary folders.
    setenv("TRAKMERE_REGISTRY_DIR", registry.path().c_str(), 1);
    setenv("TRAKMERE_SETTINGS_DIR", settings.path().c_str(), 1);
    setenv("TRAKMERE_HEADLESS_MESSAGES", "1", 1);
    // A meter on its own with two sessions in its memory; nothing connects at start.
    QProcess sim;
    tqtest::StartEndingWithParent(sim, QString::fromStdString(tqtest::Bin("tools/znxsim/znxsim")),
                                   {"--pty", "--direct", "--log-samples", "32", "--log-sessions", "2"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    // The simulator prints a line "PTY <path>" once its terminal is open. The loop reads whole
    // lines until that line turns up, or until 5 seconds pass with no output, which leaves pty
    // empty and fails the next assertion.
    std::string pty;
    while (pty.empty() && sim.waitForReadyRead(5000))
        while (sim.canReadLine())
            if (QByteArray line = sim.readLine().trimmed(); line.startsWith("PTY ")) pty = line.mid(4).toStdString();
    ASSERT_FALSE(pty.empty());
    // Port 1 is mapped to the simulator's terminal, and default_ser_port below is also 1, so the
    // connect dialog offers the meter.
    setenv("TRAKMERE_COMPORTS", ("1=" + pty).c_str(), 1);
    {
        // The key is created in its own scope before the two setting writes below.
        tq::RegistryKey key;
        ASSERT_TRUE(key.Create(tq::SettingsKeyName()));
    }
    ASSERT_TRUE(tq::WriteSettingInt("default_ser_port", 1));
    // With autoconnect off nothing connects at start, so the download's connect dialog opens the
    // first link.
    ASSERT_TRUE(tq::WriteSettingByte("autoconnect", 0));

    int sessions = 0, legacySamples = 0;
    bool legacyShot = false, downloadShot = false, progressSeen = false, meterWizard = false;
    tqtest::StepRunner run;
    // On a failed step: any modal is closed, the device-memory window is marked saved so closing
    // asks no question, and the dashboard is closed so RunLogger can return and the test can
    // report.
    run.onFail = [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        if (tq::CLogGraphDlg* w = tq::LogWindows().deviceMemory) w->MarkSaved();
        if (auto* d = TheDashboard()) d->close();
    };
    run.steps = {
        {"the older log opens from the command line", 15000,
         [&] {
             tq::CLogGraphDlg* w = tq::LogWindows().fileHead;
             if (!TheDashboard() || !w || !w->isVisible()) return false;
             legacySamples = int(tq::GetTotalSampleCount(w->Document()->sessions));
             legacyShot = Shot(w, "legacy-log-e2e.png");
             return true;
         }},
        {"Download VQ-1 Log...", 3000, [] { return tq::Acquisition().runState.load() == 0 && Trigger(dash::kCmdDownloadMeterLog); }},
        {"connect dialog for the download", 5000,
         [] {
             auto* dlg = dynamic_cast<tq::CSerialConnectionDlg*>(QApplication::activeModalWidget());
             if (!dlg || dlg->portCombo()->count() < 1) return false;
             // The click is queued because the dialog is modal; clicking inside this poll would
             // block the step.
             QTimer::singleShot(0, [dlg] { dlg->connectButton()->click(); });
             return true;
         }},
        {"the meter's channel wizard after the download, cancelled", 20000,
         [&] {
             if (dynamic_cast<tq::CMeterDownloadDlg*>(QApplication::activeModalWidget())) progressSeen = true;
             auto* w = dynamic_cast<tq::CChanwizard*>(QApplication::activeModalWidget());
             if (!w) return false;
             meterWizard = w->meterPage() != nullptr;
             // The wizard is rejected from the event loop, on the wizard itself.
             QTimer::singleShot(0, w, [w] { w->reject(); });
             return true;
         }},
        {"the device-memory log window shows the meter's sessions", 20000,
         [&] {
             if (dynamic_cast<tq::CMeterDownloadDlg*>(QApplication::activeModalWidget())) progressSeen = true;
             tq::CLogGraphDlg* w = tq::LogWindows().deviceMemory;
             if (!w || !w->isVisible()) return false;
             sessions = tq::CountSessions(w->Document()->sessions);
             downloadShot = Shot(w, "meter-download-e2e.png");
             return true;
         }},
        {"the link is closed again and the Logs menu lists both windows", 3000,
         [] {
             // The link counts as closed once downloadMode is back to 0. The Logs popup then needs
             // at least two items, one for each log window.
             return tq::Acquisition().downloadMode.load() == 0 &&
                    TheDashboard()->Menus()->Popup(dash::kPopupLogs)->actions().size() >= 2;
         }},
        {"the downloaded log is left unsaved", 1000,
         [] {
             // Marked saved so that closing the dashboard does not stop on a save question for the
             // downloaded log.
             tq::LogWindows().deviceMemory->MarkSaved();
             return true;
         }},
    };
    run.steps.push_back({"closing", 10000, [] {
                             if (auto* d = TheDashboard()) d->close();
                             return true;
                         }});
    run.Start();
    // Steps were started before this call and are polled from inside the program's event loop. The
    // legacy path is the program's only command-line argument.
    const int rc = tq::RunLogger(*app, {"Trakmere3", legacy});
    // The simulator is told to quit, then given up to 3 seconds to end.
    sim.write("quit\n");
    sim.waitForFinished(3000);
    unsetenv("TRAKMERE_COMPORTS");
    unsetenv("TRAKMERE_HEADLESS_MESSAGES");
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    // The legacy file two_inputs.log is expected to read as 4 samples in all.
    EXPECT_EQ(legacySamples, 4);
    EXPECT_EQ(sessions, 2);
    EXPECT_TRUE(legacyShot);
    EXPECT_TRUE(downloadShot);
    EXPECT_TRUE(meterWizard) << "the downloaded single-meter log opens the meter's own wizard";
    (void)progressSeen;  // the dialog may come and go between two polls
}
