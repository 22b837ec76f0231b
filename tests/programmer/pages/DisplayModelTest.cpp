// The serial display's arithmetic: scales, precision, raw codes, the digit
// and LED tables and their memory blocks, hold times, colours.

#include <cmath>
#include <gtest/gtest.h>

#include "platform/ByteCodec.h"
#include "vqdevice/Identification.h"
#include "vqlink/Link.h"
#include "vqpages/DisplayModel.h"
#include "vqsim/SimLink.h"

namespace {

using namespace vq;
using Bytes = std::vector<uint8_t>;

// A linear input from `first` (raw 0) to `last` (raw 1023).
struct LinearInput {
    std::vector<float> values = std::vector<float>(1024);
    std::vector<int32_t> raw = std::vector<int32_t>(1024);
    DisplayInput in;
    // Code j holds first + j * (last - first) / 1023, so code 0 is `first` and code 1023 is
    // `last`; for 0..10230 each code adds 10.
    LinearInput(float first, float last) {
        for (int j = 0; j < 1024; ++j) {
            values[size_t(j)] = float(j) * (last - first) / 1023.0f + first;
            raw[size_t(j)] = j;
        }
        // `in` points into the two vectors, so a LinearInput must outlive every use of `in`. A
        // copy would still point at the original's storage.
        in.table = values.data();
        in.raw = raw.data();
        in.first = first;
        in.last = last;
    }
};

// Each case gives an input range u..v, the decimals and scale ChooseScale should pick, and the
// precision InputPrecision should give. 0..10230 needs scale 100 and no decimals, while 0..5 keeps
// scale 1 and two decimals.
TEST(DisplayScale, ChooseScaleAndPrecision) {
    struct Case {
        double u, v;
        int decimals;
        double scale;
        int precision;
    };
    const Case cases[] = {
        {0, 5, 2, 1, 2},          {0, 10230, 0, 100, 0},   {-101.325, 202.65, 0, 1, 1},
        {0, 50, 1, 1, 1},         {0, 0.5, 2, 0.1, 3},     {0, 0.004, 2, 0.001, 5},
        {0.02, 0.5, 2, 0.01, 4},  {0, 0, 2, 1, 2},         {-2, 2, 2, 1, 2},
        {0, 1e30, 0, 1e10, 0},    // capped: ends regardless
    };
    for (const Case& c : cases) {
        const Scale s = ChooseScale(c.u, c.v);
        EXPECT_EQ(s.decimals, c.decimals) << c.u << ".." << c.v;
        // The tolerance is relative to the expected scale, so the 1e10 case is compared as closely
        // as the 0.001 case.
        EXPECT_NEAR(s.scale, c.scale, c.scale * 1e-9) << c.u << ".." << c.v;
        EXPECT_EQ(InputPrecision(float(c.u), float(c.v)), c.precision) << c.u << ".." << c.v;
    }
}

TEST(DisplayScale, RawCodesAndTolerance) {
    LinearInput rising(0, 10230);
    // On the rising input, 505 lies between code 50 (500) and code 51 (510) and gives 50. A value
    // below the range gives code 0.
    EXPECT_EQ(ValueToRawCode(rising.in, -1), 0);
    EXPECT_EQ(ValueToRawCode(rising.in, 500), 50);
    EXPECT_EQ(ValueToRawCode(rising.in, 505), 50);
    EXPECT_EQ(ValueToRawCode(rising.in, 10230), 1023);
    LinearInput falling(100, 0);
    EXPECT_EQ(ValueToRawCode(falling.in, 150), 0);
    // On the falling input, code 511 holds about 50.05 and code 512 about 49.95, so 50 gives 511.
    EXPECT_EQ(ValueToRawCode(falling.in, 50), 511);
    EXPECT_EQ(ValueToRawCode(falling.in, 0), 1023);

    float v = 5.00f;
    // With two decimals, 5.00 against the limit 4.998 is accepted and v is replaced by the limit.
    // 5.01 is refused. With false, the value may lie below the limit instead.
    EXPECT_TRUE(WithinTolerance(2, 4.998f, true, v));
    EXPECT_FLOAT_EQ(v, 4.998f);
    v = 5.01f;
    EXPECT_FALSE(WithinTolerance(2, 4.998f, true, v));
    v = 0.0f;
    EXPECT_TRUE(WithinTolerance(2, 0.001f, false, v));
    EXPECT_FLOAT_EQ(v, 0.001f);
    v = -0.01f;
    EXPECT_FALSE(WithinTolerance(2, 0.001f, false, v));
}

TEST(DisplayTables, DigitWordsAndLedPositions) {
    LinearInput volts(0, 5);
    DigitTable d = BuildDigitTable(volts.in, 0, 5, false);
    // In these cases 0x800 goes with two decimals and 0x1000 with one.
    EXPECT_EQ(d[512], 250 | 0x800);  // 2.502 V shows 2.50
    EXPECT_EQ(d[1023], 500 | 0x800);
    LedTable leds{};
    // LED positions are split. Bits 13-15 of each digit word take the position's low three bits.
    // The LED table takes its two high bits, four codes to a byte. Code 1023 at position 20
    // therefore puts 4 in the word and 2 in byte 255.
    BuildLedPositionTable(volts.in, 0, 1023, d, leds);
    EXPECT_EQ(LedPosition(d, leds, 512), 10);
    EXPECT_EQ(LedPosition(d, leds, 1023), 20);
    EXPECT_EQ(LedPosition(d, leds, 0), 0);
    EXPECT_EQ(d[1023] & 0x1FFF, 500 | 0x800);            // the digits stay
    EXPECT_EQ(d[1023] >> 13, 20 & 7);
    EXPECT_EQ((leds[255] >> 6) & 3, 20 >> 3);            // field 1023: byte 255, bits 6-7

    LinearInput rpm(0, 10230);
    d = BuildDigitTable(rpm.in, 0, 10230, false);
    EXPECT_EQ(d[1023], 102);           // x100, no decimals
    EXPECT_EQ(d[50], 500 | 0x800);     // "5" is one character: 5.00

    // Limits the displayed range and marks negatives only with the indicator.
    LinearInput gauge(-101.325f, 202.65f);
    // The -50..100 limits clamp the display: code 0 (-101.325) shows -50.0, and code 1023 (202.65)
    // shows 100.
    d = BuildDigitTable(gauge.in, -50, 100, true);
    EXPECT_EQ(d[0], 500 | 0x400 | 0x1000);  // -50.0
    EXPECT_EQ(d[1023], 100);                // no decimals from 100 on
    d = BuildDigitTable(gauge.in, -50, 100, false);
    EXPECT_EQ(d[0] & 0x400, 0);

    // Values a chain file may hold show as 999, not as whatever a cast makes of them.
    gauge.values[7] = std::nanf("");
    gauge.values[8] = 1e30f;
    // The limits are set to ±1e30 so that clamping cannot hide the two bad values.
    d = BuildDigitTable(gauge.in, -1e30f, 1e30f, false);
    EXPECT_EQ(d[7] & 0x3FF, 999);
    EXPECT_EQ(d[8] & 0x3FF, 999);

    // Equal LED ends put every code at position 0.
    BuildLedPositionTable(volts.in, 300, 300, d, leds);
    for (int code : {0, 300, 1023}) EXPECT_EQ(LedPosition(d, leds, code), 0);
}

TEST(DisplayTables, HoldTimesAndColours) {
    // Negative and NaN times both give byte 0.
    EXPECT_EQ(HoldTimeByte(12), 122);   // limited to 10 s
    EXPECT_EQ(HoldTimeByte(10), 122);
    EXPECT_EQ(HoldTimeByte(0.5), 6);
    EXPECT_EQ(HoldTimeByte(-3), 0);
    EXPECT_EQ(HoldTimeByte(std::nan("")), 0);
    EXPECT_NEAR(HoldTimeSeconds(61), 4.997, 1e-3);
    // Colours are 15-bit words with red in bits 10-14, green in bits 5-9 and blue in bits 0-4. A
    // field of 31 becomes 255, and 16 becomes 16 * 255 / 31 ≈ 132.
    const Rgb magenta = ColourToRgb(0x7C1F), teal = ColourToRgb(0x0210);
    EXPECT_EQ((std::vector<int>{magenta.r, magenta.g, magenta.b}), (std::vector<int>{255, 0, 255}));
    EXPECT_EQ((std::vector<int>{teal.r, teal.g, teal.b}), (std::vector<int>{0, 132, 132}));
}

TEST(DisplayTables, TheBlocksLandAtTheirAddresses) {
    // The identify pauses are set to 0 for speed and set back to 100, 250 at the end, since they
    // outlast this test.
    SetIdentifyPauses(0, 0);
    auto device = std::make_shared<vqsim::SimDevice>(4);
    AdoptLink(std::make_unique<vqsim::SimLink>(device), 3);
    ASSERT_EQ(IdentifyDevice(3), 1);

    LinearInput volts(0, 5);
    DigitTable d = BuildDigitTable(volts.in, 0, 5, false);
    LedTable leds{};
    BuildLedPositionTable(volts.in, 0, 1023, d, leds);
    EXPECT_EQ(WriteDisplayTables(d, leds), 1);
    const Bytes memory = device->DisplayMemory();
    // Digit words are stored little-endian from 0x3600, two bytes per code, so code 1023 sits at
    // 0x3DFE. The 256-byte LED table fills 0x3500..0x35FF.
    for (int i : {0, 63, 64, 512, 1023}) EXPECT_EQ(tq::LoadLE16(&memory[size_t(0x3600 + 2 * i)]), d[size_t(i)]) << i;
    EXPECT_EQ(Bytes(memory.begin() + 0x3500, memory.begin() + 0x3600), Bytes(leds.begin(), leds.end()));

    SendLedColor(3, 0x7C1F);
    const auto log = device->CommandLog();
    EXPECT_EQ(log.back().command, 'i');
    // The 'i' data is the LED index followed by the colour, low byte first.
    EXPECT_EQ(log.back().data, (Bytes{3, 0x1F, 0x7C}));

    device->Switches().silent = true;
    uint8_t limits[33] = {};
    // A silent device makes WriteDisplayLimits return 0.
    EXPECT_EQ(WriteDisplayLimits(limits), 0);
    ClosePort();
    SetIdentifyPauses(100, 250);
}

} // namespace
