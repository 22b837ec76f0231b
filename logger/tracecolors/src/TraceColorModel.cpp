/*
 * Converts between the channels' 0x00BBGGRR colours and hue/saturation/brightness, and holds the
 * dialog's colour state: the edited colour, a copy of each analog slot's colour, and the slots
 * that have a channel. The private constructor reads slot colours and names from the log;
 * ForDocument or ForChannel then picks the selected slot and the starting colour. Wheel and bar
 * methods turn mouse positions into hue, saturation and brightness and back. SelectCell stores the
 * edited colour in the slot it leaves, and Apply writes colours to the one channel or to every
 * listed slot's channel.
 */
#include "tracecolors/TraceColorModel.h"

#include "document/Channel.h"
#include "document/LogDocument.h"

#include <algorithm>
#include <cmath>

namespace tq {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

// v is the largest channel and s the spread relative to it. h gives the position between the
// primaries, in sixths of the circle. Greys and black keep h and s at 0. Pure red (0xFF) gives h
// 0, s 1, v 1.
Hsv ColorToHsv(uint32_t bgr) {
    const double r = (bgr & 0xFF) / 255.0, g = ((bgr >> 8) & 0xFF) / 255.0, b = ((bgr >> 16) & 0xFF) / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b});
    Hsv out;
    out.v = max;
    if (max > min && max > 0.0) {
        const double d = max - min;
        out.s = d / max;
        double h;
        // Ties go to red, then green: yellow (r = g = 1, b = 0) takes the red branch and gets h
        // 1/6.
        if (max == r) h = (g - b) / d;
        else if (max == g) h = (b - r) / d + 2.0;
        else h = (r - g) / d + 4.0;
        h /= 6.0;
        // Only the red branch can go negative (g < b): magenta gives -1/6, which wraps to 5/6.
        if (h < 0.0) h += 1.0;
        out.h = h;
    }
    return out;
}

// Inverse of ColorToHsv. h * 6 picks one of six sectors and f is the position within it. p, q and
// t are the low, falling and rising channel values. Zero saturation gives grey at v.
uint32_t HsvToColor(const Hsv& hsv) {
    double h = hsv.h;
    if (h < 0.0) h += 1.0;
    const double s = hsv.s, v = hsv.v;
    double r = v, g = v, b = v;
    if (s > 0.0) {
        const double h6 = h * 6.0;
        // A hue of exactly 1 gives sector 6, which % 6 folds back to sector 0.
        const int sector = int(std::floor(h6)) % 6;
        const double f = h6 - std::floor(h6);
        const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
        switch (sector) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
        }
    }
    // Each channel is clamped to 0..1 and truncated, not rounded: 0.5 becomes 127.
    auto byte = [](double c) { return uint32_t(std::min(std::max(c, 0.0), 1.0) * 255.0); };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16);
}

TraceColorModel::TraceColorModel(uint32_t colour) : m_mode(Mode::OneColour), m_current(ColorToHsv(colour)) {}

// Lists every slot with a channel, in slot order, with its colour and name; colours of empty slots
// stay 0.
TraceColorModel::TraceColorModel(Mode mode, CLogDocument* doc, CChannel* channel)
    : m_mode(mode), m_doc(doc), m_channel(channel) {
    for (int slot = 0; slot < kSlots; ++slot)
        if (const CChannel* c = doc ? doc->SlotAt(slot) : nullptr) {
            m_slotColors[size_t(slot)] = c->GetColor();
            m_cellSlots.push_back(slot);
            m_cellNames.push_back(c->name);
        }
}

TraceColorModel TraceColorModel::ForDocument(CLogDocument& doc) {
    TraceColorModel m(Mode::Document, &doc, nullptr);
    // With no channel at all, the selection stays -1: CanApply is false and the current colour
    // stays black.
    if (!m.m_cellSlots.empty()) {
        m.m_selectedSlot = m.m_cellSlots.front();
        m.m_current = ColorToHsv(m.m_slotColors[size_t(m.m_selectedSlot)]);
    }
    return m;
}

TraceColorModel TraceColorModel::ForChannel(CLogDocument& doc, int slot, CChannel* channel) {
    TraceColorModel m(Mode::Channel, &doc, channel);
    // An out-of-range slot leaves no selection, but the channel's colour still becomes current and
    // Apply still writes to the channel.
    if (slot >= 0 && slot < kSlots) m.m_selectedSlot = slot;
    if (channel) {
        // The slot copy takes the passed channel's colour, so the grid cell matches it.
        if (m.m_selectedSlot >= 0) m.m_slotColors[size_t(m.m_selectedSlot)] = channel->GetColor();
        m.m_current = ColorToHsv(channel->GetColor());
    }
    return m;
}

