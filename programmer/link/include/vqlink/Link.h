#pragma once
// The programmer's one open link (process-wide) and the port numbering:
// 1 to 256 are the serial ports COM1 to COM256, 257 the USB adapter, 258 the
// network adapter. Only one thread talks to the device at a time (the search,
// then the user-interface thread, or the firmware upload), so transactions
// take no lock; the port table and the current link are guarded anyway so a
// stray caller cannot tear them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vqlink/LinkTransport.h"

namespace vq {

constexpr int kFirstComPort = 1;
constexpr int kLastComPort = 256;
constexpr int kUsbPort = 257;
constexpr int kNetworkPort = 258;

// Fills the port table (which ports are present); nonzero when any is.
int EnumeratePorts();
// 1 when the last enumeration found the port present, else 0.
int GetPortState(int port);

// Opens COM n, the USB link or the network link; 1 opened, 0 failed. Any
// other number fails. A link that is already open is closed first.
int OpenPort(int port);
// Closes whatever link is open; harmless when none is.
void ClosePort();
// Drops received bytes not yet read.
void PurgeReceive();
// Sends the bytes on the open link; 1 when every byte went out, else 0.
int LinkWrite(const uint8_t* bytes, size_t length, size_t* written);

// The open link, or null. The command layer reads and drains through it.
LinkTransport* CurrentLink();
// The port number of the open link, or -1.
int OpenPortNumber();

// How ports are probed and opened. The real one speaks to serial ports, the
// USB adapter and the network; tests install fakes (a simulated device per
// port number). Installing one closes the open link.
struct PortProvider {
    // The port numbers present now (each tried once, as the enumeration does).
    std::function<std::vector<int>()> presentPorts;
    std::function<std::unique_ptr<LinkTransport>(int port)> open;
};
void SetPortProvider(PortProvider provider);
// Back to the real serial, USB and network ports.
void ResetPortProvider();
PortProvider RealPortProvider();

// Installs an already open link as the current one (tests, benchmarks).
void AdoptLink(std::unique_ptr<LinkTransport> link, int port);

} // namespace vq
