// A live frame of a 3-D chart: one new sample in a 128 x 128 table, the
// surface rebuilt and the scene rendered off screen. Goals: "ratio" (our
// frame over the peer's) <= 1.5 and "frame_percent" (our frame over the
// 81.92 ms frame period) <= 50. Peer, same run: a bare VTK pipeline that
// builds the same points, strips, mesh lines and colours straight into new
// poly data and renders them. "rebuild_ms" is our part before the render
// (the geometry and its copy into VTK). Needs a display (run under xvfb-run).
#include "CsurfActor.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

using namespace tq;
using Clock = std::chrono::steady_clock;

namespace {

// The denominator of frame_percent.
constexpr double kFrameSeconds = 0.08192;
constexpr int kBins = 128;
// The value range used for both height and colour: an average of 15 gives z = 0.5.
constexpr float kLow = 10, kHigh = 20;

// A fixed 128 × 128 table: columns run from 500 to 8437.5 in steps of 62.5, and rows from 0 to 254
// in steps of 2.
struct Table {
    std::vector<float> columns, rows;
    std::vector<ChartCell> cells;
    int tick = 0;
    Table() {
        for (int i = 0; i < kBins; ++i) {
            columns.push_back(500.0f + 62.5f * float(i));
            rows.push_back(2.0f * float(i));
        }
        cells.resize(size_t(kBins) * kBins);
        for (int r = 0; r < kBins; ++r)
            for (int c = 0; c < kBins; ++c) {
                // v stays between 12 and about 19.4, inside kLow..kHigh.
                const float v = 12.0f + 6.0f * float(c) / kBins + 1.5f * float(r % 16) / 16.0f;
                // Each cell starts with 4 samples whose sum is 4v, so its average is v and its
                // extremes are v ± 0.5.
                cells[size_t(r * kBins + c)] = ChartCell{v + 0.5f, v - 0.5f, 0.4f, v * 4, 4};
            }
    }
    // One sample of a live frame.
    void Add() {
        // 7919 is odd and the table has 16384 cells, so the stride visits every cell before it
        // repeats: 7919, 15838, 7373, …
        ++tick;
        ChartCell& c = cells[size_t((tick * 7919) % (kBins * kBins))];
        // New values run from 10.5 to 19.4 in steps of 0.1.
        const float v = 10.5f + float(tick % 90) / 10.0f;
        c.sum += v;
        c.count += 1;
        c.maximum = std::max(c.maximum, v);
        c.minimum = std::min(c.minimum, v);
    }
};

// Our scene and the peer's get identical windows, cameras and lookup tables, so the two renders do
// the same work.
struct Scene {
    vtkNew<vtkRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    vtkNew<vtkLookupTable> lookup;
    Scene() {
        window->SetOffScreenRendering(1);
        window->SetSize(800, 600);
        window->AddRenderer(renderer);
        renderer->SetBackground(1, 1, 1);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(0.4, 0.4, 0.45);
        camera->SetPosition(2.829729, -1.486227, 1.501046);
        camera->SetViewUp(0, 0, 1);
        camera->SetViewAngle(30);
        camera->SetClippingRange(0.274, 13.72);
        // 256 colours, hue 0 to 0.666667, spread over kLow..kHigh.
        lookup->SetNumberOfTableValues(256);
        lookup->SetHueRange(0, 0.666667);
        lookup->SetRange(kLow, kHigh);
        lookup->Build();
    }
};

// The peer: the same points, strips, mesh and colours built straight into new poly data.
void BarePipeline(const Table& t, vtkPolyDataMapper* surface, vtkPolyDataMapper* mesh) {
    // Every call builds fresh objects, which is the cost the peer measures.
    vtkNew<vtkPoints> points;
    points->SetDataTypeToFloat();
    points->SetNumberOfPoints(kBins * kBins);
    vtkNew<vtkFloatArray> scalars;
    scalars->SetNumberOfTuples(kBins * kBins);
    // Points are column-major (id = c × 128 + r); x and y are scaled to 0..1, and z = (avg − 10) /
    // 10.
    for (int c = 0; c < kBins; ++c)
        for (int r = 0; r < kBins; ++r) {
            const ChartCell& cell = t.cells[size_t(r * kBins + c)];
            // Every table cell has a count of at least 4, so this never divides by zero.
            const float avg = cell.sum / float(cell.count);
            const vtkIdType id = c * kBins + r;
            points->SetPoint(id, float(c) / (kBins - 1), float(r) / (kBins - 1), (avg - kLow) / (kHigh - kLow));
            scalars->SetValue(id, avg);
        }
    vtkNew<vtkCellArray> strips, lines;
    std::vector<vtkIdType> ids(2 * kBins);
    // 127 strips, one for each pair of neighbouring columns, each with 256 ids alternating between
    // column c + 1 and column c.
    for (int c = 0; c + 1 < kBins; ++c) {
        for (int r = 0; r < kBins; ++r) {
            ids[size_t(2 * r)] = (c + 1) * kBins + r;
            ids[size_t(2 * r + 1)] = c * kBins + r;
        }
        strips->InsertNextCell(vtkIdType(ids.size()), ids.data());
    }
    // 128 polylines along the columns and then 128 along the rows.
    for (int c = 0; c < kBins; ++c) {
        for (int r = 0; r < kBins; ++r) ids[size_t(r)] = c * kBins + r;
        lines->InsertNextCell(kBins, ids.data());
    }
    for (int r = 0; r < kBins; ++r) {
        for (int c = 0; c < kBins; ++c) ids[size_t(c)] = c * kBins + r;
        lines->InsertNextCell(kBins, ids.data());
    }
    // The surface and the mesh share one point set.
    vtkNew<vtkPolyData> s, m;
    s->SetPoints(points);
    s->SetStrips(strips);
    s->GetPointData()->SetScalars(scalars);
    m->SetPoints(points);
    m->SetLines(lines);
    // VTK reference counting keeps the new poly data alive in the mappers after the vtkNew handles
    // leave scope.
    surface->SetInputData(s);
    mesh->SetInputData(m);
}

void BM_SurfaceLiveFrame(benchmark::State& state) {
    // VTK needs a display even for off-screen rendering; without one the benchmark is skipped.
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display: run under xvfb-run");
        return;
    }
    Table table;
    Scene ours;
    vtkSmartPointer<CsurfActor> surface;
    // TakeReference adopts the reference returned by New(), so no extra reference is held.
    surface.TakeReference(CsurfActor::New());
    surface->SetRange(0, 0, 0, 0, kLow, kHigh);
    surface->SetGridSize(kBins, kBins);
    surface->SetColumnValues(table.columns.data());
    surface->SetRowValues(table.rows.data());
    surface->SetCells(table.cells.data());
    surface->SetStatistic(0);
    surface->ShowSurface(1);
    surface->ShowMesh(1);
    surface->SetLookupTable(ours.lookup);
    surface->SetColoring(0, table.cells.data(), kLow, kHigh);
    ours.renderer->AddActor(surface);
    // The first render happens outside the timer, so one-time setup is not counted in any frame.
    ours.window->Render();

