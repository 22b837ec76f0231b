/*
 * Queues reply bytes, each stamped with the time it may leave, modelling a line at a given byte
 * rate. Push lays chunks end to end after the last scheduled byte, and Arrive tracks when inbound
 * bytes finish. Readers take only bytes whose time has passed, all under one mutex.
 */
#include "vqsim/TimedOutput.h"

#include <algorithm>

namespace vqsim {

void TimedOutput::Push(const std::vector<SimChunk>& chunks, int bytesPerSecond, SimClock::time_point notBefore) {
    std::lock_guard<std::mutex> lock(m_lock);
    const bool paced = bytesPerSecond > 0;
    const auto perByte = std::chrono::duration_cast<SimClock::duration>(
        std::chrono::duration<double>(paced ? 1.0 / bytesPerSecond : 0.0));
    for (const SimChunk& chunk : chunks) {
        // A chunk starts at the latest of now, the previous chunk's end and notBefore, plus its
        // delay; at 1920 bytes/s each byte then adds about 0.52 ms.
        auto t = std::max({SimClock::now(), m_lineFree, notBefore}) + std::chrono::milliseconds(chunk.delayMs);
        for (uint8_t b : chunk.bytes) {
            if (paced) t += perByte;
            m_bytes.push_back({t, b});
        }
        m_lineFree = t;
    }
}

SimClock::time_point TimedOutput::Arrive(size_t count, int bytesPerSecond) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto now = SimClock::now();
    if (bytesPerSecond <= 0) return now;
    // Inbound bytes queue behind earlier ones: 192 bytes at 1920/s end 100 ms after the later of
    // now and the previous end.
    m_inboundFree = std::max(now, m_inboundFree) +
                    std::chrono::duration_cast<SimClock::duration>(
                        std::chrono::duration<double>(double(count) / bytesPerSecond));
    return m_inboundFree;
}

size_t TimedOutput::TakeReady(uint8_t* out, size_t max) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto now = SimClock::now();
    size_t n = 0;
    while (n < max && !m_bytes.empty() && m_bytes.front().ready <= now) {
        out[n++] = m_bytes.front().value;
        m_bytes.pop_front();
    }
    return n;
}

SimClock::time_point TimedOutput::NextReady() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bytes.empty() ? SimClock::time_point::max() : m_bytes.front().ready;
}

void TimedOutput::DropReady() {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto now = SimClock::now();
    while (!m_bytes.empty() && m_bytes.front().ready <= now) m_bytes.pop_front();
}

bool TimedOutput::Empty() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bytes.empty();
}

} // namespace vqsim
