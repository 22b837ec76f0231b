/*
 * Serves one simulated device over pseudo-terminals and TCP, with each endpoint on its own thread.
 * Every serve loop owns a TimedOutput and registers it in a shared list, so Inject and
 * OutputWaiting reach all live connections under one lock. Bytes read from a line go to the
 * device, and its reply chunks are queued with pacing and written once due. Stop writes to a pipe
 * that every loop polls, then joins the threads and closes the descriptors; the endpoint lists
 * have no lock, so endpoints are opened before Stop.
 */
#include "vqsim/SimServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/NetDiscovery.h"

namespace vqsim {
namespace {

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Sleeping budget of the serve loop while waiting for the next output byte:
// ppoll takes a timespec, so paced bytes leave close to their wire time.
timespec Until(SimClock::time_point when, int capMs) {
    auto now = SimClock::now();
    auto wait = when > now ? when - now : SimClock::duration::zero();
    // The cap wakes the loop every capMs even with nothing queued; a byte due in 3 ms gives 3 ms,
    // and one already due gives zero.
    wait = std::min<SimClock::duration>(wait, std::chrono::milliseconds(capMs));
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}

} // namespace

SimServer::SimServer(std::shared_ptr<SimDevice> device) : m_device(std::move(device)) {
    if (pipe(m_stopPipe) != 0) m_stopPipe[0] = m_stopPipe[1] = -1;
}

SimServer::~SimServer() {
    Stop();
    for (int fd : m_stopPipe)
        if (fd >= 0) close(fd);
}

void SimServer::Stop() {
    // exchange lets only the first call do the work, so the destructor's call after an explicit
    // Stop does nothing.
    if (m_stopping.exchange(true)) return;
    if (m_stopPipe[1] >= 0) {
        // The byte is never read, so the pipe stays readable and every later poll on it sees
        // POLLIN too.
        const char b = 1;
        (void)!write(m_stopPipe[1], &b, 1);
    }
    for (auto& responder : m_responders) responder->Stop();
    // Threads are joined before the descriptors close, so no loop reads a closed or reused
    // descriptor.
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
    for (int fd : m_fds) close(fd);
    m_fds.clear();
}

void SimServer::SetCommandObserver(std::function<void(const SimCommand&)> observer) {
    std::lock_guard<std::mutex> lock(m_observerLock);
    m_observer = std::move(observer);
}

void SimServer::Inject(const std::vector<uint8_t>& bytes, int delayMs) {
    std::lock_guard<std::mutex> lock(m_outputLock);
    // Pace rate 0 queues the bytes unpaced, after delayMs and behind any reply already scheduled
    // on that line.
    for (TimedOutput* out : m_outputs) out->Push({SimChunk{bytes, delayMs}}, 0);
}

bool SimServer::OutputWaiting() {
    std::lock_guard<std::mutex> lock(m_outputLock);
    for (TimedOutput* out : m_outputs)
        if (!out->Empty()) return true;
    return false;
}

std::string SimServer::OpenPty() {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return {};
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        close(master);
        return {};
    }
    const char* name = ptsname(master);
    std::string path = name ? name : "";
    // Keep the terminal side open ourselves: its settings then survive the
    // programmer's close, and the master never sees a hang-up.
    int slave = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        close(master);
        return {};
    }
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B19200);
    cfsetospeed(&tio, B19200);
    tcsetattr(slave, TCSANOW, &tio);
    SetNonBlocking(master);
    m_fds.push_back(master);
    m_fds.push_back(slave);
    m_threads.emplace_back([this, master] { Serve(master); });
    return path;
}

int SimServer::ListenTcp(uint16_t port, bool anyAddress) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(anyAddress ? INADDR_ANY : INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // getsockname reads back the bound port, so port 0 yields the one the kernel chose.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    m_fds.push_back(fd);
    m_threads.emplace_back([this, fd] { ServeTcp(fd); });
    return ntohs(addr.sin_port);
}

