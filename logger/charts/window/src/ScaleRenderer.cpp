/*
 * Draws a value label at (x, y) as a white box with a black outline, pointed toward the given
 * side, and writes the text centred in the chart colour from colorRef.
 */
#include "charts/window/ScaleRenderer.h"
#include "charts/window/ChartPaint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

namespace tq {

QRect CScaleRenderer::DrawValueLabel(QPainter& p, int x, int y, Side side, const QString& text, unsigned colorRef) {
    const QFontMetrics fm = p.fontMetrics();
    const int w = fm.horizontalAdvance(text) + 4, h = fm.height() + 2, arrow = 4;
    // For text 30 wide the box is 34 wide, starts 4 pixels from x and is centred on y; the
    // polygon's first point, (x, y), forms the arrow tip.
    const QRect box = side == kRight ? QRect(x + arrow, y - h / 2, w, h) : QRect(x - arrow - w, y - h / 2, w, h);
    const QColor color = ChartColor(colorRef);
    QPolygon shape;
    if (side == kRight)
        shape << QPoint(x, y) << QPoint(box.left(), box.top()) << box.topRight() << box.bottomRight()
              << QPoint(box.left(), box.bottom());
    else
        shape << QPoint(x, y) << box.topRight() << box.topLeft() << box.bottomLeft() << box.bottomRight();
    // The pen and brush changes stay inside this save and restore.
    p.save();
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPolygon(shape);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
    return box;
}

} // namespace tq
