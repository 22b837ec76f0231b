// Trakmere3 against the chain simulator across starts: what the stored
// channel set and the dashboard's gauges keep. Gauges whose channel did not
// come (a damaged stored record, a device left unplugged) wait on
// placeholders start after start until the chain brings the channel; a math
// channel made on the dashboard is stored with the chain's channels, so a run
// killed after its chain walk loses nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "ChainSteps.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"
#include "acquisition/AcquisitionThread.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/GaugeDefinition.h"
#include "dashboard/GaugeSetupDlg.h"
#include "document/LogDocument.h"
#include "files/TemplateStore.h"
#include "formula/widgets/MathTraceDlg.h"
#include "platform/RegistryKey.h"
#include "settings/Settings.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "znx/znx.h"

namespace {

namespace dash = tq::dash;
using namespace tqtest;
using dash::TheDashboard;
using Step = StepRunner::Step;

// The file of the settings sub-key the chain library keeps its stored set in.
std::string StoredSetFile() { return tq::RegistryKey::KeyFilePath(tq::SettingsKeyName() + "\\ZNX"); }

// Flips a byte inside the stored description `value` of the chain's channel set.
void DamageChainRecord(const std::string& value) {
    const std::string file = StoredSetFile();
    std::string bytes = FileBytes(file);
    const size_t found = bytes.find(value);
    ASSERT_NE(found, std::string::npos) << value;
    bytes[found + value.size() + 8 + 20] ^= 0x55; // past the name, its type and size: inside the channel's name
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The channels of the gauges in the dashboard's hidden template.
std::vector<std::string> StoredGauges(const std::string& settingsDir) {
    const auto hidden = tq::TemplateStore(settingsDir + "/DashTemplates", tq::kTagFrpc).LoadTemplate("\r");
    std::vector<std::string> names;
    if (!hidden || hidden->blob.size() < 4) return names;
    std::vector<dash::GaugeDefinition> defs(dash::kMaxDefinitions);
    const int n = dash::DecodeGaugeBlock(hidden->blob.data(), hidden->blob.size(), defs.data());
    for (int i = 0; i < n; ++i)
        if (defs[size_t(i)].kind != dash::kGaugeEmpty) names.push_back(defs[size_t(i)].channel);
    return names;
}

// The names of the stored channel set, in its order, as the library reads it.
std::vector<std::string> StoredChannels() {
    std::vector<std::string> names;
    int n = 0;
    if (ZnxGetInputCount(1, &n) != 0) return names;
    for (int i = 0; i < n; ++i) {
        ZnxInputDescription d{};
        names.push_back(ZnxGetInputDescription(1, i, &d) == 0 ? std::string(d.name) : "(damaged)");
    }
    return names;
}

tq::CChannel* LiveChannel(const std::string& name) {
    tq::CLogDocument* doc = tq::LiveDocument();
    return doc ? doc->FindChannelByName(name, tq::kAnalogChannels) : nullptr;
}

bool PlaceholderOf(const std::string& name) {
    const dash::GaugeWindowModel* g = GaugeOf(name);
    return g && g->m_channel->IsPlaceholder();
}

// One run without the chain (no port at all), through the steps.
void RunOffline(QApplication& app, std::vector<Step> steps) {
    ASSERT_TRUE(tq::WriteSettingByte("autoconnect", 0));
    setenv("TRAKMERE_HEADLESS_MESSAGES", "1", 1);
    StepRunner run;
    run.steps = std::move(steps);
    QProcess noChain;
    EXPECT_EQ(RunTrakmere3(app, run, noChain), 0);
    EXPECT_EQ(run.failed, "");
}

// Six gauges, the dials of Volts_4 and Volts_6 on placeholders, in a picture.
Step TwoDialsWaiting(const std::string& shot) {
    return {"two dials on placeholders, four on their channels", 15000, [shot] {
                if (!TheDashboard() || !TheDashboard()->isVisible() || Modal<QWidget>()) return false;
                return TheDashboard()->Gauges()->WindowCount() == 6 && Placeholders() == 2 &&
                       PlaceholderOf("Volts_4") && PlaceholderOf("Volts_6") && Shot(shot.c_str());
            }};
}

} // namespace

// The stored records of the 4th and 6th chain channels damaged: their dials
// stay on placeholders at every start without the chain, and the chain binds
// them again; the same for the dials of a device left unplugged for a run.
TEST(StoredChannelSetEndToEnd, GaugesOfMissingChannelsWaitAcrossStarts) {
    QApplication* app = TestApplication();
    TempDir registry("tqsgreg"), settings("tqsgset");
    // The first start defines six dials for the meter's six channels.
    RunWithChain(*app, registry, settings, {}, {Rebuilt(1), SixLiveDials("six live dials")});
    const std::vector<std::string> six = StoredGauges(settings.path());
    ASSERT_EQ(six.size(), 6u);

    ASSERT_NO_FATAL_FAILURE(DamageChainRecord("LogChain_03"));
    ASSERT_NO_FATAL_FAILURE(DamageChainRecord("LogChain_05"));
    RunWithChain(*app, registry, settings, {}, {Rebuilt(1), SixLiveDials("the chain brings both channels to their dials")});
    EXPECT_EQ(StoredGauges(settings.path()), six);

    // Without the chain, twice: the second start no longer sees any damage.
    ASSERT_NO_FATAL_FAILURE(DamageChainRecord("LogChain_03"));
    ASSERT_NO_FATAL_FAILURE(DamageChainRecord("LogChain_05"));
    RunOffline(*app, {TwoDialsWaiting("damaged-records-offline-e2e.png")});
    EXPECT_EQ(StoredGauges(settings.path()), six) << "the placeholders' gauges are kept at exit";
    EXPECT_EQ(StoredChannels().size(), 9u) << "the box's five and the meter's four";
    RunOffline(*app, {TwoDialsWaiting("damaged-records-offline-again-e2e.png")});
    EXPECT_EQ(StoredGauges(settings.path()), six);

    RunWithChain(*app, registry, settings, {},
                 {Rebuilt(1), SixLiveDials("the chain brings Volts_4 and Volts_6 to their dials"),
                  {"a picture", 3000, [] { return Shot("damaged-records-back-e2e.png"); }}});
    EXPECT_EQ(StoredGauges(settings.path()), six);

    // The meter left unplugged for a run: alone, the box's inputs take the
    // names Volts_1 to Volts_5, so the meter's mixture and Volts_6 dials wait;
    // they come back with the meter.
    RunWithChain(*app, registry, settings, {"--chain", "9:5"},
                 {Rebuilt(1), {"two dials on placeholders", 5000, [] {
                                   return Placeholders() == 2 && PlaceholderOf("Volts_6") &&
                                          Shot("meter-unplugged-e2e.png");
                               }}});
    EXPECT_EQ(StoredGauges(settings.path()), six);
    RunWithChain(*app, registry, settings, {}, {Rebuilt(1), SixLiveDials("the meter's dials live again")});
    EXPECT_EQ(StoredGauges(settings.path()), six);
}

namespace {

constexpr const char* kKilledRun = "TRAKMERE_E2E_KILLED_RUN";
const QString kSumFormula = QStringLiteral("MC(Volts_sum;V;0;20) = Volts_2 * 2 + Volts_4");

// The run that is killed: the program (in this process) on the chain the
// parent started, until its chain walk is done and the stored set was
// written; then SIGKILL, as a crash or a power cut ends it.
void RunUntilKilled(QApplication& app) {
    const auto before = std::filesystem::last_write_time(StoredSetFile());
    StepRunner run;
    run.steps = {Rebuilt(1),
                 {"the stored set written after the chain walk", 5000, [before] {
                      if (std::filesystem::last_write_time(StoredSetFile()) == before) return false;
                      Shot("math-channel-killed-run-e2e.png");
                      ::kill(::getpid(), SIGKILL);
                      return true;
                  }}};
    run.onFail = [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        if (auto* d = TheDashboard()) d->close();
    };
    run.Start();
    tq::RunLogger(app, {"Trakmere3"});
    ADD_FAILURE() << "the run ended without being killed: " << run.failed;
}

} // namespace

// Channels > Formula Calculator makes Volts_sum; File > Exit stores it. The
// next run is killed after its chain walk: the start after it still has it.
TEST(StoredChannelSetEndToEnd, MathChannelOutlastsARunKilledAfterTheChainWalk) {
    QApplication* app = TestApplication();
    if (std::getenv(kKilledRun)) return RunUntilKilled(*app);
    TempDir registry("tqsmreg"), settings("tqsmset");

    RunWithChain(*app, registry, settings, {},
                 {Rebuilt(1),
                  {"Channels > Formula Calculator", 3000, [] { return ChooseLater(dash::kCmdFormulaCalculator); }},
                  {"Volts_sum calculated", 5000,
                   [] {
                       auto* dlg = Modal<tq::CMathTraceDlg>();
                       if (!dlg) return false;
                       dlg->formulaEdit()->setPlainText(kSumFormula);
                       dlg->Calculate();
                       EXPECT_TRUE(LiveChannel("Volts_sum")) << dlg->resultsEdit()->toPlainText().toStdString();
                       dlg->close();
                       return true;
                   }},
                  {"Add new gauge...", 3000, [] { return LiveChannel("Volts_sum") && ChooseLater(dash::kCmdAddGauge); }},
                  {"a dial for Volts_sum", 5000,
                   [] {
                       auto* dlg = Modal<dash::CGaugeSetupDlg>();
                       if (!dlg) return false;
                       dlg->ChooseChannel(dlg->ChannelList()->findText("Volts_sum"));
                       QTimer::singleShot(0, dlg, [dlg] { dlg->accept(); });
                       return true;
                   }},
                  {"its dial shows", 5000,
                   [] {
                       return !Modal<QWidget>() && GaugeOf("Volts_sum") && !PlaceholderOf("Volts_sum") &&
                              Shot("math-channel-made-e2e.png");
                   }},
                  {"File > Exit", 3000, [] { return ChooseLater(dash::kCmdExit); }}});
    std::vector<std::string> stored = StoredChannels();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back(), "Volts_sum") << "after the device channels";

