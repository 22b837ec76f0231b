// The acquisition thread on the simulated chain over a pseudo-terminal.

#include "AcquisitionTestUtil.h"

#include "SimChain.h"
#include "SimProcess.h"
#include "znx/znx.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace tq;
using namespace tqtest;
using Clock = std::chrono::steady_clock;

namespace {

class ChainOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ResetAcquisitionState();
        ASSERT_TRUE(sim.Start(ZNXSIM_PATH, {}));
        setenv("TRAKMERE_COMPORTS", ("1=" + sim.ptyPath()).c_str(), 1);
        Acquisition().selectedDevice = 0;
        live = VoltageDocument(11);
        SetLiveDocument(live.get());
        SetAcquisitionDashboard(&dashboard);
    }
    void TearDown() override
    {
        StopAcquisition();
        SetAcquisitionDashboard(nullptr);
        SetLiveDocument(nullptr);
        QCoreApplication::processEvents();
        sim.Stop();
        unsetenv("TRAKMERE_COMPORTS");
    }
    // Every frame the dashboard got carries what the simulator sent for its number.
    void CheckFrames(size_t from)
    {
        znxsim::SimChain chain;
        for (size_t i = from; i < dashboard.frames.size(); ++i) {
            const auto& f = dashboard.frames[i];
            uint32_t seq = uint32_t(f.slots[1].value);
            for (int s = 0; s < chain.readings(); ++s)
                ASSERT_EQ(f.slots[s].value, znxsim::SimChain::Value(seq, s, s == 0)) << "frame " << i << " slot " << s;
        }
    }
    znxsim::SimProcess sim;
    std::unique_ptr<CLogDocument> live;
    Dashboard dashboard;
};

} // namespace

TEST_F(ChainOnPty, TenSecondsOfFramesThenLossAndReturn)
{
    ASSERT_EQ(ConnectSelectedDevice(), 1);
    ASSERT_TRUE(WaitUntil([&] { return !dashboard.frames.empty() && dashboard.chainChanged == 1; }));
    const uint32_t firstSeq = uint16_t(dashboard.frames.back().slots[1].value);
    // Ten seconds of the stream pass without a loss.
    HandleEventsFor(10000);
    EXPECT_EQ(dashboard.losses, 0);
    EXPECT_EQ(Acquisition().chainOnline.load(), 1);
    EXPECT_FLOAT_EQ(Acquisition().afrMultiplier.load(), 14.7f);

    // The stream stops: the chain goes offline once. The stand-in for the
    // connection-loss dialog polls for frames once a second, as the dashboard's does,
    // while another thread resumes the stream.
    uint32_t lastBeforeLoss = 0;
    dashboard.onLoss = [&] {
        lastBeforeLoss = uint16_t(dashboard.frames.back().slots[1].value);
        std::thread resume([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            sim.Command("resume");
        });
        znx::SampleFrame f;
        for (int i = 0; i < 10; ++i) {
            if (ZnxReadFrame(&f) == 0) {
                Acquisition().chainOnline = 1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(750));
        }
        resume.join();
    };
    // The simulator answers with the number of the frame it would send next.
    const std::string stopped = sim.Command("stop");
    ASSERT_EQ(stopped.rfind("stopped ", 0), 0u) << stopped;
    const uint32_t sent = uint32_t(std::stoul(stopped.substr(8)));
    ASSERT_TRUE(WaitUntil([&] { return dashboard.losses == 1; }));
    EXPECT_EQ(Acquisition().chainOnline.load(), 1);
    // While the UI thread is busy only the newest frame waits for it, so the
    // events may be fewer than the frames; the simulator's sequence numbers
    // (slot 1 = number % 1024) show that the thread took in every frame up to
    // the last one sent: it reached the dashboard before the loss.
    EXPECT_EQ(lastBeforeLoss, (sent + 1023) % 1024);
    EXPECT_GT((lastBeforeLoss + 1024 - firstSeq) % 1024, 0u);
    CheckFrames(0);
    const size_t back = dashboard.frames.size();
    ASSERT_TRUE(WaitUntil([&] { return dashboard.frames.size() >= back + 5; }));
    EXPECT_EQ(dashboard.losses, 1);
    CheckFrames(back);

    // Stopping during a loss: the thread waits for a dashboard that is busy elsewhere.
    dashboard.onLoss = nullptr;
    EXPECT_EQ(sim.Command("stop").rfind("stopped", 0), 0u);
    // No events handled meanwhile: the thread sees the loss and waits.
    ASSERT_TRUE(PollWithoutEvents([] { return Acquisition().chainOnline.load() == 0; }));
    // A stop that waited for the busy dashboard would never return.
    StopAcquisition();
    EXPECT_EQ(Acquisition().runState.load(), 0);
}

TEST_F(ChainOnPty, StoredInputSetParsesBackToTheChannels)
{
    auto dir = std::filesystem::temp_directory_path() / ("tq_acq_store_" + std::to_string(::getpid()));
    setenv("TRAKMERE_REGISTRY_DIR", dir.c_str(), 1);
    ASSERT_EQ(ConnectSelectedDevice(), 1);
    int n = 0;
    ASSERT_EQ(ZnxGetInputCount(0, &n), 0);
    ASSERT_EQ(n, znxsim::SimChain().readings());
    std::vector<ZnxInputDescription> chain(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ASSERT_EQ(ZnxGetInputDescription(0, i, &chain[size_t(i)]), 0);
    StopAcquisition();

    // At exit: a new set, every channel, then the commit.
    ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_COMMIT, nullptr, nullptr, 0, nullptr), 0);
    for (const auto& d : chain) ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_ADD, &d, nullptr, 0, nullptr), 0);
    ASSERT_EQ(ZnxStoreInputDescription(ZNX_STORE_COMMIT, nullptr, nullptr, 0, nullptr), 0);

    int stored = 0;
    ASSERT_EQ(ZnxGetInputCount(1, &stored), 0);
    ASSERT_EQ(stored, n);
    for (int i = 0; i < n; ++i) {
        ZnxInputDescription d;
        ASSERT_EQ(ZnxGetInputDescription(1, i, &d), 0);
        // What the logger stored comes back as configured by it; the rest as it was.
        EXPECT_EQ(d.configured, 1) << i;
        d.configured = chain[size_t(i)].configured;
        EXPECT_EQ(0, memcmp(&d, &chain[size_t(i)], sizeof d)) << i;
    }
    std::filesystem::remove_all(dir);
    unsetenv("TRAKMERE_REGISTRY_DIR");
}
