// Log file open and save, and DIF export, each against a plain peer that
// moves the same number of bytes with one call, measured in the same run.
// Counters: "ratio" = this operation's time / the peer's time.
#include "document/LogDocument.h"
#include "files/DifLog.h"
#include "files/LogFile.h"
#include "platform/MessageSink.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tq;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Returns name's path inside one mkdtemp directory, created on the first call and shared by all
// later calls; an empty name gives the directory itself.
std::string Scratch(const char* name) {
    static std::string dir = [] {
        char tmpl[] = "/tmp/tqbench-XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return dir + "/" + name;
}

// Builds a log of 64 analog channels, 32 bit channels and the given number of full sessions. Each
// session's codes are offset by k, so sessions differ: sample 0 of channel 0 is 0 in session 0 and
// 1 in session 1.
std::unique_ptr<CLogDocument> BigLog(int sessions) {
    auto doc = std::make_unique<CLogDocument>();
    for (int i = 0; i < 64; ++i) {
        auto c = std::make_unique<CChannel>(i, false, false, 1.0f);
        c->name = "In" + std::to_string(i);
        doc->PlaceAnalog(i, std::move(c));
    }
    for (int b = 0; b < 32; ++b) {
        ChannelDescription d;
        d.record.configured = 1;
        d.record.id = b;
        znx::SetFixedText(d.record.name, ("Bit" + std::to_string(b)).c_str());
        d.record.kind = znx::kKindBit;
        d.record.steps = 1;
        d.record.rangeMax = 1;
        d.record.voltsHigh = 5;
        doc->PlaceBit(b, CChannel::FromInputDescription(d));
    }
    for (int k = 0; k < sessions; ++k) {
        SessionRecord* s = CreateSession(doc->sessions, doc->AnalogSlots());
        // Only the first session becomes the document's head; later sessions are created from that
        // head.
        if (!doc->sessions) doc->sessions = s;
        for (int i = 0; i < 64; ++i)
            for (int n = 0; n < kMaxSessionSamples; ++n) (*s->raw[size_t(i)])[size_t(n)] = int16_t((n * 7 + i * 13 + k) & 1023);
        for (int n = 0; n < kMaxSessionSamples; ++n) s->bitMasks[size_t(n)] = uint32_t(n * 2654435761u);
        // Both count and displayed span the whole session.
        s->count = s->displayed = kMaxSessionSamples;
    }
    return doc;
}

class QuietSink : public MessageSink {
public:
    MsgResult ShowMessage(const MessageRequest& r) override { return DefaultAnswer(r.buttons); }
    std::optional<std::string> Prompt(const PromptRequest&) override { return std::nullopt; }
};

// One write() of n bytes into a new file, flushed to disk like a save.
double PeerWrite(const std::vector<char>& bytes, const std::string& path) {
    unlink(path.c_str());
    auto t0 = Clock::now();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ssize_t w = write(fd, bytes.data(), bytes.size());
    fsync(fd);
    close(fd);
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(w);
    return Seconds(t0, t1);
}

// One read() of the whole file into fresh memory, as a reader must put
// the data somewhere new.
double PeerRead(std::vector<char>& bytes, const std::string& path) {
    // Only the size of bytes is used; allocating the fresh buffer is timed as part of the read.
    auto t0 = Clock::now();
    std::unique_ptr<char[]> fresh(new char[bytes.size()]);
    int fd = open(path.c_str(), O_RDONLY);
    ssize_t r = read(fd, fresh.get(), bytes.size());
    close(fd);
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(r);
    return Seconds(t0, t1);
}

void BM_SaveLog(benchmark::State& state) {
    QuietSink quiet;
    ScopedMessageSink scope(&quiet);
    auto doc = BigLog(8);
    const std::string path = Scratch("big.log"), peer = Scratch("peer.bin");
    double ours = 0, theirs = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        // Only the save is reported as iteration time; the size check and the peer write below run
        // while timing is paused.
        auto t0 = Clock::now();
        CLogFileWriter().WriteLog(*doc, nullptr, path, false);
        double t = Seconds(t0, Clock::now());
        state.SetIterationTime(t);
        ours += t;
        state.PauseTiming();
        // Measures the file's size after this save, so the peer writes exactly as many bytes.
        FILE* f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        bytes = size_t(std::ftell(f));
        std::fclose(f);
        // The buffer is filled with 1s; only its length matters to the peer.
        std::vector<char> buf(bytes, 1);
        theirs += PeerWrite(buf, peer);
        state.ResumeTiming();
    }
    state.counters["MB"] = double(bytes) / 1e6;
    // Both sums cover the same iterations, so this equals the ratio of the mean times.
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_SaveLog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenLog(benchmark::State& state) {
    QuietSink quiet;
    ScopedMessageSink scope(&quiet);
    const std::string path = Scratch("open.log");
    {
        auto doc = BigLog(8);
        CLogFileWriter().WriteLog(*doc, nullptr, path, false);
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    // The buffer is zero-filled and sized to the file; PeerRead uses only its size.
    std::vector<char> buf(size_t(std::ftell(f)));
    std::fclose(f);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::unique_ptr<CLogDocument> doc;
        CLogFileReader().ReadLog(path, doc);
        double t = Seconds(t0, Clock::now());
        state.SetIterationTime(t);
        ours += t;
        state.PauseTiming();
        // The document is freed while timing is paused, so its release counts in neither time.
        doc.reset();
        theirs += PeerRead(buf, path);
        state.ResumeTiming();
    }
    state.counters["MB"] = double(buf.size()) / 1e6;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_OpenLog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One full session as DIF against fwrite of as many bytes as the same
// values take as CSV text.
void BM_DifExport(benchmark::State& state) {
    QuietSink quiet;
    ScopedMessageSink scope(&quiet);
    auto doc = BigLog(1);
    const std::string path = Scratch("one.dif"), peer = Scratch("peer.csv");
    // CSV of the session: time, 64 values with their decimals, 32 bits.
    size_t csvBytes = 0;
    {
        char cell[64];
        SessionRecord* s = doc->sessions;
        // Each cell adds its formatted length plus one separator; sample 0's time cell "0.000"
        // adds 6. Header rows are not counted.
        for (int n = 0; n < s->count; ++n) {
            csvBytes += size_t(std::snprintf(cell, sizeof cell, "%.3f", n * 0.08192)) + 1;
            for (int i = 0; i < 64; ++i)
                csvBytes += size_t(std::snprintf(cell, sizeof cell, "%.*f", doc->Analog(i)->GetDisplayDecimals(),
                                                 double(doc->Analog(i)->CodeToValue((*s->raw[size_t(i)])[size_t(n)])))) + 1;
            // Each of the 32 bits takes two characters, plus one more per row.
            csvBytes += 32 * 2 + 1;
        }
    }
    std::vector<char> csv(csvBytes, '1');
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ExportDifLog(*doc, path, nullptr, nullptr);
        double t = Seconds(t0, Clock::now());
        state.SetIterationTime(t);
        ours += t;
        state.PauseTiming();
        // Removing the old file makes each peer write create a new one.
        unlink(peer.c_str());
        auto p0 = Clock::now();
        FILE* f = std::fopen(peer.c_str(), "wb");
        std::fwrite(csv.data(), 1, csv.size(), f);
        std::fflush(f);
        // fflush hands stdio's buffer to the file before fsync pushes it to disk.
        fsync(fileno(f));
        std::fclose(f);
        theirs += Seconds(p0, Clock::now());
        state.ResumeTiming();
    }
    // csvMB reports the peer's byte count, not the size of the DIF file.
    state.counters["csvMB"] = double(csvBytes) / 1e6;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_DifExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* f : {"big.log", "peer.bin", "open.log", "one.dif", "peer.csv"}) unlink(Scratch(f).c_str());
    rmdir(Scratch("").c_str());
    return 0;
}
