/*
 * Geometry and scroll arithmetic for the log window panes. It maps a click to a scale column, fits
 * and clamps scroll offsets for the scale area and the bit strip, turns drags into widths, heights
 * or offsets, gathers wheel deltas into whole steps, and places a label box inside the plot. The
 * only state kept between calls is the remainder that a WheelSteps object carries.
 */
#include "logwindow/panes/PaneGeometry.h"

#include <algorithm>

namespace tq {

int ScaleAtPosition(int x, int areaRight, int width, const std::array<int, 64>& positions) {
    if (width <= 0 || x > areaRight) return -1;
    // Columns count leftwards from areaRight; e.g. with width 20 and areaRight 300, x = 265 is
    // column 1.
    const int pos = (areaRight - x) / width;
    if (pos < 0 || pos >= int(positions.size())) return -1;
    return positions[size_t(pos)];
}

ScaleScrollState FitScaleScroll(int page, int content, float offset) {
    ScaleScrollState s;
    s.offset = offset;
    // Content that fits in the page leaves scrolling disabled and the offset as given.
    if (page >= content) return s;
    s.enabled = true;
    // An offset past the end is pulled back so the page ends where the content ends; e.g. page
    // 100, content 250 and offset 200 give 150.
    if (float(content) < float(page) + offset) s.offset = float(content - page);
    if (s.offset < 0.0f) s.offset = 0.0f;
    return s;
}

int ApplyScrollCommand(ScrollCommand cmd, int offset, int maximum, int page, int track) {
    maximum = std::max(0, maximum);
    int v = offset;
    switch (cmd) {
    case ScrollCommand::LineBack: v = offset - 1; break;
    case ScrollCommand::LineForward: v = offset + 1; break;
    case ScrollCommand::PageBack: v = offset - page; break;
    case ScrollCommand::PageForward: v = offset + page; break;
    case ScrollCommand::Track: v = track; break;
    case ScrollCommand::Top: v = 0; break;
    case ScrollCommand::Bottom: v = maximum; break;
    }
    return std::clamp(v, 0, maximum);
}

float DragScrollOffset(float startOffset, int dx, int content, int clientWidth) {
    const float maximum = float(std::max(0, content - clientWidth));
    return std::clamp(startOffset + float(dx), 0.0f, maximum);
}

BitStripScroll FitBitStripScroll(int visibleBitChannels, int clientHeight, int offset) {
    BitStripScroll s;
    const int content = kBitStripRowPixels * std::max(0, visibleBitChannels);
    const int page = std::max(0, clientHeight);
    if (page >= content) return s;  // the bar disappears, rows start at the bottom
    s.rangeMax = content;
    s.page = std::min(page, content);
    s.offset = std::clamp(offset, 0, content - s.page);
    // The bar position runs against the offset because rows stack up from the bottom; e.g. content
    // 160, page 100 and offset 0 give position 60.
    s.position = std::min(content - s.page - s.offset + 1, content - s.page);
    return s;
}

int BitStripOffsetFromPosition(const BitStripScroll& s, int position) {
    if (s.rangeMax == 0) return 0;
    const int maximum = s.rangeMax - s.page;
    // Turns a bar position back into an offset by the same reversal, clamped to 0..rangeMax -
    // page.
    return std::clamp(maximum - position + 1, 0, maximum);
}

std::optional<int> SplitterDragWidth(bool growsLeft, int startWidth, int pressX, int x) {
    // A start size of zero gives no result.
    if (startWidth == 0) return std::nullopt;
    return growsLeft ? pressX + startWidth - x : startWidth + x - pressX;
}

std::optional<int> StripSplitterDragHeight(int startHeight, int pressY, int y) {
    if (startHeight == 0) return std::nullopt;
    return startHeight + (y - pressY);
}

int WheelSteps::Take(int angleDelta, int stepsPerNotch) {
    // A turn the other way starts afresh.
    if ((angleDelta > 0 && m_rest < 0) || (angleDelta < 0 && m_rest > 0)) m_rest = 0;
    m_rest += angleDelta * stepsPerNotch;
    // Each 120 units of delta times stepsPerNotch make one step, and the rest carries over to the
    // next call; e.g. two deltas of 60 with one step per notch give 0 and then 1.
    const int steps = m_rest / 120;
    m_rest -= steps * 120;
    return steps;
}

PaneRect PlaceLabelBox(const PaneRect& plot, int dx, int width, int height, int flagWord) {
    PaneRect box;
    box.left = plot.left + dx + 5;
    box.right = box.left + width + 1;
    // A box that would cross the plot's right edge flips to the left of the sample line, 5 pixels
    // away from it.
    if (box.right > plot.right - 1) {
        box.right = plot.left + dx - 5;
        box.left = box.right - width - 1;
    }
    // The low 10 bits of the flag word set the box's offset below the plot's top, and the box is
    // never less than 2 pixels down.
    box.top = std::max(plot.top + (flagWord & 0x3FF) - 1, plot.top + 2);
    box.bottom = box.top + height + 2;
    // A box running past the bottom is pushed up so that its bottom sits 2 pixels above the plot's
    // bottom.
    if (box.bottom > plot.bottom - 2) {
        box.bottom = plot.bottom - 2;
        box.top = box.bottom - height - 2;
    }
    return box;
}

} // namespace tq
