#pragma once
// One statistic of a chart table drawn as a surface in the unit cube: the
// surface itself (triangle strips, coloured through the legend's lookup
// table), the mesh along columns and rows, the faint indicator bars and the
// yellow marker of the latest sample. Setters only record their input; the
// geometry is rebuilt inside the next render, so a burst of live samples
// costs one rebuild per frame.
//
// The parts are actors of their own, rendered from this actor's passes.
// The renderer only sees this actor, so it reports the translucent parts
// and hands the passes' property keys on to them; without that the
// translucent parts would never be drawn.

#include "charts/scene3d/SceneGeometry.h"

#include <vtkOpenGLActor.h>
#include <vtkSmartPointer.h>

class vtkActor;
class vtkFloatArray;
class vtkLookupTable;
class vtkPolyData;
class vtkPolyDataMapper;

namespace tq {

class CsurfActor : public vtkOpenGLActor {
public:
    static CsurfActor* New();
    vtkTypeMacro(CsurfActor, vtkOpenGLActor);
    void PrintSelf(ostream& os, vtkIndent indent) override { Superclass::PrintSelf(os, indent); }

    void SetRange(float xMin, float xMax, float yMin, float yMax, float valueMin, float valueMax);
    void SetGridSize(int columns, int rows);
    void SetColumnValues(const float* centres);
    void SetRowValues(const float* centres);
    void SetStatistic(int statistic);
    void SetCells(const ChartCell* cells);
    void SetColoring(int statistic, const ChartCell* cells, float low, float high);
    void ShowSurface(int flag);
    void ShowMesh(int flag);
    void SetSurfaceOpacity(double opacity) { m_surfaceOpacity = opacity; }
    void SetLookupTable(vtkLookupTable* table);
    void SetIndicator(int kind);
    int GetIndicator() const { return m_indicator; }
    void ShowPointMarker(float x, float y, float value);
    void HidePointMarker();
    // 1 and the cell whose point the picker reported; 0 when none.
    int FindCellOfPoint(vtkIdType pointId, int* column, int* row) const;

    // Rebuilds now when something changed and every input was given.
    void Update();
    vtkActor* GetSurfacePart() const { return m_surfaceActor; }
    vtkActor* GetMeshPart() const { return m_meshActor; }
    vtkPolyDataMapper* GetSurfaceMapper() const { return m_surfaceMapper; }
    const SurfaceGeometry& Geometry() const { return m_geometry; }

    int RenderOpaqueGeometry(vtkViewport* viewport) override;
    int RenderTranslucentPolygonalGeometry(vtkViewport* viewport) override;
    vtkTypeBool HasTranslucentPolygonalGeometry() override;
    vtkTypeBool HasOpaqueGeometry() override { return 1; }
    void ReleaseGraphicsResources(vtkWindow* window) override;
    // The unit cube, so that the camera's clipping range takes the whole table.
    double* GetBounds() override;

protected:
    CsurfActor();
    ~CsurfActor() override;

private:
    CsurfActor(const CsurfActor&) = delete;
    void operator=(const CsurfActor&) = delete;

    bool InputsGiven() const;
    void FillRangeFromCentres();
    SurfaceInput Input() const;
    void Rebuild();
    void ReleaseParts();
    void BuildIndicator();
    void ReleaseIndicator();
    int RenderPart(vtkActor* part, vtkViewport* viewport, bool translucent);

    int m_columns = 0, m_rows = 0;
    const float* m_columnCentres = nullptr;
    const float* m_rowCentres = nullptr;
    const ChartCell* m_cells = nullptr;
    const ChartCell* m_colorCells = nullptr;
    int m_colorStatistic = -1;
    float m_scalarLow = 0, m_scalarHigh = 0;
    CubeRange m_range;
    int m_statistic = -1;
    int m_indicator = kIndicatorNone;
    bool m_rangeGiven = false, m_sizeGiven = false, m_columnsGiven = false, m_rowsGiven = false,
         m_statisticGiven = false, m_cellsGiven = false, m_dirty = true;
    double m_meshOpacity = 1.0, m_surfaceOpacity = 1.0;
    int m_showSurface = 0, m_showMesh = 0;
    double m_bounds[6] = {0, 1, 0, 1, 0, 1};
    SurfaceGeometry m_geometry;

    vtkSmartPointer<vtkLookupTable> m_lookupTable;
    vtkSmartPointer<vtkPolyData> m_surfaceData, m_meshData;
    vtkSmartPointer<vtkPolyDataMapper> m_surfaceMapper, m_meshMapper, m_indicatorMapper;
    vtkSmartPointer<vtkActor> m_surfaceActor, m_meshActor, m_indicatorActor, m_markerActor;
};

} // namespace tq
