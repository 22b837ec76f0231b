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

// Handles events for `ms`, for a check that something does not happen
// meanwhile: a busy machine can only make such a check miss a fault, never
// fail a sound program. Never for something that is to happen.
inline void HandleEventsFor(int ms) {
    WaitUntil([] { return false; }, ms);
}

// Polls `done` without handling events, for a thread that works while the
// test keeps its own event loop still; what `done` answered last.
inline bool PollWithoutEvents(const std::function<bool()>& done, int deadlineMs = kDeadlineMs) {
    QDeadlineTimer deadline(deadlineMs);
    while (!done())
        if (deadline.hasExpired()) return done();
        else QThread::msleep(1);
    return true;
}

} // namespace tqtest
