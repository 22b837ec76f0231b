/*
 * Connects a caller straight to a simulated device without a port: each write goes to the device
 * at once, and the device's replies wait in a timed output until their release time has passed.
 */
#include "vqsim/SimLink.h"

#include <algorithm>
#include <thread>

namespace vqsim {

SimLink::SimLink(std::shared_ptr<SimDevice> device, vq::LinkKind kind)
    : m_device(std::move(device)), m_kind(kind) {}

bool SimLink::Write(const uint8_t* data, size_t length, size_t* written) {
    std::vector<SimChunk> out;
    const int rate = m_device->Switches().PaceRate();
    const SimClock::time_point arrived = m_output.Arrive(length, rate);
    m_device->Receive(data, length, &out);
    m_output.Push(out, rate, arrived);
    if (written) *written = length;
    return true;
}

int SimLink::Read(uint8_t* buffer, size_t max, vq::LinkClock::time_point deadline) {
    for (;;) {
        size_t n = m_output.TakeReady(buffer, max);
        if (n > 0 || max == 0) return int(n);
        // With nothing queued, NextReady is the maximum time point, so the sleep ends at the
        // deadline.
        const auto next = std::min(m_output.NextReady(), deadline);
        if (SimClock::now() >= deadline) return 0;
        std::this_thread::sleep_until(next);
    }
}

void SimLink::Inject(const std::vector<uint8_t>& bytes, int delayMs) {
    m_output.Push({SimChunk{bytes, delayMs}}, 0);
}

} // namespace vqsim
