/*
 * Hosts a VTK surface chart inside a Qt widget. Every input is kept in Impl::State, and once Build
 * has made the renderer, surface, overlay and scale grid through Populate, each setter also
 * forwards to those live parts; before Build the setters only record state. None of the setters
 * render, so a caller must call Render to see the change. Render guards against nesting through a
 * process-wide flag and keeps the ready flag that MarkerDue reads, and CChartRenderObserver flips
 * the same flag on renderer start and end events. Picking and projection map between widget pixels
 * and grid cells through the surface geometry, and RenderOffscreen draws a fresh copy of the parts
 * built from State.
 */
#include "charts/scene3d/ChartScene3D.h"

#include "CScaleGrid.h"
#include "CsurfActor.h"
#include "charts/window/ChartColors.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkInteractorStyleTerrain.h>
#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPointPicker.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowToImageFilter.h>

#include <cstring>

namespace tq {

namespace {

// Shared by every chart scene of the process, touched on the UI thread only:
// a render never starts inside another, and the sample marker of every open
// scene moves at most once per 50 ms per open scene.
bool rendering = false;
// Grows by 50 in each Build and shrinks by 50 when a built scene is destroyed, if it is still at
// least 50; MarkerDue compares milliseconds since the last render against it, so with three built
// scenes a marker waits 150 ms.
int markerInterval = 0;

// The terrain style pans with the middle button; Ctrl + left does the same
// for a mouse without one.
class CChartInteractorStyle : public vtkInteractorStyleTerrain {
public:
    static CChartInteractorStyle* New();
    vtkTypeMacro(CChartInteractorStyle, vtkInteractorStyleTerrain);
    // Whether Ctrl is down is checked only at the press, and m_panning remembers the choice, so
    // releasing Ctrl mid-drag still ends the drag as a pan rather than as a rotation.
    void OnLeftButtonDown() override {
        if (Interactor && Interactor->GetControlKey()) {
            m_panning = true;
            OnMiddleButtonDown();
            return;
        }
        Superclass::OnLeftButtonDown();
    }
    void OnLeftButtonUp() override {
        if (m_panning) {
            m_panning = false;
            OnMiddleButtonUp();
            return;
        }
        Superclass::OnLeftButtonUp();
    }

private:
    bool m_panning = false;
};
// Defines the New declared above through the VTK object factory, so a factory override of this
// class can be returned in its place.
vtkObjectFactoryNewMacro(CChartInteractorStyle);

// Watches the renderer: render ready is cleared while a render is under
// way, and the pointer is hidden over the window meanwhile.
class CChartRenderObserver : public vtkCommand {
public:
    static CChartRenderObserver* New() { return new CChartRenderObserver; }
    // Build registers this for AnyEvent, so every renderer event arrives here and all but start
    // and end are ignored. At the end the cursor is restored only if this observer hid it, and it
    // comes from *cursor at that moment, so a SetCursor made during the render is kept.
    void Execute(vtkObject*, unsigned long event, void*) override {
        if (event == vtkCommand::StartEvent) {
            if (ready) *ready = false;
            if (window && window->underMouse()) {
                window->setCursor(Qt::BlankCursor);
                cursorHidden = true;
            }
        } else if (event == vtkCommand::EndEvent) {
            if (ready) *ready = true;
            if (cursorHidden && window && cursor) window->setCursor(*cursor);
            cursorHidden = false;
        }
    }
    // All four pointers borrow members of the owning Impl; the observer frees none of them.
    QWidget* window = nullptr;
    bool* ready = nullptr;
    const QCursor* cursor = nullptr;
    bool cursorHidden = false;
};

// Copies all kColors RGBA entries into a new VTK table, dividing each byte by 255 so 255 becomes
// 1.0 and 128 about 0.502; the scale is log10 only for ChartScale::Log10 and linear for anything
// else.
vtkSmartPointer<vtkLookupTable> ToVtkLookupTable(const ChartLookupTable& t) {
    auto l = vtkSmartPointer<vtkLookupTable>::New();
    // Range and scale first: a later change would make the table rebuild its ramp over our entries.
    l->SetNumberOfTableValues(ChartLookupTable::kColors);
    l->SetScale(t.Scale() == ChartScale::Log10 ? VTK_SCALE_LOG10 : VTK_SCALE_LINEAR);
    l->SetRange(t.RangeMin(), t.RangeMax());
    for (int i = 0; i < ChartLookupTable::kColors; ++i) {
        const auto& e = t.Entry(i);
        l->SetTableValue(i, e[0] / 255.0, e[1] / 255.0, e[2] / 255.0, e[3] / 255.0);
    }
    return l;
}

// T::New returns an object holding one reference, and TakeReference adopts it without adding
// another, so the returned pointer is the only owner and nothing leaks.
template <class T>
vtkSmartPointer<T> Make() {
    vtkSmartPointer<T> p;
    p.TakeReference(T::New());
    return p;
}

// A table's bins, range, cells and statistic into a surface.
void FeedTable(CsurfActor* s, const SceneTable& t) {
    // The x and y limits go in as zero; the actor fills them from the centres, and since the size
    // comes before the centres, each centres call below can already do that fill.
    s->SetRange(0, 0, 0, 0, t.valueMin, t.valueMax);
    s->SetGridSize(t.columns, t.rows);
    s->SetColumnValues(t.columnCentres);
    s->SetRowValues(t.rowCentres);
    s->SetCells(t.cells);
    s->SetStatistic(t.statistic);
}

void ToVtkCamera(const ChartCamera& c, vtkCamera* camera) {
    camera->SetClippingRange(c.clippingRange[0], c.clippingRange[1]);
    camera->SetFocalPoint(c.focalPoint);
    camera->SetPosition(c.position);
    camera->SetViewUp(c.viewUp);
    camera->SetViewAngle(c.viewAngle);
}

} // namespace

// ---------------------------------------------------------------- state and parts

struct ChartScene3D::Impl {
    // Everything the scene was given, so that printing can build it again.
    struct State {
        SceneTable table;
        SceneAxis axes[3];
        std::optional<ChartLookupTable> lookup;
        // Below zero means no colouring; SetColoring keeps it at -1 whenever no lookup table is
        // given.
        int colorStatistic = -1;
        // Only the pointer is kept, so the cells must outlive any rebuild of the surface or any
        // offscreen render.
        const ChartCell* colorCells = nullptr;
        float colorLow = 0, colorHigh = 0;
        int indicator = kIndicatorNone;
        bool showSurface = true, showMesh = true;
        bool overlay = false;
        SceneTable overlayTable;
        std::string overlayName;
    } state;

