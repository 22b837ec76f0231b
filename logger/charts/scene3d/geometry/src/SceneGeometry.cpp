/*
 * Turns a table of binned cells into unit-cube scene data for the 3-D chart: surface points,
 * triangle strips, crosses for lone points, mesh polylines and per-point colour values, plus
 * indicator bars, wall grid lines and axis ticks. Bin positions come from the column and row
 * centres, normalised over a CubeRange whose zero x or y span is first filled from the outer
 * centres. Values are mapped into 0..1 over the value range. The camera helpers decide which walls
 * move to the far side and which of two opposite edges carries each axis. Further helpers choose
 * the picked part and the printed image size, and none of the functions share state.
 */
#include "charts/scene3d/SceneGeometry.h"

#include "settings/LayoutHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tq {

namespace {

// Half length of each arm of the cross drawn for a point that no strip covers, in unit-cube
// coordinates.
constexpr float kCrossHalf = 0.01f;

// Mean of the cell's samples from its running sum; an empty cell gives 0.
float Average(const ChartCell& c) { return c.count > 0 ? c.sum / float(c.count) : 0.0f; }
// Sample standard deviation, dividing the squared deviations by count - 1, so fewer than two
// samples give 0.
float Deviation(const ChartCell& c) {
    return c.count > 1 ? std::sqrt(c.squaredDeviations / float(c.count - 1)) : 0.0f;
}
// A zero value span would divide by zero: such a range puts points in the middle.
float Height(float v, float m, float s) { return s == 0 ? 0.5f : (v - m) / s; }
// Scales a spread such as a deviation or a count by the value span without the offset, so it can
// be added to or taken from a height.
float Scaled(float v, float s) { return s == 0 ? 0.5f : v / s; }

// Height of the chosen statistic in the cube; e.g. with m = 10 and s = 20, an average of 15 is at
// 0.25 and a deviation of 4 scales to 0.2, so the minus band sits at 0.05 and the plus band at
// 0.45.
float ZOf(const ChartCell& c, int statistic, float m, float s) {
    switch (statistic) {
    case kStatStdDev: return Scaled(Deviation(c), s);
    case kStatCount: return Scaled(float(c.count), s);
    case kStatMaximum: return Height(c.maximum, m, s);
    case kStatMinimum: return Height(c.minimum, m, s);
    case kStatAverageMinusStdDev: return Height(Average(c), m, s) - Scaled(Deviation(c), s);
    case kStatAveragePlusStdDev: return Height(Average(c), m, s) + Scaled(Deviation(c), s);
    default: return Height(Average(c), m, s);
    }
}

// The colour value of a cell in the statistic's own units, not cube heights; all three deviation
// statistics colour by the deviation itself.
float ScalarOf(const ChartCell& c, int statistic, float span) {
    switch (statistic) {
    case kStatStdDev: case kStatAverageMinusStdDev: case kStatAveragePlusStdDev:
        // One sample has no deviation: such a cell takes the colour of a wide spread.
        return c.count >= 2 ? Deviation(c) : span / std::sqrt(2.0f);
    case kStatCount: return float(c.count);
    case kStatMaximum: return c.maximum;
    case kStatMinimum: return c.minimum;
    default: return Average(c);
    }
}

// A range of 0..0 counts as unset and takes the first and last centre as its ends; any other
// range, or missing centres, leaves it as given.
void ResolveRange(float& lo, float& hi, int n, const float* centres) {
    if (lo == 0 && hi == 0 && n > 0 && centres) {
        lo = centres[0];
        hi = centres[n - 1];
    }
}

} // namespace

// Stores all six bounds and reports whether any of them differed, so callers can skip rebuilding
// when nothing moved.
bool CubeRange::Assign(float x0, float x1, float y0, float y1, float v0, float v1) {
    const bool changed = x0 != xMin || x1 != xMax || y0 != yMin || y1 != yMax || v0 != valueMin || v1 != valueMax;
    xMin = x0;
    xMax = x1;
    yMin = y0;
    yMax = y1;
    valueMin = v0;
    valueMax = v1;
    return changed;
}

void CubeRange::FillFromCentres(int columns, const float* columnCentres, int rows, const float* rowCentres) {
    ResolveRange(xMin, xMax, columns, columnCentres);
    ResolveRange(yMin, yMax, rows, rowCentres);
}

// Fewest samples a cell needs for a surface point: a deviation needs two, a count plots even at
// zero, and the other statistics need one.
int NeededSampleCount(int statistic) {
    switch (statistic) {
    case kStatStdDev: case kStatAverageMinusStdDev: case kStatAveragePlusStdDev: return 2;
    case kStatCount: return 0;
    default: return 1;
    }
}

