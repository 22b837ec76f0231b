#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "testsupport/Deadline.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"
#include "vqsim/SimLink.h"

using namespace vq;
using vqsim::SimDevice;
using vqsim::SimLink;

namespace {

using Ms = std::chrono::milliseconds;

// A simulated device of one type on the current link.
struct OnLink {
    explicit OnLink(int type, LinkKind kind = LinkKind::Usb) : device(std::make_shared<SimDevice>(type)) {
        auto owned = std::make_unique<SimLink>(device, kind);
        link = owned.get();
        AdoptLink(std::move(owned), kUsbPort);
        SetEchoMode(false);
        SetCommandDeviceType(uint8_t(type));
    }
    ~OnLink() {
        ClosePort();
        SetEchoMode(false);
        SetCommandDeviceType(255);
    }
    std::shared_ptr<SimDevice> device;
    SimLink* link;
};

Ms Since(LinkClock::time_point start) { return std::chrono::duration_cast<Ms>(LinkClock::now() - start); }

// A link that refuses to send, or whose output queue never empties.
class BrokenLink : public LinkTransport {
public:
    BrokenLink(LinkKind kind, bool writes) : m_kind(kind), m_writes(writes) {}
    LinkKind Kind() const override { return m_kind; }
    bool Write(const uint8_t*, size_t length, size_t* written) override {
        ++writes;
        *written = m_writes ? length : 0;
        return m_writes;
    }
    bool DrainOutput(LinkClock::time_point) override { return false; }
    int Read(uint8_t*, size_t, LinkClock::time_point) override { return 0; }
    void Purge() override {}
    int writes = 0;

private:
    LinkKind m_kind;
    bool m_writes;
};

// A simulated device's link that aborts every transaction under way at a
// chosen moment: right after the command byte went out, or once the
// transaction waits for its reply.
class AbortingLink : public LinkTransport {
public:
    enum class When { FirstWrite, FirstRead };
    AbortingLink(std::shared_ptr<SimDevice> device, When when) : m_inner(std::move(device)), m_when(when) {}
    LinkKind Kind() const override { return m_inner.Kind(); }
    bool Write(const uint8_t* data, size_t length, size_t* written) override {
        const bool ok = m_inner.Write(data, length, written);
        if (m_when == When::FirstWrite) AbortOnce();
        return ok;
    }
    int Read(uint8_t* buffer, size_t max, LinkClock::time_point deadline) override {
        if (m_when == When::FirstRead) AbortOnce();
        return m_inner.Read(buffer, max, deadline);
    }
    void Purge() override { m_inner.Purge(); }
    SimLink& Inner() { return m_inner; }

private:
    void AbortOnce() {
        if (m_done) return;
        m_done = true;
        AbortDeviceCommands();
    }
    SimLink m_inner;
    When m_when;
    bool m_done = false;
};

// A simulated device's link that keeps every reply back until it is let
// through, so that a transaction is surely still under way while the test
// looks; it notes the thread that reads.
class HeldReplyLink : public LinkTransport {
public:
    explicit HeldReplyLink(std::shared_ptr<SimDevice> device) : m_inner(std::move(device)) {}
    LinkKind Kind() const override { return m_inner.Kind(); }
    bool Write(const uint8_t* data, size_t length, size_t* written) override {
        return m_inner.Write(data, length, written);
    }
    int Read(uint8_t* buffer, size_t max, LinkClock::time_point deadline) override {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_reader = std::this_thread::get_id();
            m_letThrough.wait(lock, [this] { return m_open; });
        }
        return m_inner.Read(buffer, max, deadline);
    }
    void Purge() override { m_inner.Purge(); }
    void LetThrough() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_letThrough.notify_all();
    }
    std::thread::id Reader() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_reader;
    }

private:
    SimLink m_inner;
    std::mutex m_lock;
    std::condition_variable m_letThrough;
    bool m_open = false;
    std::thread::id m_reader;
};

