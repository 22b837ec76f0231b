/*
 * Converts between an input's values, its raw codes and the words the display expects, then sends
 * the results to the device. DisplayInputOf copies one chain input's tables and range into a
 * DisplayInput. The conversion helpers turn typed values into raw codes, decimal counts, scales
 * and range checks. BuildDigitTable must run before BuildLedPositionTable, because the second one
 * ORs LED position bits 13-15 into the finished digit words. The write functions then send limits,
 * tables and colours as separate device commands, and each returns 1 only when the device
 * acknowledges.
 */
#include "vqpages/DisplayModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ByteCodec.h"
#include "vqchain/LogChain.h"
#include "vqlink/DeviceCommand.h"

namespace vq {

namespace {

// Ranges that end at exactly 0 never reach 1 on that end; ten steps cover
// every range a float can describe short of the absurd.
constexpr int kScaleSteps = 10;

// Zero is left out so that scaling loops stop on an end that is exactly 0, instead of multiplying
// it for no effect.
bool Below1(double x) { return x != 0 && x < 1; }

} // namespace

const std::array<uint16_t, kDisplayLeds> kFactoryLedColours = {
    0x001F, 0x001F, 0x001F, 0x001F, 0x001F, 0x001F, 0x001F, 0x001F, 0x201F, 0x421F, 0x7FFF,
    0x7E10, 0x7CE6, 0x7C00, 0x7C00, 0x7C00, 0x7C00, 0x7C00, 0x7C00, 0x7C00, 0x7C00};

// A slot with no input returns a default DisplayInput; callers check in.table before using it.
DisplayInput DisplayInputOf(const CLogChain& chain, int slot) {
    DisplayInput in;
    if (!chain.InputSlot(slot)) return in;
    in.table = chain.GetInputTable(slot);
    in.raw = chain.GetInputRawTable(slot);
    chain.GetInputRange(slot, &in.first, &in.last);
    in.kind = chain.GetInputKind(slot);
    in.afrTimes10 = chain.GetInputAfrTimes10(slot);
    in.airFuel = chain.IsInputAirFuel(slot) != 0;
    in.unit = chain.GetInputUnit(slot);
    return in;
}

// For a rising table this finds i with t[i] <= x < t[i+1]; for example t[5]=2.0, t[6]=2.5 and
// x=2.2 give 5. Values before the first end map to code 0 and values at or past the last end map
// to the top code. A falling table mirrors every comparison. If no interval matches, the top code
// is returned.
int ValueToRawCode(const DisplayInput& in, float x) {
    if (!in.table) return 0;
    const float* t = in.table;
    const float a = in.first, b = in.last;
    if (in.Rising()) {
        if (x < a) return 0;
        if (x >= b) return kRawCodes - 1;
        for (int i = 0; i + 1 < kRawCodes; ++i)
            if (t[i] <= x && x < t[i + 1]) return i;
    } else {
        if (x > a) return 0;
        if (x <= b) return kRawCodes - 1;
        for (int i = 0; i + 1 < kRawCodes; ++i)
            if (t[i] >= x && x > t[i + 1]) return i;
    }
    return kRawCodes - 1;
}

// Above 1 the decimals depend on the larger magnitude. Below 1 it adds one decimal for each
// tenfold step until both nonzero ends reach 1. Example: ends 0 and 0.05 take two steps (0.5, then
// 5), which gives 4 decimals.
int InputPrecision(float first, float last) {
    double a = std::fabs(double(first)), b = std::fabs(double(last));
    if (a >= 1000 || b >= 1000) return 0;
    if (a >= 10 || b >= 10) return 1;
    if (a >= 1 || b >= 1) return 2;
    int n = 0;
    while ((Below1(a) || Below1(b)) && n < kScaleSteps) {
        a *= 10;
        b *= 10;
        ++n;
    }
    return 2 + n;
}

// Rounding goes through printf text, so the value matches the digits the user was shown for this
// precision.
float RoundToInputPrecision(int precision, float x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", precision, double(x));
    return std::strtof(text, nullptr);
}

// Large ranges are divided by ten until both ends are below 1000, with the scale multiplied by 10
// each time; for example 0..5000 takes one step. Ranges below 1 multiply the scale by tenths and
// keep 2 decimals. Any other range gets 0, 1 or 2 decimals depending on its larger end.
Scale ChooseScale(double u, double v) {
    Scale s;
    double c = std::fabs(u), d = std::fabs(v);
    if (c >= 1000 || d >= 1000) {
        for (int n = 0; (c >= 1000 || d >= 1000) && n < kScaleSteps; ++n) {
            c /= 10;
            d /= 10;
            s.scale *= 10;
        }
        s.decimals = 0;
    } else if (c < 1 && d < 1) {
        for (int n = 0; (Below1(c) || Below1(d)) && n < kScaleSteps; ++n) {
            c *= 10;
            d *= 10;
            s.scale /= 10;
        }
        s.decimals = 2;
    } else {
        s.decimals = (c >= 100 || d >= 100) ? 0 : (c >= 10 || d >= 10) ? 1 : 2;
    }
    return s;
}

// A value already on the allowed side passes unchanged. A value past the end also passes if the
// end, rounded to the shown precision, is not exceeded; the value is then snapped to the exact
// end. Example: precision 1, end 2.96, above: the user types the shown 3.0, and the value becomes
// 2.96.
bool WithinTolerance(int precision, float end, bool above, float& value) {
    if (above ? value <= end : value >= end) return true;
    const float rounded = RoundToInputPrecision(precision, end);
    if (above ? rounded >= value : rounded <= value) {
        value = end;
        return true;
    }
    return false;
}

// For each code, the table value is clamped to the limits and shown as at most three digits
// (0-999) in the low bits. Bit 0x400 marks a negative value, but only when the negative indicator
// is on. Bit 0x1000 means one decimal and bit 0x800 means two. Bits 13-15 are left clear for the
// LED table.
DigitTable BuildDigitTable(const DisplayInput& in, float l1, float l2, bool negativeIndicator) {
    DigitTable words{};
    if (!in.table) return words;
    const Scale sc = ChooseScale(l1, l2);
    const float lo = std::min(l1, l2), hi = std::max(l1, l2);
    for (int i = 0; i < kRawCodes; ++i) {
        const float v = std::clamp(in.table[i], lo, hi);
        const double a = std::fabs(double(v));
        char n[64];
        std::snprintf(n, sizeof n, "%.*f", sc.decimals, a / sc.scale);
        double x = a / sc.scale * std::pow(10.0, sc.decimals);
        if (!std::isfinite(x) || x > 1e6) x = 1e6;  // a table from a file may hold anything: shown as 999
        int k = sc.decimals;
        const size_t len = std::strlen(n);
        // Text shorter than three digits gains a decimal. Example: 0 decimals and 7.3 gives "7",
        // so k becomes 1 and x becomes 73. The loop below then reaches 730 with k=2, which shows
        // as 7.30.
        if ((k == 0 && len < 3) || (k == 1 && len < 4)) {
            ++k;
            x *= 10;
        }
        long t = long(std::trunc(x + 0.5));
        while (t < 100 && k < 2) {
            ++k;
            x *= 10;
            t = long(std::trunc(x + 0.5));
        }
        // The sign is dropped here; it survives only through the 0x400 flag.
        uint16_t w = uint16_t(std::min(std::labs(t), 999L));
        if (v < 0 && negativeIndicator) w |= 0x400;
        if (k == 1) w |= 0x1000;
        if (k == 2) w |= 0x800;
        words[size_t(i)] = w;
    }
    return words;
}

void BuildLedPositionTable(const DisplayInput& in, int start, int end, DigitTable& digits, LedTable& leds) {
    leds.fill(0);
    const int d = std::abs(end - start);
    for (int i = 0; i < kRawCodes; ++i) {
        int position = 0;
        if (in.raw && d != 0) {
            double g = in.raw[in.Rising() ? i : kRawCodes - 1 - i];
            g = std::max(g, double(start));
            g = std::min(g, double(end));
            position = std::clamp(int(std::trunc((g - start) * 20.0 / d + 0.5)), 0, 20);
        }
        digits[size_t(i)] = uint16_t((digits[size_t(i)] & 0x1FFF) | ((position & 7) << 13));
        leds[size_t(i / 4)] |= uint8_t(((position >> 3) & 3) << (2 * (i % 4)));
    }
}

// This reverses the packing above. Example: position 13 (binary 01101) is stored as field 1 and
// digit bits 5, and reads back as (1<<3)|5 = 13.
int LedPosition(const DigitTable& digits, const LedTable& leds, int code) {
    const int field = (leds[size_t(code / 4)] >> (2 * (code % 4))) & 3;
    return (field << 3) | (digits[size_t(code)] >> 13);
}

// Each step is 0.08192 s and the time is capped at 10 s, so 122 is the largest byte. Zero,
// negative and NaN seconds give 0.
uint8_t HoldTimeByte(double seconds) {
    if (!(seconds > 0)) return 0;
    return uint8_t(std::trunc(std::min(seconds, 10.0) / 0.08192));
}

double HoldTimeSeconds(uint8_t steps) { return std::min(steps * 0.08192, 10.0); }

int WriteDisplayLimits(const uint8_t* limits) {
    uint8_t ack = 0;
    return DeviceCommand('M', limits, kDisplayLimitsLength, &ack, 1) == 1 ? 1 : 0;
}

// Stops at the first block the display does not acknowledge: it is gone,
// and every further block would only wait out its timeout.
int WriteDisplayTables(const DigitTable& digits, const LedTable& leds) {
    // Each block is a 2-byte big-endian address followed by 128 payload bytes. The 16 digit blocks
    // hold 64 little-endian words each, and the 2 LED blocks hold 128 bytes each; addresses
    // advance by 128.
    uint8_t block[2 + 128];
    for (int k = 0; k < 16; ++k) {
        tq::StoreBE16(block, uint16_t(kDigitBlockAddress + 128 * k));
        for (int j = 0; j < 64; ++j) tq::StoreLE16(block + 2 + 2 * j, digits[size_t(64 * k + j)]);
        uint8_t ack = 0;
        if (DeviceCommand('W', block, sizeof block, &ack, 1) != 1) return 0;
    }
    for (int k = 0; k < 2; ++k) {
        tq::StoreBE16(block, uint16_t(kLedBlockAddress + 128 * k));
        std::memcpy(block + 2, leds.data() + 128 * k, 128);
        uint8_t ack = 0;
        if (DeviceCommand('W', block, sizeof block, &ack, 1) != 1) return 0;
    }
    return 1;
}

int WriteDisplayColours(const std::array<uint16_t, kDisplayLeds>& colours) {
    uint8_t bytes[kDisplayColourLength];
    for (int k = 0; k < kDisplayLeds; ++k) tq::StoreLE16(bytes + 2 * k, colours[size_t(k)]);
    uint8_t ack = 0;
    return DeviceCommand('D', bytes, sizeof bytes, &ack, 1) == 1 ? 1 : 0;
}

// Colours have 5-bit channels at bits 10, 5 and 0. Each channel is widened to 8 bits by repeating
// its top bits, so 31 becomes 255 and 16 becomes 132.
Rgb ColourToRgb(uint16_t colour) {
    auto expand = [](int c) { return (c << 3) | (c >> 2); };
    return {expand((colour >> 10) & 31), expand((colour >> 5) & 31), expand(colour & 31)};
}

} // namespace vq
