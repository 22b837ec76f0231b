// Trakmere3 against the chain simulator across starts: what the stored
// channel set and the dashboard's gauges keep. Gauges whose channel did not
// come (a damaged stored record, a device left unplugged) wait on
// placeholders start after start until the chain brings the channel; a math
// channel made on the dashboard is stored with the chain's channels, so a run
// killed after its chain walk loses nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <dlfcn.h>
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
#include "platform/MessageSink.h"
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

// Set in the run that is to be killed, to what kills it.
constexpr const char* kKilledRun = "TRAKMERE_E2E_KILLED_RUN";
const QString kSumFormula = QStringLiteral("MC(Volts_sum;V;0;20) = Volts_2 * 2 + Volts_4");

// Kills this process once the stored set's file changed (after the chain
// walk), with a picture first.
Step KilledOnceTheSetIsStored(const char* shot) {
    auto before = std::make_shared<std::filesystem::file_time_type>(std::filesystem::last_write_time(StoredSetFile()));
    return {"the stored set written after the chain walk", 5000, [before, shot] {
                if (std::filesystem::last_write_time(StoredSetFile()) == *before) return false;
                Shot(shot);
                ::kill(::getpid(), SIGKILL);
                return true;
            }};
}

// The run that is killed: the program (in this process) on the chain the
// parent started, through the steps, one of which (or the settings store's
// hook, called before each replacement of a key's file) ends it with SIGKILL,
// as a crash or a power cut ends it.
void RunUntilKilled(QApplication& app, std::vector<Step> steps, tq::RegistryKey::WriteHook hook = nullptr) {
    StepRunner run;
    run.steps = std::move(steps);
    run.onFail = [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        if (auto* d = TheDashboard()) d->close();
    };
    run.Start();
    tq::RegistryKey::SetBeforeRenameHookForTest(hook);
    tq::RunLogger(app, {"Trakmere3"});
    tq::RegistryKey::SetBeforeRenameHookForTest(nullptr);
    ADD_FAILURE() << "the run ended without being killed: " << run.failed;
}

// Runs this test again in a child process, on a new simulator, with
// kKilledRun set to `how`; the child must die of SIGKILL.
void RunKilledChild(const TempDir& registry, const TempDir& settings, const QStringList& simArgs, const char* test,
                    const char* how) {
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(StartSimulatedChain(sim, registry.path(), settings.path(), simArgs));
    QProcess killed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kKilledRun, how);
    killed.setProcessEnvironment(env);
    killed.setProcessChannelMode(QProcess::ForwardedChannels);
    tqtest::StartEndingWithParent(killed, QCoreApplication::applicationFilePath(),
                                  {QString("--gtest_filter=StoredChannelSetEndToEnd.") + test});
    ASSERT_TRUE(killed.waitForStarted(5000));
    EXPECT_TRUE(killed.waitForFinished(60000));
    EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit) << "killed, not ended";
    sim.write("quit\n");
    sim.waitForFinished(3000);
    unsetenv("TRAKMERE_COMPORTS");
    unsetenv("TRAKMERE_HEADLESS_MESSAGES");
}

std::vector<Step> Join(std::vector<Step> a, std::vector<Step> b, std::vector<Step> c = {}) {
    for (std::vector<Step>* more : {&b, &c})
        for (Step& s : *more) a.push_back(std::move(s));
    return a;
}

// Channels > Formula Calculator makes Volts_sum.
std::vector<Step> MakeVoltsSum() {
    return {{"Channels > Formula Calculator", 3000, [] { return ChooseLater(dash::kCmdFormulaCalculator); }},
            {"Volts_sum calculated", 5000, [] {
                 auto* dlg = Modal<tq::CMathTraceDlg>();
                 if (!dlg) return false;
                 dlg->formulaEdit()->setPlainText(kSumFormula);
                 dlg->Calculate();
                 EXPECT_TRUE(LiveChannel("Volts_sum")) << dlg->resultsEdit()->toPlainText().toStdString();
                 dlg->close();
                 return true;
             }}};
}

} // namespace

