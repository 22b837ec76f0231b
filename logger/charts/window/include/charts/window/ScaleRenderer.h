#pragma once
// Value labels beside a scale: a framed box with a pointer to the value's
// height, used for the legend's limit handles.

#include <QRect>
#include <QString>

class QPainter;

namespace tq {

class CScaleRenderer {
public:
    enum Side { kLeft = 1, kRight = 2 };
    // The label of `text` pointing at (x, y), on the given side of x.
    // Returns the box (the hit area of a handle).
    static QRect DrawValueLabel(QPainter& p, int x, int y, Side side, const QString& text, unsigned colorRef);
};

} // namespace tq
