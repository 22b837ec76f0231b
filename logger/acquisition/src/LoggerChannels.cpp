/*
 * Maps datalogger channel codes to constant definitions, each made of a name, a unit and two
 * limits, the lower one first. Codes 0-103 index the first table directly, and codes 4097-4113
 * index the second after subtracting 4097. FindLoggerChannel returns a pointer into those tables,
 * or null for any other code. LoggerChannelName builds a channel name from a device name and a
 * definition name, keeping only ASCII letters and digits.
 */
#include "acquisition/Q32Import.h"

#include <cstdio>
#include <iterator>

namespace tq {

namespace {

// The datalogger's channel definitions, codes 0-103: engine-computer values.
const LoggerChannelDefinition kTableA[] = {
    {"None", "Volts", 0, 5}, {"RPM", "RPM", 0, 10230}, {"TP", "%", 0, 100}, {"LOAD_PCT", "%", 0, 100},
    {"SPARKADV", "degBTDC", -64, 63.5}, {"MAF", "g/s", 0, 655.35}, {"MAP", "kPa", 0, 255}, {"VSS", "km/h", 0, 255},
    {"ECT", "degC", -40, 215}, {"IAT", "degC", -40, 215}, {"PTO_STAT", "PTO", 0, 1}, {"FUEL1_OL", "OL", 0, 1},
    {"FUEL2_OL", "OL", 0, 1},
    {"SHRTFT1", "%", -100, 99.22}, {"LONGFT1", "%", -100, 99.22}, {"SHRTFT2", "%", -100, 99.22},
    {"LONGFT2", "%", -100, 99.22}, {"SHRTFT3", "%", -100, 99.22}, {"LONGFT3", "%", -100, 99.22},
    {"SHRTFT4", "%", -100, 99.22}, {"LONGFT4", "%", -100, 99.22},
    {"FRP", "kPa", 0, 765}, {"FRP_MED", "kPa", 0, 5177.27}, {"FRP_HIGH", "kPa", 0, 655350},
    {"EQ_RAT", "lambda", 0, 1.999}, {"LOAD_ABS", "%", 0, 802.75}, {"EGR_PCT", "%", 0, 100},
    {"EGR_ERR", "%", -100, 99.22}, {"TP_R", "%", 0, 100}, {"TP_B", "%", 0, 100}, {"TP_C", "%", 0, 100},
    {"APP_D", "%", 0, 100}, {"APP_E", "%", 0, 100}, {"APP_F", "%", 0, 100}, {"TAC_PCT", "%", 0, 100},
    {"EVAP_PCT", "%", 0, 100}, {"EVAP_VP", "Pa", -8192, 8191}, {"AIR_UPS", "UPS", 0, 1}, {"AIR_DNS", "DNS", 0, 1},
    {"AIR_OFF", "OFF", 0, 1}, {"FLI", "%", 0, 100}, {"BARO", "kPa", 0, 255}, {"AAT", "degC", -40, 215},
    {"VPWR", "Volts", 0, 65.535}, {"MIL", "MIL", 0, 1}, {"DTC_CNT", "DTCs", 0, 1023}, {"MIL_DIST", "km", 0, 65535},
    {"MIL_TIME", "hours", 0, 1023}, {"CLR_DIST", "km", 0, 65535}, {"WARM_UPS", "WUs", 0, 1023},
    {"RUNTM", "mins", 0, 1023},
    {"O2S11", "Volts", 0, 1.275}, {"SHRTFT11", "%", -100, 99.22}, {"O2S12", "Volts", 0, 1.275},
    {"SHRTFT12", "%", -100, 99.22}, {"O2S21", "Volts", 0, 1.275}, {"SHRTFT21", "%", -100, 99.22},
    {"O2S22", "Volts", 0, 1.275}, {"SHRTFT22", "%", -100, 99.22}, {"O2S31", "Volts", 0, 1.275},
    {"SHRTFT31", "%", -100, 99.22}, {"O2S32", "Volts", 0, 1.275}, {"SHRTFT32", "%", -100, 99.22},
    {"O2S41", "Volts", 0, 1.275}, {"SHRTFT41", "%", -100, 99.22}, {"O2S42", "Volts", 0, 1.275},
    {"SHRTFT42", "%", -100, 99.22},
    {"EQ_RAT11", "lambda", 0, 1.999}, {"WO2S11", "Volts", 0, 7.999}, {"EQ_RAT12", "lambda", 0, 1.999},
    {"WO2S12", "Volts", 0, 7.999}, {"EQ_RAT21", "lambda", 0, 1.999}, {"WO2S21", "Volts", 0, 7.999},
    {"EQ_RAT22", "lambda", 0, 1.999}, {"WO2S22", "Volts", 0, 7.999}, {"EQ_RAT31", "lambda", 0, 1.999},
    {"WO2S31", "Volts", 0, 7.999}, {"EQ_RAT32", "lambda", 0, 1.999}, {"WO2S32", "Volts", 0, 7.999},
    {"EQ_RAT41", "lambda", 0, 1.999}, {"WO2S41", "Volts", 0, 7.999}, {"EQ_RAT42", "lambda", 0, 1.999},
    {"WO2S42", "Volts", 0, 7.999},
    {"WBEQ_RAT11", "lambda", 0, 1.999}, {"WBO2S11", "mA", -128, 127.996}, {"WBEQ_RAT12", "lambda", 0, 1.999},
    {"WBO2S12", "mA", -128, 127.996}, {"WBEQ_RAT21", "lambda", 0, 1.999}, {"WBO2S21", "mA", -128, 127.996},
    {"WBEQ_RAT22", "lambda", 0, 1.999}, {"WBO2S22", "mA", -128, 127.996}, {"WBEQ_RAT31", "lambda", 0, 1.999},
    {"WBO2S31", "mA", -128, 127.996}, {"WBEQ_RAT32", "lambda", 0, 1.999}, {"WBO2S32", "mA", -128, 127.996},
    {"WBEQ_RAT41", "lambda", 0, 1.999}, {"WBO2S41", "mA", -128, 127.996}, {"WBEQ_RAT42", "lambda", 0, 1.999},
    {"WBO2S42", "mA", -128, 127.996},
    {"CATEMP11", "degC", -40, 6513.5}, {"CATEMP21", "degC", -40, 6513.5}, {"CATEMP12", "degC", -40, 6513.5},
    {"CATEMP22", "degC", -40, 6513.5}, {"RPM2", "RPM", 0, 20460},
};
// FindLoggerChannel uses the code as the row index, so a row's position is its code: code 8 is
// "ECT". Adding or removing a row would shift every later code, and this count check catches that.
static_assert(std::size(kTableA) == 104, "codes 0-103");

// Codes 4097-4113: the functions of the logger's sensor inputs.
const LoggerChannelDefinition kTableB[] = {
    {"RPM", "RPM", 0, 10230}, {"RPM2", "RPM", 0, 20460}, {"FREQ", "Hz", 0, 1000}, {"DWELL", "%", 0, 100},
    {"EGT", "degC", 0, 1093}, {"CHT", "degC", 0, 300}, {"SIDE2", "g", -2, 2}, {"SIDE1", "g", -1, 1},
    {"SIDE25", "g", -0.25, 0.25}, {"TIMING", "deg", -10, 50}, {"MAP3BA", "PSIa", 0, 44.1},
    {"MAP1BA", "PSIa", 0, 14.7}, {"MAP3BG", "PSIg", -14.7, 29.4}, {"MAP1BG", "PSIg", -14.7, 0},
    {"ACC2", "g", -2, 2}, {"ACC1", "g", -1, 1}, {"ACC25", "g", -0.25, 0.25},
};
// The row index is the code minus 4097: code 4097 is "RPM" and code 4113 is the last row, "ACC25".
static_assert(std::size(kTableB) == 17, "codes 4097-4113");

} // namespace

// The pointer refers to static storage and stays valid for the life of the program. Names such as
// "RPM" and "RPM2" occur in both tables under different codes, so a name alone does not identify a
// definition.
const LoggerChannelDefinition* FindLoggerChannel(int code)
{
    if (code >= 0 && code < int(std::size(kTableA))) return &kTableA[code];
    // Negative codes, codes 104-4096 and codes above 4113 all fall through to null.
    if (code >= 4097 && code < 4097 + int(std::size(kTableB))) return &kTableB[code - 4097];
    return nullptr;
}

std::string LoggerChannelName(const char* deviceName, const char* definitionName)
{
    char buf[256];
    // A null argument counts as empty, so two nulls give "_". The joined text is cut at 255
    // characters before it is filtered.
    std::snprintf(buf, sizeof buf, "%s_%s", deviceName ? deviceName : "", definitionName ? definitionName : "");
    std::string name;
    // Every character that is not an ASCII letter or digit becomes '_', and the result stops at 63
    // characters: "Box 1" and "EQ_RAT" give "Box_1_EQ_RAT".
    for (const char* p = buf; *p && name.size() < 63; ++p) {
        char c = *p;
        bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        name += keep ? c : '_';
    }
    return name;
}

} // namespace tq
