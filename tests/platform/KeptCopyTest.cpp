// A copy kept of a damaged file is whole or is not there under its kept
// name: the program may be killed (or the power fail) at any point of the
// copy, and the save that follows replaces the file it was kept for.
#include "platform/KeptCopy.h"

#include "testsupport/ParentBound.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace tq;

namespace {

KeepCopyStep g_killAt = KeepCopyStep::TempCreated;

void KillAtStep(KeepCopyStep step) {
    if (step == g_killAt) raise(SIGKILL);
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(KeptCopy, AKillAtAnyStepNeverLeavesAPartCopyUnderTheKeptName) {
    // More than one read of the copy loop, so a cut copy would be short.
    std::string bytes(3 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 4099);
    struct Case {
        KeepCopyStep step;
        bool fromMemory;   // KeepBytesAs rather than KeepCopyOf
        bool named;        // the copy has its kept name after the kill
    };
    const Case cases[] = {
        {KeepCopyStep::TempCreated, false, false}, {KeepCopyStep::BytesWritten, false, false},
        {KeepCopyStep::Flushed, false, false},     {KeepCopyStep::Named, false, true},
        {KeepCopyStep::BytesWritten, true, false}, {KeepCopyStep::Named, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.step) + (c.fromMemory ? 10 : 0));
        tqtest::TempDir dir("tqkept");
        const std::string log = dir / "Тест.log", kept = log + ".damaged";
        std::ofstream(log, std::ios::binary) << bytes;
        g_killAt = c.step;
        const pid_t pid = tqtest::ForkEndingWithParent();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SetKeepCopyHookForTest(KillAtStep);
            if (c.fromMemory) KeepBytesAs(std::vector<uint8_t>(bytes.begin(), bytes.end()), kept);
            else KeepCopyOf(log, kept);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(tqtest::FileBytes(log), bytes);
        EXPECT_EQ(std::filesystem::exists(kept), c.named);
        if (c.named) EXPECT_EQ(tqtest::FileBytes(kept), bytes);
        // What a kill before the name leaves is a temporary file, never a kept name.
        for (const std::string& n : Names(dir.path()))
            EXPECT_TRUE(n == "Тест.log" || n == "Тест.log.damaged" || n.rfind("Тест.log.damaged.part-", 0) == 0) << n;

        // The next copy takes the first free name and is whole.
        const std::string next = KeepCopyOf(log, kept);
        EXPECT_EQ(next, c.named ? kept + ".2" : kept);
        EXPECT_EQ(tqtest::FileBytes(next), bytes);
    }
}
