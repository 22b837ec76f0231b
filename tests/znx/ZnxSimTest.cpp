// The library against the simulated chain on a pseudo-terminal and on TCP.

#include "ReadCalls.h"
#include "SimChain.h"
#include "SimProcess.h"

#include "znx/znx.h"

#include "platform/RegistryKey.h"
#include "testsupport/Deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace znxsim;

namespace {

// Reads frames until `count` arrived or the attempts run out; checks each
// against what the simulator sends for the sequence number slot 1 carries.
int ReadCheckedFrames(int count, int attempts, const SimChain& chain)
{
    int good = 0;
    for (int i = 0; i < attempts && good < count; ++i) {
        ZnxSampleFrame f;
        if (ZnxReadFrame(&f) != 0) continue;
        uint32_t seq = uint32_t(f.slots[1].value);
        for (int s = 0; s < chain.readings(); ++s) {
            bool mixture = s == 0 && chain.hasMixture();
            EXPECT_EQ(f.slots[s].value, SimChain::Value(seq, s, mixture)) << "slot " << s;
        }
        EXPECT_EQ(f.afrTimes10, SimChain::kAfrTimes10);
        ++good;
    }
    return good;
}

class SimOnPty : public ::testing::Test {
protected:
    void Start(std::vector<std::string> args = {})
    {
        ASSERT_TRUE(sim.Start(ZNXSIM_PATH, args));
        setenv("TRAKMERE_COMPORTS", ("3=" + sim.ptyPath()).c_str(), 1);
        ASSERT_EQ(ZnxOpen(3, ZNX_MODE_STREAM), 0);
    }
    void TearDown() override
    {
        ZnxClose();
        sim.Stop();
        unsetenv("TRAKMERE_COMPORTS");
    }
    SimProcess sim;
    SimChain chain;
};

} // namespace

TEST_F(SimOnPty, StreamsTheChainAndDescribesIt)
{
    Start();
    ASSERT_EQ(ZnxQueryChain(1, 0), 0);
    int n = 0;
    ASSERT_EQ(ZnxGetInputCount(0, &n), 0);
    EXPECT_EQ(n, chain.readings());
    EXPECT_EQ(ReadCheckedFrames(10, 40, chain), 10);
    EXPECT_EQ(ZnxIsDirectDevice(), 0);
}

// A chain that describes itself late (a busy host, a slow adapter) is still
// described, and the frames that came meanwhile are kept.
TEST_F(SimOnPty, ALateDescriptionStillDescribesTheChain)
{
    Start({"--slow", "700"});
    ASSERT_EQ(ZnxQueryChain(1, 0), 0);
    int n = 0;
    ASSERT_EQ(ZnxGetInputCount(0, &n), 0);
    EXPECT_EQ(n, chain.readings());
    EXPECT_EQ(ReadCheckedFrames(5, 20, chain), 5);
}

TEST_F(SimOnPty, SwitchesBecomeBitInputsAndTheAnalogInputsCloseUp)
{
    Start({"--bits", "2"});
    ASSERT_EQ(ZnxQueryChain(1, 0), 0);
    int n = 0;
    ASSERT_EQ(ZnxGetInputCount(0, &n), 0);
    ASSERT_EQ(n, 11);
    // The box's last two inputs are bit inputs 0 and 1; the nine others keep analog slots 0-8.
    int bits = 0, analog = 0;
    for (int i = 0; i < n; ++i) {
        ZnxInputDescription d;
        ASSERT_EQ(ZnxGetInputDescription(0, i, &d), 0);
        if (d.kind == 252) EXPECT_EQ(d.id, bits++);
        else EXPECT_EQ(d.id, analog++);
    }
    EXPECT_EQ(bits, 2);
    int checked = 0;
    for (int i = 0; i < 40 && checked < 20; ++i) {
        ZnxSampleFrame f;
        if (ZnxReadFrame(&f) != 0) continue;
        const uint32_t seq = uint32_t(f.slots[1].value);
        for (int s = 1; s < 9; ++s) EXPECT_EQ(f.slots[s].value, SimChain::Value(seq, s, false)) << "slot " << s;
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(f.slots[64 + k].status, 9);
            EXPECT_EQ(f.slots[64 + k].state, SimChain::OnOffValue(seq, k)) << "switch " << k;
        }
        EXPECT_EQ(f.slots[9].status, 10);  // no reading left for it
        ++checked;
    }
    EXPECT_EQ(checked, 20);
}

