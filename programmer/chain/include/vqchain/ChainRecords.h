#pragma once
// Records of the device-chain store and of device settings files. Both files
// share one layout: a 20-byte header, then each device record followed by its
// channel blocks and their lookup tables. Little-endian throughout; the
// "blocks" and "lookup" words only say whether something follows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ByteCodec.h"

namespace vq {

constexpr int32_t kChainHeaderSize = 20;
constexpr int32_t kDeviceRecordSize = 2088;
constexpr int32_t kChannelBlockSize = 8628;
constexpr int kConversionSteps = 1024;
constexpr int32_t kMaxBlocksPerDevice = 64;
constexpr int32_t kMaxLookupPoints = 1024;

constexpr int32_t kTypeMath = 254;
constexpr int32_t kTypeFree = 255;
constexpr int32_t kHeadSlot = -1;
constexpr int32_t kPositionMath = 254;
constexpr int32_t kPositionNone = 255;
constexpr int32_t kPositionLeaving = 1000;
constexpr int kChainDeviceTypes = 33;  // types 0..32

struct LogChainFileHeader {
    int32_t headerSize;
    int32_t version;
    int32_t recordSize;
    int32_t deviceCount;
    int32_t blockSize;
};
static_assert(sizeof(LogChainFileHeader) == 20, "LogChainFileHeader is 20 bytes");

struct DeviceRecord {
    int32_t type;
    char name[12];
    int32_t accessory;
    int32_t inChain;
    int32_t position;
    int32_t chainCapable;
    uint32_t blocksWord;   // in a file: non-zero when channel blocks follow
    int32_t blockCount;
    uint8_t deviceConfig[2048];
};
static_assert(sizeof(DeviceRecord) == kDeviceRecordSize, "DeviceRecord is 2088 bytes");
static_assert(offsetof(DeviceRecord, name) == 4 && offsetof(DeviceRecord, accessory) == 16 &&
              offsetof(DeviceRecord, position) == 24 && offsetof(DeviceRecord, blocksWord) == 32 &&
              offsetof(DeviceRecord, blockCount) == 36 && offsetof(DeviceRecord, deviceConfig) == 40,
              "DeviceRecord layout");

struct ChannelBlock {
    int32_t index;
    int32_t link;
    char name[64];
    char unit[48];
    char device[9];
    uint8_t deviceType;
    uint8_t pad130[2];
    int32_t active;
    uint8_t red;
    uint8_t pad137[3];
    int32_t kind;
    uint8_t input;
    uint8_t afrTimes10;
    uint8_t green;
    uint8_t blue;
    float min;
    float max;
    float values[kConversionSteps];
    int32_t codes[kConversionSteps];
    int32_t sequence;
    int32_t reserved;
    uint32_t lookupWord;   // in a file: non-zero when a lookup table follows
    float rangeLow;
    float rangeHigh;
    uint8_t tail[260];
};
static_assert(sizeof(ChannelBlock) == kChannelBlockSize, "ChannelBlock is 8628 bytes");
static_assert(offsetof(ChannelBlock, device) == 120 && offsetof(ChannelBlock, deviceType) == 129 &&
              offsetof(ChannelBlock, active) == 132 && offsetof(ChannelBlock, red) == 136 &&
              offsetof(ChannelBlock, kind) == 140 && offsetof(ChannelBlock, input) == 144 &&
              offsetof(ChannelBlock, min) == 148 && offsetof(ChannelBlock, values) == 156 &&
              offsetof(ChannelBlock, codes) == 4252 && offsetof(ChannelBlock, sequence) == 8348 &&
              offsetof(ChannelBlock, lookupWord) == 8356 && offsetof(ChannelBlock, rangeLow) == 8360 &&
              offsetof(ChannelBlock, tail) == 8368,
              "ChannelBlock layout");

struct LookupPoint {
    float value;
    float volts;
};

// n pairs in rising volts; n*8+16 bytes in files (count, reserved, pairs, 8 spare).
struct LookupTable {
    int32_t reserved = 0;
    std::vector<LookupPoint> points;
    std::array<uint8_t, 8> spare{};
    size_t FileBytes() const { return points.size() * 8 + 16; }
};

// A channel block with the table it owns. Copies are deep.
struct ChainChannel {
    ChannelBlock block{};
    std::optional<LookupTable> lookup;
};

// A device record with its owned channels.
struct ChainDevice {
    DeviceRecord rec{};
    std::vector<ChainChannel> channels;
    uint64_t id = 0;  // identity inside its store, kept across sorts; never stored
    bool IsFree() const { return rec.type == kTypeFree; }
};

// Colours of channels by slot index.
struct PaletteColour {
    uint8_t red, green, blue;
};
// Entry i, or entry 0 for an index outside 0..31.
PaletteColour ChannelPalette(int index);
void SetBlockColour(ChannelBlock& block, PaletteColour colour);

// Channel blocks a device type brings; 0 outside 0..32.
int ChannelsPerDeviceType(int type);
// Types 1, 2 and 8 may take the head slot.
bool MayTakeHeadSlot(int type);
// The air/fuel types of the chain's numbering (0, 3-7, 16, 21, 27-32).
bool IsChainAirFuelType(int type);

// Fixed text fields: copy with a cut, read up to the first NUL.
template <size_t N>
void SetText(char (&field)[N], const char* text, size_t maxLen = N - 1);
template <size_t N>
std::string GetText(const char (&field)[N]);

// Byte codecs. Readers check the bytes they have; Decode* of a record never
// fails on content (the store judges the values).
void EncodeHeader(const LogChainFileHeader& h, tq::ByteWriter& w);
void EncodeDeviceRecord(const DeviceRecord& r, tq::ByteWriter& w);
void EncodeChannelBlock(const ChannelBlock& b, tq::ByteWriter& w);
void EncodeLookupTable(const LookupTable& t, tq::ByteWriter& w);
bool DecodeHeader(tq::ByteReader& r, LogChainFileHeader& h);
// Reads `size` bytes (at most 2088) over a record whose other fields keep their values.
bool DecodeDeviceRecord(tq::ByteReader& r, size_t size, DeviceRecord& d);
bool DecodeChannelBlock(tq::ByteReader& r, ChannelBlock& b);
// n*8+16 bytes with n from the first word; false when n is outside 1..1024 or bytes are missing.
bool DecodeLookupTable(tq::ByteReader& r, LookupTable& t);

// A free record: type 255, outside the chain, unplaced.
DeviceRecord FreeDeviceRecord();

} // namespace vq

#include <cstring>
#include <string>

namespace vq {
template <size_t N>
void SetText(char (&field)[N], const char* text, size_t maxLen) {
    std::memset(field, 0, N);
    if (!text) return;
    size_t len = std::strlen(text);
    if (maxLen > N - 1) maxLen = N - 1;
    if (len > maxLen) len = maxLen;
    std::memcpy(field, text, len);
}
template <size_t N>
std::string GetText(const char (&field)[N]) {
    return tq::FixedFieldText(field);
}
} // namespace vq
