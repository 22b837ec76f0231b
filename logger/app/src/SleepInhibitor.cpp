/*
 * Holds a logind inhibitor lock on sleep and idle for the object's lifetime. When any D-Bus step
 * fails no descriptor is kept, and Active reports whether one was.
 */
#include "app/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <unistd.h>

namespace tq {

SleepInhibitor::SleepInhibitor() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    QDBusInterface login("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", bus);
    if (!login.isValid()) return;
    QDBusReply<QDBusUnixFileDescriptor> reply =
        login.call("Inhibit", "sleep:idle", "Trakmere3", "Logging live data", "block");
    // Duplicated because the reply's descriptor object closes its own copy when destroyed; the
    // lock lasts until m_fd is closed.
    if (reply.isValid() && reply.value().isValid()) m_fd = ::dup(reply.value().fileDescriptor());
}

SleepInhibitor::~SleepInhibitor() {
    if (m_fd >= 0) ::close(m_fd);
}

bool SleepInhibitor::Active() const { return m_fd >= 0; }

} // namespace tq
