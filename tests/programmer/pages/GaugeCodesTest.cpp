// Typed numbers into gauge and controller codes and back, and the OBD-II
// settings and trouble-code texts.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "testsupport/CommaLocale.h"
#include "vqpages/GaugeCodes.h"
#include "vqpages/ObdConfig.h"

namespace {

using namespace vq;

TEST(GaugeCodes, NumbersParseLikeTheCLibrary) {
    struct Case {
        const char* text;
        double value;
        int integer;
    };
    const Case cases[] = {
        {"20", 20, 20},     {"  -7.5x", -7.5, -7}, {"1.234", 1.234, 1}, {"abc", 0, 0},
        {"", 0, 0},         {"+3", 3, 3},          {"1e2", 100, 1},     {"nan", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(ParseDecimal(c.text), c.value);
        EXPECT_EQ(ParseInteger(c.text), c.integer);
    }
    EXPECT_EQ(FormatDecimal("%0.2f", 1.375), "1.38");

    // A decimal comma in the user's locale changes neither.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (!tqtest::UseCommaLocale()) GTEST_SKIP() << "no comma locale";
    EXPECT_DOUBLE_EQ(ParseDecimal("1.5"), 1.5);
    EXPECT_EQ(FormatDecimal("%0.1f", 1.5), "1.5");
    std::setlocale(LC_NUMERIC, old.c_str());
}

TEST(GaugeCodes, BoostGaugePressureAndRpm) {
    // Overboost: clamped to 0..300 kPa.
    EXPECT_EQ(OverboostCode(50, false), 400);
    EXPECT_EQ(OverboostCode(-3, false), 100);
    EXPECT_EQ(OverboostCode(20, false), 238);
    EXPECT_EQ(BoostPressureText(238, false), "20.0");
    EXPECT_EQ(BoostPressureText(238, true), "1.38");
    // The trace takes vacuum and truncates toward zero; vacuum shows as 0.
    EXPECT_EQ(BoostTraceCode(-7, false), 53);
    EXPECT_EQ(BoostPressureText(53, false), "0.0");
    EXPECT_EQ(BoostTraceCode(-200, false), 0);
    EXPECT_EQ(BoostTraceCode(5, true), 400);
    struct Rpm {
        double rpm;
        int scale, code;
    };
    for (const Rpm& c : {Rpm{12000, 0, 1023}, Rpm{20470, 1, 2047}, Rpm{5494, 0, 549}, Rpm{5495, 0, 550},
                         Rpm{30000, 1, 2048}, Rpm{-5, 0, 0}}) {
        SCOPED_TRACE(c.rpm);
        EXPECT_EQ(RpmCode(c.rpm, c.scale), c.code);
    }
    EXPECT_EQ(RpmText(2047), "20470");
}

TEST(GaugeCodes, TemperaturePressureAndVoltageConversions) {
    // The EGT needles survive a round trip through the other unit.
    const int celsius[4] = {0, 416, 833, 1093}, fahrenheit[4] = {32, 781, 1531, 1999};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(CelsiusToFahrenheit(celsius[i]), fahrenheit[i]);
        EXPECT_EQ(FahrenheitToCelsius(fahrenheit[i]), celsius[i]);
    }
    EXPECT_EQ(FahrenheitToCelsius(250), 121);
    EXPECT_EQ(RoundLimited(2500, 32, 572), 572);
    EXPECT_EQ(RoundLimited(99.5, 0, 300), 100);
    EXPECT_EQ(BarCodeToPsi(123), 18);
    EXPECT_EQ(PsiToBarCode(18), 124);
    EXPECT_EQ(VoltsToCode100(3), 600);
    EXPECT_EQ(VoltsToCode100(30), 2500);
    EXPECT_EQ(VoltsText(1900), "19.0");
}

TEST(GaugeCodes, MixtureCodesTruncateAndLimit) {
    struct Case {
        double value;
        bool airFuel;
        int code;
    };
    const Case cases[] = {
        {14.7, true, 1000}, {7, true, 500},     {200, true, 8191},   {0.9, false, 900},
        {1.001, false, 1000}, {-1, false, 500}, {9, false, 8191},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MixtureCode(c.value, c.airFuel, 147), c.code);
    }
    EXPECT_EQ(MixtureText(1000, true, 147), "14.7");
    EXPECT_EQ(MixtureText(8191, true, 147), "120.4");
    EXPECT_EQ(MixtureText(900, false, 147), "0.90");
}