// Channels > Formula Calculator makes Volts_sum; File > Exit stores it. The
// next run is killed after its chain walk: the start after it still has it.
TEST(StoredChannelSetEndToEnd, MathChannelOutlastsARunKilledAfterTheChainWalk) {
    QApplication* app = TestApplication();
    if (std::getenv(kKilledRun))
        return RunUntilKilled(*app, {Rebuilt(1), KilledOnceTheSetIsStored("math-channel-killed-run-e2e.png")});
    TempDir registry("tqsmreg"), settings("tqsmset");

    RunWithChain(*app, registry, settings, {},
                 Join({Rebuilt(1)}, MakeVoltsSum(), {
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
                  {"File > Exit", 3000, [] { return ChooseLater(dash::kCmdExit); }}}));
    std::vector<std::string> stored = StoredChannels();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back(), "Volts_sum") << "after the device channels";

    RunKilledChild(registry, settings, {}, "MathChannelOutlastsARunKilledAfterTheChainWalk", "1");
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

namespace {

// In the run to be killed: the replacement of the stored set's file (after
// the swapped chain's channels were built) that is cut off, counting from 1.
std::atomic<int> g_killBeforeStoredSetRename{0};
std::atomic<int> g_storedSetRenames{0};

const char kSecond[] = "JX12-2", kThird[] = "JX12-3";

const tq::CChannel* BoxInput(const char* device) { return DeviceChannel(kBox, 0, nullptr, device); }

// The live channels are the swapped chain's: the box now second is box 22, Boost.
bool SwappedChannelsBuilt() {
    const tq::CChannel* second = BoxInput(kSecond);
    return second && second->name == "Boost";
}

} // namespace

// The chain library keeps a settings store of its own inside it, out of reach
// of the store's test hook: its replacement of the stored set's file is cut
// off here instead, once the dashboard has built the swapped chain's channels.
extern "C" int rename(const char* from, const char* to) noexcept {
    if (g_killBeforeStoredSetRename && to == StoredSetFile() && SwappedChannelsBuilt() &&
        ++g_storedSetRenames == g_killBeforeStoredSetRename)
        ::raise(SIGKILL);
    using Rename = int (*)(const char*, const char*);
    static const Rename next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    return next(from, to);
}

namespace {

// Two input boxes of one type after the meter; the serials of the boxes at
// chain positions 2 and 3.
QStringList TwoBoxes(int second, int third) {
    return {"--chain", "0:6,9:5,9:5", "--serial", QString("2:%1").arg(second), "--serial", QString("3:%1").arg(third)};
}

// Set by the killed run once it has chosen File > Exit.
bool g_exitChosen = false;

// The dashboard gone (its hidden template written): the next write of the
// settings store is cut off.
void KillOnceTheDashboardClosed() {
    if (g_exitChosen && !TheDashboard()) ::raise(SIGKILL);
}

// The killed run of the test below; `how` says where.
void RunSwappedUntilKilled(QApplication& app, const std::string& how) {
    if (how == "before the rename") {
        g_killBeforeStoredSetRename = 1;
        return RunUntilKilled(app, {Rebuilt(1, 20000)});
    }
    // Before a second replacement of the file, when the store makes one.
    if (how == "after the first replacement") {
        g_killBeforeStoredSetRename = 2;
        return RunUntilKilled(app, {Rebuilt(1), KilledOnceTheSetIsStored("swapped-boxes-killed-run-e2e.png")});
    }
    RunUntilKilled(app,
                   {Rebuilt(1),
                    // A setting only the exit stores (an exit that changed nothing stores nothing).
                    {"the other units chosen from the menu", 3000,
                     [] {
                         const bool us = tq::ReadSettingInt("PreferenceCalc", 0) == 1;
                         return Choose(TheDashboard()->Menus()->MenuBar(),
                                       us ? dash::kCmdUnitsInternational : dash::kCmdUnitsUs);
                     }},
                    {"File > Exit", 3000, [] { return (g_exitChosen = ChooseLater(dash::kCmdExit)); }},
                    {"killed at exit", 20000, [] { return false; }}},
                   KillOnceTheDashboardClosed);
}

int Count(const std::vector<std::string>& names, const std::string& name) {
    return int(std::count(names.begin(), names.end(), name));
}

} // namespace

