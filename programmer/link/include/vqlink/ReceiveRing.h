#pragma once
// The receive ring filled by the USB and network reader threads and emptied
// by whichever thread runs device commands. 512 slots, at most 511 unread
// bytes. Bytes that find the ring full are dropped, but the loss is marked and
// the next read reports it, so a reply never silently loses its middle.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "vqlink/LinkTransport.h"

namespace vq {

class ReceiveRing {
public:
    static constexpr size_t kSlots = 512;

    // Producer side: stores the bytes in order; those that do not fit are lost
    // and the loss is marked.
    void Put(const uint8_t* data, size_t length);

    // True when an unread byte is there.
    bool HasData() const;
    // Takes the next byte, waiting for one (false at the deadline).
    bool GetByte(uint8_t* out, LinkClock::time_point deadline);

    // Waits until at least one byte is there, a loss is marked or the deadline
    // passes; takes up to max bytes. Returns the count, or -1 (and clears the
    // mark) when bytes were lost since the last purge.
    int Take(uint8_t* out, size_t max, LinkClock::time_point deadline);

    // Drops unread bytes and the loss mark.
    void Purge();
    // Wakes a waiting consumer (the link is closing).
    void Wake();

    size_t ReadIndex() const;
    size_t WriteIndex() const;
    size_t Unread() const;

private:
    size_t UnreadLocked() const { return (m_write + kSlots - m_read) % kSlots; }

    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    uint8_t m_bytes[kSlots] = {};
    size_t m_read = 0;
    size_t m_write = 0;
    bool m_lost = false;
    unsigned m_wakeups = 0;
};

} // namespace vq
