#pragma once
// Acts on a window that a long operation shows while it works on the
// user-interface thread (a progress dialog, a modal question): the action
// runs from the event loop the operation lets through, once the window is
// there.

#include "testsupport/Deadline.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tqtest {

namespace detail {
// Tries `act` from the event loop until it answers true or the deadline has
// passed, so that a window that never shows fails the test instead of
// leaving a timer behind for ever.
inline void RetryFromEventLoop(std::function<bool()> act, QDeadlineTimer deadline, int delayMs = 0) {
    QTimer::singleShot(delayMs, [act, deadline] {
        // Looked for again a little later: a busy machine shows it late.
        if (!act() && !deadline.hasExpired()) RetryFromEventLoop(act, deadline, 5);
    });
}
} // namespace detail

// Once a visible top-level widget of type T exists.
template <class T>
void WhenShown(std::function<void(T&)> act, int deadlineMs = kDeadlineMs) {
    detail::RetryFromEventLoop(
        [act] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) {
                    act(*t);
                    return true;
                }
            return false;
        },
        QDeadlineTimer(deadlineMs));
}

// Once the active modal window is a T: the next question a command asks.
template <class T>
void WhenModal(std::function<void(T&)> act, int deadlineMs = kDeadlineMs) {
    detail::RetryFromEventLoop(
        [act] {
            auto* t = dynamic_cast<T*>(QApplication::activeModalWidget());
            if (t) act(*t);
            return t != nullptr;
        },
        QDeadlineTimer(deadlineMs));
}

} // namespace tqtest
