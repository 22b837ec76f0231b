#pragma once
// The decisions the gauge kinds make, apart from painting: when a light is
// lit, where a bar starts and ends, which direction sector a polar vector
// falls in, the scale multiplier, and the distance of a point from a line.

#include <string>
#include <vector>

#include "dashboard/GaugeDefinition.h"
#include "dashboard/GaugeGeometry.h"

namespace tq::dash {

// Labels show value / multiplier. A scale whose largest label fits in three
// digits keeps its own numbers (0..100 stays 0..100); a longer one is cut by
// ten while the tick step is 10 or more (0..8000 shows 0..8, "x 1000").
int ScaleMultiplier(float low, float high, float tickStep);
// "x %d %s", "x %d", the unit alone, or nothing; `lead` goes before a non-empty text.
std::string MultiplierCaption(int multiplier, const std::string& unit, const char* lead = "");

// Light: lit above (or at) the threshold, or below it for mark type 2; a bit
// channel by any nonzero value. Blinking shows a lit lamp two frames on, two off.
bool LightLit(float value, bool bitChannel, int markType, float threshold);
bool LightShown(bool lit, bool inactive, bool blink, unsigned frameCounter);

// A value inside a redline range (ends included); a single mark is no range.
bool InRedline(float markStart, float markEnd, float value);

// Value to pixel along a bar's scale, the value kept inside low..high.
int BarValueToY(const GRect& bar, float low, float high, float v);
int BarValueToX(const GRect& bar, float low, float high, float v);

// The filled part of a bar from `base` (bottom or left edge, or the zero
// line) to the value's position, at least one pixel long. first <= second.
struct BarSpan {
    int first = 0, second = 0;
};
BarSpan BarFill(int valuePos, int basePos);

// Labels along a horizontal scale, each its pixel span [left, right) in
// scale order: which are drawn so that no two come closer than `gap`. The
// first and the last always are (the last only when it clears the first);
// one in between is left out when it would come too close to the label kept
// before it or to the last.
struct LabelSpan {
    int left = 0, right = 0;
};
std::vector<bool> SeparatedLabels(const std::vector<LabelSpan>& spans, int gap);

// Polar: 180 sectors of 2 degrees, counted counterclockwise from +horizontal;
// -1 for the zero vector. Sector 180 is sector 0.
int PolarSector(double h, double v);
// Pixel distance from the centre of an envelope point of length L.
double PolarEnvelopeRadius(float length, int ringWidth, float axisRange);
// Compass direction of a sector: 0 straight up, 90 to the right.
int PolarCompassDeg(int sector);

// Distance of q from the infinite line through a and b; from a when a = b.
struct Vec2 {
    double x = 0.0, y = 0.0;
};
double DistancePointToLine(Vec2 a, Vec2 b, Vec2 q);

// The digital read-out's width in units: 2 for a separator, 15 for any other character.
int DigitalTextUnits(const std::string& text);

} // namespace tq::dash
