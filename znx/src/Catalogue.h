#pragma once
// The device catalogue: what the library knows about each device type and
// accessory of the chain (texts, accessories, input modes and ranges, the
// conversion of an input's raw codes, icons). A data table of ours.

#include <cstdint>

namespace znx {

struct RangeInfo {
    const char* name;      // shown in range lists
    const char* channel;   // default channel name
    const char* unit;
    float min;
    float max;
    int32_t steps;
};

struct ModeInfo {
    const char* name;
    int32_t kind;          // channel kind: 0 lambda, 1 air/fuel ratio, 2 other inputs
    const RangeInfo* ranges;
    int rangeCount;
};

// The modes one input offers.
struct InputSet {
    const ModeInfo* const* modes;
    int modeCount;
};

struct DeviceTypeInfo {
    uint8_t type;
    const char* code;      // four-character identify code
    const char* name;      // short name (chain picture)
    const char* text;      // kind of device
    const char* devicePrefix; // device names in a chain: prefix and position
    int inputs;            // logger channels the device brings
    bool mixtureFirst;     // input 0 is a mixture input
    const InputSet* other; // modes of the other inputs
    const uint8_t* accessories;
    int accessoryCount;
    int icon;              // index into the icon table, -1 none
};

struct AccessoryInfo {
    uint8_t id;
    const char* name;
    const InputSet* inputs; // modes of an input the accessory is fitted to
    int icon;
};

constexpr uint8_t kAccessoryBase = 64;
// The accessory listed as "None": the device's own modes apply.
constexpr uint8_t kNoAccessory = 255;

const DeviceTypeInfo* FindDeviceType(uint8_t type);
const AccessoryInfo* FindAccessory(uint8_t id);
// Modes of one input of a device type, or of an accessory code (which then
// replaces the device type).
const InputSet* InputModes(uint8_t code, int input);
const ModeInfo* FindMode(uint8_t code, int input, uint8_t modeId);
const RangeInfo* FindRange(uint8_t code, int input, uint8_t modeRange);

// The PNG bytes of an icon, or nullptr.
const uint8_t* IconPng(int icon, int* bytes);

} // namespace znx
