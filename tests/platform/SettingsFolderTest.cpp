/*
 * Checks where settings and data folders resolve. By default they go to a subfolder of
 * XDG_DATA_HOME. The program's own folder is used only when it already holds one of the listed
 * folders. An earlier version's settings folder stays in use, and an environment variable
 * overrides everything. The fixture keeps both environment variables and a temporary folder as
 * shared state; it resets them around each test so no test reads the real user's folders.
 */
#include "platform/SettingsFolder.h"

#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tq;

namespace {

// stat follows symlinks; a missing path or a non-directory gives false.
bool IsDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class SettingsFolderTest : public ::testing::Test {
protected:
    // Clears the override left by an earlier test and points the user data folder into the
    // temporary folder.
    void SetUp() override {
        unsetenv("TRAKMERE_SETTINGS_DIR");
        setenv("XDG_DATA_HOME", (m_dir + "/data").c_str(), 1);
    }
    void TearDown() override {
        // Gives the read-only folder its permissions back; in tests that never made it, chmod just
        // fails.
        chmod((m_dir + "/ro").c_str(), 0755);
        unsetenv("TRAKMERE_SETTINGS_DIR");
        unsetenv("XDG_DATA_HOME");
    }
    // Members are initialised in declaration order, so m_tmp must stay above m_dir, which reads
    // its path.
    tqtest::TempDir m_tmp{"tqset"};
    const std::string m_dir = m_tmp.path();
};

TEST_F(SettingsFolderTest, UserDataFolderUnlessBesideTheProgramIsAPortableCopy) {
    // A writable program folder is not written into: an installed program's
    // files go to the user's data folder.
    ASSERT_TRUE(MakeFolders(m_dir + "/bin"));
    EXPECT_EQ(DataFolder(m_dir + "/bin"), m_dir + "/data/quellarczivizididev");
    EXPECT_EQ(ResolveSettingsFolder(m_dir + "/bin"), m_dir + "/data/quellarczivizididev/TQSettings");
    // Resolving never creates a settings folder inside a program folder that is not a portable
    // copy.
    EXPECT_FALSE(IsDir(m_dir + "/bin/TQSettings"));
    // A copy that already keeps its files beside itself goes on doing so.
    for (const char* held : {"TQSettings", "Log Files", "Device Settings"}) {
        // The program folder is made to contain the held folder, e.g. portable/Log Files/Log
        // Files; any one of the three names marks it portable.
        const std::string bin = m_dir + "/portable/" + held;
        ASSERT_TRUE(MakeFolders(bin + "/" + held));
        EXPECT_EQ(DataFolder(bin), bin) << held;
        EXPECT_EQ(ResolveSettingsFolder(bin), bin + "/TQSettings") << held;
    }
}

TEST_F(SettingsFolderTest, SettingsOfAnEarlierVersionStayInUse) {
    ASSERT_TRUE(MakeFolders(m_dir + "/data/Trakmere3/TQSettings"));
    EXPECT_EQ(ResolveSettingsFolder(m_dir + "/bin"), m_dir + "/data/Trakmere3/TQSettings");
    // Once the current version's folder exists, it wins over the earlier one.
    ASSERT_TRUE(MakeFolders(m_dir + "/data/quellarczivizididev/TQSettings"));
    EXPECT_EQ(ResolveSettingsFolder(m_dir + "/bin"), m_dir + "/data/quellarczivizididev/TQSettings");
}

TEST_F(SettingsFolderTest, UserDataFolderWhenTheProgramFolderCannotBeWritten) {
    // A program folder below a plain file can never take a settings folder;
    // a read-only folder only stops users other than root.
    { FILE* f = fopen((m_dir + "/file").c_str(), "w"); ASSERT_NE(f, nullptr); fclose(f); }
    std::vector<std::string> folders = {m_dir + "/file/bin"};
    ASSERT_TRUE(MakeFolders(m_dir + "/ro"));
    ASSERT_EQ(chmod((m_dir + "/ro").c_str(), 0555), 0);
    // root ignores permission bits, so for root the read-only folder could still be written and is
    // left out.
    if (geteuid() != 0) folders.push_back(m_dir + "/ro");
    for (const std::string& folder : folders) {
        EXPECT_EQ(ResolveSettingsFolder(folder), m_dir + "/data/quellarczivizididev/TQSettings") << folder;
        EXPECT_FALSE(IsDir(folder + "/TQSettings"));
    }
    // The fallback creates the settings folder under the user data folder.
    EXPECT_TRUE(IsDir(m_dir + "/data/quellarczivizididev/TQSettings"));
}

TEST_F(SettingsFolderTest, EnvironmentOverrides) {
    setenv("TRAKMERE_SETTINGS_DIR", (m_dir + "/over/ride").c_str(), 1);
    EXPECT_EQ(ResolveSettingsFolder(m_dir), m_dir + "/over/ride");
    EXPECT_TRUE(IsDir(m_dir + "/over/ride"));
    // The override path is used exactly as given and created, and the program folder is left
    // alone.
    EXPECT_FALSE(IsDir(m_dir + "/TQSettings"));
}

TEST_F(SettingsFolderTest, ProgramFolderIsThisTestsFolder) {
    std::string folder = ProgramFolder();
    // The resolved folder must hold this test binary as an executable file.
    EXPECT_EQ(access((folder + "/test_platform_services").c_str(), X_OK), 0) << folder;
}

} // namespace
