#pragma once
// The 3-D bezel around a gauge face is drawn by a renderer the program
// installs at start when it has one (the VTK renderer needs a display); with
// none installed every gauge draws flat, as ring style 0.

#include <QPainter>
#include <QRect>
#include <cstdint>
#include <memory>

namespace tq::dash {

struct BezelLook {
    int style = 0;            // 1..6
    uint32_t ring = 0;        // COLORREF
    uint32_t background = 0;  // COLORREF
    bool picture = false;     // the panel shows a background picture under the gauges
    bool circular = false;    // a ring (dial) rather than a rounded square frame
};

class BezelRenderer {
public:
    virtual ~BezelRenderer() = default;
    // Draws the bezel over `rect` of the painter's device; what lies under
    // it already (the gauge's background) shows through where the look says.
    virtual void Render(QPainter& target, const QRect& rect, const BezelLook& look) = 0;
};

// The renderer the gauges use; none by default. Installing replaces (and frees) the one before.
void InstallBezelRenderer(std::unique_ptr<BezelRenderer> renderer);
BezelRenderer* InstalledBezelRenderer();

} // namespace tq::dash
