// Setting a value and reading a frame are on the clients' and the host's
// sample paths: a few stores each, no allocation. Peers: the plainest code
// that moves the same bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>

#include "vdevbridge/SharedChannelTable.h"

namespace {

struct Fixture {
    std::unique_ptr<vdev::SharedChannelTable> table = std::make_unique<vdev::SharedChannelTable>();
    vdev::ChannelTableAccess access{table.get(), 1, [](int32_t) { return true; }};
    Fixture() {
        access.AttachSharedTable();
        for (int i = 0; i < vdev::kMaxChannels; ++i) access.AddSharedChannel("c", "", 0, 5, i % 2);
    }
};

void BM_SetSharedValue(benchmark::State& state) {
    Fixture f;
    double v = 0;
    int i = 0;
    for (auto _ : state) {
        f.access.SetSharedValue(i, v);
        i = (i + 1) % vdev::kMaxChannels;
        v += 0.001;
    }
}
BENCHMARK(BM_SetSharedValue);

// Peer: the same conversion written straight into a plain slot.
void BM_PeerPlainStore(benchmark::State& state) {
    std::array<uint8_t, 392> data{};
    double v = 0;
    int i = 0;
    for (auto _ : state) {
        int16_t code = int16_t((v - 0.0) * 1023.0 / 5.0 + 0.5);
        std::memcpy(&data[18 + 8 * i], &code, 2);
        data[16 + 8 * i] = 9;
        benchmark::DoNotOptimize(data.data());
        i = (i + 1) % vdev::kMaxChannels;
        v = v < 5 ? v + 0.001 : 0;
    }
}
BENCHMARK(BM_PeerPlainStore);

void BM_GetData(benchmark::State& state) {
    Fixture f;
    std::array<uint8_t, 1040> frame{};
    for (auto _ : state) {
        f.access.GetData(frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_GetData);

// Peer: copying the bytes the frame gets, no checks.
void BM_PeerFrameCopy(benchmark::State& state) {
    std::array<uint8_t, 392> data{};
    std::array<uint8_t, 1040> frame{};
    for (auto _ : state) {
        std::memcpy(frame.data(), data.data(), 268);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PeerFrameCopy);

} // namespace

BENCHMARK_MAIN();
