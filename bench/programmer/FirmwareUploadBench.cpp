// Firmware upload of the largest paged image (processor 5, 0xFC00 bytes)
// against vqsim on a pseudo-terminal with the line paced in both directions.
//
// upload_ratio: wall time of the whole upload (loader start to the device
// identified again) over the time its bytes take on the wire plus the plan's
// fixed waits (500 ms after 'P', 1000 ms after 'X', 1000 ms before the first
// identify, the identification's own 100 ms). Goal <= 1.1.
//
// The line runs at 1920 bytes/s (19200 baud) and, to keep the benchmark
// short, at 16 times that: about 130 KiB cross the line, some 68 s at the
// real rate.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/ByteCodec.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/Identification.h"
#include "vqfirmware/FirmwareUpload.h"
#include "vqlink/Link.h"
#include "vqsim/SimServer.h"

namespace {

constexpr int kIdentifyPauseMs = 100;

// Reply bytes of a command the upload sends (page size 256).
size_t ReplyLength(const vqsim::SimCommand& c) {
    switch (c.command) {
    case 'S': return 15;
    case 'R': return 256;
    case 'r': return 256;
    default: return 1;  // 'P', 'W', 'w', 'X'
    }
}

void BM_FirmwareUploadPaced(benchmark::State& state) {
    const int rate = int(state.range(0));
    vqsim::SimIdentity id;
    id.processor = 5;
    id.value = 0xFC00;
    auto device = std::make_shared<vqsim::SimDevice>(7, id);
    device->Switches().paced = true;
    device->Switches().paceBytesPerSecond = rate;
    vqsim::SimServer server(device);
    setenv("TRAKMERE_COMPORTS", ("1=" + server.OpenPty()).c_str(), 1);
    vq::SetIdentifyPauses(kIdentifyPauseMs, 0);
    if (!vq::OpenPort(1) || !vq::IdentifyDevice(1)) {
        state.SkipWithError("no device");
        return;
    }
    const vq::DeviceIdentity identity = vq::CurrentIdentity();
    std::vector<uint8_t> image(0xFC00);
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + (i >> 8));

    double wall = 0, expected = 0;
    long failures = 0;
    for (auto _ : state) {
        device->ClearCommandLog();
        int waitedMs = 0;
        vq::FirmwareUpload upload(identity, image);
        vq::UploadObserver observer;
        observer.pause = [&](int ms) {
            waitedMs += ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        };
        upload.SetObserver(observer);
        const auto start = std::chrono::steady_clock::now();
        if (upload.Run(1) != vq::FirmwareUpload::kDone) ++failures;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        size_t bytes = 0;
        for (const vqsim::SimCommand& c : device->CommandLog()) bytes += 1 + c.data.size() + ReplyLength(c);
        expected += double(bytes) / rate + (waitedMs + kIdentifyPauseMs) / 1000.0;
    }
    vq::ClosePort();
    state.counters["failures"] = double(failures);
    state.counters["wall_s"] = wall / double(state.iterations());
    state.counters["wire_and_waits_s"] = expected / double(state.iterations());
    state.counters["upload_ratio"] = wall / expected;
    state.SetLabel(std::to_string(rate) + " bytes/s");
}

} // namespace

BENCHMARK(BM_FirmwareUploadPaced)->Arg(1920 * 16)->Arg(1920)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
