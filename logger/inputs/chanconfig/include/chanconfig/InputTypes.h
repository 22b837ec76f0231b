#pragma once
// What the device catalogue offers one input of a chain device: its
// accessories, input modes and input ranges, and the ready conversion of a
// chosen mode and range. The page fills its three lists from this.

#include "document/Channel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tq {

struct InputTypeItem {
    uint8_t id = 0;
    std::string name;
};

struct InputTypeLists {
    std::vector<InputTypeItem> accessories; // empty: the device takes none
    int accessory = -1;                     // chosen index, -1 none
    bool accessoryHasIcon = false;          // the chosen accessory replaces the device in the catalogue
    std::vector<InputTypeItem> modes;       // empty: the input offers none
    int mode = -1;
    std::vector<InputTypeItem> ranges;
    int range = -1;
};

// The catalogue code of the channel's inputs: a fitted accessory with an icon
// replaces the device type. A mixture input keeps its device's own modes
// whatever is fitted to the others.
uint8_t InputTypeCode(const CChannel& c);

// The lists for the channel; where its accessory, mode or range is not
// among them the first item is taken into the channel.
InputTypeLists FillInputTypeLists(CChannel& c);

// The three choices. Each changes the channel as the page does; the caller
// fills the lists again and applies the conversion.
void ChooseAccessory(CChannel& c, uint8_t id);
void ChooseMode(CChannel& c, uint8_t id);
void ChooseRange(CChannel& c, uint8_t id);

// Asks the catalogue for the conversion of the channel's mode and range and,
// on success, takes its range, voltages, table parameters and lookup table
// (rebuilding the tables); *unit gets the conversion's unit, which the
// channel takes when the unit field is next read. A mixture channel instead
// takes the display the conversion's unit names (AFR over `afrRatio`, or
// lambda) and keeps its steps. Nonzero (nothing changed) when the catalogue
// has none.
int ApplyInputConversion(CChannel& c, std::string* unit, float afrRatio = kDefaultStoichRatio);

// Text of a device type ("Wideband Air/Fuel Meter") and short name ("VQ-1").
std::string DeviceTypeText(uint8_t type);
std::string DeviceTypeName(uint8_t type);

} // namespace tq
