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

#include "acquisition/AcquisitionThread.h"
#include "app/LoggerApp.h"
#include "settings/Settings.h"
#include "dashboard/DashboardDlg.h"
#include "document/LogDocument.h"
#include "platform/RegistryKey.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "SimulatedChain.h"

TEST(LoggerEndToEnd, LiveDialsLossRecoveryHandOverAndExit) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqe2ereg"), settings("tqe2eset");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    // The gauge values of the first step, kept so that the next step can tell that the values
    // moved.
    std::vector<float> firstValues;
    // The bytes written as chart3D_1, compared after the exit with what the settings key still
    // holds.
    std::vector<uint8_t> keptChart;
    // Stays -1 if the second start never ran; becomes -2 when it did not end normally.
    int secondStartCode = -1;
    tqtest::StepRunner script;
    // On a failed step, any Lost Connection dialog is rejected and the dashboard closed, so the
    // program can end.
    script.onFail = [] {
        if (auto* d = tqtest::LostConnectionDialog()) d->reject();
        if (auto* dash = tq::dash::TheDashboard()) dash->close();
    };
    // Commands the steps send once, kept per run so the test can be repeated.
    bool stopSent = false, resumeSent = false;
    // A step returning false is run again on a later pass, which is why the commands below are
    // guarded by stopSent and resumeSent.
    script.steps = {
        {"dials show live values", 15000, [&] { return tqtest::LiveGaugeValues(&firstValues); }},
        {"values follow the simulator", 8000,
         [&] {
             std::vector<float> now;
             return tqtest::LiveGaugeValues(&now) && now != firstValues;
         }},
        {"user chart settings are stored meanwhile", 1000,
         [&] {
             std::vector<std::string> names;
             // The first 64 analog slots are scanned, and only channels that exist give a name;
             // two are needed for the two axes.
             for (int i = 0; i < 64; ++i)
                 if (tq::CChannel* c = tq::LiveDocument()->Analog(i)) names.push_back(c->name);
             if (names.size() < 2) return false;
             // A chart record naming a horizontal, a vertical and a value channel, turned into its
             // stored bytes.
             auto chart = [](const std::string& h, const std::string& v, const std::string& value) {
                 tq::ChartSettingsRecord r;
                 znx::SetFixedText(r.head.table.horizontal.channelName, h.c_str());
                 znx::SetFixedText(r.head.table.vertical.channelName, v.c_str());
                 znx::SetFixedText(r.head.table.value.channelName, value.c_str());
                 return r.ToBytes();
             };
             // The first channel serves as both the horizontal axis and the value.
             keptChart = chart(names[0], names[1], names[0]);
             tq::RegistryKey key;
             // chart3D_2 gets only the first 100 bytes of the same record, so it cannot be read
             // back as a whole record.
             return key.Open(tq::SettingsKeyName()) &&
                    key.WriteBinary("chart3D_1", keptChart.data(), uint32_t(keptChart.size())) == tq::RegResult::Ok &&
                    key.WriteBinary("chart3D_2", keptChart.data(), 100) == tq::RegResult::Ok;  // damaged: too short
         }},
        {"stopping the stream opens Lost Connection", 6000,
         [&] {
             // The simulator takes its commands as lines on its standard input.
             if (!stopSent) sim.write("stop\n"), stopSent = true;
             return tqtest::LostConnectionDialog() != nullptr;
         }},
        {"resuming closes it", 6000,
         [&] {
             if (!resumeSent) sim.write("resume\n"), resumeSent = true;
             return tqtest::LostConnectionDialog() == nullptr;
         }},
        {"a second start hands over its file and ends", 10000,
         [&] {
             QProcess second;
             // The second instance's output goes to the test's own output.
             second.setProcessChannelMode(QProcess::ForwardedChannels);
             tqtest::StartEndingWithParent(second, QString::fromStdString(tqtest::Bin("logger/app/Trakmere3")), {"run1.log"});
             // The first instance must keep answering while the second waits.
             QElapsedTimer t;
             t.start();
             while (!second.waitForFinished(20) && t.elapsed() < tqtest::kDeadlineMs) QApplication::processEvents();
             // A crash maps to -2, so it cannot pass as exit code 0.
             secondStartCode = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
             return true;
         }},
    };
    const int rc = tqtest::RunTrakmere3(*app, script, sim, 10000);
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
    // Charts naming live channels survive an exit that never opened them; a damaged one goes.
    EXPECT_EQ(key.ReadBytes("chart3D_1"), keptChart);
    EXPECT_FALSE(key.ReadBytes("chart3D_2").has_value());
    ASSERT_TRUE(key.OpenSubKey("ZNX", &znx));
    // The count is read from the ZNX subkey that the exit wrote.
    auto count = znx.ReadDword("LogChainCount");
    ASSERT_TRUE(count.has_value());
    EXPECT_GE(*count, 2u);
}
