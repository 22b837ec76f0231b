// The histogram's refresh over a full session (65536 samples): counting,
// statistics and the column layout. Goal: at most 3 times one pass that
// reads every raw code of the channel once, measured in the same run
// (counter x_peer). The drawing into a 400 x 200 image is timed beside it.
#include <benchmark/benchmark.h>

#include "document/LogDocument.h"
#include "logwindow/HistogramModel.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <memory>

using namespace tq;

namespace {

constexpr int kSamples = 65536;

struct Log {
    Log() {
        auto c = std::make_unique<CChannel>(0, false, false, 1.0f);
        c->BuildLinearTable(0.0f, 300.0f);
        doc.PlaceAnalog(0, std::move(c));
        session = CreateSession(nullptr, doc.AnalogSlots());
        doc.sessions = session;
        unsigned noise = 99;
        for (int i = 0; i < kSamples; ++i) {
            noise = noise * 1103515245u + 12345u;
            (*session->raw[0])[size_t(i)] = int16_t(512 + 400 * std::sin(i / 700.0) + int((noise >> 16) % 11) - 5);
        }
        session->count = session->displayed = kSamples;
    }
    CLogDocument doc;
    SessionRecord* session = nullptr;
};

Log& TheLog() {
    static Log log;
    return log;
}

// The peer, one pass that reads every raw code of the channel once, runs
// beside each refresh so that both meet the same load on the machine.
void BM_HistogramRefresh(benchmark::State& state) {
    Log& log = TheLog();
    const CChannel& c = *log.doc.Analog(0);
    const RawArray& raw = *log.session->raw[0];
    HistogramStats stats;
    std::vector<int32_t> columns;
    double spent = 0.0, peer = 0.0;
    int64_t sum = 0;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        for (int16_t v : raw) sum += v;
        benchmark::DoNotOptimize(sum);
        const auto b = std::chrono::steady_clock::now();
        ComputeHistogram(c, 0, *log.session, false, stats);
        benchmark::DoNotOptimize(LayoutHistogramColumns(stats, 380, columns));
        const auto e = std::chrono::steady_clock::now();
        peer += std::chrono::duration<double>(b - a).count();
        spent += std::chrono::duration<double>(e - b).count();
    }
    state.counters["x_peer"] = spent / peer;
    state.counters["samples"] = stats.count;
}
BENCHMARK(BM_HistogramRefresh)->Unit(benchmark::kMicrosecond);

void BM_HistogramDraw(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    Log& log = TheLog();
    HistogramStats stats;
    ComputeHistogram(*log.doc.Analog(0), 0, *log.session, false, stats);
    QImage img(400, 200, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&img);
        DrawHistogram(p, img.rect(), stats, *log.doc.Analog(0), false);
    }
}
BENCHMARK(BM_HistogramDraw)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