bool TraceColorModel::CanApply() const {
    switch (m_mode) {
    case Mode::OneColour: return true;
    case Mode::Document: return m_selectedSlot >= 0;
    case Mode::Channel: return m_channel != nullptr;
    }
    return false;
}

void TraceColorModel::WheelHueSat(int dx, int dy, double radius, double* h, double* s) {
    // Screen y grows downwards: hue runs counter-clockwise from the right.
    double a = std::atan2(-double(dy), double(dx));
    if (a < 0.0) a += kTwoPi;
    *h = a / kTwoPi;
    // A tiny negative angle plus 2pi can round to exactly 2pi; this folds that hue of 1 back to 0.
    if (*h >= 1.0) *h = 0.0;
    *s = radius > 0.0 ? std::hypot(double(dx), double(dy)) / radius : 0.0;
}

bool TraceColorModel::PickOnWheel(int x, int y, const CellRect& wheel, bool dragging) {
    // The radius comes from the height. The centre sits int(radius) in from the left and top: a
    // 240-high wheel at (300, 28) has its centre at (420, 148).
    const double radius = wheel.h / 2.0;
    const int cx = wheel.x + int(radius), cy = wheel.y + int(radius);
    double h, s;
    WheelHueSat(x - cx, y - cy, radius, &h, &s);
    // A press outside the circle (s above 1) is refused, so the caller can try the grid. A drag
    // keeps the angle and caps s at 1, so the point slides along the rim.
    if (!dragging && s > 1.0) return false;
    m_current.h = h;
    m_current.s = std::min(s, 1.0);
    return true;
}

void TraceColorModel::WheelPoint(const CellRect& wheel, int* x, int* y) const {
    const double radius = wheel.h / 2.0;
    // Reverses WheelHueSat; the sine is subtracted because screen y grows downwards.
    const double a = m_current.h * kTwoPi, r = m_current.s * radius;
    *x = wheel.x + int(radius) + int(std::lround(r * std::cos(a)));
    *y = wheel.y + int(radius) - int(std::lround(r * std::sin(a)));
}

void TraceColorModel::PickOnBar(int y, const CellRect& bar) {
    if (bar.h <= 0) return;
    // Brightness is the share of the bar below y: 0 at the bottom edge, 1 at the top. With bar y
    // 33 and h 230, a press at y 148 gives (263 - 148) / 230 = 0.5.
    m_current.v = std::min(std::max(double(bar.y + bar.h - y) / bar.h, 0.0), 1.0);
}

CellRect TraceColorModel::CellAt(int index, const CellRect& grid, int scrollRow) const {
    // Three gaps separate four columns, and the width left over is split evenly. A 260 x 240 grid
    // gives 61 x 30 cells, so index 5 with no scroll is column 1, row 1, at offset (66, 30).
    const int w = (grid.w - 3 * kCellGap) / kColumns, h = grid.h / kVisibleRows;
    const int row = index / kColumns - scrollRow, col = index % kColumns;
    return {grid.x + col * (w + kCellGap), grid.y + row * h, w, h};
}

int TraceColorModel::CellIndexAt(int x, int y, const CellRect& grid, int scrollRow) const {
    // Points outside the grid are rejected first, so cells scrolled out of view cannot be hit.
    if (!grid.Contains(x, y)) return -1;
    for (size_t i = 0; i < m_cellSlots.size(); ++i)
        if (CellAt(int(i), grid, scrollRow).Contains(x, y)) return int(i);
    return -1;
}

void TraceColorModel::SelectCell(int index) {
    // Only the all-channels dialog has a selectable grid; the -1 that CellIndexAt returns off the
    // grid is ignored here.
    if (m_mode != Mode::Document || index < 0 || index >= int(m_cellSlots.size())) return;
    // Storing the edited colour in the slot being left keeps earlier edits across cell switches
    // until Apply writes them.
    if (m_selectedSlot >= 0) m_slotColors[size_t(m_selectedSlot)] = CurrentColor();
    m_selectedSlot = m_cellSlots[size_t(index)];
    m_current = ColorToHsv(m_slotColors[size_t(m_selectedSlot)]);
}

void TraceColorModel::Apply() {
    if (m_mode == Mode::OneColour) return;
    // SelectCell saves only the slot it leaves, so the selected slot takes the edited colour here.
    if (m_selectedSlot >= 0) m_slotColors[size_t(m_selectedSlot)] = CurrentColor();
    if (m_mode == Mode::Channel) {
        if (m_channel) m_channel->SetColor(CurrentColor());
        return;
    }
    // Each listed slot's channel is looked up again under the log's lock and given its stored
    // colour; slots never selected get back the colour read at construction.
    std::lock_guard<std::recursive_mutex> hold(m_doc->lock);
    for (int slot : m_cellSlots)
        if (CChannel* c = m_doc->SlotAt(slot)) c->SetColor(m_slotColors[size_t(slot)]);
}

} // namespace tq