// The user-interface thread's part: its waiter runs while the worker talks to
// the device; `whileWaiting` runs once it has looked.
class ResponsiveThread {
public:
    explicit ResponsiveThread(std::function<void()> whileWaiting = {}) {
        CommandWaiter waiter;
        waiter.wait = [this, whileWaiting](const std::function<bool()>& done) {
            ++waits;
            sawPending = DeviceCommandPending();
            if (whileWaiting) whileWaiting();
            std::unique_lock<std::mutex> lock(m_lock);
            m_woken.wait(lock, done);
        };
        waiter.wake = [this] {
            std::lock_guard<std::mutex> lock(m_lock);
            m_woken.notify_all();
        };
        SetResponsiveThread(std::move(waiter));
    }
    ~ResponsiveThread() { SetResponsiveThread({}); }
    int waits = 0;
    bool sawPending = false;

private:
    std::mutex m_lock;
    std::condition_variable m_woken;
};

} // namespace

TEST(DeviceCommand, ReplyDeadlines) {
    struct Case { uint8_t command; size_t length; int ms; } cases[] = {
        {'S', 15, 507}, {'c', 148, 577}, {'W', 1, 5500}, {'R', 256, 5633},
        {'n', 8, 5504}, {'l', 2, 501}, {'j', 33, 5517}, {'X', 1, 500},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplyDeadlineMs(c.command, c.length), c.ms) << char(c.command);
}

TEST(DeviceCommand, MissingIdentifyReplyEndsAtItsDeadline) {
    OnLink sim(6);
    sim.device->Switches().silent = true;
    uint8_t reply[15];
    const auto start = LinkClock::now();
    EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 0);
    EXPECT_GE(Since(start), Ms(507));
    // Well short of the 5.5 s the long commands wait, with room for a loaded machine.
    EXPECT_LT(Since(start), Ms(3000));
}

TEST(DeviceCommand, ShortReplyYieldsZeroAndLeavesNothingBehind) {
    OnLink sim(11);
    sim.device->Switches().shortReply = true;
    uint8_t reply[15];
    EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 0);
    sim.device->Switches().shortReply = false;
    ASSERT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 15);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 15), sim.device->IdentifyReply());
}

TEST(DeviceCommand, StaleBytesBeforeACommandDoNotShiftItsReply) {
    OnLink sim(7);
    sim.link->Inject({0xEE, 0xEE, 0xEE});
    // The tail of an earlier reply that arrives late, after the device's own answer started.
    sim.device->Switches().lateBytes = 4;
    sim.device->Switches().lateDelayMs = 20;
    uint8_t ratio[2];
    ASSERT_EQ(DeviceCommand('l', nullptr, 0, ratio, 2), 2);
    EXPECT_EQ(ratio[0] << 8 | ratio[1], 147);
    std::this_thread::sleep_for(Ms(40));  // the late tail is in by now
    uint8_t reply[15];
    ASSERT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 15);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 15), sim.device->IdentifyReply());
}

