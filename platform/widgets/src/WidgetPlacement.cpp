/*
 * Applies placement records to Qt windows and captures them back. Both directions go through
 * WindowGeometry, so the parking and state rules match the byte form's.
 */
#include "platform/WidgetPlacement.h"

#include <QWidget>

namespace tq {

void ApplyWindowPlacement(QWidget* window, const WindowPlacement& placement) {
    WindowGeometry g = ToGeometry(placement);
    if (g.hidden) {
        window->hide();
        return;
    }
    // The geometry is set before the state changes, so a minimised or maximised window restores to
    // this rectangle.
    window->setGeometry(g.x, g.y, g.width, g.height);
    if (g.minimized)
        window->showMinimized();
    else if (g.maximized)
        window->showMaximized();
    else
        window->showNormal();
}

WindowPlacement CaptureWindowPlacement(const QWidget* window) {
    WindowGeometry g;
    // The normal rectangle: what the window returns to from minimised or maximised.
    QRect r = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    g.x = r.x();
    g.y = r.y();
    g.width = r.width();
    g.height = r.height();
    // An invisible window is marked hidden, and FromGeometry then records it with its left edge at
    // kParkedX.
    g.hidden = !window->isVisible();
    g.minimized = window->isMinimized();
    g.maximized = window->isMaximized();
    return FromGeometry(g);
}

} // namespace tq
