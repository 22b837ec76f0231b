#pragma once
// A store into the registry killed at each of its steps: before each
// replacement of a key's file, and once it is through. The store runs in a
// forked child that is killed there; the parent then reads what the next
// start would find. Use with ASSERT_NO_FATAL_FAILURE.

#include "platform/RegistryKey.h"
#include "testsupport/ParentBound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tqtest {

inline std::atomic<int> g_storeRenames{0}, g_storeKillAt{0};

inline void CountStoreRename() {
    if (++g_storeRenames == g_storeKillAt.load()) raise(SIGKILL);
}

// How many times `store` replaces a key's file, counted on one whole run
// after `restore`; then, for each step, `restore`, the store killed at that
// step, and `check` (which asserts the old state or the new, whole). The
// count goes to *replacements.
inline void KillStoreAtEachStep(const std::function<void()>& restore, const std::function<void()>& store,
                                const std::function<void()>& check, int* replacements) {
    restore();
    g_storeRenames = 0;
    g_storeKillAt = 0;
    tq::RegistryKey::SetBeforeRenameHookForTest(CountStoreRename);
    store();
    tq::RegistryKey::SetBeforeRenameHookForTest(nullptr);
    *replacements = g_storeRenames.load();
    for (int killAt = 1; killAt <= *replacements + 1; ++killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        restore();
        const pid_t pid = ForkEndingWithParent();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            g_storeRenames = 0;
            g_storeKillAt = killAt;
            tq::RegistryKey::SetBeforeRenameHookForTest(CountStoreRename);
            store();
            raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Killed where it was meant to be, not ended by anything else.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        check();
    }
}

} // namespace tqtest
