/*
 * Finds a device on the local network over UDP broadcast and answers such searches.
 * DiscoverNetworkDevice picks targets (an address from the environment, or the broadcast address
 * of each up, broadcast-capable IPv4 interface, or the all-ones broadcast when interfaces cannot
 * be listed) and calls TryDiscover for each until one yields a parsed reply. BuildDiscoveryQuery
 * and BuildDiscoveryReply lay out fixed-size packets behind a shared 8-byte header, which
 * ParseDiscoveryReply checks. DiscoveryResponder binds a socket and answers exact queries from a
 * background thread until Stop, which joins the thread before closing the socket.
 */
#include "platform/NetDiscovery.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tq {

namespace {

const char kMagic[8] = {'Q', 'L', 'A', ' ', 'N', 'e', 't', '\0'};

// One try: a socket bound to the discovery port (or any port when the broadcast
// address is overridden, as a responder on this host then owns the port), the
// query sent to `target`, at most three datagrams read.
bool TryDiscover(uint32_t targetNetOrder, uint16_t port, bool ephemeral, int timeoutMs, DiscoveredDevice* out)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // Splits milliseconds, e.g. 2500 gives 2 s and 500000 µs. When the wait runs out, recvfrom
    // returns -1 and the read loop ends. A timeoutMs of 0 gives a zero timeval, which SO_RCVTIMEO
    // treats as no timeout.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the kernel choose a free local port. The query still goes to `port` on the
    // target.
    local.sin_port = ephemeral ? 0 : htons(port);
    bool found = false;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = targetNetOrder;
        std::vector<uint8_t> query = BuildDiscoveryQuery();
        if (::sendto(fd, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == ssize_t(query.size())) {
            // Datagrams that do not parse, such as another program's query heard on the broadcast,
            // are skipped but still count toward the three reads.
            for (int i = 0; i < 3 && !found; ++i) {
                uint8_t buf[1024];
                sockaddr_in from{};
                socklen_t fromLen = sizeof from;
                ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
                // A timeout or error ends the try with whatever was found so far.
                if (n <= 0) break;
                DiscoveredDevice d;
                if (!ParseDiscoveryReply(buf, size_t(n), &d)) continue;
                // The device address comes from the sender of the datagram, not from the packet
                // body.
                d.address = from.sin_addr.s_addr;
                *out = d;
                found = true;
            }
        }
    }
    ::close(fd);
    return found;
}

} // namespace

std::vector<uint8_t> BuildDiscoveryQuery()
{
    std::vector<uint8_t> q(kDiscoveryQuerySize, 0);
    std::memcpy(q.data(), kMagic, 8);
    q[8] = 0x40;
    q[11] = 1;
    return q;
}

std::vector<uint8_t> BuildDiscoveryReply(uint16_t port, bool inUse, uint32_t userNetOrder)
{
    std::vector<uint8_t> r(kDiscoveryReplySize, 0);
    std::memcpy(r.data(), kMagic, 8);
    r[8] = 0x41;
    r[11] = 1;
    // The TCP port is stored big-endian in bytes 16 and 17.
    r[16] = uint8_t(port >> 8);
    r[17] = uint8_t(port);
    r[19] = inUse ? 1 : 0;
    // The user address is copied as given, already in network order, into bytes 20 to 23.
    std::memcpy(r.data() + 20, &userNetOrder, 4);
    return r;
}

bool ParseDiscoveryReply(const uint8_t* data, size_t n, DiscoveredDevice* out)
{
    // Short buffers are rejected before any field is read.
    if (!data || n < kDiscoveryReplySize) return false;
    if (std::memcmp(data, kMagic, 8) != 0) return false;
    // 0x40 0x00 is a query (another program searching), not a reply.
    if (data[8] != 0x41 || data[9] != 0x00 || data[11] != 1) return false;
    DiscoveredDevice d;
    // Big-endian decode, e.g. bytes 0x1F 0x90 give 8080.
    d.port = uint16_t((data[16] << 8) | data[17]);
    uint16_t flags = uint16_t((data[18] << 8) | data[19]);
    // Only the low bit of the 16-bit flags is used. BuildDiscoveryReply writes only byte 19.
    d.inUse = (flags & 1) != 0;
    std::memcpy(&d.user, data + 20, 4);
    *out = d;
    return true;
}

