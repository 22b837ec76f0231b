// Trakmere3's start-up against the chain simulator when the chain differs
// from the channels of the last run: the chain's notice reaches the dashboard
// whether it comes before the dashboard exists (a first start from the old
// meter's key, autoconnecting while a start-up message is read) or after it
// (a later start connected through the menus to a longer chain). Each exit
// stores the chain that was connected, and the options chosen in the menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <string>

#include "MenuBarChoice.h"
#include "SerialConnectionDlg.h"
#include "SimulatedChain.h"
#include "acquisition/AcquisitionThread.h"
#include "chanconfig/widgets/Chanwizard.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

namespace {

namespace dash = tq::dash;
using dash::TheDashboard;

// Answers every message as Enter would; the message about missing unit
// conversions comes between the autoconnect and the dashboard, and while the
// user reads it the chain has long answered.
class ReadingUser final : public tq::MessageSink {
public:
    std::atomic<bool> readConversionsMessage{false};
    tq::MsgResult ShowMessage(const tq::MessageRequest& request) override {
        if (request.text.rfind("File 'Conversions.txt' not found", 0) == 0) {
            QThread::msleep(1000); // well past the chain query's time-out
            readConversionsMessage = true;
        }
        return tq::DefaultAnswer(request.buttons);
    }
    std::optional<std::string> Prompt(const tq::PromptRequest&) override { return std::nullopt; }
};

// Device channels of the live document; -1 while it shows the old meter's
// default set.
int LiveDeviceChannels() {
    tq::CLogDocument* doc = tq::LiveDocument();
    if (!doc) return 0;
    std::lock_guard<std::recursive_mutex> lock(doc->lock);
    int n = 0;
    for (int i = 0; i < tq::kAnalogChannelSlots; ++i)
        if (tq::CChannel* c = doc->Analog(i); c && !c->IsComputed()) {
            if (c->name == "VQ1_O2") return -1;
            ++n;
        }
    return n;
}

uint32_t StoredChainCount() {
    tq::RegistryKey key, znx;
    if (!key.Open(tq::SettingsKeyName()) || !key.OpenSubKey("ZNX", &znx)) return 0;
    return znx.ReadDword("LogChainCount").value_or(0);
}

void Later(std::function<void()> f) { QTimer::singleShot(0, std::move(f)); }

bool ChooseLater(int id) {
    if (!TheDashboard()) return false;
    Later([id] { tqtest::Choose(TheDashboard()->Menus()->MenuBar(), id); });
    return true;
}

} // namespace

TEST(StartupEndToEnd, ChainNoticeBeforeAndAfterTheDashboardExists) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqsue2ereg"), settings("tqsue2eset");
    ReadingUser user;
    tq::ScopedMessageSink scope(&user);

    // First start: only the old meter's key, which names the port and autoconnects.
    {
        QProcess sim;
        ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
        ASSERT_TRUE(tq::RegistryKey::DeleteKey(tq::SettingsKeyName()));
        tq::RegistryKey legacy;
        ASSERT_TRUE(legacy.Create(tq::LegacyMeterKeyName()));
        const uint8_t port[4] = {1, 0, 0, 0}, on = 1;
        ASSERT_EQ(legacy.WriteBinary("default_ser_port", port, 4), tq::RegResult::Ok);
        ASSERT_EQ(legacy.WriteBinary("autoconnect", &on, 1), tq::RegResult::Ok);

        tqtest::StepRunner run;
        run.steps = {
            {"autoconnected on the old meter's port", 15000,
             [] { return TheDashboard() && tq::Acquisition().chainOnline.load() && TheDashboard()->DataShown(); }},
            {"the chain's channels replace the default set", 5000, [] { return LiveDeviceChannels() == 11; }},
            // The chain brings devices the old meter's set did not have: the wizard offers them.
            {"the channel wizard for the new devices, closed", 8000,
             [] {
                 auto* w = dynamic_cast<tq::CChanwizard*>(QApplication::activeModalWidget());
                 if (!w) return false;
                 Later([w] { w->reject(); });
                 return true;
             }},
            {"its dials show live values", 8000,
             [] {
                 std::vector<float> values;
                 if (!tqtest::LiveGaugeValues(&values)) return false;
                 if (const char* dir = std::getenv("TRAKMERE_BINARY_DIR"))
                     TheDashboard()->grab().save(QString(dir) + "/startup-chain-notice-e2e.png");
                 return true;
             }},
            {"US units", 3000, [] { return ChooseLater(dash::kCmdUnitsUs); }},
            {"extended mixture range", 3000, [] { return ChooseLater(dash::kCmdExtendedMixture); }},
            {"fuel ratio not from the device", 3000, [] { return ChooseLater(dash::kCmdFuelFromDevice); }},
            {"full screen allowed", 3000, [] { return ChooseLater(dash::kCmdFullScreenAllowed); }},
            {"options taken", 3000, [] { return TheDashboard()->NoFullscreen() == 0; }},
        };
        EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
        EXPECT_EQ(run.failed, "");
        EXPECT_TRUE(user.readConversionsMessage.load()) << "the notice was meant to come before the dashboard";
        EXPECT_EQ(StoredChainCount(), 11u);
        EXPECT_EQ(tq::ReadSettingByte("autoconnect", 0), 1);
        EXPECT_EQ(tq::ReadSettingInt("default_ser_port", 0), 1);
        // What the menus chose, not what the start found.
        EXPECT_EQ(tq::ReadSettingInt("PreferenceCalc", -1), 1);
        EXPECT_EQ(tq::ReadSettingInt("extendedLambda", -1), 1);
        EXPECT_EQ(tq::ReadSettingInt("autoafr", -1), 0);
        EXPECT_EQ(tq::ReadSettingInt("Nofullscreen", -1), 0);
    }

    // A later start on a longer chain, connected through the menus once the dashboard is up.
    {
        QProcess sim;
        ASSERT_NO_FATAL_FAILURE(
            tqtest::StartSimulatedChain(sim, registry.path(), settings.path(), {"--chain", "0:6,9:5,9:5"}));
        ASSERT_TRUE(tq::WriteSettingByte("autoconnect", 0));
        tqtest::StepRunner run;
        run.onFail = [] {
            if (QWidget* m = QApplication::activeModalWidget()) m->close();
            if (auto* d = TheDashboard()) d->close();
        };
        run.steps = {
            {"up with the last run's channels", 15000,
             [] { return TheDashboard() && TheDashboard()->isVisible() && LiveDeviceChannels() == 11; }},
            {"Connect...", 3000, [] { return ChooseLater(dash::kCmdConnect); }},
            {"connect dialog", 5000,
             [] {
                 auto* dlg = dynamic_cast<tq::CSerialConnectionDlg*>(QApplication::activeModalWidget());
                 if (!dlg) return false;
                 Later([dlg] { dlg->connectButton()->click(); });
                 return true;
             }},
            {"the longer chain's channels", 15000, [] { return LiveDeviceChannels() == 16; }},
        };
        EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
        EXPECT_EQ(run.failed, "");
        EXPECT_EQ(StoredChainCount(), 16u);
    }
}
