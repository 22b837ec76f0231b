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

#include "dashboard/DashboardDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "SimulatedChain.h"

namespace {

QDialog* LostConnectionDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "LostConnection" && w->isVisible()) return static_cast<QDialog*>(w);
    return nullptr;
}

// read() system calls made by the whole program so far.
uint64_t ProcessReadCalls() {
    FILE* f = std::fopen("/proc/self/io", "r");
    if (!f) return 0;
    char line[128];
    unsigned long long n = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "syscr: %llu", &n) == 1) break;
    std::fclose(f);
    return n;
}

} // namespace

TEST(AdapterHangUpEndToEnd, LostConnectionWithoutSpinningAndLiveAgainOnReplug) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqhupreg"), settings("tqhupset"), links("tqhuplink");
    const std::string link = links / "ttyUSB-chain";
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path(), link));

    using tq::dash::TheDashboard;
    auto liveValues = [](std::vector<float>* out) {
        auto* set = TheDashboard() ? TheDashboard()->Gauges() : nullptr;
        if (!set || set->WindowCount() == 0) return false;
        out->clear();
        for (int i = 0; i < set->WindowCount(); ++i) {
            auto* w = set->Window(i);
            if (w && w->m_channel && w->m_channel->IsPlaceholder()) continue;
            if (!w || w->m_inactive) return false;
            out->push_back(w->m_value);
        }
        return !out->empty();
    };
    std::vector<float> before;
    double readsPerSecond = -1;
    QElapsedTimer lostClock;
    uint64_t lostReads = 0;
    bool hungUp = false, replugged = false;
    tqtest::StepRunner script;
    script.onFail = [] {
        if (auto* d = LostConnectionDialog()) d->reject();
        if (auto* dash = TheDashboard()) dash->close();
    };
    script.steps = {
        {"dials show live values", 15000, [&] { return liveValues(&before); }},
        {"pulling the adapter opens Lost Connection", 6000,
         [&] {
             if (!hungUp) sim.write("hangup\n"), hungUp = true;
             return LostConnectionDialog() != nullptr;
         }},
        {"the lost line is not read again and again", 5000,
         [&] {
             if (!lostClock.isValid()) {
                 const char* out = std::getenv("TRAKMERE_BINARY_DIR");
                 LostConnectionDialog()->grab().save(QString(out ? out : ".") + "/lost-connection-hangup.png");
                 lostClock.start();
                 lostReads = ProcessReadCalls();
                 return false;
             }
             if (lostClock.elapsed() < 2000 || !LostConnectionDialog()) return false;
             readsPerSecond = double(ProcessReadCalls() - lostReads) * 1000.0 / double(lostClock.elapsed());
             return true;
         }},
        {"plugging it back in closes Lost Connection", 8000,
         [&] {
             if (!replugged) sim.write("reopen\n"), replugged = true;
             return LostConnectionDialog() == nullptr;
         }},
        {"dials follow the chain again", 8000,
         [&] {
             std::vector<float> now;
             return liveValues(&now) && now != before;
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