    {
        QProcess sim;
        ASSERT_NO_FATAL_FAILURE(StartSimulatedChain(sim, registry.path(), settings.path()));
        QProcess killed;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kKilledRun, "1");
        killed.setProcessEnvironment(env);
        killed.setProcessChannelMode(QProcess::ForwardedChannels);
        killed.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=StoredChannelSetEndToEnd.MathChannelOutlastsARunKilledAfterTheChainWalk"});
        ASSERT_TRUE(killed.waitForStarted(5000));
        EXPECT_TRUE(killed.waitForFinished(60000));
        EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit) << "killed, not ended";
        sim.write("quit\n");
        sim.waitForFinished(3000);
    }
    stored = StoredChannels();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back(), "Volts_sum") << "stored with the chain's channels after the walk";

    RunWithChain(*app, registry, settings, {},
                 {{"Volts_sum at the start", 15000, [] { return TheDashboard() && LiveChannel("Volts_sum"); }},
                  Rebuilt(1),
                  {"Volts_sum and its dial after the chain walk", 5000, [] {
                       const dash::GaugeWindowModel* g = GaugeOf("Volts_sum");
                       return LiveChannel("Volts_sum") && g && !g->m_channel->IsPlaceholder() && !g->m_inactive &&
                              Shot("math-channel-after-kill-e2e.png");
                   }}});
}
