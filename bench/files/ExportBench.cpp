// CSV and MDF export of one full session (65536 samples of 64 analog and 32
// bit channels), each against a peer measured in the same run.
// Counters: "ratio" = our time / the peer's time.
//   BM_CsvExport: peer = Python's csv module writing the same rows with the
//     same number formats; "identical" = 1 when both files are byte for byte
//     the same.
//   BM_MdfExport: peer = copying the written MDF file to a new one, flushed
//     to disk like the export.
#include "document/LogDocument.h"
#include "files/MdfExport.h"
#include "files/TableExport.h"
#include "platform/MessageSink.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tq;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string Scratch(const std::string& name) {
    static std::string dir = [] {
        char tmpl[] = "/tmp/tqexportbench-XXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return dir + "/" + name;
}

std::unique_ptr<CLogDocument> FullSession() {
    auto doc = std::make_unique<CLogDocument>();
    for (int i = 0; i < 64; ++i) {
        auto c = std::make_unique<CChannel>(i, false, false, 1.0f);
        c->name = "In" + std::to_string(i);
        // Every third channel (0, 3, 6, ...) gets a unit containing a comma, and the session name
        // set below has one too, so the "identical" counter also checks how both writers quote
        // fields that hold the delimiter.
        c->unit = i % 3 ? "V" : "psi, gauge";
        // Channel ranges differ widely: channel 4 spans -4 to 9, while channel 5 spans -5 to 1000
        // + 185 = 1185.
        c->BuildLinearTable(float(-i), float(i % 4 == 0 ? 5 + i : 1000 + 37 * i));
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
    // The single session becomes the document's head; every analog slot gets a code array of
    // kMaxSessionSamples entries, filled below.
    SessionRecord* s = CreateSession(nullptr, doc->AnalogSlots());
    doc->sessions = s;
    for (int i = 0; i < 64; ++i)
        for (int n = 0; n < kMaxSessionSamples; ++n) (*s->raw[size_t(i)])[size_t(n)] = int16_t((n * 7 + i * 13) & 1023);
    // The unsigned product wraps modulo 2^32, so each sample gets its own 32-bit word for the bit
    // channels.
    for (int n = 0; n < kMaxSessionSamples; ++n) s->bitMasks[size_t(n)] = uint32_t(n * 2654435761u);
    s->count = kMaxSessionSamples;
    s->displayed = kMaxSessionSamples;
    s->name = "Full, session";
    return doc;
}

// Answers every message with the default for its buttons and every prompt with no text, so nothing
// waits for input during a timed run.
class QuietSink : public MessageSink {
public:
    MsgResult ShowMessage(const MessageRequest& r) override { return DefaultAnswer(r.buttons); }
    std::optional<std::string> Prompt(const PromptRequest&) override { return std::nullopt; }
};

// The peer: reads the codes, value tables and decimals, then times only the
// writing of the rows through csv.writer.
const char* kPythonPeer = R"PY(
import array, csv, sys, time
folder, out = sys.argv[1], sys.argv[2]
meta = open(folder + '/meta.txt').read().split('\n')
name = meta[0]
chans = []
for line in meta[1:65]:
    n, u, d, table = line.split('\t')
    chans.append((n, u, int(d), [float(v) for v in table.split(' ')]))
bits = meta[65].split('\t')
codes = array.array('h'); codes.frombytes(open(folder + '/codes.bin', 'rb').read())
words = array.array('I'); words.frombytes(open(folder + '/bits.bin', 'rb').read())
count = len(words)
t0 = time.perf_counter()
with open(out, 'w', newline='') as f:
    w = csv.writer(f, lineterminator='\r\n')
    w.writerow(['Session: ' + name] + [''] * (64 + len(bits)))
    w.writerow(['time'] + [c[0] for c in chans] + bits)
    w.writerow(['(sec)'] + ['(' + c[1] + ')' for c in chans] + [''] * len(bits))
    for n in range(count):
        row = ['%.5f' % (n * 81920 * 0.000001)]
        for i, c in enumerate(chans):
            row.append('%.*f' % (c[2], c[3][codes[i * count + n]]))
        word = words[n]
        row.extend('1' if (word >> b) & 1 else '0' for b in range(len(bits)))
        w.writerow(row)
print(time.perf_counter() - t0)
)PY";

