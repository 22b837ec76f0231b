/*
 * Tests a unit conversion library built from "source > target = formula" lines, in which "ou"
 * stands for the value being converted. ConvertValue returns 2 when it converted, 1 when both
 * units are the same ignoring case, and 0 when it did nothing, leaving the value untouched. When a
 * pair has no rule, or the atmospheric pressure is needed, a prompter is asked. The program-wide
 * ProgramAtmosphericPressure keeps the answer, and the fixture resets it around each test. Other
 * tests cover the converted value tables, unit lists, the shipped sample file, and
 * UnitLibraryConverter as used by calculator formulas. Messages go to a scripted sink so tests can
 * count what the user would see.
 */
#include "CalculatorFixture.h"

#include "formula/FormulaMessages.h"
#include "formula/UnitConversionLibrary.h"
#include "platform/StringTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <deque>

using namespace tq;

namespace {

// The rules most tests share. Lines that must be ignored sit among them.
const char* const kRules =
    "# unit conversions\r\n"
    "degC > degF = ou*1,8+32\r\n"
    "   psi > kPa = ou*6.894757\r\n"
    "kPa > bar = ou/100\r\n"
    "kPa > psi = ou/6.894757\r\n"
    "psi > inHg = ou*2.03602\r\n"
    "> kPa = ou*1000\r\n"            // no source
    "mbar kPa = ou/10\n"             // no ">"
    "mbar > hPa ou\n"                // no "="
    "mbar >  = ou\n"                 // no target
    "hp > kW = \r\n"                 // no formula
    "mph > km/h = ou*1.609344\r x\n" // text after the carriage return is not the formula's
    "rad > deg = ou*180/pi\n"
    "ln > log = ou/ln(10)\n"
    "inHg > kPa = ou*3.3863887";     // the last line has no line feed

// A scripted prompter. AskFormula records each request as "channel|source|target" and hands out
// the queued answers in order; AskPressure counts its calls and returns pressure, which is 0
// unless a test sets it.
struct Prompter : IUnitPrompter {
    std::deque<std::optional<std::string>> formulas;
    std::vector<std::string> asked; // "channel|source|target"
    double pressure = 0;
    int pressureAsked = 0;
    std::optional<std::string> AskFormula(const std::string& channel, const std::string& source,
                                          const std::string& target) override {
        asked.push_back(channel + "|" + source + "|" + target);
        // An empty queue answers like a cancel.
        if (formulas.empty()) return std::nullopt;
        auto f = formulas.front();
        formulas.pop_front();
        return f;
    }
    double AskPressure() override {
        ++pressureAsked;
        return pressure;
    }
};

// The pressure is reset before and after each test so a cached value cannot carry over. sink is
// declared before scoped so it exists when scoped starts routing messages to it.
struct UnitTest : ::testing::Test {
    void SetUp() override { ProgramAtmosphericPressure() = 0; }
    void TearDown() override { ProgramAtmosphericPressure() = 0; }
    ScriptedMessageSink sink;
    ScopedMessageSink scoped{&sink};
};

} // namespace