// Box 11's input 1 is EGT, box 22's Boost, each with a dial. The boxes
// swapped, the run is killed while it stores the new set (before the key's
// file is first replaced, just after, and at exit between the hidden
// template and the settings): each file reads whole, the set holds both
// configurations once, and the next start has each on its own box.
TEST(StoredChannelSetEndToEnd, SwappedBoxesKeepTheirConfigurationThroughAKillDuringTheStore) {
    QApplication* app = TestApplication();
    if (const char* how = std::getenv(kKilledRun)) return RunSwappedUntilKilled(*app, how);
    TempDir registry("tqskreg"), settings("tqskset"), kept("tqskkept");

    std::vector<Step> first = {Rebuilt(1)};
    for (auto [device, name] : {std::pair{kSecond, "EGT"}, std::pair{kThird, "Boost"}}) {
        const std::string label = name;
        first = Join(first, ConfigureInput(kBox, 0, [label](tq::InConfigure* page) {
                         SetText(page->nameEdit(), label.c_str());
                     }, device),
                     {{"Add new gauge...", 3000, [] { return ChooseLater(dash::kCmdAddGauge); }},
                      {"a dial for " + label, 5000, [label] {
                           auto* dlg = Modal<dash::CGaugeSetupDlg>();
                           if (!dlg) return false;
                           dlg->ChooseChannel(dlg->ChannelList()->findText(QString::fromStdString(label)));
                           QTimer::singleShot(0, dlg, [dlg] { dlg->accept(); });
                           return true;
                       }},
                      {"its dial shows", 5000, [label] { return !Modal<QWidget>() && GaugeOf(label); }}});
    }
    first.push_back({"File > Exit", 3000, [] { return ChooseLater(dash::kCmdExit); }});
    RunWithChain(*app, registry, settings, TwoBoxes(11, 22), first);
    const std::vector<std::string> before = StoredChannels();
    ASSERT_EQ(Count(before, "EGT"), 1);
    ASSERT_EQ(Count(before, "Boost"), 1);
    std::filesystem::copy(registry.path(), kept.path() + "/registry");
    std::filesystem::copy(settings.path(), kept.path() + "/settings");

    const struct {
        const char* how;
        std::string shot;
    } kills[] = {{"before the rename", "swapped-boxes-killed-before-rename-e2e.png"},
                 {"after the first replacement", "swapped-boxes-killed-after-rename-e2e.png"},
                 {"at exit", "swapped-boxes-killed-at-exit-e2e.png"}};
    for (const auto& kill : kills) {
        const char* how = kill.how;
        const std::string shot = kill.shot;
        SCOPED_TRACE(how);
        for (auto [from, to] : {std::pair{"/registry", registry.path()}, std::pair{"/settings", settings.path()}}) {
            std::filesystem::remove_all(to);
            std::filesystem::copy(kept.path() + from, to);
        }
        RunKilledChild(registry, settings, TwoBoxes(22, 11), "SwappedBoxesKeepTheirConfigurationThroughAKillDuringTheStore",
                       how);
        const std::vector<std::string> stored = StoredChannels();
        EXPECT_EQ(Count(stored, "(damaged)"), 0);
        EXPECT_EQ(Count(stored, "EGT"), 1);
        EXPECT_EQ(Count(stored, "Boost"), 1);
        const std::vector<std::string> dials = StoredGauges(settings.path());
        EXPECT_EQ(Count(dials, "EGT"), 1) << "the hidden template reads whole";
        EXPECT_EQ(Count(dials, "Boost"), 1);

        RunWithChain(*app, registry, settings, TwoBoxes(22, 11),
                     {Rebuilt(1), {"each box's own configuration", 5000, [shot] {
                                       const tq::CChannel* second = BoxInput(kSecond);
                                       const tq::CChannel* third = BoxInput(kThird);
                                       if (!second || !third || Modal<QWidget>()) return false;
                                       EXPECT_EQ(second->name, "Boost") << "box 22";
                                       EXPECT_EQ(third->name, "EGT") << "box 11";
                                       for (const char* name : {"EGT", "Boost"}) {
                                           const dash::GaugeWindowModel* dial = GaugeOf(name);
                                           EXPECT_TRUE(dial && !dial->m_channel->IsPlaceholder()) << name;
                                       }
                                       return Shot(shot.c_str());
                                   }}});
    }
}

