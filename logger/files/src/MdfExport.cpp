/*
 * Writes a log document's sessions as MDF 3.00 measurement files: one chosen session to the given
 * path, or every session to its own .dat file. BuildMdfFile lays out a whole file in memory
 * through Blocks. It writes the ID and HD blocks, one data group holding one channel group, and a
 * chain of CN blocks, each followed by its name TX and its conversion CC. The fixed-size records
 * come last. Each record holds a 32-bit sample index, a 16-bit cell per analog channel and the bit
 * channels packed into bytes. ExportMdf builds each file, asks before replacing an existing one,
 * and hands the bytes to WriteReplacing.
 */
#include "files/MdfExport.h"

#include "document/LogDocument.h"
#include "files/FileProgress.h"
#include "files/SafeWrite.h"
#include "platform/Cp1252.h"
#include "platform/FilePath.h"
#include "platform/CNumber.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace tq {

namespace {

// Fixed block sizes; a CC block adds 8 bytes per parameter to its 46-byte head.
constexpr uint32_t kIdBytes = 64;
constexpr uint32_t kHdBytes = 164;
constexpr uint32_t kDgBytes = 28;
constexpr uint32_t kCgBytes = 26;
constexpr uint32_t kCnBytes = 228;
constexpr uint32_t kCcHeadBytes = 46;
// The 81.92 ms sample period, used both as the time channel's conversion factor and as each CN's
// sampling rate.
constexpr double kSamplePeriod = 0.08192;

// Little-endian block bytes with fields written at their offsets.
class Blocks {
public:
    // The current size is also the offset of the next block, which is how every link between
    // blocks is formed.
    uint32_t Size() const { return uint32_t(m_b.size()); }
    // Appends n zeroed bytes and returns their offset. Callers keep offsets, not pointers, because
    // the resize may move the vector. Fields left unset stay zero, which the format reads as an
    // absent link.
    uint32_t Open(uint32_t n) {
        const uint32_t at = Size();
        m_b.resize(m_b.size() + n, 0);
        return at;
    }
    void U16(uint32_t at, uint32_t v) {
        m_b[at] = uint8_t(v);
        m_b[at + 1] = uint8_t(v >> 8);
    }
    void U32(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) m_b[at + uint32_t(i)] = uint8_t(v >> (8 * i));
    }
    // Copies the double's bits through memcpy and stores them low byte first.
    void F64(uint32_t at, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) m_b[at + uint32_t(i)] = uint8_t(bits >> (8 * i));
    }
    // Text cut to leave room for its NUL in a field of `field` bytes.
    void Text(uint32_t at, const std::string& s, size_t field) {
        // The NUL itself comes from Open's zero fill, not from this copy.
        std::memcpy(&m_b[at], s.data(), std::min(s.size(), field - 1));
    }
    // Copies without a terminator; used for block identifiers and the fixed ID text.
    void Chars(uint32_t at, const char* s) { std::memcpy(&m_b[at], s, std::strlen(s)); }
    std::vector<uint8_t>& Bytes() { return m_b; }

private:
    std::vector<uint8_t> m_b;
};

// A TX block is "TX", a 16-bit size, the text and a zero byte, so "time" takes 9 bytes. The
// returned offset is what the caller links to.
uint32_t AddTx(Blocks& b, const std::string& text) {
    const uint32_t at = b.Open(uint32_t(text.size()) + 5);
    b.Chars(at, "TX");
    b.U16(at + 2, uint32_t(text.size()) + 5);
    std::memcpy(&b.Bytes()[at + 4], text.data(), text.size());
    return at;
}

// Type 0 is linear, with params {offset, factor}. Types 1 and 2 are tables, with params holding
// interleaved raw/value pairs; type 1 interpolates and type 2 does not.
struct Conversion {
    int type = 0;
    std::vector<double> params;
};

// Codes above 4095 need a thirteenth bit.
int AnalogBits(const CChannel& ch) { return ch.steps == 1024 ? 10 : ch.steps > 4096 ? 13 : 12; }

// Maps 0–5 V onto codes 0..steps-1 (0.2 is 1/5). With 1024 steps, 2.5 V gives round(511.5) = 512.
// Steps below 1 count as 1, giving 0.
double VoltsToRaw(const CChannel& ch, double volts) {
    return std::round(double(std::max(ch.steps, 1) - 1) * volts * 0.2);
}

