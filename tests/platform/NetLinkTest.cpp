/*
 * Tests the network and USB links: the format of discovery datagrams, a discovery search against a
 * loopback responder or a silent listener, a TCP stream against a local listener, and the mock USB
 * pipe fed from another thread. DiscoveryEnv steers discovery to loopback through two environment
 * variables for as long as it lives. Each socket is bound to port 0, and the test reads back the
 * port the system chose.
 */
#include "platform/NetDiscovery.h"
#include "platform/TcpStream.h"
#include "platform/UsbPipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tq;

TEST(DiscoveryReply, OnlyAFullReplyWithMagicAndReplyCodeCounts)
{
    auto good = BuildDiscoveryReply(4001, true, htonl(0x0A000002));
    DiscoveredDevice d;
    ASSERT_TRUE(ParseDiscoveryReply(good.data(), good.size(), &d));
    EXPECT_EQ(d.port, 4001);
    EXPECT_TRUE(d.inUse);
    EXPECT_EQ(ntohl(d.user), 0x0A000002u);

    auto query = BuildDiscoveryQuery();
    ASSERT_EQ(query.size(), kDiscoveryQuerySize);
    // The query cut to 24 bytes stands for a search echoed by another searcher, which the parser
    // must not take for a reply.
    query.resize(24);
    auto badMagic = good;
    badMagic[3] = 'x';
    auto badEnd = good;
    badEnd[7] = ' '; // the magic ends in NUL; a longer text is another protocol
    auto badCode = good;
    // Zeroing byte 11 spoils the reply code while the magic and the length stay right.
    badCode[11] = 0;
    for (const auto* v : {&query, &badMagic, &badEnd, &badCode})
        EXPECT_FALSE(ParseDiscoveryReply(v->data(), v->size(), &d));
    // A reply one byte short is refused, and so is no data at all.
    EXPECT_FALSE(ParseDiscoveryReply(good.data(), 23, &d));
    EXPECT_FALSE(ParseDiscoveryReply(nullptr, 0, &d));
}

namespace {
struct DiscoveryEnv {
    explicit DiscoveryEnv(uint16_t port)
    {
        setenv("TRAKMERE_DISCOVERY_ADDR", "127.0.0.1", 1);
        setenv("TRAKMERE_DISCOVERY_PORT", std::to_string(port).c_str(), 1);
    }
    ~DiscoveryEnv()
    {
        unsetenv("TRAKMERE_DISCOVERY_ADDR");
        unsetenv("TRAKMERE_DISCOVERY_PORT");
    }
};
} // namespace

TEST(Discovery, FindsResponderOnLoopbackSkippingForeignDatagrams)
{
    DiscoveryResponder responder;
    // A query echoed by another searcher and a short datagram come first.
    auto echo = BuildDiscoveryQuery();
    echo.resize(24);
    // The responder advertises port 5123, not in use, and sends the echoed query and a three-byte
    // datagram before its real reply.
    ASSERT_TRUE(responder.Start("127.0.0.1", 0, 5123, false, {echo, {1, 2, 3}}));
    DiscoveryEnv env(responder.port());
    DiscoveredDevice d;
    ASSERT_TRUE(DiscoverNetworkDevice(&d));
    EXPECT_EQ(d.address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(d.port, 5123);
    EXPECT_FALSE(d.inUse);
    EXPECT_EQ(responder.queries(), 1);
}

TEST(Discovery, NothingAnswersWithinTheTimeOut)
{
    // Three foreign datagrams use up the reads of the try.
    DiscoveryResponder responder;
    auto echo = BuildDiscoveryQuery();
    ASSERT_TRUE(responder.Start("127.0.0.1", 0, 5123, false, {echo, echo, echo}));
    DiscoveryEnv env(responder.port());
    DiscoveredDevice d;
    EXPECT_FALSE(DiscoverNetworkDevice(&d));
    responder.Stop();
    // A listener that hears the query and never answers: the search sends
    // its one query, gives up and reports nothing found.
    int silent = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    DiscoveryEnv quiet(ntohs(sa.sin_port));
    d = DiscoveredDevice();
    d.port = 77;
    // This search is given a limit of 100 instead of its default wait.
    EXPECT_FALSE(DiscoverNetworkDevice(&d, 100));
    EXPECT_EQ(d.port, 77);   // nothing found leaves the answer alone
    const auto query = BuildDiscoveryQuery();
    std::vector<uint8_t> heard(1024);
    int queries = 0;
    // Every datagram still queued on the listener is counted if it matches the query byte for
    // byte; a count of exactly one means the search did not send again.
    for (ssize_t n; (n = ::recv(silent, heard.data(), heard.size(), MSG_DONTWAIT)) > 0;)
        queries += size_t(n) == query.size() && std::equal(query.begin(), query.end(), heard.begin());
    EXPECT_EQ(queries, 1);
    ::close(silent);
}

TEST(TcpStreamLink, ConnectsExchangesAndSeesPeerClose)
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len), 0);

    TcpStream client;
    ASSERT_TRUE(client.Connect("127.0.0.1", ntohs(sa.sin_port), 1000));
    int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(client.Write("\x81\x02", 2, 100), 2);
    char buf[8] = {};
    ASSERT_EQ(::recv(peer, buf, sizeof buf, 0), 2);
    EXPECT_EQ(0, memcmp(buf, "\x81\x02", 2));
    // With nothing sent, Read waits out its 50 and returns 0 rather than an error.
    EXPECT_EQ(client.Read(buf, sizeof buf, 50), 0);
    ASSERT_EQ(::send(peer, "xyz", 3, 0), 3);
    EXPECT_EQ(ReadExactly(client, buf, 3, 500), 3);
    ::close(peer);
    // After the peer closes, Read returns -1 rather than 0, so a closed link can be told apart
    // from a quiet one.
    EXPECT_EQ(client.Read(buf, sizeof buf, 500), -1);
    ::close(listener);

    TcpStream refused;
    // The listener is now closed, so the same port refuses the connection.
    EXPECT_FALSE(refused.Connect("127.0.0.1", ntohs(sa.sin_port), 500));
    EXPECT_FALSE(refused.Connect("not an address", 1, 10));
}

TEST(MockUsb, ReadWaitsForBytesPushedFromAnotherThread)
{
    MockUsbPipe pipe;
    uint8_t b[4];
    EXPECT_EQ(pipe.Read(b, 4, 0), -1); // closed
    ASSERT_TRUE(pipe.Open());
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pipe.PushIncoming({1, 2, 3, 4, 5});
    });
    // ReadExactly waits through the 30 ms pause until four of the five pushed bytes have arrived.
    EXPECT_EQ(ReadExactly(pipe, b, 4, 1000), 4);
    device.join();
    pipe.Purge();
    // Purge dropped the fifth byte, so there is nothing left to read, and the one Purge shows as
    // one reset.
    EXPECT_EQ(pipe.Read(b, 4, 10), 0);
    EXPECT_EQ(pipe.resets(), 1);
    pipe.present = false;
    pipe.Close();
    EXPECT_FALSE(pipe.Open());
}
