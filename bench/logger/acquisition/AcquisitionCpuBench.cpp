// CPU the acquisition thread takes while the simulated chain streams its
// 12.2 frames a second: the process's CPU time over 30 s of wall time, with
// the main thread asleep and no dashboard, so the thread is all that runs.

#include "SimProcess.h"

#include "acquisition/AcquisitionThread.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

namespace {

double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void BM_AcquisitionThreadCpu(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const double seconds = double(state.range(0));
    znxsim::SimProcess sim;
    if (!sim.Start(ZNXSIM_PATH, {})) {
        state.SkipWithError("znxsim did not start");
        return;
    }
    setenv("TRAKMERE_COMPORTS", ("1=" + sim.ptyPath()).c_str(), 1);
    tq::CLogDocument live;
    tq::SetLiveDocument(&live);
    tq::Acquisition().selectedDevice = 0;
    tq::StartAcquisitionThread();
    if (!tq::WaitForAcquisitionRunning(5000)) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        double cpu0 = CpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double cpu = CpuSeconds() - cpu0;
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
    }
    tq::StopAcquisition();
    tq::SetLiveDocument(nullptr);
    sim.Stop();
}

} // namespace

BENCHMARK(BM_AcquisitionThreadCpu)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
