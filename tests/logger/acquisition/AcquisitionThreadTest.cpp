// The acquisition thread over the library's in-process fake chain.

#include "AcquisitionTestUtil.h"

#include "platform/MessageSink.h"
#include "znx/ChainStream.h"
#include "znx/znx_fake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace tq;
using namespace tqtest;

namespace {

constexpr int kFakeId = 41;

std::vector<uint8_t> Packets(int count, uint16_t value, uint8_t afr = 147)
{
    std::vector<znx::ChainReading> r(4);
    r[0] = {znx::ChainReading::Mixture, 0, 500, afr, 0, 0};
    for (int i = 1; i < 4; ++i) r[size_t(i)].value = uint16_t(value + i);
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) znx::AppendDataPacket(out, r);
    return out;
}

void Push(const std::vector<uint8_t>& b) { ZnxFakePush(b.data(), int(b.size())); }

// The chain's answer to the query that follows the open: one device.
std::vector<uint8_t> ChainAnswer()
{
    tq::ByteWriter w;
    znx::EncodeChainDescription(znx::MakeChainDescription({znx::ChainDevice{0, 255, 4, 1}}), w);
    std::vector<uint8_t> message;
    znx::AppendOtherPacket(message, znx::kChainMessageFlags, w.buffer().data(), w.size());
    return message;
}

class AcquisitionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ResetAcquisitionState();
        ZnxFakeInstall(kFakeId);
        Acquisition().selectedDevice = kFakeId - 1;
        live = VoltageDocument(4);
        logDoc = VoltageDocument(4);
        log.doc = logDoc.get();
        SetLiveDocument(live.get());
        SetAcquisitionDashboard(&dashboard);
        SetRealtimeLog(&log);
    }
    void TearDown() override
    {
        StopAcquisition();
        SetAcquisitionDashboard(nullptr);
        SetRealtimeLog(nullptr);
        SetLiveDocument(nullptr);
        ZnxFakeRemove();
        QCoreApplication::processEvents();
        FreeSessionList(logDoc->sessions);
        logDoc->sessions = nullptr;
    }
    void Start()
    {
        StartAcquisitionThread();
        ASSERT_EQ(WaitForAcquisitionRunning(kDeadlineMs), 1);
        // The chain answers the query that follows the open, as every chain
        // does; the thread waits for that answer before it reads frames.
        Push(ChainAnswer());
    }
    void StartRecording()
    {
        log.session = CreateSession(logDoc->sessions, logDoc->AnalogSlots());
        if (!logDoc->sessions) logDoc->sessions = log.session;
        Acquisition().recording = 1;
    }
    std::unique_ptr<CLogDocument> live, logDoc;
    Dashboard dashboard;
    RealtimeLog log;
};

} // namespace

TEST_F(AcquisitionFixture, PostsFramesAndAnnouncesTheChain)
{
    // The chain answers the query; the first counted frame sends no multiplier.
    Push(Packets(4, 10, 0));
    Start();
    Push(ChainAnswer());
    ASSERT_TRUE(WaitUntil([&] { return dashboard.frames.size() >= 1 && dashboard.chainChanged == 1; }));
    EXPECT_EQ(dashboard.flags[0], kRtFeedGauges | kRtPassToLog);
    EXPECT_FLOAT_EQ(Acquisition().afrMultiplier.load(), 14.7f);
    EXPECT_EQ(Acquisition().chainOnline.load(), 1);

    Acquisition().channelSetImported = 1;
    Push(Packets(1, 20, 150)); // a later multiplier does not replace the first
    ASSERT_TRUE(WaitUntil([&] { return dashboard.frames.size() >= 2; }));
    EXPECT_EQ(dashboard.flags.back(), kRtPassToLog);
    EXPECT_EQ(dashboard.frames.back().slots[1].value, 21);
    EXPECT_FLOAT_EQ(Acquisition().afrMultiplier.load(), 14.7f);
}