int SimServer::StartDiscovery(uint16_t udpPort, uint16_t tcpPort, bool inUse) {
    auto responder = std::make_unique<tq::DiscoveryResponder>();
    // The responder is kept so Stop can stop it; -1 is returned when it fails to start.
    if (!responder->Start("", udpPort, tcpPort, inUse)) return -1;
    const int port = responder->port();
    m_responders.push_back(std::move(responder));
    return port;
}

// Waits up to timeoutMs; activity on fd only ends the wait early, and the result is true only for
// the stop pipe.
bool SimServer::StopRequested(int fd, int timeoutMs) {
    pollfd p[2] = {{m_stopPipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
    poll(p, 2, timeoutMs);
    return (p[0].revents & POLLIN) != 0;
}

void SimServer::Serve(int fd) {
    TimedOutput output;
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        // output lives on this thread's stack, so it leaves the list under the same lock before
        // the function returns.
        m_outputs.push_back(&output);
    }
    std::vector<uint8_t> pending;  // due bytes the line did not take yet
    uint8_t buffer[512];
    for (;;) {
        const bool due = !pending.empty() || output.NextReady() <= SimClock::now();
        // POLLOUT is requested only when bytes are due; otherwise an idle writable line would wake
        // the loop at once.
        pollfd p[2] = {{m_stopPipe[0], POLLIN, 0}, {fd, short(POLLIN | (due ? POLLOUT : 0)), 0}};
        const timespec wait = Until(output.NextReady(), 10);
        ppoll(p, 2, &wait, nullptr);
        if (p[0].revents & POLLIN) break;
        if (p[1].revents & POLLIN) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n == 0) break;  // the TCP client left
            if (n > 0) {
                const size_t before = m_device->CommandLog().size();
                std::vector<SimChunk> chunks;
                const int rate = m_device->Switches().PaceRate();
                // Arrive runs before Receive so a paced reply cannot start before the request's
                // own bytes would have finished arriving.
                const SimClock::time_point arrived = output.Arrive(size_t(n), rate);
                m_device->Receive(buffer, size_t(n), &chunks);
                output.Push(chunks, rate, arrived);
                // The observer is copied under the lock and called outside it, so a slow observer
                // never holds up SetCommandObserver.
                std::function<void(const SimCommand&)> observer;
                {
                    std::lock_guard<std::mutex> lock(m_observerLock);
                    observer = m_observer;
                }
                if (observer) {
                    const std::vector<SimCommand> log = m_device->CommandLog();
                    for (size_t i = before; i < log.size(); ++i) observer(log[i]);
                }
            } else if (errno != EAGAIN && errno != EINTR) {
                break;
            }
        } else if (p[1].revents & (POLLHUP | POLLERR)) {
            if (!StopRequested(fd, 20)) continue;
            break;
        }
        size_t n = output.TakeReady(buffer, sizeof buffer);
        // pending keeps bytes that a short or failed write left, ahead of newly due ones, so
        // output order holds.
        pending.insert(pending.end(), buffer, buffer + n);
        if (!pending.empty()) {
            ssize_t w = write(fd, pending.data(), pending.size());
            if (w > 0) pending.erase(pending.begin(), pending.begin() + w);
        }
    }
    std::lock_guard<std::mutex> lock(m_outputLock);
    m_outputs.erase(std::remove(m_outputs.begin(), m_outputs.end(), &output), m_outputs.end());
}

// Clients are served one at a time: the next is accepted only after Serve returns for the previous
// one.
void SimServer::ServeTcp(int listenFd) {
    while (!m_stopping) {
        if (StopRequested(listenFd, 1000)) return;
        int client = accept(listenFd, nullptr, nullptr);
        if (client < 0) continue;
        SetNonBlocking(client);
        Serve(client);
        close(client);
    }
}

} // namespace vqsim