Conversion AnalogConversion(const CChannel& ch) {
    Conversion c;
    // A lookup table becomes a tabular conversion. A custom voltage range becomes a two-point
    // interpolated table. Anything else becomes a linear conversion over the full code span.
    if (ch.lookupTable && !ch.lookupTable->points.empty()) {
        std::vector<std::pair<double, double>> pts;
        for (const LookupPoint& p : ch.lookupTable->points) pts.emplace_back(VoltsToRaw(ch, p.volts), double(p.value));
        // Readers search the table by raw value: it must ascend.
        std::stable_sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // With one point per code every raw value has its own entry, so the non-interpolating kind
        // is chosen.
        c.type = int(pts.size()) == ch.steps ? 2 : 1;
        for (const auto& p : pts) c.params.push_back(p.first), c.params.push_back(p.second);
    } else if (ch.voltsLow != 0.0f || ch.voltsHigh != 5.0f) {
        c.type = 1;
        c.params = {VoltsToRaw(ch, ch.voltsLow), double(ch.rangeMin), VoltsToRaw(ch, ch.voltsHigh), double(ch.rangeMax)};
    } else {
        // For example, 4096 steps over 0..100 gives value = 0 + raw × 100/4095.
        const double span = double(ch.rangeMax) - double(ch.rangeMin);
        c.params = {double(ch.rangeMin), ch.steps > 1 ? span / double(ch.steps - 1) : 0.0};
    }
    return c;
}

// Lays out a CC block: unit in a 20-byte field at 22, type at 42, count at 44, then each parameter
// as a double from 46.
uint32_t AddCc(Blocks& b, const Conversion& c, const std::string& unit) {
    const uint32_t size = kCcHeadBytes + 8 * uint32_t(c.params.size());
    const uint32_t at = b.Open(size);
    b.Chars(at, "CC");
    b.U16(at + 2, size);
    b.Text(at + 22, unit, 20);
    b.U16(at + 42, uint32_t(c.type));
    // The tabular kinds count points, not numbers.
    b.U16(at + 44, uint32_t(c.type == 0 ? c.params.size() : c.params.size() / 2));
    for (size_t i = 0; i < c.params.size(); ++i) b.F64(at + 46 + 8 * uint32_t(i), c.params[i]);
    return at;
}

// firstBit is the channel's bit offset within a record, and bits its width.
struct MdfChannel {
    std::string name;
    std::string unit;
    int type = 0;       // 1 time
    int firstBit = 0;
    int bits = 0;
    Conversion conv;
};

