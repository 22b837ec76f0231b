// What Trakmere3 stores from its dialogs and at its exit, through the menus:
// the dashboard's "Log Trigger Setup..." stores its values as the settings
// key lays them out; an exit that changed nothing leaves the settings key's
// file alone; an exit that cannot write the settings folder says once what
// was not stored and why.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "MenuBarChoice.h"
#include "RunWithoutChain.h"
#include "SimulatedChain.h"
#include "acquisition/AcquisitionThread.h"
#include "app/LoggerApp.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/LogDocument.h"
#include "formula/widgets/LogTriggerDlg.h"
#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "platform/RegistryKey.h"
#include "settings/Settings.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"

namespace {

namespace fs = std::filesystem;
using tq::dash::TheDashboard;

std::vector<uint8_t> Value(const char* name) {
    tq::RegistryKey key;
    if (!key.Open(tq::SettingsKeyName())) return {};
    return key.ReadBytes(name).value_or(std::vector<uint8_t>{});
}

std::vector<uint8_t> Text(const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end() + 1); }

using tqtest::RunOnce;
using tqtest::TextsContaining;

} // namespace

// The dialog as the user fills it, OK; the values read back from the key by
// hand: "AutoTrigger" is four float32 times (pre-record, start persistence,
// post-record, stop persistence), two nonzero markers for the stored texts
// and the re-trigger int32, little-endian; the texts keep their NUL.
TEST(ExitStoresEndToEnd, LogTriggerSetupStoresItsValuesAsTheKeyLaysThemOut) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqtrgkeyreg"), settings("tqtrgkeyset");
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    std::string start, stop;
    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
        {"Log Trigger Setup... from the dashboard's menu", 3000,
         [] { return tqtest::ChooseLater(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdLogTriggerSetup); }},
        {"filled in, OK", 3000,
         [&] {
             auto* dlg = dynamic_cast<tq::CLogTriggerDlg*>(QApplication::activeModalWidget());
             if (!dlg || !dlg->isVisible() || !tq::LiveDocument()->Analog(1)) return false;
             const std::string name = tq::LiveDocument()->Analog(1)->name;
             start = "[" + name + "] > 3";
             stop = "[" + name + "] < 2";
             dlg->startEdit()->setText(QString::fromStdString(start));
             dlg->startPersistenceEdit()->setText("0.5");
             dlg->preRecordEdit()->setText("2.5");
             dlg->stopEdit()->setText(QString::fromStdString(stop));
             dlg->stopPersistenceEdit()->setText("0.25");
             dlg->postRecordEdit()->setText("300");
             dlg->retriggerCheck()->setChecked(true);
             dlg->grab().save(QString::fromStdString(tqtest::ScreenshotFolder() + "/trigger-setup-store-e2e.png"));
             for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
                 if (b->text() == "OK") b->click();
             // The click ended the dialog from inside its own loop.
             return !QApplication::activeModalWidget();
         }},
    };
    EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
    ASSERT_EQ(run.failed, "");
    const std::vector<uint8_t> record = Value("AutoTrigger");
    ASSERT_EQ(record.size(), 28u);
    // 2.5 = 0x40200000, 0.5 = 0x3F000000, 300 = 0x43960000, 0.25 = 0x3E800000.
    const std::vector<uint8_t> times = {0, 0, 0x20, 0x40, 0, 0, 0, 0x3F, 0, 0, 0x96, 0x43, 0, 0, 0x80, 0x3E};
    EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + 16), times);
    EXPECT_NE(tq::LoadLE32(record.data() + 16), 0u);
    EXPECT_NE(tq::LoadLE32(record.data() + 20), 0u);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 24, record.end()), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(Value("AutoTrigStrt"), Text(start));
    EXPECT_EQ(Value("AutoTrigEnd"), Text(stop));
    EXPECT_TRUE(TextsContaining(user, "could not store").empty());
}

// A second run that changes nothing leaves the settings key's file as the
// first left it: the same file (inode) with the same time, the exit's
// settings, the window placement and the start's notices included.
TEST(ExitStoresEndToEnd, AnExitThatChangedNothingLeavesTheSettingsKeyAlone) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqsamereg"), settings("tqsameset");
    setenv("TRAKMERE_REGISTRY_DIR", registry.path().c_str(), 1);
    setenv("TRAKMERE_SETTINGS_DIR", settings.path().c_str(), 1);
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);
    std::string failed;
    ASSERT_EQ(RunOnce(*app, {}, &failed), 0);
    ASSERT_EQ(failed, "");
    const std::string file = tq::RegistryKey::KeyFilePath(tq::SettingsKeyName());
    auto values = [] {
        std::map<std::string, std::vector<uint8_t>> all;
        tq::RegistryKey key;
        if (key.Open(tq::SettingsKeyName()))
            for (const tq::RegValueInfo& v : key.Values()) all[v.name] = key.ReadBytes(v.name).value_or(std::vector<uint8_t>{});
        return all;
    };
    const auto before = values();
    struct stat was {}, is {};
    ASSERT_EQ(stat(file.c_str(), &was), 0);
    ASSERT_EQ(RunOnce(*app, {}, &failed), 0);
    ASSERT_EQ(failed, "");
    // Named when it fails: which value the run changed after all.
    for (const auto& [name, bytes] : values())
        EXPECT_EQ(bytes, before.count(name) ? before.at(name) : std::vector<uint8_t>{}) << name;
    ASSERT_EQ(stat(file.c_str(), &is), 0);
    EXPECT_EQ(is.st_ino, was.st_ino);
    EXPECT_EQ(is.st_mtim.tv_sec, was.st_mtim.tv_sec);
    EXPECT_EQ(is.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
}

// The settings folder cannot be written when the program ends (a file took
// its name, which refuses writes as a read-only folder does, for root too):
// the run's last gauges (DashTemplates) and the skin are not stored, and the
// user is told so once, with why, by a message that the exit waits for.
TEST(ExitStoresEndToEnd, AnExitThatCannotWriteTheSettingsFolderSaysSoOnce) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqroreg"), home("tqroset");
    const std::string settings = home / "TQSettings";
    fs::create_directories(settings);
    setenv("TRAKMERE_REGISTRY_DIR", registry.path().c_str(), 1);
    setenv("TRAKMERE_SETTINGS_DIR", settings.c_str(), 1);
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);
    std::string failed;
    ASSERT_EQ(RunOnce(*app,
                              {{"the settings folder blocked", 1000,
                                [&] {
                                    fs::rename(settings, settings + ".away");
                                    std::ofstream(settings) << "not a folder";
                                    return true;
                                }}},
                              &failed),
              0);
    fs::remove(settings);
    fs::rename(settings + ".away", settings);
    ASSERT_EQ(failed, "");
    EXPECT_EQ(TextsContaining(user, "could not store"),
              std::vector<std::string>{"Trakmere3 could not store the dashboard's last gauges (DashTemplates) and the "
                                       "current skin (Currentskin): " + std::string(std::strerror(ENOTDIR)) + "."});
    // Told then, not again at the next start.
    ASSERT_EQ(RunOnce(*app, {}, &failed), 0);
    EXPECT_EQ(TextsContaining(user, "could not store").size(), 1u);
    EXPECT_TRUE(TextsContaining(user, "ended from outside").empty());
}
