#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#include "testsupport/Deadline.h"
#include "vqlink/Link.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/ReceiveRing.h"
#include "vqlink/RingReaderLink.h"

using namespace vq;

namespace {

auto Soon(int ms = 200) { return LinkClock::now() + std::chrono::milliseconds(ms); }

std::vector<uint8_t> Sequence(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// A ring-filled link over a pipe: what the test writes into the pipe is what
// "the device" sent.
class PipeRingLink : public RingReaderLink {
public:
    PipeRingLink() {
        EXPECT_EQ(pipe(m_fds), 0);
        StartReader(256);
    }
    ~PipeRingLink() override {
        StopReader();
        close(m_fds[0]);
    }
    LinkKind Kind() const override { return LinkKind::Network; }
    bool Write(const uint8_t*, size_t length, size_t* written) override {
        *written = length;
        return true;
    }
    void DeviceSends(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(write(m_fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
        m_sent += bytes.size();
    }
    // Waits until the reader has handed every byte the device sent to the
    // ring; it reads in chunks, so the ring's fill alone does not tell.
    bool WaitUntilReaderTookAll() const {
        return tqtest::WaitUntil([this] { return m_handedOver.load() >= m_sent; });
    }
    void DeviceHangsUp() {
        if (m_fds[1] >= 0) close(m_fds[1]);
        m_fds[1] = -1;
    }

protected:
    int ReadChunk(uint8_t* buffer, size_t max) override {
        // The reader asks again only once it has put the previous chunk.
        m_handedOver = m_read;
        ssize_t n = read(m_fds[0], buffer, max);
        if (n > 0) m_read += size_t(n);
        return n > 0 ? int(n) : -1;
    }
    void Unblock() override { DeviceHangsUp(); }

private:
    int m_fds[2] = {-1, -1};
    size_t m_sent = 0;                   // the test's thread
    size_t m_read = 0;                   // the reader's thread
    std::atomic<size_t> m_handedOver{0};
};

} // namespace

TEST(ReceiveRing, FullRingKeepsItsBytesInOrderAndReportsTheLoss) {
    ReceiveRing ring;
    ring.Put(Sequence(511).data(), 511);
    const std::vector<uint8_t> more = {0xA0, 0xA1};
    ring.Put(more.data(), more.size());
    EXPECT_EQ(ring.Unread(), 511u);

    // The loss is reported once, then the kept bytes read back in order.
    uint8_t buffer[600];
    EXPECT_EQ(ring.Take(buffer, 600, Soon()), -1);
    uint8_t first = 0xFF;
    ASSERT_TRUE(ring.GetByte(&first, Soon()));
    EXPECT_EQ(first, 0);
    // With one slot free again, the next arriving byte is stored.
    const uint8_t late = 0xB0;
    ring.Put(&late, 1);
    ASSERT_EQ(ring.Take(buffer, 600, Soon()), 511);
    EXPECT_EQ(buffer[509], uint8_t(510));
    EXPECT_EQ(buffer[510], 0xB0);
}

TEST(ReceiveRing, PurgeDropsUnreadBytesAndTheLossMark) {
    ReceiveRing ring;
    ring.Put(Sequence(600).data(), 600);
    ring.Purge();
    EXPECT_FALSE(ring.HasData());
    uint8_t b;
    const auto start = LinkClock::now();
    EXPECT_EQ(ring.Take(&b, 1, Soon(50)), 0);
    EXPECT_GE(LinkClock::now() - start, std::chrono::milliseconds(45));
}

TEST(RingReaderLink, ReplyAcrossAnOverflowFailsAndAPurgeDiscardsTheRing) {
    auto owned = std::make_unique<PipeRingLink>();
    PipeRingLink* link = owned.get();
    AdoptLink(std::move(owned), kNetworkPort);

    // 600 bytes arrive while nobody reads: the ring keeps 511 and marks the loss.
    link->DeviceSends(Sequence(600));
    ASSERT_TRUE(link->WaitUntilReaderTookAll());
    EXPECT_EQ(link->Ring().Unread(), 511u);
    uint8_t reply[300];
    EXPECT_EQ(LinkReadReply('c', reply, sizeof reply), 0);

    // Purging on this link discards what is in the ring.
    PurgeReceive();
    link->DeviceSends(Sequence(10));
    ASSERT_TRUE(link->WaitUntilReaderTookAll());
    EXPECT_EQ(link->Ring().Unread(), 10u);
    PurgeReceive();
    EXPECT_FALSE(link->Ring().HasData());

    // A reader that met a closed connection ends; reads fail at once instead
    // of waiting out their deadline.
    link->DeviceHangsUp();
    ASSERT_TRUE(tqtest::WaitUntil([&] { return !link->ReaderRunning(); }));
    const auto start = LinkClock::now();
    EXPECT_EQ(LinkReadReply('W', reply, 1), 0);
    EXPECT_LT(LinkClock::now() - start, std::chrono::milliseconds(500));
    ClosePort();
}

TEST(Link, PortNumbersOutsideTheTableNeverOpen) {
    int asked = 0;
    SetPortProvider({[] { return std::vector<int>{1, 258, 259, 0}; },
                     [&](int) -> std::unique_ptr<LinkTransport> { ++asked; return nullptr; }});
    for (int port : {-1, 0, 259, 1000}) EXPECT_EQ(OpenPort(port), 0) << port;
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(EnumeratePorts(), 1);
    EXPECT_EQ(GetPortState(1), 1);
    EXPECT_EQ(GetPortState(258), 1);
    EXPECT_EQ(GetPortState(259), 0);
    ResetPortProvider();
}
