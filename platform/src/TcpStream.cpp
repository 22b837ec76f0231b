/*
 * Wraps one non-blocking IPv4 TCP socket. A stream is filled either by Connect, which dials an
 * address with a time limit, or by Adopt, which takes an already-connected descriptor. Read and
 * Write turn the non-blocking calls into calls with a deadline by waiting in poll between
 * attempts. Both return -1 on failure and a byte count otherwise, and Read returns 0 when the time
 * runs out with nothing received.
 */
#include "platform/TcpStream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tq {

TcpStream::~TcpStream() { Close(); }

void TcpStream::Close()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// Takes ownership of fd and closes any socket held before. Non-blocking mode is needed for Read
// and Write to keep their deadlines, and Nagle's delay is turned off so small messages go out at
// once.
void TcpStream::Adopt(int fd)
{
    Close();
    m_fd = fd;
    int flags = ::fcntl(m_fd, F_GETFL);
    ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool TcpStream::Connect(const std::string& dottedAddress, uint16_t port, int timeoutMs)
{
    in_addr a{};
    // Accepts only a dotted IPv4 address; host names and malformed text fail before any socket is
    // made.
    if (::inet_pton(AF_INET, dottedAddress.c_str(), &a) != 1) return false;
    return Connect(a.s_addr, port, timeoutMs);
}

bool TcpStream::Connect(uint32_t addressNetOrder, uint16_t port, int timeoutMs)
{
    Close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addressNetOrder;
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (r != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return false;
    }
    // A non-blocking connect usually reports EINPROGRESS. Writability then signals completion, and
    // SO_ERROR gives the real outcome. A poll timeout counts as failure, and a negative timeout
    // waits without limit.
    if (r != 0) {
        pollfd pfd{fd, POLLOUT, 0};
        int p;
        do p = ::poll(&pfd, 1, timeoutMs); while (p < 0 && errno == EINTR);
        int err = 0;
        socklen_t len = sizeof err;
        if (p <= 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            ::close(fd);
            return false;
        }
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_fd = fd;
    return true;
}

int TcpStream::Write(const void* data, size_t n, int timeoutMs)
{
    if (m_fd < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < n) {
        // MSG_NOSIGNAL makes a closed peer produce an error return here instead of a SIGPIPE
        // signal.
        ssize_t w = ::send(m_fd, p + done, n - done, MSG_NOSIGNAL);
        if (w > 0) {
            done += size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        // Once some bytes have gone, a hard error reports that partial count; -1 means nothing was
        // sent.
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return done ? int(done) : -1;
        int left = RemainingMs(deadline);
        if (left == 0) break;
        pollfd pfd{m_fd, POLLOUT, 0};
        if (::poll(&pfd, 1, left) < 0 && errno != EINTR) return done ? int(done) : -1;
    }
    return int(done);
}

int TcpStream::Read(void* data, size_t n, int timeoutMs)
{
    if (m_fd < 0) return -1;
    if (n == 0) return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ssize_t r = ::recv(m_fd, data, n, 0);
        if (r > 0) return int(r);
        // An orderly close reads as 0 bytes; it is turned into -1 so that 0 keeps meaning a
        // timeout.
        if (r == 0) return -1; // the peer closed the stream
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        int left = RemainingMs(deadline);
        if (left == 0) return 0;
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, left) < 0 && errno != EINTR) return -1;
    }
}

void TcpStream::Purge()
{
    if (m_fd < 0) return;
    uint8_t buf[512];
    // Discards only what is already queued: MSG_DONTWAIT stops at the first empty read without
    // waiting.
    while (::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

} // namespace tq
