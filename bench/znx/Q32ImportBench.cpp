// Decoding a ".q32" file byte by byte, against only reading it into memory.
#include "SimChain.h"

#include "znx/ChainStream.h"
#include "znx/ChainStreamDecoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// Builds the fixture once, on first use: 70000 simulated chain frames in one session, packed as a
// ".q32" file under /tmp named with the process id so parallel runs do not share a file.
const std::string& FixturePath()
{
    static const std::string path = [] {
        std::string p = "/tmp/tq_bench_" + std::to_string(::getpid()) + ".q32";
        znxsim::SimChain chain;
        std::vector<znx::Q32SessionData> sessions(1);
        for (uint32_t seq = 0; seq < 70000; ++seq) {
            auto b = chain.FrameBytes(seq);
            sessions[0].bytes.insert(sessions[0].bytes.end(), b.begin(), b.end());
        }
        auto file = znx::BuildQ32(chain.Description(), sessions);
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
        std::atexit([] { std::remove(FixturePath().c_str()); });
        return p;
    }();
    return path;
}

// Reads the whole file into a vector; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The peer: the file read alone, so the decoding benchmark's extra time is the parse and decode.
void BM_ReadFileIntoMemory(benchmark::State& state)
{
    const std::string& path = FixturePath();
    size_t bytes = 0;
    for (auto _ : state) {
        auto data = ReadAll(path);
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    // The file size times the iteration count lets the library report bytes per second.
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
}

void BM_ReadAndDecodeFile(benchmark::State& state)
{
    const std::string& path = FixturePath();
    size_t bytes = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        auto data = ReadAll(path);
        bytes = data.size();
        znx::Q32File file;
        if (znx::ParseQ32(data.data(), data.size(), &file) != znx::Q32Error::None) state.SkipWithError("bad file");
        for (const auto& s : file.sessions) {
            // A new decoder for each session, so no partial frame carries from one session into
            // the next.
            znx::ChainStreamDecoder dec;
            // Each byte's FeedByte result is added to the frame count.
            for (size_t i = 0; i < s.size; ++i) frames += dec.FeedByte(data[s.offset + i]);
        }
    }
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    // Frames per iteration.
    state.counters["frames"] = benchmark::Counter(double(frames) / double(state.iterations()));
}

} // namespace

BENCHMARK(BM_ReadFileIntoMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndDecodeFile)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
