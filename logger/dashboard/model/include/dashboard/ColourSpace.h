#pragma once
// Hue, saturation and value of a COLORREF (0x00BBGGRR), each 0..1, for the
// shading of gauge rings and bezels. The hue wraps into 0..1 both ways, so a
// colour survives the trip (a bezel over a magenta picture stays magenta).

#include <cstdint>

namespace tq::dash {

struct Hsv {
    float h = 0.0f, s = 0.0f, v = 0.0f;
};

Hsv RgbToHsv(uint32_t colorref);
uint32_t HsvToRgb(Hsv hsv);
// A pixel under a bezel: darkened (level < 128) or brightened and washed out (level > 128).
uint32_t ShadePixel(uint32_t colorref, int level);

} // namespace tq::dash
