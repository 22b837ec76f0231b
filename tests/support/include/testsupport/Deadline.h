#pragma once
// How long a test waits for something that happens later (a paint, a layout,
// a dialog, a file, a device reply, a process) before it calls it missing.
// One figure for every test: generous enough for a machine whose cores all
// carry twice their load, so that a busy machine slows a test down instead of
// failing it. A test waits for the condition and then asserts; it never
// asserts after a fixed pause.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

namespace tqtest {

constexpr int kDeadlineMs = 60000;

// Runs the event loop until `done` answers true or the deadline passes; what
// `done` answered last.
inline bool WaitUntil(const std::function<bool()>& done, int deadlineMs = kDeadlineMs) {
    QDeadlineTimer deadline(deadlineMs);
    for (;;) {
        if (done()) return true;
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

} // namespace tqtest