    struct Parts {
        vtkSmartPointer<vtkRenderer> renderer;
        vtkSmartPointer<CsurfActor> surface, overlay;
        vtkSmartPointer<CScaleGrid> grid;
    };

    QVTKOpenGLNativeWidget* widget = nullptr;
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> window;
    Parts parts;
    vtkSmartPointer<vtkPointPicker> picker;
    vtkSmartPointer<CChartRenderObserver> observer;
    // The surface part the picker may currently hit; None turns off hover picking in eventFilter.
    PickPart pickPart = PickPart::None;
    // Lets a pointer that leaves the surface report (-1, -1) and hide the marker once, not on
    // every move; set back to true after a hit and after each pick list update.
    bool hoverHit = true;
    std::optional<std::array<float, 3>> marker;
    // False while a render is under way and before Build; MarkerDue and RenderReady read it.
    bool ready = false;
    bool built = false;
    // Invalid until the first completed Render, which MarkerDue treats as due.
    QElapsedTimer lastRender;
    QCursor rotateCursor{Qt::OpenHandCursor}, zoomCursor{Qt::SizeVerCursor}, panCursor{Qt::SizeAllCursor};
    // The cursor the render observer restores once a render ends; SetCursor keeps it in step with
    // the widget.
    QCursor current{Qt::OpenHandCursor};

