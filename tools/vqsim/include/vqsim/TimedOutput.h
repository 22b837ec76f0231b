#pragma once
// The device's outgoing bytes with the time each may leave: late chunks wait
// their delay, and with pacing every byte takes its wire time at 19200 baud.
// The line is first in, first out: a late chunk holds back what follows it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "vqsim/SimDevice.h"

namespace vqsim {

using SimClock = std::chrono::steady_clock;

class TimedOutput {
public:
    // bytesPerSecond 0: unpaced. Nothing leaves before notBefore (the time the
    // command that asked for it has arrived).
    void Push(const std::vector<SimChunk>& chunks, int bytesPerSecond,
              SimClock::time_point notBefore = SimClock::time_point::min());
    // When bytes handed to the line now have all arrived at the device's end
    // (now when unpaced): the other direction of the line, kept apart.
    SimClock::time_point Arrive(size_t count, int bytesPerSecond);
    // Takes up to max bytes whose time has come.
    size_t TakeReady(uint8_t* out, size_t max);
    // When the next byte may leave (max() when none waits).
    SimClock::time_point NextReady() const;
    // Drops bytes that are already on their way (due now).
    void DropReady();
    bool Empty() const;

private:
    struct Byte { SimClock::time_point ready; uint8_t value; };
    mutable std::mutex m_lock;
    std::deque<Byte> m_bytes;
    SimClock::time_point m_lineFree{};
    SimClock::time_point m_inboundFree{};
};

} // namespace vqsim