namespace {

// The formula of the stored math channel Volts_sum with one name replaced.
void RenameInStoredFormula(const std::string& from, const std::string& to) {
    tq::RegistryKey key;
    ASSERT_TRUE(key.Open(tq::SettingsKeyName() + "\\ZNX"));
    for (const tq::RegValueInfo& v : key.Values()) {
        auto bytes = key.ReadBytes(v.name);
        std::string text(bytes->begin(), bytes->end());
        if (text.find("Volts_sum") == std::string::npos) continue;
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, from.size(), to);
        ASSERT_EQ(key.WriteBinary(v.name, text.data(), uint32_t(text.size())), tq::RegResult::Ok);
        return;
    }
    FAIL() << "no stored Volts_sum";
}

std::vector<std::string> UnknownNameMessages(const tq::ScriptedMessageSink& user) {
    std::vector<std::string> found;
    for (const std::string& t : user.ShownTexts())
        if (t.find("Unknown constan/variable") != std::string::npos) found.push_back(t);
    return found;
}

// One start on the chain, Volts_sum computed for a while after the chain walk;
// the unknown-name messages it showed.
std::vector<std::string> StartWithVoltsSum(QApplication& app, const TempDir& registry, const TempDir& settings,
                                           const QStringList& simArgs, bool computed, const char* shot) {
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);
    auto clock = std::make_shared<QElapsedTimer>();
    RunWithChain(app, registry, settings, simArgs,
                 {Rebuilt(1), {"frames after the chain walk", 8000, [clock, computed, shot] {
                                   const tq::CChannel* sum = LiveChannel("Volts_sum");
                                   const znx::SampleFrame* frame = Live() ? Live()->LastFrame() : nullptr;
                                   if (!sum || !frame) return false;
                                   if (!clock->isValid()) clock->start();
                                   if (clock->elapsed() < 1500) return false;
                                   if (computed) {
                                       EXPECT_NE(frame->slots[sum->id].value, 0) << "Volts_sum computed";
                                   }
                                   return Shot(shot);
                               }}});
    return UnknownNameMessages(user);
}

} // namespace

// A stored math channel naming a channel the start-up set lacks waits for the
// chain's channel set: nothing is said when the chain brings the channel
// back, and what is still missing after the chain walk is said once.
TEST(StoredChannelSetEndToEnd, MathChannelWaitsForTheChainBeforeNamingWhatIsMissing) {
    QApplication* app = TestApplication();
    TempDir registry("tqsfreg"), settings("tqsfset");
    RunWithChain(*app, registry, settings, {},
                 Join({Rebuilt(1)}, MakeVoltsSum(),
                      {{"File > Exit", 3000, [] { return LiveChannel("Volts_sum") && ChooseLater(dash::kCmdExit); }}}));
    ASSERT_EQ(Count(StoredChannels(), "Volts_sum"), 1);

    ASSERT_NO_FATAL_FAILURE(DamageChainRecord("LogChain_03"));
    EXPECT_EQ(StartWithVoltsSum(*app, registry, settings, {}, true, "math-channel-waited-e2e.png"),
              std::vector<std::string>{})
        << "the chain brings Volts_4 back";

    ASSERT_NO_FATAL_FAILURE(RenameInStoredFormula("Volts_4", "Volts_9"));
    EXPECT_EQ(StartWithVoltsSum(*app, registry, settings, {}, false, "math-channel-unknown-name-e2e.png"),
              std::vector<std::string>{"Unknown constan/variable Volts_9"})
        << "the same chain, a name no channel has";

    ASSERT_NO_FATAL_FAILURE(RenameInStoredFormula("Volts_9", "Volts_4"));
    ASSERT_NO_FATAL_FAILURE(DamageChainRecord("LogChain_03"));
    EXPECT_EQ(StartWithVoltsSum(*app, registry, settings, {"--chain", "9:3"}, false, "math-channel-device-gone-e2e.png"),
              std::vector<std::string>{"Unknown constan/variable Volts_4"})
        << "the meter unplugged: no Volts_4 after the chain walk";
}
