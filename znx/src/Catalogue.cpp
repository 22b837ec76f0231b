/*
 * Holds the device catalogue as constant tables and answers lookups over them. Ranges are grouped
 * into modes, and modes into per-input sets. Device types attach those sets by input position,
 * while accessories replace them. A packed byte selects a mode and range: its high nibble is the
 * mode's position in the input's set, and its low nibble is the range's position in that mode.
 * FindRange goes through FindMode, then InputModes, then FindAccessory or FindDeviceType. Types
 * are found by direct indexing and accessories by a linear scan.
 */
#include "Catalogue.h"

#include <iterator>

namespace znx {

namespace {

// Gives the element count of a built-in array as an int, to fill the int count fields; std::size
// does not compile for a plain pointer.
#define COUNT(a) int(std::size(a))

// ------------------------------------------------------------- ranges

const RangeInfo kLambdaRanges[] = {
    {"Normal (0.5-1.523)", "Lambda", "Lambda", 0.5f, 1.523f, 1024},
    {"Extended (0.5-5.999)", "Lambda", "Lambda", 0.5f, 5.999f, 5500},
};
// A range's position in its array is the low nibble of the modeRange byte kept in InputDescription
// records, so reordering entries changes what stored values select. Every steps value here (1024
// or 5500) stays within the kMinSteps to kMaxSteps bounds, 2 to 8192.
const RangeInfo kAfrRanges[] = {
    {"Normal (7.35-22.39)", "AFR", "AFR", 7.35f, 22.388f, 1024},
    {"Extended (7.35-88.19)", "AFR", "AFR", 7.35f, 88.185f, 5500},
};
const RangeInfo kVoltRanges[] = {
    {"0-5 V", "Volts", "Volts", 0.0f, 5.0f, 1024},
};
const RangeInfo kRpmRanges[] = {
    {"0-10230 RPM", "RPM", "RPM", 0.0f, 10230.0f, 1024},
    {"0-20460 RPM", "RPM2", "RPM", 0.0f, 20460.0f, 1024},
};
const RangeInfo kFrequencyRanges[] = {
    {"0-1000 Hz", "FREQ", "Hz", 0.0f, 1000.0f, 1024},
};
const RangeInfo kDwellRanges[] = {
    {"0-100 %", "DWELL", "%", 0.0f, 100.0f, 1024},
};
const RangeInfo kThermocoupleRanges[] = {
    {"Exhaust gas (0-1093 C)", "EGT", "degC", 0.0f, 1093.0f, 1024},
    {"Cylinder head (0-300 C)", "CHT", "degC", 0.0f, 300.0f, 1024},
};
const RangeInfo kSideForceRanges[] = {
    {"+/- 2 g", "SIDE2", "g", -2.0f, 2.0f, 1024},
    {"+/- 1 g", "SIDE1", "g", -1.0f, 1.0f, 1024},
    {"+/- 0.25 g", "SIDE25", "g", -0.25f, 0.25f, 1024},
};
const RangeInfo kTimingRanges[] = {
    {"-10 to 50 deg", "TIMING", "deg", -10.0f, 50.0f, 1024},
};
const RangeInfo kPressureRanges[] = {
    {"3 bar absolute", "MAP3BA", "PSIa", 0.0f, 44.1f, 1024},
    {"1 bar absolute", "MAP1BA", "PSIa", 0.0f, 14.7f, 1024},
    {"3 bar gauge", "MAP3BG", "PSIg", -14.7f, 29.4f, 1024},
    {"1 bar gauge", "MAP1BG", "PSIg", -14.7f, 0.0f, 1024},
};
const RangeInfo kAccelerationRanges[] = {
    {"+/- 2 g", "ACC2", "g", -2.0f, 2.0f, 1024},
    {"+/- 1 g", "ACC1", "g", -1.0f, 1.0f, 1024},
    {"+/- 0.25 g", "ACC25", "g", -0.25f, 0.25f, 1024},
};
const RangeInfo kEcuRanges[] = {
    {"Raw value", "ECU", "", 0.0f, 1023.0f, 1024},
};

// -------------------------------------------------------------- modes

const ModeInfo kLambda = {"Lambda", 0, kLambdaRanges, COUNT(kLambdaRanges)};
// The kind values 0, 1 and 2 match kKindLambda, kKindAfr and kKindVoltage, so a mode's kind can go
// straight into a record's kind field.
const ModeInfo kAfr = {"Air/Fuel Ratio", 1, kAfrRanges, COUNT(kAfrRanges)};
const ModeInfo kVoltage = {"Voltage", 2, kVoltRanges, COUNT(kVoltRanges)};
const ModeInfo kRpm = {"RPM", 2, kRpmRanges, COUNT(kRpmRanges)};
const ModeInfo kFrequency = {"Frequency", 2, kFrequencyRanges, COUNT(kFrequencyRanges)};
const ModeInfo kDwell = {"Dwell", 2, kDwellRanges, COUNT(kDwellRanges)};
const ModeInfo kThermocouple = {"Thermocouple", 2, kThermocoupleRanges, COUNT(kThermocoupleRanges)};
const ModeInfo kSideForce = {"Side Force", 2, kSideForceRanges, COUNT(kSideForceRanges)};
const ModeInfo kTiming = {"Ignition Timing", 2, kTimingRanges, COUNT(kTimingRanges)};
const ModeInfo kPressure = {"Pressure", 2, kPressureRanges, COUNT(kPressureRanges)};
const ModeInfo kAcceleration = {"Acceleration", 2, kAccelerationRanges, COUNT(kAccelerationRanges)};
const ModeInfo kEcu = {"ECU Value", 2, kEcuRanges, COUNT(kEcuRanges)};

// Mode position gives the high nibble: Lambda is 0x00 and Air/Fuel Ratio is 0x10.
const ModeInfo* const kMixtureModes[] = {&kLambda, &kAfr};
const ModeInfo* const kVoltageModes[] = {&kVoltage};
// Nine modes fit in the 0-15 nibble range. Voltage is 0x00, RPM 0x10 and so on up to Acceleration
// at 0x80. For example, modeRange 0x72 selects Pressure, range 2, "3 bar gauge".
const ModeInfo* const kInputBoxModes[] = {&kVoltage, &kRpm, &kFrequency, &kDwell, &kThermocouple,
                                          &kSideForce, &kTiming, &kPressure, &kAcceleration};
const ModeInfo* const kThermocoupleModes[] = {&kThermocouple};
const ModeInfo* const kEcuModes[] = {&kEcu};
const ModeInfo* const kMeterModes[] = {&kVoltage, &kEcu};
const ModeInfo* const kBoostModes[] = {&kPressure, &kVoltage};
const ModeInfo* const kRpmModes[] = {&kRpm};
const ModeInfo* const kPressureModes[] = {&kPressure};

// A shared ModeInfo gets its id from its position in each set. Voltage is 0x00 in the meter set
// but 0x10 in the boost set.
const InputSet kMixtureInput = {kMixtureModes, COUNT(kMixtureModes)};
const InputSet kVoltageInput = {kVoltageModes, COUNT(kVoltageModes)};
const InputSet kInputBoxInput = {kInputBoxModes, COUNT(kInputBoxModes)};
const InputSet kThermocoupleInput = {kThermocoupleModes, COUNT(kThermocoupleModes)};
const InputSet kEcuInput = {kEcuModes, COUNT(kEcuModes)};
const InputSet kMeterInput = {kMeterModes, COUNT(kMeterModes)};
const InputSet kBoostInput = {kBoostModes, COUNT(kBoostModes)};
const InputSet kRpmInput = {kRpmModes, COUNT(kRpmModes)};
const InputSet kPressureInput = {kPressureModes, COUNT(kPressureModes)};

// -------------------------------------------------------- accessories

enum Icon { kIconMeter, kIconController, kIconInputBox, kIconDisplay, kIconGauge, kIconObd,
            // The enumerator values are the icon indices that the icon fields store and that
            // IconPng bounds-checks, running from 0 to 12.
            kIconThermocouple, kIconBoost, kIconInterface, kIconLogger, kIconRpmConverter,
            kIconThermoAmp, kIconPressureSensor };

// "None" has neither modes nor an icon: the device's own inputs stay in force.
// Its id is the records' "no accessory", so a chain's devices match it as they come.
const AccessoryInfo kAccessories[] = {
    {kNoAccessory, "None", nullptr, -1},
    {kAccessoryBase + 0, "RPM Converter", &kRpmInput, kIconRpmConverter},
    {kAccessoryBase + 1, "Thermocouple Amplifier", &kThermocoupleInput, kIconThermoAmp},
    {kAccessoryBase + 2, "Pressure Sensor", &kPressureInput, kIconPressureSensor},
};

// Lists the accessory ids a device type offers, with "None" (kNoAccessory) first in each list.
const uint8_t kMeterAccessories[] = {kNoAccessory, kAccessoryBase + 0, kAccessoryBase + 1, kAccessoryBase + 2};
const uint8_t kBoxAccessories[] = {kNoAccessory, kAccessoryBase + 1, kAccessoryBase + 2};
const uint8_t kControllerAccessories[] = {kNoAccessory, kAccessoryBase + 0};

// Fills both the accessories and accessoryCount fields of DeviceTypeInfo; NOACC gives a type no
// accessories.
#define ACC(a) a, COUNT(a)
#define NOACC nullptr, 0

// ------------------------------------------------------- device types

const DeviceTypeInfo kTypes[] = {
    {0, "VQTR", "VQ-1", "Wideband Air/Fuel Meter", "VQ1", 6, true, &kVoltageInput, ACC(kMeterAccessories), kIconMeter},
    {1, "DUFC", "VQN-2", "Chain Interface", "VQN2", 0, false, nullptr, NOACC, kIconInterface},
    {2, "ZLP1", "VQN-3", "Auxiliary Input Box", "VQN3", 5, false, &kInputBoxInput, ACC(kBoxAccessories), kIconInputBox},
    {3, "KZ1 ", "Veltra Strap 1", "Wideband Controller", "KZ1", 1, true, nullptr, ACC(kControllerAccessories), kIconController},
    {4, "YJ1 ", "Serial Display YJ1", "Serial Display", "YJ1", 0, false, nullptr, NOACC, kIconDisplay},
    {5, "ORNC", "Ornix Carrier 1", "Air/Fuel Display Carrier", "ORNC", 0, false, nullptr, NOACC, kIconDisplay},
    {6, "VQ2 ", "VQ-2", "Wideband Meter with OBD-II", "VQ2", 9, true, &kMeterInput, ACC(kMeterAccessories), kIconMeter},
    {7, "PGZl", "PGZ-L", "Air/Fuel Gauge", "PGZL", 1, true, nullptr, NOACC, kIconGauge},
    {8, "VQ2X", "VQ-2x", "Wideband Meter", "VQ2X", 9, true, &kMeterInput, ACC(kMeterAccessories), kIconMeter},
    {9, "JX12", "JX-12", "Auxiliary Input Box", "JX12", 5, false, &kInputBoxInput, ACC(kBoxAccessories), kIconInputBox},
    {10, "GK32", "GK-32", "Datalogger", "GK32", 5, false, &kInputBoxInput, ACC(kBoxAccessories), kIconLogger},
    {11, "FJ4 ", "FJ-4", "Thermocouple Interface", "FJ4", 4, false, &kThermocoupleInput, NOACC, kIconThermocouple},
    {12, "RNV4", "RNV-4", "Sensor Interface", "RNV4", 4, false, &kInputBoxInput, ACC(kBoxAccessories), kIconInputBox},
    {13, "BW1 ", "BW-1", "OBD-II Interface", "BW1", 16, false, &kEcuInput, NOACC, kIconObd},
    {14, "BW1B", "BW-1b", "OBD-II Interface", "BW1B", 16, false, &kEcuInput, NOACC, kIconObd},
    {15, "BW2 ", "BW-2", "OBD-II Interface", "BW2", 16, false, &kEcuInput, NOACC, kIconObd},
    {16, "PGZo", "PGZD-O2", "Air/Fuel Gauge", "PGZO", 0, false, nullptr, NOACC, kIconGauge},
    {17, "PGZp", "PGZD_Oil", "Oil Pressure Gauge", "PGZP", 0, false, nullptr, NOACC, kIconGauge},
    {18, "PGZf", "PGZD_Fluid", "Fluid Temperature Gauge", "PGZF", 0, false, nullptr, NOACC, kIconGauge},
    {19, "PGZe", "PGZD_EGT", "Exhaust Temperature Gauge", "PGZE", 0, false, nullptr, NOACC, kIconGauge},
    {20, "PGZb", "PGZD_Boost", "Boost Gauge", "PGZB", 0, false, nullptr, NOACC, kIconGauge},
    {21, "YJAL", "PGZ-AL", "Air/Fuel Gauge", "PGZAL", 0, false, nullptr, NOACC, kIconGauge},
    {22, "YJAT", "PGZ-AT", "Temperature Gauge", "PGZAT", 0, false, nullptr, NOACC, kIconGauge},
    {23, "YJAO", "PGZ-AOP", "Oil Pressure Gauge", "PGZAO", 0, false, nullptr, NOACC, kIconGauge},
    {24, "YJAF", "PGZ-AFP", "Fuel Pressure Gauge", "PGZAF", 0, false, nullptr, NOACC, kIconGauge},
    {25, "YJAB", "PGZ-AB", "Boost Gauge", "PGZAB", 0, false, nullptr, NOACC, kIconGauge},
    {26, "YJAE", "PGZ-AE", "Exhaust Temperature Gauge", "PGZAE", 0, false, nullptr, NOACC, kIconGauge},
    {27, "KZ-2", "KZ-2", "Wideband Controller", "KZ2", 1, true, nullptr, ACC(kControllerAccessories), kIconController},
    {28, "WFB1", "WFB-1", "Boost Controller", "WFB1", 4, true, &kBoostInput, NOACC, kIconBoost},
    {29, "GKT1", "GKT-1", "Boost Controller", "GKT1", 1, true, nullptr, NOACC, kIconBoost},
    {30, "NKD1", "NKD-1", "Boost Controller", "NKD1", 4, true, &kBoostInput, NOACC, kIconBoost},
    {31, "HZM1", "HZM-1", "Boost Controller", "HZM1", 4, true, &kBoostInput, NOACC, kIconBoost},
    {32, "HX1 ", "HX-1", "Boost Controller", "HX1", 4, true, &kBoostInput, NOACC, kIconBoost},
};

} // namespace

// Indexes kTypes directly by the type byte, so row i must carry type i. The rows cover types 0-32,
// and any higher type returns nullptr. For example, type 3 returns the KZ1 row.
const DeviceTypeInfo* FindDeviceType(uint8_t type)
{
    return type < std::size(kTypes) ? &kTypes[type] : nullptr;
}

// Scans the accessory table linearly. Id 255 finds "None", ids 64-66 find the others, and any
// other id returns nullptr.
const AccessoryInfo* FindAccessory(uint8_t id)
{
    for (const auto& a : kAccessories)
        if (a.id == id) return &a;
    return nullptr;
}

// Checks accessory codes first. Accessory ids (64-66 and 255) never overlap type numbers (0-32),
// so each code means one or the other. For an accessory, any non-negative input gets its set, and
// "None" yields nullptr because it has no set. For a device type, the input must be below the
// type's inputs count. For VQTR, input 0 gives mixture modes, inputs 1-5 give voltage and input 6
// gives nullptr. For KZ1, other is nullptr, so only input 0 has modes.
const InputSet* InputModes(uint8_t code, int input)
{
    if (input < 0) return nullptr;
    if (const AccessoryInfo* a = FindAccessory(code)) return a->inputs;
    const DeviceTypeInfo* t = FindDeviceType(code);
    if (!t || input >= t->inputs) return nullptr;
    if (input == 0 && t->mixtureFirst) return &kMixtureInput;
    return t->other;
}

// Accepts only a mode byte whose low nibble is zero. On an input box input, 0x20 gives Frequency,
// while 0x21 gives nullptr and 0x90 also gives nullptr (index 9 is past the nine modes).
const ModeInfo* FindMode(uint8_t code, int input, uint8_t modeId)
{
    const InputSet* set = InputModes(code, input);
    int index = modeId >> 4;
    if (!set || (modeId & 0x0F) || index >= set->modeCount) return nullptr;
    return set->modes[index];
}

const RangeInfo* FindRange(uint8_t code, int input, uint8_t modeRange)
{
    // Masks off the range nibble so FindMode sees a pure mode id. For example, 0x11 on VQTR input
    // 0 gives Air/Fuel Ratio with range 1, the extended 7.35-88.19 range.
    const ModeInfo* mode = FindMode(code, input, uint8_t(modeRange & 0xF0));
    int range = modeRange & 0x0F;
    if (!mode || range >= mode->rangeCount) return nullptr;
    return &mode->ranges[range];
}

} // namespace znx

namespace znx {

struct IconBytes {
    const uint8_t* data;
    size_t size;
};
// Holds the PNG bytes indexed by Icon values, with kIconCount entries.
extern const IconBytes kIcons[];
extern const int kIconCount;

// The bytes pointer may be null. Any index outside 0 to kIconCount-1, including the -1 of the
// "None" accessory, returns nullptr and reports 0 bytes.
const uint8_t* IconPng(int icon, int* bytes)
{
    if (icon < 0 || icon >= kIconCount) {
        if (bytes) *bytes = 0;
        return nullptr;
    }
    if (bytes) *bytes = int(kIcons[icon].size);
    return kIcons[icon].data;
}

} // namespace znx
