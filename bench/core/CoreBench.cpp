// The frame path against a plain copy of the frame, and the session store's
// bulk operations against one pass that reads every sample once. Ratios
// are printed at the end.

#include "document/AcquisitionState.h"
#include "document/LogDocument.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <random>

using namespace tq;

namespace {

// The copies cycle through 8192 frame-sized slots, not one fixed spot in memory.
constexpr int kRingFrames = 8192;

// A fixed seed gives the same frame every time: 64 analog slots with codes 0..1023 (status 0x89 on
// every fifth slot, 9 on the rest) and 32 bit slots holding 0 or 1.
znx::SampleFrame LiveFrame(uint32_t seed) {
    std::mt19937 rng(seed);
    znx::SampleFrame f{};
    for (int i = 0; i < 64; ++i) f.slots[i] = {uint8_t(i % 5 ? 9 : 0x89), 0, int16_t(rng() % 1024), 0};
    for (int j = 0; j < 32; ++j) f.slots[64 + j] = {9, 0, 0, int32_t(rng() & 1)};
    return f;
}

void BM_FrameMemcpy(benchmark::State& state) {
    std::vector<uint8_t> store(size_t(kRingFrames) * sizeof(znx::SampleFrame));
    const znx::SampleFrame f = LiveFrame(1);
    size_t n = 0;
    for (auto _ : state) {
        std::memcpy(store.data() + (n++ % kRingFrames) * sizeof f, &f, sizeof f);
        // Makes the compiler treat the copied bytes as used.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameMemcpy);

void BM_FrameIngestAndRecord(benchmark::State& state) {
    CLogDocument doc;
    // 64 analog channels and 32 computed bit channels, matching the frame's slots.
    for (int i = 0; i < 64; ++i) doc.PlaceAnalog(i, std::make_unique<CChannel>(i, false, false, 1.0f));
    for (int j = 0; j < 32; ++j) doc.PlaceBit(j, CChannel::CreateComputed(j, {"b", "", 0, 1, "", true}, false));
    SessionRecord* s = CreateSession(nullptr, doc.AnalogSlots());
    doc.sessions = s;
    // Set to 1 only for the timed loop and reset to 0 afterwards.
    Acquisition().recording.store(1);
    const znx::SampleFrame base = LiveFrame(2);
    for (auto _ : state) {
        znx::SampleFrame f = base;  // the live frame is refilled for every read
        doc.IngestFrame(f);
        RecordFrame(doc, s, f);
        // Wraps at session capacity so the loop can run any number of iterations.
        if (s->count >= kMaxSessionSamples) s->count = 0;
        benchmark::ClobberMemory();
    }
    Acquisition().recording.store(0);
}
BENCHMARK(BM_FrameIngestAndRecord);

// Every slot is enabled and filled to capacity with codes 0..1023 from seed 3.
SessionRecord* FullSession() {
    std::array<bool, kSessionSlots> slots;
    slots.fill(true);
    SessionRecord* s = CreateSessionLike(nullptr, slots);
    s->count = s->displayed = kMaxSessionSamples;
    std::mt19937 rng(3);
    for (auto& a : s->raw)
        for (int16_t& v : *a) v = int16_t(rng() % 1024);
    return s;
}

// The baseline: one read of every sample of every slot.
void BM_SessionReadPass(benchmark::State& state) {
    SessionRecord* s = FullSession();
    for (auto _ : state) {
        int64_t sum = 0;
        for (auto& a : s->raw)
            for (int16_t v : *a) sum += v;
        benchmark::DoNotOptimize(sum);
    }
    FreeSession(s);
}
BENCHMARK(BM_SessionReadPass)->Unit(benchmark::kMillisecond);

void BM_ReapplySmoothing255(benchmark::State& state) {
    SessionRecord* s = FullSession();
    // Smoothing is set to 255 on every slot once, outside the loop; only the reapply is timed.
    for (int i = 0; i < kSessionSlots; ++i) SetChannelSmoothing(s, i, 255, false);
    for (auto _ : state) {
        ReapplySmoothing(s);
        benchmark::ClobberMemory();
    }
    FreeSession(s);
}
BENCHMARK(BM_ReapplySmoothing255)->Unit(benchmark::kMillisecond);

// Each iteration creates and frees a 64-channel session.
void BM_CreateSession64(benchmark::State& state) {
    CLogDocument doc;
    for (int i = 0; i < 64; ++i) doc.PlaceAnalog(i, std::make_unique<CChannel>(i, false, false, 1.0f));
    for (auto _ : state) {
        SessionRecord* s = CreateSession(nullptr, doc.AnalogSlots());
        benchmark::DoNotOptimize(s);
        FreeSession(s);
    }
}
BENCHMARK(BM_CreateSession64)->Unit(benchmark::kMillisecond);

// Building and freeing are paused out of the timing; only TrimSessionArrays is measured.
void BM_TrimSessionArrays(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        SessionRecord* s = FullSession();
        // Half-full, so the arrays have samples past count to trim.
        s->count = kMaxSessionSamples / 2;
        state.ResumeTiming();
        TrimSessionArrays(s);
        state.PauseTiming();
        FreeSession(s);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrimSessionArrays)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration so the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Records the adjusted real time of each iteration run by name, skips aggregates, and then
    // prints as usual.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A pair is skipped when either benchmark did not run, for example when it was filtered out.
    // Example: 40 / 4 prints 10.00.
    auto ratio = [&](const char* a, const char* b, double goal) {
        if (!reporter.times.count(a) || !reporter.times.count(b)) return;
        const double ta = reporter.times[a], tb = reporter.times[b];
        std::printf("ratio %s / %s = %.2f (goal <= %.0f)\n", a, b, ta / tb, goal);
    };
    ratio("BM_FrameIngestAndRecord", "BM_FrameMemcpy", 20);
    ratio("BM_ReapplySmoothing255", "BM_SessionReadPass", 3);
    ratio("BM_CreateSession64", "BM_SessionReadPass", 3);
    ratio("BM_TrimSessionArrays", "BM_SessionReadPass", 3);
    benchmark::Shutdown();
    return 0;
}
