#pragma once
// The 3-D bezel: a cross-section extruded into a ring (dial) or a rounded
// square frame (the other kinds), lit and rendered by VTK off screen. Actors
// are built once per ring style and re-coloured only when colours change; a
// composed bezel is kept per style, colours and size, so a face rebuild costs
// one image copy once the bezel was rendered.

#include <QImage>
#include <map>
#include <memory>
#include <tuple>

#include "dashboard/BezelRenderer.h"

namespace tq::dash {

class CGaugeRenderer3D {
public:
    explicit CGaugeRenderer3D(bool circular);
    ~CGaugeRenderer3D();
    CGaugeRenderer3D(const CGaugeRenderer3D&) = delete;
    CGaugeRenderer3D& operator=(const CGaugeRenderer3D&) = delete;

    // The scene for `look` rendered into a side x side RGB32 image.
    QImage RenderSquare(int side, const BezelLook& look);

    int ActorBuilds() const;    // times the actors were built (style changes)
    int ActorsShown() const;    // actors in the scene now
    int Recolours() const;      // times the material colour was applied

private:
    struct Scene;
    std::unique_ptr<Scene> m_scene;
};

// The renderer the gauges use: the two shared scenes (ring and frame) and the
// composed bezels they made.
class VtkBezelRenderer : public BezelRenderer {
public:
    VtkBezelRenderer();
    ~VtkBezelRenderer() override;
    void Render(QPainter& target, const QRect& rect, const BezelLook& look) override;

    CGaugeRenderer3D& Scene(bool circular) { return circular ? m_ring : m_frame; }
    int Composed() const { return m_composed; }

private:
    CGaugeRenderer3D m_ring{true};
    CGaugeRenderer3D m_frame{false};
    std::map<std::tuple<int, uint32_t, uint32_t, bool, bool, int, int>, QImage> m_cache;
    int m_composed = 0;
};

// A VTK renderer when a display is reachable (VTK renders through X), else none.
std::unique_ptr<BezelRenderer> MakeBezelRendererForDisplay();

} // namespace tq::dash