TEST(DeviceCommand, EchoModeSkipsTheEchoAndWaitsBeforeTheReply) {
    OnLink sim(8);
    sim.device->Switches().echo = true;
    SetEchoMode(true);
    const uint8_t advanced[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t ack = 0;
    const auto start = LinkClock::now();
    ASSERT_EQ(DeviceCommand('Q', advanced, 8, &ack, 1), 1);
    EXPECT_GE(Since(start), Ms(100));
    EXPECT_EQ(ack, vqsim::kAck);
    uint8_t readBack[8];
    ASSERT_EQ(DeviceCommand('q', nullptr, 0, readBack, 8), 8);
    EXPECT_EQ(std::vector<uint8_t>(readBack, readBack + 8), std::vector<uint8_t>(advanced, advanced + 8));
}

TEST(DeviceCommand, ObdInterfaceGetsItsDataPaced) {
    OnLink sim(13);
    std::vector<uint8_t> image(38, 0x42);
    uint8_t ack = 0;
    const auto start = LinkClock::now();
    ASSERT_EQ(DeviceCommand('C', image.data(), image.size(), &ack, 1), 1);
    EXPECT_GE(Since(start), Ms(39 * 10));
    EXPECT_EQ(sim.device->ConfigImage(), image);

    // The other OBD-II interfaces take their data in one write: quicker than
    // the pauses alone would take, however loaded the machine is.
    SetCommandDeviceType(14);
    const auto unpaced = LinkClock::now();
    ASSERT_EQ(DeviceCommand('C', image.data(), image.size(), &ack, 1), 1);
    EXPECT_LT(Since(unpaced), Ms(39 * 10));
}

TEST(DeviceCommand, RefusesBadArgumentsAndFailedWrites) {
    {
        OnLink sim(6);
        uint8_t data[600] = {};
        EXPECT_EQ(DeviceCommand('S', nullptr, 0, nullptr, 15), 0);
        EXPECT_EQ(DeviceCommand('C', nullptr, 49, data, 1), 0);
        EXPECT_EQ(DeviceCommand('W', data, 600, data, 1), 0);
        EXPECT_TRUE(sim.device->CommandLog().empty());
        // No reply asked for: the command goes out, the result is 0.
        EXPECT_EQ(DeviceCommand('X', nullptr, 0, nullptr, 0), 0);
        ASSERT_EQ(sim.device->CommandLog().size(), 1u);
        EXPECT_EQ(sim.device->CommandLog()[0].command, 'X');
    }
    uint8_t reply[15];
    const uint8_t data[2] = {1, 2};
    auto refuses = std::make_unique<BrokenLink>(LinkKind::Network, false);
    BrokenLink* link = refuses.get();
    AdoptLink(std::move(refuses), kNetworkPort);
    EXPECT_EQ(DeviceCommand('R', data, 2, reply, 15), 0);
    EXPECT_EQ(link->writes, 1);  // the data is not sent after a failed command byte

    auto stuck = std::make_unique<BrokenLink>(LinkKind::Serial, true);
    AdoptLink(std::move(stuck), 1);
    EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 0);
    ClosePort();
    EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 0);  // no link at all
}

TEST(DeviceCommand, SwapAndLedColour) {
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    OnLink sim(4);
    EXPECT_EQ(SendLedColor(3, 0xABCD), 1);
    ASSERT_EQ(sim.device->CommandLog().size(), 1u);
    EXPECT_EQ(SimDevice::FormatCommand(sim.device->CommandLog()[0]), "i 03 cd ab");
}

TEST(DeviceCommand, TheResponsiveThreadWaitsInItsOwnLoopWhileTheWorkerTalks) {
    auto device = std::make_shared<SimDevice>(6);
    auto owned = std::make_unique<HeldReplyLink>(device);
    HeldReplyLink* link = owned.get();
    AdoptLink(std::move(owned), kUsbPort);
    SetEchoMode(false);
    // The reply comes only once the waiter has looked: however the threads
    // are scheduled, the transaction is still pending then.
    ResponsiveThread ui([link] { link->LetThrough(); });
    const unsigned ended = DeviceCommandsEnded();
    uint8_t reply[15] = {};
    ASSERT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 15);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 15), device->IdentifyReply());
    EXPECT_NE(link->Reader(), std::this_thread::get_id());
    EXPECT_EQ(ui.waits, 1);
    EXPECT_TRUE(ui.sawPending);
    EXPECT_FALSE(DeviceCommandPending());
    EXPECT_EQ(DeviceCommandsEnded(), ended + 1);

    // Any other thread still runs its own transactions.
    int other = 0;
    std::thread([&] { other = DeviceCommand('S', nullptr, 0, reply, 15); }).join();
    EXPECT_EQ(other, 15);
    EXPECT_EQ(ui.waits, 1);
    ClosePort();
}

TEST(DeviceCommand, AnAbortEndsTheWaitBeforeTheReplyIsThrough) {
    auto device = std::make_shared<SimDevice>(6);
    device->Switches().paced = true;
    device->Switches().paceBytesPerSecond = 10;  // the 33-byte block takes seconds
    auto owned = std::make_unique<AbortingLink>(device, AbortingLink::When::FirstRead);
    AbortingLink* link = owned.get();
    AdoptLink(std::move(owned), kUsbPort);
    uint8_t reply[33];
    EXPECT_EQ(DeviceCommand('j', nullptr, 0, reply, sizeof reply), 0);
    EXPECT_TRUE(link->Inner().OutputWaiting());
    ClosePort();
}

