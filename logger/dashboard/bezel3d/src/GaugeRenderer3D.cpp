/*
 * Renders the 3-D bezel off screen with VTK and hands it to the gauges as a cached, fitted image.
 * Profile draws a ring style's cross-section, and Scene either sweeps it round the z axis into a
 * ring or extrudes it along four sides joined by quarter-turn corners, then colours the actors.
 * CGaugeRenderer3D keeps one Scene with fixed lights and camera, rebuilds actors only when the
 * style changes and recolours only when the colour or picture flag changes, then reads the pixels
 * back into a square QImage. VtkBezelRenderer caches composed images per look and size, and either
 * draws them or, for styles 5 and 6 over a picture, shades the picture under them.
 */
#include "bezel3d/GaugeRenderer3D.h"

#include <QGuiApplication>
#include <cmath>
#include <vector>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkLight.h>
#include <vtkLinearExtrusionFilter.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyLine.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRotationalExtrusionFilter.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include "bezel3d/BezelCompose.h"

namespace tq::dash {

namespace {

constexpr double kHalf = 1.8;  // half width and height of the frame

// The cross-section of ring style s (1..6) at profile radius r, in the x-z plane.
vtkSmartPointer<vtkPolyData> Profile(int style, double r) {
    std::vector<std::array<double, 3>> pts;
    const double f05 = double(0.05f), f01 = double(0.1f);
    switch (style) {
    // Style 1 is a low ridge: it rises from the inner edge r - 0.1 to a peak at r - 0.05, then
    // falls to r.
    case 1: pts = {{r - 0.1, 0, 0}, {r - 0.05, 0, f05}, {r, 0, 0}}; break;
    case 2:
        // Style 2 follows 40 points of a near half-circle of radius 0.05 running inward from r. At
        // k = 20, a = pi/2, which gives the point r - 0.05 at height 0.05.
        for (int k = 0; k < 40; ++k) {
            const double a = k * 0.025 * M_PI;
            pts.push_back({r - (1 - std::cos(a)) * 0.05, 0, std::sin(a) * 0.05});
        }
        break;
    case 3:
    // Styles 3 and 5 form a wedge: the top sits at r at height 0.1, a slope runs down to r - 0.1,
    // and the line ends back at r in the plane.
    case 5: pts = {{r, 0, f01}, {r - 0.1, 0, 0}, {r, 0, 0}}; break;
    // Every other style (4 and 6 after Build's clamp) curves outward from r - 0.1 toward r. It
    // starts at height -0.02, below the plane.
    default:
        for (int k = 0; k < 40; ++k) {
            const double a = k * 0.023809524 * 1.5707964;
            pts.push_back({r - std::cos(a) * 0.1, 0, (std::sin(a) - 0.2) * 0.1});
        }
        break;
    }
    vtkNew<vtkPoints> points;
    vtkNew<vtkPolyLine> line;
    // One polyline cell joins all the points in order, and the extrusion filters sweep it into
    // surfaces.
    line->GetPointIds()->SetNumberOfIds(vtkIdType(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i) {
        points->InsertNextPoint(pts[i].data());
        line->GetPointIds()->SetId(vtkIdType(i), vtkIdType(i));
    }
    vtkNew<vtkCellArray> cells;
    cells->InsertNextCell(line);
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetLines(cells);
    return poly;
}

vtkSmartPointer<vtkActor> ActorOf(vtkAlgorithm* filter) {
    vtkNew<vtkPolyDataMapper> mapper;
    // The mapper keeps the filter alive through this pipeline connection, so the filter needs no
    // other owner.
    mapper->SetInputConnection(filter->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetInterpolation(VTK_PHONG);
    // Each piece is doubled about the origin before its rotation and position apply. A profile at
    // radius 0.1 therefore stands 0.2 out, and an extrusion of L spans 2L.
    actor->SetScale(2, 2, 2);
    return actor;
}

} // namespace

struct CGaugeRenderer3D::Scene {
    bool circular = false;
    // -1 lies outside the clamped range 0..6, so the first render always builds.
    int builtStyle = -1;
    // All ones marks the actors as not yet coloured; Build sets it back for each new set of
    // actors.
    uint32_t material = 0xffffffffu;
    uint32_t background = 0xffffffffu;
    bool picture = false;
    int multiSamples = 0;  // the window's own smoothing, used away from pictures
    // Counts of actor rebuilds and real recolours, read back through ActorBuilds and Recolours.
    int builds = 0, recolours = 0;
    std::vector<vtkSmartPointer<vtkActor>> actors;
    vtkNew<vtkRenderer> renderer;
    vtkNew<vtkRenderWindow> window;
    vtkNew<vtkLight> light1, light2;

    void Build(int style) {
        // Old actors leave the renderer before the list is cleared, so only the new set is drawn.
        for (auto& a : actors) renderer->RemoveActor(a);
        actors.clear();
        // Style 0 still builds the profile of style 1 here.
        const int profile = std::clamp(style, 1, 6);
        if (circular) {
            vtkNew<vtkRotationalExtrusionFilter> ring;
            // Radius 0.999, doubled by ActorOf, puts the ring's outer edge at 1.998.
            ring->SetInputData(Profile(profile, 0.999));
            ring->SetResolution(360);
            ring->SetTranslation(0);
            ring->SetDeltaRadius(0);
            ring->SetAngle(360);
            actors.push_back(ActorOf(ring));
        } else {
            // Square corners use L = 2.0: each side is extruded by 2.0, doubled, and runs from -2
            // to 2, reaching 1.8 + 0.2, the doubled profile's outer edge. With corners, L = kHalf,
            // so a side spans -1.8 to 1.8 and ends where the corner arcs begin.
            const double L = style == 3 ? 2.0 : kHalf;
            // Each row holds a z rotation in degrees and an x, y position; the four entries go
            // round the frame a quarter turn at a time.
            const double cornerAt[4][3] = {{0, kHalf, kHalf}, {270, kHalf, -kHalf}, {180, -kHalf, -kHalf}, {90, -kHalf, kHalf}};
            const double sideAt[4][3] = {{0, kHalf, -L}, {270, -L, -kHalf}, {180, -kHalf, L}, {90, L, kHalf}};
            auto profileData = Profile(profile, 0.1);
            for (int i = 0; i < 4; ++i) {
                vtkNew<vtkLinearExtrusionFilter> side;
                side->SetInputData(profileData);
                side->SetExtrusionTypeToVectorExtrusion();
                side->SetVector(0, L, 0);
                auto a = ActorOf(side);
                a->RotateZ(sideAt[i][0]);
                a->SetPosition(sideAt[i][1], sideAt[i][2], 0);
                actors.push_back(a);
                // Square corners: the sides reach the corners themselves.
                if (style == 3) continue;
                vtkNew<vtkRotationalExtrusionFilter> corner;
                corner->SetInputData(profileData);
                corner->SetResolution(45);
                corner->SetTranslation(0);
                corner->SetDeltaRadius(0);
                corner->SetAngle(90);
                auto c = ActorOf(corner);
                c->RotateZ(cornerAt[i][0]);
                c->SetPosition(cornerAt[i][1], cornerAt[i][2], 0);
                actors.push_back(c);
            }
        }
        for (auto& a : actors) renderer->AddActor(a);
        builtStyle = style;
        // The new actors carry no colour yet, so the next Colour call must not take its early
        // return.
        material = 0xffffffffu;
        ++builds;
    }

    void Colour(const BezelLook& look) {
        const int s = look.style;
        uint32_t colour = look.ring;
        // Styles 5 and 6 take the panel background instead of the ring colour, or a fixed grey
        // over a picture.
        if (s == 5 || s == 6) colour = look.picture ? (s == 6 ? 0x808080u : 0x606060u) : look.background;
        // An unchanged colour and picture flag leave the properties as they are, so Recolours
        // counts only real changes.
        if (colour == material && look.picture == picture) return;
        material = colour;
        picture = look.picture;
        bool dull;
        // Style 4 is matt on a ring only away from a picture; on a square frame it is always matt.
        if (circular) dull = s == 2 || s == 6 || (s == 4 && !look.picture);
        else dull = s == 2 || s == 4 || s == 6;
        for (auto& a : actors) {
            vtkProperty* p = a->GetProperty();
            // Colours are COLORREF values with red in the low byte, so 0x0000ff is pure red.
            p->SetColor((colour & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0, ((colour >> 16) & 0xff) / 255.0);
            p->SetSpecular(dull ? 0.5 : 0.8);
            p->SetSpecularPower(dull ? 40 : 100);
            p->SetSpecularColor(1, 1, 1);
        }
        ++recolours;
    }
};

CGaugeRenderer3D::CGaugeRenderer3D(bool circular) : m_scene(std::make_unique<Scene>()) {
    Scene& s = *m_scene;
    s.circular = circular;
    s.window->SetOffScreenRendering(1);
    // The window's default smoothing is saved so RenderSquare can restore it after rendering over
    // a picture.
    s.multiSamples = s.window->GetMultiSamples();
    s.window->AddRenderer(s.renderer);
    vtkCamera* camera = s.renderer->GetActiveCamera();
    double focal[3];
    // The lights aim at the camera's focal point as read here, before the camera is placed below.
    camera->GetFocalPoint(focal);
    s.light1->SetColor(1, 1, 1);
    s.light1->SetFocalPoint(focal);
    s.light1->SetPosition(-100, 100, 0);
    s.light2->SetColor(1, 1, 1);
    s.light2->SetFocalPoint(focal);
    s.light2->SetPosition(0, 0, 100);
    s.light2->SetIntensity(0.8);
    s.renderer->AddLight(s.light1);
    s.renderer->AddLight(s.light2);
    // Nothing here resets the camera to the actors, so these fixed values decide what the square
    // shows.
    camera->SetPosition(0, 0, 7.453844);
    camera->SetClippingRange(7.170706, 7.669952);
    camera->SetViewUp(0, 1, 0);
    camera->SetFocalPoint(0, 0, 0.1);
}

CGaugeRenderer3D::~CGaugeRenderer3D() = default;

int CGaugeRenderer3D::ActorBuilds() const { return m_scene->builds; }
int CGaugeRenderer3D::ActorsShown() const { return m_scene->renderer->GetActors()->GetNumberOfItems(); }
int CGaugeRenderer3D::Recolours() const { return m_scene->recolours; }

QImage CGaugeRenderer3D::RenderSquare(int side, const BezelLook& look) {
    Scene& s = *m_scene;
    // The style is clamped to 0..6 before it is compared with the built style, so any out-of-range
    // value reuses the nearest build.
    const int style = std::clamp(look.style, 0, 6);
    if (style != s.builtStyle) s.Build(style);
    s.Colour(look);
    // Smoothed edges over the key colour would keep a green seam once the key is
    // taken out: over a picture the edges stay hard.
    s.window->SetMultiSamples(look.picture ? 0 : s.multiSamples);
    // Over a picture the background is pure green, the key colour the comment above refers to;
    // otherwise it is the panel background as a COLORREF.
    if (look.picture) s.renderer->SetBackground(0, 1, 0);
    else
        s.renderer->SetBackground((look.background & 0xff) / 255.0, ((look.background >> 8) & 0xff) / 255.0,
                                  ((look.background >> 16) & 0xff) / 255.0);
    // A side below 1 is raised to 1, so neither the window nor the image is empty.
    side = std::max(1, side);
    s.window->SetSize(side, side);
    s.window->Render();
    vtkNew<vtkUnsignedCharArray> rgb;
    // Reads the whole square from the front buffer as RGB triples.
    s.window->GetPixelData(0, 0, side - 1, side - 1, 1, rgb, 0);
    QImage out(side, side, QImage::Format_RGB32);
    // If too few pixels come back, a filled image of the right size is returned instead of reading
    // past the array.
    if (rgb->GetNumberOfTuples() < vtkIdType(side) * side) {
        out.fill(Qt::transparent);
        return out;
    }
    const unsigned char* px = rgb->GetPointer(0);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(side - 1 - y));  // VTK's rows run bottom-up
        for (int x = 0; x < side; ++x, px += 3) row[x] = qRgb(px[0], px[1], px[2]);
    }
    return out;
}

VtkBezelRenderer::VtkBezelRenderer() = default;
VtkBezelRenderer::~VtkBezelRenderer() = default;

void VtkBezelRenderer::Render(QPainter& target, const QRect& rect, const BezelLook& look) {
    const int style = std::clamp(look.style, 0, 6);
    // Style 0 draws no bezel at all, which leaves the flat gauge.
    if (style == 0 || rect.isEmpty()) return;
    // Over a picture the background has no effect on the image, so it is keyed as 0 there and
    // looks that differ only in it share one entry.
    const auto key = std::make_tuple(style, look.ring, look.picture ? 0u : look.background, look.picture,
                                     look.circular, rect.width(), rect.height());
    auto it = m_cache.find(key);
    if (it == m_cache.end()) {
        // Sizes change while a gauge is dragged larger: keep the recent ones only.
        if (m_cache.size() >= 128) m_cache.clear();
        // A temporary renderer is built for this miss alone. It renders a square the size of the
        // longer side, which ComposeBezel then cuts to the rect.
        const QImage square = Scene(look.circular).RenderSquare(std::max(rect.width(), rect.height()), look);
        // Over a picture, styles 1-4 let it show through the key colour; 5 and 6 shade it.
        const bool keyed = look.picture && style <= 4;
        it = m_cache.emplace(key, ComposeBezel(square, rect.width(), rect.height(), keyed)).first;
        ++m_composed;
    }
    // Styles 5 and 6 over a picture draw nothing themselves; the composed image only steers
    // ShadeUnderBezel on the painter's image.
    if (look.picture && style >= 5) {
        // Only a painter on a QImage can be shaded; on any other device this draws nothing.
        if (auto* img = dynamic_cast<QImage*>(target.device())) {
            // Only the position is mapped through the painter's transform; the bezel image is
            // applied at its own size.
            const QPoint at = target.transform().map(rect.topLeft());
            ShadeUnderBezel(*img, at, it->second);
        }
        return;
    }
    // Every other case draws the composed image, with any cleared key pixels showing through as
    // transparent.
    target.drawImage(rect.topLeft(), it->second);
}

std::unique_ptr<BezelRenderer> MakeBezelRendererForDisplay() {
    // VTK renders through X: without a display connection it would abort.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    return std::make_unique<VtkBezelRenderer>();
}

} // namespace tq::dash