// psi to bar goes through kPa: 14.5037738 * 6.894757 is about 100 kPa, and / 100 gives 1 bar. The
// degC rule, written with a decimal comma, still turns 100 into 212.
TEST_F(UnitTest, ConvertsDirectlyChainedOrNotAtAll) {
    auto lib = CUnitConversionLibrary::FromText(kRules);
    struct Case {
        const char* source;
        const char* target;
        float in;
        int result;
        float out;
    } cases[] = {
        {"degC", "degF", 100, 2, 212},
        {"DEGC", "degf", 100, 2, 212},                 // case does not matter
        {"degC", "degC", 100, 1, 100},                 // same unit: nothing to do
        {"PSI", "psi", 7, 1, 7},
        {"psi", "bar", 14.5037738f, 2, 1.0f},          // through kPa
        {"psi", "kPa", 1, 2, 6.894757f},               // psi has several targets
        {"psi", "inHg", 1, 2, 2.03602f},
        {"inHg", "bar", 10, 2, 0.33863887f},           // chain from the unterminated last line
        {"mph", "km/h", 100, 2, 160.9344f},
        {"rad", "deg", 3.14159265f, 2, 180},           // pi
        {"ln", "log", 2.302585f, 2, 1},                // the kit's ln
        {"bar", "psi", 1, 0, 1},                       // no line leads back from bar
        {"mbar", "kPa", 5, 0, 5},                      // ignored lines convert nothing
        {"mbar", "hPa", 5, 0, 5},
        {"hp", "kW", 5, 0, 5},
        {"", "kPa", 5, 0, 5},
        {"furlong", "mile", 5, 0, 5},
    };
    // The tolerance is relative (1e-4 of the output), with a floor of 1e-4 for small outputs.
    for (const Case& c : cases) {
        float v = c.in;
        EXPECT_EQ(lib->ConvertValue(c.source, c.target, &v), c.result) << c.source << ">" << c.target;
        EXPECT_NEAR(v, c.out, 1e-4 * std::max(1.0f, std::fabs(c.out))) << c.source << ">" << c.target;
    }
    // The malformed lines are skipped without showing any message.
    EXPECT_TRUE(sink.Shown().empty());
}

// Upper and lower forms of non-ASCII letters match each other, and a 300-character unit with a
// formula of at least 1500 characters still converts.
TEST_F(UnitTest, UnitsAreWindows1252TextOfAnyLength) {
    // Letters outside ASCII have cases too; nothing limits the length of a unit or a formula.
    const std::string longUnit(300, 'u');
    // Adding "+0" repeatedly lengthens the formula without changing the value, so 4 stays 4.
    std::string longFormula = "ou";
    while (longFormula.size() < 1500) longFormula += "+0";
    // The literal is split after each "\xB0" because a hex escape would otherwise swallow the
    // following "C" or "F" as another hex digit.
    auto lib = CUnitConversionLibrary::FromText("\xC5ngstr\xF6m > nm = ou/10\r\n"
                                                "\xB0" "C > \xB0" "F = ou*1.8+32\r\n" +
                                                longUnit + " > x = " + longFormula + "\r\n");
    struct Case {
        std::string source, target;
        float in, out;
    } cases[] = {
        {"\xE5NGSTR\xD6M", "NM", 10, 1},
        {"\xB0" "c", "\xB0" "f", 100, 212},
        {longUnit, "X", 4, 4},
    };
    for (const Case& c : cases) {
        float v = c.in;
        EXPECT_EQ(lib->ConvertValue(c.source, c.target, &v), 2) << c.source;
        EXPECT_FLOAT_EQ(v, c.out) << c.source;
    }
    float v = 1;
    // The same unit in another case counts as no conversion needed and returns 1.
    EXPECT_EQ(lib->ConvertValue("\xE5ngstr\xF6m", "\xC5ngstr\xF6m", &v), 1);
}

// Of the 15 lines, the comment and the five malformed ones are dropped, which leaves 9 entries.
TEST_F(UnitTest, LoadsSortsAndFlagsTheRules) {
    auto lib = CUnitConversionLibrary::FromText(kRules);
    std::vector<std::string> sources, targets;
    std::vector<int> sourceShared, targetShared;
    for (int i = 0; i < lib->EntryCount(); ++i) {
        sources.push_back(lib->Text(lib->EntryBySource(i).source) + std::string(">") +
                          lib->Text(lib->EntryBySource(i).target));
        sourceShared.push_back(lib->EntryBySource(i).sourceShared);
        targets.push_back(lib->Text(lib->EntryByTarget(i).target));
        targetShared.push_back(lib->EntryByTarget(i).targetShared);
    }
    // By source the rules sort on source, then target ("psi>inHg" comes before "psi>kPa"). A
    // source shared by two rules is flagged 1.
    EXPECT_EQ(sources, (std::vector<std::string>{"degC>degF", "inHg>kPa", "kPa>bar", "kPa>psi", "ln>log",
                                                  "mph>km/h", "psi>inHg", "psi>kPa", "rad>deg"}));
    EXPECT_EQ(sourceShared, (std::vector<int>{0, 0, 1, 1, 0, 0, 1, 1, 0}));
    // The target order ignores case: "km/h" sorts before "kPa" because 'm' comes before 'p'. The
    // two "kPa" targets are flagged as shared.
    EXPECT_EQ(targets, (std::vector<std::string>{"bar", "deg", "degF", "inHg", "km/h", "kPa", "kPa", "log",
                                                  "psi"}));
    EXPECT_EQ(targetShared, (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 0, 0}));
    // Entry 5 is mph, whose formula stops at the lone CR, so " x" is not part of it.
    EXPECT_STREQ(lib->Text(lib->EntryBySource(5).formula), "ou*1.609344");
}

