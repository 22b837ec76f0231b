/*
 * Converts between the values typed or shown on the gauge pages and the integer codes kept in a
 * byte image. It has parse and format helpers that ignore the C locale's decimal separator, 16-bit
 * word access into the image, and per-unit scaling with rounding and clamping. The code functions
 * clamp to the range their image field holds. The matching text functions turn a code back into
 * display text, so a value read back after storing shows what was actually kept.
 */
#include "vqpages/GaugeCodes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdio>

#include "platform/ByteCodec.h"

namespace vq {

const char* const kCylinderModes[9] = {"1 cyl/0.5 pulses", "2 cyl/1 pulses",  "3 cyl/1.5 pulses",
                                       "4 cyl/2 pulses",   "5 cyl/2.5 pulses", "6 cyl/3 pulses",
                                       "8 cyl/4 pulses",   "10 cyl/10 pulses", "12 cyl/12 pulses"};

// Leading blanks and one sign are taken by hand, then the rest is read without the locale;
// trailing text is ignored, so " -2.5 bar" gives -2.5, and text with no leading number gives 0.
double ParseDecimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // from_chars reads the "C" form (digits, point, exponent) and stops at
    // the first character that does not belong to it.
    double value = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
    if (r.ec != std::errc() || value != value) return 0;  // no number, or "nan"
    return negative ? -value : value;
}

// Reads a leading decimal integer after blanks and an optional '+'; a '-' is left for from_chars
// to read. Values beyond int, such as "99999999999", come back as the nearest int limit, and text
// with no number gives 0.
int ParseInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    long value = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // Only the sign of an out-of-range number is known here, so it alone picks which limit is
    // returned.
    if (r.ec == std::errc::result_out_of_range) return text[i] == '-' ? -2147483647 - 1 : 2147483647;
    if (r.ec != std::errc()) return 0;
    return int(std::clamp<long>(value, -2147483647L - 1, 2147483647L));
}

// snprintf follows the current C locale, so its decimal separator is turned back into '.' to keep
// the text readable by ParseDecimal: under a comma locale, "%0.2f" of 1.5 gives "1,50", returned
// as "1.50".
std::string FormatDecimal(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    const char point = *std::localeconv()->decimal_point;
    if (point != '.')
        for (char& c : text)
            if (c == point) c = '.';
    return text;
}

uint16_t ImageWord(const uint8_t* image, int offset) { return tq::LoadLE16(image + offset); }
void SetImageWord(uint8_t* image, int offset, int value) { tq::StoreLE16(image + offset, uint16_t(value)); }

// Makes count consecutive words from offset non-decreasing by raising each to at least the word
// before it, using that word's already raised value: words 100, 80, 90 become 100, 100, 100.
void RaiseInOrder(uint8_t* image, int offset, int count) {
    for (int i = 1; i < count; ++i) {
        const int at = offset + 2 * i;
        SetImageWord(image, at, std::max(ImageWord(image, at), ImageWord(image, at - 2)));
    }
}

namespace {
double ToKpa(double value, bool bar) { return bar ? value * 100 : value / kPsiPerKpa; }
}

int OverboostCode(double value, bool bar) {
    const double kpa = std::clamp(ToKpa(value, bar), 0.0, 300.0);
    return int(kpa + 0.5) + 100;
}

// Unlike OverboostCode, the limit applies to the code, so pressures down to -100 kPa still fit:
// -0.5 bar gives 50.
int BoostTraceCode(double value, bool bar) { return std::clamp(int(ToKpa(value, bar) + 0.5) + 100, 0, 400); }

std::string BoostPressureText(int code, bool bar) {
    // Codes below 100 show as zero pressure; code 250 shows "1.50" in bar.
    const int k = std::max(0, code - 100);
    return bar ? FormatDecimal("%0.2f", k / 100.0) : FormatDecimal("%0.1f", k * kPsiPerKpa);
}

int RpmCode(double rpm, int scaleByte) {
    // The wide scale's top is 20480 although its list entry reads 20460.
    const double top = scaleByte == 1 ? 20480 : 10230;
    // Adding 5.5 before truncating to tens rounds up from x4.5 rpm: 3004 gives 300, 3005 gives
    // 301; the two tops give codes 2048 and 1023.
    return int((std::clamp(rpm, 0.0, top) + 5.5) / 10);
}

std::string RpmText(int code) { return std::to_string(code * 10); }

// Half is added before the limits apply and the clamped value is then truncated: 12.5 with limits
// 0..20 gives 13.
int RoundLimited(double value, int low, int high) { return int(std::clamp(value + 0.5, double(low), double(high))); }
// The added half rounds the result: 37 gives 98.6 + 0.5, truncated to 99.
int CelsiusToFahrenheit(int celsius) { return int(celsius * 9.0 / 5.0 + 32 + 0.5); }
int FahrenheitToCelsius(int fahrenheit) { return int((fahrenheit - 32) * 5.0 / 9.0 + 0.5); }
int PsiToBarCode(int psi) { return int(psi * 6.894757 + 0.5); }
int BarCodeToPsi(int code) { return int(code / 6.894757 + 0.5); }

