#pragma once
// String-table texts the data core puts into channels and session names.

#include "platform/StringTable.h"

#include <string>

namespace tq::doctext {

inline std::string AfrUnit() { return LoadString(kStrAfrShort); }
inline std::string InputWord() { return LoadString(kStrInput); }
inline std::string VoltUnit() { return LoadString(kStrVolt); }
inline std::string SessionWord() { return LoadString(kStrSession); }
constexpr const char* kLambda = "Lambda";

} // namespace tq::doctext