TEST_F(AcquisitionFixture, AChainNoticeWaitsForTheDashboardOnceAndDiesWithItsLink)
{
    // At start-up the link answers before the dashboard is registered.
    SetAcquisitionDashboard(nullptr);
    auto answeredWithoutDashboard = [this] {
        Acquisition().afrMultiplier = 0.0f;
        Push(Packets(4, 10));
        Start();
        Push(ChainAnswer());
        // The first frame is read after the query has been answered.
        ASSERT_TRUE(WaitUntil([] { return Acquisition().afrMultiplier.load() != 0.0f; }));
    };
    ASSERT_NO_FATAL_FAILURE(answeredWithoutDashboard());
    HandleEventsFor(50);
    EXPECT_EQ(dashboard.chainChanged, 0);
    SetAcquisitionDashboard(&dashboard);
    ASSERT_TRUE(WaitUntil([&] { return dashboard.chainChanged == 1; }));
    SetAcquisitionDashboard(nullptr);
    SetAcquisitionDashboard(&dashboard);
    HandleEventsFor(100);
    EXPECT_EQ(dashboard.chainChanged, 1) << "told once";

    // A notice whose link was stopped before anyone registered is not told.
    SetAcquisitionDashboard(nullptr);
    ASSERT_NO_FATAL_FAILURE(answeredWithoutDashboard());
    StopAcquisition();
    SetAcquisitionDashboard(&dashboard);
    HandleEventsFor(100);
    EXPECT_EQ(dashboard.chainChanged, 1);
}

TEST_F(AcquisitionFixture, AtMostOneFrameWaitsForTheDashboardAndItIsTheNewest)
{
    Push(Packets(3, 0));
    Start();
    // Recorded by the thread itself: the log tells when it has read the last frame.
    StartRecording();
    for (uint16_t v = 100; v < 120; ++v) Push(Packets(1, v));
    // No events handled meanwhile. The thread records a frame, then hands it on.
    ASSERT_TRUE(PollWithoutEvents([this] {
        const int n = int(log.session->count);
        return n > 0 && (*log.session->raw[1])[size_t(n - 1)] == 120;
    }));
    ASSERT_TRUE(WaitUntil([this] { return !dashboard.frames.empty() && dashboard.frames.back().slots[1].value == 120; }));
    ASSERT_EQ(dashboard.frames.size(), 1u);
    EXPECT_EQ(dashboard.frames[0].slots[1].value, 120);
    Push(Packets(1, 200));
    ASSERT_TRUE(WaitUntil([&] { return dashboard.frames.size() == 2; }));
    EXPECT_EQ(dashboard.frames.back().slots[1].value, 201); // the newest, not a stale copy
}

TEST_F(AcquisitionFixture, RecordingHoldAndBusy)
{
    Push(Packets(3, 0));
    Start();
    StartRecording();
    Push(Packets(5, 300));
    ASSERT_TRUE(WaitUntil([&] { return log.session->count == 5 && !dashboard.frames.empty(); }));
    EXPECT_EQ(log.session->displayed, 5);
    EXPECT_EQ((*log.session->raw[1])[4], 301);

    // Held display: recorded and counted, not shown. (A frame of the five
    // before may still reach the dashboard meanwhile: the held ones are told
    // apart by their value.)
    Acquisition().displayHold = 1;
    auto heldShown = [this] {
        for (const znx::SampleFrame& f : dashboard.frames)
            if (f.slots[1].value == 401) return true;
        return false;
    };
    Push(Packets(3, 400));
    ASSERT_TRUE(WaitUntil([&] { return log.session->count == 8; }));
    // Busy from here on, before the link's read time-out can pass: on a slow
    // machine the pause below would otherwise count as a lost connection.
    Acquisition().deviceBusy = 1;
    HandleEventsFor(100);
    EXPECT_EQ(log.session->displayed, 5);
    EXPECT_FALSE(heldShown());
    Acquisition().displayHold = 0;

    // Device busy: neither recorded nor shown, and silence is no loss.
    Push(Packets(3, 500));
    HandleEventsFor(700);
    EXPECT_EQ(log.session->count, 8);
    EXPECT_EQ(Acquisition().chainOnline.load(), 1);
    EXPECT_EQ(dashboard.losses, 0);
}

