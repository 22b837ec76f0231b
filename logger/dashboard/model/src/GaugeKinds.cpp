/*
 * Stateless drawing rules for gauges: scale multipliers and captions, light and redline tests, bar
 * positions, label thinning, polar angles and text width. Each result depends only on its
 * arguments.
 */
#include "dashboard/GaugeKinds.h"

#include <cmath>

#include "platform/CNumber.h"

namespace tq::dash {

int ScaleMultiplier(float low, float high, float tickStep) {
    const double largest = std::max(std::fabs(double(low)), std::fabs(double(high)));
    if (!(largest >= 999.5)) return 1;  // NaN too
    int m = 1;
    double s = std::fabs(double(tickStep));
    // Adds a power of ten for each digit the tick step has above 9, but only once the scale
    // reaches 999.5 in magnitude; range 0..5000 with step 500 gives 100.
    while (s >= 10.0 && m < 1000000000) {
        s *= 0.1;
        m *= 10;
    }
    return m;
}

std::string MultiplierCaption(int m, const std::string& unit, const char* lead) {
    std::string text;
    // Gives, for example, "x 100 rpm", or just the unit when m is 1; a multiplier below 1 gives
    // empty text, and the lead is prefixed only to non-empty text.
    if (m > 1) text = unit.empty() ? tq::FormatC("x %d", m) : tq::FormatC("x %d %s", m, unit.c_str());
    else if (m == 1) text = unit;
    return text.empty() ? text : lead + text;
}

bool LightLit(float value, bool bitChannel, int markType, float threshold) {
    // A bit channel is lit by any non-zero integer part; analog values compare with the threshold,
    // reversed for kMarkBelowForLight.
    if (bitChannel) return int(value) != 0;
    if (markType == kMarkBelowForLight) return value < threshold;
    return value >= threshold;
}

bool LightShown(bool lit, bool inactive, bool blink, unsigned frameCounter) {
    if (inactive || !lit) return false;
    // A blinking light shows while bit 1 of the frame counter is set: counters 0 and 1 off, 2 and
    // 3 on, and so on.
    return !blink || (frameCounter & 2u) != 0;
}

bool InRedline(float markStart, float markEnd, float value) {
    // An empty mark, where start equals end, is never a redline; the test is inclusive at both
    // ends and false for a reversed pair.
    return markStart != markEnd && markStart <= value && value <= markEnd;
}

namespace {

double Fraction(float low, float high, float v) {
    const double lo = std::min(low, high), hi = std::max(low, high);
    double c = std::isfinite(v) ? std::clamp(double(v), lo, hi) : lo;
    // Non-finite values sit at low, and an empty range gives 0; with low 0 and high 200, value 50
    // gives 0.25.
    return high != low ? (c - low) / (double(high) - double(low)) : 0.0;
}

} // namespace

int BarValueToY(const GRect& bar, float low, float high, float v) {
    // Low maps to the bottom edge and high to the top; bottom 100, top 20 and fraction 0.25 give
    // 80.
    return int(bar.bottom - (bar.bottom - bar.top) * Fraction(low, high, v));
}

int BarValueToX(const GRect& bar, float low, float high, float v) {
    return int((bar.right - bar.left) * Fraction(low, high, v) + bar.left);
}

BarSpan BarFill(int valuePos, int basePos) {
    BarSpan s{std::min(valuePos, basePos), std::max(valuePos, basePos)};
    // A zero-length span is widened by one pixel so a sliver is still drawn.
    if (s.second == s.first) ++s.second;
    return s;
}

std::vector<bool> SeparatedLabels(const std::vector<LabelSpan>& spans, int gap) {
    std::vector<bool> kept(spans.size(), false);
    if (spans.empty()) return kept;
    // The first label is always kept. A middle label is kept only when it clears both the last
    // kept label and the final label, so middles never crowd out the final one, which is kept if
    // it clears the last kept label.
    auto clear = [gap](const LabelSpan& before, const LabelSpan& after) { return after.left >= before.right + gap; };
    const size_t last = spans.size() - 1;
    kept[0] = true;
    size_t previous = 0;
    for (size_t i = 1; i < last; ++i)
        if (clear(spans[previous], spans[i]) && clear(spans[i], spans[last])) {
            kept[i] = true;
            previous = i;
        }
    if (last > 0) kept[last] = clear(spans[previous], spans[last]);
    return kept;
}

int PolarSector(double h, double v) {
    if (!(h * h + v * v > 0.0)) return -1;
    // Degrees from 0 to 360 are halved and rounded into 2-degree sectors 0..179; 359 degrees
    // rounds to 180 and wraps to 0, and a zero or NaN vector gives -1.
    double a = std::atan2(v, h) * 180.0 / M_PI;
    if (a < 0) a += 360.0;
    const int g = int(a * 0.5 + 0.5);
    return g >= 180 ? 0 : g;
}

double PolarEnvelopeRadius(float length, int ringWidth, float axisRange) {
    if (!(axisRange > 0)) return 0.0;
    // Half the length converted from axis units to ring pixels, less a 2-pixel margin; length 50,
    // ring 200 and range 100 give 48.
    return std::max(0.0, double(length) * ringWidth / (2.0 * axisRange) - 2.0);
}

int PolarCompassDeg(int sector) {
    // Sector 0 gives 90 and sector 50 gives 350, wrapping below zero by 360.
    int d = 90 - 2 * sector;
    if (d < 0) d += 360;
    return d % 360;
}

double DistancePointToLine(Vec2 a, Vec2 b, Vec2 q) {
    const double vx = b.x - a.x, vy = b.y - a.y, px = q.x - a.x, py = q.y - a.y;
    const double vv = vx * vx + vy * vy;
    // Distance to the infinite line through a and b; when a equals b it is the distance to a.
    if (vv == 0.0) return std::sqrt(px * px + py * py);
    const double t = (px * vx + py * vy) / vv;
    const double rx = px - t * vx, ry = py - t * vy;
    return std::sqrt(rx * rx + ry * ry);
}

int DigitalTextUnits(const std::string& text) {
    int sum = 0;
    // Separators count 2 width units and any other character 15.
    for (char c : text) sum += (c == '.' || c == ',') ? 2 : 15;
    return sum;
}

} // namespace tq::dash
