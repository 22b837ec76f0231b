#pragma once
// SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C in a terminal, a logout) end
// Trakmere3 through its own exit sequence instead of on the spot, so the
// settings, the gauge layout and the recordings are kept. The handler only
// writes a byte into a pipe; the event loop sees it and calls onSignal.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tq {

class TerminationSignals : public QObject {
public:
    TerminationSignals();
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Called once on the UI thread, for the first signal only.
    std::function<void()> onSignal;

private:
    void Drain();

    int m_fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_seen = false;
};

} // namespace tq
