#pragma once
// How the labels of one value scale are counted: the first label value, the
// step, and the divisor that keeps the label texts short (a step of 500 is
// labelled in hundreds and the header says "x 100"). All values are scaled by
// `factor` so the walk adds whole steps of at least 10 and cannot drift.

namespace tq {

struct ScaleLabelPlan {
    bool valid = false;   // false for a zero or non-finite step: no scale is drawn
    double first = 0.0;   // first label value, times factor
    double step = 0.0;    // signed step, times factor
    double factor = 1.0;  // label value = v / factor
    double divisor = 1.0; // label text shows v / divisor
    int multiplier = 1;   // shown in the header when not 1
};

// visibleLow: the lowest visible value of the channel's view; step: its scale step.
ScaleLabelPlan PlanScaleLabels(float visibleLow, float step);

// "%.*f" of a label value in the C locale.
const char* FormatScaleLabel(char* buf, int size, double value, int decimals);

} // namespace tq
