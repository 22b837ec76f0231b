#pragma once
// What the gauge and boost controller pages turn typed numbers into and back:
// the codes their configuration images keep, and the texts the pages show.
// Model code: no Qt.

#include <cstdint>
#include <string>

namespace vq {

// Typed numbers read like the C library's atof and atoi in the "C" locale:
// leading blanks skipped, the longest numeric prefix taken, 0 without one.
double ParseDecimal(const std::string& text);
int ParseInteger(const std::string& text);
// printf of one number with '.' as the decimal point whatever the locale.
std::string FormatDecimal(const char* format, double value);

// 16-bit little-endian fields of the images.
uint16_t ImageWord(const uint8_t* image, int offset);
void SetImageWord(uint8_t* image, int offset, int value);
// Raises each of `count` words from `offset` on to the word before it.
void RaiseInOrder(uint8_t* image, int offset, int count);

constexpr uint16_t kAlarmEnabled = 0x8000;
constexpr double kPsiPerKpa = 0.145037738;

// The RPM input modes of the boost gauge and the controllers, by stored index.
extern const char* const kCylinderModes[9];

// ---- Boost gauges: pressure code = kPa + 100, RPM code = RPM / 10.
// Overboost threshold: clamped to 0..300 kPa, so the code is 100..400.
int OverboostCode(double value, bool bar);
// Boost trace: vacuum down to -100 kPa is taken; the code is limited to 0..400.
int BoostTraceCode(double value, bool bar);
// Vacuum codes show as zero.
std::string BoostPressureText(int code, bool bar);
// The scale byte 1 allows up to 20480 RPM, else 10230.
int RpmCode(double rpm, int scaleByte);
std::string RpmText(int code);

// ---- Temperature, pressure and voltage gauges.
// Rounded after the limits: truncate(limit(v + 0.5, low, high)).
int RoundLimited(double value, int low, int high);
int CelsiusToFahrenheit(int celsius);
int FahrenheitToCelsius(int fahrenheit);
// Oil pressure in whole PSI or hundredths of a bar.
int PsiToBarCode(int psi);
int BarCodeToPsi(int code);
// Voltage needle codes: 2500 - volts × 100; the value limited to 6.0..25.0 V.
int VoltsToCode100(double volts);
std::string VoltsText(int hundredths);

// ---- Air/fuel gauge display: mixture as lambda × 1000, 500..8191.
constexpr int kMixtureCodeMin = 500, kMixtureCodeMax = 8191;
// In air/fuel ratio the value is divided by ratio10 / 10 (single precision,
// as the gauge's own ratio); the product is truncated, not rounded.
int MixtureCode(double value, bool airFuel, int ratio10);
std::string MixtureText(int code, bool airFuel, int ratio10);

// ---- Boost controller: pressure code = kPa + 97.
enum class ControllerUnit { Psi = 0, Kpa = 1, Bar = 2 };
ControllerUnit ControllerUnitOf(uint8_t byte);
int ControllerPressureCode(double value, ControllerUnit unit);
std::string ControllerPressureText(int code, ControllerUnit unit);
// The nitrous controller's bottle pressure in kPa without offset, 0..10000.
int BottlePressure(double value, ControllerUnit unit);
std::string BottlePressureText(int kpa, ControllerUnit unit);
// Air/fuel cut, lambda × 1000 within 500..1523.
int AfrCutCode(double value, bool lambda, int ratio10);
std::string AfrCutText(int code, bool lambda, int ratio10);
// Wastegate duty: even percent 0..100, odd values raised.
int WastegateDuty(int value);
// Shift RPM / 10: 10..1023, or ..2046 on the wide scale.
int ShiftRpmCode(int rpm, int scaleByte);

} // namespace vq