TEST_F(SimOnPty, GarbageAndLossAreSurvived)
{
    Start();
    ASSERT_EQ(ReadCheckedFrames(2, 20, chain), 2);
    EXPECT_EQ(sim.Command("garbage 300"), "garbage 300");
    EXPECT_EQ(ReadCheckedFrames(5, 40, chain), 5);
    EXPECT_EQ(sim.Command("stop").rfind("stopped", 0), 0u);
    ZnxSampleFrame f;
    ZnxReadFrame(&f); // what was already on the line
    EXPECT_NE(ZnxReadFrame(&f), 0);
    EXPECT_EQ(sim.Command("resume").rfind("resumed", 0), 0u);
    EXPECT_EQ(ReadCheckedFrames(3, 20, chain), 3);
}

TEST_F(SimOnPty, MeterCommandsAndSlowReplies)
{
    Start({"--log-samples", "40"});
    ASSERT_EQ(ZnxSendByte('S'), 0);
    // The chain streams until it has read the meter's stop; what it sent
    // before that is dropped here.
    std::string asked;
    ASSERT_TRUE(tqtest::WaitUntil([&] {
        asked += sim.Command("meter");
        return asked.find('S') != std::string::npos;
    })) << asked;
    ZnxPurgeInput();
    uint8_t status[15];
    ASSERT_EQ(ZnxTransact('S', nullptr, 0, status, 15), 15);
    EXPECT_EQ(0, memcmp(status + 2, "VQTR", 4));
    EXPECT_EQ((status[0] << 8) | status[1], 40);
    uint8_t page[256];
    const uint8_t zero[2] = {0, 0};
    ASSERT_EQ(ZnxTransact('d', zero, 2, page, 256), 256);
    EXPECT_EQ(0, memcmp(page, MeterMemory(40).Page(0).data(), 256));

    EXPECT_EQ(sim.Command("slow 500"), "slow 500");
    uint8_t cr = 0;
    EXPECT_EQ(ZnxTransact('P', nullptr, 0, &cr, 1), 1); // slow, yet within the deadline
    EXPECT_EQ(cr, '\r');
    EXPECT_EQ(sim.Command("slow 2500"), "slow 2500");
    EXPECT_EQ(ZnxTransact('P', nullptr, 0, &cr, 1), 0); // too slow: nothing came in time
    EXPECT_EQ(sim.Command("slow 0"), "slow 0");
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ZnxPurgeInput();
    ASSERT_EQ(ZnxTransact('X', nullptr, 0, &cr, 1), 1);
    EXPECT_EQ(ReadCheckedFrames(2, 20, chain), 2); // streaming again
}

// Serials follow position unless given: the report the library keeps beside
// a stored input carries its device's serial (bytes 0-3 of "LogChainSource_nn").
TEST_F(SimOnPty, DevicesReportTheSerialsGiven)
{
    const std::string store = "/tmp/tq_znxsim_serial_" + std::to_string(::getpid());
    setenv("TRAKMERE_REGISTRY_DIR", store.c_str(), 1);
    Start({"--chain", "0:6,9:5,9:5", "--serial", "3:77"});
    ASSERT_EQ(ZnxQueryChain(1, 0), 0);
    int n = 0;
    ASSERT_EQ(ZnxGetInputCount(0, &n), 0);
    ASSERT_EQ(n, 16);
    for (int i = 0; i < n; ++i) {
        ZnxInputDescription d;
        ASSERT_EQ(ZnxGetInputDescription(0, i, &d), 0);
        ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_ADD, &d, nullptr, 0, nullptr), 0);
    }
    ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_COMMIT, nullptr, nullptr, 0, nullptr), 0);
    tq::RegistryKey key;
    ASSERT_TRUE(key.Open("Software\\quellarczivizididev\\Trakmere2.0 0\\ZNX"));
    for (auto [record, serial] : {std::pair{0, 1001u}, std::pair{6, 2002u}, std::pair{11, 77u}}) {
        const auto report = key.ReadBytes("LogChainSource_" + std::string(record < 10 ? "0" : "") + std::to_string(record));
        ASSERT_TRUE(report && report->size() == 8) << record;
        EXPECT_EQ(tq::LoadLE32(report->data()), serial) << record;
    }
    std::filesystem::remove_all(store);
    unsetenv("TRAKMERE_REGISTRY_DIR");
}

