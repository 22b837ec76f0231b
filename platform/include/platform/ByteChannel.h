#pragma once
// A bidirectional byte link to a device: serial port, TCP stream or USB pipe.
// Every call is bounded by a time-out; none of them busy-waits.
//
// The device-chain library streams frames through this one. VQConfig3's
// command layer has its own link interface (vq::LinkTransport) on purpose:
// a command and its reply run against one deadline, a reply read across lost
// bytes must be refused, and the programmer drains its output before it
// switches baud rate or waits for a flash page. None of that is wanted on a
// stream of frames that resynchronises on its own.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tq {

class ByteChannel {
public:
    virtual ~ByteChannel() = default;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // Writes all n bytes unless the time-out passes first; returns the count
    // written, or -1 on a link error.
    virtual int Write(const void* data, size_t n, int timeoutMs) = 0;
    // Waits up to timeoutMs for at least one byte, then takes what is there
    // (at most n). Returns the count (0 = time-out), or -1 when the link failed.
    virtual int Read(void* data, size_t n, int timeoutMs) = 0;
    // Drops everything received but not yet read.
    virtual void Purge() = 0;
};

// Reads exactly n bytes unless the overall time-out passes; returns the count read
// (less than n on time-out), or -1 on a link error before anything was read.
int ReadExactly(ByteChannel& ch, void* data, size_t n, int timeoutMs);

// Whole milliseconds left until the deadline; 0 once it has passed.
inline int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? int(left) : 0;
}

} // namespace tq