// Cells are indexed r * C + c, but points are emitted column by column, so point numbers run down
// each column. pointOfCell holds each cell's point or -1, points holds x, y, z triples, and
// scalars holds one colour value per point while colouring.
SurfaceGeometry BuildSurface(const SurfaceInput& in) {
    SurfaceGeometry g;
    // Negative sizes count as zero, so the map is still sized and the early return gives a surface
    // without points.
    const int C = std::max(0, in.columns), R = std::max(0, in.rows);
    g.pointOfCell.assign(size_t(C) * size_t(R), -1);
    g.valueMin = in.range.valueMin;
    g.valueMax = in.range.valueMax;
    g.scalarLow = in.scalarLow;
    g.scalarHigh = in.scalarHigh;
    if (!in.cells || !in.columnCentres || !in.rowCentres || C == 0 || R == 0) return g;
    CubeRange bins = in.range;
    bins.FillFromCentres(C, in.columnCentres, R, in.rowCentres);
    const float xMin = bins.xMin, xMax = bins.xMax, yMin = bins.yMin, yMax = bins.yMax;

    // The largest count over all cells, including cells that get no point; the count statistic and
    // count colouring use 0..largestCount instead of the given range.
    for (int k = 0; k < C * R; ++k) g.largestCount = std::max(g.largestCount, float(in.cells[k].count));
    if (in.statistic == kStatCount) {
        g.valueMin = 0;
        g.valueMax = g.largestCount;
    }
    const bool coloring = in.colorStatistic >= 0 && in.colorCells;
    if (coloring && in.colorStatistic == kStatCount) {
        g.scalarLow = 0;
        g.scalarHigh = g.largestCount;
    }
    // Read after the count override, so count heights run 0..1 up to the largest count.
    const float m = g.valueMin, s = g.valueMax - g.valueMin;
    const int needed = NeededSampleCount(in.statistic);
    g.points.reserve(size_t(C) * size_t(R) * 3);
    for (int c = 0; c < C; ++c) {
        const float x = NormaliseOnAxis(in.columnCentres[c], xMin, xMax);
        for (int r = 0; r < R; ++r) {
            const int k = r * C + c;
            const ChartCell& cell = in.cells[k];
            // The skipped cell keeps -1 in pointOfCell, which the strip, cross and mesh passes
            // test.
            if (cell.count < needed) continue;
            g.pointOfCell[size_t(k)] = g.cellPoints++;
            g.points.insert(g.points.end(), {x, NormaliseOnAxis(in.rowCentres[r], yMin, yMax), ZOf(cell, in.statistic, m, s)});
            if (coloring) g.scalars.push_back(ScalarOf(in.colorCells[k], in.colorStatistic, s));
        }
    }
    if (g.Empty()) return g;

    // Strips between each pair of neighbouring columns. A row with a point on
    // one side only ends the strip; when the next row has both points again,
    // the single point closes the gap with one triangle.
    std::vector<char> used(size_t(g.cellPoints), 0);
    std::vector<int32_t> strip;
    strip.reserve(size_t(2 * R));
    // Runs of fewer than three ids draw nothing and are dropped, leaving their points unmarked for
    // the cross pass.
    auto emit = [&](const int32_t* ids, size_t n) {
        if (n < 3) return;
        g.strips.Add(ids, n);
        for (size_t i = 0; i < n; ++i) used[size_t(ids[i])] = 1;
    };
    // E.g. rows 0 and 1 with both points, row 2 with the left point only and row 3 with both: row
    // 2 emits the strip R0, L0, R1, L1, L2, row 3 adds the triangle L2, L3, R3 and starts R3, L3,
    // which is dropped at the column end unless a later row lengthens it.
    for (int c = 0; c + 1 < C; ++c) {
        strip.clear();
        int closing = 0;  // the previous closing row: 0 none, 1 right only, 2 left only
        int32_t single = -1;
        for (int r = 0; r < R; ++r) {
            const int32_t L = g.pointOfCell[size_t(r * C + c)], Rt = g.pointOfCell[size_t(r * C + c + 1)];
            if (L >= 0 && Rt >= 0) {
                if (closing != 0) {
                    const int32_t tri[3] = {single, L, Rt};
                    emit(tri, 3);
                    closing = 0;
                }
                strip.push_back(Rt);
                strip.push_back(L);
                continue;
            }
            // A one-sided point ends the current strip and becomes single for the next full row's
            // triangle; a row with neither point also ends the strip but sets closing to 0, so no
            // triangle follows.
            if (L >= 0) strip.push_back(single = L);
            else if (Rt >= 0) strip.push_back(single = Rt);
            emit(strip.data(), strip.size());
            strip.clear();
            closing = L >= 0 ? 2 : Rt >= 0 ? 1 : 0;
        }
        // The last strip of this column pair.
        emit(strip.data(), strip.size());
    }

    // Points no strip reached would be invisible: each gets a small cross.
    for (int32_t p = 0; p < g.cellPoints; ++p) {
        if (used[size_t(p)]) continue;
        // The base point is copied first because the inserts below can reallocate points.
        const float base[3] = {g.points[size_t(p) * 3], g.points[size_t(p) * 3 + 1], g.points[size_t(p) * 3 + 2]};
        for (int axis = 0; axis < 3; ++axis) {
            // Each axis adds two points offset by plus and minus kCrossHalf, joined by a two-point
            // line. crossOwner records the cell point each added point belongs to, and the added
            // points copy its colour value, so they follow the cell points in both points and
            // scalars.
            const auto first = int32_t(g.points.size() / 3);
            for (float d : {kCrossHalf, -kCrossHalf}) {
                float q[3] = {base[0], base[1], base[2]};
                q[axis] += d;
                g.points.insert(g.points.end(), q, q + 3);
                g.crossOwner.push_back(p);
                if (coloring) g.scalars.push_back(g.scalars[size_t(p)]);
            }
            const int32_t line[2] = {first, first + 1};
            g.crossLines.Add(line, 2);
        }
    }

    // Mesh: polylines through consecutive points along each column, then each row.
    std::vector<int32_t> run;
    // A run of one point is no polyline and is dropped; a cell without a point breaks the run.
    auto flush = [&] {
        if (run.size() >= 2) g.meshLines.Add(run.data(), run.size());
        run.clear();
    };
    for (int c = 0; c < C; ++c) {
        for (int r = 0; r < R; ++r) {
            const int32_t p = g.pointOfCell[size_t(r * C + c)];
            if (p < 0) flush();
            else run.push_back(p);
        }
        flush();
    }
    for (int r = 0; r < R; ++r) {
        for (int c = 0; c < C; ++c) {
            const int32_t p = g.pointOfCell[size_t(r * C + c)];
            if (p < 0) flush();
            else run.push_back(p);
        }
        flush();
    }
    return g;
}

