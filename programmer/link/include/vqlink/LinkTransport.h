#pragma once
// One open byte link to a device: a serial port, the USB adapter or the
// network adapter's TCP stream. The command layer only needs to send bytes,
// wait for bytes against a deadline, and drop what arrived unasked.
//
// Not tq::ByteChannel: that one serves the device chain's frame stream with
// per-call time-outs. Commands here need one deadline across a whole reply,
// a mark for bytes lost on the receive side, and an output drain before baud
// changes and flash waits; putting those into the shared interface would give
// every chain back end duties it never uses.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vq {

using LinkClock = std::chrono::steady_clock;

enum class LinkKind { Serial, Usb, Network };

class LinkTransport {
public:
    virtual ~LinkTransport() = default;

    virtual LinkKind Kind() const = 0;

    // Sends the bytes. True only when every byte went out; written receives
    // the count that did.
    virtual bool Write(const uint8_t* data, size_t length, size_t* written) = 0;

    // Waits until the host has handed every written byte to the wire, or the
    // deadline passes (false). Links without an output queue return at once.
    virtual bool DrainOutput(LinkClock::time_point deadline) { (void)deadline; return true; }

    // Waits until at least one byte is there or the deadline passes, then takes
    // at most max bytes. Returns the count (0 at the deadline), or -1 when the
    // receive side lost bytes since the last purge or the link broke: a reply
    // read across such a gap cannot be trusted.
    virtual int Read(uint8_t* buffer, size_t max, LinkClock::time_point deadline) = 0;

    // Drops every received byte not yet read (and a pending loss mark).
    virtual void Purge() = 0;
};

} // namespace vq
