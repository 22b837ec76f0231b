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
    void Push(const std::vector<SimChunk>& chunks, bool paced);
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
};

} // namespace vqsim