// A missing Conversions.txt produces one message naming the folder and leaves an empty library.
// That library still returns 1 for the same unit.
TEST_F(UnitTest, MissingFileReportsOnceAndLeavesTheLibraryEmpty) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    {
        CUnitConversionLibrary lib(folder);
        EXPECT_EQ(lib.EntryCount(), 0);
        // The user is told where the file was looked for.
        ASSERT_EQ(sink.ShownTexts(),
                  std::vector<std::string>{"File 'Conversions.txt' not found in TQSettings Folder '" + folder +
                                           "'. \r Unit conversions won't be available."});
        float v = 3;
        EXPECT_EQ(lib.ConvertValue("psi", "kPa", &v), 0);
        EXPECT_EQ(v, 3);
        EXPECT_EQ(lib.ConvertValue("psi", "Psi", &v), 1);
    }
    // Written in binary mode so the rules keep their CRLF and LF endings exactly.
    std::FILE* f = std::fopen((folder + "/Conversions.txt").c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs(kRules, f);
    std::fclose(f);
    CUnitConversionLibrary lib(folder);
    EXPECT_EQ(lib.EntryCount(), 9);
    // Loading the file now adds no message, so the count stays at the one from before.
    EXPECT_EQ(sink.ShownTexts().size(), 1u);
}

// ProvideSample copies the program folder's Conversions.txt into the settings folder only when the
// settings folder has none. It returns true in the first two cases and false when nothing was
// shipped and nothing is there.
TEST_F(UnitTest, TheShippedSampleFillsOnlyASettingsFolderWithoutConversions) {
    struct Case {
        const char* what;
        const char* sample;   // nullptr: nothing shipped
        const char* existing; // nullptr: the settings folder has no file
        bool provided;
        const char* after;    // the settings folder's file afterwards, nullptr: none
    } cases[] = {
        {"fresh folder gets the sample", kRules, nullptr, true, kRules},
        {"the user's own file stays", kRules, "psi > bar = ou/14.5\n", true, "psi > bar = ou/14.5\n"},
        {"nothing shipped, nothing made", nullptr, nullptr, false, nullptr},
    };
    // ASSERT_TRUE inside this lambda returns only from the lambda, not from the test.
    auto write = [](const std::string& path, const char* text) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs(text, f);
        std::fclose(f);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir program, settings;
        const std::string programFolder = program.path().toStdString(), settingsFolder = settings.path().toStdString();
        if (c.sample) write(programFolder + "/Conversions.txt", c.sample);
        if (c.existing) write(settingsFolder + "/Conversions.txt", c.existing);
        EXPECT_EQ(CUnitConversionLibrary::ProvideSample(programFolder, settingsFolder), c.provided);
        QFile after(QString::fromStdString(settingsFolder + "/Conversions.txt"));
        ASSERT_EQ(after.open(QIODevice::ReadOnly), c.after != nullptr);
        if (c.after) EXPECT_EQ(after.readAll().toStdString(), c.after);
        // Afterwards the settings folder holds at most that one file.
        EXPECT_EQ(QDir(settings.path()).entryList(QDir::Files).size(), c.after ? 1 : 0) << "no temporary left";
    }
}

