/*
 * Maps a gauge value to a dial angle: the value is clamped to the low–high range and spread
 * linearly so low gives t = 0 and high gives t = 6 before scaling. The resulting angles are then
 * turned into whole-pixel points about the stored centre.
 */
#include "dashboard/DialGeometry.h"

#include <algorithm>
#include <cmath>

namespace tq::dash {

// Rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3.
int Near(double v) { return int(v > 0 ? v + 0.5 : v < 0 ? v - 0.5 : 0.0); }

double DialGeometry::Theta(float v) const {
    const double span = double(high) - double(low);
    double c = std::clamp(double(v), double(std::min(low, high)), double(std::max(low, high)));
    // A NaN value survives the clamp and is sent to low, giving t = 0; an empty range also gives t
    // = 0.
    if (!std::isfinite(c)) c = low;
    const double t = span != 0 ? (c - low) * 6.0 / span : 0.0;
    return (t + 1.0) * 0.7853981633975;
}

double DialGeometry::Phi(float v) const { return 4.7123889803850005 - Theta(v); }

GPoint DialGeometry::PointOnArc(float v, double r) const {
    const double t = Theta(v);
    return {centreX - Near(std::sin(t) * r), centreY + Near(std::cos(t) * r)};
}

GPoint DialGeometry::RotatePoint(double px, double py, double phi) const {
    const double c = std::cos(phi), s = std::sin(phi);
    return {int(c * px + s * py + centreX), int(centreY - s * px + c * py)};
}

} // namespace tq::dash
