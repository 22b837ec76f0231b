#pragma once
// The TCP byte stream of the network adapter.

#include "platform/ByteChannel.h"

#include <cstdint>
#include <string>

namespace tq {

class TcpStream : public ByteChannel {
public:
    TcpStream() = default;
    ~TcpStream() override;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // address in network byte order (as from a discovery reply), port in host order.
    bool Connect(uint32_t addressNetOrder, uint16_t port, int timeoutMs);
    bool Connect(const std::string& dottedAddress, uint16_t port, int timeoutMs);
    // Takes over an already connected socket (a server's accepted peer).
    void Adopt(int fd);

    bool IsOpen() const override { return m_fd >= 0; }
    void Close() override;
    int Write(const void* data, size_t n, int timeoutMs) override;
    int Read(void* data, size_t n, int timeoutMs) override;
    void Purge() override;
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

} // namespace tq