// One vertical segment per cell with at least one sample, at its normalised x and y, with heights
// over the given value range. The deviation kind runs from average minus to average plus one
// deviation, clamped to 0..1, and a single sample spans the full height. Both min-max kinds run
// from the minimum to the maximum height without clamping. Any other kind gives no bars.
std::vector<LineSegment> BuildIndicatorBars(const SurfaceInput& in, int kind) {
    std::vector<LineSegment> bars;
    if (kind != kIndicatorStdDev && kind != kIndicatorMinMax3 && kind != kIndicatorMinMax) return bars;
    if (!in.cells || !in.columnCentres || !in.rowCentres) return bars;
    CubeRange bins = in.range;
    bins.FillFromCentres(in.columns, in.columnCentres, in.rows, in.rowCentres);
    const float xMin = bins.xMin, xMax = bins.xMax, yMin = bins.yMin, yMax = bins.yMax;
    const float m = in.range.valueMin, s = in.range.valueMax - in.range.valueMin;
    for (int c = 0; c < in.columns; ++c)
        for (int r = 0; r < in.rows; ++r) {
            const ChartCell& cell = in.cells[r * in.columns + c];
            if (cell.count < 1) continue;
            float lo, hi;
            if (kind == kIndicatorStdDev) {
                if (cell.count >= 2) {
                    const float a = Height(Average(cell), m, s), d = Scaled(Deviation(cell), s);
                    lo = std::max(0.0f, a - d);
                    hi = std::min(1.0f, a + d);
                } else {
                    lo = 0;
                    hi = 1;
                }
            } else {
                lo = Height(cell.minimum, m, s);
                hi = Height(cell.maximum, m, s);
            }
            const float x = NormaliseOnAxis(in.columnCentres[c], xMin, xMax);
            const float y = NormaliseOnAxis(in.rowCentres[r], yMin, yMax);
            bars.push_back({{x, y, lo}, {x, y, hi}});
        }
    return bars;
}