uint16_t DiscoveryPort()
{
    if (const char* env = std::getenv("TRAKMERE_DISCOVERY_PORT"); env && *env) {
        char* end = nullptr;
        // Trailing text such as "5000x" leaves `end` short of the terminator, and 0 or 70000 fall
        // outside the range. Either case falls back to kDiscoveryPort.
        long v = std::strtol(env, &end, 10);
        if (end && !*end && v > 0 && v < 65536) return uint16_t(v);
    }
    return kDiscoveryPort;
}

bool DiscoverNetworkDevice(DiscoveredDevice* out, int timeoutMs)
{
    if (!out) return false;
    uint16_t port = DiscoveryPort();
    if (const char* env = std::getenv("TRAKMERE_DISCOVERY_ADDR"); env && *env) {
        in_addr a{};
        if (::inet_pton(AF_INET, env, &a) != 1) return false;
        // A single try on an ephemeral port, because a responder on this host may already own the
        // discovery port.
        return TryDiscover(a.s_addr, port, true, timeoutMs, out);
    }
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0 || !list)
        return TryDiscover(htonl(INADDR_BROADCAST), port, false, timeoutMs, out);
    bool found = false;
    // Stops at the first interface that gets a reply.
    for (ifaddrs* ifa = list; ifa && !found; ifa = ifa->ifa_next) {
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET) continue;
        if (!(ifa->ifa_flags & IFF_UP) || !(ifa->ifa_flags & IFF_BROADCAST) || !ifa->ifa_broadaddr) continue;
        uint32_t bcast = reinterpret_cast<sockaddr_in*>(ifa->ifa_broadaddr)->sin_addr.s_addr;
        found = TryDiscover(bcast, port, false, timeoutMs, out);
    }
    ::freeifaddrs(list);
    return found;
}

DiscoveryResponder::~DiscoveryResponder() { Stop(); }

bool DiscoveryResponder::Start(const char* bindAddress, uint16_t udpPort, uint16_t tcpPort, bool inUse,
                               std::vector<std::vector<uint8_t>> noise)
{
    // Calling Stop first lets Start be called again on a running responder without leaking the old
    // thread or socket.
    Stop();
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(udpPort);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    // An empty or null bindAddress keeps INADDR_ANY. Text that is not an IPv4 address fails Start.
    if (bindAddress && *bindAddress && ::inet_pton(AF_INET, bindAddress, &sa.sin_addr) != 1) {
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof sa;
    // getsockname reads back the bound port, so a udpPort of 0 leaves the kernel-chosen port in
    // m_port.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_port = ntohs(sa.sin_port);
    m_tcpPort = tcpPort;
    m_inUse = inUse;
    m_noise = std::move(noise);
    // All fields are set before the thread starts, so Run sees them.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void DiscoveryResponder::Stop()
{
    // Stop is set, then the thread is joined, then the socket is closed, so Run never polls a
    // closed descriptor.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void DiscoveryResponder::Run()
{
    const std::vector<uint8_t> query = BuildDiscoveryQuery();
    while (!m_stop) {
        pollfd pfd{m_fd, POLLIN, 0};
        // The 50 ms poll bounds how long Stop waits for the thread to notice the flag.
        if (::poll(&pfd, 1, 50) <= 0) continue;
        uint8_t buf[1024];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        // Only a byte-exact copy of the query is answered.
        if (n != ssize_t(query.size()) || std::memcmp(buf, query.data(), query.size()) != 0) continue;
        ++m_queries;
        auto send = [&](const std::vector<uint8_t>& d) {
            ::sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
        };
        // Noise datagrams go out before the reply, so a searcher reading a limited number of
        // datagrams sees them first.
        for (const auto& d : m_noise) send(d);
        // The user field is the loopback address when the device is marked in use, and zero
        // otherwise.
        send(BuildDiscoveryReply(m_tcpPort, m_inUse, m_inUse ? htonl(INADDR_LOOPBACK) : 0));
    }
}

} // namespace tq
