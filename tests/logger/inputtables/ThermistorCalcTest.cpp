// The thermistor calculator: the defaults' load resistor and table, the
// checks of range and points with their messages, unit switching, and fits
// that cannot be made.
#include <gtest/gtest.h>

#include "inputtables/ThermistorCalc.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"

#include <cmath>

namespace {

using tq::ThermistorCalc;

// Routes every message the calculator would show into a scripted sink for the life of the fixture,
// so each check can read back which text came up.
struct ThermistorFixture : ::testing::Test {
    tq::ScriptedMessageSink sink;
    tq::ScopedMessageSink scope{&sink};

    // The one message shown since the last call ("" when none).
    std::string Shown() {
        // Returns the newest text only when one arrived since the previous call, and fails the
        // test if more than one did. Moving m_seen to the current count means the next call looks
        // only at messages that come after this one.
        const auto texts = sink.ShownTexts();
        std::string last = texts.size() > m_seen ? texts.back() : std::string();
        EXPECT_LE(texts.size(), m_seen + 1);
        m_seen = texts.size();
        return last;
    }
    // Number of sink texts already handed out by Shown().
    size_t m_seen = 0;
};

// With the default fields the load resistor is proposed and the table built with no message. With
// the sensor to ground, values fall as the voltage rises.
TEST_F(ThermistorFixture, DefaultsProposeTheLoadResistorAndMakeTheTable) {
    ThermistorCalc calc(false);
    ASSERT_TRUE(calc.FindBestLoadResistor());
    EXPECT_EQ(calc.fields.loadResistor, "0.3600");
    std::vector<tq::LookupPoint> table;
    ASSERT_TRUE(calc.CreateTable(&table));
    EXPECT_EQ(Shown(), "");
    ASSERT_GT(table.size(), 2u);
    EXPECT_EQ(table.front().value, 100.0f);
    // Volts go up in steps of 5/1023 V, and the first point sits on step 161.
    EXPECT_FLOAT_EQ(table.front().volts, float(161 * 5.0 / 1023));
    for (size_t i = 1; i < table.size(); ++i) {
        EXPECT_LT(table[i].value, table[i - 1].value);
        EXPECT_NEAR(table[i].volts - table[i - 1].volts, 5.0 / 1023, 1e-5);
    }
    // It ends with the first point at or below 0 degrees.
    EXPECT_LE(table.back().value, 0.0f);
    // The point before the last is still above zero, so the table stops at the first point that
    // reaches 0 degrees.
    EXPECT_GT(table[table.size() - 2].value, 0.0f);
    EXPECT_NEAR(table.back().volts, 4.511, 0.003);

    // In ohms the same proposal reads 360.0; on +5 V the table rises with the voltage.
    calc.SetOhms(true);
    // These are the default resistances typed in ohms. For example, 357.7 gives a proposal of
    // 360.0.
    calc.fields.resistance = {"3296", "357.7", "67.12"};
    ASSERT_TRUE(calc.FindBestLoadResistor());
    EXPECT_EQ(calc.fields.loadResistor, "360.0");
    // With the sensor on +5 V the divider is reversed, so the first value is lower than the last.
    calc.SetSensorToGround(false);
    ASSERT_TRUE(calc.CreateTable(&table));
    EXPECT_LT(table.front().value, table.back().value);
    EXPECT_LE(table.size(), size_t(ThermistorCalc::kMaxPoints));
}

// The nearest E24 value is taken within the input's own decade. For example, 9800 gives 9100, not
// 10000, and 1050 gives 1000 because 1100 is farther away.
TEST(ThermistorStandardResistor, NearestE24OfTheDecade) {
    const std::pair<double, double> cases[] = {{357.7, 360.0}, {9800.0, 9100.0}, {1000.0, 1000.0},
                                               {1050.0, 1000.0}, {47.0, 47.0}, {0.5, 0.51}};
    for (auto [ohms, expected] : cases) EXPECT_NEAR(ThermistorCalc::NearestStandardResistor(ohms), expected, 1e-9) << ohms;
}

// 32..212 Fahrenheit becomes 0..100 Celsius. Range fields are written as whole numbers and table
// temperatures with one decimal.
TEST_F(ThermistorFixture, SwitchingTemperatureUnitConvertsTheFields) {
    ThermistorCalc calc(true);
    calc.fields.rangeMin = "32";
    calc.fields.rangeMax = "212";
    calc.fields.temperature = {"32", "122", "212"};
    calc.UpdateTemperatureUnit(false);
    EXPECT_EQ(calc.fields.rangeMin, "0");
    EXPECT_EQ(calc.fields.rangeMax, "100");
    EXPECT_EQ(calc.fields.temperature[1], "50.0");
    calc.UpdateTemperatureUnit(false);  // the unit in force: nothing changes
    EXPECT_EQ(calc.fields.temperature[2], "100.0");
    calc.UpdateTemperatureUnit(true);
    EXPECT_EQ(calc.fields.rangeMax, "212");
    EXPECT_EQ(calc.fields.temperature[0], "32.0");
    // Back in Fahrenheit, the smallest accepted span is reported as 45.
    EXPECT_EQ(calc.MinimumDifferenceText(), "45 Fahrenheit");

    // -40 stays as typed, a missing field stays missing.
    calc.fields.rangeMin = "-40";
    calc.fields.rangeMax = "";
    calc.UpdateTemperatureUnit(false);
    // -40 converts to itself, so the text is kept, and an empty field is left empty.
    EXPECT_EQ(calc.fields.rangeMin, "-40");
    EXPECT_EQ(calc.fields.rangeMax, "");

    // Switching to ohms leaves the numbers as typed.
    calc.SetOhms(true);
    // Switching to ohms changes only the unit name. The typed "3.296" is not scaled.
    EXPECT_EQ(calc.fields.resistance[0], "3.296");
    EXPECT_STREQ(calc.ResistanceUnitName(), "Ohm");
}

TEST_F(ThermistorFixture, RangeChecks) {
    struct Case {
        bool fahrenheit;
        const char* min;
        const char* max;
        int message;  // 0: accepted
    };
    // A case passes only when CheckRange returns true exactly when message is 0, and that message,
    // or none, is shown. For example, 261 is refused as a Celsius maximum but accepted in
    // Fahrenheit, 501 is refused in Fahrenheit, and spans of 40 Celsius and 89 Fahrenheit are too
    // small.
    const Case cases[] = {
        {false, "", "100", tq::kStrThermMinMissing},      {false, "-41", "100", tq::kStrThermMinBelow},
        {true, "-41", "100", tq::kStrThermMinBelow},      {false, "-40", "100", 0},
        {false, "0", "x", tq::kStrThermMaxMissing},       {false, "0", "261", tq::kStrThermMaxCelsius},
        {true, "0", "261", 0},                            {true, "0", "501", tq::kStrThermMaxFahrenheit},
        {false, "100", "0", tq::kStrThermRangeReversed}, {false, "0", "40", tq::kStrThermSpanCelsius},
        {true, "0", "89", tq::kStrThermSpanFahrenheit},
    };
    for (const Case& c : cases) {
        ThermistorCalc calc(c.fahrenheit);
        calc.fields.rangeMin = c.min;
        calc.fields.rangeMax = c.max;
        float lo, hi;
        EXPECT_EQ(calc.CheckRange(&lo, &hi), c.message == 0) << c.min << ".." << c.max;
        EXPECT_EQ(Shown(), c.message ? tq::LoadString(c.message) : std::string()) << c.min << ".." << c.max;
    }
}

TEST_F(ThermistorFixture, PointChecks) {
    ThermistorCalc calc(false);
    std::array<double, 3> ohms, temps;
    calc.fields.temperature = {"0", "20", "100"};
    // 0, 20 and 100 Celsius are refused with the Celsius points message. The middle temperature
    // becomes 50 below, so the resistance checks that follow can be reached.
    EXPECT_FALSE(calc.ReadPoints(&ohms, &temps));
    EXPECT_EQ(Shown(), tq::LoadString(tq::kStrThermPointsCelsius));
    calc.fields.temperature = {"0", "50", "100"};
    // Empty, zero, negative and non-numeric resistances all give the same message, which counts
    // the row from 1.
    for (const char* bad : {"", "0", "-3", "abc"}) {
        calc.fields.resistance[1] = bad;
        EXPECT_FALSE(calc.ReadPoints(&ohms, &temps));
        EXPECT_EQ(Shown(), "Resistance 2 in table missing or bad value") << bad;
    }
    calc.fields.resistance[1] = "0.3577";
    // A field holding only a blank counts as missing.
    calc.fields.temperature[2] = " ";
    EXPECT_FALSE(calc.ReadPoints(&ohms, &temps));
    EXPECT_EQ(Shown(), "Temperature 3 in table missing");
    calc.fields.temperature[2] = "100";
    ASSERT_TRUE(calc.ReadPoints(&ohms, &temps));
    // Without ohms the fields are read as thousands of ohms: "0.3577" becomes 357.7.
    EXPECT_DOUBLE_EQ(ohms[1], 357.7);

    // A load resistor that is empty or zero stops CreateTable with its own message.
    for (const char* load : {"", "0"}) {
        calc.fields.loadResistor = load;
        std::vector<tq::LookupPoint> table;
        EXPECT_FALSE(calc.CreateTable(&table));
        EXPECT_EQ(Shown(), tq::LoadString(tq::kStrThermLoadResistorBad));
    }
}

TEST_F(ThermistorFixture, FitsThatCannotBeMadeEndInAMessage) {
    // Two points of the same resistance: no curve passes through them.
    ThermistorCalc calc(false);
    // With two equal resistances the fit cannot be solved, so CreateTable shows its message and
    // leaves the table empty.
    calc.fields.resistance = {"3.296", "3.296", "0.06712"};
    calc.fields.loadResistor = "0.36";
    std::vector<tq::LookupPoint> table;
    EXPECT_FALSE(calc.CreateTable(&table));
    EXPECT_EQ(Shown(), tq::LoadString(tq::kStrThermCantCalculate));
    EXPECT_TRUE(table.empty());

    // At 5 V (or 0 V on +5 V) the divider tells no resistance: no temperature.
    calc.fields.resistance = {"3.296", "0.3577", "0.06712"};
    std::array<double, 3> ohms, temps;
    ASSERT_TRUE(calc.ReadPoints(&ohms, &temps));
    tq::CubicFit sh;
    ASSERT_TRUE(calc.FitSteinhartHart(ohms, temps, &sh));
    // With the sensor to ground, 5 V across the divider matches no finite resistance, so the
    // result is NaN.
    EXPECT_TRUE(std::isnan(calc.TemperatureAtVolts(360.0, 5.0, sh)));
    // Worked example: 5 × 357.7 / 717.7 ≈ 2.492 V is the divider voltage of the 50-degree point,
    // and converting it back gives 50.
    EXPECT_NEAR(calc.TemperatureAtVolts(360.0, 5.0 * 357.7 / (357.7 + 360.0), sh), 50.0, 1e-6);
    calc.SetSensorToGround(false);
    // On +5 V the open end moves: 0 V gives NaN.
    EXPECT_TRUE(std::isnan(calc.TemperatureAtVolts(360.0, 0.0, sh)));

    // Load resistors far off the thermistor push the ends to 0 or 5 V: either
    // a message or a table of numbers, never one with NaN.
    for (bool ground : {true, false})
        for (const char* load : {"0.0001", "0.5", "100000"}) {
            calc.SetSensorToGround(ground);
            calc.fields.loadResistor = load;
            table.clear();
            // A successful table must hold only finite numbers. A failure must come with the
            // cannot-calculate message.
            if (calc.CreateTable(&table)) {
                ASSERT_FALSE(table.empty()) << load;
                for (const auto& p : table) EXPECT_TRUE(std::isfinite(p.value) && std::isfinite(p.volts)) << load;
            } else {
                EXPECT_EQ(Shown(), tq::LoadString(tq::kStrThermCantCalculate)) << load;
            }
            // This clears the unread count, so each combination is checked on its own messages.
            Shown();
        }
}

} // namespace
