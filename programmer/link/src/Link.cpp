/*
 * Keeps the process-wide link state in one lazily built LinkState: the port table, the open
 * transport, its port number and the provider that probes and opens ports. Each function holds the
 * state's mutex only to copy or swap fields; probing, opening and destroying a link run outside
 * it, so a slow probe or a reader shutdown never blocks other callers. OpenPort, SetPortProvider,
 * ResetPortProvider and AdoptLink each close the current link first. The real provider is
 * installed on first use and again after a reset.
 */
#include "vqlink/Link.h"

#include <mutex>
#include <utility>

namespace vq {
namespace {

struct LinkState {
    std::mutex lock;
    // Indexed directly by port number, 1 to 258; slot 0 stays unused.
    int portTable[kNetworkPort + 1] = {};
    std::unique_ptr<LinkTransport> link;
    int openPort = -1;
    PortProvider provider;
    bool providerSet = false;
};

LinkState& State() {
    static LinkState state;
    return state;
}

// The caller holds s.lock; a copy is returned so the provider can run after the lock is dropped.
PortProvider ProviderLocked(LinkState& s) {
    if (!s.providerSet) {
        s.provider = RealPortProvider();
        s.providerSet = true;
    }
    return s.provider;
}

} // namespace

int EnumeratePorts() {
    LinkState& s = State();
    PortProvider provider;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        provider = ProviderLocked(s);
    }
    // Built unlocked, then copied in whole, so GetPortState sees the old or the new table, never a
    // mix. Out-of-range numbers and repeats are skipped: {3, 3, 257} marks two ports.
    int table[kNetworkPort + 1] = {};
    int present = 0;
    if (provider.presentPorts) {
        for (int port : provider.presentPorts()) {
            if (port < kFirstComPort || port > kNetworkPort || table[port]) continue;
            table[port] = 1;
            ++present;
        }
    }
    std::lock_guard<std::mutex> lock(s.lock);
    std::copy(std::begin(table), std::end(table), std::begin(s.portTable));
    return present != 0;
}

int GetPortState(int port) {
    if (port < kFirstComPort || port > kNetworkPort) return 0;
    LinkState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.portTable[port];
}

int OpenPort(int port) {
    if (port < kFirstComPort || port > kNetworkPort) return 0;
    // A failed open below therefore leaves no link open and the port number at -1.
    ClosePort();
    LinkState& s = State();
    PortProvider provider;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        provider = ProviderLocked(s);
    }
    std::unique_ptr<LinkTransport> link = provider.open ? provider.open(port) : nullptr;
    if (!link) return 0;
    std::lock_guard<std::mutex> lock(s.lock);
    s.link = std::move(link);
    s.openPort = port;
    return 1;
}

void ClosePort() {
    LinkState& s = State();
    std::unique_ptr<LinkTransport> link;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        // The link is moved out under the lock but destroyed after it, so joining its reader does
        // not stall other callers.
        link = std::move(s.link);
        s.openPort = -1;
    }
    // Destroying the link stops its reader and releases its handles.
    link.reset();
}

void PurgeReceive() {
    if (LinkTransport* link = CurrentLink()) link->Purge();
}

int LinkWrite(const uint8_t* bytes, size_t length, size_t* written) {
    size_t dummy = 0;
    size_t* count = written ? written : &dummy;
    *count = 0;
    LinkTransport* link = CurrentLink();
    if (!link || (length > 0 && !bytes)) return 0;
    // A short write counts as failure even when the transport reports success.
    return link->Write(bytes, length, count) && *count == length ? 1 : 0;
}

LinkTransport* CurrentLink() {
    LinkState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    // The pointer stays valid only until the next ClosePort or replacement destroys the link.
    return s.link.get();
}

int OpenPortNumber() {
    LinkState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.openPort;
}

void SetPortProvider(PortProvider provider) {
    ClosePort();
    LinkState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    s.provider = std::move(provider);
    s.providerSet = true;
}

void ResetPortProvider() {
    ClosePort();
    LinkState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    s.providerSet = false;
    s.provider = {};
}

void AdoptLink(std::unique_ptr<LinkTransport> link, int port) {
    ClosePort();
    LinkState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    s.link = std::move(link);
    // A null link leaves no port recorded.
    s.openPort = s.link ? port : -1;
}

} // namespace vq
