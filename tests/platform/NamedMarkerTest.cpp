#include "platform/NamedMarker.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace tq;

namespace {

class Marker : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("tq_marker_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Starts a process that takes the marker and holds it until killed.
    pid_t StartHolder(const char* name)
    {
        int pipeFd[2];
        EXPECT_EQ(::pipe(pipeFd), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            NamedMarker m(name);
            char ok = m.Create() == NamedMarker::Result::Created ? '1' : '0';
            (void)!::write(pipeFd[1], &ok, 1);
            for (;;) ::pause();
        }
        ::close(pipeFd[1]);
        char ok = 0;
        EXPECT_EQ(::read(pipeFd[0], &ok, 1), 1);
        ::close(pipeFd[0]);
        EXPECT_EQ(ok, '1');
        return pid;
    }
    std::filesystem::path dir;
};

} // namespace

TEST_F(Marker, HeldMarkerIsSeenUntilReleased)
{
    NamedMarker a("VQ-2 USB Semaphore"), b("VQ-2 USB Semaphore"), other("Trakmere2Semaphore");
    EXPECT_FALSE(NamedMarker::Exists("VQ-2 USB Semaphore"));
    ASSERT_EQ(a.Create(), NamedMarker::Result::Created);
    EXPECT_EQ(b.Create(), NamedMarker::Result::AlreadyExists);
    EXPECT_FALSE(b.IsHeld());
    EXPECT_EQ(other.Create(), NamedMarker::Result::Created);
    EXPECT_TRUE(NamedMarker::Exists("VQ-2 USB Semaphore"));
    a.Release();
    EXPECT_EQ(b.Create(), NamedMarker::Result::Created);
    EXPECT_EQ(NamedMarker::LockPath("VQ-2 USB Semaphore"), (dir / "VQ-2 USB Semaphore.lock").string());
}

TEST_F(Marker, OtherProcessHoldsAndAKilledHolderFreesIt)
{
    pid_t holder = StartHolder("VQ-2 USB Semaphore");
    NamedMarker mine("VQ-2 USB Semaphore");
    EXPECT_EQ(mine.Create(), NamedMarker::Result::AlreadyExists);
    ::kill(holder, SIGKILL);
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_EQ(mine.Create(), NamedMarker::Result::Created);
}

TEST_F(Marker, UnusableFolderFails)
{
    setenv("XDG_RUNTIME_DIR", "/nonexistent/runtime", 1);
    NamedMarker m("X");
    EXPECT_EQ(m.Create(), NamedMarker::Result::Failed);
}
