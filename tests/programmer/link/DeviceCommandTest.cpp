#include <gtest/gtest.h>

#include <memory>
#include <thread>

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
    EXPECT_LT(Since(start), Ms(1000));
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

    // The other OBD-II interfaces take their data in one write.
    SetCommandDeviceType(14);
    const auto unpaced = LinkClock::now();
    ASSERT_EQ(DeviceCommand('C', image.data(), image.size(), &ack, 1), 1);
    EXPECT_LT(Since(unpaced), Ms(100));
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
