/*
 * Chooses tick steps for a gauge scale and rounds values down onto them.
 */
#include "dashboard/GaugeGeometry.h"

#include <cmath>

namespace tq::dash {

int ComputeTickStep(float a, float b, int decimalsOnly, float* step) {
    if (a == b || !std::isfinite(a) || !std::isfinite(b)) {
        if (step) *step = b >= a ? 1.0f : -1.0f;
        return 1;
    }
    double d = std::fabs(double(b) - double(a));
    int n = 0;
    // Scales the span into (10, 100], counting powers of ten in n: span 3500 becomes 35 with n =
    // 2, and span 0.4 becomes 40 with n = -2.
    while (d > 100.0) { d /= 10.0; ++n; }
    while (d <= 10.0) { d *= 10.0; --n; }
    if (decimalsOnly) return n > 0 ? 0 : 1 - n;
    // Picks a step of 1, 2, 3, 5 or 10 on the scaled span and rescales it; span 3500 gives 5 × 100
    // = 500 with no decimals.
    double s = d <= 10.99 ? 1 : d <= 20 ? 2 : d <= 30 ? 3 : d < 50 ? 5 : 10;
    int decimals = 0;
    for (int i = 0; i < n; ++i) s *= 10.0;
    for (int i = 0; i < -n; ++i) {
        s /= 10.0;
        if (s < 1.0) ++decimals;
    }
    if (step) *step = float(b < a ? -s : s);
    return s >= 10.0 ? 0 : decimals;
}

float RoundToStepDigit(float value, float step) {
    if (step == 0.0f || !std::isfinite(value) || !std::isfinite(step)) return value;
    double s = std::fabs(double(step));
    double v = std::fabs(double(value));
    double unit = 1.0;
    int k = 0;
    // Shifts step and value by decimal digits until the step reaches 10 (at most 40 shifts), then
    // floors to a step multiple. For value 7.3 and step 0.5 this gives 730 and 50, so floor(730 /
    // 50) = 14, and 14 × 50 × 0.01 = 7.0.
    while (s < 10.0 && k < 40) { s *= 10.0; v *= 10.0; unit *= 0.1; ++k; }
    double si = std::max(1.0, std::trunc(s + 0.00001));
    double vi = std::trunc(v + 0.00001);
    double r = std::floor(vi / si) * si * unit;
    return float(value < 0 ? -r : r);
}

} // namespace tq::dash
