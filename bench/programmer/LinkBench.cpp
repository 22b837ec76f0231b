// Host cost of device transactions against vqsim on a pseudo-terminal.
//
// Overhead: wall time of a transaction on an unpaced line, as a ratio to the
// time its bytes take on the wire at 19200 baud (1920 bytes/s): the link, not
// the program, should set the pace (goal <= 0.05).
// Waiting: CPU of the commanding thread while a reply trickles in at wire
// speed, as a share of the wall time (goal < 5 % of a core).

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <memory>

#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"
#include "vqsim/SimServer.h"

namespace {

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Transaction {
    uint8_t command;
    size_t data;
    size_t reply;
};

// Type 2 (an input box): 'S' 15, 'c' 148 and 'C' 148 with its acknowledgement.
const Transaction kTransactions[] = {{'S', 0, 15}, {'c', 0, 148}, {'C', 148, 1}};

void RunOn(benchmark::State& state, bool paced) {
    const Transaction& t = kTransactions[state.range(0)];
    auto device = std::make_shared<vqsim::SimDevice>(2);
    device->Switches().paced = paced;
    vqsim::SimServer server(device);
    setenv("TRAKMERE_COMPORTS", ("1=" + server.OpenPty()).c_str(), 1);
    if (!vq::OpenPort(1)) {
        state.SkipWithError("port did not open");
        return;
    }
    std::vector<uint8_t> data(t.data, 0x5A), reply(t.reply);
    const double wire = double(1 + t.data + t.reply) / vqsim::kWireBytesPerSecond;
    double wall = 0, cpu = 0;
    long failures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        if (vq::DeviceCommand(t.command, data.data(), data.size(), reply.data(), reply.size()) != int(t.reply))
            ++failures;
        cpu += ThreadCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    vq::ClosePort();
    const double n = double(state.iterations());
    state.counters["failures"] = double(failures);
    state.counters["wall_ms"] = 1e3 * wall / n;
    state.counters["wire_ms"] = 1e3 * wire;
    if (paced) state.counters["cpu_share"] = cpu / wall;
    else state.counters["overhead_ratio"] = (wall / n) / wire;
    state.SetLabel(std::string(1, char(t.command)) + " data " + std::to_string(t.data) + " reply " +
                   std::to_string(t.reply));
}

void BM_TransactionOverheadUnpaced(benchmark::State& state) { RunOn(state, false); }
void BM_CpuWhileWaitingPaced(benchmark::State& state) { RunOn(state, true); }

BENCHMARK(BM_TransactionOverheadUnpaced)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpuWhileWaitingPaced)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
