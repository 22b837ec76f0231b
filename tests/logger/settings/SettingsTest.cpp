#include "settings/Settings.h"

#include "platform/RegistryKey.h"

#include "testsupport/KilledStore.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace tq;

namespace {

bool IsDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TRAKMERE_REGISTRY_DIR", (m_dir + "/store").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TRAKMERE_REGISTRY_DIR");
    }
    RegistryKey Key() {
        RegistryKey k;
        EXPECT_TRUE(k.Open(SettingsKeyName()));
        return k;
    }
    tqtest::TempDir m_tmp{"tqsettings"};
    const std::string m_dir = m_tmp.path();
};

TEST_F(SettingsTest, KeyNames) {
    EXPECT_EQ(SettingsKeyName(), "Software\\quellarczivizididev\\Trakmere2.0 0");
    EXPECT_EQ(LegacyMeterKeyName(), "Software\\quellarczivizididev\\VQ-1\\Datalogger 0");
}

TEST_F(SettingsTest, WithoutKeyReadsGiveDefaultsAndTheFirstWriteCreatesIt) {
    char buf[8];
    EXPECT_EQ(ReadSetting(buf, sizeof buf, "autoafr"), 0);
    EXPECT_FALSE(RegistryKey::KeyExists(SettingsKeyName()));

    StartupSettings s = LoadStartupSettings();
    EXPECT_EQ(s.defaultSerPort, 1);
    EXPECT_EQ(s.autoconnect, 0);
    EXPECT_FLOAT_EQ(s.fafrmult, 14.7f);
    EXPECT_EQ(s.autoafr, 1);
    EXPECT_EQ(s.preferenceCalc, 0);
    EXPECT_EQ(s.extendedLambda, 0);
    EXPECT_EQ(s.noFullscreen, 1);
    EXPECT_EQ(LoadRecentFiles(), (std::array<std::string, 4>{}));

    // A fresh install's first write (the window position as the dashboard
    // closes) comes before the exit's SaveSettings.
    EXPECT_TRUE(WriteSetting("x", 1, "mainWndPos"));
    EXPECT_EQ(ReadSettingText("mainWndPos"), "x");
}

