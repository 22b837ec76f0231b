#pragma once
// How a square bezel render becomes the bezel of a w x h gauge: a wide gauge
// takes the square's top and bottom bands and drops its middle rows, a tall
// one its left and right bands, each band flush with its own edge of the
// square. Pure pixel arithmetic, no VTK.

#include <QImage>
#include <QRect>
#include <vector>

#include "dashboard/BezelRenderer.h"

namespace tq::dash {

// The key colour a render's background has when a picture must show through.
constexpr QRgb kBezelKey = 0xff00ff00;

struct BezelBand {
    QRect source;   // in the square render
    QPoint target;  // top-left corner in the gauge
};
// The bands of a square of side max(w, h) that make up a w x h bezel, clipped to both.
std::vector<BezelBand> BezelBands(int w, int h);

// The w x h bezel made from a square render (RGB32). With a picture under the
// gauges, key-green pixels become transparent.
QImage ComposeBezel(const QImage& square, int w, int h, bool keyTransparent);

// Ring styles 5 and 6 over a picture: every non-key pixel of the composed
// bezel shades the picture under it by its red level.
void ShadeUnderBezel(QImage& target, const QPoint& at, const QImage& bezel);

} // namespace tq::dash
