// The stored channel set against a writer killed at each step of its store:
// whatever moved, the next read has the whole old set or the whole new one.
#include "InputStore.h"

#include "platform/RegistryKey.h"
#include "testsupport/ParentBound.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace znx;

namespace {

// A device channel whose source report carries the given serial; the cases reuse serials 11 and 22
// so that two channels (ids 6 and 7) share one device, and all of them use type 9.
StoredInput Device(const char* name, uint32_t serial, int id)
{
    StoredInput in;
    SetFixedText(in.description.name, name);
    in.description.id = id;
    in.description.kind = kKindVoltage;
    in.description.steps = 1024;
    in.description.rangeMax = 5.0f;
    InputSource s;
    s.serial = serial;
    s.type = 9;
    s.accessory = 255;
    s.mode = 0x10;
    s.flags = kSerialCounts;
    in.source = s;
    return in;
}

// A computed channel of kind kKindMath with a formula and no source, so its image is the record
// bytes alone.
StoredInput Computed(const char* name, int id, const char* formula)
{
    StoredInput in;
    SetFixedText(in.description.name, name);
    in.description.id = id;
    in.description.kind = kKindMath;
    in.formula = formula;
    return in;
}

// A set as the next start reads it: each record's bytes with its report's.
using SetImage = std::vector<std::vector<uint8_t>>;

// Sets are compared through their encoded bytes, so any field that differs, the source report
// included, makes two images unequal; record order counts too, which the swap case depends on.
SetImage Image(const std::vector<StoredInput>& set)
{
    SetImage out;
    for (const StoredInput& in : set) {
        std::vector<uint8_t> bytes = EncodeStoredInput(in);
        if (in.source) {
            const std::vector<uint8_t> s = EncodeInputSource(*in.source);
            bytes.insert(bytes.end(), s.begin(), s.end());
        }
        out.push_back(std::move(bytes));
    }
    return out;
}

// Reads the store back as a fresh start would; one record that fails to load replaces the whole
// image, so a half-written store can never pass as either set.
SetImage ImageOfStore()
{
    std::vector<StoredInput> set;
    for (const StoredRecord& r : LoadStoredInputs()) {
        if (!r.valid) return {{0xBA, 0xD0}}; // matches neither set
        set.push_back(r.input);
    }
    return Image(set);
}

// Both counters are reset before each counted store; a forked child sets its own copies, which
// leaves the parent's g_renames at the count from the measuring pass.
std::atomic<int> g_renames{0};
std::atomic<int> g_killAt{0};

void CountRename()
{
    // Pre-increment makes the first rename count 1, so a g_killAt of 0 never matches and the store
    // runs to its end; with g_killAt n the process dies just before the nth rename.
    if (++g_renames == g_killAt) raise(SIGKILL);
}

class StoreKilledMidway : public ::testing::Test {
protected:
    // Points the registry under the test's temporary directory so saves touch nothing outside it.
    void SetUp() override { setenv("TRAKMERE_REGISTRY_DIR", (m_tmp / "store").c_str(), 1); }
    void TearDown() override
    {
        // Clears the hook so a failing test cannot leave renames counted or a kill armed for the
        // next one.
        tq::RegistryKey::SetBeforeRenameHookForTest(nullptr);
        unsetenv("TRAKMERE_REGISTRY_DIR");
    }
    void StartFrom(const std::vector<StoredInput>& old)
    {
        // Wipes the previous run's store so each run starts from exactly the old set, confirmed by
        // reading it back.
        std::filesystem::remove_all(m_tmp / "store");
        ASSERT_TRUE(SaveStoredInputs(old));
        ASSERT_EQ(ImageOfStore(), Image(old));
    }
    tqtest::TempDir m_tmp{"tqinputstore"};
};

TEST_F(StoreKilledMidway, NextReadHasTheWholeOldSetOrTheWholeNewOne)
{
    const StoredInput egt = Device("EGT", 11, 6), egt2 = Device("Input_2", 11, 7);
    const StoredInput boost = Device("Boost", 22, 6), boost2 = Device("DEV_3_Input_2", 22, 7);
    const StoredInput lambda = Device("Lambda", 5, 0);
    const StoredInput power = Computed("Power", 8, "[EGT]*2"), ratio = Computed("Ratio", 9, "[Boost]/2");
    struct Case {
        const char* what;
        std::vector<StoredInput> before, after;
    } cases[] = {
        {"two identical boxes swapped", {lambda, egt, egt2, boost, boost2}, {lambda, boost, boost2, egt, egt2}},
        {"a device added in front", {egt, egt2, power}, {lambda, egt, egt2, power}},
        {"a computed channel deleted", {egt, power, ratio, boost}, {egt, ratio, boost}},
        {"a device gone from in front", {lambda, egt, power}, {egt, power}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartFrom(c.before));
        // How many times the store replaces the key's file.
        g_renames = 0;
        g_killAt = 0;
        tq::RegistryKey::SetBeforeRenameHookForTest(CountRename);
        // Measuring pass: with no kill armed the save must succeed, take exactly one rename and
        // read back as the new set.
        ASSERT_TRUE(SaveStoredInputs(c.after));
        tq::RegistryKey::SetBeforeRenameHookForTest(nullptr);
        EXPECT_EQ(g_renames.load(), 1);
        EXPECT_EQ(ImageOfStore(), Image(c.after));

        // Killed before each replacement, and once the store is through.
        for (int killAt = 1; killAt <= g_renames + 1; ++killAt) {
            // With one rename, step 1 dies just before it and must leave the old set; step 2 never
            // fires, so the save completes and the child dies afterwards, and only the new set is
            // acceptable.
            SCOPED_TRACE("killed at step " + std::to_string(killAt));
            ASSERT_NO_FATAL_FAILURE(StartFrom(c.before));
            const pid_t pid = tqtest::ForkEndingWithParent();
            ASSERT_GE(pid, 0);
            // Child side of the fork: it arms the hook in its own memory, saves, and kills itself
            // if the hook has not already, so it never returns into the test framework.
            if (pid == 0) {
                g_renames = 0;
                g_killAt = killAt;
                tq::RegistryKey::SetBeforeRenameHookForTest(CountRename);
                SaveStoredInputs(c.after);
                raise(SIGKILL);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // Both ways out of the child end in SIGKILL, so any other exit means the child went
            // wrong.
            ASSERT_TRUE(WIFSIGNALED(status));
            const SetImage read = ImageOfStore();
            EXPECT_TRUE(read == Image(c.before) || read == Image(c.after)) << read.size() << " records";
            // g_renames is the parent's count from the measuring pass, so this picks out the run
            // killed after the store had finished.
            if (killAt > g_renames) {
                EXPECT_EQ(read, Image(c.after));
            }
        }
    }
}

// Storing the set it already holds leaves the key's file alone.
TEST_F(StoreKilledMidway, TheSameSetAgainWritesNothing)
{
    const std::vector<StoredInput> set = {Device("EGT", 11, 6), Computed("Power", 7, "[EGT]*2")};
    ASSERT_NO_FATAL_FAILURE(StartFrom(set));
    // A g_killAt of 0 only counts renames and never kills, as CountRename shows.
    g_renames = 0;
    g_killAt = 0;
    tq::RegistryKey::SetBeforeRenameHookForTest(CountRename);
    ASSERT_TRUE(SaveStoredInputs(set));
    EXPECT_EQ(g_renames.load(), 0);
}

} // namespace
