#pragma once
// Records that cross between the logger, the device-chain library, the
// programmer and the virtual device bridge. Their byte layouts are an
// exchange format shared with devices and stored files: every offset is
// fixed, little-endian, and checked below. The address words of a channel
// description are flags (0/1) here, never pointers, so the same bytes mean
// the same thing in 32- and 64-bit processes and on disk.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/ByteCodec.h"

namespace znx {

// ---------------------------------------------------------------- frames

enum SlotStatus : uint8_t {
    kStatusLambda = 0,        // value: lambda = 0.5 + value / 1000
    kStatusOxygen = 1,        // value: O2 percent × 10
    kStatusCalibrating = 2,
    kStatusCalRequest = 3,
    kStatusWarmup = 4,        // value: percent × 10
    kStatusHeaterCal = 5,     // value: counter
    kStatusError = 6,         // value: error code
    kStatusPlain = 9,         // value: raw code of the channel (bit inputs: state)
    kStatusNoData = 10,
    kStatusRepeatedMark = 0x80 // set on a value the source repeated (0x89)
};

constexpr int kAnalogSlots = 64;
constexpr int kBitSlots = 32;
constexpr int kBitSlotBase = 64;   // slot 64 + j carries bit input j
constexpr int kFrameSlots = 128;   // slots 96-127 are never used

struct SampleSlot {
    uint8_t status;   // SlotStatus in the low seven bits, 0x80 = repeated
    uint8_t spare;
    int16_t value;
    int32_t state;    // bit inputs: nonzero = on
};
static_assert(sizeof(SampleSlot) == 8, "SampleSlot is 8 bytes");
static_assert(offsetof(SampleSlot, value) == 2 && offsetof(SampleSlot, state) == 4, "SampleSlot layout");

struct SampleFrame {
    int32_t afrTimes10;    // stoichiometric multiplier × 10; 0 none sent; -1 none found yet
    float auxReading;      // carried with the mixture word; -1.0 none
    int32_t channelCount;  // slots the source filled (0 = not told)
    int32_t reserved;      // nonzero: the recording window checks slot 0's device status
    SampleSlot slots[kFrameSlots];
};
static_assert(sizeof(SampleFrame) == 1040, "SampleFrame is 1040 bytes");
static_assert(offsetof(SampleFrame, auxReading) == 4 && offsetof(SampleFrame, channelCount) == 8 &&
              offsetof(SampleFrame, reserved) == 12 && offsetof(SampleFrame, slots) == 16,
              "SampleFrame layout");

constexpr size_t kSampleFrameBytes = 1040;

inline void EncodeSampleFrame(const SampleFrame& f, tq::ByteWriter& w) {
    w.i32le(f.afrTimes10);
    w.f32le(f.auxReading);
    w.i32le(f.channelCount);
    w.i32le(f.reserved);
    for (const SampleSlot& s : f.slots) {
        w.u8(s.status);
        w.u8(s.spare);
        w.i16le(s.value);
        w.i32le(s.state);
    }
}

// Reads 1040 bytes; false (and a zeroed frame) when fewer are there.
inline bool DecodeSampleFrame(tq::ByteReader& r, SampleFrame& f) {
    std::memset(&f, 0, sizeof f);
    if (r.remaining() < kSampleFrameBytes) {
        r.skip(r.remaining() + 1);  // mark the reader failed
        return false;
    }
    f.afrTimes10 = r.i32le();
    f.auxReading = r.f32le();
    f.channelCount = r.i32le();
    f.reserved = r.i32le();
    for (SampleSlot& s : f.slots) {
        s.status = r.u8();
        s.spare = r.u8();
        s.value = r.i16le();
        s.state = r.i32le();
    }
    return r.ok();
}

// ---------------------------------------------------------- descriptions

enum ChannelKind : int32_t {
    kKindLambda = 0,
    kKindAfr = 1,
    kKindVoltage = 2,
    kKindBit = 252,
    kKindMath = 253,
    kKindComputed = 254,
    kKindUnused = 255
};

// The nine words of a channel's own gauge: kind to redline end.
struct GaugeBlock {
    int32_t kind;      // 0 none, 1 dial, ...
    int32_t zOrder;    // -1 none
    float width;
    float height;
    float centreX;
    float centreY;
    int32_t markType;
    float limit1;
    float limit2;
};
static_assert(sizeof(GaugeBlock) == 36, "GaugeBlock is nine words");

struct InputDescription {
    int32_t configured;    // 0 = as a device reports it; nonzero = configured by a program
    int32_t sourceTag;     // carried unchanged; -1 program-made, 65536 default set
    int32_t id;            // slot: 0-63 analog, 0-31 bit channels
    char name[64];
    char unit[48];
    char deviceName[9];
    uint8_t deviceType;    // 255 none
    uint8_t zero134[2];
    int32_t kind;          // ChannelKind
    uint8_t deviceInput;
    uint8_t zero141[3];
    float stoichRatio;
    uint8_t accessory;     // 255 none
    uint8_t modeRange;     // mode in the high nibble, range in the low; 255 none
    uint8_t color[3];      // R, G, B
    uint8_t zero153[3];
    float rangeMin;
    float rangeMax;
    int32_t steps;
    uint32_t hasLookupTable;  // flag: a lookup table travels with the record
    float tableParam1;
    uint32_t tableParam2;
    float voltsLow;
    float voltsHigh;
    uint32_t hasFormula;      // flag: a terminated formula text travels with the record
    GaugeBlock gauge;
    int32_t order;
};
static_assert(sizeof(InputDescription) == 232, "InputDescription is 232 bytes");
static_assert(offsetof(InputDescription, name) == 12 && offsetof(InputDescription, unit) == 76 &&
              offsetof(InputDescription, deviceName) == 124 && offsetof(InputDescription, deviceType) == 133 &&
              offsetof(InputDescription, kind) == 136 && offsetof(InputDescription, deviceInput) == 140 &&
              offsetof(InputDescription, stoichRatio) == 144 && offsetof(InputDescription, accessory) == 148 &&
              offsetof(InputDescription, modeRange) == 149 && offsetof(InputDescription, color) == 150 &&
              offsetof(InputDescription, rangeMin) == 156 && offsetof(InputDescription, rangeMax) == 160 &&
              offsetof(InputDescription, steps) == 164 && offsetof(InputDescription, hasLookupTable) == 168 &&
              offsetof(InputDescription, tableParam1) == 172 && offsetof(InputDescription, tableParam2) == 176 &&
              offsetof(InputDescription, voltsLow) == 180 && offsetof(InputDescription, voltsHigh) == 184 &&
              offsetof(InputDescription, hasFormula) == 188 && offsetof(InputDescription, gauge) == 192 &&
              offsetof(InputDescription, order) == 228,
              "InputDescription layout");

constexpr size_t kInputDescriptionBytes = 232;

// Copies a text into a fixed field, cut so the field always ends in NUL.
template <size_t N>
inline void SetFixedText(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    if (!text) return;
    size_t len = std::strlen(text);
    if (len > N - 1) len = N - 1;
    std::memcpy(field, text, len);
}

// The text of a fixed field up to its first NUL, never beyond the field.
template <size_t N>
inline size_t FixedTextLength(const char (&field)[N]) {
    size_t len = 0;
    while (len < N && field[len]) ++len;
    return len;
}

inline void EncodeGaugeBlock(const GaugeBlock& g, tq::ByteWriter& w) {
    w.i32le(g.kind); w.i32le(g.zOrder);
    w.f32le(g.width); w.f32le(g.height); w.f32le(g.centreX); w.f32le(g.centreY);
    w.i32le(g.markType); w.f32le(g.limit1); w.f32le(g.limit2);
}

inline void DecodeGaugeBlock(tq::ByteReader& r, GaugeBlock& g) {
    g.kind = r.i32le(); g.zOrder = r.i32le();
    g.width = r.f32le(); g.height = r.f32le(); g.centreX = r.f32le(); g.centreY = r.f32le();
    g.markType = r.i32le(); g.limit1 = r.f32le(); g.limit2 = r.f32le();
}

inline void EncodeInputDescription(const InputDescription& d, tq::ByteWriter& w) {
    w.i32le(d.configured);
    w.i32le(d.sourceTag);
    w.i32le(d.id);
    w.bytes(d.name, sizeof d.name);
    w.bytes(d.unit, sizeof d.unit);
    w.bytes(d.deviceName, sizeof d.deviceName);
    w.u8(d.deviceType);
    w.zeros(2);
    w.i32le(d.kind);
    w.u8(d.deviceInput);
    w.zeros(3);
    w.f32le(d.stoichRatio);
    w.u8(d.accessory);
    w.u8(d.modeRange);
    w.bytes(d.color, 3);
    w.zeros(3);
    w.f32le(d.rangeMin);
    w.f32le(d.rangeMax);
    w.i32le(d.steps);
    w.u32le(d.hasLookupTable ? 1u : 0u);
    w.f32le(d.tableParam1);
    w.u32le(d.tableParam2);
    w.f32le(d.voltsLow);
    w.f32le(d.voltsHigh);
    w.u32le(d.hasFormula ? 1u : 0u);
    EncodeGaugeBlock(d.gauge, w);
    w.i32le(d.order);
}

// Reads 232 bytes field by field. Text fields are terminated inside their
// field whatever the bytes said; the caller still judges the values
// (steps, ranges) before it trusts them.
inline bool DecodeInputDescription(tq::ByteReader& r, InputDescription& d) {
    std::memset(&d, 0, sizeof d);
    if (r.remaining() < kInputDescriptionBytes) {
        r.skip(r.remaining() + 1);
        return false;
    }
    d.configured = r.i32le();
    d.sourceTag = r.i32le();
    d.id = r.i32le();
    r.bytes(d.name, sizeof d.name);
    r.bytes(d.unit, sizeof d.unit);
    r.bytes(d.deviceName, sizeof d.deviceName);
    d.deviceType = r.u8();
    r.skip(2);
    d.kind = r.i32le();
    d.deviceInput = r.u8();
    r.skip(3);
    d.stoichRatio = r.f32le();
    d.accessory = r.u8();
    d.modeRange = r.u8();
    r.bytes(d.color, 3);
    r.skip(3);
    d.rangeMin = r.f32le();
    d.rangeMax = r.f32le();
    d.steps = r.i32le();
    d.hasLookupTable = r.u32le() != 0 ? 1u : 0u;
    d.tableParam1 = r.f32le();
    d.tableParam2 = r.u32le();
    d.voltsLow = r.f32le();
    d.voltsHigh = r.f32le();
    d.hasFormula = r.u32le() != 0 ? 1u : 0u;
    DecodeGaugeBlock(r, d.gauge);
    d.order = r.i32le();
    d.name[sizeof d.name - 1] = 0;
    d.unit[sizeof d.unit - 1] = 0;
    d.deviceName[sizeof d.deviceName - 1] = 0;
    return r.ok();
}

// Steps a stored or reported analog record may claim; anything else is
// refused (bit channels carry 1).
constexpr int32_t kMinSteps = 2;
constexpr int32_t kMaxSteps = 8192;

} // namespace znx
