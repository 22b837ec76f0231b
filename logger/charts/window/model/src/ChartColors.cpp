/*
 * A colour lookup table for charts. ForceBuild fills every entry by stepping hue and saturation
 * evenly from the start to the end of their ranges, converting each HSV triple to RGB, and shaping
 * each channel through the linear or S-curve ramp. IndexOf places a value in the table range on a
 * linear or log10 scale, taking the first entry at or below the low end and the last entry at or
 * above the high end; ColorOf turns that entry into a colour reference. BuildColorScheme sets the
 * ranges for a scheme code and rebuilds the table, or splices two half tables together, and
 * returns false for an unknown code.
 */
#include "charts/window/ChartColors.h"

#include <cmath>

namespace tq {

namespace {

// The hexcone conversion the 3-D library uses, so both sides build the same entries.
void HsvToRgb(double h, double s, double v, double* r, double* g, double* b) {
    const double third = 1.0 / 3.0, sixth = 1.0 / 6.0, twoThirds = 2.0 / 3.0, fiveSixths = 5.0 / 6.0;
    // Hue runs 0..1 in sixths. Any hue at or below one sixth, including 0 and anything outside
    // 0..1, falls to the red-to-yellow branch. Example: h = 0.5 takes the second branch, giving g
    // = 1, b = (0.5 - 1/3) / (1/6) = 1 and r = 0, which is cyan. Saturation then blends each
    // channel towards white, and v scales the result.
    if (h > sixth && h <= third) {
        *g = 1.0; *r = (third - h) / sixth; *b = 0.0;
    } else if (h > third && h <= 0.5) {
        *g = 1.0; *b = (h - third) / sixth; *r = 0.0;
    } else if (h > 0.5 && h <= twoThirds) {
        *b = 1.0; *g = (twoThirds - h) / sixth; *r = 0.0;
    } else if (h > twoThirds && h <= fiveSixths) {
        *b = 1.0; *r = (h - twoThirds) / sixth; *g = 0.0;
    } else if (h > fiveSixths && h <= 1.0) {
        *r = 1.0; *b = (1.0 - h) / sixth; *g = 0.0;
    } else {
        *r = 1.0; *g = h / sixth; *b = 0.0;
    }
    *r = (s * *r + (1.0 - s)) * v;
    *g = (s * *g + (1.0 - s)) * v;
    *b = (s * *b + (1.0 - s)) * v;
}

uint8_t RampByte(double c, ChartRamp ramp) {
    // The S-curve maps c = 0 to 0 (cos π = -1) and c = 1 to 255, and c = 0.5 to 127 after
    // truncation. The linear ramp rounds instead, so c = 0.5 gives 128.
    if (ramp == ChartRamp::SCurve) return uint8_t(127.5 * (1.0 + std::cos((1.0 - c) * M_PI)));
    return uint8_t(c * 255.0 + 0.5);
}

} // namespace

ChartLookupTable::ChartLookupTable() { ForceBuild(); }

void ChartLookupTable::ForceBuild() {
    const int maxIndex = kColors - 1;
    // The hue step is divided by maxIndex, not kColors, so entry 0 is exactly hue[0] and the last
    // entry is exactly hue[1]. A reversed range, as in Wobniar, gives a negative step.
    const double hinc = (m_hue[1] - m_hue[0]) / maxIndex;
    const double sinc = (m_sat[1] - m_sat[0]) / maxIndex;
    for (int i = 0; i <= maxIndex; ++i) {
        double r, g, b;
        HsvToRgb(m_hue[0] + i * hinc, m_sat[0] + i * sinc, 1.0, &r, &g, &b);
        // Alpha is always opaque; only the three colour bytes vary.
        m_table[size_t(i)] = {RampByte(r, m_ramp), RampByte(g, m_ramp), RampByte(b, m_ramp), 255};
    }
}

int ChartLookupTable::IndexOf(double value) const {
    double lo = m_range[0], hi = m_range[1], v = value;
    if (m_scale == ChartScale::Log10) {
        // Counts start at 1; anything at or below 0 takes the first colour.
        if (lo <= 0.0 || hi <= 0.0 || v <= 0.0) return v <= 0.0 ? 0 : kColors - 1;
        lo = std::log10(lo); hi = std::log10(hi); v = std::log10(v);
    }
    // The negated comparison also sends NaN to the first entry, since NaN > lo is false.
    if (!(v > lo) || std::isnan(v)) return 0;
    // An empty or reversed range sends every value above lo to the last entry.
    if (!(hi > lo) || v >= hi) return kColors - 1;
    // The index is the value's fraction of the range times kColors, truncated. A value halfway up
    // gives kColors/2. The top fraction is clamped to the last entry.
    const double index = (v - lo) * kColors / (hi - lo);
    return index >= kColors - 1 ? kColors - 1 : int(index);
}

uint32_t ChartLookupTable::ColorOf(double value) const {
    const Rgba& c = m_table[size_t(IndexOf(value))];
    auto byte = [](uint8_t x) { return int(double(x) / 255.0 * 255.0); };
    return MakeColorRef(byte(c[0]), byte(c[1]), byte(c[2]));
}

bool BuildColorScheme(ChartLookupTable& table, int scheme) {
    // Both rainbow schemes end at the float 0.666667f widened to double, not at an exact 2/3.
    const double twoThirds = double(0.666667f);
    auto oneRamp = [&](double h0, double h1, double s0, double s1) {
        table.SetHueRange(h0, h1);
        table.SetSaturationRange(s0, s1);
        table.ForceBuild();
    };
    // Two half tables, each from every second entry of its own full ramp.
    auto twoHalves = [&](const double first[4], const double second[4]) {
        std::array<ChartLookupTable::Rgba, ChartLookupTable::kColors> buffer{};
        oneRamp(first[0], first[1], first[2], first[3]);
        for (int i = 0; i < 128; ++i) buffer[size_t(i)] = table.Entry(2 * i);
        oneRamp(second[0], second[1], second[2], second[3]);
        for (int i = 0; i < 128; ++i) buffer[size_t(128 + i)] = table.Entry(2 * i);
        // The buffer is copied back because the second oneRamp call rebuilt the table and
        // overwrote the first half's source.
        for (int i = 0; i < ChartLookupTable::kColors; ++i) table.SetEntry(i, buffer[size_t(i)]);
    };
    switch (scheme) {
    // Rainbow runs from red at hue 0 to blue at about 2/3, at full saturation. Wobniar runs the
    // same hues in reverse.
    case kSchemeRainbow: oneRamp(0.0, twoThirds, 1.0, 1.0); return true;
    case kSchemeWobniar: oneRamp(twoThirds, 0.0, 1.0, 1.0); return true;
    case kSchemePlanck: {
        const double a[4] = {0.0, 0.17, 1.0, 0.2}, b[4] = {0.6, 0.7, 0.1, 0.7};
        twoHalves(a, b);
        return true;
    }
    case kSchemeWeather: {
        const double a[4] = {0.7, 0.6, 0.7, 0.1}, b[4] = {0.17, 0.0, 0.2, 1.0};
        twoHalves(a, b);
        return true;
    }
    // An unknown code leaves the table as it was.
    default: return false;
    }
}

} // namespace tq
