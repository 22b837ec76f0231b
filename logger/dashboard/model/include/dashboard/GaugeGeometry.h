#pragma once
// Integer rectangles with the exclusive right/bottom edges that the gauge
// layout arithmetic is written for, and the scale helpers the gauges share.

#include <algorithm>

// The scale helpers of app/LayoutHelpers.h (tq_settings), declared here alone
// so gauge code can sit beside the document headers.
namespace tq {
float RoundToStepDigit(float value, float step);
int ComputeTickStep(float a, float b, int decimalsOnly, float* step);
} // namespace tq

namespace tq::dash {

struct GRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    GRect deflated(int d) const { return {left + d, top + d, right - d, bottom - d}; }
    GRect translated(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    bool strictlyContains(int x, int y) const { return x > left && x < right && y > top && y < bottom; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    int centreX() const { return (left + right) / 2; }
    int centreY() const { return (top + bottom) / 2; }
    bool operator==(const GRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const GRect& o) const { return !(*this == o); }
    static GRect normalised(int x0, int y0, int x1, int y1) {
        return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    }
};

using tq::ComputeTickStep;
using tq::RoundToStepDigit;

// Tick values from the first multiple of step at or below low up to high,
// as start + i * step in double, at most kMaxTicks of them.
constexpr int kMaxTicks = 1000;
template <class F>
void ForEachTick(float low, float high, float step, F&& f) {
    if (!(step > 0.0f) && !(step < 0.0f)) return;
    double s = step < 0 ? -double(step) : double(step);
    double start = RoundToStepDigit(low, step);
    for (int i = 0; i < kMaxTicks; ++i) {
        double v = start + i * s;
        if (v > double(high) + s * 1e-6) break;
        if (v >= double(low) - s * 1e-6) f(v);
    }
}

} // namespace tq::dash