    vtkSmartPointer<CsurfActor> MakeSurface() const;
    vtkSmartPointer<CsurfActor> MakeOverlay() const;
    Parts Populate(const ChartCamera& camera) const;
    void ApplyColoring(CsurfActor* surface) const;
    void UpdatePickList();
    void SetCursor(const QCursor& c) {
        current = c;
        widget->setCursor(c);
    }
};

// Colouring needs both a lookup table and a statistic of zero or more; otherwise the table is
// removed and the actor is told statistic -1 with no cells.
void ChartScene3D::Impl::ApplyColoring(CsurfActor* surface) const {
    if (state.lookup && state.colorStatistic >= 0) {
        surface->SetLookupTable(ToVtkLookupTable(*state.lookup));
        surface->SetColoring(state.colorStatistic, state.colorCells, state.colorLow, state.colorHigh);
    } else {
        surface->SetLookupTable(nullptr);
        surface->SetColoring(-1, nullptr, 0, 0);
    }
}

vtkSmartPointer<CsurfActor> ChartScene3D::Impl::MakeSurface() const {
    auto s = Make<CsurfActor>();
    FeedTable(s, state.table);
    s->SetIndicator(state.indicator);
    s->ShowSurface(state.showSurface);
    s->ShowMesh(state.showMesh);
    ApplyColoring(s);
    return s;
}

// The overlay is drawn uncoloured, without a mesh or indicator, at 0.3 opacity, which places it in
// the translucent render pass.
vtkSmartPointer<CsurfActor> ChartScene3D::Impl::MakeOverlay() const {
    auto s = Make<CsurfActor>();
    FeedTable(s, state.overlayTable);
    s->SetColoring(-1, nullptr, 0, 0);
    s->ShowSurface(1);
    s->ShowMesh(0);
    s->SetSurfaceOpacity(0.3);
    return s;
}

// Builds a complete part set from State alone, so Build uses it for the live parts and
// RenderOffscreen for a throwaway copy without touching the live ones. The grid goes into the
// renderer first, then the surface, then the overlay if State has one.
ChartScene3D::Impl::Parts ChartScene3D::Impl::Populate(const ChartCamera& camera) const {
    Parts p;
    p.renderer = vtkSmartPointer<vtkRenderer>::New();
    p.renderer->SetBackground(1, 1, 1);
    const SceneTable& t = state.table;
    p.grid = Make<CScaleGrid>();
    p.grid->SetGridSize(t.columns, t.rows);
    p.grid->SetColumnValues(t.columnCentres);
    p.grid->SetRowValues(t.rowCentres);
    for (int i = 0; i < 3; ++i) {
        p.grid->GetAxis(i)->SetTitle(state.axes[i].title.c_str());
        p.grid->SetLabelDecimals(i, state.axes[i].decimals);
        p.grid->SetAxisColor(i, state.axes[i].color);
    }
    p.grid->SetRange(0, 0, 0, 0, t.valueMin, t.valueMax);
    p.renderer->AddActor(p.grid);
    if (state.overlay) {
        p.overlay = MakeOverlay();
        // The grid gets a second value axis covering the overlay's own value range, under the
        // overlay name.
        p.grid->SetOverlayAxis(state.overlayTable.valueMin, state.overlayTable.valueMax, state.overlayName.c_str());
    }
    p.surface = MakeSurface();
    p.renderer->AddActor(p.surface);
    if (p.overlay) p.renderer->AddActor(p.overlay);
    // The renderer keeps its own reference to the camera, which keeps it alive past this scope;
    // the grid is handed the same camera so its labels follow the view.
    vtkNew<vtkCamera> c;
    ToVtkCamera(camera, c);
    p.renderer->SetActiveCamera(c);
    p.grid->SetCamera(c);
    return p;
}

// NextPickPart chooses the pickable part from the current choice and which parts are shown and
// exist; the picker list is then rebuilt to hold only that part's actor. Without a picker, as
// before Build or during destruction, it falls back to None.
void ChartScene3D::Impl::UpdatePickList() {
    if (!picker) {
        pickPart = PickPart::None;
        hoverHit = true;
        return;
    }
    // Reached only on a built scene, where parts.surface is set.
    CsurfActor* s = parts.surface;
    // The parts exist only after the first rebuild.
    s->Update();
    const PickPart next = NextPickPart(pickPart, state.showSurface, s->GetSurfacePart() != nullptr, state.showMesh,
                                       s->GetMeshPart() != nullptr);
    if (next != pickPart) {
        // Emptying the list first matters: a change from Surface to Mesh must not leave the
        // surface actor pickable.
        picker->InitializePickList();
        if (next == PickPart::Surface) picker->AddPickList(s->GetSurfacePart());
        if (next == PickPart::Mesh) picker->AddPickList(s->GetMeshPart());
        pickPart = next;
    } else if (next != PickPart::None) {
        // A rebuild may have made new part actors: keep the list on the live one.
        picker->InitializePickList();
        picker->AddPickList(next == PickPart::Surface ? s->GetSurfacePart() : s->GetMeshPart());
    }
    hoverHit = true;
}

// ---------------------------------------------------------------- widget

ChartScene3D::ChartScene3D(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->widget = new QVTKOpenGLNativeWidget(this);
    layout->addWidget(d->widget);
    // The window has no renderer until Build adds one, so renders before then draw nothing.
    d->window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    d->widget->setRenderWindow(d->window);
    d->widget->setMouseTracking(true);
    d->widget->setFocusPolicy(Qt::StrongFocus);
    // The VTK widget's events pass through eventFilter first; eventFilter returns false, so the
    // widget still receives them.
    d->widget->installEventFilter(this);
}

// Only a built scene made parts and counted itself into markerInterval. Clearing ready makes
// MarkerDue and RenderReady answer false for the rest of the teardown, and the renderer is
// detached from the window before the parts go.
ChartScene3D::~ChartScene3D() {
    if (!d->built) return;
    d->ready = false;
    d->parts.surface->HidePointMarker();
    d->picker = nullptr;
    d->window->RemoveRenderer(d->parts.renderer);
    if (markerInterval >= 50) markerInterval -= 50;
}

// The order counts: the observer is attached before the renderer joins the window, so the first
// render already drives ready and the cursor, and ready and built are set before Render, which
// does nothing without them.
void ChartScene3D::Build(const SceneTable& table, const SceneAxis axes[3], const ChartCamera& camera) {
    d->state.table = table;
    for (int i = 0; i < 3; ++i) d->state.axes[i] = axes[i];
    // A global VTK setting for every mapper: polygons are pushed back in depth, so mesh lines
    // lying on the surface draw over it instead of flickering.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    d->parts = d->Populate(camera);
    d->observer = vtkSmartPointer<CChartRenderObserver>::New();
    d->observer->window = d->widget;
    d->observer->ready = &d->ready;
    d->observer->cursor = &d->current;
    d->parts.renderer->AddObserver(vtkCommand::AnyEvent, d->observer, 0);
    d->window->AddRenderer(d->parts.renderer);
    auto style = Make<CChartInteractorStyle>();
    d->widget->interactor()->SetInteractorStyle(style);
    d->ready = true;
    d->picker = vtkSmartPointer<vtkPointPicker>::New();
    d->built = true;
    Render();
    d->SetCursor(d->rotateCursor);
    // With this on, the picker tests only the actors in its list, which UpdatePickList fills.
    d->picker->PickFromListOn();
    // Starting from None makes UpdatePickList see a change and fill the list with the first
    // pickable part.
    d->pickPart = PickPart::None;
    d->hoverHit = true;
    d->UpdatePickList();
    markerInterval += 50;
}

// Before Build only State changes; afterwards the surface and grid get the same size, centres and
// value range, so their ticks and the surface stay aligned.
void ChartScene3D::SetTable(const SceneTable& table) {
    d->state.table = table;
    if (!d->built) return;
    FeedTable(d->parts.surface, table);
    CScaleGrid* g = d->parts.grid;
    g->SetGridSize(table.columns, table.rows);
    g->SetColumnValues(table.columnCentres);
    g->SetRowValues(table.rowCentres);
    g->SetRange(0, 0, 0, 0, table.valueMin, table.valueMax);
}

// Keeps the pointer, not the cells; the surface reads them at its next rebuild.
void ChartScene3D::SetCells(const ChartCell* cells) {
    d->state.table.cells = cells;
    if (d->built) d->parts.surface->SetCells(cells);
}

void ChartScene3D::SetAxis(int which, const SceneAxis& axis) {
    // An index outside 0..2 is ignored without any effect.
    if (which < 0 || which > 2) return;
    d->state.axes[which] = axis;
    if (!d->built) return;
    d->parts.grid->GetAxis(which)->SetTitle(axis.title.c_str());
    d->parts.grid->SetLabelDecimals(which, axis.decimals);
    d->parts.grid->SetAxisColor(which, axis.color);
}

void ChartScene3D::SetValueRange(float low, float high) {
    d->state.table.valueMin = low;
    d->state.table.valueMax = high;
    if (!d->built) return;
    d->parts.surface->SetRange(0, 0, 0, 0, low, high);
    d->parts.grid->SetRange(0, 0, 0, 0, low, high);
}

// A null lookup clears the statistic, cells and limits as well, so ApplyColoring takes its
// no-colour branch; for example, SetColoring(nullptr, 2, cells, 0, 1) leaves statistic -1 and no
// cells.
void ChartScene3D::SetColoring(const ChartLookupTable* lookup, int statistic, const ChartCell* cells, float low, float high) {
    auto& s = d->state;
    if (lookup) s.lookup = *lookup;
    else s.lookup.reset();
    s.colorStatistic = lookup ? statistic : -1;
    s.colorCells = lookup ? cells : nullptr;
    s.colorLow = lookup ? low : 0;
    s.colorHigh = lookup ? high : 0;
    if (d->built) d->ApplyColoring(d->parts.surface);
}

void ChartScene3D::SetIndicator(int kind) {
    d->state.indicator = kind;
    if (d->built) d->parts.surface->SetIndicator(kind);
}

// After Build the actor's own value is returned, and the actor turns any kind it does not know
// into kIndicatorNone.
int ChartScene3D::Indicator() const { return d->built ? d->parts.surface->GetIndicator() : d->state.indicator; }

void ChartScene3D::ShowSurface(bool on) {
    d->state.showSurface = on;
    if (!d->built) return;
    d->parts.surface->ShowSurface(on);
    // Hiding or showing a part can change which part the picker may hit.
    d->UpdatePickList();
}

void ChartScene3D::ShowMesh(bool on) {
    d->state.showMesh = on;
    if (!d->built) return;
    d->parts.surface->ShowMesh(on);
    d->UpdatePickList();
}

void ChartScene3D::SetOverlay(const SceneTable* table, const std::string& name) {
    // Before Build the call is ignored, and nothing is stored in State either.
    if (!d->built) return;
    if (d->parts.overlay) {
        d->parts.renderer->RemoveActor(d->parts.overlay);
        d->parts.grid->SetOverlayAxis(0, 0, nullptr);
        d->parts.overlay = nullptr;
    }
    // A null table only removes the overlay, so it also serves as the way to clear it.
    d->state.overlay = table != nullptr;
    if (!table) return;
    d->state.overlayTable = *table;
    d->state.overlayName = name;
    d->parts.overlay = d->MakeOverlay();
    d->parts.renderer->AddActor(d->parts.overlay);
    d->parts.grid->SetOverlayAxis(table->valueMin, table->valueMax, name.c_str());
}

// Only an existing overlay is changed; State is updated as well, so an offscreen render shows the
// same overlay.
void ChartScene3D::RenewOverlay(const ChartCell* cells, float low, float high) {
    if (!d->parts.overlay) return;
    d->state.overlayTable.cells = cells;
    d->state.overlayTable.valueMin = low;
    d->state.overlayTable.valueMax = high;
    d->parts.overlay->SetRange(0, 0, 0, 0, low, high);
    d->parts.overlay->SetCells(cells);
}

bool ChartScene3D::HasOverlay() const { return d->parts.overlay != nullptr; }

void ChartScene3D::ApplyCamera(const ChartCamera& camera) {
    if (!d->built) return;
    // Writes into the renderer's existing camera, which the grid shares, so the axes follow the
    // new view.
    ToVtkCamera(camera, d->parts.renderer->GetActiveCamera());
    Render();
}

ChartCamera ChartScene3D::Camera() const {
    ChartCamera c{};
    if (!d->built) {
        // Before Build the default camera is returned, not the one passed to Build.
        InitDefaultChartCamera(&c);
        return c;
    }
    vtkCamera* camera = d->parts.renderer->GetActiveCamera();
    camera->GetClippingRange(c.clippingRange);
    camera->GetFocalPoint(c.focalPoint);
    camera->GetPosition(c.position);
    camera->GetViewUp(c.viewUp);
    c.viewAngle = camera->GetViewAngle();
    return c;
}

// x and y are in the units of the column and row centres, and value in the surface's value units;
// the marker shows only at the next Render.
void ChartScene3D::ShowPointMarker(float x, float y, float value) {
    if (!d->built) return;
    d->parts.surface->ShowPointMarker(x, y, value);
    d->marker = std::array<float, 3>{x, y, value};
}

void ChartScene3D::HidePointMarker() {
    if (!d->built) return;
    d->parts.surface->HidePointMarker();
    d->marker.reset();
}

std::optional<std::array<float, 3>> ChartScene3D::PointMarker() const { return d->marker; }

// The rendering flag is shared by every scene, so a Render called while any scene is rendering,
// such as from a callback run inside that render, is dropped rather than nested.
void ChartScene3D::Render() {
    if (rendering) return;
    rendering = true;
    if (d->built && d->ready) {
        d->ready = false;
        d->window->Render();
        // The render ran to its end here, whether or not the window could draw yet.
        d->ready = true;
        d->lastRender.restart();
        // Schedules a Qt repaint so the widget shows the new frame.
        d->widget->update();
    }
    rendering = false;
}

bool ChartScene3D::RenderReady() const { return d->ready; }

bool ChartScene3D::MarkerDue() const {
    // Example: with markerInterval 100 and the last render 60 ms ago, the answer is false until 40
    // ms more have passed.
    return d->ready && (!d->lastRender.isValid() || d->lastRender.elapsed() >= markerInterval);
}

int ChartScene3D::MarkerInterval() { return markerInterval; }

// ---------------------------------------------------------------- picking

PickPart ChartScene3D::PickablePart() const { return d->pickPart; }

// Qt gives logical pixels with the origin at the top left, and VTK wants physical pixels from the
// bottom left. With ratio 2 and a window 800 pixels high, the point (10, 20) becomes x 20, y 800 -
// 1 - 40 = 759.
std::optional<std::pair<int, int>> ChartScene3D::PickCell(const QPoint& at) {
    if (!d->built || !d->picker || d->pickPart == PickPart::None) return std::nullopt;
    // A rebuild may have replaced the part actors, so the list is refreshed before picking; the
    // refresh can also turn the part to None.
    d->UpdatePickList();
    if (d->pickPart == PickPart::None) return std::nullopt;
    const double ratio = d->widget->effectiveDevicePixelRatio();
    const int* size = d->window->GetSize();
    const double x = at.x() * ratio, y = size[1] - 1 - at.y() * ratio;
    if (!d->picker->Pick(x, y, 0, d->parts.renderer)) return std::nullopt;
    int column = -1, row = -1;
    // The picked point id is mapped back to a grid cell by the surface; a negative id means no
    // point was hit.
    if (d->picker->GetPointId() < 0 || !d->parts.surface->FindCellOfPoint(d->picker->GetPointId(), &column, &row))
        return std::nullopt;
    return std::make_pair(column, row);
}

// The reverse of PickCell: the cell's point is projected from world coordinates to display pixels
// and then converted to logical Qt pixels with y flipped. Update runs first so the geometry
// matches the current inputs.
std::optional<QPoint> ChartScene3D::ProjectCell(int column, int row) const {
    if (!d->built) return std::nullopt;
    CsurfActor* s = d->parts.surface;
    s->Update();
    const SurfaceGeometry& g = s->Geometry();
    const int columns = d->state.table.columns;
    if (column < 0 || row < 0 || column >= columns || row >= d->state.table.rows) return std::nullopt;
    // Cells are stored row-major: with 10 columns, column 3 of row 2 is entry 23. An entry of -1
    // marks a cell with no point.
    const int32_t id = g.pointOfCell[size_t(row * columns + column)];
    if (id < 0) return std::nullopt;
    vtkRenderer* r = d->parts.renderer;
    r->SetWorldPoint(g.points[size_t(id) * 3], g.points[size_t(id) * 3 + 1], g.points[size_t(id) * 3 + 2], 1.0);
    r->WorldToDisplay();
    double p[3];
    r->GetDisplayPoint(p);
    const double ratio = d->widget->effectiveDevicePixelRatio();
    const int* size = d->window->GetSize();
    return QPoint(int(std::lround(p[0] / ratio)), int(std::lround((size[1] - 1 - p[1]) / ratio)));
}

// The cursor mirrors the drag that will happen: pan while Ctrl is held, zoom while the right
// button is down, rotate otherwise. Hover picking runs only on moves with no button pressed.
bool ChartScene3D::eventFilter(QObject* watched, QEvent* event) {
    if (watched != d->widget || !d->built) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control) d->SetCursor(d->panCursor);
        break;
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control) d->SetCursor(d->rotateCursor);
        break;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) d->SetCursor(d->zoomCursor);
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) d->SetCursor(d->rotateCursor);
        break;
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->buttons() != Qt::NoButton || d->pickPart == PickPart::None) break;
        // An empty geometry has no parts to pick, so the pick is skipped.
        if (d->parts.surface->Geometry().Empty()) break;
        if (const auto cell = PickCell(m->pos())) {
            d->hoverHit = true;
            if (onHoverCell) onHoverCell(cell->first, cell->second);
        } else if (d->hoverHit) {
            d->hoverHit = false;
            if (onHoverCell) onHoverCell(-1, -1);
            // The marker is hidden only on the first move off the surface, since hoverHit stays
            // false until the next hit.
            HidePointMarker();
        }
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- images

