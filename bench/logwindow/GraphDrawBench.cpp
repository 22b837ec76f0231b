// Drawing of the log graph. Goals: a full session (65536 samples, 64
// visible traces) fitted into a 1920 x 1080 image costs at most 10 times one
// pass that reads every raw sample once, and at most 30 % of the 81.92 ms
// frame period; the per-frame repaint of a live recording at most 10 %
// (its label boxes are measured beside it).
#include <benchmark/benchmark.h>

#include "document/LogDocument.h"
#include "logwindow/GraphPens.h"
#include "logwindow/LogGraphModel.h"
#include "logwindow/panes/PaneDrawing.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <memory>

using namespace tq;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct BigLog {
    BigLog(int samples, bool busy) {
        for (int slot = 0; slot < 64; ++slot) {
            auto c = std::make_unique<CChannel>(slot, false, false, 1.0f);
            c->order = slot;
            doc.PlaceAnalog(slot, std::move(c));
        }
        session = CreateSession(nullptr, doc.AnalogSlots());
        doc.sessions = session;
        // Logged signals: each a slow swing (a period of 1.5 to 90 minutes)
        // with a little sensor noise; `busy` swings every few seconds instead.
        unsigned noise = 12345;
        for (int slot = 0; slot < 64; ++slot) {
            const double period = busy ? 40.0 + 10.0 * slot : 1100.0 + 1000.0 * slot;
            for (int i = 0; i < samples; ++i) {
                noise = noise * 1103515245u + 12345u;
                const int jitter = int((noise >> 16) % 9) - 4;
                (*session->raw[size_t(slot)])[size_t(i)] =
                    int16_t(512 + 380 * std::sin(6.283185 * i / period + slot) + jitter);
            }
        }
        session->count = session->displayed = samples;
        model = std::make_unique<CLogGraphModel>(&doc, session, 0, 0);
        const GraphRect client{0, 0, kWidth, kHeight};
        model->LayoutForClient(13, &client, nullptr);
        model->AttachSession(session, 0);
    }
    CLogDocument doc;
    SessionRecord* session = nullptr;
    std::unique_ptr<CLogGraphModel> model;
};

BigLog& BusyLog() {
    static BigLog log(65536, true);
    return log;
}

BigLog& FullLog() {
    static BigLog log(65536, false);
    return log;
}

// The view the time-zoom tools reach for a whole session: the largest power
// of two (pixels per sample) at which it fits.
void FitWholeSession(CLogGraphModel& m) {
    m.timeZoom = 1.0f;
    m.firstVisible = 0;
    while (m.DisplayedLength() > m.plotRect.Width() / m.timeZoom) m.TimeZoomOut();
}

// The peer: every raw sample of the session read once.
long long ReadEverySample(const BigLog& log) {
    long long sum = 0;
    for (int slot = 0; slot < 64; ++slot) {
        const RawArray& a = *log.session->raw[size_t(slot)];
        for (int i = 0; i < log.session->count; ++i) sum += a[size_t(i)];
    }
    return sum;
}


double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Times the drawing loop and reports it against the peer (timed warm in the
// same run) and against the frame period.
template <class Draw>
void ReportRatios(benchmark::State& state, BigLog& log, Draw draw) {
    constexpr int kPeerRuns = 30;
    benchmark::DoNotOptimize(ReadEverySample(log));
    const auto p0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kPeerRuns; ++k) benchmark::DoNotOptimize(ReadEverySample(log));
    const double peer = Seconds(p0, std::chrono::steady_clock::now()) / kPeerRuns;
    double drawn = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        draw();
        drawn += Seconds(t0, std::chrono::steady_clock::now());
    }
    const double perDraw = drawn / double(state.iterations());
    state.counters["x_peer"] = perDraw / peer;
    state.counters["frame_share"] = perDraw / 0.08192;
}

// The whole session fitted into the image, graph and time labels.
void DrawFitted(benchmark::State& state, BigLog& log) {
    FitWholeSession(*log.model);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    ReportRatios(state, log, [&] {
        QPainter p(&image);
        log.model->DrawGraph(&p);
        log.model->DrawTimeLabels(&p, 0);
    });
}

void BM_DrawFullSessionFitted(benchmark::State& state) { DrawFitted(state, FullLog()); }
BENCHMARK(BM_DrawFullSessionFitted)->Unit(benchmark::kMillisecond);

// The same with every trace swinging over the plot every few seconds: the
// cost is then the pixels of the lines, not the samples.
void BM_DrawBusySessionFitted(benchmark::State& state) { DrawFitted(state, BusyLog()); }
BENCHMARK(BM_DrawBusySessionFitted)->Unit(benchmark::kMillisecond);

// One frame of a live recording at one pixel per sample: the view moves
// on by a sample and the whole graph is repainted.
void BM_LiveFrameRepaint(benchmark::State& state) {
    BigLog& log = FullLog();
    log.model->timeZoom = 1.0f;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    int first = 20000;
    ReportRatios(state, log, [&] {
        log.model->firstVisible = first++;
        QPainter p(&image);
        log.model->DrawGraph(&p);
        log.model->DrawTimeLabels(&p, 0);
    });
}
BENCHMARK(BM_LiveFrameRepaint)->Unit(benchmark::kMillisecond);

// The label boxes of a live graph: ten labels in view, each listing the
// values of all 64 traces at its sample.
void BM_LiveFrameLabels(benchmark::State& state) {
    BigLog& log = FullLog();
    log.model->timeZoom = 1.0f;
    log.model->firstVisible = 20000;
    const int width = log.model->plotRect.Width();
    for (int k = 0; k < 10; ++k) {
        const int i = 20000 + (k * width) / 10;
        log.session->flags[size_t(i)] = int16_t(40 + 20 * k);
    }
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    ReportRatios(state, log, [&] {
        QPainter p(&image);
        DrawLabels(*log.model, &p);
    });
    for (int16_t& f : log.session->flags) f = 0;
}
BENCHMARK(BM_LiveFrameLabels)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    CreateGraphPens();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