TEST_F(AcquisitionFixture, LossDuringRecordingEndsTheSessionOnTheNextFrame)
{
    Push(Packets(3, 0));
    Start();
    StartRecording();
    Push(Packets(2, 10));
    ASSERT_TRUE(WaitUntil([&] { return log.session->count == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return dashboard.losses == 1; }));
    EXPECT_EQ(Acquisition().chainOnline.load(), 0);
    EXPECT_EQ(Acquisition().disconnectPending.load(), 1);
    HandleEventsFor(600); // further silence is not reported again
    EXPECT_EQ(dashboard.losses, 1);

    Push(Packets(1, 20));
    ASSERT_TRUE(WaitUntil([&] { return log.session->count == 3; }));
    ASSERT_EQ(log.reasons, std::vector<int>{1});
    EXPECT_EQ(log.countAtEvent[0], 2); // told before the frame was recorded
    EXPECT_EQ(Acquisition().disconnectPending.load(), 0);
}

TEST_F(AcquisitionFixture, StopDuringALossReturnsPromptly)
{
    Push(Packets(4, 0));
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !dashboard.frames.empty(); }));
    // The loss is "sent": the thread waits for a dashboard that handles nothing now.
    ASSERT_TRUE(PollWithoutEvents([] { return Acquisition().chainOnline.load() == 0; }));
    // A stop that waited for the busy dashboard would never return.
    StopAcquisition();
    EXPECT_EQ(Acquisition().runState.load(), 0);
    EXPECT_EQ(Acquisition().chainOnline.load(), 0);
}

TEST_F(AcquisitionFixture, PauseIsAcknowledgedAndReleased)
{
    Push(Packets(3, 0));
    Start();
    Acquisition().pauseRequest = 1;
    ASSERT_TRUE(WaitUntil([] { return Acquisition().pauseAck.load() == 1; }));
    Push(Packets(2, 50));
    HandleEventsFor(400);
    EXPECT_TRUE(dashboard.frames.empty()); // the link is left to the holder
    Acquisition().pauseRequest = 0;
    ASSERT_TRUE(WaitUntil([&] { return dashboard.frames.size() == 1; }));
    EXPECT_EQ(Acquisition().pauseAck.load(), 0);
}

TEST_F(AcquisitionFixture, FullSessionAsksForTheNextOnce)
{
    Push(Packets(3, 0));
    Start();
    StartRecording();
    log.session->count = kMaxSessionSamples - 1;
    Push(Packets(3, 60));
    ASSERT_TRUE(WaitUntil([&] { return !log.reasons.empty(); }));
    HandleEventsFor(300); // the frames after it ask no more
    EXPECT_EQ(log.session->count, kMaxSessionSamples);
    EXPECT_EQ(log.reasons, std::vector<int>{0});
}

TEST_F(AcquisitionFixture, FailedOpenIsReportedWithoutWaitingOut)
{
    ScriptedMessageSink sink;
    ScopedMessageSink scope(&sink);
    Acquisition().selectedDevice = 200; // no such port
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ConnectSelectedDevice(), 0);
    // Not the 5.5 s a link that opened gets to deliver its first frame.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(5500));
    Acquisition().downloadMode = 1;
    EXPECT_EQ(ConnectSelectedDevice(), 0);
    EXPECT_EQ(sink.ShownTexts(), (std::vector<std::string>{
                                     "No real time data detected.  Check serial port and connections.",
                                     "No HW detected.  Please check serial port and connections."}));
    Acquisition().downloadMode = 0;

    // While idle, stopping only marks the chain offline.
    Acquisition().chainOnline = 1;
    StopAcquisition();
    EXPECT_EQ(Acquisition().chainOnline.load(), 0);
}
