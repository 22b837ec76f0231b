#pragma once
// The device types the programmer knows (by their four-character identify
// code) and the processors their loaders run on.

#include <cstddef>
#include <cstdint>

namespace vq {

constexpr int kDeviceTypeCount = 33;
constexpr uint8_t kUnknownDeviceType = 255;

// What the configuration download reads for a type.
enum class ImageRead : uint8_t {
    None,         // nothing
    ConfigImage,  // one 'c' of imageLength bytes
    InputBox,     // the input-box images (148 bytes and extension, or the 69-byte form)
    Display,      // the serial display's limits, colours and memory blocks
};

struct DeviceType {
    char code[5];             // four characters; three-character codes end in a blank
    const char* displayName;
    int channels;             // logger channels of the type
    ImageRead read;
    int imageLength;          // the 'c' image of the type (0 when it has none)
};

struct ProcessorInfo {
    const char* name;
    int pageSize;             // bytes; 0: no loader of ours
    uint32_t loaderStart;     // byte address
};

constexpr int kProcessorCount = 13;

// Row of the table, or null outside 0..32.
const DeviceType* FindDeviceType(int typeIndex);
// The type whose code equals the four bytes, or kUnknownDeviceType.
uint8_t DeviceTypeFromCode(const uint8_t code[4]);
// "Unknown" outside the table.
const char* DeviceTypeName(int typeIndex);

// Null outside 0..12.
const ProcessorInfo* FindProcessor(int processor);
// "Unknown" outside the table.
const char* ProcessorName(int processor);

// Types whose readings are air/fuel ratios; never the unknown type.
bool IsAirFuelType(int typeIndex);

// The configuration image a type reads and writes with 'c' and 'C' (0 when
// none): also the 69-byte form of type 12 and the 148-byte input-box image.
int ConfigImageLength(int typeIndex);

} // namespace vq
