/*
 * Reads the device catalogue through the Znx functions to list one channel input's accessories,
 * modes and ranges, and to apply the catalogue conversion for the chosen mode and range. modeRange
 * holds the mode in its high nibble and the range in its low nibble. An input with more than 16
 * modes is matched on the whole byte. FillInputTypeLists goes accessory, then mode, then range,
 * and each query uses the choice just made. Whenever the channel's value is not offered, it sets
 * the channel to the first entry. The Choose functions only edit the channel; the caller refills
 * the lists afterwards.
 */
#include "chanconfig/InputTypes.h"

#include "znx/znx.h"

namespace tq {

namespace {

// Size of every catalogue text buffer; Text reads up to a NUL or at most this many bytes.
constexpr size_t kTextBytes = 64;
// More modes than fit in the high nibble are told apart by the whole byte.
constexpr int kNibbleModes = 16;

// deviceInput is stored unsigned but used as a signed input number.
int Input(const CChannel& c) { return static_cast<int8_t>(c.deviceInput); }

std::string Text(const char* buf) { return std::string(buf, strnlen(buf, kTextBytes)); }

bool HasIcon(uint8_t code) {
    int bytes = 0;
    return ZnxGetTypeIcon(code, &bytes) != nullptr;
}

} // namespace

uint8_t InputTypeCode(const CChannel& c) {
    // Mixture channels and devices without accessories always use the device type; otherwise an
    // accessory with an icon takes its place.
    if (c.IsMixture() || ZnxGetAccessoryCount(c.deviceType) == 0) return c.deviceType;
    return HasIcon(c.accessory) ? c.accessory : c.deviceType;
}

InputTypeLists FillInputTypeLists(CChannel& c) {
    InputTypeLists out;
    char name[kTextBytes] = {};
    const int accessories = ZnxGetAccessoryCount(c.deviceType);
    for (int i = 0; i < accessories; ++i) {
        uint8_t id = 0;
        // Entries the catalogue fails to return are skipped, so list indices need not match
        // catalogue indices.
        if (ZnxGetAccessory(c.deviceType, i, &id, name) != 0) continue;
        // If ids repeat, the first matching entry is the one chosen.
        if (id == c.accessory && out.accessory < 0) out.accessory = int(out.accessories.size());
        out.accessories.push_back({id, Text(name)});
    }
    if (!out.accessories.empty()) {
        if (out.accessory < 0) {
            out.accessory = 0;
            // Filling the lists can change the channel itself, so the working copy may differ from
            // the document afterwards.
            c.accessory = out.accessories[0].id;
        }
        out.accessoryHasIcon = HasIcon(c.accessory);
    }

    // Computed after the accessory is settled, so modes come from the accessory that may just have
    // been chosen.
    const uint8_t code = InputTypeCode(c);
    const int input = Input(c);
    const int modes = ZnxGetModeCount(code, input);
    for (int i = 0; i < modes; ++i) {
        uint8_t id = 0;
        if (ZnxGetMode(code, input, i, &id, name) != 0) continue;
        out.modes.push_back({id, Text(name)});
    }
    if (out.modes.empty()) return out;
    // Example: with modeRange 0x23, an input with at most 16 modes looks for mode 0x20, while one
    // with more looks for 0x23 itself.
    const uint8_t wanted = modes > kNibbleModes ? c.modeRange : uint8_t(c.modeRange & 0xF0);
    for (size_t i = 0; i < out.modes.size(); ++i)
        if (out.modes[i].id == wanted) {
            out.mode = int(i);
            break;
        }
    if (out.mode < 0) {
        out.mode = 0;
        // Taking the whole mode id also replaces the range nibble with that id's low bits.
        c.modeRange = out.modes[0].id;
    }

    // Ranges are always looked up by the high nibble, even for inputs whose modes are matched on
    // the whole byte.
    const uint8_t mode = uint8_t(c.modeRange & 0xF0);
    const int ranges = ZnxGetRangeCount(code, input, mode);
    for (int i = 0; i < ranges; ++i) {
        uint8_t id = 0;
        if (ZnxGetRange(code, input, mode, i, &id, name) != 0) continue;
        if (id == (c.modeRange & 0x0F) && out.range < 0) out.range = int(out.ranges.size());
        out.ranges.push_back({id, Text(name)});
    }
    if (!out.ranges.empty() && out.range < 0) {
        out.range = 0;
        // Keeps the mode nibble and puts the first range's low four bits in.
        c.modeRange = uint8_t(mode | (out.ranges[0].id & 0x0F));
    }
    return out;
}

void ChooseAccessory(CChannel& c, uint8_t id) {
    c.accessory = id;
    c.modeRange = 0;
}

void ChooseMode(CChannel& c, uint8_t id) { c.modeRange = id; }

// Only the low nibble changes; example: modeRange 0x23 with range 5 becomes 0x25.
void ChooseRange(CChannel& c, uint8_t id) { c.modeRange = uint8_t((c.modeRange & 0xF0) | (id & 0x0F)); }

int ApplyInputConversion(CChannel& c, std::string* unit, float afrRatio) {
    znx::InputDescription record{};
    // The whole modeRange byte is passed to the catalogue, and any nonzero code is returned with
    // the channel untouched.
    const int rc = ZnxGetInputConversion(InputTypeCode(c), Input(c), c.modeRange, &record);
    if (rc != 0) return rc;
    // Set before the mixture branch, which overwrites it with the unit the channel chose.
    if (unit) *unit = Text(record.unit);
    if (c.IsMixture()) {
        // The mode tells lambda or AFR; the range of a mixture channel is
        // its steps' (a catalogue range spread over other steps would read
        // every code wrong), and kind, unit and range must agree for the
        // dashboard, the stored set and a reload.
        c.SetMixtureMode(CChannel::MixtureModeOfUnit(Text(record.unit)), afrRatio);
        if (unit) *unit = c.unit;
        return 0;
    }
    c.rangeMin = record.rangeMin;
    c.rangeMax = record.rangeMax;
    c.voltsLow = record.voltsLow;
    c.voltsHigh = record.voltsHigh;
    c.tableParam1 = record.tableParam1;
    c.tableParam2 = record.tableParam2;
    // The catalogue's conversions are lines; a table of the channel's own no longer fits.
    c.lookupTable.reset();
    c.RebuildTables();
    return 0;
}

std::string DeviceTypeText(uint8_t type) {
    char buf[kTextBytes] = {};
    // The buffer starts zeroed, so Text yields an empty string if nothing is written and never
    // reads past 64 bytes.
    ZnxGetDeviceTypeText(type, buf);
    return Text(buf);
}

std::string DeviceTypeName(uint8_t type) {
    char buf[kTextBytes] = {};
    ZnxGetDeviceTypeName(type, buf);
    return Text(buf);
}

} // namespace tq
