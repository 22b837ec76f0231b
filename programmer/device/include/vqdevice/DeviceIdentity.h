#pragma once
// Who the connected device is: the 15-byte identify reply, turned into the
// process-wide identity that every page reads.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq {

constexpr size_t kIdentifyReplyLength = 15;

// The identify reply as it comes off the wire (big-endian numbers).
struct IdentifyReply {
    uint16_t firmwareVersion;   // bytes 0-1: nibbles major, minor, sub-minor, revision
    uint8_t code[4];            // bytes 2-5
    uint8_t processor;          // byte 6: row of the processor table
    uint8_t variant;            // byte 7
    uint16_t value;             // bytes 8-9
    uint8_t subVariant;         // byte 10
    uint8_t capabilities[4];    // bytes 11-14
};

struct DeviceIdentity {
    uint8_t typeIndex = 255;    // device table row, 255 for a code it does not hold
    int32_t firmwareVersion = 0;
    int8_t processor = 0;
    uint8_t variant = 0;
    uint8_t subVariant = 0;
    int32_t value = 0;
    uint8_t capabilities[4] = {};
    int16_t stoichRatio = 0;    // air/fuel ratio x 10 (147 is 14.7)
    int32_t airFuel = 0;        // 1 for the air/fuel types
    char code[5] = {};          // the four code characters as received
};

// Reads the 15 bytes; never fails.
IdentifyReply DecodeIdentifyReply(const uint8_t* reply);
// Fills the identity from the 15 reply bytes; never fails.
void ParseIdentifyReply(const uint8_t* reply, DeviceIdentity* identity);

// "%d.%d%d%c": major, minor, sub-minor and the revision as 'a'..'f' (10-15),
// or a blank for 0.
std::string FormatFirmwareVersion(int32_t version);

// The connected device (filled by IdentifyDevice).
DeviceIdentity& CurrentIdentity();
// The port the device was found on, -1 until then.
int FoundPort();
void SetFoundPort(int port);
// The device name read with 'n' (at most 8 characters).
std::string DeviceName();
void SetDeviceName(const std::string& name);

} // namespace vq
