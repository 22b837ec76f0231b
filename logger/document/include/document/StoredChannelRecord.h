#pragma once
// The older 8416-byte channel record of the legacy meter key ("Input %d")
// and of the older log file. Only the fields the logger reads are kept; the
// rest of the record is written back as zeros.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tq {

struct StoredChannelRecord {
    static constexpr size_t kSize = 8416;
    static constexpr size_t kChartAxisBytes = 32;

    int32_t inputNumber = 0;     // 0: becomes the channel id; low byte the device input
    std::string name;            // 8, 64 bytes
    std::string unit;            // 72, 64 bytes
    int32_t inUse = 0;           // 136: legacy log file: a channel exists when nonzero
    int32_t mustBeZero = 0;      // 140: legacy log file takes the channel only when 0
    uint8_t showAsAfr = 0;       // 152: 1 = mixture channel shown as AFR
    uint8_t afrTimes10 = 0;      // 153: air/fuel multiplier x 10 (legacy log file, first record)
    int32_t mixture = 0;         // 156: nonzero = the mixture channel
    float rangeMin = 0.0f;       // 160
    float rangeMax = 0.0f;       // 164
    uint8_t gaugeMarkType = 0;   // 8360
    float gaugeLimit1 = 0.0f;    // 8364
    float gaugeLimit2 = 0.0f;    // 8368
    uint32_t lookupWord = 0;     // 8372: table present (registry) / its file offset (legacy log)
    float tableParam1 = 0.0f;    // 8376
    uint32_t tableParam2 = 0;    // 8380
    uint8_t chartAxis[kChartAxisBytes] = {}; // 8384: 3-D chart axis record (legacy log file)

    // Reads the first 8416 bytes; none when fewer are present.
    static std::optional<StoredChannelRecord> Parse(const void* data, size_t size);
    std::vector<uint8_t> Serialize() const;
};

} // namespace tq
