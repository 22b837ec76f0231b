#pragma once
// Texts of the string table that the data core uses.
// TODO(core): route through the program's string table once it is shared.

namespace tq::doctext {

constexpr const char* kAfrUnit = "AFR";     // 32929
constexpr const char* kInputWord = "Input"; // 1123
constexpr const char* kVoltUnit = "Volt";   // 110
constexpr const char* kSessionWord = "Session"; // 1122
constexpr const char* kLambda = "Lambda";

} // namespace tq::doctext
