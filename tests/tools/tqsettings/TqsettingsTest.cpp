// The tqsettings program: what it writes, and what it refuses without
// touching the store.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "platform/RegistryKey.h"
#include "testsupport/ParentBound.h"
#include "testsupport/TempDir.h"

namespace {

// Runs the tqsettings binary in a forked child with these arguments and returns its exit status.
// It returns -1 if the fork or the wait fails, or if the child did not exit normally (for example,
// it was killed by a signal). If execv itself fails, the child exits with 127, which keeps that
// case apart from the tool's own codes.
int RunTool(const std::vector<std::string>& args) {
    pid_t pid = tqtest::ForkEndingWithParent();
    if (pid == 0) {
        // argv[0] is the program name, and the remaining pointers come from the caller's strings.
        // Those strings are still alive when execv runs, so the pointers stay valid. execv also
        // needs the nullptr that ends the list.
        std::vector<char*> argv{const_cast<char*>("tqsettings")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TQSETTINGS_PROGRAM, argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct TqsettingsTest : ::testing::Test {
    tqtest::TempDir store{"tqsettingstool"};
    // Points the settings store at this fixture's own temporary directory before the tool runs.
    // TearDown removes the variable so it does not reach later tests.
    void SetUp() override { setenv("TRAKMERE_REGISTRY_DIR", store.path().c_str(), 1); }
    void TearDown() override { unsetenv("TRAKMERE_REGISTRY_DIR"); }
};

TEST_F(TqsettingsTest, WritesEachType) {
    ASSERT_EQ(RunTool({"default_ser_port", "int", "-55"}), 0);
    ASSERT_EQ(RunTool({"autoconnect", "byte", "255"}), 0);
    ASSERT_EQ(RunTool({"logfiledir", "text", "/data/logs"}), 0);
    // The values are read back through the settings library rather than the tool, so the test
    // checks that the tool writes where the library looks. It also checks that a negative int
    // survives and that a byte takes its top value, 255.
    EXPECT_EQ(tq::ReadSettingInt("default_ser_port", 0), -55);
    EXPECT_EQ(tq::ReadSettingByte("autoconnect", 0), 255);
    EXPECT_EQ(tq::ReadSettingText("logfiledir"), "/data/logs");
}

TEST_F(TqsettingsTest, RefusesWhatItCannotStoreAndWritesNothing) {
    const std::vector<std::vector<std::string>> refused = {
        {"autoconnect", "byte", "yes"},       // not a number: was stored as 0
        {"autoconnect", "byte", "256"},       // was cut to 0
        {"autoconnect", "byte", "-1"},
        {"default_ser_port", "int", "12abc"}, // was stored as 12
        {"default_ser_port", "int", "4294967296"},
        {"default_ser_port", "word", "1"},
        {"default_ser_port", "int"},
    };
    for (const auto& args : refused) {
        std::string line;
        for (const std::string& a : args) line += a + " ";
        // 2 is the exit code each refused argument list must give. The arguments joined into one
        // line are printed on failure to show which case broke.
        EXPECT_EQ(RunTool(args), 2) << line;
    }
    // The settings key must not exist after all the refusals, so none of the runs created the
    // store.
    EXPECT_FALSE(tq::RegistryKey::KeyExists(tq::SettingsKeyName()));
}

} // namespace
