#pragma once
// Discovery of the network adapter by UDP broadcast. The query goes as a
// directed broadcast out of each IPv4 adapter; the first valid reply wins.
// $TRAKMERE_DISCOVERY_PORT replaces port 6454 and $TRAKMERE_DISCOVERY_ADDR the
// broadcast address (tests point both at a responder on loopback).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace tq {

constexpr uint16_t kDiscoveryPort = 6454;
constexpr size_t kDiscoveryQuerySize = 12;
constexpr size_t kDiscoveryReplySize = 24;

struct DiscoveredDevice {
    uint32_t address = 0;   // sender's IPv4 address, network order
    uint16_t port = 0;      // TCP port of the device, host order
    bool inUse = false;     // another host holds the device
    uint32_t user = 0;      // that host's address, network order (valid when in use)
};

std::vector<uint8_t> BuildDiscoveryQuery();
// A reply of a device, as a responder sends it.
std::vector<uint8_t> BuildDiscoveryReply(uint16_t port, bool inUse, uint32_t userNetOrder);
// Checks length, magic and reply code; fills port and in-use fields (not the address).
bool ParseDiscoveryReply(const uint8_t* data, size_t n, DiscoveredDevice* out);

// The port and, when overridden, the broadcast address in use.
uint16_t DiscoveryPort();

// Runs the discovery: true when a device answered within timeoutMs per adapter.
bool DiscoverNetworkDevice(DiscoveredDevice* out, int timeoutMs = 250);

// The device side, for simulators and tests: answers each query arriving on
// a UDP port with a reply naming tcpPort. Extra datagrams given in `noise` are
// sent to the asker before the reply (to test that askers skip them).
class DiscoveryResponder {
public:
    DiscoveryResponder() = default;
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Binds udpPort on bindAddress (dotted, "" = any; 0 = any free port).
    bool Start(const char* bindAddress, uint16_t udpPort, uint16_t tcpPort, bool inUse = false,
               std::vector<std::vector<uint8_t>> noise = {});
    void Stop();
    uint16_t port() const { return m_port; }
    int queries() const { return m_queries.load(); }

private:
    void Run();
    int m_fd = -1;
    uint16_t m_port = 0;
    uint16_t m_tcpPort = 0;
    bool m_inUse = false;
    std::vector<std::vector<uint8_t>> m_noise;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_queries{0};
    std::thread m_thread;
};

} // namespace tq
