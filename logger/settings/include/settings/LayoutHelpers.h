#pragma once
// Small helpers shared by every window: scale ticks, cutting a value to a
// step, the duration text of a sample count, and byte swaps for big-endian
// device data.

#include <cstdint>
#include <string>

namespace tq {

// Sample period of every log: 81.92 ms.
constexpr double kSampleSeconds = 0.08192;

// "Show Time in Seconds only" of the log windows (user-interface thread only).
extern bool secondsOnlyTime;

// Cuts value toward zero to a multiple of step taken to two significant digits
// (a step of 0.375 counts as 0.37); the value unchanged when step is 0.
float RoundToStepDigit(float value, float step);

// Tick step between a and b and the decimals its labels need. Equal ends give
// 1 and leave *step alone. With decimalsOnly set only the decimals are
// computed. A range that is not finite counts as equal ends.
int ComputeTickStep(float a, float b, int decimalsOnly, float* step);

// A time as whole minutes and the seconds left over, rounded to `decimals`
// places before the split, so that the seconds never read 60 ("1:60.0").
struct MinutesAndSeconds {
    int minutes;
    double seconds;
};
MinutesAndSeconds SplitMinutes(double seconds, int decimals);

// The duration of a number of samples: "%d min %.02f sec" (or "%d:%05.2f sec"
// with colonForm) from a minute on, unless seconds only are wanted; else "%.02f sec".
std::string FormatSampleTime(int colonForm, int samples);
// The same into one program-wide buffer (one per thread), valid until the next call.
const char* FormatSampleTimeStatic(int colonForm, int samples);

inline uint16_t SwapWordBytes(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
inline uint32_t SwapDwordBytes(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

} // namespace tq
