/*
 * Keeps the process-wide identity, found port and device name in one function-local static,
 * created on first use. It also turns a raw identify reply into that identity, adding the type
 * index looked up from the four-character code and the air/fuel flag.
 */
#include "vqdevice/DeviceIdentity.h"

#include <cstdio>
#include <cstring>

#include "platform/ByteCodec.h"
#include "vqdevice/DeviceTables.h"

namespace vq {
namespace {

struct ProcessDevice {
    DeviceIdentity identity;
    // -1 until SetFoundPort records a port.
    int foundPort = -1;
    std::string name;
};

ProcessDevice& Device() {
    static ProcessDevice device;
    return device;
}

} // namespace

IdentifyReply DecodeIdentifyReply(const uint8_t* reply) {
    tq::ByteReader r(reply, kIdentifyReplyLength);
    IdentifyReply out{};
    out.firmwareVersion = r.u16be();
    r.bytes(out.code, 4);
    out.processor = r.u8();
    out.variant = r.u8();
    out.value = r.u16be();
    out.subVariant = r.u8();
    r.bytes(out.capabilities, 4);
    return out;
}

// A code not in the table gives kUnknownDeviceType and airFuel 0. The processor byte is stored
// signed, so a byte above 127 turns negative and FindProcessor then returns null.
void ParseIdentifyReply(const uint8_t* reply, DeviceIdentity* identity) {
    const IdentifyReply r = DecodeIdentifyReply(reply);
    DeviceIdentity& id = *identity;
    id.typeIndex = DeviceTypeFromCode(r.code);
    id.firmwareVersion = r.firmwareVersion;
    id.processor = int8_t(r.processor);
    id.variant = r.variant;
    id.subVariant = r.subVariant;
    id.value = r.value;
    std::memcpy(id.capabilities, r.capabilities, 4);
    std::memcpy(id.code, r.code, 4);
    id.code[4] = 0;
    id.airFuel = IsAirFuelType(id.typeIndex) ? 1 : 0;
}

// Four nibbles, high to low: 0x123A gives "1.23a", and a zero low nibble ends the text in a blank,
// as in "1.23 ".
std::string FormatFirmwareVersion(int32_t version) {
    const int revision = version & 15;
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d%d%c", (version >> 12) & 15, (version >> 8) & 15,
                  (version >> 4) & 15, revision ? char(revision + 87) : ' ');
    return text;
}

DeviceIdentity& CurrentIdentity() { return Device().identity; }
int FoundPort() { return Device().foundPort; }
void SetFoundPort(int port) { Device().foundPort = port; }
std::string DeviceName() { return Device().name; }
// A longer name is cut to its first eight characters.
void SetDeviceName(const std::string& name) { Device().name = name.substr(0, 8); }

} // namespace vq