// Ticks over min..max with the step and decimals from ComputeTickStep and a printf format built
// from the decimals, e.g. "%.2f" for two.
AxisTicks ComputeAxisTicks(double min, double max) {
    AxisTicks t;
    float step = 0;
    t.decimals = ComputeTickStep(float(min), float(max), 0, &step);
    char format[16];
    std::snprintf(format, sizeof format, "%%.%df", t.decimals);
    t.format = format;
    t.step = step;
    if (!(step > 0) || !(max > min) || !std::isfinite(min) || !std::isfinite(max)) {
        // A range without extent has one tick at its start.
        t.step = 0;
        t.first = t.last = min;
        t.count = 1;
        return t;
    }
    // The first tick is the rounded start, raised by whole steps until it is not below min.
    t.first = RoundToStepDigit(float(min), step);
    while (t.first < min) t.first += t.step;
    int n = 0;
    while (n < 1000 && t.first + n * t.step <= max + t.step * 1e-6) ++n;
    t.count = n;
    t.last = n > 0 ? t.At(n - 1) : t.first;
    return t;
}

// Normalised heights of the value ticks for the side walls. Ticks at or above valueMax are left
// out and 1 is added, so the top of the cube always has a line. For 0..10 with step 2 and a first
// tick of 0: 0, 2, 4, 6 and 8 go in, 10 does not, and 1 closes the list.
std::vector<float> WallHeights(float valueMin, float valueMax) {
    std::vector<float> heights;
    float step = 0;
    ComputeTickStep(valueMin, valueMax, 0, &step);
    if (step > 0 && valueMax > valueMin) {
        const float first = RoundToStepDigit(valueMin, step);
        for (int i = 0; i < 1000; ++i) {
            const float e = first + float(i) * step;
            if (!(e < valueMax)) break;
            if (e >= valueMin) heights.push_back(NormaliseOnAxis(e, valueMin, valueMax));
        }
    }
    if (heights.empty() || heights.back() < 1.0f) heights.push_back(1.0f);
    return heights;
}

// Grid lines of one wall in unit-cube coordinates. Plane 0 is the base at z = 0 with column and
// row lines, plane 1 is the wall at y = 0 with column lines and value ticks, and plane 2 is the
// wall at x = 0 with row lines and value ticks. Any other plane gives no lines.
std::vector<LineSegment> BuildWall(const WallInput& in, int plane) {
    std::vector<LineSegment> lines;
    CubeRange bins = in.range;
    bins.FillFromCentres(in.columns, in.columnCentres, in.rows, in.rowCentres);
    const float xMin = bins.xMin, xMax = bins.xMax, yMin = bins.yMin, yMax = bins.yMax;
    // The positions along one axis of the wall, closed by a line at 1.
    auto positions = [](int n, const float* centres, float lo, float hi) {
        std::vector<float> at;
        for (int i = 0; i < n && centres; ++i) at.push_back(NormaliseOnAxis(centres[i], lo, hi));
        if (at.empty() || at.back() < 1.0f) at.push_back(1.0f);
        return at;
    };
    const auto xs = positions(in.columns, in.columnCentres, xMin, xMax);
    const auto ys = positions(in.rows, in.rowCentres, yMin, yMax);
    switch (plane) {
    case 0:
        for (float x : xs) lines.push_back({{x, 0, 0}, {x, 1, 0}});
        for (float y : ys) lines.push_back({{0, y, 0}, {1, y, 0}});
        break;
    case 1:
        for (float x : xs) lines.push_back({{x, 0, 0}, {x, 0, 1}});
        for (float z : WallHeights(in.range.valueMin, in.range.valueMax)) lines.push_back({{0, 0, z}, {1, 0, z}});
        break;
    case 2:
        for (float y : ys) lines.push_back({{0, y, 0}, {0, y, 1}});
        for (float z : WallHeights(in.range.valueMin, in.range.valueMax)) lines.push_back({{0, 0, z}, {0, 1, z}});
        break;
    default: break;
    }
    return lines;
}