TEST(GaugeCodes, ControllerFields) {
    EXPECT_EQ(ControllerPressureCode(8, ControllerUnit::Psi), 152);
    EXPECT_EQ(ControllerPressureText(152, ControllerUnit::Psi), "8.0");
    EXPECT_EQ(ControllerPressureCode(50, ControllerUnit::Psi), 397);
    EXPECT_EQ(ControllerPressureText(397, ControllerUnit::Psi), "43.5");
    EXPECT_EQ(ControllerPressureText(152, ControllerUnit::Kpa), "55");
    EXPECT_EQ(ControllerPressureText(397, ControllerUnit::Kpa), "300");
    EXPECT_EQ(ControllerPressureCode(-1, ControllerUnit::Bar), 97);
    EXPECT_EQ(ControllerPressureCode(4, ControllerUnit::Bar), 397);
    EXPECT_EQ(BottlePressure(950, ControllerUnit::Psi), 6550);
    EXPECT_EQ(BottlePressure(2000, ControllerUnit::Psi), 10000);
    EXPECT_EQ(AfrCutCode(12.0, false, 147), 816);
    EXPECT_EQ(AfrCutCode(25, false, 147), 1523);
    EXPECT_EQ(AfrCutText(1523, false, 147), "22.39");
    EXPECT_EQ(AfrCutCode(0.3, true, 147), 500);
    EXPECT_EQ(AfrCutCode(0.816, true, 147), 816);  // not truncated to 815 through single precision
    EXPECT_EQ(WastegateDuty(7), 8);
    EXPECT_EQ(WastegateDuty(101), 100);
    EXPECT_EQ(WastegateDuty(-3), 0);
    EXPECT_EQ(ShiftRpmCode(5, 0), 10);
    EXPECT_EQ(ShiftRpmCode(12000, 0), 1023);
    EXPECT_EQ(ShiftRpmCode(15000, 1), 1500);
    EXPECT_EQ(ShiftRpmCode(30000, 1), 2046);
}

// A trouble code and the line the page shows for it.
struct TroubleLine {
    uint16_t code;
    const char* line;
};

TEST(ObdConfig, TroubleCodesReadAsLetterDigitsAndText) {
    const TroubleLine cases[] = {
        {0x0420, "P0420 - Catalyst System Efficiency Below Threshold (B1)"},
        {0x4123, "C0123"},
        {0x1234, "P1234 - Make Specific (Fuel and Air Metering)"},
        {0x1300, "P1300 - Make Specific (Ignition System or Misfire)"},
        {0x1999, "P1999 - Make Specific (Transmission)"},
        {0xC100, "U0100 - Lost Comm. ECM/PCM 'A'"},
        {0x9000, "B1000"},
        {0x5123, "C1123"},  // only P codes have groups
    };
    for (const TroubleLine& c : cases) EXPECT_EQ(FormatTroubleCode(c.code), c.line);
}

