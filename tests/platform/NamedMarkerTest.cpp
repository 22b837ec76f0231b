/*
 * Tests the named marker, a lock file per name in the runtime folder that only one holder can have
 * at a time. The fixture points XDG_RUNTIME_DIR at a folder of its own, where holders in this
 * process and in forked children compete for a name. Further tests check which folders
 * EnsurePrivateFolder accepts, the fallback folder used when the variable is unset, and a lock
 * file planted by another user.
 */
#include "platform/NamedMarker.h"
#include "platform/RuntimeFolder.h"
#include "testsupport/ParentBound.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

using namespace tq;

namespace {

class Marker : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs of the test from sharing a folder.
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
        pid_t pid = tqtest::ForkEndingWithParent();
        if (pid == 0) {
            NamedMarker m(name);
            char ok = m.Create() == NamedMarker::Result::Created ? '1' : '0';
            (void)!::write(pipeFd[1], &ok, 1);
            // The child keeps the marker until a signal ends it, and never returns into the test
            // body.
            for (;;) ::pause();
        }
        ::close(pipeFd[1]);
        char ok = 0;
        // Reading the byte also waits until the child has tried Create, so the caller only goes on
        // once the marker is held. The parent closes its copy of the write end first, so a child
        // that dies before writing makes read return 0 instead of blocking.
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
    // A second object in the same process is refused as well, and the refused object holds
    // nothing.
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
    // Once the holder has been killed and reaped without ever calling Release, the name can be
    // taken again.
    EXPECT_EQ(mine.Create(), NamedMarker::Result::Created);
}

TEST_F(Marker, UnusableFolderFails)
{
    setenv("XDG_RUNTIME_DIR", "/nonexistent/runtime", 1);
    NamedMarker m("X");
    EXPECT_EQ(m.Create(), NamedMarker::Result::Failed);
}

// Without $XDG_RUNTIME_DIR lock files go to a folder of the user's own, used
// only when nobody else can reach it.
TEST(RuntimeFolderTest, PrivateFolderIsMadeAndForeignOrOpenOnesAreRefused)
{
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("tq_rt_" + std::to_string(::getpid()));
    fs::create_directories(base);
    struct Case {
        const char* what;
        std::function<fs::path()> make;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"missing: made 0700", [&] { return base / "new"; }, true},
        {"open to others",
         [&] {
             fs::create_directory(base / "open");
             fs::permissions(base / "open", fs::perms::all);
             return base / "open";
         },
         false},
        {"a link to a private folder",
         [&] {
             fs::create_directory(base / "real");
             fs::permissions(base / "real", fs::perms::owner_all);
             fs::create_directory_symlink(base / "real", base / "link");
             return base / "link";
         },
         false},
        {"a file", [&] { std::ofstream(base / "file") << "x"; return base / "file"; }, false},
        {"another user's",
         [&] {
             fs::create_directory(base / "theirs");
             fs::permissions(base / "theirs", fs::perms::owner_all);
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown((base / "theirs").c_str(), 65534, 65534), 0);
             }
             return base / "theirs";
         },
         ::geteuid() != 0},  // only root can hand a folder to someone else here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = c.make();
        std::string why;
        EXPECT_EQ(EnsurePrivateFolder(p.string(), &why), c.accepted) << why;
        if (c.accepted) {
            // An accepted folder ends up with exactly owner read, write and execute, and nothing
            // for anyone else.
            EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_all);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
    fs::remove_all(base);

    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    unsetenv("XDG_RUNTIME_DIR");
    // With the variable unset, the runtime folder is a folder under /tmp named with the effective
    // user id.
    const std::string fallback = "/tmp/quellarczivizididev-" + std::to_string(::geteuid());
    const bool there = fs::exists(fallback);
    EXPECT_EQ(RuntimeFolder(), fallback);
    // The shared temporary folder keeps nothing of the test's own.
    if (!there) fs::remove(fallback);
    if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// A lock file someone else planted neither stands for a holder nor is used.
TEST_F(Marker, ForeignLockFileIsNotTaken)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a file to another user";
    const std::string path = NamedMarker::LockPath("Planted");
    std::ofstream(path) << "";
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    NamedMarker m("Planted");
    // A planted file gives Failed rather than AlreadyExists, so it is not taken for a live holder.
    EXPECT_EQ(m.Create(), NamedMarker::Result::Failed);
    EXPECT_FALSE(m.IsHeld());
}
