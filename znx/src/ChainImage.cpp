#include "ChainImage.h"

#include "Catalogue.h"
#include "znx/Palette.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace znx {

namespace {

InputDescription BlankDescription()
{
    InputDescription d;
    std::memset(&d, 0, sizeof d);
    d.deviceType = 255;
    d.accessory = 255;
    d.modeRange = 255;
    d.gauge.zOrder = -1;
    // The range ends sit at the input's 0 V and 5 V. Left at 0 V both, a
    // channel built from the description would read every code as full scale.
    d.voltsLow = 0.0f;
    d.voltsHigh = 5.0f;
    return d;
}

} // namespace

std::vector<int> ReadingSlots(const std::vector<ChainDevice>& devices)
{
    std::vector<int> slots;
    int analogCount = 0, bitCount = 0;
    for (const ChainDevice& dev : devices)
        for (int k = 0; k < dev.readings; ++k) {
            const bool onOff = k < kChainInputsPerEntry && dev.modeRange[k] == kModeOnOff;
            if (onOff) slots.push_back(bitCount < kBitSlots ? kBitSlotBase + bitCount++ : -1);
            else slots.push_back(analogCount < kAnalogSlots ? analogCount++ : -1);
        }
    return slots;
}

namespace {

// A channel name no earlier input of the chain has (case ignored): a second
// device of the same kind puts its own name in front, "-" made "_", as
// channel names hold letters, digits and "_" only.
std::string UniqueName(const std::vector<InputDescription>& earlier, const char* name, const char* deviceName)
{
    auto taken = [&](const std::string& n) {
        for (const InputDescription& d : earlier)
            if (strncasecmp(d.name, n.c_str(), sizeof d.name) == 0) return true;
        return false;
    };
    if (!taken(name)) return name;
    return DevicePrefixedName(name, deviceName);
}

} // namespace

std::string DevicePrefixedName(const std::string& name, const std::string& deviceName)
{
    std::string prefixed = deviceName + "_" + name;
    for (char& c : prefixed)
        if (c == '-') c = '_';
    return prefixed;
}

namespace {

// A serial tells a device apart when it is set and no other device of its
// type in the chain has it.
bool SerialTellsApart(const std::vector<ChainDevice>& devices, const ChainDevice& dev)
{
    if (dev.serial == 0) return false;
    for (const ChainDevice& other : devices)
        if (&other != &dev && other.type == dev.type && other.serial == dev.serial) return false;
    return true;
}

} // namespace

std::vector<InputDescription> DescribeChain(const std::vector<ChainDevice>& devices, std::vector<InputSource>* sources)
{
    std::vector<InputDescription> inputs;
    if (sources) sources->clear();
    int position = 0;
    int analogCount = 0, bitCount = 0;
    for (const ChainDevice& dev : devices) {
        ++position;
        const DeviceTypeInfo* type = FindDeviceType(dev.type);
        char deviceName[16];
        std::snprintf(deviceName, sizeof deviceName, "%.5s-%d", type ? type->devicePrefix : "DEV", position % 100);
        // A fitted accessory with modes of its own decides the conversions.
        const AccessoryInfo* accessory = FindAccessory(dev.accessory);
        uint8_t code = accessory && accessory->inputs ? dev.accessory : dev.type;
        InputSource source;
        source.serial = dev.serial;
        source.type = dev.type;
        source.accessory = dev.accessory;
        source.flags = SerialTellsApart(devices, dev) ? kSerialCounts : 0;
        for (int k = 0; k < dev.readings; ++k) {
            uint8_t modeRange = k < kChainInputsPerEntry ? dev.modeRange[k] : 255;
            const bool onOff = modeRange == kModeOnOff;
            // Analog and bit inputs are numbered apart; readings past either's slots are dropped.
            if (onOff ? bitCount >= kBitSlots : analogCount >= kAnalogSlots) continue;
            if (sources) {
                source.mode = modeRange;
                sources->push_back(source);
            }
            InputDescription d = BlankDescription();
            const int slot = onOff ? bitCount++ : analogCount++;
            d.id = slot;
            d.order = slot;
            SetFixedText(d.deviceName, deviceName);
            d.deviceType = dev.type;
            d.accessory = dev.accessory;
            d.deviceInput = uint8_t(k);
            if (onOff) {
                d.kind = kKindBit;
                d.modeRange = kModeOnOff;
                d.steps = 1;
                d.rangeMin = 0.0f;
                d.rangeMax = 1.0f;
                std::memcpy(d.color, kChannelPalette[(kAnalogSlots + slot) % 16], 3);
                char name[64];
                std::snprintf(name, sizeof name, "Switch_%d", k + 1);
                SetFixedText(d.name, name);
                inputs.push_back(d);
                continue;
            }
            if (modeRange == 255) modeRange = 0;
            // The mixture input keeps its own modes whatever accessory is fitted.
            uint8_t inputCode = (type && type->mixtureFirst && k == 0) ? dev.type : code;
            const RangeInfo* range = FindRange(inputCode, k, modeRange);
            const ModeInfo* mode = FindMode(inputCode, k, uint8_t(modeRange & 0xF0));
            if (!range) {
                modeRange = 0;
                range = FindRange(inputCode, k, 0);
                mode = FindMode(inputCode, k, 0);
            }
            d.modeRange = modeRange;
            // The library hands out the first half of the palette.
            std::memcpy(d.color, kChannelPalette[slot % 16], 3);
            // Names join with "_": channel names hold no blanks (formulas name them).
            char name[64];
            if (range && mode) {
                d.kind = mode->kind;
                d.rangeMin = range->min;
                d.rangeMax = range->max;
                d.steps = range->steps;
                SetFixedText(d.unit, range->unit);
                if (mode->kind <= 1) std::snprintf(name, sizeof name, "%s", range->channel);
                else std::snprintf(name, sizeof name, "%s_%d", range->channel, k + 1);
                if (mode->kind <= 1) d.stoichRatio = 14.7f;
            } else {
                // A device the catalogue does not know: a plain 0-5 V input.
                d.kind = kKindVoltage;
                d.rangeMin = 0.0f;
                d.rangeMax = 5.0f;
                d.steps = 1024;
                SetFixedText(d.unit, "Volts");
                std::snprintf(name, sizeof name, "Input_%d", k + 1);
            }
            SetFixedText(d.name, UniqueName(inputs, name, deviceName).c_str());
            inputs.push_back(d);
        }
    }
    return inputs;
}

} // namespace znx
