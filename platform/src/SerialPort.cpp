#include "platform/SerialPort.h"
#include "platform/PortMap.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tq {

namespace {

speed_t BaudConstant(int baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

} // namespace

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Fail(const std::string& what)
{
    m_error = what + (errno ? std::string(": ") + std::strerror(errno) : std::string());
    Close();
    return false;
}

bool SerialPort::OpenNumber(int portNumber, int baud)
{
    std::string path = SerialPortPath(portNumber);
    if (path.empty()) {
        Close();
        m_error = "no such port";
        return false;
    }
    return Open(path, baud);
}

bool SerialPort::Open(const std::string& path, int baud)
{
    Close();
    m_error.clear();
    errno = 0;
    speed_t speed = BaudConstant(baud);
    if (!speed) return Fail("unsupported baud rate");
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return Fail("cannot open " + path);
    m_path = path;
    // TIOCEXCL keeps other non-root openers out; the flock also keeps out
    // other programs of ours running as root.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) return Fail("port in use");
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0) return Fail("not a serial port");
    if (::ioctl(m_fd, TIOCEXCL) != 0) return Fail("cannot lock port");
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) return Fail("cannot configure port");
    // DTR off, as the devices expect; a pseudo-terminal has no modem lines.
    int dtr = TIOCM_DTR;
    ::ioctl(m_fd, TIOCMBIC, &dtr);
    ::tcflush(m_fd, TCIOFLUSH);
    return true;
}

void SerialPort::Close()
{
    if (m_fd < 0) return;
    // A pseudo-terminal keeps the exclusive flag while its other side is open;
    // clear it so a later open does not fail.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

int SerialPort::Write(const void* data, size_t n, int timeoutMs)
{
    if (m_fd < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(m_fd, p + done, n - done);
        if (w > 0) {
            done += size_t(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) return done ? int(done) : -1;
        int left = RemainingMs(deadline);
        if (left == 0) break;
        pollfd pfd{m_fd, POLLOUT, 0};
        int r = ::poll(&pfd, 1, left);
        if (r < 0 && errno != EINTR) return done ? int(done) : -1;
        if (r > 0 && (pfd.revents & (POLLERR | POLLNVAL))) return done ? int(done) : -1;
    }
    return int(done);
}

int SerialPort::Read(void* data, size_t n, int timeoutMs)
{
    if (m_fd < 0) return -1;
    if (n == 0) return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ssize_t r = ::read(m_fd, data, n);
        if (r > 0) return int(r);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno != EAGAIN && errno != EIO) return -1;
        // EIO: the other side of a pseudo-terminal is closed for now; wait as
        // for silence, it may come back.
        int left = RemainingMs(deadline);
        if (left == 0) return 0;
        pollfd pfd{m_fd, POLLIN, 0};
        int p = ::poll(&pfd, 1, left);
        if (p < 0 && errno != EINTR) return -1;
        if (p > 0 && (pfd.revents & POLLNVAL)) return -1;
        if (p > 0 && (pfd.revents & POLLHUP) && !(pfd.revents & POLLIN)) {
            // Hang-up on a pty: poll returns at once; sleep the rest in small
            // steps instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 20)));
        }
    }
}

void SerialPort::Purge()
{
    if (m_fd >= 0) ::tcflush(m_fd, TCIFLUSH);
}

int SerialPort::BytesWaiting() const
{
    if (m_fd < 0) return -1;
    int n = 0;
    if (::ioctl(m_fd, FIONREAD, &n) != 0) return -1;
    return n;
}

bool SerialPort::Drain(int timeoutMs)
{
    if (m_fd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int queued = 0;
        if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0) return false;
        if (queued <= 0) return true;
        if (RemainingMs(deadline) == 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace tq
