#include "vdevbridge/SharedTableMapping.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
    void TearDown() override {
        shm_unlink(("/" + name).c_str());
        const char* dir = std::getenv("XDG_RUNTIME_DIR");
        const std::string base = std::string(dir && *dir ? dir : "/tmp") + "/" + name;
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
    pid_t child = fork();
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

} // namespace
