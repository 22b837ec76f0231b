// Trakmere3 on the chain simulator through a stable link name, as on a USB
// serial adapter: pulling the adapter opens "Lost Connection" without the
// program spinning on the dead line, and plugging it back in goes live again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "ReadCalls.h"
#include "dashboard/DashboardDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "SimulatedChain.h"

TEST(AdapterHangUpEndToEnd, LostConnectionWithoutSpinningAndLiveAgainOnReplug) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqhupreg"), settings("tqhupset"), links("tqhuplink");
    const std::string link = links / "ttyUSB-chain";
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path(), {}, link));

    using tq::dash::TheDashboard;
    std::vector<float> before;
    double readsPerSecond = -1;
    QElapsedTimer lostClock;
    uint64_t lostReads = 0;
    bool hungUp = false, replugged = false;
    tqtest::StepRunner script;
    script.onFail = [] {
        if (auto* d = tqtest::LostConnectionDialog()) d->reject();
        if (auto* dash = TheDashboard()) dash->close();
    };
    script.steps = {
        {"dials show live values", 15000, [&] { return tqtest::LiveGaugeValues(&before); }},
        {"pulling the adapter opens Lost Connection", 6000,
         [&] {
             if (!hungUp) sim.write("hangup\n"), hungUp = true;
             return tqtest::LostConnectionDialog() != nullptr;
         }},
        {"the lost line is not read again and again", 5000,
         [&] {
             if (!lostClock.isValid()) {
                 const char* out = std::getenv("TRAKMERE_BINARY_DIR");
                 tqtest::LostConnectionDialog()->grab().save(QString(out ? out : ".") + "/lost-connection-hangup.png");
                 lostClock.start();
                 lostReads = znxsim::ReadCallsSoFar(znxsim::ReadCallScope::Process);
                 return false;
             }
             if (lostClock.elapsed() < 2000 || !tqtest::LostConnectionDialog()) return false;
             readsPerSecond = double(znxsim::ReadCallsSoFar(znxsim::ReadCallScope::Process) - lostReads) * 1000.0 / double(lostClock.elapsed());
             return true;
         }},
        {"plugging it back in closes Lost Connection", 8000,
         [&] {
             if (!replugged) sim.write("reopen\n"), replugged = true;
             return tqtest::LostConnectionDialog() == nullptr;
         }},
        {"dials follow the chain again", 8000,
         [&] {
             std::vector<float> now;
             return tqtest::LiveGaugeValues(&now) && now != before;
         }},
    };
    const int rc = tqtest::RunTrakmere3(*app, script, sim);
    EXPECT_EQ(script.failed, "");
    EXPECT_EQ(rc, 0);
    // The dialog asks the library four times a second; a reader spinning on
    // the hung-up line makes hundreds of thousands of reads a second.
    EXPECT_GE(readsPerSecond, 0.0);
    EXPECT_LT(readsPerSecond, 1000.0);
    std::fprintf(stderr, "e2e: %.1f reads a second while the adapter was out\n", readsPerSecond);
}
