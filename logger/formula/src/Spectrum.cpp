/*
 * Provides FFT-based helpers for channel values. TransformLength picks a power-of-two size, and
 * ComplexTransform runs an in-place radix-2 transform on interleaved real/imaginary pairs.
 * ChannelSpectrum returns unnormalised magnitudes of the straight-line-detrended series.
 * ChannelSlope smooths, detrends, scales bins in the frequency domain and transforms back to give
 * a per-second rate. Both pad with zeros to a buffer of 2·b+2 doubles.
 */
#include "formula/Spectrum.h"

#include <cmath>
#include <utility>

namespace tq {

// Smallest power of two not below n, at least 2 and at most 2^30; e.g. n = 5 gives 8, and n = 1 or
// less gives 2.
int TransformLength(int n) {
    int b = 1 << 30;
    while (b / 2 >= n && b > 2) b /= 2;
    return b;
}

// length must be a power of two and data must hold 2·length doubles; sign picks the direction.
// There is no scaling, so a forward then an inverse pass multiplies every value by length.
void ComplexTransform(std::vector<double>& data, int length, int sign) {
    const int n = 2 * length;
    // Bit-reversal permutation.
    for (int i = 0, j = 0; i < n; i += 2) {
        if (j > i) {
            std::swap(data[j], data[i]);
            std::swap(data[j + 1], data[i + 1]);
        }
        int m = length;
        while (m >= 2 && j >= m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    // Butterflies; the twiddle factor advances by the trigonometric recurrence.
    for (int mmax = 2; n > mmax;) {
        const int step = mmax << 1;
        // wpr is cos θ − 1 and wpi is sin θ, so each step of the recurrence rotates (wr, wi) by θ.
        const double theta = sign * (2.0 * M_PI / mmax);
        const double wtemp = std::sin(0.5 * theta);
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (int m = 0; m < mmax; m += 2) {
            for (int i = m; i < n; i += step) {
                const int j = i + mmax;
                const double tr = wr * data[j] - wi * data[j + 1];
                const double ti = wr * data[j + 1] + wi * data[j];
                data[j] = data[i] - tr;
                data[j + 1] = data[i + 1] - ti;
                data[i] += tr;
                data[i + 1] += ti;
            }
            const double w = wr;
            wr = w * wpr - wi * wpi + wr;
            wi = wi * wpr + w * wpi + wi;
        }
        mmax = step;
    }
}

std::vector<double> ChannelSpectrum(const std::vector<double>& values) {
    const int n = static_cast<int>(values.size());
    if (n < 2) return {};
    const int b = TransformLength(n);
    std::vector<double> data(2 * static_cast<size_t>(b) + 2, 0.0);
    // Subtracts the line through the first and last samples so both ends become 0, e.g. 2, 4, 7
    // becomes 0, −0.5, 0.
    const double m = (values[n - 1] - values[0]) / (n - 1);
    for (int i = 0; i < n; ++i) data[2 * i] = values[i] - (values[0] + m * i);
    ComplexTransform(data, b, +1);
    std::vector<double> out(b);
    for (int i = 0; i < b; ++i) out[i] = std::sqrt(data[2 * i] * data[2 * i] + data[2 * i + 1] * data[2 * i + 1]);
    return out;
}

std::vector<double> ChannelSlope(const std::vector<double>& values) {
    const int n = static_cast<int>(values.size());
    if (n < 2) return {};
    const int b = TransformLength(n);
    std::vector<double> data(2 * static_cast<size_t>(b) + 2, 0.0);
    auto re = [&](int i) -> double& { return data[2 * static_cast<size_t>(i)]; };
    for (int i = 0; i < n; ++i) re(i) = values[i];

    // Three smoothing passes, in place: earlier samples are already smoothed.
    auto clamp = [n](int i) { return i < 0 ? 0 : (i > n - 1 ? n - 1 : i); };
    // Each value becomes the mean of two earlier samples, itself and the next one, with indices
    // clamped at both ends; the weights sum to 1, so a constant series is unchanged.
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < n; ++i)
            re(i) = 0.25 * (re(clamp(i - 2)) + re(clamp(i - 1)) + re(i) + re(clamp(i + 1)));

    // m is kept so that the trend removed here can be added back as a rate after the inverse
    // transform.
    double m = (re(n - 1) - re(0)) / (n - 1);
    const double c = re(0);
    for (int i = 0; i < n; ++i) re(i) -= c + m * i;

    ComplexTransform(data, b, +1);
    // Clears the bins above b/2, keeping only one side of the spectrum.
    for (int k = b / 2 + 1; k < b; ++k) data[2 * k] = data[2 * k + 1] = 0.0;
    // Multiplies each bin by −i: (r, im) becomes (im, −r).
    for (int k = 0; k < b; ++k) {
        const double r = data[2 * k], im = data[2 * k + 1];
        data[2 * k] = im;
        data[2 * k + 1] = -r;
    }
    // Scales bin k by 2k, so bin 0, and with it any constant offset, becomes 0.
    for (int k = 0; k <= b / 2; ++k) {
        data[2 * k] *= 2.0 * k;
        data[2 * k + 1] *= 2.0 * k;
    }
    ComplexTransform(data, b, -1);

    m *= 12.20703125; // per sample -> per second
    std::vector<double> out(n);
    for (int i = 0; i < n; ++i) out[i] = re(i) * 0.3 / b + m;
    // Each output becomes the mean of itself and its successor; the last one stays as it is.
    for (int i = 0; i + 1 < n; ++i) out[i] = (out[i] + out[i + 1]) * 0.5;
    return out;
}

} // namespace tq
