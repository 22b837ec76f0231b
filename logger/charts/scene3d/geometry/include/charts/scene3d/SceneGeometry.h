#pragma once
// The geometry of a chart's 3-D scene, computed without VTK: the surface of
// one statistic in the unit cube (points, triangle strips, crosses for
// points no strip uses, mesh lines), the indicator bars, the lines of the
// three walls, the axis ticks, and the choices that depend on the camera:
// which walls go to the far side of the cube and on which edge each axis
// stands. The VTK actors only copy these into their poly data.

#include "charts/table/ChartTable.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tq {

// Statistics the surface can show beyond ChartStatistic.
enum SurfaceStatistic : int { kStatAverageMinusStdDev = 5, kStatAveragePlusStdDev = 6 };
constexpr int kSurfaceStatistics = 7;

enum IndicatorKind : int { kIndicatorNone = -1, kIndicatorStdDev = 1, kIndicatorMinMax3 = 3, kIndicatorMinMax = 4 };

// A value's place on an axis of the unit cube. An axis whose ends are equal
// (one bin) puts everything in the middle instead of dividing by zero.
inline float NormaliseOnAxis(float v, float min, float max) { return max == min ? 0.5f : (v - min) / (max - min); }

// The cube's ranges in data units. An x (y) range of 0..0 means "from the
// first to the last bin" and is filled in once the bins are known.
struct CubeRange {
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0, valueMin = 0, valueMax = 1;
    // True when any end changed.
    bool Assign(float x0, float x1, float y0, float y1, float v0, float v1);
    void FillFromCentres(int columns, const float* columnCentres, int rows, const float* rowCentres);
};

// The samples a cell needs before the statistic gives it a point.
int NeededSampleCount(int statistic);

struct SurfaceInput {
    int columns = 0, rows = 0;
    const float* columnCentres = nullptr;
    const float* rowCentres = nullptr;
    const ChartCell* cells = nullptr;        // cell (c, r) at r * columns + c
    CubeRange range;
    int statistic = kStatAverage;           // 0..6
    const ChartCell* colorCells = nullptr;  // same grid; with colorStatistic >= 0
    int colorStatistic = -1;
    float scalarLow = 0, scalarHigh = 0;
};

struct LineSegment {
    std::array<float, 3> a, b;
};

// Cells given as flat id lists: cell k holds ids[offsets[k] .. offsets[k + 1]).
struct IdLists {
    std::vector<int32_t> offsets{0};
    std::vector<int32_t> ids;
    int Count() const { return int(offsets.size()) - 1; }
    std::vector<int32_t> At(int k) const {
        return {ids.begin() + offsets[size_t(k)], ids.begin() + offsets[size_t(k) + 1]};
    }
    void Add(const int32_t* first, size_t n) {
        ids.insert(ids.end(), first, first + n);
        offsets.push_back(int32_t(ids.size()));
    }
};

struct SurfaceGeometry {
    std::vector<float> points;       // x, y, z per point; crosses appended after the cell points
    std::vector<float> scalars;      // one per point while colouring
    std::vector<int32_t> pointOfCell;  // r * columns + c, -1 without a point
    int cellPoints = 0;              // points that stand for cells
    float largestCount = 1;
    float valueMin = 0, valueMax = 1;  // the range used (0 .. largest count for counts)
    float scalarLow = 0, scalarHigh = 0;
    IdLists strips;                  // triangle strips (a single triangle is a strip of 3)
    IdLists crossLines;              // two ids each
    IdLists meshLines;               // polylines along columns, then rows
    std::vector<int32_t> crossOwner;  // per point from cellPoints on: the cell point its cross marks
    bool Empty() const { return cellPoints == 0; }
    // The cell point a picked point stands for (a cross's point stands for
    // the cell it marks); -1 for an id of no point.
    int32_t CellPointOf(int64_t pointId) const {
        if (pointId < 0) return -1;
        if (pointId < cellPoints) return int32_t(pointId);
        const int64_t k = pointId - cellPoints;
        return k < int64_t(crossOwner.size()) ? crossOwner[size_t(k)] : -1;
    }
};

// The whole surface of one statistic. Points are numbered column by column.
SurfaceGeometry BuildSurface(const SurfaceInput& in);

// Vertical bars per cell with samples: plus and minus one standard
// deviation (kind 1) or the min-max span (3, 4). Nothing for other kinds.
std::vector<LineSegment> BuildIndicatorBars(const SurfaceInput& in, int kind);

// ---- scale grid

struct AxisTicks {
    double step = 0;
    int decimals = 0;
    double first = 0, last = 0;  // the adjusted range
    int count = 0;
    std::string format;          // "%.<decimals>f"
    double At(int i) const { return first + i * step; }
};
// Ticks at multiples of a step of 1, 2, 3, 5 or 10 times a power of ten.
AxisTicks ComputeAxisTicks(double min, double max);

struct WallInput {
    int columns = 0, rows = 0;
    const float* columnCentres = nullptr;
    const float* rowCentres = nullptr;
    CubeRange range;
};
// Heights of the value lines on the two upright walls, the top line included.
std::vector<float> WallHeights(float valueMin, float valueMax);
// The lines of plane 0 (z = 0), 1 (y = 0) or 2 (x = 0), at the origin.
std::vector<LineSegment> BuildWall(const WallInput& in, int plane);

// For each plane, whether it goes to the far side of the cube (moved by 1
// along its normal) as seen from the camera position.
std::array<bool, 3> ChooseBackWalls(const std::array<double, 3>& camera);

struct AxisEdge {
    std::array<double, 3> start, end;
};
struct AxisCandidates {
    AxisEdge a, b;
    bool flippedOnA;
};
// The two cube edges axis 0 (x), 1 (y) or 2 (value) may stand on, given the
// moved flags of the three walls.
AxisCandidates CandidateEdges(int axis, const std::array<bool, 3>& moved);

struct AxisPlacement {
    AxisEdge edge;
    bool flipped;
    AxisEdge other;       // the edge not taken (the overlay axis goes there)
    bool otherFlipped;
};
// The edge longer on screen wins; B when both are equally long.
AxisPlacement PlaceAxis(const AxisCandidates& c, double screenLengthA, double screenLengthB);

// ---- scene helpers

// Which part of the surface the point picker may hit.
enum class PickPart { None = 0, Surface = 1, Mesh = 2 };
// Keeps at most one part pickable, preferring the surface.
PickPart NextPickPart(PickPart current, bool surfaceShown, bool hasSurface, bool meshShown, bool hasMesh);

struct PrintImage {
    int width = 0, height = 0;               // on the page, printer pixels
    int offscreenWidth = 0, offscreenHeight = 0;  // the render, about 300 dots per inch
};
// The 3-D page: the window's aspect kept inside the printable area.
PrintImage PrintImageSize(int windowWidth, int windowHeight, int areaWidth, int areaHeight, int px, int py);

} // namespace tq
