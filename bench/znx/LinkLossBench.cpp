// CPU a reader of the library takes while its serial adapter is out, beside
// the same reader on a live chain: ZnxReadFrame called back to back for a few
// seconds against the simulator, through the link name it re-points when the
// adapter comes back. A spinning reader shows ~100 % of a core while lost.

#include "ReadCalls.h"
#include "SimProcess.h"

#include "znx/znx.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void ReadFrames(benchmark::State& state, bool hangUp)
{
    const double seconds = double(state.range(0));
    const std::string link = "/tmp/tq-linkbench-" + std::to_string(::getpid());
    znxsim::SimProcess sim;
    if (!sim.Start(ZNXSIM_PATH, {"--pty", "--link", link})) {
        state.SkipWithError("znxsim did not start");
        return;
    }
    setenv("TRAKMERE_COMPORTS", ("1=" + link).c_str(), 1);
    if (ZnxOpen(1, ZNX_MODE_STREAM) != 0) {
        state.SkipWithError("no connection");
        return;
    }
    if (hangUp) sim.Command("hangup");
    for (auto _ : state) {
        const double cpu0 = ThreadCpuSeconds();
        const uint64_t reads0 = znxsim::ReadCallsSoFar(znxsim::ReadCallScope::ThisThread);
        const auto t0 = std::chrono::steady_clock::now();
        int frames = 0;
        ZnxSampleFrame f;
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < seconds)
            if (ZnxReadFrame(&f) == 0) ++frames;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_core"] = 100.0 * (ThreadCpuSeconds() - cpu0) / wall;
        state.counters["reads_per_second"] = double(znxsim::ReadCallsSoFar(znxsim::ReadCallScope::ThisThread) - reads0) / wall;
        state.counters["frames_per_second"] = double(frames) / wall;
    }
    ZnxClose();
    sim.Stop();
    unsetenv("TRAKMERE_COMPORTS");
}

void BM_ReadFramesLive(benchmark::State& state) { ReadFrames(state, false); }
void BM_ReadFramesAdapterOut(benchmark::State& state) { ReadFrames(state, true); }

} // namespace

BENCHMARK(BM_ReadFramesLive)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ReadFramesAdapterOut)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
