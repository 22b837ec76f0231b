/*
 * Implements the scale-step, tick and sample-duration helpers; only FormatSampleTime reads the
 * shared secondsOnlyTime flag.
 */
#include "settings/LayoutHelpers.h"

#include "platform/CNumber.h"
#include "platform/StringTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tq {

bool secondsOnlyTime = false;

// Both numbers are scaled by ten until the step reaches 10: value 1.2345 with step 0.375 gives
// 123.45 and 37.5 with k 2, then 3 × 37 × 0.01 = 1.11.
float RoundToStepDigit(float value, float step) {
    if (step == 0) return value;
    float s = std::fabs(step);
    float v = std::fabs(value);
    int k = 0;
    while (s < 10 && k < 64) { // 64 decades cover any float step
        s *= 10;
        v *= 10;
        ++k;
    }
    // Whole numbers as doubles: a large value must not overflow an integer type.
    double si = std::trunc(double(s) + 0.00001);
    double vi = std::trunc(double(v) + 0.00001);
    if (si < 1) si = 1;
    double r = std::trunc(vi / si) * si * std::pow(0.1, k);
    return float(value < 0 ? -r : r);
}

// The range is scaled into (10, 100] with n counting decades; 0 to 0.5 gives d 50 and n -2, so the
// step of 10 is scaled down to 0.1 with 1 decimal.
int ComputeTickStep(float a, float b, int decimalsOnly, float* step) {
    float d = std::fabs(b - a);
    if (d == 0 || !std::isfinite(d)) return 1;
    int n = 0;
    while (d > 100) { d /= 10; ++n; }
    while (d <= 10) { d *= 10; --n; }
    if (decimalsOnly) return n > 0 ? 0 : 1 - n;

    float s;
    if (d <= 10.99f) s = 1;
    else if (d <= 20) s = 2;
    else if (d <= 30) s = 3;
    else if (d < 50) s = 5;
    else s = 10;
    int decimals = 0;
    for (int i = 0; i < n; ++i) s *= 10;
    for (int i = 0; i > n; --i) {
        s /= 10;
        if (s < 1) ++decimals;
    }
    if (step) *step = (b - a) < 0 ? -s : s;
    return s >= 10 ? 0 : decimals;
}

MinutesAndSeconds SplitMinutes(double t, int decimals) {
    const double scale = std::pow(10.0, std::max(0, decimals));
    const double rounded = std::round(t * scale) / scale;
    const int minutes = int(std::trunc(rounded / 60.0));
    return {minutes, std::max(0.0, rounded - 60.0 * minutes)};
}

std::string FormatSampleTime(int colonForm, int samples) {
    // 1000 samples are 81.92 s, which is over a minute, so they print as 1 minute and 21.92
    // seconds.
    double t = samples * kSampleSeconds;
    if (t >= 60 && !secondsOnlyTime) {
        // Split as the seconds will be printed: two decimals.
        const MinutesAndSeconds ms = SplitMinutes(t, 2);
        return FormatC(FindString(colonForm ? 1147 : 1145), ms.minutes, ms.seconds);
    }
    return FormatC(FindString(kStrSecondsFormat), t);
}

const char* FormatSampleTimeStatic(int colonForm, int samples) {
    thread_local char buffer[64];
    std::string text = FormatSampleTime(colonForm, samples);
    std::strncpy(buffer, text.c_str(), sizeof buffer - 1);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

} // namespace tq
