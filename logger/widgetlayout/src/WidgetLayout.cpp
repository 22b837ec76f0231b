/*
 * Finds controls by a numeric id stored as a Qt property, measures them in an ancestor's
 * coordinates, and moves or grows them by how much that ancestor's size changed since a saved
 * WindowRect. AnchorControl maps its result back into the control's own parent before setGeometry.
 * RecreateMemoryDC sizes the back buffer in device pixels.
 */
#include "widgetlayout/WidgetLayout.h"

#include <QVariant>
#include <QWidget>

namespace tq {

namespace {
const char kIdProperty[] = "tqControlId";
}

void SetControlId(QWidget* control, int id) { control->setProperty(kIdProperty, id); }

QWidget* FindControl(const QWidget* parent, int id) {
    if (!parent) return nullptr;
    // findChildren searches recursively, so a duplicate id returns whichever match that search
    // yields first.
    for (QWidget* w : parent->findChildren<QWidget*>()) {
        QVariant v = w->property(kIdProperty);
        if (v.isValid() && v.toInt() == id) return w;
    }
    return nullptr;
}

QRect GetControlRect(const QWidget* parent, const QWidget* control) {
    QPoint topLeft = control->parentWidget() == parent ? control->pos() : control->mapTo(parent, QPoint(0, 0));
    return QRect(topLeft, control->size());
}

bool GetControlRect(const QWidget* parent, int id, QRect* out) {
    const QWidget* control = FindControl(parent, id);
    if (!control) return false;
    *out = GetControlRect(parent, control);
    return true;
}

QRect WindowRect(const QWidget* window) {
    // Only the width and height are compared later, so frame versus client geometry just has to
    // match between the two calls.
    if (window->isWindow()) return window->frameGeometry();
    return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
}

std::optional<QRect> AnchorControl(QWidget* parent, QWidget* control, int flags, const QRect& previousParentRect) {
    if ((flags & 0xFF) == 0 || !control) return std::nullopt;
    QRect now = WindowRect(parent);
    // Example: parent widened 400 to 520 gives dw 120, so AnchorMoveRight takes a control at x 350
    // to 470.
    int dw = now.width() - previousParentRect.width();
    int dh = now.height() - previousParentRect.height();
    QRect r = GetControlRect(parent, control);
    if (flags & AnchorMoveRight) r.translate(dw, 0);
    if (flags & AnchorMoveDown) r.translate(0, dh);
    if (flags & AnchorGrowWidth) r.setWidth(r.width() + dw);
    if (flags & AnchorGrowHeight) r.setHeight(r.height() + dh);
    // Coordinates are the parent's; a control nested deeper keeps its own parent.
    QRect target = r;
    if (control->parentWidget() && control->parentWidget() != parent)
        target.moveTopLeft(control->parentWidget()->mapFrom(parent, r.topLeft()));
    control->setGeometry(target);
    control->show();
    // The returned rectangle is in parent's coordinates, even when the control sits deeper.
    return r;
}

std::optional<QRect> AnchorControl(QWidget* parent, int id, int flags, const QRect& previousParentRect) {
    // Checking flags first skips the child search when nothing would move.
    if ((flags & 0xFF) == 0) return std::nullopt;
    return AnchorControl(parent, FindControl(parent, id), flags, previousParentRect);
}

void RecreateMemoryDC(const QWidget* window, QImage* backBuffer) {
    const qreal ratio = window->devicePixelRatioF();
    // Example: a 200x100 window at ratio 1.5 gives a 300x150 image; setDevicePixelRatio keeps
    // painting in logical units.
    QImage image(window->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    *backBuffer = std::move(image);
}

} // namespace tq