TEST(DeviceCommand, AnAbortNeverCutsACommandShortAndSparesLaterOnes) {
    auto device = std::make_shared<SimDevice>(13);
    AdoptLink(std::make_unique<AbortingLink>(device, AbortingLink::When::FirstWrite), kUsbPort);
    SetCommandDeviceType(kPacedDeviceType);
    std::vector<uint8_t> image(38);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i + 1);
    uint8_t ack = 0;
    // Aborted after its command byte: the paced data still all goes out, only
    // the wait for the acknowledgement is dropped.
    EXPECT_EQ(DeviceCommand('C', image.data(), image.size(), &ack, 1), 0);
    ASSERT_EQ(device->CommandLog().size(), 1u);
    EXPECT_EQ(device->CommandLog()[0].data, image);
    EXPECT_EQ(device->ConfigImage(), image);

    std::vector<uint8_t> back(38);
    EXPECT_EQ(DeviceCommand('c', nullptr, 0, back.data(), back.size()), 38);
    EXPECT_EQ(back, image);
    SetCommandDeviceType(255);
    ClosePort();
}

TEST(DeviceCommand, HeldCommandsSendNothingUntilReleased) {
    OnLink sim(6);
    uint8_t reply[15];
    HoldDeviceCommands(true);
    EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 0);
    EXPECT_TRUE(sim.device->CommandLog().empty());
    HoldDeviceCommands(false);
    EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 15);
}

// A write the user wants to leave: answered commands go on as usual; the
// first one left unanswered stops the write, and nothing more is sent until
// the stop is lifted.
TEST(DeviceCommand, TheFirstUnansweredCommandStopsAWriteBeingLeft) {
    OnLink sim(6);
    sim.device->Switches().silentAfter = 1;
    uint8_t reply[15];
    StopAtFirstSilence(true);
    EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 15);
    EXPECT_FALSE(StoppedAtSilence());
    EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 0);
    EXPECT_TRUE(StoppedAtSilence());
    const auto start = LinkClock::now();
    EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 0);
    EXPECT_LT(Since(start).count(), ReplyDeadlineMs('S', 15));
    EXPECT_EQ(sim.device->CommandLog().size(), 2u);
    StopAtFirstSilence(false);
    EXPECT_FALSE(StoppedAtSilence());
    sim.device->Switches().silent = false;
    EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 15);
    EXPECT_EQ(sim.device->CommandLog().size(), 3u);
}

// A command that was already waiting for the link (a poll queued behind the
// write) when the write's command went unanswered is not sent either.
TEST(DeviceCommand, ACommandQueuedBehindTheUnansweredOneIsNotSent) {
    OnLink sim(6);
    sim.device->Switches().silent = true;
    StopAtFirstSilence(true);
    std::atomic<bool> firstSent{false};
    std::thread first([&] {
        uint8_t reply[15];
        firstSent = true;
        EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 0);
    });
    EXPECT_TRUE(tqtest::WaitUntil([&] { return firstSent && !sim.device->CommandLog().empty(); }));
    uint8_t status[33];
    EXPECT_EQ(DeviceCommand('j', nullptr, 0, status, 33), 0);
    first.join();
    EXPECT_TRUE(StoppedAtSilence());
    EXPECT_EQ(sim.device->CommandLog().size(), 1u);
    StopAtFirstSilence(false);
}

TEST(DeviceCommand, SimulatedDeviceFallsSilentAfterItsCountedCommands) {
    OnLink sim(6);
    sim.device->Switches().silentAfter = 2;
    uint8_t reply[15];
    EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 15);
    EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 15);
    EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 0);
    EXPECT_EQ(sim.device->CommandLog().size(), 3u);
}
