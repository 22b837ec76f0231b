#pragma once
// What every chart child window paints with: COLORREF colours as Qt colours
// and the 8-point text font of the chart windows.

#include <QColor>
#include <QFont>

#include <cstdint>

namespace tq {

inline QColor ChartColor(uint32_t colorRef) {
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

inline QFont ChartFont() {
    QFont f(QStringLiteral("Ariel"));
    f.setPointSize(8);
    return f;
}

} // namespace tq
