/*
 * Converts gauge definitions between the in-memory struct, a channel's compact placement block and
 * the little-endian byte block that stores a whole gauge table. The block holds a 32-bit record
 * count followed by fixed-size records. On decode the first record's size field serves as the
 * stride, so records longer or shorter than this build's record size can still be read: short ones
 * are padded with zeros, and extra bytes are skipped.
 */
#include "dashboard/GaugeDefinition.h"

#include <cstring>

#include "platform/ByteCodec.h"

namespace tq::dash {

GaugeDefinition EmptyDefinition() {
    GaugeDefinition d;
    // Clears every field and any padding, so a fresh record holds no stale bytes.
    std::memset(&d, 0, sizeof d);
    return d;
}

znx::GaugeBlock BlockOf(const GaugeDefinition& d) {
    return {d.kind, d.zOrder, d.width, d.height, d.centreX, d.centreY, d.markType, d.mark, d.redlineEnd};
}

void SetBlock(GaugeDefinition& d, const znx::GaugeBlock& b) {
    d.kind = b.kind;
    d.zOrder = b.zOrder;
    d.width = b.width;
    d.height = b.height;
    d.centreX = b.centreX;
    d.centreY = b.centreY;
    d.markType = b.markType;
    // The block's limit1 and limit2 carry the mark and the redline end.
    d.mark = b.limit1;
    d.redlineEnd = b.limit2;
}

void SetName(char (&dst)[64], const char* src) {
    std::memset(dst, 0, sizeof dst);
    // Copies at most 63 characters so the last byte stays zero; a null source leaves an empty
    // name.
    if (src) std::strncpy(dst, src, sizeof dst - 1);
}

void EncodeDefinition(const GaugeDefinition& d, uint8_t* out) {
    tq::ByteWriter w;
    w.u32le(d.size);
    w.i32le(d.kind);
    w.i32le(d.zOrder);
    w.f32le(d.width);
    w.f32le(d.height);
    w.f32le(d.centreX);
    w.f32le(d.centreY);
    w.i32le(d.markType);
    w.f32le(d.mark);
    w.f32le(d.redlineEnd);
    w.bytes(d.channel, sizeof d.channel);
    w.i32le(d.member);
    w.u32le(d.lightColour);
    w.i32le(d.channelSlot);
    w.i32le(d.barFromZero);
    w.i32le(d.id);
    w.u32le(d.reserved);
    w.bytes(d.unit, sizeof d.unit);
    w.f32le(d.rangeLow);
    w.f32le(d.rangeHigh);
    // Only the first kDefinitionBytes written are copied, so out must have room for exactly that
    // many.
    std::memcpy(out, w.buffer().data(), kDefinitionBytes);
}

GaugeDefinition DecodeDefinition(const uint8_t* in, size_t n) {
    uint8_t full[kDefinitionBytes] = {};
    // A stride shorter than the record leaves the missing tail zero; a longer stride is cut to the
    // record size.
    std::memcpy(full, in, n < kDefinitionBytes ? n : kDefinitionBytes);
    tq::ByteReader r(full, sizeof full);
    GaugeDefinition d = EmptyDefinition();
    d.size = r.u32le();
    d.kind = r.i32le();
    d.zOrder = r.i32le();
    d.width = r.f32le();
    d.height = r.f32le();
    d.centreX = r.f32le();
    d.centreY = r.f32le();
    d.markType = r.i32le();
    d.mark = r.f32le();
    d.redlineEnd = r.f32le();
    r.bytes(d.channel, sizeof d.channel);
    d.member = r.i32le();
    d.lightColour = r.u32le();
    d.channelSlot = r.i32le();
    d.barFromZero = r.i32le();
    d.id = r.i32le();
    d.reserved = r.u32le();
    r.bytes(d.unit, sizeof d.unit);
    d.rangeLow = r.f32le();
    d.rangeHigh = r.f32le();
    // Forces termination even when a stored name fills all 64 bytes.
    d.channel[63] = 0;
    d.unit[63] = 0;
    return d;
}

std::vector<uint8_t> EncodeGaugeBlock(const GaugeDefinition* defs, int count) {
    // The layout is a 4-byte count followed by count records of kDefinitionBytes each. Every
    // record's size field is rewritten to that length, which is the stride the decoder reads back;
    // 3 records take 4 + 3 × kDefinitionBytes bytes.
    std::vector<uint8_t> out(4 + size_t(count) * kDefinitionBytes);
    tq::StoreLE32(out.data(), uint32_t(count));
    for (int i = 0; i < count; ++i) {
        GaugeDefinition d = defs[i];
        d.size = kDefinitionBytes;
        EncodeDefinition(d, out.data() + 4 + size_t(i) * kDefinitionBytes);
    }
    return out;
}

int DecodeGaugeBlock(const uint8_t* data, size_t size, GaugeDefinition* table) {
    // The whole table is cleared before any check, so a failed or empty decode still leaves
    // kMaxDefinitions empty records.
    for (int i = 0; i < kMaxDefinitions; ++i) table[i] = EmptyDefinition();
    if (!data || size < 4) return -1;
    uint32_t count = tq::LoadLE32(data);
    // A zero count is valid in a 4-byte block; only a non-zero count needs the stride word after
    // it.
    if (count == 0) return 0;
    if (size < 8) return -1;
    uint32_t stride = tq::LoadLE32(data + 4);
    if (stride < kMinDefinitionStride) return -1;
    // The count is cut to the whole records that fit and then to the table size; 10 records
    // claimed with room for 7 decode and return 7.
    uint32_t fits = uint32_t((size - 4) / stride);
    if (count > fits) count = fits;
    if (count > uint32_t(kMaxDefinitions)) count = kMaxDefinitions;
    for (uint32_t i = 0; i < count; ++i) {
        table[i] = DecodeDefinition(data + 4 + size_t(i) * stride, stride);
        // Decoded records carry this build's size whatever stride they came in with.
        table[i].size = kDefinitionBytes;
    }
    return int(count);
}

} // namespace tq::dash
