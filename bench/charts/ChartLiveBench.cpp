// Live recording with four user chart windows open: each frame appends the
// new sample to every window's table and repaints its grid and readout.
// Goal: "frame_percent" (time per frame over the 81.92 ms frame period)
// <= 12. Peer, same run: the same frame with each table recalculated from
// all samples instead of appended to ("speedup" = peer / live).
#include "charts/ChartWindows.h"
#include "charts/window/ChartDlg.h"
#include "charts/window/ChartReadout.h"
#include "charts/window/ChartViewWnd.h"
#include "document/LogDocument.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

using namespace tq;
using Clock = std::chrono::steady_clock;

namespace {

// The denominator of frame_percent.
constexpr double kFrameSeconds = 0.08192;
constexpr int kWindows = 4;
constexpr int kRecorded = 20000;  // samples already in the session (about 27 minutes)

// A minimal host: it hands the windows the live session, and its other callbacks do nothing or
// return empty strings.
class Host : public IChartHost {
public:
    SessionRecord* session = nullptr;
    SessionRecord* CurrentSession() override { return session; }
    void ChartClosed(CChartDlg*) override {}
    std::string GenericTemplateStore() override { return {}; }
    std::string FormulaLibraryFolder() override { return {}; }
};

struct LiveLog {
    CLogDocument doc;
    SessionRecord* session = nullptr;
    int tick = 0;
    // Prefills kRecorded samples through Add, so the live loop appends to an already long session.
    LiveLog() {
        auto channel = [](int slot, const char* name, const char* unit, float lo, float hi, int steps) {
            auto c = std::make_unique<CChannel>(slot, steps > 1024, false, 1.0f);
            c->name = name;
            c->unit = unit;
            c->steps = steps;
            c->BuildLinearTable(lo, hi);
            return c;
        };
        doc.PlaceAnalog(0, channel(0, "AFR", "AFR", 10, 20, 1024));
        doc.PlaceAnalog(1, channel(1, "RPM", "rpm", 0, 8000, 4096));
        doc.PlaceAnalog(2, channel(2, "MAP", "kPa", 0, 250, 4096));
        doc.PlaceAnalog(3, channel(3, "TPS", "%", 0, 100, 1024));
        session = CreateSession(nullptr, doc.AnalogSlots());
        doc.sessions = session;
        for (int k = 0; k < kRecorded; ++k) Add();
    }
    // Writes at index count and only then raises count, so each call appends exactly one sample.
    void Add() {
        const size_t k = size_t(int32_t(session->count));
        // The codes follow tick: at tick 200, AFR is 1400 mod 1024 = 376 and RPM is 2600.
        ++tick;
        (*session->raw[0])[k] = int16_t((tick * 7) % 1024);
        (*session->raw[1])[k] = int16_t((tick * 13) % 4096);
        (*session->raw[2])[k] = int16_t((tick * 29) % 4096);
        (*session->raw[3])[k] = int16_t((tick * 3) % 1024);
        // Every sample is flagged kSampleSelected.
        session->flags[k] = int16_t(kSampleSelected);
        session->count = int32_t(k) + 1;
        // displayed follows count, so the new sample is part of the displayed range.
        session->displayed = session->count;
    }
};

// Walks the window list through next; repaint() paints synchronously, so the painting cost falls
// inside the timer.
void Repaint(CChartWindow* head) {
    for (CChartWindow* w = head; w; w = w->next) {
        // Each window in the list was opened as a CChartDlg below.
        auto* d = static_cast<CChartDlg*>(w);
        d->View()->viewport()->repaint();
        d->Readout()->viewport()->repaint();
    }
}

void BM_LiveFourCharts(benchmark::State& state) {
    LiveLog log;
    Host host;
    host.session = log.session;
    CChartWindow* head = nullptr;
    const char* value[kWindows] = {"AFR", "TPS", "AFR", "TPS"};
    // Windows 0–1 put RPM across and MAP up, windows 2–3 swap the axes; the values are AFR, TPS,
    // AFR, TPS.
    for (int i = 0; i < kWindows; ++i) {
        ChartSettingsRecord r;
        std::strcpy(r.head.table.horizontal.channelName, i < 2 ? "RPM" : "MAP");
        std::strcpy(r.head.table.vertical.channelName, i < 2 ? "MAP" : "RPM");
        std::strcpy(r.head.table.value.channelName, value[i]);
        // Open links the new window into the list through &head.
        auto* w = CChartDlg::Open(log.doc, log.session, &r, &host, &head, nullptr);
        w->resize(900, 600);
        w->OnCommand(CChartDlg::kCmdColorAverage);
        // A hovered cell gives the readout something to draw.
        w->Readout()->SetHovered(3, 3);
    }
    // Lets the pending show and resize events settle, and does one paint before timing starts.
    QApplication::processEvents();
    Repaint(head);
    double live = 0;
    int frames = 0;
    // One frame: one new sample, appended to every table, then every grid and readout repainted.
    for (auto _ : state) {
        const auto t0 = Clock::now();
        log.Add();
        AppendSamplesAll(head, log.session, true);
        Repaint(head);
        live += std::chrono::duration<double>(Clock::now() - t0).count();
        ++frames;
    }
    // Peer: each table rebuilt from every sample, the same repaint.
    double peer = 0;
    // Runs after the live loop, so the session is longer here, and each peer frame also adds a
    // sample.
    const int peerFrames = 20;
    for (int k = 0; k < peerFrames; ++k) {
        const auto t0 = Clock::now();
        log.Add();
        RefreshAllCharts(head);
        Repaint(head);
        peer += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    // Example: 4 ms per frame gives 100 × 4 / 81.92 ≈ 4.9 percent.
    const double perFrame = live / frames;
    state.counters["frame_percent"] = 100.0 * perFrame / kFrameSeconds;
    state.counters["frame_ms"] = perFrame * 1e3;
    state.counters["peer_frame_ms"] = peer / peerFrames * 1e3;
    state.counters["speedup"] = (peer / peerFrames) / perFrame;
    while (head) delete static_cast<CChartDlg*>(head);
}
// Each of the 3 repetitions builds its own log and windows and runs 200 frames.
BENCHMARK(BM_LiveFourCharts)->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(3);

} // namespace
