#pragma once
// The 44-byte window placement record kept in the settings store and in log
// files: length (44), flags, show state, minimised and maximised positions and
// the normal rectangle, all 32-bit little-endian.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tq {

struct WindowPlacement {
    uint32_t length = 44;
    uint32_t flags = 0;
    uint32_t showCmd = 1; // see ShowCmd
    int32_t minX = -1, minY = -1;
    int32_t maxX = -1, maxY = -1;
    int32_t left = 0, top = 0, right = 0, bottom = 0; // normal position, right/bottom exclusive
};
static_assert(sizeof(WindowPlacement) == 44, "window placement record is 44 bytes");

constexpr size_t kWindowPlacementSize = 44;

namespace ShowCmd {
constexpr uint32_t Hide = 0, Normal = 1, Minimized = 2, Maximized = 3, NoActivate = 4, Show = 5,
                   Minimize = 6, MinNoActive = 7, ShowNA = 8, Restore = 9;
}

// Windows parked this far to the left are hidden, not placed.
constexpr int32_t kParkedX = -16000;

std::array<uint8_t, kWindowPlacementSize> EncodeWindowPlacement(const WindowPlacement& p);
// False (and *out untouched) unless exactly 44 bytes with a length field of 44.
bool DecodeWindowPlacement(const void* data, size_t size, WindowPlacement* out);

// A window's geometry as widgets use it.
struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool hidden = false;    // parked off screen or shown hidden
    bool minimized = false;
    bool maximized = false;
};

WindowGeometry ToGeometry(const WindowPlacement& p);
// A hidden window is parked: its normal rectangle moves to x = kParkedX, keeping its size.
WindowPlacement FromGeometry(const WindowGeometry& g);

} // namespace tq
