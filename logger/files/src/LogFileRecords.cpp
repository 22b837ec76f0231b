// Field-by-field codecs of the session headers of log files.
#include "files/LogFile.h"

#include "platform/ByteCodec.h"

#include <algorithm>
#include <cstring>

namespace tq {

// Fields go out little-endian in exactly the order Decode reads them back, and the first kSize
// bytes of the buffer are copied to out, so out must have room for kSize bytes and both methods
// must change together.
void SessionFileHeader::Encode(uint8_t* out) const {
    ByteWriter w;
    w.buffer().reserve(kSize);
    w.u32le(size);
    w.u32le(next);
    w.bytes(zero8, sizeof zero8);
    w.f64le(firstSample);
    w.f64le(length);
    w.f64le(displayed);
    w.f64le(viewStart);
    w.u32le(viewScale);
    w.u32le(startTime);
    w.u32le(skipFlags);
    w.u32le(flagsOffset);
    w.u32le(zero80[0]);
    w.u32le(zero80[1]);
    w.u32le(skipNotes);
    w.u32le(notesOffset);
    w.bytes(name, sizeof name);
    w.u32le(commentOffset);
    w.u32le(chartMask);
    w.u32le(lastWord);
    w.u32le(bitPeriod);
    w.u32le(bitsOffset);
    w.u32le(descriptorCount);
    w.u32le(zero184[0]);
    w.u32le(zero184[1]);
    // Each descriptor takes 48 bytes: four 32-bit words, three doubles, then two more words,
    // written in array order.
    for (const SessionChannelDescriptor& d : channels) {
        w.u32le(d.dataType);
        w.u32le(d.ten);
        w.u32le(d.period);
        w.u32le(d.zero12);
        w.f64le(d.smoothingSeconds);
        w.f64le(d.scale);
        w.f64le(d.offset);
        w.u32le(d.dataOffset);
        w.u32le(d.zero44);
    }
    std::memcpy(out, w.buffer().data(), kSize);
}

// The reader walks the same fields in the same order as Encode, so in must point to at least kSize
// readable bytes.
SessionFileHeader SessionFileHeader::Decode(const uint8_t* in) {
    ByteReader r(in, kSize);
    SessionFileHeader h;
    h.size = r.u32le();
    h.next = r.u32le();
    r.bytes(h.zero8, sizeof h.zero8);
    h.firstSample = r.f64le();
    h.length = r.f64le();
    h.displayed = r.f64le();
    h.viewStart = r.f64le();
    h.viewScale = r.u32le();
    h.startTime = r.u32le();
    h.skipFlags = r.u32le();
    h.flagsOffset = r.u32le();
    h.zero80[0] = r.u32le();
    h.zero80[1] = r.u32le();
    h.skipNotes = r.u32le();
    h.notesOffset = r.u32le();
    r.bytes(h.name, sizeof h.name);
    // Ending the name with a NUL means a name that fills the field keeps one character less
    // instead of running past the array.
    h.name[sizeof h.name - 1] = 0;
    h.commentOffset = r.u32le();
    h.chartMask = r.u32le();
    h.lastWord = r.u32le();
    h.bitPeriod = r.u32le();
    h.bitsOffset = r.u32le();
    h.descriptorCount = r.u32le();
    h.zero184[0] = r.u32le();
    h.zero184[1] = r.u32le();
    for (SessionChannelDescriptor& d : h.channels) {
        d.dataType = r.u32le();
        d.ten = r.u32le();
        d.period = r.u32le();
        d.zero12 = r.u32le();
        d.smoothingSeconds = r.f64le();
        d.scale = r.f64le();
        d.offset = r.f64le();
        d.dataOffset = r.u32le();
        d.zero44 = r.u32le();
    }
    return h;
}

// This follows the same scheme as the session header, but counts are whole samples, smoothing is
// one byte per slot, and each slot has a bare data offset.
void LegacySessionHeader::Encode(uint8_t* out) const {
    ByteWriter w;
    w.buffer().reserve(kSize);
    w.u32le(next);
    w.bytes(zero4, sizeof zero4);
    w.i32le(firstSample);
    w.i32le(count);
    w.i32le(displayed);
    w.u32le(startTime);
    w.u32le(flagsOffset);
    w.bytes(smoothing, sizeof smoothing);
    for (uint32_t o : dataOffset) w.u32le(o);
    w.u32le(notesOffset);
    w.bytes(name, sizeof name);
    w.u32le(commentOffset);
    w.u32le(chartMask);
    w.u32le(zero276);
    std::memcpy(out, w.buffer().data(), kSize);
}

LegacySessionHeader LegacySessionHeader::Decode(const uint8_t* in) {
    ByteReader r(in, kSize);
    LegacySessionHeader h;
    h.next = r.u32le();
    r.bytes(h.zero4, sizeof h.zero4);
    h.firstSample = r.i32le();
    h.count = r.i32le();
    h.displayed = r.i32le();
    h.startTime = r.u32le();
    h.flagsOffset = r.u32le();
    r.bytes(h.smoothing, sizeof h.smoothing);
    for (uint32_t& o : h.dataOffset) o = r.u32le();
    h.notesOffset = r.u32le();
    r.bytes(h.name, sizeof h.name);
    h.name[sizeof h.name - 1] = 0;
    h.commentOffset = r.u32le();
    h.chartMask = r.u32le();
    h.zero276 = r.u32le();
    return h;
}

// Returns the byte size of one slot's data, which is the per-sample width times a sample count
// taken from the header's length. It returns 0 for a slot outside 0 to 63, an unknown type, a zero
// period or no samples, and caps the result at UINT32_MAX.
uint32_t ChannelDataSize(int slot, const SessionFileHeader& header) {
    if (slot < 0 || slot >= 64) return 0;
    const SessionChannelDescriptor& d = header.channels[slot];
    uint64_t perSample;
    switch (d.dataType) {
    case 1: perSample = 1; break;
    case 2: perSample = 2; break;
    case 3:
    case 4: perSample = 4; break;
    case 5: perSample = 8; break;
    // For type 6, the width of each sample comes from the ten field.
    case 6: perSample = d.ten; break;
    // For type 7, the size is period times ten regardless of the session length, widened to 64
    // bits so the product cannot wrap before the cap.
    case 7: return uint32_t(std::min<uint64_t>(uint64_t(d.period) * d.ten, UINT32_MAX));
    default: return 0;
    }
    if (d.period == 0) return 0;
    // Samples from the stored seconds: exact for every count the program
    // writes, where length x 1e6 / period in floating point can fall short.
    int n = SecondsToSamples(header.length * (double(kSamplePeriodMicros) / double(d.period)));
    // As an example, a period of twice kSamplePeriodMicros passes half the length in seconds, and
    // type 2 then takes 2 bytes for each sample found.
    if (n <= 0) return 0;
    return uint32_t(std::min<uint64_t>(uint64_t(n) * perSample, UINT32_MAX));
}

} // namespace tq
