/*
 * A bounded byte ring under one mutex, with a condition variable signalled after each Put and
 * Wake. Indexes advance modulo 512 and equal indexes mean empty, so one slot always stays free.
 * Take waits for data, a loss mark or a changed wakeup count.
 */
#include "vqlink/ReceiveRing.h"

namespace vq {

void ReceiveRing::Put(const uint8_t* data, size_t length) {
    if (length == 0) return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (size_t i = 0; i < length; ++i) {
            // Once full, the rest of this chunk is dropped too: with 510 unread, putting 3 bytes
            // stores 1 and loses 2.
            size_t next = (m_write + 1) % kSlots;
            if (next == m_read) {
                // Full: the write index never steps onto the read index.
                m_lost = true;
                break;
            }
            m_bytes[m_write] = data[i];
            m_write = next;
        }
    }
    m_arrived.notify_all();
}

bool ReceiveRing::HasData() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_read != m_write;
}

bool ReceiveRing::GetByte(uint8_t* out, LinkClock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_arrived.wait_until(lock, deadline, [&] { return m_read != m_write; })) return false;
    *out = m_bytes[m_read];
    m_read = (m_read + 1) % kSlots;
    return true;
}

int ReceiveRing::Take(uint8_t* out, size_t max, LinkClock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_lock);
    // Snapshot, so only a Wake during this wait ends it.
    unsigned wakeups = m_wakeups;
    m_arrived.wait_until(lock, deadline,
                         [&] { return m_read != m_write || m_lost || m_wakeups != wakeups; });
    // The loss is reported before any buffered bytes; those stay for the next call. At the
    // deadline with nothing there, the loop below returns 0.
    if (m_lost) {
        m_lost = false;
        return -1;
    }
    size_t n = 0;
    while (n < max && m_read != m_write) {
        out[n++] = m_bytes[m_read];
        m_read = (m_read + 1) % kSlots;
    }
    return int(n);
}

void ReceiveRing::Purge() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Dropping is just moving the read index up to the write index.
    m_read = m_write;
    m_lost = false;
}

void ReceiveRing::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_wakeups;
    }
    m_arrived.notify_all();
}

size_t ReceiveRing::ReadIndex() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_read;
}

size_t ReceiveRing::WriteIndex() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_write;
}

size_t ReceiveRing::Unread() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return UnreadLocked();
}

} // namespace vq
