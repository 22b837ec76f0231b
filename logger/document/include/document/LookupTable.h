#pragma once
// A voltage lookup table of one input: points {value, volts} in ascending
// volts. Its stored form is one block: int32 point count, int32 channel id,
// the points, and 8 spare bytes (point count x 8 + 16 bytes in all).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tq {

struct LookupPoint {
    float value = 0.0f;
    float volts = 0.0f;
};

struct LookupTable {
    // Tables come from 1024 codes of a 10-bit input; a block claiming more is corrupt.
    static constexpr int32_t kMaxPoints = 1024;
    static constexpr size_t kHeadBytes = 8;
    static constexpr size_t kSpareBytes = 8;

    int32_t channelId = 0;
    std::vector<LookupPoint> points;

    int32_t pointCount() const { return int32_t(points.size()); }
    // Bytes of the stored block: points x 8 + 16.
    size_t BlockSize() const { return points.size() * 8 + kHeadBytes + kSpareBytes; }

    // Reads a block; none when the count is negative, above kMaxPoints or
    // claims more points than the bytes hold. The spare bytes may be absent.
    static std::unique_ptr<LookupTable> FromBytes(const void* data, size_t size);
    std::vector<uint8_t> ToBytes() const;

    // Compares what the stored comparison covers: count, channel id and points.
    bool SameAs(const LookupTable& other) const;
};

} // namespace tq
