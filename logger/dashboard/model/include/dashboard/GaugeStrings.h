#pragma once
// Texts of the gauges' status read-outs, by string id.

#include <string>

#include "platform/StringTable.h"

namespace tq::dash {

enum GaugeStringId {
    kStrWarmup = 32896,
    kStrCalRequest = 32897,
    kStrCalibrating = 32898,
    kStrHeaterCal = 32899,
    kStrErrorFormat = 32900,  // "Error %0d"; 32901-32910 name the errors
    kStrUnknownError = 32910,
    kStrAfrUnit = 32929
};

inline std::string GaugeString(int id) { return tq::LoadString(id); }

} // namespace tq::dash
