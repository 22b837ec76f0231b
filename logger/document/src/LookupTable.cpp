/*
 * Converts a channel's lookup table between its stored byte block and a LookupTable: a
 * little-endian point count and channel id, then one value/volts float pair per point. FromBytes
 * returns null for a count that is negative, above kMaxPoints or longer than the bytes given.
 * ToBytes appends kSpareBytes zeros after the points, and SameAs compares point floats byte by
 * byte.
 */
#include "document/LookupTable.h"

#include "platform/ByteCodec.h"

#include <cstring>

namespace tq {

std::unique_ptr<LookupTable> LookupTable::FromBytes(const void* data, size_t size) {
    ByteReader r(data, size);
    const int32_t count = r.i32le();
    const int32_t channelId = r.i32le();
    // Each point takes 8 bytes, so count 3 needs 24 bytes after the 8-byte head; checking before
    // the resize stops a large count in a short block from allocating points it cannot fill.
    if (!r.ok() || count < 0 || count > kMaxPoints || size_t(count) * 8 > r.remaining())
        return nullptr;
    auto table = std::make_unique<LookupTable>();
    table->channelId = channelId;
    table->points.resize(size_t(count));
    for (LookupPoint& p : table->points) {
        p.value = r.f32le();
        p.volts = r.f32le();
    }
    return table;
}

std::vector<uint8_t> LookupTable::ToBytes() const {
    ByteWriter w;
    w.i32le(pointCount());
    w.i32le(channelId);
    for (const LookupPoint& p : points) {
        w.f32le(p.value);
        w.f32le(p.volts);
    }
    // FromBytes never reads these spare zeros; it checks only that the points' bytes are present.
    w.zeros(kSpareBytes);
    return std::move(w.buffer());
}

bool LookupTable::SameAs(const LookupTable& other) const {
    if (points.size() != other.points.size() || channelId != other.channelId) return false;
    // Byte comparison, as the stored block is compared: -0.0 and 0.0 differ, NaN equals itself.
    for (size_t i = 0; i < points.size(); ++i) {
        if (std::memcmp(&points[i].value, &other.points[i].value, 4) != 0 ||
            std::memcmp(&points[i].volts, &other.points[i].volts, 4) != 0)
            return false;
    }
    return true;
}

} // namespace tq
