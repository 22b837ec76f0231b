/*
 * Reads and writes the fixed-size stored channel record. Its fields sit at fixed little-endian
 * offsets with reserved gaps, which Parse skips with seek and Serialize fills with zeros, so the
 * two layouts must change together. Parse needs at least kSize bytes and reads only the first
 * kSize of them.
 */
#include "document/StoredChannelRecord.h"

#include "platform/ByteCodec.h"

#include <cstring>

namespace tq {

std::optional<StoredChannelRecord> StoredChannelRecord::Parse(const void* data, size_t size) {
    if (!data || size < kSize) return std::nullopt;
    ByteReader r(data, kSize);
    StoredChannelRecord s;
    s.inputNumber = r.i32le();
    r.seek(8);
    s.name = r.fixedString(64);
    s.unit = r.fixedString(64);
    s.inUse = r.i32le();
    s.mustBeZero = r.i32le();
    r.seek(152);
    s.showAsAfr = r.u8();
    s.afrTimes10 = r.u8();
    r.seek(156);
    s.mixture = r.i32le();
    s.rangeMin = r.f32le();
    s.rangeMax = r.f32le();
    r.seek(8360);
    s.gaugeMarkType = r.u8();
    r.seek(8364);
    s.gaugeLimit1 = r.f32le();
    s.gaugeLimit2 = r.f32le();
    s.lookupWord = r.u32le();
    s.tableParam1 = r.f32le();
    s.tableParam2 = r.u32le();
    r.bytes(s.chartAxis, kChartAxisBytes);
    if (!r.ok()) return std::nullopt;
    return s;
}

std::vector<uint8_t> StoredChannelRecord::Serialize() const {
    ByteWriter w;
    w.i32le(inputNumber);
    // Mirrors Parse: four zeros put the name at offset 8, where r.seek(8) expects it.
    w.zeros(4);
    w.fixedString(name, 64);
    w.fixedString(unit, 64);
    w.i32le(inUse);
    w.i32le(mustBeZero);
    w.zeros(8);
    w.u8(showAsAfr);
    w.u8(afrTimes10);
    w.zeros(2);
    w.i32le(mixture);
    w.f32le(rangeMin);
    w.f32le(rangeMax);
    // Pads from offset 168, the end of rangeMax (156 + 3 × 4), up to the gauge mark type at 8360.
    w.zeros(8360 - 168);
    w.u8(gaugeMarkType);
    w.zeros(3);
    w.f32le(gaugeLimit1);
    w.f32le(gaugeLimit2);
    w.u32le(lookupWord);
    w.f32le(tableParam1);
    w.u32le(tableParam2);
    w.bytes(chartAxis, kChartAxisBytes);
    return std::move(w.buffer());
}

} // namespace tq