// PrepareConversion asks only when the ask flag is set and the file has no rule for the pair. The
// typed formula is then used for that pair until another pair is converted.
TEST_F(UnitTest, AsksForAFormulaThatLastsUntilAnotherPairIsPrepared) {
    auto lib = CUnitConversionLibrary::FromText(kRules);
    Prompter prompter;
    lib->SetPrompter(&prompter);

    // Nothing is asked without the ask flag, or for a pair the file knows.
    EXPECT_EQ(lib->PrepareConversion("bar", "psi", "Boost", false), 0);
    EXPECT_EQ(lib->PrepareConversion("psi", "bar", "Boost", true), 2);
    EXPECT_TRUE(prompter.asked.empty());

    // An answer names the target, then "=", then the formula; with the decimal comma, 2 becomes
    // 29.
    prompter.formulas = {std::string("psi = ou * 14,5")};
    EXPECT_EQ(lib->PrepareConversion("bar", "psi", "Boost", true), 2);
    EXPECT_EQ(prompter.asked, std::vector<std::string>{"Boost|bar|psi"});
    float v = 2;
    EXPECT_EQ(lib->ConvertValue("bar", "psi", &v), 2); // the typed formula, without asking again
    EXPECT_FLOAT_EQ(v, 29);
    EXPECT_EQ(prompter.asked.size(), 1u);

    v = 100;
    EXPECT_EQ(lib->ConvertValue("degC", "degF", &v), 2); // another pair replaces it
    v = 2;
    EXPECT_EQ(lib->ConvertValue("bar", "psi", &v), 0);
    EXPECT_EQ(v, 2);

    // Cancel, no "=" and nothing after "=" prepare nothing.
    prompter.formulas = {std::nullopt, std::string("ou * 14.5"), std::string("psi =  ")};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lib->PrepareConversion("bar", "psi", "Boost", true), 0) << i;
    EXPECT_TRUE(sink.Shown().empty());
}

// ATMP and _ATMP_ both stand for the program's pressure. A pressure of 0 counts as unknown, so an
// answer of 0 leaves the formula unusable and the question is asked again next time.
TEST_F(UnitTest, AtmosphericPressureIsAskedOnceForTheProgram) {
    auto lib = CUnitConversionLibrary::FromText("kPa > kPa abs = ou + ATMP\n"
                                                "psi > psi abs = ou + _ATMP_ * 0.1450377\n"
                                                "bar > bar abs = ou + ATMP / 100\n");
    Prompter prompter;
    lib->SetPrompter(&prompter);

    float v = 50;
    EXPECT_EQ(lib->ConvertValue("kPa", "kPa abs", &v), 0); // no answer: the formula cannot be used
    EXPECT_EQ(v, 50);
    EXPECT_EQ(prompter.pressureAsked, 1);

    prompter.pressure = 100; // asked again, answered, kept
    // With 100 kept: kPa gives 50 + 100 = 150, psi gives 1 + 100 * 0.1450377 = 15.50377, and bar
    // gives 1 + 100 / 100 = 2.
    EXPECT_EQ(lib->ConvertValue("kPa", "kPa abs", &v), 2);
    EXPECT_FLOAT_EQ(v, 150);
    v = 1;
    EXPECT_EQ(lib->ConvertValue("psi", "psi abs", &v), 2);
    EXPECT_NEAR(v, 15.50377, 1e-4);
    v = 1;
    EXPECT_EQ(lib->ConvertValue("bar", "bar abs", &v), 2);
    EXPECT_FLOAT_EQ(v, 2);
    EXPECT_EQ(prompter.pressureAsked, 2);
    EXPECT_EQ(ProgramAtmosphericPressure(), 100);

    // Another library of the same program knows the pressure already.
    auto other = CUnitConversionLibrary::FromText("kPa > kPa abs = ou + ATMP\n");
    other->SetPrompter(&prompter);
    v = 0;
    EXPECT_EQ(other->ConvertValue("kPa", "kPa abs", &v), 2);
    EXPECT_FLOAT_EQ(v, 100);
    EXPECT_EQ(prompter.pressureAsked, 2);
    EXPECT_TRUE(sink.Shown().empty());
}