// Hundredths of a volt, held to 6.00..25.00 V: 13.8 V gives 1380.
int VoltsToCode100(double volts) { return int(std::clamp(volts * 100 + 0.5, 600.0, 2500.0)); }
// Precision ".01" means one decimal, so 1380 shows as "13.8".
std::string VoltsText(int hundredths) { return FormatDecimal("%0.01f", hundredths / 100.0); }

// Air-fuel values become lambda by dividing by the ratio given in tenths, passed through float;
// lambda is kept in thousandths, truncated and held to kMixtureCodeMin..kMixtureCodeMax. With
// ratio10 147, 14.7 gives lambda 1.0 and code 1000.
int MixtureCode(double value, bool airFuel, int ratio10) {
    if (airFuel) value = value / double(float(ratio10) / 10.0f);
    const double product = value * 1000;
    if (product < kMixtureCodeMin) return kMixtureCodeMin;
    if (product > kMixtureCodeMax) return kMixtureCodeMax;
    return int(product);
}

std::string MixtureText(int code, bool airFuel, int ratio10) {
    const double lambda = code / 1000.0;
    // Air-fuel shows one decimal, lambda two.
    return airFuel ? FormatDecimal("%2.1f", lambda * double(float(ratio10) / 10.0f)) : FormatDecimal("%1.2f", lambda);
}

// Any byte other than 1 or 2 reads as psi.
ControllerUnit ControllerUnitOf(uint8_t byte) {
    return byte == 1 ? ControllerUnit::Kpa : byte == 2 ? ControllerUnit::Bar : ControllerUnit::Psi;
}

// The pressure becomes kPa held to 0..300, and the code is that plus 97, truncated: 1 bar gives
// 197. In psi, 43.5 and above is taken straight as the 300 kPa top.
int ControllerPressureCode(double value, ControllerUnit unit) {
    const float v = float(value);
    double kpa = 0;
    switch (unit) {
    case ControllerUnit::Psi: kpa = v < 0 ? 0.0 : v >= 43.5f ? 300.0 : v / kPsiPerKpa; break;
    case ControllerUnit::Kpa: kpa = std::clamp(double(v), 0.0, 300.0); break;
    case ControllerUnit::Bar: kpa = std::clamp(double(v) * 100, 0.0, 300.0); break;
    }
    return int(kpa + 97);
}

// Removes the 97 offset and formats the rest as a bottle pressure in the same unit.
std::string ControllerPressureText(int code, ControllerUnit unit) { return BottlePressureText(code - 97, unit); }

int BottlePressure(double value, ControllerUnit unit) {
    const float v = float(value);
    double kpa = 0;
    switch (unit) {
    case ControllerUnit::Psi: kpa = int(int(v) / kPsiPerKpa); break;
    case ControllerUnit::Bar: kpa = int(double(v) * 100); break;
    case ControllerUnit::Kpa: kpa = int(v); break;
    }
    return int(std::clamp(kpa, 0.0, 10000.0));
}

// Bar shows two decimals, kPa whole numbers, psi one decimal.
std::string BottlePressureText(int kpa, ControllerUnit unit) {
    switch (unit) {
    case ControllerUnit::Bar: return FormatDecimal("%.2f", kpa / 100.0);
    case ControllerUnit::Kpa: return std::to_string(kpa);
    case ControllerUnit::Psi: break;
    }
    return FormatDecimal("%1.1f", kpa * kPsiPerKpa);
}

int AfrCutCode(double value, bool lambda, int ratio10) {
    // In double precision: narrowed to float, a typed 0.816 would truncate to 815.
    double v = value;
    // Limiting the ratio to r × 0.5 .. r × 1.523 and then dividing is limiting
    // the lambda; done on the lambda, the top limit stays 1523 exactly.
    if (!lambda) v /= ratio10 / 10.0;
    v = std::clamp(v, 0.5, 1.523);
    // The tiny addition keeps a product such as 815.99999… from truncating one below the typed
    // thousandths; 12.0 air-fuel with ratio10 147 gives 0.8163… and code 816.
    return int(v * 1000 + 1e-6);
}

// Lambda shows three decimals, air-fuel two.
std::string AfrCutText(int code, bool lambda, int ratio10) {
    const double l = code / 1000.0;
    return lambda ? FormatDecimal("%1.3f", l) : FormatDecimal("%1.2f", l * ratio10 / 10.0);
}

// An odd duty rounds up to the next even value, then is held to 0..100: 37 gives 38, and -3 gives
// -2, then 0.
int WastegateDuty(int value) { return std::clamp(value % 2 ? value + 1 : value, 0, 100); }

// Tens of rpm, truncated, held to 10..1023, or to 10..2046 when the scale byte is 1: 7255 gives
// 725.
int ShiftRpmCode(int rpm, int scaleByte) {
    const int n = rpm / 10;
    const int top = scaleByte == 1 ? 2046 : 1023;
    if (n > top) return top;
    return std::max(n, 10);
}

} // namespace vq