TEST_F(SettingsTest, SaveThenLoadRoundTripsAndStoresBinaryBytes) {
    SettingsSnapshot s;
    s.selectedDevice = -56; // the USB adapter: stored as -55
    s.autoconnect = 1;
    s.documentRatio = 6.4f;
    s.autoafr = 0;
    s.preferenceCalc = 1;
    s.extendedLambda = 1;
    s.noFullscreen = 0;
    s.logfiledir = "/data/logs";
    ASSERT_TRUE(SaveSettings(s));

    StartupSettings r = LoadStartupSettings();
    EXPECT_EQ(r.defaultSerPort, -55);
    EXPECT_EQ(r.autoconnect, 1);
    EXPECT_FLOAT_EQ(r.fafrmult, 6.4f);
    EXPECT_EQ(r.autoafr, 0);
    EXPECT_EQ(r.preferenceCalc, 1);
    EXPECT_EQ(r.extendedLambda, 1);
    EXPECT_EQ(r.noFullscreen, 0);

    // Stored the way the programmer reads them: Binary, little-endian, text with its NUL.
    RegistryKey key = Key();
    RegType type = RegType::Dword;
    EXPECT_EQ(key.ReadBytes("default_ser_port", &type), (std::vector<uint8_t>{0xC9, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(type, RegType::Binary);
    EXPECT_EQ(key.ReadBytes("autoconnect"), std::vector<uint8_t>{1});
    EXPECT_EQ(key.ReadBytes("fafrmult"), (std::vector<uint8_t>{0xCD, 0xCC, 0xCC, 0x40}));
    auto text = key.ReadBytes("logfiledir");
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->begin(), text->end()), std::string("/data/logs", 11));
    EXPECT_FALSE(key.ReadBytes("gk32dir")); // empty texts are not written

    // ReadSetting: a value longer than the buffer is not read; a shorter one is.
    uint8_t small[2];
    EXPECT_EQ(ReadSetting(small, 2, "default_ser_port"), 0);
    uint8_t big[8] = {};
    EXPECT_EQ(ReadSetting(big, 8, "autoconnect"), 1);
    EXPECT_EQ(big[0], 1);
    // Typed reads want the exact size: a 1-byte value does not pass for an int.
    EXPECT_EQ(ReadSettingInt("autoconnect", 77), 77);
}

TEST_F(SettingsTest, RatioRuleKeepsOldValueWhenNothingIsKnown) {
    struct Case { float doc, mult, expect; };
    const Case cases[] = {{13.0f, 14.0f, 13.0f}, {0, 14.5f, 14.5f}, {0, 0, 14.5f}};
    for (const Case& c : cases) {
        SettingsSnapshot s;
        s.documentRatio = c.doc;
        s.afrMultiplier = c.mult;
        ASSERT_TRUE(SaveSettings(s));
        EXPECT_FLOAT_EQ(LoadStartupSettings().fafrmult, c.expect) << c.doc << " " << c.mult;
    }
    // A damaged ratio falls back to the default instead of reaching the conversions.
    for (float bad : {0.0f, -1.0f, NAN}) {
        WriteSettingFloat("fafrmult", bad);
        EXPECT_FLOAT_EQ(LoadStartupSettings().fafrmult, 14.7f) << bad;
    }
}

TEST_F(SettingsTest, ChartRecordsFollowTheSlots) {
    SettingsSnapshot s;
    for (int k = 0; k < 4; ++k) s.chartRecords[size_t(k)] = std::vector<uint8_t>(1456 + k, uint8_t(k + 1));
    ASSERT_TRUE(SaveSettings(s));
    s.chartRecords[2].clear(); // chart slot 2 emptied
    ASSERT_TRUE(SaveSettings(s));
    RegistryKey key = Key();
    EXPECT_FALSE(key.ReadBytes("chart3D_3"));
    EXPECT_EQ(key.ReadBytes("chart3D_1"), std::vector<uint8_t>(1456, 1));
    EXPECT_EQ(key.ReadBytes("chart3D_4"), std::vector<uint8_t>(1459, 4));
}

TEST_F(SettingsTest, RecentFilesAreWrittenWithoutGaps) {
    SettingsSnapshot s;
    s.recentFiles = {"/l/a.log", "/l/b.log", "/l/c.log", "/l/d.log"};
    ASSERT_TRUE(SaveSettings(s));
    s.recentFiles = {"/l/a.log", "", "/l/c.log", ""}; // slot 2 empty
    ASSERT_TRUE(SaveSettings(s));
    EXPECT_EQ(ReadSettingText("lastlog1"), "/l/a.log");
    EXPECT_EQ(ReadSettingText("lastlog2"), "/l/c.log");
    // What a previous exit stored beyond the list must not return.
    EXPECT_EQ(LoadRecentFiles(), (std::array<std::string, 4>{"/l/a.log", "/l/c.log", "", ""}));

    // Reading stops at the first missing number.
    RegistryKey key = Key();
    key.DeleteValue("lastlog1");
    EXPECT_EQ(LoadRecentFiles(), (std::array<std::string, 4>{}));
}

TEST_F(SettingsTest, AnOverlongRecentFileIsLeftOutAndTheOthersSurviveTheNextExit) {
    SettingsSnapshot s;
    s.recentFiles = {"/l/a.log", "/l/b.log", "/l/c.log", ""};
    ASSERT_TRUE(SaveSettings(s));
    const std::string overlong = "/l/" + std::string(kPathBytesMax, 'x') + ".log";
    ASSERT_EQ(Key().WriteBinary("lastlog2", overlong.c_str(), uint32_t(overlong.size() + 1)), RegResult::Ok);
    s.recentFiles = LoadRecentFiles();
    EXPECT_EQ(s.recentFiles, (std::array<std::string, 4>{"/l/a.log", "", "/l/c.log", ""}));
    ASSERT_TRUE(SaveSettings(s));
    EXPECT_EQ(LoadRecentFiles(), (std::array<std::string, 4>{"/l/a.log", "/l/c.log", "", ""}));
}

namespace {
int g_renames = 0, g_killAt = 0;
void KillAtTheChosenRename() {
    if (++g_renames == g_killAt) raise(SIGKILL);
}
} // namespace

// The exit's folders and recent list go to disk together: an exit killed
// before each of its replacements of the key's file, or once it is through,
// leaves the old ones or the new ones, never a mix.
TEST_F(SettingsTest, FoldersAndRecentListSurviveAKilledExitWhole) {
    SettingsSnapshot before, after;
    before.recentFiles = {"/l/a.log", "/l/b.log", "/l/c.log", ""};
    before.logfiledir = "/l";
    before.gk32dir = "/g";
    after.recentFiles = {"/n/x.log", "/l/a.log", "", ""};
    after.logfiledir = "/n";
    after.gk32dir = "/h";
    auto read = [] {
        std::vector<std::string> v;
        for (const std::string& f : LoadRecentFiles()) v.push_back(f);
        v.push_back(ReadSettingText("logfiledir"));
        v.push_back(ReadSettingText("gk32dir"));
        return v;
    };
    auto expected = [](const SettingsSnapshot& s) {
        std::vector<std::string> v(s.recentFiles.begin(), s.recentFiles.end());
        v.push_back(s.logfiledir);
        v.push_back(s.gk32dir);
        return v;
    };
    ASSERT_TRUE(SaveSettings(before));
    g_renames = 0;
    RegistryKey::SetBeforeRenameHookForTest(KillAtTheChosenRename);
    ASSERT_TRUE(SaveSettings(after));
    RegistryKey::SetBeforeRenameHookForTest(nullptr);
    const int renames = g_renames;
    ASSERT_EQ(read(), expected(after));

    for (int killAt = 1; killAt <= renames + 1; ++killAt) {
        SCOPED_TRACE("killed at replacement " + std::to_string(killAt));
        ASSERT_TRUE(SaveSettings(before));
        const pid_t pid = tqtest::ForkEndingWithParent();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            g_renames = 0;
            g_killAt = killAt;
            RegistryKey::SetBeforeRenameHookForTest(KillAtTheChosenRename);
            SaveSettings(after);
            raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::vector<std::string> got = read();
        EXPECT_TRUE(got == expected(before) || got == expected(after)) << got[0] << " " << got[4];
    }
}

// Every value the exit stores goes to disk in one replacement of the key's
// file: killed before it or once it is through, the next start reads the
// whole set of the run before or the whole new one. An exit that changed
// nothing leaves the key's file as it was (same file, same time).
TEST_F(SettingsTest, TheExitStoresItsWholeSetInOneStepAndNothingWhenUnchanged) {
    using Image = std::map<std::string, std::vector<uint8_t>>;
    SettingsSnapshot before, after;
    before.selectedDevice = 0;  // COM1
    before.autoconnect = 1;
    before.documentRatio = 14.7f;
    before.chartRecords[1] = std::vector<uint8_t>(1456, 2);
    before.logfiledir = "/l";
    before.recentFiles = {"/l/a.log", "/l/b.log", "", ""};
    after.selectedDevice = -56;  // the USB adapter, -55
    after.autoconnect = 0;
    after.documentRatio = 0;
    after.afrMultiplier = 6.4f;
    after.autoafr = 0;
    after.preferenceCalc = 1;
    after.extendedLambda = 1;
    after.noFullscreen = 0;
    after.chartRecords[0] = std::vector<uint8_t>(1456, 1);
    after.logfiledir = "/n";
    after.gk32dir = "/g";
    after.recentFiles = {"/n/x.log", "", "", ""};
    auto text = [](const char* t) { return std::vector<uint8_t>(t, t + std::strlen(t) + 1); };
    // By hand: int32 and float32 little-endian, autoconnect one byte, texts with their NUL.
    const Image old = {{"default_ser_port", {1, 0, 0, 0}}, {"autoconnect", {1}},
                       {"fafrmult", {0x33, 0x33, 0x6B, 0x41}},  // 14.7f = 0x416B3333
                       {"autoafr", {1, 0, 0, 0}}, {"PreferenceCalc", {0, 0, 0, 0}},
                       {"extendedLambda", {0, 0, 0, 0}}, {"Nofullscreen", {1, 0, 0, 0}},
                       {"chart3D_2", std::vector<uint8_t>(1456, 2)}, {"logfiledir", text("/l")},
                       {"lastlog1", text("/l/a.log")}, {"lastlog2", text("/l/b.log")}};
    const Image now = {{"default_ser_port", {0xC9, 0xFF, 0xFF, 0xFF}},  // -55
                       {"autoconnect", {0}},
                       {"fafrmult", {0xCD, 0xCC, 0xCC, 0x40}},  // 6.4f = 0x40CCCCCD
                       {"autoafr", {0, 0, 0, 0}}, {"PreferenceCalc", {1, 0, 0, 0}},
                       {"extendedLambda", {1, 0, 0, 0}}, {"Nofullscreen", {0, 0, 0, 0}},
                       {"chart3D_1", std::vector<uint8_t>(1456, 1)}, {"logfiledir", text("/n")},
                       {"gk32dir", text("/g")}, {"lastlog1", text("/n/x.log")}};
    auto image = [this] {
        Image got;
        RegistryKey key = Key();
        for (const RegValueInfo& v : key.Values()) got[v.name] = *key.ReadBytes(v.name);
        return got;
    };
    auto restore = [&] {
        RegistryKey::DeleteKey(SettingsKeyName());
        ASSERT_TRUE(SaveSettings(before));
        ASSERT_EQ(image(), old);
    };
    int replacements = 0;
    ASSERT_NO_FATAL_FAILURE(tqtest::KillStoreAtEachStep(
        restore, [&] { SaveSettings(after); },
        [&] {
            const Image got = image();
            EXPECT_TRUE(got == old || got == now) << got.size() << " values";
        },
        &replacements));
    EXPECT_EQ(replacements, 1);

    ASSERT_TRUE(SaveSettings(after));
    EXPECT_EQ(image(), now);
    const std::string file = RegistryKey::KeyFilePath(SettingsKeyName());
    struct stat was {}, is {};
    ASSERT_EQ(stat(file.c_str(), &was), 0);
    ASSERT_TRUE(SaveSettings(after));
    ASSERT_EQ(stat(file.c_str(), &is), 0);
    EXPECT_EQ(is.st_ino, was.st_ino);
    EXPECT_EQ(is.st_mtim.tv_sec, was.st_mtim.tv_sec);
    EXPECT_EQ(is.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
}

// Paths are kept as the file system spells them, as long as it takes them;
// what older versions stored in Windows-1252 still opens the file it names.
TEST_F(SettingsTest, StoredPathsOfAnyScriptAndOldWindows1252OnesComeBack) {
    std::string japanese = m_dir + "/";
    for (int i = 0; i < 100; ++i) japanese += "\xE6\x97\xA5";  // 100 characters, 300 bytes
    japanese += ".log";
    const std::string laeufe = m_dir + "/L\xC3\xA4ufe";
    SettingsSnapshot s;
    s.recentFiles = {japanese, laeufe + "/\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82.log", "", ""};
    s.logfiledir = laeufe;
    ASSERT_TRUE(SaveSettings(s));
    EXPECT_EQ(LoadRecentFiles(), s.recentFiles);
    EXPECT_EQ(InitLogFolders(m_dir).logDir, laeufe);

    // An old entry: the file the old version wrote under these bytes is there...
    const std::string oldBytes = m_dir + "/Pr\xFC" "fstand 1.log";
    { FILE* f = fopen(oldBytes.c_str(), "w"); ASSERT_NE(f, nullptr); fclose(f); }
    WriteSettingText("lastlog1", oldBytes);
    // ...or it is not, and the name meant is the UTF-8 one.
    WriteSettingText("lastlog2", m_dir + "/L\xE4ufe/Pr\xFC" "fstand 2.log");
    WriteSettingText("logfiledir", m_dir + "/L\xE4ufe");
    const std::array<std::string, 4> files = LoadRecentFiles();
    EXPECT_EQ(files[0], oldBytes);
    EXPECT_EQ(files[1], laeufe + "/Pr\xC3\xBC" "fstand 2.log");
    EXPECT_EQ(InitLogFolders(m_dir).logDir, laeufe);
}

TEST_F(SettingsTest, AddRecentFileKeepsExistingLogsNewestFirst) {
    auto touch = [&](const std::string& name) {
        FILE* f = fopen((m_dir + "/" + name).c_str(), "w");
        EXPECT_NE(f, nullptr);
        if (f) fclose(f);
        return m_dir + "/" + name;
    };
    const std::string a = touch("a.log"), b = touch("b.log"), c = touch("c.log"), d = touch("d.log"),
                      e = touch("e.LOG"), upper = touch("A.log"), dif = touch("x.dif");
    ASSERT_EQ(mkdir((m_dir + "/folder.log").c_str(), 0755), 0);
    using List = std::array<std::string, 4>;

    // A new log goes first and pushes the last slot out.
    List files = {a, b, c, d};
    AddRecentFile(files, &e);
    EXPECT_EQ(files, (List{e, a, b, c}));
    // One already listed moves up from its slot; nothing drops out.
    files = {a, b, c, d};
    AddRecentFile(files, &b);
    EXPECT_EQ(files, (List{b, a, c, d}));
    // Not a log: the list stays exactly as it was, gone files included.
    files = {a, m_dir + "/gone.log", "", c};
    AddRecentFile(files, &dif);
    EXPECT_EQ(files, (List{a, m_dir + "/gone.log", "", c}));
    // Without a path only the clean-up runs: missing files, folders and later
    // duplicates (any case) go, the rest close up.
    files = {m_dir + "/gone.log", a, m_dir + "/folder.log", upper};
    AddRecentFile(files, nullptr);
    EXPECT_EQ(files, (List{a, "", "", ""}));
    files = {c, a, c, b};
    AddRecentFile(files, nullptr);
    EXPECT_EQ(files, (List{c, a, b, ""}));
}

TEST_F(SettingsTest, LogFolderChoice) {
    RegistryKey key;
    ASSERT_TRUE(key.Create(SettingsKeyName()));
    { FILE* f = fopen((m_dir + "/file").c_str(), "w"); ASSERT_NE(f, nullptr); fclose(f); }
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> existing;
        std::string expect;
    };
    const std::string p = m_dir + "/prog";
    setenv("XDG_DATA_HOME", (m_dir + "/data").c_str(), 1);
    const std::string data = m_dir + "/data/quellarczivizididev";
    const Case cases[] = {
        // A portable copy keeps its log folders beside itself...
        {"Log Files exists", p + "1", {"Log Files", "VQ1 Log Files"}, p + "1/Log Files"},
        {"only VQ1 Log Files", p + "2", {"VQ1 Log Files"}, p + "2/VQ1 Log Files"},
        // ...any other program's go to the user's data folder.
        {"neither: created in the data folder", p + "3", {}, data + "/Log Files"},
        {"program folder unusable", m_dir + "/file", {}, data + "/Log Files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& d : c.existing) ASSERT_EQ(system(("mkdir -p '" + c.program + "/" + d + "'").c_str()), 0);
        if (c.program != m_dir + "/file") {
            ASSERT_EQ(system(("mkdir -p '" + c.program + "'").c_str()), 0);
        }
        EXPECT_EQ(InitLogFolders(c.program).logDir, c.expect);
        EXPECT_TRUE(IsDir(c.expect));
    }
    EXPECT_FALSE(IsDir(p + "3/Log Files"));
    unsetenv("XDG_DATA_HOME");
    WriteSettingText("logfiledir", "/stored/logs");
    WriteSettingText("gk32dir", "/stored/q32");
    LogFolders f = InitLogFolders(p + "1");
    EXPECT_EQ(f.logDir, "/stored/logs");
    EXPECT_EQ(f.gk32dir, "/stored/q32");
}

TEST_F(SettingsTest, LegacyMeterKeyIsReadOnly) {
    RegistryKey legacy;
    ASSERT_TRUE(legacy.Create(LegacyMeterKeyName()));
    const uint8_t afr[2] = {147, 0};
    legacy.WriteBinary("afrmult", afr, 2);
    legacy.WriteBinary("Input 0", std::vector<uint8_t>(8416, 7).data(), 8416);
    uint8_t got[2] = {};
    EXPECT_EQ(ReadLegacyMeterSetting(got, 2, "afrmult"), 1);
    EXPECT_EQ(got[0], 147);
    EXPECT_EQ(ReadLegacyMeterBytes("Input 0", 8416)->size(), 8416u);
    EXPECT_FALSE(ReadLegacyMeterBytes("Input 0", 8415)); // larger than the caller allows
    EXPECT_EQ(ReadSetting(got, 2, "afrmult"), 0);        // not a value of the settings key
}

} // namespace
