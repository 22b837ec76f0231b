/*
 * Converts window placement records to and from a fixed-size little-endian byte form and a
 * geometry of position, size and state. The encoder and decoder share one field order: length,
 * flags and show command, then eight signed coordinates. A hidden window is carried as a left edge
 * parked at kParkedX.
 */
#include "platform/WindowPlacement.h"

#include "platform/ByteCodec.h"

#include <algorithm>
#include <cstdint>

namespace tq {

std::array<uint8_t, kWindowPlacementSize> EncodeWindowPlacement(const WindowPlacement& p) {
    ByteWriter w;
    w.u32le(p.length);
    w.u32le(p.flags);
    w.u32le(p.showCmd);
    for (int32_t v : {p.minX, p.minY, p.maxX, p.maxY, p.left, p.top, p.right, p.bottom}) w.i32le(v);
    std::array<uint8_t, kWindowPlacementSize> out{};
    std::copy(w.buffer().begin(), w.buffer().end(), out.begin());
    return out;
}

bool DecodeWindowPlacement(const void* data, size_t size, WindowPlacement* out) {
    if (!data || size != kWindowPlacementSize) return false;
    ByteReader r(data, size);
    WindowPlacement p;
    p.length = r.u32le();
    p.flags = r.u32le();
    p.showCmd = r.u32le();
    for (int32_t* v : {&p.minX, &p.minY, &p.maxX, &p.maxY, &p.left, &p.top, &p.right, &p.bottom}) *v = r.i32le();
    // A record is accepted only when its own length field equals kWindowPlacementSize; on any
    // failure *out is left as it was.
    if (!r.ok() || p.length != kWindowPlacementSize) return false;
    *out = p;
    return true;
}

WindowGeometry ToGeometry(const WindowPlacement& p) {
    WindowGeometry g;
    g.x = p.left;
    g.y = p.top;
    // Sizes from hostile records must not wrap or go negative.
    int64_t w = int64_t(p.right) - p.left, h = int64_t(p.bottom) - p.top;
    // Worked example: left -2147483648 and right 2147483647 give 4294967295, which is clamped to
    // INT32_MAX; a right edge below the left edge gives 0.
    g.width = int(w < 0 ? 0 : (w > INT32_MAX ? INT32_MAX : w));
    g.height = int(h < 0 ? 0 : (h > INT32_MAX ? INT32_MAX : h));
    // A left edge at or below kParkedX counts as hidden, as does the Hide command, so a record
    // that FromGeometry parked reads back as hidden.
    g.hidden = p.left <= kParkedX || p.showCmd == ShowCmd::Hide;
    g.minimized = p.showCmd == ShowCmd::Minimized || p.showCmd == ShowCmd::Minimize ||
                  p.showCmd == ShowCmd::MinNoActive;
    g.maximized = p.showCmd == ShowCmd::Maximized;
    return g;
}

WindowPlacement FromGeometry(const WindowGeometry& g) {
    WindowPlacement p;
    p.showCmd = g.minimized ? ShowCmd::Minimized : g.maximized ? ShowCmd::Maximized : ShowCmd::Normal;
    p.left = g.hidden ? kParkedX : g.x;
    p.top = g.y;
    p.right = p.left + g.width;
    p.bottom = p.top + g.height;
    return p;
}

} // namespace tq
