#pragma once
// Selection frame of a gauge window: a rectangle with corner handles that is
// hit-tested for resizing. Drawing lives with the widgets.

#include <cstdint>
#include <optional>

#include "dashboard/GaugeGeometry.h"

namespace tq::dash {

class CGaugeTracker {
public:
    enum Style { kSolidLine = 1, kDottedLine = 2, kHatchedBorder = 4, kResizeInside = 8, kResizeOutside = 16,
                 kHatchInside = 32 };
    enum Hit { kHitNothing = -1, kHitTopLeft = 0, kHitTopRight = 1, kHitBottomRight = 2, kHitBottomLeft = 3,
               kHitMiddle = 8 };

    CGaugeTracker(const GRect& rect, int style);

    // The program-wide handle size: 7 pixels, or the "GaugeHandleSize" setting when above 4.
    static void SetHandleSizeSetting(std::optional<uint32_t> value);
    static int HandleSize();

    // Only the four corner handles exist.
    static constexpr int GetHandleMask() { return 15; }
    GRect HandleRect(int hit) const;
    int HitTest(int x, int y) const;

    GRect rect;
    int style;
    int handleSize;
};

// Where the gauge tip window goes: 20 pixels below the pointer; above it
// (bottom one pixel above the pointer) when it would pass the client's bottom;
// moved left to end at the client's right edge when it would pass it.
// Coordinates are the parent's client coordinates.
GRect PlaceTip(int clientWidth, int clientHeight, int pointerX, int pointerY, int tipWidth, int tipHeight);

} // namespace tq::dash
