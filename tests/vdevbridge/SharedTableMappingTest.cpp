#include "vdevbridge/SharedTableMapping.h"

#include "platform/RuntimeFolder.h"
#include "testsupport/ParentBound.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <vector>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vdev;

namespace {

// Each mapping in one process has its own lock file description, so they
// behave towards each other like mappings of different processes.
class SharedTableMappingTest : public ::testing::Test {
protected:
    std::string name = "aetherhub-maptest-" + std::to_string(getpid());
    std::string base = tq::RuntimeFolder() + "/" + name;  // the lock files without their endings
    void TearDown() override {
        shm_unlink(("/" + name).c_str());
        unlink((base + ".lock").c_str());
        unlink((base + ".guard").c_str());
    }
};

TEST_F(SharedTableMappingTest, FirstMapperStartsEmptyAndTheLastOneTakesTheTableAway) {
    SharedTableMapping first, second;
    ASSERT_TRUE(first.Open(name)) << first.Error();
    EXPECT_TRUE(first.WasFirst());
    first.Table()->channelCount = 5;
    ASSERT_TRUE(second.Open(name)) << second.Error();
    EXPECT_FALSE(second.WasFirst());
    EXPECT_EQ(second.Table()->channelCount.load(), 5);

    first.Close();
    EXPECT_EQ(second.Table()->channelCount.load(), 5);
    second.Close();

    SharedTableMapping later;
    ASSERT_TRUE(later.Open(name));
    EXPECT_TRUE(later.WasFirst());
    EXPECT_EQ(later.Table()->channelCount.load(), 0);
}

TEST_F(SharedTableMappingTest, WhatAKilledMapperLeftIsClearedByTheNextFirstMapper) {
    pid_t child = tqtest::ForkEndingWithParent();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SharedTableMapping m;
        if (!m.Open(name)) _exit(2);
        m.Table()->channelCount = 7;
        m.Table()->hostAttached = 1;
        _exit(0);  // no close: as if killed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    SharedTableMapping m;
    ASSERT_TRUE(m.Open(name)) << m.Error();
    EXPECT_TRUE(m.WasFirst());
    EXPECT_EQ(m.Table()->channelCount.load(), 0);
    EXPECT_EQ(m.Table()->hostAttached.load(), 0);
}

TEST_F(SharedTableMappingTest, NamesThatAreNotPlainAreRefused) {
    SharedTableMapping m;
    EXPECT_FALSE(m.Open("../etc"));
    EXPECT_FALSE(m.Open(""));
    EXPECT_EQ(m.Table(), nullptr);
}

// Someone deletes the lock file while a client keeps publishing: each later
// opener has the lock file to itself, yet the client still maps the table, so
// nobody clears it and it stays mapped (a truncated page kills the client
// with SIGBUS).
TEST_F(SharedTableMappingTest, ADeletedLockFileNeverTruncatesALiveTable) {
    SharedTableMapping holder;
    ASSERT_TRUE(holder.Open(name)) << holder.Error();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Killed and reaped however the test ends.
    struct Client {
        pid_t pid = tqtest::ForkEndingWithParent();
        int Kill() {
            int status = 0;
            if (pid > 0 && kill(pid, SIGKILL) == 0 && waitpid(pid, &status, 0) == pid) pid = -1;
            return status;
        }
        ~Client() { Kill(); }
    } client;
    ASSERT_GE(client.pid, 0);
    if (client.pid == 0) {
        SharedTableMapping m;
        if (!m.Open(name)) _exit(2);
        (void)!write(ready[1], "r", 1);
        for (int32_t i = 0;; ++i) {
            m.Table()->channelCount.store(i & 15);
            m.Table()->records[30][231] = uint8_t(i);
        }
    }
    char r = 0;
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    close(ready[0]);
    close(ready[1]);
    const std::string lock = base + ".lock";
    std::vector<std::unique_ptr<SharedTableMapping>> openers;
    for (int i = 0; i < 200; ++i) {
        unlink(lock.c_str());
        openers.push_back(std::make_unique<SharedTableMapping>());
        ASSERT_TRUE(openers.back()->Open(name)) << openers.back()->Error();
        EXPECT_FALSE(openers.back()->WasFirst());
    }
    const int status = client.Kill();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL) << "the client died of signal " << WTERMSIG(status);
}

// The lock file deleted while another process uses the table in one of the
// ways a process can: an opener that then comes and goes must neither clear
// the table nor remove it, whichever way the other one uses it. A process
// that died leaves a table the next opener starts afresh.
TEST_F(SharedTableMappingTest, ADeletedLockFileLeavesTheTableToEveryProcessThatUsesIt) {
    enum class State { MapsOnly, HostAttached, HoldsControl, Died };
    struct Case {
        const char* what;
        State state;
    };
    const Case cases[] = {
        {"maps the table only", State::MapsOnly},
        {"attached as host", State::HostAttached},
        {"holds a control", State::HoldsControl},
        {"died while mapping", State::Died},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = tqtest::ForkEndingWithParent();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SharedTableMapping m;
            if (!m.Open(name)) _exit(2);
            ChannelTableAccess access(m.Table(), int32_t(getpid()));
            if (c.state == State::HostAttached) access.OpenHost();
            if (c.state == State::HoldsControl) access.AttachSharedTable();
            m.Table()->channelCount = 7;
            (void)!write(ready[1], "r", 1);
            if (c.state == State::Died) _exit(0);  // no close: as if killed
            for (;;) pause();
        }
        char r = 0;
        ASSERT_EQ(read(ready[0], &r, 1), 1);
        close(ready[0]);
        close(ready[1]);
        const bool died = c.state == State::Died;
        if (died) ASSERT_EQ(waitpid(child, nullptr, 0), child);

        unlink((base + ".lock").c_str());
        {
            SharedTableMapping passing;
            ASSERT_TRUE(passing.Open(name)) << passing.Error();
            EXPECT_EQ(passing.WasFirst(), died);
            EXPECT_EQ(passing.Table()->channelCount.load(), died ? 0 : 7);
        }
        const int fd = shm_open(("/" + name).c_str(), O_RDWR, 0);
        EXPECT_EQ(fd >= 0, !died) << "the table is removed only when nobody uses it";
        if (fd >= 0) close(fd);
        if (!died) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
}

// Files of the table that another user made first are not used: the table
// then fails to open (and the process says so and works alone).
TEST_F(SharedTableMappingTest, FilesAnotherUserMadeAreRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to hand files to another user";
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const uid_t other = 65534;
    const std::vector<Case> cases = {
        {"guard", [&] { close(open((base + ".guard").c_str(), O_CREAT | O_RDWR, 0666)); chown((base + ".guard").c_str(), other, other); }},
        {"lock", [&] { close(open((base + ".lock").c_str(), O_CREAT | O_RDWR, 0666)); chown((base + ".lock").c_str(), other, other); }},
        {"shared memory", [&] {
             int fd = shm_open(("/" + name).c_str(), O_CREAT | O_RDWR, 0666);
             EXPECT_EQ(fchown(fd, other, other), 0);
             close(fd);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        c.plant();
        SharedTableMapping m;
        EXPECT_FALSE(m.Open(name));
        EXPECT_EQ(m.Table(), nullptr);
        EXPECT_EQ(m.Error().rfind(c.what, 0), 0u) << m.Error();
    }
}

} // namespace
