/*
 * Hit-tests a gauge's rectangle and its four corner resize handles, whose size comes from a
 * process-wide setting read when each tracker is built. PlaceTip positions a tooltip next to the
 * cursor within the client area.
 */
#include "dashboard/GaugeTracker.h"

namespace tq::dash {

namespace {
int g_handleSize = 7;
}

// A tracker built before a setting change keeps its old handle size.
CGaugeTracker::CGaugeTracker(const GRect& r, int s) : rect(r), style(s), handleSize(g_handleSize) {}

void CGaugeTracker::SetHandleSizeSetting(std::optional<uint32_t> value) {
    // Only values from 5 to 999 are accepted; a missing or other value restores 7.
    g_handleSize = value && *value > 4 && *value < 1000 ? int(*value) : 7;
}

int CGaugeTracker::HandleSize() { return g_handleSize; }

GRect CGaugeTracker::HandleRect(int hit) const {
    GRect r = GRect::normalised(rect.left, rect.top, rect.right, rect.bottom);
    int s = handleSize;
    // Handles sit inside the frame when resizing inside, else straddle it outward.
    bool inside = (style & kResizeOutside) == 0;
    // Example: a rect from 10,10 to 50,40 with size 7 gives a top-right handle of 43,10–50,17
    // inside, or 50,3–57,10 outside.
    int l = inside ? r.left : r.left - s, t = inside ? r.top : r.top - s;
    int rr = inside ? r.right - s : r.right, b = inside ? r.bottom - s : r.bottom;
    switch (hit) {
    case kHitTopLeft: return {l, t, l + s, t + s};
    case kHitTopRight: return {rr, t, rr + s, t + s};
    case kHitBottomRight: return {rr, b, rr + s, b + s};
    case kHitBottomLeft: return {l, b, l + s, b + s};
    default: return {};
    }
}

int CGaugeTracker::HitTest(int x, int y) const {
    // Handles are tested only for resizable styles, and they take precedence over the body.
    if (style & (kResizeInside | kResizeOutside)) {
        for (int h = kHitTopLeft; h <= kHitBottomLeft; ++h)
            if (HandleRect(h).contains(x, y)) return h;
    }
    GRect r = GRect::normalised(rect.left, rect.top, rect.right, rect.bottom);
    return r.contains(x, y) ? kHitMiddle : kHitNothing;
}

GRect PlaceTip(int clientWidth, int clientHeight, int x, int y, int w, int h) {
    GRect r{x, y + 20, x + w, y + 20 + h};
    // The tip sits 20 pixels below the cursor, flips above it when its bottom overflows, then
    // shifts left to the right edge. Example: client 200x100 with cursor 190,90 and tip 40x15
    // gives 160,74–200,89.
    if (r.bottom > clientHeight) r = {r.left, y - 1 - h, r.right, y - 1};
    if (r.right > clientWidth) r = {clientWidth - w, r.top, clientWidth, r.bottom};
    return r;
}

} // namespace tq::dash
