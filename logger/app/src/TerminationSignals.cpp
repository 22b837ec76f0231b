/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the Qt event loop. The handler writes a byte to
 * one end of a socket pair, and a QSocketNotifier on the other end runs Drain, which empties the
 * socket and calls onSignal for the first signal only.
 */
#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tq {

namespace {

// The write end for the handler; -1 while no instance listens.
std::atomic<int> g_writeFd{-1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Does only an atomic load and a write, and restores errno so the interrupted code sees its own
// value.
extern "C" void OnTerminationSignal(int) {
    const int saved = errno;
    const int fd = g_writeFd.load();
    if (fd >= 0) {
        const char byte = 1;
        (void)!::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals() {
    // Nonblocking, so a full socket makes the handler's write fail instead of block. If the pair
    // cannot be made, no handler is installed.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0) return;
    g_writeFd.store(m_fds[0]);
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[1], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals) ::sigaction(s, &sa, nullptr);
}

TerminationSignals::~TerminationSignals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) ::sigaction(s, &sa, nullptr);
    // Default handling is restored before the write end is cleared and closed, so no handler
    // writes to a closed descriptor.
    g_writeFd.store(-1);
    m_notifier.reset();
    for (int fd : m_fds)
        if (fd >= 0) ::close(fd);
}

void TerminationSignals::Drain() {
    char buf[64];
    while (::read(m_fds[1], buf, sizeof buf) > 0) {
    }
    if (m_seen) return;  // the exit sequence is already under way
    m_seen = true;
    if (onSignal) onSignal();
}

} // namespace tq
