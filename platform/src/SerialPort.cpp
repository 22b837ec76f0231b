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
    m_readCalls = 0;
    errno = 0;
    if (!BaudConstant(baud)) return Fail("unsupported baud rate");
    m_baud = baud;
    return OpenPath(path);
}

bool SerialPort::OpenPath(const std::string& path)
{
    errno = 0;
    const speed_t speed = BaudConstant(m_baud);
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
    m_lost = false;
    if (m_fd < 0) return;
    // A pseudo-terminal keeps the exclusive flag while its other side is open;
    // clear it so a later open does not fail.
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

void SerialPort::LoseLine()
{
    // A hung-up descriptor never comes back (a re-plugged adapter, or a new
    // pseudo-terminal behind the same link, is a new device): let it go and
    // look for the port by its path again: at once after it was first lost,
    // then no more than once every kReopenIntervalMs.
    Close();
    m_lost = true;
    m_nextReopen = std::max(m_nextReopen, std::chrono::steady_clock::now());
}

bool SerialPort::TryReopen()
{
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextReopen) return false;
    m_nextReopen = now + std::chrono::milliseconds(kReopenIntervalMs);
    const std::string path = m_path;
    if (!OpenPath(path)) {
        m_path = path;
        m_lost = true;
        return false;
    }
    m_lost = false;
    m_error.clear();
    return true;
}

int SerialPort::Write(const void* data, size_t n, int timeoutMs)
{
    if (m_lost) TryReopen();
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
        if (w < 0 && errno == EIO) {
            LoseLine();
            return done ? int(done) : -1;
        }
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
    if (!IsOpen()) return -1;
    if (n == 0) return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool hungUp = false;
    for (;;) {
        if (m_lost && !TryReopen()) {
            // Hung up: sleep until the next reopen attempt or the deadline,
            // whichever comes first, instead of asking a dead line again.
            const auto wake = std::min(deadline, m_nextReopen);
            std::this_thread::sleep_until(wake);
            if (wake < deadline) continue;
            return -1;
        }
        ++m_readCalls;
        ssize_t r = ::read(m_fd, data, n);
        if (r > 0) return int(r);
        if (r < 0 && errno == EINTR) continue;
        // EIO (pseudo-terminal whose device side closed, adapter pulled), or
        // nothing to read after poll reported a hang-up (a hung-up terminal
        // reads as end of file, and poll would return at once for ever): the
        // line is gone. Without a hang-up, 0 is just silence (VMIN 0).
        if ((r < 0 && errno == EIO) || (hungUp && (r == 0 || errno == EAGAIN))) {
            LoseLine();
            continue;
        }
        if (r < 0 && errno != EAGAIN) return -1;
        hungUp = false;
        int left = RemainingMs(deadline);
        if (left == 0) return 0;
        pollfd pfd{m_fd, POLLIN, 0};
        int p = ::poll(&pfd, 1, left);
        if (p < 0 && errno != EINTR) return -1;
        if (p > 0 && (pfd.revents & POLLNVAL)) return -1;
        hungUp = p > 0 && (pfd.revents & (POLLHUP | POLLERR));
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