    Scene peerScene;
    vtkNew<vtkPolyDataMapper> peerSurface, peerMesh;
    // The peer colours through the same lookup table and uses that table's range.
    peerSurface->SetLookupTable(peerScene.lookup);
    peerSurface->UseLookupTableScalarRangeOn();
    vtkNew<vtkActor> peerSurfaceActor, peerMeshActor;
    peerSurfaceActor->SetMapper(peerSurface);
    peerMeshActor->SetMapper(peerMesh);
    // The mesh is drawn plain black, with no scalar colouring.
    peerMesh->ScalarVisibilityOff();
    peerMeshActor->GetProperty()->SetColor(0, 0, 0);
    peerScene.renderer->AddActor(peerSurfaceActor);
    peerScene.renderer->AddActor(peerMeshActor);
    BarePipeline(table, peerSurface, peerMesh);
    // A warm-up render for the peer as well.
    peerScene.window->Render();

    double ourTime = 0, peerTime = 0, rebuildTime = 0;
    int frames = 0;
    for (auto _ : state) {
        // The new sample is added before the timer starts, so only the rebuild and the render are
        // measured.
        table.Add();
        auto t0 = Clock::now();
        // rebuild_ms covers SetCells and Update; ourTime keeps the same t0, so it includes the
        // rebuild and then the render.
        surface->SetCells(table.cells.data());
        surface->Update();
        rebuildTime += std::chrono::duration<double>(Clock::now() - t0).count();
        ours.window->Render();
        ourTime += std::chrono::duration<double>(Clock::now() - t0).count();
        // Peer time covers building the whole geometry and rendering it.
        t0 = Clock::now();
        BarePipeline(table, peerSurface, peerMesh);
        peerScene.window->Render();
        peerTime += std::chrono::duration<double>(Clock::now() - t0).count();
        ++frames;
    }
    state.counters["frame_ms"] = ourTime / frames * 1e3;
    state.counters["rebuild_ms"] = rebuildTime / frames * 1e3;
    state.counters["peer_frame_ms"] = peerTime / frames * 1e3;
    // Example: 30 ms for our frame against 25 ms for the peer's gives 1.2.
    state.counters["ratio"] = ourTime / peerTime;
    state.counters["frame_percent"] = 100.0 * ourTime / frames / kFrameSeconds;
}
// Runs for at least 2 s, with no fixed iteration count.
BENCHMARK(BM_SurfaceLiveFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// Supplies main, which runs the registered benchmark.
BENCHMARK_MAIN();