// A formula that fails to parse, or that names an unknown variable, makes the table build,
// ConvertValue and the adapter's Compare all give nothing. Across all three calls the user sees
// exactly one Stop message.
TEST_F(UnitTest, FormulaErrorsAreReportedOnceAndConvertNothing) {
    auto lib = CUnitConversionLibrary::FromText("kPa > psi = ou +* 2\n"
                                                "kPa > bar = ou * k\n");
    struct Case {
        const char* target;
        const char* source;
        std::string message;
    } cases[] = {
        {"psi", "kPa", LoadString(ParseErrorStringId(exprkit::ParseErrorKind::UnexpectedOperator))},
        {"bar", "kPa", "Unknown constan/variable k"},
    };
    for (const Case& c : cases) {
        auto channel = tq::test::Analog(1, "MAP", c.source, 0, 100);
        // A local sink scoped to the loop body overrides the fixture's sink, so each case's
        // messages are counted on their own.
        ScriptedMessageSink local;
        ScopedMessageSink scope(&local);
        EXPECT_FALSE(lib->BuildConvertedTable(*channel, c.target));
        float v = 5;
        EXPECT_EQ(lib->ConvertValue(c.source, c.target, &v), 0);
        EXPECT_EQ(v, 5);
        UnitLibraryConverter adapter(*lib);
        EXPECT_EQ(adapter.Compare(c.source, c.target, "MAP"), 0);
        ASSERT_EQ(local.ShownTexts(), std::vector<std::string>{c.message}) << c.target;
        EXPECT_EQ(local.Shown()[0].icon, MsgIcon::Stop);
    }
}

// The table holds the channel's values converted step by step; value 0 degC becomes 32.
TEST_F(UnitTest, BuildsAConvertedTableOfTheChannelsSteps) {
    auto lib = CUnitConversionLibrary::FromText(kRules);
    auto temp = tq::test::Analog(0, "Water", "degC", 0, 102.3f);
    auto table = lib->BuildConvertedTable(*temp, "degF");
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 1024u);
    EXPECT_FLOAT_EQ((*table)[0], 32);
    EXPECT_NEAR((*table)[1000], temp->valueTable[1000] * 1.8f + 32, 1e-3);

    // The same unit, ignoring case, gives a table equal to the channel's own.
    auto same = lib->BuildConvertedTable(*temp, "DEGC");
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, temp->valueTable);

    Prompter prompter;
    lib->SetPrompter(&prompter);
    // "K" has no rule, so the prompter is asked with the channel's name; its empty queue cancels,
    // and no table is built.
    EXPECT_FALSE(lib->BuildConvertedTable(*temp, "K")); // asked, cancelled
    EXPECT_EQ(prompter.asked, std::vector<std::string>{"Water|degC|K"});
}

// Each printed item is its unit and data, with "*" marking the selected one. The current unit
// comes first with data 1, followed by the units it leads to, also with data 1. The remaining
// source units follow with data 0, without any unit already listed.
TEST_F(UnitTest, ListsUnitsAroundTheCurrentOne) {
    auto lib = CUnitConversionLibrary::FromText(kRules);
    auto list = [&](const std::string& current) {
        std::string text;
        const UnitList l = lib->ListUnits(current);
        for (size_t i = 0; i < l.items.size(); ++i)
            text += (int(i) == l.selected ? "*" : "") + l.items[i].unit + ":" + std::to_string(l.items[i].data) + " ";
        return text;
    };
    // One target: that target and what it converts to (not back).
    EXPECT_EQ(list("inHg"), "*inHg:1 kPa:1 bar:1 psi:1 degC:0 ln:0 mph:0 rad:0 Volt:0 ");
    // Several targets: the direct ones.
    EXPECT_EQ(list("PSI"), "*PSI:1 inHg:1 kPa:1 degC:0 ln:0 mph:0 rad:0 Volt:0 ");
    // Unknown or no current unit: every source unit.
    EXPECT_EQ(list("lbs"), "*lbs:1 degC:0 inHg:0 kPa:0 ln:0 mph:0 psi:0 rad:0 Volt:0 ");
    EXPECT_EQ(list(""), "*degC:0 inHg:0 kPa:0 ln:0 mph:0 psi:0 rad:0 Volt:0 ");

    // "Volt" once, sorted in among the other units.
    auto names = [](const UnitList& l) {
        std::string text;
        for (const UnitListItem& i : l.items) text += i.unit + " ";
        return text;
    };
    // "Volt" is added among the others in sorted position, unless a unit equal to it ignoring case
    // already exists.
    EXPECT_EQ(names(CUnitConversionLibrary::FromText("A > B = ou\nZ > Y = ou\n")->ListUnits("B")), "B A Volt Z ");
    EXPECT_EQ(names(CUnitConversionLibrary::FromText("A > B = ou\nZ > Y = ou\nvolt > mV = ou\n")->ListUnits("B")),
              "B A volt Z ");

    // An empty library lists only the current unit, and no "Volt".
    auto empty = CUnitConversionLibrary::FromText("");
    const UnitList e = empty->ListUnits("kPa");
    ASSERT_EQ(e.items.size(), 1u);
    EXPECT_EQ(e.items[0].unit, "kPa");
    EXPECT_EQ(e.items[0].data, 1);
    EXPECT_EQ(e.selected, 0);
}

