/*
 * Draws one surface from grid inputs as a single VTK prop. The setters record size, centres,
 * cells, ranges and colouring and mark the prop dirty, and Update rebuilds through BuildSurface
 * only once every required input has been given. Rebuild turns the geometry into a surface part
 * and a mesh part that share one point set, reusing data, mappers and actors between rebuilds,
 * while an empty geometry drops them all. Indicator bars and a sphere marker are separate actors.
 * Each render pass calls Update and then forwards to the parts whose opacity belongs in that pass,
 * so the parts never join a renderer themselves.
 */
#include "CsurfActor.h"

#include "VtkGeometry.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkSphereSource.h>

namespace tq {

vtkObjectFactoryNewMacro(CsurfActor);

CsurfActor::CsurfActor() = default;

CsurfActor::~CsurfActor() {
    ReleaseIndicator();
    HidePointMarker();
    ReleaseParts();
}

// Marks the prop dirty when Assign reports a change or on the first call; the x and y limits are
// then refilled from the centres once a grid size has been given.
void CsurfActor::SetRange(float xMin, float xMax, float yMin, float yMax, float valueMin, float valueMax) {
    if (m_range.Assign(xMin, xMax, yMin, yMax, valueMin, valueMax) || !m_rangeGiven) m_dirty = true;
    m_rangeGiven = true;
    FillRangeFromCentres();
}

void CsurfActor::FillRangeFromCentres() {
    if (m_sizeGiven) m_range.FillFromCentres(m_columns, m_columnCentres, m_rows, m_rowCentres);
}

// A repeated size still counts as given but keeps the geometry. A new size resets pointOfCell to
// columns times rows entries of -1, with negatives counted as 0: 4 by 3 gives 12 entries.
void CsurfActor::SetGridSize(int columns, int rows) {
    m_sizeGiven = true;
    if (columns == m_columns && rows == m_rows) return;
    m_columns = columns;
    m_rows = rows;
    m_geometry.pointOfCell.assign(size_t(std::max(0, columns)) * size_t(std::max(0, rows)), -1);
    m_dirty = true;
}

void CsurfActor::SetColumnValues(const float* centres) {
    // Only a different pointer marks the prop dirty; new contents in the same buffer do not.
    if (centres != m_columnCentres) m_dirty = true;
    m_columnCentres = centres;
    m_columnsGiven = true;
    FillRangeFromCentres();
}

void CsurfActor::SetRowValues(const float* centres) {
    if (centres != m_rowCentres) m_dirty = true;
    m_rowCentres = centres;
    m_rowsGiven = true;
    FillRangeFromCentres();
}

void CsurfActor::SetStatistic(int statistic) {
    // After the first call, a repeated statistic does nothing; a changed one also turns the
    // indicator off.
    if (m_statisticGiven && statistic == m_statistic) return;
    SetIndicator(kIndicatorNone);
    m_statistic = statistic;
    m_statisticGiven = true;
    m_dirty = true;
}

void CsurfActor::SetCells(const ChartCell* cells) {
    m_cells = cells;
    // A null pointer counts as not given, so Update will not rebuild until cells arrive.
    m_cellsGiven = cells != nullptr;
    m_dirty = true;
}

void CsurfActor::SetColoring(int statistic, const ChartCell* cells, float low, float high) {
    // Change is judged by the statistic alone: new cells or limits with the same statistic are not
    // stored.
    if (statistic == m_colorStatistic) return;
    m_colorStatistic = statistic;
    m_colorCells = cells;
    m_scalarLow = low;
    m_scalarHigh = high;
    m_dirty = true;
}

void CsurfActor::ShowSurface(int flag) {
    m_showSurface = flag;
    // Visibility is applied during Rebuild, so even this change needs the dirty flag.
    m_dirty = true;
}

void CsurfActor::ShowMesh(int flag) {
    m_showMesh = flag;
    m_dirty = true;
}

void CsurfActor::SetLookupTable(vtkLookupTable* table) {
    m_lookupTable = table;
    if (m_surfaceMapper) {
        m_surfaceMapper->SetLookupTable(table);
        // The mapper then colours by the table's own range instead of its scalar range; a mapper
        // made later gets the table in Rebuild.
        m_surfaceMapper->UseLookupTableScalarRangeOn();
    }
}

bool CsurfActor::InputsGiven() const {
    return m_rangeGiven && m_sizeGiven && m_columnsGiven && m_rowsGiven && m_statisticGiven && m_cellsGiven;
}

SurfaceInput CsurfActor::Input() const {
    SurfaceInput in;
    in.columns = m_columns;
    in.rows = m_rows;
    in.columnCentres = m_columnCentres;
    in.rowCentres = m_rowCentres;
    in.cells = m_cells;
    in.range = m_range;
    in.statistic = m_statistic;
    in.colorCells = m_colorCells;
    // Without colour cells the statistic is passed as -1, so no scalars are built.
    in.colorStatistic = m_colorCells ? m_colorStatistic : -1;
    in.scalarLow = m_scalarLow;
    in.scalarHigh = m_scalarHigh;
    return in;
}

void CsurfActor::Update() {
    if (m_dirty && InputsGiven()) Rebuild();
}

void CsurfActor::Rebuild() {
    // The value range and scalar limits are taken back from the geometry, so later indicator bars
    // and the marker use the values BuildSurface settled on.
    m_geometry = BuildSurface(Input());
    m_range.valueMin = m_geometry.valueMin;
    m_range.valueMax = m_geometry.valueMax;
    m_scalarLow = m_geometry.scalarLow;
    m_scalarHigh = m_geometry.scalarHigh;
    if (m_geometry.Empty()) {
        ReleaseIndicator();
        ReleaseParts();
        m_dirty = false;
        return;
    }
    const bool coloring = !m_geometry.scalars.empty();
    // One point set feeds both the surface and the mesh data.
    vtkSmartPointer<vtkPoints> points = ToVtkPoints(m_geometry.points);
    if (!m_surfaceData) m_surfaceData = vtkSmartPointer<vtkPolyData>::New();
    // Clears the previous arrays, so scalars from an earlier coloured build do not linger when
    // colouring is off.
    m_surfaceData->Initialize();
    m_surfaceData->SetPoints(points);
    m_surfaceData->SetStrips(ToVtkCells(m_geometry.strips));
    m_surfaceData->SetLines(ToVtkCells(m_geometry.crossLines));
    if (coloring) m_surfaceData->GetPointData()->SetScalars(ToVtkFloats(m_geometry.scalars));

    if (!m_surfaceMapper) {
        m_surfaceMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        m_surfaceMapper->SetInputData(m_surfaceData);
        if (m_lookupTable) {
            m_surfaceMapper->SetLookupTable(m_lookupTable);
            m_surfaceMapper->UseLookupTableScalarRangeOn();
        }
    }
    m_surfaceMapper->SetScalarVisibility(coloring ? 1 : 0);
    if (coloring) m_surfaceMapper->SetScalarRange(m_scalarLow, m_scalarHigh);
    // The look is set only when the actor is first made; m_surfaceOpacity is read at that moment.
    if (!m_surfaceActor) {
        m_surfaceActor = vtkSmartPointer<vtkActor>::New();
        m_surfaceActor->SetMapper(m_surfaceMapper);
        vtkProperty* p = m_surfaceActor->GetProperty();
        p->SetRepresentationToSurface();
        p->SetColor(0.7, 0.7, 0.7);
        p->SetSpecularColor(1, 1, 1);
        p->SetSpecular(0.2);
        p->SetSpecularPower(20);
        p->SetAmbient(0.3);
        p->SetDiffuse(0.6);
        p->SetOpacity(m_surfaceOpacity);
        p->SetInterpolationToGouraud();
    }
    m_surfaceActor->SetVisibility(m_showSurface);

    if (!m_meshData) m_meshData = vtkSmartPointer<vtkPolyData>::New();
    m_meshData->Initialize();
    m_meshData->SetPoints(points);
    m_meshData->SetLines(ToVtkCells(m_geometry.meshLines));
    if (!m_meshMapper) {
        m_meshMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        m_meshMapper->SetInputData(m_meshData);
        m_meshMapper->ScalarVisibilityOff();
        m_meshActor = vtkSmartPointer<vtkActor>::New();
        m_meshActor->SetMapper(m_meshMapper);
        m_meshActor->GetProperty()->SetColor(0, 0, 0);
        m_meshActor->GetProperty()->SetOpacity(m_meshOpacity);
    }
    m_meshActor->SetVisibility(m_showMesh);
    // Marks both data sets changed so the mappers reload them at the next render.
    m_surfaceData->Modified();
    m_meshData->Modified();
    // The bars are rebuilt to match the new range.
    if (m_indicator != kIndicatorNone) BuildIndicator();
    m_dirty = false;
}

void CsurfActor::ReleaseParts() {
    m_surfaceActor = nullptr;
    m_meshActor = nullptr;
    m_surfaceMapper = nullptr;
    m_meshMapper = nullptr;
    m_surfaceData = nullptr;
    m_meshData = nullptr;
}

void CsurfActor::SetIndicator(int kind) {
    // Any kind other than the three known ones becomes kIndicatorNone.
    if (kind != kIndicatorStdDev && kind != kIndicatorMinMax3 && kind != kIndicatorMinMax) kind = kIndicatorNone;
    m_indicator = kind;
    ReleaseIndicator();
    if (kind != kIndicatorNone) BuildIndicator();
}

void CsurfActor::BuildIndicator() {
    ReleaseIndicator();
    if (!InputsGiven()) return;
    // The range as the last rebuild left it: counts scaled by the largest count, as the surface is.
    const auto bars = BuildIndicatorBars(Input(), m_indicator);
    // With no bars, no actor is made, and the translucent pass and HasTranslucentPolygonalGeometry
    // see none.
    if (bars.empty()) return;
    m_indicatorMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    m_indicatorMapper->SetInputData(ToVtkSegments(bars));
    m_indicatorActor = vtkSmartPointer<vtkActor>::New();
    m_indicatorActor->SetMapper(m_indicatorMapper);
    m_indicatorActor->GetProperty()->SetColor(0.9, 0.6, 0.6);
    // At 0.1 opacity the bars render only in the translucent pass.
    m_indicatorActor->GetProperty()->SetOpacity(0.1);
}

void CsurfActor::ReleaseIndicator() {
    m_indicatorActor = nullptr;
    m_indicatorMapper = nullptr;
}

void CsurfActor::ShowPointMarker(float x, float y, float value) {
    // The sphere is made once and then only moved; each coordinate is placed through
    // NormaliseOnAxis with that axis's current range.
    if (!m_markerActor) {
        vtkNew<vtkSphereSource> sphere;
        sphere->SetRadius(0.02);
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputConnection(sphere->GetOutputPort());
        m_markerActor = vtkSmartPointer<vtkActor>::New();
        m_markerActor->SetMapper(mapper);
        m_markerActor->GetProperty()->SetColor(1, 1, 0);
    }
    m_markerActor->SetPosition(NormaliseOnAxis(x, m_range.xMin, m_range.xMax), NormaliseOnAxis(y, m_range.yMin, m_range.yMax),
                               NormaliseOnAxis(value, m_range.valueMin, m_range.valueMax));
}

// Dropping the actor hides it; the next show builds a new sphere.
void CsurfActor::HidePointMarker() { m_markerActor = nullptr; }

int CsurfActor::FindCellOfPoint(vtkIdType pointId, int* column, int* row) const {
    // A lonely cell is drawn as a cross: its points answer for the cell.
    const int32_t cellPoint = m_geometry.CellPointOf(int64_t(pointId));
    if (m_columns <= 0 || cellPoint < 0) return 0;
    const auto& grid = m_geometry.pointOfCell;
    // Linear search for the entry holding that point: with 10 columns, entry 23 gives column 3 and
    // row 2. Returns 0 when no cell holds the point.
    for (size_t k = 0; k < grid.size(); ++k)
        if (grid[k] == cellPoint) {
            *column = int(k % size_t(m_columns));
            *row = int(k / size_t(m_columns));
            return 1;
        }
    return 0;
}

int CsurfActor::RenderPart(vtkActor* part, vtkViewport* viewport, bool translucent) {
    // A missing part adds nothing to the drawn count.
    if (!part) return 0;
    // The passes mark the props they draw through property keys; the parts
    // must carry ours or a translucent pass skips them.
    part->SetPropertyKeys(GetPropertyKeys());
    return translucent ? part->RenderTranslucentPolygonalGeometry(viewport) : part->RenderOpaqueGeometry(viewport);
}

int CsurfActor::RenderOpaqueGeometry(vtkViewport* viewport) {
    Update();
    int rendered = 0;
    // Opaque parts draw here only at full opacity; the same tests with opacity below 1 send them
    // to the translucent pass instead.
    if (m_surfaceActor && m_showSurface && m_surfaceOpacity >= 1.0) rendered += RenderPart(m_surfaceActor, viewport, false);
    if (m_meshActor && m_showMesh && m_meshOpacity >= 1.0) rendered += RenderPart(m_meshActor, viewport, false);
    rendered += RenderPart(m_markerActor, viewport, false);
    return rendered;
}

int CsurfActor::RenderTranslucentPolygonalGeometry(vtkViewport* viewport) {
    Update();
    int rendered = 0;
    if (m_surfaceActor && m_showSurface && m_surfaceOpacity < 1.0) rendered += RenderPart(m_surfaceActor, viewport, true);
    if (m_meshActor && m_showMesh && m_meshOpacity < 1.0) rendered += RenderPart(m_meshActor, viewport, true);
    rendered += RenderPart(m_indicatorActor, viewport, true);
    rendered += RenderPart(m_markerActor, viewport, true);
    return rendered;
}

vtkTypeBool CsurfActor::HasTranslucentPolygonalGeometry() {
    // Update runs first so the answer reflects the parts the next pass will actually draw.
    Update();
    return (m_surfaceActor && m_showSurface && m_surfaceOpacity < 1.0) || (m_meshActor && m_showMesh && m_meshOpacity < 1.0) ||
           m_indicatorActor != nullptr;
}

void CsurfActor::ReleaseGraphicsResources(vtkWindow* window) {
    // Each part holds its own graphics resources, so each must release them for the window; unset
    // parts are skipped.
    for (vtkActor* part : {m_surfaceActor.Get(), m_meshActor.Get(), m_indicatorActor.Get(), m_markerActor.Get()})
        if (part) part->ReleaseGraphicsResources(window);
    Superclass::ReleaseGraphicsResources(window);
}

double* CsurfActor::GetBounds() { return m_bounds; }

} // namespace tq
