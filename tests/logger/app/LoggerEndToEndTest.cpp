// Trakmere3 against the chain simulator on a pseudo-terminal: autoconnect,
// live dials, a lost connection and its recovery, a second start handing over
// a file, and what the exit writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/LoggerApp.h"
#include "app/Settings.h"
#include "dashboard/DashboardDlg.h"
#include "platform/RegistryKey.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "SimulatedChain.h"

namespace {

QDialog* LostConnectionDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "LostConnection" && w->isVisible()) return static_cast<QDialog*>(w);
    return nullptr;
}

// Steps run one after another, each polled every 100 ms until it answers true or its time is up.
struct Script {
    struct Step {
        std::string what;
        int timeoutMs;
        std::function<bool()> done;
    };
    std::vector<Step> steps;
    size_t at = 0;
    QElapsedTimer clock;
    std::string failed;
    QTimer timer;

    void Start() {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
        timer.start(100);
    }
    void Tick() {
        if (at >= steps.size()) return;
        if (steps[at].done()) {
            std::fprintf(stderr, "e2e: %s (%lld ms)\n", steps[at].what.c_str(), (long long)clock.elapsed());
            ++at;
            clock.restart();
        } else if (clock.elapsed() > steps[at].timeoutMs) {
            failed = steps[at].what;
            at = steps.size();
            if (auto* d = LostConnectionDialog()) d->reject();
            if (auto* dash = tq::dash::TheDashboard()) dash->close();
        }
    }
};

} // namespace

TEST(LoggerEndToEnd, LiveDialsLossRecoveryHandOverAndExit) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqe2ereg"), settings("tqe2eset");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    using tq::dash::TheDashboard;
    std::vector<float> firstValues;
    int secondStartCode = -1;
    Script script;
    auto gauges = [] { return TheDashboard() ? TheDashboard()->Gauges() : nullptr; };
    auto liveValues = [&](std::vector<float>* out) {
        auto* set = gauges();
        if (!set || set->WindowCount() == 0) return false;
        out->clear();
        for (int i = 0; i < set->WindowCount(); ++i) {
            auto* w = set->Window(i);
            if (!w || w->m_inactive) return false;
            out->push_back(w->m_value);
        }
        return true;
    };
    script.steps = {
        {"dials show live values", 15000, [&] { return liveValues(&firstValues); }},
        {"values follow the simulator", 8000,
         [&] {
             std::vector<float> now;
             return liveValues(&now) && now != firstValues;
         }},
        {"stopping the stream opens Lost Connection", 6000,
         [&] {
             static bool sent = false;
             if (!sent) sim.write("stop\n"), sent = true;
             return LostConnectionDialog() != nullptr;
         }},
        {"resuming closes it", 6000,
         [&] {
             static bool sent = false;
             if (!sent) sim.write("resume\n"), sent = true;
             return LostConnectionDialog() == nullptr;
         }},
        {"a second start hands over its file and ends", 10000,
         [&] {
             QProcess second;
             second.setProcessChannelMode(QProcess::ForwardedChannels);
             second.start(QString::fromStdString(tqtest::Bin("logger/app/Trakmere3")), {"run1.log"});
             // The first instance must keep answering while the second waits.
             QElapsedTimer t;
             t.start();
             while (!second.waitForFinished(20) && t.elapsed() < 8000) QApplication::processEvents();
             secondStartCode = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
             return true;
         }},
        {"closing", 10000,
         [&] {
             if (TheDashboard()) TheDashboard()->close();
             return true;
         }},
    };
    script.Start();
    const int rc = tq::RunLogger(*app, {"Trakmere3"});
    sim.write("quit\n");
    sim.waitForFinished(3000);
    EXPECT_EQ(script.failed, "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(secondStartCode, 0);
    EXPECT_GE(firstValues.size(), 2u);

    // What the exit wrote.
    EXPECT_TRUE(tq::ReadSettingBytes("mainWndPos", 44).has_value());
    EXPECT_TRUE(std::filesystem::exists(settings / "DashTemplates"));
    EXPECT_TRUE(std::filesystem::exists(settings / "Currentskin"));
    tq::RegistryKey key, znx;
    ASSERT_TRUE(key.Open(tq::SettingsKeyName()));
    ASSERT_TRUE(key.OpenSubKey("ZNX", &znx));
    auto count = znx.ReadDword("LogChainCount");
    ASSERT_TRUE(count.has_value());
    EXPECT_GE(*count, 2u);
    unsetenv("TRAKMERE_COMPORTS");
    unsetenv("TRAKMERE_HEADLESS_MESSAGES");
}
