#pragma once
// The arithmetic of the panes around the log graph: where a scale lies and
// how far the scales scroll, the bit-channel strip's scroll bar (which runs
// opposite to its offset), the splitters' drag widths, and where a label box
// sits beside its sample line. Pure integers; the widgets apply the results.

#include <array>
#include <optional>

namespace tq {

// ---------------------------------------------------------------- scale pane

// Slot of the scale under x, or -1. Scales are laid out from the right edge
// of the area (client right + scroll offset), `width` pixels each; every
// lookup is checked against the position table before it is read.
int ScaleAtPosition(int x, int areaRight, int width, const std::array<int, 64>& positions);

// The scale pane's horizontal scroll: what UpdateScrollBar sets.
struct ScaleScrollState {
    bool enabled = false;  // false: the page covers the content, offset unchanged
    float offset = 0.0f;
};
ScaleScrollState FitScaleScroll(int page, int content, float offset);

// Horizontal scroll commands of the scale pane and the value list.
enum class ScrollCommand { LineBack, LineForward, PageBack, PageForward, Track, Top, Bottom };
// New offset within 0 .. maximum (a negative maximum counts as 0); `page` is
// the step of PageBack/PageForward; `track` the thumb position.
int ApplyScrollCommand(ScrollCommand cmd, int offset, int maximum, int page, int track);

// Scroll offset while a scale is dragged sideways: start + dx within 0 .. content - client width.
float DragScrollOffset(float startOffset, int dx, int content, int clientWidth);

// ---------------------------------------------------------------- bit strip

constexpr int kBitStripRowPixels = 13;

struct BitStripScroll {
    int rangeMax = 0;  // 0: no scroll bar
    int page = 0;
    int offset = 0;    // pixels, counted from the bottom row
    int position = 0;  // scroll bar position (runs opposite to the offset)
};
BitStripScroll FitBitStripScroll(int visibleBitChannels, int clientHeight, int offset);
// Offset for a scroll-bar position, kept inside the rows.
int BitStripOffsetFromPosition(const BitStripScroll& s, int position);

// ---------------------------------------------------------------- splitters

// Width a splitter drag asks for, or none while the drag started at width 0.
// Growing to the right (scale pane) or to the left (value list, chart panel).
std::optional<int> SplitterDragWidth(bool growsLeft, int startWidth, int pressX, int x);
std::optional<int> StripSplitterDragHeight(int startHeight, int pressY, int y);

// ---------------------------------------------------------------- wheel

// Whole steps of a wheel turn for views whose scroll bars count pixels: 120
// units of angle are one notch and a notch moves `stepsPerNotch` steps
// (rows, columns, lines: the desktop's wheel setting). A part of a turn too
// small for a step (fine-grained wheels, touchpads) counts with the next one
// in the same direction. Positive: away from the user.
class WheelSteps {
public:
    int Take(int angleDelta, int stepsPerNotch);

private:
    int m_rest = 0;  // in 1/120 of a step
};

// ---------------------------------------------------------------- label boxes

struct PaneRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Contains(int x, int y) const { return left < x && x < right && top < y && y < bottom; }
};

// A label box of `width` x `height` beside the sample line at plot.left + dx:
// right of it unless that passes the plot's right edge (then left of it), its
// top at the label's stored position (flag bits 0-9) but at least 2 pixels
// inside, pushed up to stay 2 pixels above the plot's bottom.
PaneRect PlaceLabelBox(const PaneRect& plot, int dx, int width, int height, int flagWord);

} // namespace tq
