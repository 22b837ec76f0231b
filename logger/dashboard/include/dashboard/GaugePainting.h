#pragma once
// Drawing helpers shared by the gauges: pies and arcs given by end points,
// fonts in points at a fixed logical resolution, and counters of the costly
// rebuilds (faces, fonts) so the steady state can be checked.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include "dashboard/GaugeGeometry.h"

namespace tq::dash {

// Fonts are sized for this many dots per inch whatever the screen, so a
// gauge image is the same everywhere.
constexpr double kLogicalDpi = 96.0;

// A pie or arc of the ellipse in `rect` that runs counterclockwise (on the
// screen) from the direction of `start` to the direction of `end`, both seen
// from the ellipse's centre; equal directions give the whole ellipse.
// Angles are in degrees, Qt's convention (0 at three o'clock, counterclockwise).
struct ArcSpan {
    double startDeg = 0.0;
    double spanDeg = 360.0;
};
ArcSpan ArcByEndPoints(const QRectF& rect, const QPointF& start, const QPointF& end);
void DrawPieByEndPoints(QPainter& p, const QRectF& rect, const QPointF& start, const QPointF& end);
void DrawArcByEndPoints(QPainter& p, const QRectF& rect, const QPointF& start, const QPointF& end);

// "Arial" of the given tenths of a point as a pixel-sized font.
QFont GaugeFont(double tenthsOfPoint, bool bold = false, bool italic = false);

inline QRectF ToQRectF(const GRect& r) { return QRectF(r.left, r.top, r.width(), r.height()); }
inline QRect ToQRect(const GRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }
inline GRect ToGRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

struct GaugeDrawStats {
    long faceBuilds = 0;   // face images made or drawn anew
    long fontBuilds = 0;   // fonts made
    long composes = 0;     // frames composed
};
GaugeDrawStats& DrawStats();

} // namespace tq::dash
