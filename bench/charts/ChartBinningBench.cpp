// Binning one full session (65536 samples) into 128 x 128 cells, both
// passes: the chart table's code lookup against a peer that finds each
// sample's column and row by binary search of the bin edges, measured side
// by side in the same run. Goal: "speedup" = peer time / table time >= 5.
#include "charts/table/ChartTable.h"
#include "document/LogDocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace tq;
using Clock = std::chrono::steady_clock;

namespace {

// The same bit is stored as the session's `unused` value and passed as the table's first
// constructor argument, so the two agree.
constexpr uint32_t kBit = 1;

// Elapsed seconds from a to b as a double; negative if b comes before a.
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// RPM and MAP (4096 codes each) over 128 bins, AFR as the value; the signals
// wander like a drive with a little sensor noise.
struct BigLog {
    BigLog() {
        // The second constructor argument is true only when steps exceeds 1024, so RPM and MAP
        // (4096 codes) get true and AFR (1024 codes) gets false; BuildLinearTable spreads the
        // codes evenly from lo to hi.
        auto channel = [](int slot, const char* name, float lo, float hi, int steps) {
            auto c = std::make_unique<CChannel>(slot, steps > 1024, false, 1.0f);
            c->name = name;
            c->steps = steps;
            c->BuildLinearTable(lo, hi);
            return c;
        };
        doc.PlaceAnalog(0, channel(0, "AFR", 10, 20, 1024));
        doc.PlaceAnalog(1, channel(1, "RPM", 0, 8000, 4096));
        doc.PlaceAnalog(2, channel(2, "MAP", 0, 250, 4096));
        SessionRecord* s = CreateSession(nullptr, doc.AnalogSlots());
        doc.sessions = s;
        // Fixed seed, so every run bins exactly the same samples and the timings are comparable.
        unsigned noise = 12345;
        auto jitter = [&] {
            // Linear congruential step; bits 16 and up, taken mod 41 and shifted by 20, give a
            // jitter from -20 to 20.
            noise = noise * 1103515245u + 12345u;
            return int((noise >> 16) % 41) - 20;
        };
        for (int n = 0; n < kMaxSessionSamples; ++n) {
            // One sample every 0.08192 s, which is the frame period.
            const double t = n * 0.08192;
            // The RPM code swings 1900 and 100 around 2048, plus up to 20 of jitter, so it stays
            // within 28..4068; the clamp to 0..4095 below only guards the edges.
            const int rpm = int(2048 + 1900 * std::sin(t / 7.0) + 100 * std::sin(t * 1.7)) + jitter();
            // The MAP code stays within 2048 ± 1820, that is 228..3868; the AFR code below is 512
            // + 10 × jitter, that is 312..712.
            const int map = int(2048 + 1800 * std::sin(t / 5.0 + 1.0)) + jitter();
            (*s->raw[1])[size_t(n)] = int16_t(std::clamp(rpm, 0, 4095));
            (*s->raw[2])[size_t(n)] = int16_t(std::clamp(map, 0, 4095));
            (*s->raw[0])[size_t(n)] = int16_t(std::clamp(512 + jitter() * 10, 0, 1023));
        }
        // The whole session counts as recorded and displayed, so the table and the peer both walk
        // every sample.
        s->count = s->displayed = kMaxSessionSamples;
        s->unused = kBit;
        // Zero-initialised, so any axis field not set below starts at zero.
        ChartMainTable settings{};
        // Bin centres sit at bin midpoints: hi × (i + 0.5) / 128, so RPM centres run from 31.25 to
        // 7968.75 in steps of 62.5.
        auto axis = [](ChartAxis& a, const char* name, float hi) {
            std::strcpy(a.channelName, name);
            a.binCount = kChartMaxBins;
            for (int i = 0; i < kChartMaxBins; ++i) a.centres[i] = hi * (float(i) + 0.5f) / kChartMaxBins;
        };
        axis(settings.horizontal, "RPM", 8000);
        axis(settings.vertical, "MAP", 250);
        std::strcpy(settings.value.channelName, "AFR");
        // Built only after the session is filled and attached to the document, so the table sees
        // the full data.
        table = std::make_unique<CChartTable>(kBit, &doc, &settings);
    }
    CLogDocument doc;
    std::unique_ptr<CChartTable> table;
};

// The same two passes, each sample's bins found by binary search of the edges.
struct SearchPeer {
    // Each edge is the midpoint of two neighbouring centres, giving 127 edges for 128 bins; for
    // RPM they fall at 62.5, 125, …, 7937.5.
    explicit SearchPeer(const CChartTable& t) : cells(size_t(kChartMaxBins) * kChartMaxBins) {
        for (int which : {int(kHorizontalAxis), int(kVerticalAxis)}) {
            const ChartAxis& a = t.Axis(which);
            for (int k = 0; k + 1 < a.binCount; ++k) edges[which].push_back((a.centres[k] + a.centres[k + 1]) * 0.5f);
        }
    }
    // upper_bound counts the edges ≤ v, giving a bin in 0..127. A value on an edge goes to the
    // upper bin: 62.5 gives 1 and 62.4 gives 0. Values outside the range land in bin 0 or bin 127.
    int Bin(int which, float v) const {
        return int(std::upper_bound(edges[which].begin(), edges[which].end(), v) - edges[which].begin());
    }
    void Run(const CLogDocument& doc) {
        // Each run starts from empty cells, with start extremes that the first sample in a cell
        // replaces.
        std::fill(cells.begin(), cells.end(), ChartCell{-1e30f, 1e30f, 0, 0, 0});
        const SessionRecord* s = doc.sessions;
        // The value tables turn a raw code into an engineering value; slots 1, 2 and 0 are RPM,
        // MAP and AFR.
        const float* h = doc.Analog(1)->GetValueTable();
        const float* v = doc.Analog(2)->GetValueTable();
        const float* val = doc.Analog(0)->GetValueTable();
        const int16_t* rh = s->raw[1]->data();
        const int16_t* rv = s->raw[2]->data();
        const int16_t* rval = s->raw[0]->data();
        // First pass: the row comes from MAP (vertical), the column from RPM (horizontal), and the
        // cell index is row × 128 + column.
        for (int a = 0; a < s->count; ++a) {
            ChartCell& c = cells[size_t(Bin(1, v[rv[a]])) * kChartMaxBins + size_t(Bin(0, h[rh[a]]))];
            const float x = val[rval[a]];
            c.sum += x;
            c.maximum = std::max(c.maximum, x);
            c.minimum = std::min(c.minimum, x);
            ++c.count;
        }
        // The deviations need each cell's final mean, so this pass can only run after the first
        // one has finished; a single-sample cell is skipped because its deviation is zero.
        for (int a = 0; a < s->count; ++a) {
            ChartCell& c = cells[size_t(Bin(1, v[rv[a]])) * kChartMaxBins + size_t(Bin(0, h[rh[a]]))];
            if (c.count > 1) {
                const float d = val[rval[a]] - c.sum / float(c.count);
                c.squaredDeviations += d * d;
            }
        }
    }
    // Indexed by axis; Run calls Bin with 0 for the horizontal axis and 1 for the vertical one.
    std::vector<float> edges[2];
    std::vector<ChartCell> cells;
};

// The log, table and peer are built once, outside the timed loop.
void BM_BinSession(benchmark::State& state) {
    BigLog log;
    SearchPeer peer(*log.table);
    double ours = 0, theirs = 0;
    // Each iteration times the table and then the peer back to back, on the same data.
    for (auto _ : state) {
        const auto t0 = Clock::now();
        log.table->Recalculate();
        const auto t1 = Clock::now();
        peer.Run(log.doc);
        const auto t2 = Clock::now();
        ours += Seconds(t0, t1);
        theirs += Seconds(t1, t2);
        // With manual time, the reported time per iteration is the table's time alone.
        state.SetIterationTime(Seconds(t0, t1));
        // Keeps the peer's cell writes from being optimised away.
        benchmark::DoNotOptimize(peer.cells.data());
    }
    // Both give the same cells.
    int differ = 0;
    // Checks only each cell's count; note that Cell takes the column first and then the row.
    for (int r = 0; r < kChartMaxBins; ++r)
        for (int c = 0; c < kChartMaxBins; ++c)
            differ += log.table->Cell(c, r)->count != peer.cells[size_t(r) * kChartMaxBins + size_t(c)].count;
    state.counters["cells_differing"] = differ;
    // The peer's average per iteration, in milliseconds.
    state.counters["peer_ms"] = theirs * 1000 / double(state.iterations());
    // A ratio of totals: for example, 40 ms of peer time against 5 ms of table time gives 8.
    state.counters["speedup"] = theirs / ours;
}
// A fixed 50 iterations; UseManualTime makes SetIterationTime the reported time.
BENCHMARK(BM_BinSession)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
