#pragma once
// Base of the USB and network links: a reader thread pulls chunks from the
// device and puts them into the receive ring; the command thread takes them.

#include <atomic>
#include <thread>

#include "vqlink/LinkTransport.h"
#include "vqlink/ReceiveRing.h"

namespace vq {

class RingReaderLink : public LinkTransport {
public:
    ~RingReaderLink() override;

    int Read(uint8_t* buffer, size_t max, LinkClock::time_point deadline) override;
    void Purge() override { m_ring.Purge(); }

    ReceiveRing& Ring() { return m_ring; }
    bool ReaderRunning() const { return m_readerAlive.load(); }

protected:
    // Starts the reader thread; chunk is the most it asks for per call.
    void StartReader(size_t chunk);
    // Clears the run flag, unblocks the pending read and waits for the reader.
    // Subclasses call it first in their destructor, before their handles go.
    void StopReader();

    // Waits a short while (at most about 100 ms) for bytes: returns their
    // count, 0 when none came, negative when the other side closed or the link
    // failed, which ends the reader.
    virtual int ReadChunk(uint8_t* buffer, size_t max) = 0;
    // Makes a pending ReadChunk return (abort the pipe, shut the socket down).
    virtual void Unblock() = 0;

private:
    void ReaderLoop(size_t chunk);

    ReceiveRing m_ring;
    std::thread m_reader;
    std::atomic<bool> m_run{false};
    std::atomic<bool> m_readerAlive{false};
};

} // namespace vq