TEST_F(SimOnPty, SingleMeterStream)
{
    chain.SetDirect(true);
    Start({"--direct"});
    EXPECT_NE(ZnxQueryChain(1, 0), 0);
    EXPECT_EQ(ZnxIsDirectDevice(), 1);
    ZnxSampleFrame f;
    int got = 0;
    for (int i = 0; i < 20 && got < 3; ++i) {
        if (ZnxReadFrame(&f) != 0) continue;
        uint32_t seq = uint32_t(f.slots[1].value);
        EXPECT_EQ(f.slots[0].value, SimChain::Value(seq, 0, true));
        EXPECT_EQ(f.slots[5].value, SimChain::Value(seq, 5, false));
        ++got;
    }
    EXPECT_EQ(got, 3);
}

// The adapter behind a stable name is pulled and plugged back in: while it is
// gone each read waits its time instead of asking the dead line again and
// again, and frames flow once it is back.
TEST_F(SimOnPty, HangUpIsWaitedOutAndReopenGoesLiveAgain)
{
    const std::string link = ::testing::TempDir() + "znxsim_link_" + std::to_string(::getpid());
    ASSERT_TRUE(sim.Start(ZNXSIM_PATH, {"--pty", "--link", link}));
    setenv("TRAKMERE_COMPORTS", ("3=" + link).c_str(), 1);
    ASSERT_EQ(ZnxOpen(3, ZNX_MODE_STREAM), 0);
    ASSERT_EQ(ReadCheckedFrames(3, 20, chain), 3);

    EXPECT_EQ(sim.Command("hangup"), "hangup");
    ZnxSampleFrame f;
    while (ZnxReadFrame(&f) == 0) {
    } // what was already on the line
    const int kCalls = 6;
    const uint64_t before = ReadCallsSoFar(ReadCallScope::ThisThread);
    for (int i = 0; i < kCalls; ++i) EXPECT_NE(ZnxReadFrame(&f), 0);
    // One read of the counter itself, and at most one per call that saw the hang-up;
    // a reader spinning on the dead line makes thousands.
    EXPECT_LE(ReadCallsSoFar(ReadCallScope::ThisThread) - before, uint64_t(2 * kCalls));

    EXPECT_EQ(sim.Command("reopen").rfind("reopened /dev/", 0), 0u);
    EXPECT_EQ(ReadCheckedFrames(3, 30, chain), 3);
}

TEST(SimOnTcp, FoundByDiscoveryAndStreams)
{
    SimProcess sim;
    ASSERT_TRUE(sim.Start(ZNXSIM_PATH, {"--tcp", "0", "--discovery", "0"}));
    setenv("TRAKMERE_DISCOVERY_ADDR", "127.0.0.1", 1);
    setenv("TRAKMERE_DISCOVERY_PORT", std::to_string(sim.udpPort()).c_str(), 1);
    ASSERT_EQ(ZnxOpen(ZNX_ID_NETWORK, ZNX_MODE_STREAM), 0);
    ASSERT_EQ(ZnxQueryChain(1, 0), 0);
    SimChain chain;
    EXPECT_EQ(ReadCheckedFrames(5, 30, chain), 5);
    ZnxClose();
    unsetenv("TRAKMERE_DISCOVERY_ADDR");
    unsetenv("TRAKMERE_DISCOVERY_PORT");
}
