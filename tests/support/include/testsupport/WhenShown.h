#pragma once
// Acts on a window that a long operation shows while it works on the
// user-interface thread (a progress dialog): the action runs from the event
// loop the operation lets through, once a visible top-level widget of type T
// exists.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tqtest {

// Gives up after `tries` turns of the event loop, so that a window that never
// shows fails the test instead of leaving a timer behind for ever.
template <class T>
void WhenShown(std::function<void(T&)> act, int tries = 500) {
    QTimer::singleShot(0, [act, tries] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) {
                act(*t);
                return;
            }
        if (tries > 0) WhenShown<T>(act, tries - 1);
    });
}

} // namespace tqtest
