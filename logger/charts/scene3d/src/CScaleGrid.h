#pragma once
// The frame of the 3-D chart: three translucent walls with lines at the
// bins and value ticks, always on the side of the cube away from the
// viewer, and three titled axes standing on the cube edges that face the
// viewer; a fourth axis shows an overlay's value range. Like the surface,
// its parts are actors of their own that it renders from its own passes.

#include "QZTAxisActor2D.h"
#include "charts/scene3d/SceneGeometry.h"

#include <vtkOpenGLActor.h>
#include <vtkSmartPointer.h>

#include <array>
#include <string>

class vtkActor;
class vtkCamera;
class vtkPolyDataMapper;

namespace tq {

class CScaleGrid : public vtkOpenGLActor {
public:
    static CScaleGrid* New();
    vtkTypeMacro(CScaleGrid, vtkOpenGLActor);
    void PrintSelf(ostream& os, vtkIndent indent) override { Superclass::PrintSelf(os, indent); }

    void SetRange(float xMin, float xMax, float yMin, float yMax, float valueMin, float valueMax);
    void SetGridSize(int columns, int rows);
    void SetColumnValues(const float* centres);
    void SetRowValues(const float* centres);
    void SetCamera(vtkCamera* camera) { m_camera = camera; }
    void SetAxisColor(int axis, uint32_t colorRef);
    void SetLabelDecimals(int axis, int decimals);
    // min == max and no title remove the overlay axis.
    void SetOverlayAxis(float valueMin, float valueMax, const char* title);
    void SetPrintFonts(int flag);
    QZTAxisActor2D* GetAxis(int index) const { return m_axes[size_t(index)]; }
    QZTAxisActor2D* GetOverlayAxis() const { return m_overlayAxis; }
    vtkActor* GetWall(int plane) const { return m_walls[size_t(plane)].actor; }
    bool WallMoved(int plane) const { return m_walls[size_t(plane)].moved; }

    int RenderOpaqueGeometry(vtkViewport* viewport) override;
    int RenderTranslucentPolygonalGeometry(vtkViewport* viewport) override;
    int RenderOverlay(vtkViewport* viewport) override;
    vtkTypeBool HasTranslucentPolygonalGeometry() override { return 1; }
    vtkTypeBool HasOpaqueGeometry() override { return 1; }
    void ReleaseGraphicsResources(vtkWindow* window) override;
    double* GetBounds() override { return m_bounds; }

protected:
    CScaleGrid();
    ~CScaleGrid() override;

private:
    CScaleGrid(const CScaleGrid&) = delete;
    void operator=(const CScaleGrid&) = delete;

    struct Wall {
        bool moved = false;
        vtkSmartPointer<vtkPolyDataMapper> mapper;
        vtkSmartPointer<vtkActor> actor;
        double color[3] = {0.8, 0.8, 0.8};
    };
    bool InputsGiven() const { return m_rangeGiven && m_sizeGiven && m_columnsGiven && m_rowsGiven; }
    void FillRangeFromCentres();
    void GiveAxisRange(int axis, int flipped);
    void RebuildWalls();
    bool Prepare(vtkViewport* viewport);
    void PlaceAxes(vtkViewport* viewport);

    int m_columns = 0, m_rows = 0;
    const float* m_columnCentres = nullptr;
    const float* m_rowCentres = nullptr;
    CubeRange m_range;
    float m_overlayMin = 0, m_overlayMax = 0;
    bool m_rangeGiven = false, m_sizeGiven = false, m_columnsGiven = false, m_rowsGiven = false, m_dirty = true;
    std::array<Wall, 3> m_walls;
    std::array<vtkSmartPointer<QZTAxisActor2D>, 3> m_axes;
    vtkSmartPointer<QZTAxisActor2D> m_overlayAxis;
    vtkCamera* m_camera = nullptr;
    double m_bounds[6] = {0, 1, 0, 1, 0, 1};
};

} // namespace tq