// The descriptions come from scantool's list at build time: all of its
// generic rows (the two that run together in the file included), each one
// short enough for the page, in the order the lookup needs.
TEST(ObdConfig, TheDescriptionTableHoldsTheGenericCodesShortened) {
    ASSERT_GE(kTroubleTextCount, 2064u);
    for (size_t i = 0; i < kTroubleTextCount; ++i) {
        const TroubleText& t = kTroubleTexts[i];
        SCOPED_TRACE(FormatTroubleCode(t.code));
        if (i > 0) EXPECT_LT(kTroubleTexts[i - 1].code, t.code);
        EXPECT_GT(std::strlen(t.text), 0u);
        EXPECT_LE(std::strlen(t.text), 63u);
        EXPECT_EQ(std::strchr(t.text, '"'), nullptr);
    }
    const TroubleLine cases[] = {
        // The page's own examples.
        {0x0001, "P0001 - Fuel Volume Reg. Circuit Open"},
        {0x0171, "P0171 - System Too Lean (B1)"},
        {0x0300, "P0300 - Random/Multiple Cylinder Misfire Detected"},
        {0x0420, "P0420 - Catalyst System Efficiency Below Threshold (B1)"},
        {0xC100, "U0100 - Lost Comm. ECM/PCM 'A'"},
        // One of each range, and the pair joined in the file.
        {0x0113, "P0113 - Intake Air Temperature Sensor 1 Circuit High"},
        {0x0A29, "P0A29 - Battery Power Off Circuit High"},
        {0x2187, "P2187 - System Too Lean at Idle"},
        {0x3400, "P3400 - Cylinder Deactivation System"},
        {0x3497, "P3497 - Cylinder Deactivation System"},
        {0xC001, "U0001 - High Speed CAN Communication Bus"},
        {0xC431, "U0431 - Invalid Data Received From Body Control Module 'A'"},
        // Too long as the list has it: abbreviated, then whole words only.
        {0x0128, "P0128 - Coolant Thermostat (Coolant Temp. Below Regulating Temp.)"},
        {0x0014, "P0014 - 'B' Camshaft Pos. - Timing Over-Advanced or System Perf. (B1)"},
        // Codes the list lacks keep their bare form.
        {0x000A, "P000A"},
        {0xC00A, "U000A"},
    };
    for (const TroubleLine& c : cases) EXPECT_EQ(FormatTroubleCode(c.code), c.line);
}

TEST(ObdConfig, SettingsRoundTripThroughBothImageLayouts) {
    ObdSettings s;
    s.count = 4;
    s.protocol = 3;
    s.channels = {1, 7, 8, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 102};
    s.lowPriority = 0x8005;

    std::vector<uint8_t> interface(kObdImageLength, 0xAA);
    WriteObdSettings(13, s, interface.data());
    EXPECT_EQ(ObdSettingsFromImage(13, interface.data()), s);
    EXPECT_EQ(interface[2], 1);
    EXPECT_EQ(interface[32], 102);

    // The meter keeps bits 5-7 of byte 2 for other settings.
    std::vector<uint8_t> meter(49, 0xE0);
    WriteObdSettings(6, s, meter.data());
    EXPECT_EQ(meter[2], 0xE4);
    EXPECT_EQ(meter[18], 102);
    EXPECT_EQ(ObdSettingsFromImage(6, meter.data()), s);

    // Channels after the count read nothing; only the inputs page drops their bits.
    ObdSettings cleared = s;
    ClearUnusedChannels(cleared, false);
    EXPECT_EQ(cleared.channels[15], 0);
    EXPECT_EQ(cleared.lowPriority, 0x8005u);
    ClearUnusedChannels(cleared, true);
    EXPECT_EQ(cleared.lowPriority, 0x0005u);
}

TEST(ObdConfig, SupportedValuesAndConnection) {
    uint8_t status[kObdStatusLength] = {};
    // Value 0x0C: word 0, bit 31 - 11 = 20 -> byte 3 (1 + 2), bit 4.
    status[1 + 2] = 0x10;
    EXPECT_TRUE(ObdValueSupported(status, 0x0C));
    EXPECT_FALSE(ObdValueSupported(status, 0x0D));
    EXPECT_FALSE(ObdValueSupported(status, 0));
    status[1 + 4 + 3] = 0x80;  // value 33
    EXPECT_TRUE(ObdValueSupported(status, 33));
    EXPECT_EQ(ObdConnectionText(0), "Not Connected");
    EXPECT_EQ(ObdConnectionText(1), "Connected: ISO 15765 (CAN)");
    EXPECT_EQ(ObdConnectionText(9), "Connected: ISO 9141");
    EXPECT_EQ(kObdChannels[102].valueNumber, 0x3F);
}

} // namespace
