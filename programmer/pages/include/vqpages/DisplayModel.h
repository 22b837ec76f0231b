#pragma once
// The serial display's limits image and table memory, and what turns a
// chain input's values into the raw codes, digits and LED positions the
// display compares and looks up. No widgets.

#include <array>
#include <cstdint>
#include <string>

#include "vqlink/DeviceCommand.h"  // SendLedColor: one LED shown live

namespace vq {

class CLogChain;

constexpr size_t kDisplayLimitsLength = 33;
constexpr size_t kDisplayColourLength = 42;
constexpr int kDisplayLeds = 21;
constexpr int kRawCodes = 1024;
constexpr uint16_t kDigitBlockAddress = 0x3600;  // sixteen 128-byte blocks
constexpr uint16_t kLedBlockAddress = 0x3500;    // two 128-byte blocks

using DigitTable = std::array<uint16_t, kRawCodes>;
using LedTable = std::array<uint8_t, 256>;

// One chain input as the display pages see it.
struct DisplayInput {
    const float* table = nullptr;    // 1024 values by raw code
    const int32_t* raw = nullptr;    // 1024 raw codes
    float first = 0, last = 0;       // values at raw codes 0 and 1023
    int kind = 255;
    int afrTimes10 = 147;
    bool airFuel = false;
    std::string unit;
    bool Rising() const { return last > first; }
};
// The input of a slot; a slot without a channel gives an input without tables.
DisplayInput DisplayInputOf(const CLogChain& chain, int slot);

int ValueToRawCode(const DisplayInput& in, float x);
int InputPrecision(float first, float last);
float RoundToInputPrecision(int precision, float x);
struct Scale {
    int decimals = 2;
    double scale = 1;
};
Scale ChooseScale(double u, double v);
// A value beyond `end` is taken as the end when the end, rounded to the
// input's precision, still reaches it; nullopt-like false when refused.
bool WithinTolerance(int precision, float end, bool above, float& value);

// Word i of the digit table: the shown digits of raw code i within the
// displayed range, negative and decimal bits (LED bits left zero).
DigitTable BuildDigitTable(const DisplayInput& in, float l1, float l2, bool negativeIndicator);
// LED position 0..20 of each raw code, between the LED range codes, into bits
// 13-15 of the digit words and the 2-bit fields of the LED table.
void BuildLedPositionTable(const DisplayInput& in, int start, int end, DigitTable& digits, LedTable& leds);
int LedPosition(const DigitTable& digits, const LedTable& leds, int code);

// Hold and alarm times: 0..10 s in 81.92 ms steps.
uint8_t HoldTimeByte(double seconds);
double HoldTimeSeconds(uint8_t steps);

// 'M' with the 33 bytes (1 when acknowledged), the digit and LED tables with
// 'W' (1 when every block was acknowledged), 'D' with the 21 colours.
int WriteDisplayLimits(const uint8_t* limits);
int WriteDisplayTables(const DigitTable& digits, const LedTable& leds);
int WriteDisplayColours(const std::array<uint16_t, kDisplayLeds>& colours);

// Colour words: 5 bits each of red (10-14), green (5-9), blue (0-4).
struct Rgb {
    int r, g, b;
};
Rgb ColourToRgb(uint16_t colour);
extern const std::array<uint16_t, kDisplayLeds> kFactoryLedColours;
constexpr uint16_t kFactoryMinHoldColour = 0x7C1F;
constexpr uint16_t kFactoryMaxHoldColour = 0x03FF;

} // namespace vq
