#pragma once
// The 3-D scene of a user chart inside the chart view: the table as a
// surface over the two axis channels, an optional translucent overlay
// surface, the scale grid with its three titled axes, and the yellow
// marker of the latest sample, in a VTK widget the user turns in the
// terrain manner (Ctrl + left drag pans, right drag zooms). Hovering over
// the surface reports the cell under the pointer.
//
// The chart view feeds it the tables, ranges and titles; the scene keeps
// every input so that printing can build the same scene a second time in
// an off-screen window at the printer's size. No VTK type appears here.

#include "charts/ChartRecords.h"
#include "charts/scene3d/SceneGeometry.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tq {

class ChartLookupTable;

// One table as the scene draws it: bins, cells and the shown statistic.
struct SceneTable {
    int columns = 0, rows = 0;
    const float* columnCentres = nullptr;
    const float* rowCentres = nullptr;
    const ChartCell* cells = nullptr;
    int statistic = kStatAverage;
    float valueMin = 0, valueMax = 1;
};

// Title, label decimals and colour (COLORREF) of one axis of the grid.
struct SceneAxis {
    std::string title;
    int decimals = 0;
    uint32_t color = 0;
};

class ChartScene3D : public QWidget {
public:
    explicit ChartScene3D(QWidget* parent);
    ~ChartScene3D() override;

    // axes: horizontal, vertical, value.
    void Build(const SceneTable& table, const SceneAxis axes[3], const ChartCamera& camera);

    // ---- inputs, each followed by the caller's Render()
    // New bins, value range or cells of the shown table.
    void SetTable(const SceneTable& table);
    void SetCells(const ChartCell* cells);
    void SetAxis(int which, const SceneAxis& axis);
    void SetValueRange(float low, float high);
    // lookup: the legend's table, none for -1.
    void SetColoring(const ChartLookupTable* lookup, int statistic, const ChartCell* cells, float low, float high);
    void SetIndicator(int kind);
    int Indicator() const;
    void ShowSurface(bool on);
    void ShowMesh(bool on);
    // A new overlay (drawn translucent), or none.
    void SetOverlay(const SceneTable* table, const std::string& name);
    // The same overlay with new cells and range.
    void RenewOverlay(const ChartCell* cells, float low, float high);
    bool HasOverlay() const;

    void ApplyCamera(const ChartCamera& camera);
    ChartCamera Camera() const;
    void ShowPointMarker(float x, float y, float value);
    void HidePointMarker();
    // Where the marker stands (horizontal, vertical and value); none while hidden.
    std::optional<std::array<float, 3>> PointMarker() const;

    // One render now, unless one is under way (all chart scenes share that).
    void Render();
    bool RenderReady() const;
    // Whether the sample marker may move: not while rendering, and at most
    // once per shared marker interval (50 ms per open scene).
    bool MarkerDue() const;
    static int MarkerInterval();

    // ---- picking
    // The cell under a point of the widget, from the surface or, while the
    // surface is hidden, the mesh; none when nothing pickable is there.
    std::optional<std::pair<int, int>> PickCell(const QPoint& at);
    PickPart PickablePart() const;
    // The widget position of a cell's surface point (tests, screenshots).
    std::optional<QPoint> ProjectCell(int column, int row) const;
    // Reports the hovered cell; (-1, -1) when the pointer left the surface.
    std::function<void(int column, int row)> onHoverCell;

    // ---- images
    // The frame as shown.
    QImage Grab();
    // The same scene rendered off screen at the given size, with the print
    // text sizes when printFonts is set.
    QImage RenderOffscreen(const QSize& size, bool printFonts);

    // The colour (COLORREF) the surface gives a cell's point through the
    // lookup table; none without colouring or without a point.
    std::optional<uint32_t> SurfaceColorOfCell(int column, int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tq
