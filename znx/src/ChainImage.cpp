#include "ChainImage.h"
#include "Catalogue.h"
#include "znx/Palette.h"

#include <cstdio>
#include <cstring>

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

std::vector<InputDescription> DescribeChain(const std::vector<ChainDevice>& devices)
{
    std::vector<InputDescription> inputs;
    int position = 0;
    for (const ChainDevice& dev : devices) {
        ++position;
        const DeviceTypeInfo* type = FindDeviceType(dev.type);
        char deviceName[16];
        std::snprintf(deviceName, sizeof deviceName, "%.5s-%d", type ? type->devicePrefix : "DEV", position % 100);
        // A fitted accessory with modes of its own decides the conversions.
        const AccessoryInfo* accessory = FindAccessory(dev.accessory);
        uint8_t code = accessory ? dev.accessory : dev.type;
        for (int k = 0; k < dev.readings; ++k) {
            if (int(inputs.size()) >= kAnalogSlots) return inputs;
            InputDescription d = BlankDescription();
            const int slot = int(inputs.size());
            d.id = slot;
            d.order = slot;
            SetFixedText(d.deviceName, deviceName);
            d.deviceType = dev.type;
            d.accessory = dev.accessory;
            d.deviceInput = uint8_t(k);
            uint8_t modeRange = k < kChainInputsPerEntry ? dev.modeRange[k] : 255;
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
            char name[64];
            if (range && mode) {
                d.kind = mode->kind;
                d.rangeMin = range->min;
                d.rangeMax = range->max;
                d.steps = range->steps;
                SetFixedText(d.unit, range->unit);
                if (mode->kind <= 1) std::snprintf(name, sizeof name, "%s", range->channel);
                else std::snprintf(name, sizeof name, "%s %d", range->channel, k + 1);
                if (mode->kind <= 1) d.stoichRatio = 14.7f;
            } else {
                // A device the catalogue does not know: a plain 0-5 V input.
                d.kind = kKindVoltage;
                d.rangeMin = 0.0f;
                d.rangeMax = 5.0f;
                d.steps = 1024;
                SetFixedText(d.unit, "Volts");
                std::snprintf(name, sizeof name, "Input %d", k + 1);
            }
            SetFixedText(d.name, name);
            inputs.push_back(d);
        }
    }
    return inputs;
}

} // namespace znx
