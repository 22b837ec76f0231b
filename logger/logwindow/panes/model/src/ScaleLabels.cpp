/*
 * Turns a scale's visible low value and step into a first value, step and scaling for its labels,
 * and formats one label value with a given number of decimals.
 */
#include "logwindow/panes/ScaleLabels.h"

#include "settings/LayoutHelpers.h"

#include <cmath>
#include <cstdio>

namespace tq {

ScaleLabelPlan PlanScaleLabels(float visibleLow, float step) {
    ScaleLabelPlan p;
    if (!std::isfinite(step) || step == 0.0f || !std::isfinite(visibleLow)) return p;
    double v = RoundToStepDigit(visibleLow, step);
    double s = std::fabs(double(step));
    double factor = 1.0;
    // A tiny step would scale forever: nine decades are plenty for a scale.
    for (int guard = 0; s < 10.0; ++guard) {
        if (guard > 9) return p;
        v *= 10.0;
        s *= 10.0;
        factor *= 10.0;
    }
    // Value and step have been scaled by ten until the step is at least 10: a step of 0.25 becomes
    // 25 with factor 10, and the first value is scaled alike.
    p.valid = true;
    p.first = v;
    p.step = step < 0 ? -s : s;
    p.factor = factor;
    p.divisor = factor;
    // Steps of 100 or more take a power-of-ten divisor and multiplier: step 250 gives e = 2,
    // divisor 100 and multiplier 100.
    const int e = int(std::trunc(std::log10(s)));
    if (e > 1) {
        p.divisor = std::pow(10.0, e);
        p.multiplier = int(p.divisor);
    }
    return p;
}

const char* FormatScaleLabel(char* buf, int size, double value, int decimals) {
    // Negative decimals print as zero.
    std::snprintf(buf, size_t(size), "%.*f", decimals < 0 ? 0 : decimals, value);
    return buf;
}

} // namespace tq