// Writes the script's inputs into the scratch directory: meta.txt holds the session name, then one
// line per analog channel (name, unit, decimals, value table), then one tab-separated line of bit
// names; codes.bin and bits.bin hold the raw data. Returns false if any stream failed.
bool PreparePeer(const CLogDocument& doc) {
    const SessionRecord& s = *doc.sessions;
    std::ofstream meta(Scratch("meta.txt"));
    meta << s.name << "\n";
    char buf[64];
    for (int i = 0; i < 64; ++i) {
        const CChannel& c = *doc.Analog(i);
        meta << c.name << "\t" << c.unit << "\t" << c.GetDisplayDecimals() << "\t";
        for (int k = 0; k < c.steps; ++k) {
            // %.17g keeps enough digits for Python's float() to read back the same double, so both
            // writers format identical values.
            std::snprintf(buf, sizeof buf, "%.17g", double(c.CodeToValue(k)));
            meta << (k ? " " : "") << buf;
        }
        meta << "\n";
    }
    for (int b = 0; b < 32; ++b) meta << (b ? "\t" : "") << doc.Bit(b)->name;
    meta << "\n";
    std::ofstream codes(Scratch("codes.bin"), std::ios::binary);
    // Channels go one after another at 2 bytes per code, which is the layout the script indexes as
    // codes[i * count + n].
    for (int i = 0; i < 64; ++i) codes.write(reinterpret_cast<const char*>(s.raw[size_t(i)]->data()), kMaxSessionSamples * 2);
    std::ofstream bits(Scratch("bits.bin"), std::ios::binary);
    // Each word takes 4 bytes, and the script takes its row count from this file's length, so this
    // must cover exactly the session.
    bits.write(reinterpret_cast<const char*>(s.bitMasks.data()), kMaxSessionSamples * 4);
    std::ofstream py(Scratch("peer.py"));
    py << kPythonPeer;
    return meta.good() && codes.good() && bits.good() && py.good();
}

// Runs the script and returns the write time it prints, or -1 when the process cannot start or its
// output does not read as a number.
double RunPython() {
    const std::string cmd = "python3 '" + Scratch("peer.py") + "' '" + Scratch("") + "' '" + Scratch("peer.csv") + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double t = -1;
    if (std::fscanf(p, "%lf", &t) != 1) t = -1;
    pclose(p);
    return t;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void BM_CsvExport(benchmark::State& state) {
    QuietSink quiet;
    ScopedMessageSink scope(&quiet);
    auto doc = FullSession();
    if (!PreparePeer(*doc)) {
        state.SkipWithError("cannot write the peer's input");
        return;
    }
    // Keeps the best of two peer runs; starting at 1e30 lets the first run's time win the first
    // comparison.
    double theirs = 1e30;
    for (int k = 0; k < 2; ++k) {
        const double t = RunPython();
        if (t < 0) {
            state.SkipWithError("python3 peer failed");
            return;
        }
        theirs = std::min(theirs, t);
    }
    const std::string path = Scratch("ours.csv");
    double ours = 0;
    int runs = 0;
    // With manual time only the ExportCsv call is reported, and each run overwrites the same
    // ours.csv.
    for (auto _ : state) {
        auto t0 = Clock::now();
        ExportCsv(*doc, path, nullptr);
        const double t = Seconds(t0, Clock::now());
        state.SetIterationTime(t);
        ours += t;
        ++runs;
    }
    // Compares the last export with the peer's file, after timing has ended.
    const std::string a = FileBytes(path), b = FileBytes(Scratch("peer.csv"));
    state.counters["MB"] = double(a.size()) / 1e6;
    state.counters["identical"] = a == b ? 1 : 0;
    state.counters["python_s"] = theirs;
    // Our mean time over the runs, divided by the peer's best time.
    state.counters["ratio"] = ours / runs / theirs;
}
BENCHMARK(BM_CsvExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Copies a file with one read and one write, flushed to disk.
double CopyFile(const std::string& from, const std::string& to) {
    // The timed span covers reading the source as well as the write and the fsync.
    auto t0 = Clock::now();
    const std::string bytes = FileBytes(from);
    const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    // Counts as success only when a single write call takes the whole buffer.
    const bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    fsync(fd);
    close(fd);
    return ok ? Seconds(t0, Clock::now()) : -1;
}

void BM_MdfExport(benchmark::State& state) {
    QuietSink quiet;
    ScopedMessageSink scope(&quiet);
    auto doc = FullSession();
    const std::string path = Scratch("ours.dat"), copy = Scratch("copy.dat");
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ExportMdf(*doc, path, doc->sessions, {}, nullptr, nullptr);
        const double t = Seconds(t0, Clock::now());
        state.SetIterationTime(t);
        ours += t;
        // The copy runs while timing is paused, so it stays out of the reported iteration time but
        // is still summed for the ratio.
        state.PauseTiming();
        // Removing the old copy makes each copy create a new file, as the export does.
        unlink(copy.c_str());
        theirs += CopyFile(path, copy);
        state.ResumeTiming();
    }
    state.counters["MB"] = double(FileBytes(path).size()) / 1e6;
    // Both sums cover the same iterations, so this equals the ratio of the mean times.
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_MdfExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// After all benchmarks, the scratch files are removed; rmdir then needs an empty directory, so
// this list must name every file the benchmarks write.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* f : {"meta.txt", "codes.bin", "bits.bin", "peer.py", "peer.csv", "ours.csv", "ours.dat", "copy.dat"})
        unlink(Scratch(f).c_str());
    // Scratch("") is the directory itself, followed by a trailing slash.
    rmdir(Scratch("").c_str());
    return 0;
}
