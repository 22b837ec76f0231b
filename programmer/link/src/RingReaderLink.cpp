#include "vqlink/RingReaderLink.h"

#include <vector>

namespace vq {

RingReaderLink::~RingReaderLink() {
    // A subclass must have stopped the reader while its handles were alive.
    StopReader();
}

void RingReaderLink::StartReader(size_t chunk) {
    m_run = true;
    m_readerAlive = true;
    m_ring.Purge();
    m_reader = std::thread([this, chunk] { ReaderLoop(chunk); });
}

void RingReaderLink::StopReader() {
    if (!m_reader.joinable()) return;
    m_run = false;
    Unblock();
    m_reader.join();
    m_ring.Wake();
}

void RingReaderLink::ReaderLoop(size_t chunk) {
    std::vector<uint8_t> buffer(chunk);
    while (m_run) {
        int n = ReadChunk(buffer.data(), buffer.size());
        if (n < 0) break;
        if (n > 0) m_ring.Put(buffer.data(), size_t(n));
    }
    m_readerAlive = false;
    m_ring.Wake();
}

int RingReaderLink::Read(uint8_t* buffer, size_t max, LinkClock::time_point deadline) {
    if (!m_readerAlive && !m_ring.HasData()) return -1;
    int n = m_ring.Take(buffer, max, deadline);
    // A reader that ended (read error, closed connection) leaves a link that
    // can only time out: say so at once instead.
    if (n == 0 && !m_readerAlive && !m_ring.HasData()) return -1;
    return n;
}

} // namespace vq
