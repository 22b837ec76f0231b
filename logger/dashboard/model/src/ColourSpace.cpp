/*
 * Converts colours between the 0x00BBGGRR layout (red in the low byte) and hue, saturation and
 * value in 0-1, and shades a pixel by scaling its value. ShadePixel goes through both conversions,
 * so it depends on HsvToRgb reading the hue bands that RgbToHsv produces.
 */
#include "dashboard/ColourSpace.h"

#include <algorithm>
#include <cmath>

namespace tq::dash {

// Hue is the distance around the colour circle in sixths, chosen by the largest channel. Grey and
// black return early with only the value set, so hue and saturation keep Hsv's defaults.
Hsv RgbToHsv(uint32_t c) {
    const float r = float(c & 0xff) / 255.0f, g = float((c >> 8) & 0xff) / 255.0f, b = float((c >> 16) & 0xff) / 255.0f;
    const float v = std::max({r, g, b}), m = std::min({r, g, b});
    Hsv out;
    out.v = v;
    if (v == m || v == 0) return out;
    out.s = (v - m) / v;
    float h;
    if (r == v) h = (g - b) / (v - m) / 6.0f;
    else if (g == v) h = ((b - r) / (v - m) + 2.0f) / 6.0f;
    else h = ((r - g) / (v - m) + 4.0f) / 6.0f;
    if (h < 0) h += 1.0f;
    out.h = h;
    return out;
}

uint32_t HsvToRgb(Hsv in) {
    // Hue is wrapped into 0-1 first, so -0.25 becomes 0.75 and 1.5 becomes 0.5 before the band
    // test.
    float h = std::fmod(in.h, 1.0f);
    if (h < 0) h += 1.0f;
    const float s = in.s, v = in.v, m = (1.0f - s) * v;
    float r, g, b;
    if (h > 0.17f && h <= 0.33f) r = (2.0625f - 6.25f * h) * s * v + m, g = v, b = m;
    else if (h > 0.33f && h <= 0.5f) r = m, g = v, b = (5.8824f * h - 1.9412f) * s * v + m;
    else if (h > 0.5f && h <= 0.67f) r = m, g = (3.94f - 5.8824f * h) * s * v + m, b = v;
    else if (h > 0.67f && h <= 0.83f) r = (6.25f * h - 4.1875f) * s * v + m, g = m, b = v;
    else if (h > 0.83f && h <= 1.0f) r = v, g = m, b = (5.8824f - 5.8824f * h) * s * v + m;
    else r = v, g = 5.8824f * h * s * v + m, b = m;
    // Channels past 0-1 are clamped, so a value raised above 1 by ShadePixel saturates at 255
    // instead of wrapping.
    auto byte = [](float x) { return uint32_t(std::clamp(x, 0.0f, 1.0f) * 255.0f); };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16);
}

// Level 128 keeps the value and 64 halves it. Above 128 the value grows and saturation shrinks, so
// 255 gives a grey at almost twice the value, clamped at white.
uint32_t ShadePixel(uint32_t c, int level) {
    Hsv hsv = RgbToHsv(c);
    hsv.v = hsv.v * float(level) / 128.0f;
    if (level >= 128) hsv.s = hsv.s * float(255 - level) / 128.0f;
    return HsvToRgb(hsv);
}

} // namespace tq::dash
