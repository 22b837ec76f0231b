#pragma once
// One gauge of a gauge set: what it shows, where it sits on the panel and how
// it looks. The record is stored byte for byte in log files ('metr' chunk) and
// dashboard templates, so its layout is fixed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "znx/records.h"

namespace tq::dash {

enum GaugeKind : int32_t {
    kGaugeEmpty = 0,
    kGaugeDial = 1,
    kGaugeVertBar = 2,
    kGaugeDigital = 3,
    kGaugeHorzBar = 4,
    kGaugePolar = 5,
    kGaugeMultiBar = 6,
    kGaugeLight = 7
};

enum MarkType : int32_t { kMarkNone = 0, kMarkAt = 1, kMarkRedline = 2 };
// A light gauge reads the mark type as its switching direction.
constexpr int32_t kMarkAboveForLight = 1, kMarkBelowForLight = 2;

struct GaugeDefinition {
    uint32_t size;        // 200 in every record we write; the first record's value is the stride
    int32_t kind;         // GaugeKind; unknown values are shown as a dial
    int32_t zOrder;       // stacking position, 0 lowest; -1 until added
    float width;          // fraction of the panel's width
    float height;         // fraction of the panel's height
    float centreX;        // -1 .. +1 across the panel
    float centreY;
    int32_t markType;     // MarkType; light gauge: 1 on above, 2 on below the threshold
    float mark;           // mark, redline start or light threshold
    float redlineEnd;
    char channel[64];     // NUL-terminated channel name
    int32_t member;       // 1: second channel of a polar pair or a further multi-bar channel
    uint32_t lightColour; // 0x00BBGGRR
    int32_t channelSlot;  // slot when the record was made: analog, or 64 + bit slot for a lamp
    int32_t barFromZero;  // bars start at zero; light gauge: blink while on
    int32_t id;           // shared by every record of one group; creation time in seconds
    uint32_t reserved;
    char unit[64];
    float rangeLow;
    float rangeHigh;
};
static_assert(sizeof(GaugeDefinition) == 200, "GaugeDefinition is 200 bytes");
static_assert(offsetof(GaugeDefinition, kind) == 4 && offsetof(GaugeDefinition, redlineEnd) == 36 &&
                  offsetof(GaugeDefinition, channel) == 40 && offsetof(GaugeDefinition, member) == 104 &&
                  offsetof(GaugeDefinition, lightColour) == 108 && offsetof(GaugeDefinition, id) == 120 &&
                  offsetof(GaugeDefinition, unit) == 128 && offsetof(GaugeDefinition, rangeLow) == 192 &&
                  offsetof(GaugeDefinition, rangeHigh) == 196,
              "GaugeDefinition layout");

// A light gauge stores its width and height this many times its panel fraction.
constexpr float kLightSizeFactor = 4.7f;

constexpr int kMaxDefinitions = 128;
constexpr int kMaxGaugeWindows = 32;
constexpr uint32_t kDefinitionBytes = 200;
// A record shorter than kind..channel name cannot describe a gauge.
constexpr uint32_t kMinDefinitionStride = 40;

GaugeDefinition EmptyDefinition();

// The nine words from kind to redline end, shared with a channel's own gauge block.
znx::GaugeBlock BlockOf(const GaugeDefinition& d);
void SetBlock(GaugeDefinition& d, const znx::GaugeBlock& b);

void SetName(char (&dst)[64], const char* src);

// 200 bytes, little-endian, field by field.
void EncodeDefinition(const GaugeDefinition& d, uint8_t* out);
// Reads `n` (<= 200) bytes of a record; the rest stays zero; names are terminated.
GaugeDefinition DecodeDefinition(const uint8_t* in, size_t n);

// Stored gauge block: u32 count, then count records of 200 bytes.
std::vector<uint8_t> EncodeGaugeBlock(const GaugeDefinition* defs, int count);

// Reads a stored block into `table` (kMaxDefinitions records, cleared first).
// The first record's size word is the stride of all records; a stride below
// kMinDefinitionStride refuses the block. The count is limited to 128 and to
// the records the block holds. Returns the records read, or -1 when refused.
int DecodeGaugeBlock(const uint8_t* data, size_t size, GaugeDefinition* table);

} // namespace tq::dash
