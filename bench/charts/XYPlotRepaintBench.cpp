// Repaint of an X-Y plot of a full session (65536 samples) with four Y
// channels in scatter view. Goal: "ratio" (repaint over one pass) <= 10.
// Peer, same run: one pass over the samples that reads each sample's X and
// Y codes and looks up both pixels, as every repaint must at least do.
#include "charts/xyplot/XYPlotDlg.h"
#include "charts/xyplot/XYPlotWnd.h"
#include "document/LogDocument.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace tq;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSamples = 65536;
// Slots 1 to 4 are the Y channels; slot 0 is X.
constexpr int kYChannels = 4;

// A minimal host: it supplies the session and fixed answers, and closing the plot does nothing.
struct Host : IXYPlotHost {
    SessionRecord* session = nullptr;
    SessionRecord* CurrentSession() override { return session; }
    void PlotClosed(CXYPlotDlg*) override {}
    std::string GenericTemplateStore() override { return {}; }
    int OriginKind() override { return 2; }
    std::string LogName() override { return "bench"; }
    const CLogGraphModel* OwnerGraph() override { return nullptr; }
    QPoint OwnerCorner() override { return {}; }
};

struct FullLog {
    CLogDocument doc;
    SessionRecord* session = nullptr;
    FullLog() {
        // Five channels, slots 0..kYChannels, each with 1024 codes spread over 0 to 5.
        for (int s = 0; s <= kYChannels; ++s) {
            auto c = std::make_unique<CChannel>(s, false, false, 1.0f);
            c->name = "Input " + std::to_string(s);
            c->steps = 1024;
            c->BuildLinearTable(0.0f, 5.0f);
            doc.PlaceAnalog(s, std::move(c));
        }
        session = CreateSession(nullptr, doc.AnalogSlots());
        doc.sessions = session;
        // Codes are (k × (7 + 6s) + 31s) mod 1024; for example, k = 10 and s = 1 gives 161.
        for (int k = 0; k < kSamples; ++k)
            for (int s = 0; s <= kYChannels; ++s) (*session->raw[size_t(s)])[size_t(k)] = int16_t((k * (7 + 6 * s) + 31 * s) % 1024);
        session->count = kSamples;
        session->displayed = kSamples;
    }
};

void BM_XYScatterRepaint(benchmark::State& state) {
    FullLog log;
    Host host;
    host.session = log.session;
    CXYPlotWindow* head = nullptr;
    // The peer loop reads its X codes from slot 0.
    CXYPlotDlg* plot = CXYPlotDlg::CreateForChannels(log.doc, log.session, 0, 1, &host, &head);
    // Adds slots 2 to 4 as further Y channels, one command each.
    for (int s = 2; s <= kYChannels; ++s) plot->OnCommand(CXYPlotDlg::kYAxisBase + s);
    plot->resize(900, 600);
    // Lets the layout settle before the first timed render.
    QApplication::processEvents();
    CXYPlotWnd* wnd = plot->PlotWnd();
    const CXYPlotModel& m = plot->Model();
    double repaint = 0, pass = 0;
    int rounds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        QImage img = wnd->Render();
        // Keeps the rendered pixels from being optimised away.
        benchmark::DoNotOptimize(img.constBits());
        repaint += std::chrono::duration<double>(Clock::now() - t0).count();

        // Peer: both pixels of every sample of every Y channel, nothing drawn.
        t0 = Clock::now();
        // The X pixel is looked up from the code, masked to 0..1023; the Y pixel is the plot's
        // bottom minus HeightOfCode.
        const std::vector<int>& xs = wnd->XPixelTable();
        const GraphRect& r = wnd->Layout().plot;
        long sum = 0;
        const int16_t* xc = log.session->raw[0]->data();
        // Walks every Y slot and skips the empty ones, as the repaint must.
        for (int k = 0; k < CXYPlotModel::kYSlots; ++k) {
            const XYPlotChannel* y = m.Y(k);
            if (!y) continue;
            const int16_t* yc = log.session->raw[size_t(y->channelIndex)]->data();
            for (int i = 0; i < kSamples; ++i)
                sum += xs[size_t(xc[i] & 1023)] + r.bottom - plot->Graph().HeightOfCode(y->channelIndex, yc[i]);
        }
        benchmark::DoNotOptimize(sum);
        pass += std::chrono::duration<double>(Clock::now() - t0).count();
        ++rounds;
    }
    state.counters["repaint_ms"] = repaint / rounds * 1e3;
    state.counters["pass_ms"] = pass / rounds * 1e3;
    // A ratio of totals over every round.
    state.counters["ratio"] = repaint / pass;
    // Closed before it is deleted.
    plot->close();
    delete plot;
}
// 30 rounds in each of 3 repetitions.
BENCHMARK(BM_XYScatterRepaint)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(3);

} // namespace
