#pragma once
// Choosing a command from a window's menu bar, clicking and turning the
// mouse wheel, as a user would.
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWheelEvent>

#include <vector>

namespace tqtest {

// The item of a command anywhere in a menu bar.
inline QAction* FindItem(QMenuBar* bar, int id) {
    std::vector<QMenu*> menus;
    for (QAction* a : bar->actions())
        if (a->menu()) menus.push_back(a->menu());
    for (size_t i = 0; i < menus.size(); ++i)
        for (QAction* a : menus[i]->actions()) {
            if (a->menu()) menus.push_back(a->menu());
            else if (a->data().isValid() && a->data().toInt() == id) return a;
        }
    return nullptr;
}

// Opens the top menu holding the command (its items are greyed and checked
// then, as for a user) and chooses the item; false when it is absent or greyed.
// The menus close before the item runs, as they do for a user.
inline bool Choose(QMenuBar* bar, int id) {
    for (QAction* top : bar->actions())
        if (top->menu()) Q_EMIT top->menu()->aboutToShow();
    QAction* a = FindItem(bar, id);
    const bool enabled = a && a->isEnabled();
    for (QAction* top : bar->actions())
        if (top->menu()) Q_EMIT top->menu()->aboutToHide();
    if (!enabled) return false;
    a->trigger();
    return true;
}

// Chooses the item once the caller has returned to the event loop: what it
// opens may be modal. False when it is absent or greyed.
inline bool ChooseLater(QMenuBar* bar, int id) {
    for (QAction* top : bar->actions())
        if (top->menu()) Q_EMIT top->menu()->aboutToShow();
    QAction* a = FindItem(bar, id);
    if (!a || !a->isEnabled()) return false;
    QTimer::singleShot(0, a, [a] { a->trigger(); });
    return true;
}

// A command from any of a window's menus (a chart's live in its own bar and
// its pop-ups); false when it is absent or greyed.
inline bool ChooseIn(QWidget* w, int id) {
    for (QMenu* m : w->findChildren<QMenu*>())
        for (QAction* a : m->actions())
            if (a->data().toInt() == id && a->isEnabled()) {
                a->trigger();
                return true;
            }
    return false;
}

// A left click at a point of a widget.
inline void Click(QWidget* w, const QPoint& at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// The mouse wheel turned over the middle of a widget by `angle` (120 a
// notch; positive away from the user).
inline void Wheel(QWidget* w, int angle) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace tqtest