QImage ChartScene3D::Grab() {
    // Renders first so the framebuffer holds the current state.
    if (!d->built) return {};
    Render();
    return d->widget->grabFramebuffer();
}

// Builds a separate part set from State and the live camera, so the window on screen and its parts
// stay untouched; the print fonts apply only to this copy. An empty size returns a null image.
QImage ChartScene3D::RenderOffscreen(const QSize& size, bool printFonts) {
    if (!d->built || size.isEmpty()) return {};
    Impl::Parts p = d->Populate(Camera());
    p.grid->SetPrintFonts(printFonts);
    vtkNew<vtkRenderWindow> window;
    window->SetOffScreenRendering(1);
    window->SetSize(size.width(), size.height());
    window->AddRenderer(p.renderer);
    window->Render();
    vtkNew<vtkWindowToImageFilter> grab;
    grab->SetInput(window);
    grab->SetInputBufferTypeToRGB();
    // The back buffer holds the frame just rendered in this offscreen window.
    grab->ReadFrontBufferOff();
    grab->Update();
    vtkImageData* image = grab->GetOutput();
    int dims[3];
    image->GetDimensions(dims);
    // QImage rows can be padded to four bytes, so each row is copied on its own: a width of 101
    // gives 303 bytes of pixels in a 304-byte row.
    QImage out(dims[0], dims[1], QImage::Format_RGB888);
    auto* pixels = static_cast<const unsigned char*>(image->GetScalarPointer());
    // VTK's rows run bottom up.
    for (int y = 0; y < dims[1]; ++y)
        std::memcpy(out.scanLine(dims[1] - 1 - y), pixels + size_t(y) * size_t(dims[0]) * 3, size_t(dims[0]) * 3);
    // The renderer is detached before the local window is destroyed at the end of the scope.
    window->RemoveRenderer(p.renderer);
    return out;
}

// Reports the colour the surface mapper gives the cell's point. MapScalars(1.0) runs the point
// scalars through the lookup table at full alpha; only the first three components are used,
// whatever the component count. Without scalar colouring there is no answer.
std::optional<uint32_t> ChartScene3D::SurfaceColorOfCell(int column, int row) {
    if (!d->built) return std::nullopt;
    CsurfActor* s = d->parts.surface;
    s->Update();
    const SurfaceGeometry& g = s->Geometry();
    const int columns = d->state.table.columns;
    if (column < 0 || row < 0 || column >= columns || row >= d->state.table.rows || !s->GetSurfaceMapper())
        return std::nullopt;
    const int32_t id = g.pointOfCell[size_t(row * columns + column)];
    if (id < 0 || !s->GetSurfaceMapper()->GetScalarVisibility()) return std::nullopt;
    vtkUnsignedCharArray* colors = s->GetSurfaceMapper()->MapScalars(1.0);
    if (!colors || id >= colors->GetNumberOfTuples()) return std::nullopt;
    const int n = colors->GetNumberOfComponents();
    const unsigned char* c = colors->GetPointer(vtkIdType(id) * n);
    return MakeColorRef(c[0], c[1], c[2]);
}

} // namespace tq
