#pragma once
// Where values sit on a round dial: a 270-degree scale that starts at the
// lower left, passes the top at mid-range and ends at the lower right.

namespace tq::dash {

struct GPoint {
    int x = 0, y = 0;
    bool operator==(const GPoint& o) const { return x == o.x && y == o.y; }
};

struct DialGeometry {
    int centreX = 0, centreY = 0;
    float low = 0.0f, high = 1.0f;

    // Angle of a value, radians: pi/4 at the low end, 7pi/4 at the high end, 0 pointing down.
    double Theta(float v) const;
    // Rotation that turns a shape drawn along +x to point at the value.
    double Phi(float v) const;
    GPoint PointOnArc(float v, double radius) const;
    GPoint RotatePoint(double px, double py, double phi) const;
};

// Rounds half away from zero before truncating.
int Near(double v);

} // namespace tq::dash
