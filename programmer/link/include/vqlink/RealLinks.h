#pragma once
// The three real links: a serial port, the USB adapter (claimed with the
// "VQ-2 USB Semaphore" marker that the logger honours too) and the network
// adapter found by UDP discovery and reached over TCP.

#include <functional>
#include <memory>

#include "platform/UsbPipe.h"
#include "vqlink/LinkTransport.h"

namespace vq {

constexpr const char* kUsbMarkerName = "VQ-2 USB Semaphore";

// COM n through the port map; null when it does not open.
std::unique_ptr<LinkTransport> OpenSerialLink(int port);

// Claims the adapter and opens it; null when another program holds the
// marker or the adapter does not open (nothing stays claimed then).
std::unique_ptr<LinkTransport> OpenUsbLink();
// How the adapter's pipe is made: libusb with the settings of the
// environment, or a mock in tests.
void SetUsbPipeFactory(std::function<std::unique_ptr<tq::UsbPipe>()> factory);

// Discovers the network adapter and connects to it; null when none answered,
// it reports itself in use, or the connection failed.
std::unique_ptr<LinkTransport> OpenNetworkLink();
// Whether a network adapter answers discovery (also when in use).
bool ProbeNetworkDevice();

} // namespace vq