// For each wall, finds the cube corner farthest from the camera and reports whether it lies at 1
// on the wall's normal axis, so that the wall belongs on the face at 1. Ties go towards 0 on each
// wall's own normal. E.g. a camera at (2, 2, 2) has (0, 0, 0) farthest, so no wall moves; at (0.5,
// 0.5, -3) a corner at z = 1 is farthest, so the base moves up.
std::array<bool, 3> ChooseBackWalls(const std::array<double, 3>& camera) {
    static const int kNormal[3] = {2, 1, 0};  // z for the base plane, then y, then x
    std::array<bool, 3> moved{};
    for (int plane = 0; plane < 3; ++plane) {
        const int n = kNormal[plane];
        double best = -1;
        int bestCorner = 0;
        for (int k = 0; k < 8; ++k) {
            const double corner[3] = {double(k & 1), double((k >> 1) & 1), double((k >> 2) & 1)};
            double d = 0;
            for (int i = 0; i < 3; ++i) d += (corner[i] - camera[size_t(i)]) * (corner[i] - camera[size_t(i)]);
            const bool tieWins = d == best && corner[n] == 0;
            if (d > best || tieWins) {
                best = d;
                bestCorner = k;
            }
        }
        moved[size_t(plane)] = ((bestCorner >> n) & 1) != 0;
    }
    return moved;
}

// Two edges parallel to the axis that could carry it, on diagonally opposite sides: a starts at 0
// and b at 1 on one other axis, and their third coordinates are always opposite, chosen by the
// wall flags. flippedOnA is the tick side on a, and b takes the opposite side.
AxisCandidates CandidateEdges(int axis, const std::array<bool, 3>& w) {
    AxisCandidates c{};
    auto edge = [axis](double x, double y, double z) {
        AxisEdge e{{x, y, z}, {x, y, z}};
        e.end[size_t(axis)] = 1;
        return e;
    };
    switch (axis) {
    case 0:
        c.a = edge(0, 0, w[0] == w[1] ? 1 : 0);
        c.b = edge(0, 1, w[0] != w[1] ? 1 : 0);
        c.flippedOnA = w[0];
        break;
    case 1:
        c.a = edge(0, 0, w[0] == w[2] ? 1 : 0);
        c.b = edge(1, 0, w[0] != w[2] ? 1 : 0);
        c.flippedOnA = !w[0];
        break;
    default:
        c.a = edge(0, w[1] == w[2] ? 1 : 0, 0);
        c.b = edge(1, w[1] != w[2] ? 1 : 0, 0);
        c.flippedOnA = w[1];
        break;
    }
    return c;
}

// The edge that is longer on screen carries the axis, and b wins ties; the other edge and its
// opposite flip are returned for a second axis.
AxisPlacement PlaceAxis(const AxisCandidates& c, double lengthA, double lengthB) {
    if (lengthA > lengthB) return {c.a, c.flippedOnA, c.b, !c.flippedOnA};
    return {c.b, !c.flippedOnA, c.a, c.flippedOnA};
}

// A part already picked stays as long as it is shown; otherwise, and from None, the surface is
// preferred to the mesh, each only when shown and present.
PickPart NextPickPart(PickPart current, bool surfaceShown, bool hasSurface, bool meshShown, bool hasMesh) {
    switch (current) {
    case PickPart::None:
        if (surfaceShown && hasSurface) return PickPart::Surface;
        if (meshShown && hasMesh) return PickPart::Mesh;
        return PickPart::None;
    case PickPart::Surface:
        if (surfaceShown) return current;
        return meshShown && hasMesh ? PickPart::Mesh : PickPart::None;
    case PickPart::Mesh:
        if (meshShown) return current;
        return surfaceShown && hasSurface ? PickPart::Surface : PickPart::None;
    }
    return PickPart::None;
}

// Fits a w by h image into the printable area, comparing shapes with px and py as horizontal and
// vertical resolution. E.g. 800 x 600 into 2400 x 3000 at px = py = 600: 800*3000/600 = 4000 is at
// least 600*2400/600 = 2400, so the width is 2400 and the height 1800. The divisor of 2 then
// renders off screen at 1200 x 900.
PrintImage PrintImageSize(int w, int h, int areaWidth, int areaHeight, int px, int py) {
    PrintImage p;
    // Zero or negative sizes or resolutions return the default PrintImage.
    if (w <= 0 || h <= 0 || px <= 0 || py <= 0) return p;
    if (double(w) * areaHeight / py >= double(h) * areaWidth / px) {
        p.width = areaWidth;
        p.height = int(areaWidth * (double(h) / w) * (double(py) / px));
    } else {
        p.height = areaHeight;
        p.width = int(areaHeight * (double(w) / h) * (double(px) / py));
    }
    // About 300 dots per inch; a coarser printer gets the image at its own size.
    const int divisor = px / 300;
    p.offscreenWidth = divisor > 0 ? p.width / divisor : p.width;
    p.offscreenHeight = divisor > 0 ? p.height / divisor : p.height;
    return p;
}

} // namespace tq
