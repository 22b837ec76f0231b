#pragma once
// What the chain itself reports for one of its inputs: the device's serial
// number and type, the accessory byte of its entry and the input's
// mode/range byte, raw as the chain gave them. Kept beside each stored
// record ("LogChainSource_%02d") so a later chain can tell whether it is
// still the same device input, set up the same way on the device.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace znx {

struct InputSource {
    uint32_t serial = 0;
    uint8_t type = 255;
    uint8_t accessory = 255;
    uint8_t mode = 255;
    // kSerialCounts: no other device of the type in its chain had the serial,
    // so the serial tells the device apart wherever it sits.
    uint8_t flags = 0;
};
static_assert(sizeof(InputSource) == 8, "InputSource is 8 bytes");
static_assert(offsetof(InputSource, type) == 4 && offsetof(InputSource, flags) == 7, "InputSource layout");

constexpr uint8_t kSerialCounts = 0x01;
constexpr size_t kInputSourceBytes = 8;

inline bool SerialCounts(const InputSource& s) { return (s.flags & kSerialCounts) != 0; }

// The device's kind, accessory and the input's mode as the chain reports
// them; which device it is, is the match's business.
inline bool SameReport(const InputSource& a, const InputSource& b)
{
    return a.type == b.type && a.accessory == b.accessory && a.mode == b.mode;
}

} // namespace znx
