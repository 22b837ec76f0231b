/*
 * Maps numeric string ids to fixed English display texts and returns an empty string for any id
 * not listed.
 */
#include "dashboard/GaugeStrings.h"

namespace tq::dash {

std::string GaugeString(int id) {
    switch (id) {
    case 32896: return "Warmup";
    case 32897: return "Cal. Request";
    case 32898: return "Calibrating";
    case 32899: return "Htr Cal";
    // This text holds a printf-style integer field.
    case 32900: return "Error %0d";
    case 32901: return "Heater short";
    case 32902: return "Heater open";
    case 32903: return "Pump short";
    case 32904: return "Pump open";
    case 32905: return "Ref. cell short";
    case 32906: return "Ref. cell open";
    case 32907: return "Firmware error";
    case 32908: return "Sensor Timing";
    case 32909: return "Voltage too low";
    case 32910: return "Unknown error";
    case 32929: return "AFR";
    default: return {};
    }
}

} // namespace tq::dash
