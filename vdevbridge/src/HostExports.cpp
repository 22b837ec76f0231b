// The plain exports through which a host reads the virtual device.

#include <array>
#include <cmath>
#include <cstring>

#include "vdevbridge/SharedChannelTable.h"
#include "vdevbridge/aetherhub.h"

namespace {

// Copied with its terminator, 15 bytes in all, into the host's buffer.
constexpr char kDescription[] = "Virtual Device";
constexpr int kIconSide = 32;

using Icon = std::array<uint8_t, kIconSide * kIconSide * 4>;

// A small gauge: dark dial, teal rim, orange needle. Drawn once.
Icon DrawIcon() {
    // Zero-initialised, so every pixel the loop skips stays fully transparent.
    Icon px{};
    // Centre at 15.5, between the two middle pixels; corner pixel (0, 0) lies about 21.9 from it
    // and stays transparent.
    const double c = (kIconSide - 1) / 2.0;
    const double angle = -0.8;  // needle towards the upper right
    // Unit vector of the needle: along measures distance from the centre in its direction, across
    // the distance from its line.
    const double nx = std::sin(angle + 1.6), ny = -std::cos(angle + 1.6);
    for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
            const double dx = x - c, dy = y - c;
            const double r = std::sqrt(dx * dx + dy * dy);
            uint8_t* p = px.data() + (y * kIconSide + x) * 4;
            if (r > 15.5) continue;  // transparent corner
            uint8_t rgb[3] = {0x20, 0x2C, 0x38};
            if (r > 13.5) { rgb[0] = 0x2E; rgb[1] = 0xB8; rgb[2] = 0xA8; }
            const double along = dx * nx + dy * ny;
            const double across = std::fabs(dx * ny - dy * nx);
            // The needle runs from 1 pixel behind the centre to 11.5 ahead and is about 2.2 wide;
            // the hub drawn after it covers its root.
            if (along > -1.0 && along < 11.5 && across < 1.1) { rgb[0] = 0xF0; rgb[1] = 0x8C; rgb[2] = 0x1E; }
            if (r < 2.2) { rgb[0] = 0xE8; rgb[1] = 0xE8; rgb[2] = 0xE8; }
            p[0] = rgb[0]; p[1] = rgb[1]; p[2] = rgb[2];
            // Pixels between radius 15 and 15.5 get half alpha.
            p[3] = r > 15.0 ? 0x80 : 0xFF;  // soft edge
        }
    }
    return px;
}

} // namespace

extern "C" {

int32_t vdevOpen(void) {
    // The first export a process calls maps the shared table through ProcessTable.
    vdev::ProcessTable().OpenHost();
    return 0;
}

void vdevClose(void) { vdev::ProcessTable().CloseHost(); }

const uint8_t* vdevGetIcon(void) {
    // Drawn on the first call only; the static array stays valid for every later call.
    static const Icon icon = DrawIcon();
    return icon.data();
}

int32_t vdevGetDescription(char* text) {
    if (!text) return -1;
    std::memcpy(text, kDescription, sizeof kDescription);
    return 0;
}

int32_t vdevGetInputCount(int32_t* count) {
    if (!count) return -1;
    *count = vdev::ProcessTable().InputCount();
    return 0;
}

int32_t vdevGetInputDescription(int32_t index, VdevInputDescription* record) {
    if (!record) return -1;
    return vdev::ProcessTable().GetInputDescription(index, reinterpret_cast<uint8_t*>(record));
}

int32_t vdevGetData(VdevSampleFrame* frame) {
    if (!frame) return -1;
    vdev::ProcessTable().GetData(reinterpret_cast<uint8_t*>(frame));
    return 0;
}

} // extern "C"
