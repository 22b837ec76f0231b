#pragma once
// String-table texts the data core puts into channels and session names.

#include "platform/StringTable.h"

#include <string>

namespace tq::doctext {

inline std::string AfrUnit() { return LoadString(32929); }
inline std::string InputWord() { return LoadString(1123); }
inline std::string VoltUnit() { return LoadString(110); }
inline std::string SessionWord() { return LoadString(1122); }
constexpr const char* kLambda = "Lambda";

} // namespace tq::doctext
