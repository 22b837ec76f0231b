#include "dashboard/GaugePainting.h"

#include <cmath>

namespace tq::dash {

GaugeDrawStats& DrawStats() {
    static GaugeDrawStats stats;
    return stats;
}

namespace {

// Direction of a point seen from the centre, in the ellipse's own parameter
// (so a point on the rim gives the angle the painter uses for it).
double DirectionDeg(const QRectF& rect, const QPointF& p) {
    const double rx = rect.width() / 2.0, ry = rect.height() / 2.0;
    const double dx = (p.x() - rect.center().x()) / (rx > 0 ? rx : 1.0);
    const double dy = (p.y() - rect.center().y()) / (ry > 0 ? ry : 1.0);
    if (dx == 0 && dy == 0) return 0.0;
    return std::atan2(-dy, dx) * 180.0 / M_PI;  // screen y grows downward
}

} // namespace

ArcSpan ArcByEndPoints(const QRectF& rect, const QPointF& start, const QPointF& end) {
    double a = DirectionDeg(rect, start);
    const double b = DirectionDeg(rect, end);
    if (a < 0) a += 360.0;
    double span = std::fmod(b - a, 360.0);
    if (span <= 1e-9) span += 360.0;
    return {a, span};
}

void DrawPieByEndPoints(QPainter& p, const QRectF& rect, const QPointF& start, const QPointF& end) {
    const ArcSpan s = ArcByEndPoints(rect, start, end);
    p.drawPie(rect, int(std::lround(s.startDeg * 16)), int(std::lround(s.spanDeg * 16)));
}

void DrawArcByEndPoints(QPainter& p, const QRectF& rect, const QPointF& start, const QPointF& end) {
    const ArcSpan s = ArcByEndPoints(rect, start, end);
    p.drawArc(rect, int(std::lround(s.startDeg * 16)), int(std::lround(s.spanDeg * 16)));
}

QFont GaugeFont(double tenthsOfPoint, bool bold, bool italic) {
    ++DrawStats().fontBuilds;
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    const int px = int(std::lround(tenthsOfPoint / 10.0 * kLogicalDpi / 72.0));
    f.setPixelSize(px < 1 ? 1 : px);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

} // namespace tq::dash