namespace {
// The global units pointer is cleared so a later test cannot reach a converter that this test has
// destroyed.
struct UnitVariableTest : tq::test::CalculatorTest {
    void TearDown() override { TheFormulaServices().units = nullptr; }
};
} // namespace

TEST_F(UnitVariableTest, ChannelVariablesInBracesUseTheLibrary) {
    auto lib = CUnitConversionLibrary::FromText(kRules);
    UnitLibraryConverter units(*lib);
    TheFormulaServices().units = &units;
    // "[MAP {bar}]" converts MAP from kPa to bar before the formula runs. At sample 50 that is 50
    // kPa, or 0.5 bar, and * 10 gives 5, with 0.05 allowed for code rounding.
    auto c = Calculator("MC(Boost;bar;0;20) = [MAP {bar}] * 10\r\n");
    c->session = s1;
    // On failure, the first message shown is printed.
    ASSERT_EQ(c->EvaluateSessions(0), 0) << (sink.ShownTexts().empty() ? "" : sink.ShownTexts()[0]);
    const int slot = doc.FindChannelIndexByName("Boost", 2);
    ASSERT_GE(slot, 0);
    // MAP = i kPa at sample i: Boost = i / 10 (rounded to the channel's codes).
    EXPECT_NEAR(doc.Analog(slot)->CodeToValue(Code(s1, slot, 50)), 5, 0.05);

    // An unknown unit asks for a formula naming the channel; declining creates no variable.
    Prompter prompter;
    lib->SetPrompter(&prompter);
    auto none = Calculator("MC(Odd;x;0;20) = [MAP {furlong}]\r\n");
    none->session = s1;
    // "furlong" has no rule, so the prompter is asked with MAP's own unit. It declines, and
    // evaluation returns 1.
    EXPECT_EQ(none->EvaluateSessions(0), 1);
    EXPECT_EQ(prompter.asked, std::vector<std::string>{"MAP|kPa|furlong"});
}

TEST_F(UnitTest, TheSampleFileConvertsEveryUnitThereAndBack) {
    CUnitConversionLibrary lib(SAMPLE_CONVERSIONS_FOLDER);
    ASSERT_EQ(lib.EntryCount(), 22);
    // With the pressure set beforehand, rules using ATMP convert without a prompter.
    ProgramAtmosphericPressure() = 101.3;
    for (int i = 0; i < lib.EntryCount(); ++i) {
        const std::string source = lib.Text(lib.EntryBySource(i).source);
        const std::string target = lib.Text(lib.EntryBySource(i).target);
        double v = 42;
        // Every rule must change 42 going forward and bring it back to 42 within 1e-9 on the
        // reverse rule.
        EXPECT_EQ(lib.ConvertValue(source, target, &v), 2) << source << ">" << target;
        EXPECT_NE(v, 42) << source << ">" << target;
        EXPECT_EQ(lib.ConvertValue(target, source, &v), 2) << target << ">" << source;
        EXPECT_NEAR(v, 42, 1e-9) << source << ">" << target;
    }
    EXPECT_TRUE(sink.Shown().empty());
}
