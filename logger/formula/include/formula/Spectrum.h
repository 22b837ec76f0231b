#pragma once
// Whole-channel transforms behind the fft and slope functions.

#include <vector>

namespace tq {

// Smallest power of two >= n (n >= 1, at most 2^30).
int TransformLength(int n);

// In-place radix-2 complex transform over data (re, im pairs, length a power
// of two): sign +1 uses the twiddle factors exp(+2 pi i / length), -1 the
// inverse ones. No scaling.
void ComplexTransform(std::vector<double>& data, int length, int sign);

// Spectrum magnitudes of a channel's values after removing the straight line
// through the first and last value; TransformLength(n) entries. Fewer than
// two values give an empty result.
std::vector<double> ChannelSpectrum(const std::vector<double>& values);

// Smoothed derivative per second of a channel's values (one per value).
// Fewer than two values give an empty result.
std::vector<double> ChannelSlope(const std::vector<double>& values);

} // namespace tq
