/*
 * Draws the chart's frame as one VTK actor that owns three translucent wall actors, three axis
 * actors and an optional overlay axis. Setters store the range, the grid size and the centre
 * pointers and mark the walls dirty; RebuildWalls builds the wall lines only once all four inputs
 * have arrived. Each render pass first calls Prepare, which needs a camera from SetCamera. Prepare
 * moves each wall to the face away from the camera and projects candidate edges to place the axes,
 * then the pass is forwarded to the owned actors. The centre arrays are kept as pointers and read
 * at each rebuild, so they must stay valid while the grid uses them.
 */
#include "CScaleGrid.h"

#include "VtkGeometry.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCoordinate.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkTextProperty.h>
#include <vtkViewport.h>

#include <cmath>
#include <cstdio>

namespace tq {

namespace {

// Font factors of the axes on screen and in print; the overlay axis uses smaller ones.
constexpr double kFontFactor = 1.7, kPrintFontFactor = 1.0;
constexpr double kOverlayFontFactor = 0.8, kOverlayPrintFontFactor = 0.5;

void StyleText(vtkTextProperty* p, bool bold, bool italic) {
    p->SetShadow(0);
    p->SetBold(bold);
    p->SetItalic(italic);
}

void ColourAxis(QZTAxisActor2D* axis, double r, double g, double b) {
    axis->GetProperty()->SetColor(r, g, b);
    // Text draws in its text property's colour, not the actor's.
    axis->GetTitleTextProperty()->SetColor(r, g, b);
    axis->GetLabelTextProperty()->SetColor(r, g, b);
}

// Endpoints are in display coordinates, because PlaceAxes passes projected pixel positions.
vtkSmartPointer<QZTAxisActor2D> NewAxis() {
    vtkSmartPointer<QZTAxisActor2D> axis;
    axis.TakeReference(QZTAxisActor2D::New());
    axis->GetPoint1Coordinate()->SetCoordinateSystemToDisplay();
    axis->GetPoint2Coordinate()->SetCoordinateSystemToDisplay();
    return axis;
}

} // namespace

vtkObjectFactoryNewMacro(CScaleGrid);

// Every axis starts black with bold titles and plain labels; only the two bin axes get six labels.
CScaleGrid::CScaleGrid() {
    const char* titles[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        auto axis = NewAxis();
        ColourAxis(axis, 0, 0, 0);
        StyleText(axis->GetTitleTextProperty(), true, false);
        StyleText(axis->GetLabelTextProperty(), false, false);
        axis->SetLabelFactor(0.5);
        axis->SetFontFactor(kFontFactor);
        axis->SetTitle(titles[i]);
        if (i < 2) axis->SetNumberOfLabels(6);
        m_axes[size_t(i)] = axis;
    }
}

CScaleGrid::~CScaleGrid() = default;

// Needs a known grid size, because ResolveRange reads the last centre at index count - 1.
void CScaleGrid::FillRangeFromCentres() {
    if (m_sizeGiven) m_range.FillFromCentres(m_columns, m_columnCentres, m_rows, m_rowCentres);
}

// Takes the column, row or value bounds of the resolved range for axis 0, 1 or 2.
void CScaleGrid::GiveAxisRange(int index, int flipped) {
    const float lo = index == 0 ? m_range.xMin : index == 1 ? m_range.yMin : m_range.valueMin;
    const float hi = index == 0 ? m_range.xMax : index == 1 ? m_range.yMax : m_range.valueMax;
    if (lo == hi) return;  // one bin: the axis keeps what it showed
    m_axes[size_t(index)]->SetRange(lo, hi);
    m_axes[size_t(index)]->SetTicksFlipped(flipped);
}

// Marks the walls dirty on the first call or on any changed bound; tick flips reset to 0 until the
// next PlaceAxes sets them from the view.
void CScaleGrid::SetRange(float xMin, float xMax, float yMin, float yMax, float valueMin, float valueMax) {
    if (m_range.Assign(xMin, xMax, yMin, yMax, valueMin, valueMax) || !m_rangeGiven) m_dirty = true;
    m_rangeGiven = true;
    FillRangeFromCentres();
    for (int i = 0; i < 3; ++i) GiveAxisRange(i, 0);
    RebuildWalls();
}

// Only the first size or a new size marks the walls dirty.
void CScaleGrid::SetGridSize(int columns, int rows) {
    if (!m_sizeGiven || columns != m_columns || rows != m_rows) m_dirty = true;
    m_columns = columns;
    m_rows = rows;
    m_sizeGiven = true;
    RebuildWalls();
}

// A new array always counts as a change, since its values may differ even for the same pointer;
// the axis keeps its current tick flip.
void CScaleGrid::SetColumnValues(const float* centres) {
    m_columnCentres = centres;
    m_columnsGiven = true;
    m_dirty = true;
    FillRangeFromCentres();
    GiveAxisRange(0, m_axes[0]->GetTicksFlipped());
    RebuildWalls();
}

void CScaleGrid::SetRowValues(const float* centres) {
    m_rowCentres = centres;
    m_rowsGiven = true;
    m_dirty = true;
    FillRangeFromCentres();
    GiveAxisRange(1, m_axes[1]->GetTicksFlipped());
    RebuildWalls();
}

void CScaleGrid::SetAxisColor(int axis, uint32_t c) {
    if (axis < 0 || axis > 2) return;
    // The colour is read as COLORREF: red in the low byte, then green, then blue.
    ColourAxis(m_axes[size_t(axis)], (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

void CScaleGrid::SetLabelDecimals(int axis, int decimals) {
    if (axis < 0 || axis > 2) return;
    char format[16];
    // Decimals are clamped to 0..15, so the format fits its buffer.
    std::snprintf(format, sizeof format, "%%.%df", std::max(0, std::min(decimals, 15)));
    m_axes[size_t(axis)]->SetLabelFormat(format);
}

// Drops any earlier overlay axis and makes a new grey, italic one with flipped ticks on each call.
// PlaceAxes puts it on the value edge that the main value axis did not take.
void CScaleGrid::SetOverlayAxis(float valueMin, float valueMax, const char* title) {
    m_overlayAxis = nullptr;
    if (valueMin == valueMax && (!title || !*title)) return;
    m_overlayMin = valueMin;
    m_overlayMax = valueMax;
    auto axis = NewAxis();
    ColourAxis(axis, 128 / 255.0, 128 / 255.0, 128 / 255.0);
    axis->SetTitle(title ? title : "");
    axis->SetNumberOfLabels(6);
    axis->SetRange(valueMin, valueMax);
    axis->SetTicksFlipped(1);
    StyleText(axis->GetTitleTextProperty(), false, true);
    StyleText(axis->GetLabelTextProperty(), false, true);
    axis->SetLabelFactor(0.9);
    axis->SetFontFactor(kOverlayFontFactor);
    m_overlayAxis = axis;
}

// Switches every axis between screen and print font factors, including the overlay axis while one
// exists.
void CScaleGrid::SetPrintFonts(int flag) {
    for (auto& axis : m_axes) axis->SetFontFactor(flag ? kPrintFontFactor : kFontFactor);
    if (m_overlayAxis) m_overlayAxis->SetFontFactor(flag ? kOverlayPrintFontFactor : kOverlayFontFactor);
}

// Needs all four inputs and a change. Wall actors are created once, grey at opacity 0.3, and later
// only their line data is replaced. A wall already moved at creation is shifted as in Prepare:
// plane 0 along z, plane 1 along y and plane 2 along x.
void CScaleGrid::RebuildWalls() {
    if (!InputsGiven() || !m_dirty) return;
    WallInput in;
    in.columns = m_columns;
    in.rows = m_rows;
    in.columnCentres = m_columnCentres;
    in.rowCentres = m_rowCentres;
    in.range = m_range;
    for (int plane = 0; plane < 3; ++plane) {
        Wall& w = m_walls[size_t(plane)];
        if (!w.mapper) {
            w.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
            w.actor = vtkSmartPointer<vtkActor>::New();
            w.actor->SetMapper(w.mapper);
            w.actor->GetProperty()->SetRepresentationToSurface();
            w.actor->GetProperty()->SetColor(w.color);
            w.actor->GetProperty()->SetOpacity(0.3);
            if (w.moved) w.actor->SetPosition(plane == 2 ? 1 : 0, plane == 1 ? 1 : 0, plane == 0 ? 1 : 0);
        }
        w.mapper->SetInputData(ToVtkSegments(BuildWall(in, plane)));
    }
    m_dirty = false;
}

// Without a camera, every pass renders nothing. Walls that are missing although all inputs are
// known are built here. A wall's position changes only when ChooseBackWalls moves it to the other
// side, while the axes are placed again on every call.
bool CScaleGrid::Prepare(vtkViewport* viewport) {
    if (!m_camera) return false;
    if (InputsGiven() && !m_walls[0].actor) {
        m_dirty = true;
        RebuildWalls();
    }
    double c[3];
    m_camera->GetPosition(c);
    const auto moved = ChooseBackWalls({c[0], c[1], c[2]});
    for (int plane = 0; plane < 3; ++plane) {
        Wall& w = m_walls[size_t(plane)];
        if (w.moved == moved[size_t(plane)]) continue;
        w.moved = moved[size_t(plane)];
        const double d = w.moved ? 1 : 0;
        if (w.actor) w.actor->SetPosition(plane == 2 ? d : 0, plane == 1 ? d : 0, plane == 0 ? d : 0);
    }
    PlaceAxes(viewport);
    return true;
}

void CScaleGrid::PlaceAxes(vtkViewport* viewport) {
    const std::array<bool, 3> moved{m_walls[0].moved, m_walls[1].moved, m_walls[2].moved};
    vtkNew<vtkCoordinate> world;
    world->SetCoordinateSystemToWorld();
    auto project = [&](const std::array<double, 3>& p) {
        world->SetValue(p[0], p[1], p[2]);
        const double* d = world->GetComputedDoubleDisplayValue(viewport);
        return std::array<double, 2>{d[0], d[1]};
    };
    for (int i = 0; i < 3; ++i) {
        const AxisCandidates c = CandidateEdges(i, moved);
        const auto a0 = project(c.a.start), a1 = project(c.a.end), b0 = project(c.b.start), b1 = project(c.b.end);
        const double la = std::hypot(a1[0] - a0[0], a1[1] - a0[1]), lb = std::hypot(b1[0] - b0[0], b1[1] - b0[1]);
        const AxisPlacement p = PlaceAxis(c, la, lb);
        // The two candidate edges never share a start, so comparing starts shows which projection
        // belongs to the chosen edge.
        const auto s = p.edge.start == c.a.start ? a0 : b0, e = p.edge.start == c.a.start ? a1 : b1;
        QZTAxisActor2D* axis = m_axes[size_t(i)];
        axis->SetPoint1(s[0], s[1]);
        axis->SetPoint2(e[0], e[1]);
        GiveAxisRange(i, p.flipped);
        // The overlay axis takes the losing value edge, with the opposite tick side.
        if (i == 2 && m_overlayAxis) {
            const auto os = p.edge.start == c.a.start ? b0 : a0, oe = p.edge.start == c.a.start ? b1 : a1;
            m_overlayAxis->SetPoint1(os[0], os[1]);
            m_overlayAxis->SetPoint2(oe[0], oe[1]);
            // A zero overlay span keeps the range the axis was given earlier.
            if (m_overlayMin != m_overlayMax) m_overlayAxis->SetRange(m_overlayMin, m_overlayMax);
            m_overlayAxis->SetTicksFlipped(p.otherFlipped);
        }
    }
}

int CScaleGrid::RenderOpaqueGeometry(vtkViewport* viewport) {
    if (!Prepare(viewport)) return 0;
    int rendered = 0;
    for (Wall& w : m_walls)
        if (w.actor) {
            w.actor->SetPropertyKeys(GetPropertyKeys());
            rendered += w.actor->RenderOpaqueGeometry(viewport);
        }
    for (auto& axis : m_axes) rendered += axis->RenderOpaqueGeometry(viewport);
    if (m_overlayAxis) rendered += m_overlayAxis->RenderOpaqueGeometry(viewport);
    return rendered;
}

// Only the walls and the overlay axis take part in the translucent pass; the three main axes add
// nothing here.
int CScaleGrid::RenderTranslucentPolygonalGeometry(vtkViewport* viewport) {
    if (!Prepare(viewport)) return 0;
    int rendered = 0;
    for (Wall& w : m_walls)
        if (w.actor) {
            w.actor->SetPropertyKeys(GetPropertyKeys());
            rendered += w.actor->RenderTranslucentPolygonalGeometry(viewport);
        }
    if (m_overlayAxis) rendered += m_overlayAxis->RenderTranslucentPolygonalGeometry(viewport);
    return rendered;
}

// Axes, titles and labels are 2-D and draw in the overlay pass, on top of the 3-D geometry.
int CScaleGrid::RenderOverlay(vtkViewport* viewport) {
    if (!Prepare(viewport)) return 0;
    int rendered = 0;
    for (auto& axis : m_axes) rendered += axis->RenderOverlay(viewport);
    if (m_overlayAxis) rendered += m_overlayAxis->RenderOverlay(viewport);
    return rendered;
}

// Releases the resources of every owned actor before those of the base actor.
void CScaleGrid::ReleaseGraphicsResources(vtkWindow* window) {
    for (auto& axis : m_axes) axis->ReleaseGraphicsResources(window);
    for (Wall& w : m_walls)
        if (w.actor) w.actor->ReleaseGraphicsResources(window);
    if (m_overlayAxis) m_overlayAxis->ReleaseGraphicsResources(window);
    Superclass::ReleaseGraphicsResources(window);
}

} // namespace tq