// Yields exactly 10 and 8 characters, which the HD block copies without a terminator.
std::string DateText(const std::tm& t) { return FormatC("%02d:%02d:%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900); }
std::string TimeText(const std::tm& t) { return FormatC("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec); }

// Case-insensitive ".dat" suffix test; paths shorter than four characters never match.
bool EndsWithDat(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".dat";
}

// True for any existing entry, a folder included.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void ReportWriteFailure(const std::string& path) {
    // errno is saved before other calls can change it. When it is zero, the fixed can't-open text
    // is shown instead.
    const int e = errno;
    // Named as the user typed it: the whole text goes as Unicode.
    ShowUnicodeMessage(FillText(Cp1252ToUtf8(LoadString(kStrCouldNotWriteFile)),
                                {PathText(path), Cp1252ToUtf8(e ? std::strerror(e) : LoadString(kStrCantOpenFileSave))}));
}

} // namespace

std::vector<uint8_t> BuildMdfFile(const CLogDocument& doc, const SessionRecord& s, const MdfHeaderTexts& texts,
                                  std::time_t now) {
    // Takes every slot the document holds a channel for, with no visibility filter.
    std::vector<int> analog, bits;
    for (int i = 0; i < kAnalogChannelSlots; ++i)
        if (doc.Analog(i)) analog.push_back(i);
    for (int i = 0; i < kBitChannelSlots; ++i)
        if (doc.Bit(i)) bits.push_back(i);
    // Negative counts give no records; large ones stop at kMaxSessionSamples.
    const int count = std::max(0, std::min(int32_t(s.count), kMaxSessionSamples));
    // Bit channels are packed eight per byte, rounded up. Three analog and 10 bit channels give 4
    // + 6 + 2 = 12 bytes per record.
    const uint32_t bitBytes = uint32_t(bits.size() + 7) / 8;
    const uint32_t recordSize = 4 + 2 * uint32_t(analog.size()) + bitBytes;

    std::vector<MdfChannel> chans;
    // The time channel is the 32-bit index at bit 0, so index 100 reads as 8.192 s.
    chans.push_back({"time", "s", 1, 0, 32, {0, {0.0, kSamplePeriod}}});
    for (size_t k = 0; k < analog.size(); ++k) {
        const CChannel& ch = *doc.Analog(analog[k]);
        // Analog channel k sits in the 16-bit cell at bit 32 + 16k, of which AnalogBits bits are
        // declared.
        chans.push_back({ch.name, ch.unit, 0, int(32 + 16 * k), AnalogBits(ch), AnalogConversion(ch)});
    }
    for (size_t j = 0; j < bits.size(); ++j)
        chans.push_back({doc.Bit(bits[j])->name, "", 0, int(32 + 16 * analog.size() + j), 1, {0, {0.0, 1.0}}});

    Blocks b;
    // ID block: the identifier text, then byte order 0 (little-endian), float format 0 (IEEE) and
    // version 300.
    const uint32_t id = b.Open(kIdBytes);
    b.Chars(id, "MDF     3.00    QLZLogWr");
    b.U16(id + 24, 0);
    b.U16(id + 26, 0);
    b.U16(id + 28, 300);

    // HD links the first DG at 4 and the comment TX at 8, counts one DG at 16, and holds date,
    // time and four 32-byte texts.
    const uint32_t hd = b.Open(kHdBytes);
    b.Chars(hd, "HD");
    b.U16(hd + 2, kHdBytes);
    b.U16(hd + 16, 1);
    // A zero start time falls back to the single `now` that ExportMdf takes, so all files of one
    // export share it.
    std::time_t when = s.startTime ? std::time_t(s.startTime) : now;
    std::tm t{};
    localtime_r(&when, &t);
    std::memcpy(&b.Bytes()[hd + 18], DateText(t).data(), 10);
    std::memcpy(&b.Bytes()[hd + 28], TimeText(t).data(), 8);
    b.Text(hd + 36, texts.author, 32);
    b.Text(hd + 68, texts.department, 32);
    b.Text(hd + 100, texts.project, 32);
    b.Text(hd + 132, texts.vehicle, 32);
    if (!s.comment.empty()) b.U32(hd + 8, AddTx(b, s.comment));

    // DG links its CG at 8, points to the records at 16 and counts one CG at 20.
    const uint32_t dg = b.Open(kDgBytes);
    b.U32(hd + 4, dg);
    b.Chars(dg, "DG");
    b.U16(dg + 2, kDgBytes);
    b.U16(dg + 20, 1);
    // CG links the first CN at 8 and holds the channel count, record size and record count.
    const uint32_t cg = b.Open(kCgBytes);
    b.U32(dg + 8, cg);
    b.Chars(cg, "CG");
    b.U16(cg + 2, kCgBytes);
    b.U16(cg + 18, uint32_t(chans.size()));
    b.U16(cg + 20, recordSize);
    b.U32(cg + 22, uint32_t(count));

    // Each CN's next link at 4 points to the following CN; the last one stays zero.
    uint32_t prevCn = 0;
    for (const MdfChannel& c : chans) {
        const uint32_t cn = b.Open(kCnBytes);
        if (prevCn) b.U32(prevCn + 4, cn);
        else b.U32(cg + 8, cn);
        prevCn = cn;
        b.Chars(cn, "CN");
        b.U16(cn + 2, kCnBytes);
        // Type 1 marks the time channel as master.
        b.U16(cn + 24, uint32_t(c.type));
        b.Text(cn + 26, c.name, 32);
        b.U16(cn + 186, uint32_t(c.firstBit));
        b.U16(cn + 188, uint32_t(c.bits));
        b.F64(cn + 210, kSamplePeriod);
        // TX and CC are appended right after their CN and linked from it.
        b.U32(cn + 218, AddTx(b, c.name));
        b.U32(cn + 8, AddCc(b, c.conv, c.unit));
    }

    // Records follow all blocks and are zero-filled, so missing samples read as raw 0 with every
    // bit clear.
    const uint32_t data = b.Size();
    b.U32(dg + 16, data);
    std::vector<uint8_t>& out = b.Bytes();
    out.resize(size_t(data) + size_t(recordSize) * size_t(count), 0);
    uint8_t* rec = out.data() + data;
    // Channel by channel: each array is read as one stream.
    for (int n = 0; n < count; ++n) {
        // The sample index, low byte first, fills the record's first four bytes.
        uint8_t* r = rec + size_t(n) * recordSize;
        r[0] = uint8_t(n), r[1] = uint8_t(n >> 8), r[2] = uint8_t(n >> 16), r[3] = uint8_t(n >> 24);
    }
    for (size_t k = 0; k < analog.size(); ++k) {
        // A slot the session lacks keeps its zero cells.
        if (!s.HasSlot(analog[k])) continue;
        const RawArray& a = *s.raw[size_t(analog[k])];
        // Keeps only the declared bits; 12 bits gives 0x0FFF.
        const uint16_t mask = uint16_t((1u << chans[k + 1].bits) - 1u);
        // A shorter array leaves its later cells at zero.
        const int n1 = std::min(count, int(a.size()));
        uint8_t* r = rec + 4 + 2 * k;
        for (int n = 0; n < n1; ++n, r += recordSize) {
            const uint16_t v = uint16_t(a[size_t(n)]) & mask;
            r[0] = uint8_t(v);
            r[1] = uint8_t(v >> 8);
        }
    }
    if (!bits.empty()) {
        // Record bit j comes from the bit of the slot bits[j] in that sample's word. Samples
        // beyond bitMasks stay clear.
        for (int n = 0; n < count && size_t(n) < s.bitMasks.size(); ++n) {
            const uint32_t word = s.bitMasks[size_t(n)];
            uint8_t* r = rec + size_t(n) * recordSize + 4 + 2 * analog.size();
            for (size_t j = 0; j < bits.size(); ++j)
                if ((word >> bits[j]) & 1u) r[j / 8] |= uint8_t(1u << (j % 8));
        }
    }
    return std::move(out);
}

std::string MakeSessionFileName(const std::string& base, const SessionRecord* s) {
    if (!s) return base;
    std::string name = GetSessionName(s);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("/\\:*?\"<>|", c)) c = '_';
    // "." and ".." would name a folder, not a file.
    if (name.empty() || name == "." || name == "..") name = FormatC("%s %d", LoadString(kStrSession).c_str(), GetSessionIndex(s) + 1);
    // The session's name is record text; the file's name spells it as the file system does.
    return base + "-" + FileNameOfText(name);
}

// Returns 0 on success and 1 on a failure or a cancel. A single session goes to path exactly as
// given; otherwise each session gets its own .dat file.
int ExportMdf(const CLogDocument& doc, const std::string& path, const SessionRecord* only, const MdfHeaderTexts& texts,
              const AskReplace& ask, FileProgress* progress) {
    const std::time_t now = std::time(nullptr);
    auto write = [&](const SessionRecord& s, const std::string& file) {
        const std::vector<uint8_t> bytes = BuildMdfFile(doc, s, texts, now);
        const SafeWriteResult r = WriteReplacing(file, [&](TqFile& f) { return f.write(bytes.data(), bytes.size()); });
        if (r != SafeWriteResult::Ok) ReportWriteFailure(file);
        return r == SafeWriteResult::Ok;
    };
    if (only) return write(*only, path) ? 0 : 1;

    // "log.DAT" becomes "log", so a session named Run goes to "log-Run.dat".
    const std::string base = EndsWithDat(path) ? path.substr(0, path.size() - 4) : path;
    std::vector<const SessionRecord*> sessions;
    for (const SessionRecord* s = doc.sessions; s; s = s->next) sessions.push_back(s);
    if (progress) progress->Prepare(int(sessions.size()), true, false);
    std::set<std::string> used;
    bool yesToAll = false;
    for (size_t k = 0; k < sessions.size(); ++k) {
        const std::string stem = MakeSessionFileName(base, sessions[k]);
        std::string file = stem + ".dat";
        // Two sessions of one name must not land in one file.
        for (int i = 2; used.count(file); ++i) file = FormatC("%s-%d.dat", stem.c_str(), i);
        used.insert(file);
        // No skips the session but keeps its name reserved. Cancel returns 1, and files already
        // written stay.
        if (!yesToAll && ask && Exists(file)) {
            const ReplaceAnswer a = ask(file);
            if (a == ReplaceAnswer::Cancel) return 1;
            if (a == ReplaceAnswer::No) continue;
            yesToAll = a == ReplaceAnswer::YesToAll;
        }
        // Shows the session as 1-based, with k sessions already done.
        if (progress) progress->SetSession(int(k + 1)), progress->SetProgress(int(k));
        // The first failed write stops the remaining sessions.
        if (!write(*sessions[k], file)) return 1;
    }
    return 0;
}

} // namespace tq
