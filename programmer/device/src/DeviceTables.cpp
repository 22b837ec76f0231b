/*
 * Holds the fixed tables of the 33 device types and 13 processors, indexed by the numbers the
 * identify reply yields, and answers lookups on them. Each lookup checks the index range first, so
 * an out-of-range index gives null, "Unknown", false or 0 instead of reading past a table. The
 * air/fuel set is a switch of its own, not a column of the type table.
 */
#include "vqdevice/DeviceTables.h"

#include <cstring>

namespace vq {
namespace {

using R = ImageRead;

// The row number is the type index that other code tests by number (the air/fuel switch, the
// stoichiometric-ratio cases), so rows may not be reordered. imageLength selects the store through
// ImageStores::ForLength; for example, row 12 with 69 reads into sensorInterface.
const DeviceType kTypes[kDeviceTypeCount] = {
    {"VQTR", "VQ-1", 6, R::None, 0},
    {"DUFC", "VQN-2", 0, R::None, 0},
    {"ZLP1", "VQN-3", 5, R::InputBox, 148},
    {"KZ1 ", "Veltra Strap 1", 1, R::None, 0},
    {"YJ1 ", "Serial Display YJ1", 0, R::Display, 0},
    {"ORNC", "Ornix Carrier 1", 0, R::None, 0},
    {"VQ2 ", "VQ-2", 9, R::ConfigImage, 49},
    {"PGZl", "PGZ-L", 1, R::ConfigImage, 40},
    {"VQ2X", "VQ-2x", 9, R::None, 0},
    {"JX12", "JX-12", 5, R::InputBox, 148},
    {"GK32", "GK-32", 5, R::InputBox, 148},
    {"FJ4 ", "FJ-4", 4, R::ConfigImage, 1},
    {"RNV4", "RNV-4", 4, R::InputBox, 69},
    {"BW1 ", "BW-1", 16, R::ConfigImage, 38},
    {"BW1B", "BW-1b", 16, R::ConfigImage, 38},
    {"BW2 ", "BW-2", 16, R::ConfigImage, 38},
    {"PGZo", "PGZD-O2", 0, R::ConfigImage, 16},
    {"PGZp", "PGZD_Oil", 0, R::ConfigImage, 23},
    {"PGZf", "PGZD_Fluid", 0, R::ConfigImage, 21},
    {"PGZe", "PGZD_EGT", 0, R::ConfigImage, 15},
    {"PGZb", "PGZD_Boost", 0, R::ConfigImage, 30},
    {"YJAL", "PGZ-AL", 0, R::ConfigImage, 40},
    {"YJAT", "PGZ-AT", 0, R::ConfigImage, 23},
    {"YJAO", "PGZ-AOP", 0, R::ConfigImage, 23},
    {"YJAF", "PGZ-AFP", 0, R::ConfigImage, 23},
    {"YJAB", "PGZ-AB", 0, R::ConfigImage, 30},
    {"YJAE", "PGZ-AE", 0, R::ConfigImage, 15},
    {"KZ-2", "KZ-2", 1, R::ConfigImage, 40},
    {"WFB1", "WFB-1", 4, R::ConfigImage, 42},
    {"GKT1", "GKT-1", 1, R::ConfigImage, 42},
    {"NKD1", "NKD-1", 4, R::ConfigImage, 42},
    {"HZM1", "HZM-1", 4, R::ConfigImage, 42},
    {"HX1 ", "HX-1", 4, R::ConfigImage, 139},
};

// Indexed by the identify reply's processor byte; rows 8 to 10 have page size 0, so no loader.
const ProcessorInfo kProcessors[kProcessorCount] = {
    {"ATM163/8", 128, 0x3E00},     {"ATM16/8", 128, 0x3E00},   {"ATM16/16", 128, 0x3E00},
    {"ATM162/16", 128, 0x3E00},    {"ATM162/8", 128, 0x3E00},  {"ATM64/16", 256, 0xFC00},
    {"ATCAN64/16", 256, 0xF800},   {"M16C/24", 256, 0x0F80},   {"ATM164P/16", 0, 0},
    {"ATM164P/20", 0, 0},          {"AT91SAM7/55", 0, 0},      {"ATM64/16/PIC", 256, 0xF000},
    {"ATM128/16", 256, 0xFC00},
};

} // namespace

const DeviceType* FindDeviceType(int typeIndex) {
    return typeIndex >= 0 && typeIndex < kDeviceTypeCount ? &kTypes[typeIndex] : nullptr;
}

// Scans every row and keeps the last exact four-byte match, so a three-character code only matches
// with its trailing blank.
uint8_t DeviceTypeFromCode(const uint8_t code[4]) {
    uint8_t found = kUnknownDeviceType;
    for (int i = 0; i < kDeviceTypeCount; ++i)
        if (std::memcmp(kTypes[i].code, code, 4) == 0) found = uint8_t(i);
    return found;
}

const char* DeviceTypeName(int typeIndex) {
    const DeviceType* t = FindDeviceType(typeIndex);
    return t ? t->displayName : "Unknown";
}

const ProcessorInfo* FindProcessor(int processor) {
    return processor >= 0 && processor < kProcessorCount ? &kProcessors[processor] : nullptr;
}

const char* ProcessorName(int processor) {
    const ProcessorInfo* p = FindProcessor(processor);
    return p ? p->name : "Unknown";
}

// kUnknownDeviceType (255) falls to default, so an unrecognised device never counts as air/fuel.
bool IsAirFuelType(int typeIndex) {
    switch (typeIndex) {
    case 0: case 3: case 4: case 5: case 6: case 7: case 16: case 21:
    case 27: case 28: case 29: case 30: case 31: case 32:
        return true;
    default:
        return false;
    }
}

// Example: type 12 gives 69, types 2, 9 and 10 give 148, and display type 4 gives 0.
int ConfigImageLength(int typeIndex) {
    const DeviceType* t = FindDeviceType(typeIndex);
    return t ? t->imageLength : 0;
}

} // namespace vq
