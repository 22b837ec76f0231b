/*
 * Tests the formula calculator against the fixture's two stored sessions, where samples lie
 * 0.08192 s apart and MAP equals its sample number. The cases cover plain statements, error texts
 * with the selected source text, prompts, sample search, whole-channel functions, math channels
 * over sessions and live frames, chart formulas and transform caching. FakePrompter and KpaToPsi
 * are installed through TheFormulaServices(), and a FormulaEngine through Services(). Each test
 * that sets one of these globals puts it back to nullptr before it ends, so later tests start with
 * none installed.
 */
#include "CalculatorFixture.h"

#include "document/Channel.h"
#include "formula/FormulaMessages.h"
#include "formula/ParserVariables.h"
#include "platform/StringTable.h"

#include <cmath>
#include <map>
#include <tuple>

using namespace tq;
using tq::test::CalculatorTest;

namespace {

// Runs one statement and fails the test on a nonzero return. It returns the float that
// ExecuteStatement writes through its third argument, so a comparison with a float literal such as
// 0.1f is exact.
double Value(CFormulaCalculator& c, const std::string& expression) {
    float f = 0;
    EXPECT_EQ(c.ExecuteStatement(expression, nullptr, &f), 0) << expression;
    return f;
}

// Fills prompt items in order from answers, and any item past the end of answers keeps what it
// had. A channel item's value is the index that FindChannelIndexByName(answer, 2) gives. Any other
// item is parsed with std::stof, which throws on text that is not a number. Setting ok to false
// stands for Cancel, and calls counts how often Ask ran.
struct FakePrompter : IFillOutPrompter {
    std::vector<std::string> answers;
    bool ok = true;
    int calls = 0;
    bool Ask(std::vector<FillOutItem>& batch, CLogDocument* doc, IFormulaChart*, bool) override {
        ++calls;
        for (size_t i = 0; i < batch.size() && i < answers.size(); ++i) {
            batch[i].answer = answers[i];
            batch[i].value = batch[i].channelItem ? float(doc->FindChannelIndexByName(answers[i], 2))
                                                  : std::stof(answers[i]);
        }
        return ok;
    }
};

// Only kPa to psi compares as convertible (2), and every other pair gives 0, which the prompt test
// treats as unconvertible. Convert multiplies by 0.145 whatever the units. For example, MAP 50
// becomes 7.25.
struct KpaToPsi : IUnitConverter {
    int Compare(const std::string& from, const std::string& to, const std::string&) override {
        return (from == "kPa" && to == "psi") ? 2 : 0;
    }
    double Convert(double v, const std::string&, const std::string&) override { return v * 0.145; }
};

} // namespace

// A comma is the decimal sign, so 1,5 is 1.5, and ';' separates arguments: min(1,5;2) * 2 = 3. A
// trailing backslash joins the next line, so a = 2 + 3.
TEST_F(CalculatorTest, AssignmentsConstantsAndExpressionVariables) {
    auto c = Calculator(
        "x = 1,5\r\n"
        "y = min(1,5;2) * 2\r\n"
        "a = 2 \\\r\n"
        "+ 3\r\n"
        "z = e\r\n"
        "q = 0.1\r\n"
        "# a comment line\r\n"
        "w\r\n"
        "m = [MAP] * 2\r\n");
    // On failure the first shown message becomes the assertion text.
    ASSERT_EQ(c->EvaluateSessions(0), 0) << (sink.ShownTexts().empty() ? "" : sink.ShownTexts()[0]);
    EXPECT_EQ(Value(*c, "x"), 1.5);
    EXPECT_EQ(Value(*c, "y"), 3);
    EXPECT_EQ(Value(*c, "a"), 5);
    EXPECT_FLOAT_EQ(float(Value(*c, "z")), 2.7182817f);
    // Plain numbers are stored as 32-bit floats.
    c->ExecuteStatement("q == 0.1", nullptr, nullptr);
    EXPECT_EQ(c->parser().Evaluate(), 0);
    EXPECT_EQ(Value(*c, "q*1"), 0.1f);
    // results() collects one "name = %f" line per assignment, each ended by CRLF.
    EXPECT_NE(c->results().find("q = 0.100000\r\n"), std::string::npos);
    EXPECT_NE(c->results().find("y = 3.000000\r\n"), std::string::npos);
    // m follows the samples it is evaluated on.
    c->session = s2;
    // MAP in s2 is 100 + i, so 200 means m is read at sample 0 of the newly set session.
    EXPECT_EQ(Value(*c, "m"), 200);
    // A successful run selects nothing, so Selected() would be empty.
    EXPECT_EQ(c->statementBegin(), c->errorEnd());
    EXPECT_TRUE(sink.ShownTexts().empty());
}

// Each case uses its own sink so that exactly one message is seen. Selected() spans statementBegin
// to errorEnd. That is the offending token for syntax errors, the clashing name for a channel in
// use, and the whole statement for definition errors.
TEST_F(CalculatorTest, ErrorsShowTheirTextAndSelectTheItem) {
    struct Case {
        const char* formula;
        int id;
        const char* selected;
    };
    const Case cases[] = {
        {"k = 1\r\nb = 1 +* 2", kStrUnexpectedOperator, "*"},
        {"b = 2 * [Nope]", kStrUnknownVariable, "[Nope]"},
        {"b = foo(1)", kStrUnknownFunction, "foo"},
        {"b = (1 + 2", kStrMissingClosingBracket, "("},
        {"b = 1 = 2", kStrIllegalOperator, "="},
        {"b = min(1;;2)", kStrEmptyArgument, ";"},
        {"k = 1\r\nk = 2", kStrAlreadyDefined, "k = 2"},
        {"k = 1\r\nk + 2", kStrNothingToAsk, "k + 2"},
        {"MC(2x;u) = 1", kStrIllegalChannelName, "MC(2x;u) = 1"},
        {"MC(Input_3;V) = 1", kStrChannelNameInUse, "Input_3"},
        {"MC(Const;u) = 5", kStrNoRange, "MC(Const;u) = 5"},
        // Bounds no float holds give no range to scale codes over.
        {"MC(Huge;u;-1e39;1e39) = [MAP]", kStrNoRange, "MC(Huge;u;-1e39;1e39) = [MAP]"},
        {"MC(Nan;u;nan;5) = [MAP]", kStrNoRange, "MC(Nan;u;nan;5) = [MAP]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.formula);
        ScriptedMessageSink local;
        ScopedMessageSink scoped(&local);
        auto c = Calculator(k.formula);
        // A return of 1 means the run failed.
        EXPECT_EQ(c->EvaluateSessions(0), 1);
        ASSERT_EQ(local.ShownTexts().size(), 1u);
        std::string text = LoadString(k.id);
        // The unknown-variable text carries a %s that the run fills with the name without
        // brackets.
        if (k.id == kStrUnknownVariable) text.replace(text.find("%s"), 2, "Nope");
        EXPECT_EQ(local.ShownTexts()[0], text);
        EXPECT_EQ(local.Shown()[0].icon, MsgIcon::Stop);
        EXPECT_EQ(Selected(*c), k.selected);
    }
    // A refused new channel leaves every session as it was.
    EXPECT_EQ(doc.SlotAt(4), nullptr);
    EXPECT_FALSE(s1->HasSlot(4));
}

TEST_F(CalculatorTest, PromptsTakeDefaultsAskAndRewrite) {
    KpaToPsi units;
    FakePrompter prompter;
    TheFormulaServices().units = &units;
    TheFormulaServices().prompter = &prompter;
    const std::string program =
        "?n Ratio = r [2]\r\n"
        "?i Pressure = p {psi} [MAP]\r\n"
        "MC(R;u;0;1023) = p * r\r\n";

    auto c = Calculator(program);
    c->session = s1;
    // Passing 1 with every default valid runs without calling the prompter. Passing 0 below calls
    // it once.
    ASSERT_EQ(c->EvaluateSessions(1), 0);
    EXPECT_EQ(prompter.calls, 0); // every default valid: nobody asked
    EXPECT_EQ(c->formula(), program);
    const int slot = doc.FindChannelIndexByName("R", 2);
    ASSERT_EQ(slot, 4);
    // 50 kPa gives 7.25 psi, times r = 2 gives 14.5. The range 0..1023 makes the code equal the
    // value, truncated to 14.
    EXPECT_EQ(Code(s1, 4, 50), int(50 * 0.145 * 2)); // MAP read in psi

    // Answers that differ from the default (ignoring case) are written back.
    prompter.answers = {"3", "map"};
    c = Calculator(program);
    ASSERT_EQ(c->EvaluateSessions(0), 0);
    EXPECT_EQ(prompter.calls, 1);
    // "3" differs from the default 2 and is written back. "map" matches MAP ignoring case, so
    // [MAP] stays.
    EXPECT_EQ(c->formula(), "?n Ratio = r [3]\r\n?i Pressure = p {psi} [MAP]\r\nMC(R;u;0;1023) = p * r\r\n");
    // The channel keeps the program without its trailing CRLF.
    EXPECT_EQ(doc.Analog(4)->formula, c->formula().substr(0, c->formula().size() - 2));
    EXPECT_EQ(Code(s1, 4, 50), int(50 * 0.145 * 3));

    // Speed cannot be had in psi: the prompt's variable cannot be defined.
    prompter.answers = {"3", "Speed"};
    c = Calculator(program);
    EXPECT_EQ(c->EvaluateSessions(0), 1);
    ASSERT_EQ(sink.ShownTexts().size(), 1u);
    // The exact text, spelling included, is what the run shows.
    EXPECT_EQ(sink.ShownTexts()[0], "Unknown constan/variable p");

    prompter.ok = false; // Cancel: nothing runs, no failure
    c = Calculator("?n A = a\r\nMC(Never;u;0;1) = a\r\n");
    EXPECT_EQ(c->EvaluateSessions(0), 0);
    // A negative index means no channel was created.
    EXPECT_LT(doc.FindChannelIndexByName("Never", 2), 0);

    TheFormulaServices().prompter = nullptr; // nobody to ask and no default: failure
    c = Calculator("?n A = a\r\nMC(Never;u;0;1) = a\r\n");
    // With no prompter and no default, a can never be defined.
    EXPECT_EQ(c->EvaluateSessions(1), 1);
    TheFormulaServices().units = nullptr;
}

// Flags are cleared before each case, so _S_ starts false everywhere. For example, t >= 1 second
// holds from sample 13 on (13 x 0.08192 = 1.065), giving 87 samples. NOT Brake keeps odd samples
// only, so MAP < 50 AND NOT Brake gives 1, 3, ..., 49, which is 25.
TEST_F(CalculatorTest, SearchSelectsMatchingSamples) {
    struct Case {
        const char* condition;
        int selected;
    };
    const Case cases[] = {
        {"t >= 1", 87},
        {"MAP > 10 and MAP < 20", 9},
        {"MAP < 5 or MAP > 95", 9},
        {"MAP < 50 AND NOT Brake", 25},
        {"_S_ | MAP < 3", 3},
        {"MAP < 5\r\nMAP > 5000", 0}, // the last statement decides
        {"MAP > 5000\r\nMAP < 5", 5},
        {"map <> 12 and [ENGINE RPM] > 900", 87}, // not-equal as the menu writes it; names in any case
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.condition);
        for (auto& f : s1->flags) f = 0;
        auto c = Calculator(k.condition);
        c->session = s1;
        ASSERT_EQ(c->RunSearch(), 0);
        EXPECT_EQ(CountSelected(s1), k.selected);
        EXPECT_EQ(c->anyFound(), k.selected > 0);
    }
    auto c = Calculator("MAP > ");
    c->session = s1;
    // An incomplete expression makes RunSearch return 1.
    EXPECT_EQ(c->RunSearch(), 1);
}

TEST_F(CalculatorTest, PluginFunctionsReadWholeChannels) {
    auto c = Calculator("");
    c->session = s1;
    // Samples 12 to 23 of MAP (= 12 .. 23), times 0.08192.
    EXPECT_NEAR(Value(*c, "area([MAP];1;2)"), (12 + 23) * 6 * 0.08192, 1e-4);
    // MAP rises one per sample: no spectrum after the straight line is removed,
    // a slope of about 1 / 0.08192 per second.
    EXPECT_NEAR(Value(*c, "fft([MAP])"), 0.0, 1e-3);
    c = Calculator("MC(Sl;u;0;20) = slope([MAP])");
    ASSERT_EQ(c->EvaluateSessions(0), 0);
    // The slope is about 1 / 0.08192 = 12.2 per second. Over the range 0..20 that is 12.2 x 1023 /
    // 20 = 624, within 15.
    EXPECT_NEAR(Code(s1, 4, 50), 1023 / 20.0 / 0.08192, 15);
    EXPECT_NEAR(Code(s2, 4, 50), 1023 / 20.0 / 0.08192, 15);
    c = Calculator("");
    c->session = s1;
    EXPECT_EQ(Value(*c, "fft(3)"), 0); // no channel read: nothing to transform

    // The running area keeps summing from the first session into the second.
    c = Calculator("MC(Ar;u;0;1023) = area([Speed]) / 0.08192 / 2");
    ASSERT_EQ(c->EvaluateSessions(0), 0);
    const int slot = doc.FindChannelIndexByName("Ar", 2);
    EXPECT_NEAR(Code(s1, slot, 0), 5, 1);
    EXPECT_NEAR(Code(s1, slot, 99), 500, 1);
    EXPECT_NEAR(Code(s2, slot, 99), 1000, 1);

    // Samples 5 to 9 of s1 are selected. Samples 4 and 10, checked below, lie just outside.
    for (int i = 5; i < 10; ++i) s1->flags[size_t(i)] = int16_t(kSampleSelected);
    c = Calculator("MB(Sel) = _S_");
    ASSERT_EQ(c->EvaluateSessions(0), 0);
    // Bit channels are indexed from 64. Brake holds bit 0, so the new channel takes bit 1.
    const int bit = doc.FindChannelIndexByName("Sel", 2) - 64;
    ASSERT_EQ(bit, 1);
    for (int i : {4, 5, 9, 10}) EXPECT_EQ((s1->bitMasks[size_t(i)] >> bit) & 1u, (i >= 5 && i < 10) ? 1u : 0u) << i;
    EXPECT_EQ(s1->bitMasks[4] & 1u, 1u); // Brake untouched
}

TEST_F(CalculatorTest, MathChannelsOverStoredSessions) {
    // No range: the smallest and largest value found, codes over 0-1023.
    auto c = Calculator("MC(Boost;kPa) = [MAP] - 101.3");
    ASSERT_EQ(c->EvaluateSessions(0), 0);
    const CChannel* boost = doc.Analog(4);
    ASSERT_NE(boost, nullptr);
    EXPECT_EQ(boost->kind, znx::kKindMath);
    EXPECT_EQ(boost->unit, "kPa");
    EXPECT_FLOAT_EQ(boost->rangeMin, -101.3f);
    EXPECT_FLOAT_EQ(boost->rangeMax, 97.7f);
    EXPECT_EQ(Code(s1, 4, 0), 0);
    EXPECT_EQ(Code(s2, 4, 99), 1023);
    EXPECT_EQ(boost->order, 0);
    EXPECT_NE(c->results().find("Created Boost"), std::string::npos);

    // Selected samples alone give the range; the replacement keeps the slot.
    for (int i = 10; i <= 20; ++i) s1->flags[size_t(i)] = int16_t(kSampleSelected);
    // The name matches "Boost" ignoring case, so the same channel object is reused. The selection
    // 10..20 sets the range -91.3 to -81.3, and samples outside it clamp: sample 5 gives 0 and
    // sample 60 gives 1023.
    c = Calculator("MC(boost;kPa) = [MAP] - 101.3");
    c->session = s1;
    ASSERT_EQ(c->EvaluateSessions(0), 0);
    EXPECT_EQ(doc.Analog(4), boost);
    EXPECT_FLOAT_EQ(boost->rangeMin, 10 - 101.3f);
    EXPECT_FLOAT_EQ(boost->rangeMax, 20 - 101.3f);
    EXPECT_EQ(Code(s1, 4, 5), 0);
    EXPECT_EQ(Code(s1, 4, 60), 1023);
    for (auto& f : s1->flags) f = 0;

    // A given range clamps: -5 stores 0, 250 stores 1023.
    c = Calculator("MC(Clamp;kPa;0;200) = [MAP] * 2 - 5");
    ASSERT_EQ(c->EvaluateSessions(0), 0);
    EXPECT_EQ(Code(s1, 5, 0), 0);
    // Sample 99 gives 99 x 2 - 5 = 193, which scales to 193 x 1023 / 200 = 987.
    EXPECT_EQ(Code(s1, 5, 99), int(193 * 1023 / 200.0));
    EXPECT_EQ(Code(s2, 5, 99), 1023);

    // A constant result cannot replace a range: it gets min + 1.
    c = Calculator("MC(Boost;kPa) = 7");
    ASSERT_EQ(c->EvaluateSessions(0), 0);
    EXPECT_EQ(boost->rangeMin, 7.0f);
    EXPECT_EQ(boost->rangeMax, 8.0f);
    // 7 is the minimum of the range 7..8, so every code is 0.
    EXPECT_EQ(Code(s2, 4, 50), 0);

    // Each channel keeps only its own declaration.
    c = Calculator("k = 3\r\nMC(a;u;0;1) = 1\r\nMC(b;u;0;10) = k\r\n");
    ASSERT_EQ(c->EvaluateSessions(0), 0);
    // A channel's stored formula is the plain statements before it plus its own MC line. It leaves
    // out other channels' lines and the final CRLF.
    EXPECT_EQ(doc.FindChannelByName("a", 2)->formula, "k = 3\r\nMC(a;u;0;1) = 1");
    EXPECT_EQ(doc.FindChannelByName("b", 2)->formula, "k = 3\r\nMC(b;u;0;10) = k");

    // Recomputing a stored channel from its own formula gives the same codes.
    const int b = doc.FindChannelIndexByName("b", 2);
    (*s1->raw[size_t(b)])[3] = 0;
    FormulaEngine engine;
    // After sample 3 is zeroed, k = 3 over the range 0..10 is recomputed to 3 x 1023 / 10 = 306.
    engine.EvaluateSessions(doc, b, doc.SlotAt(b)->formula, 0);
    EXPECT_EQ(Code(s1, b, 3), int(3 * 1023 / 10.0));

    // A bit math channel sets and clears its bit in every session.
    c = Calculator("MB(Big) = [MAP] > 150");
    ASSERT_EQ(c->EvaluateSessions(0), 0);
    const int big = doc.FindChannelIndexByName("Big", 2) - 64;
    EXPECT_EQ(doc.Bit(big)->stoichRatio, CChannel::kMathBitMarker);
    // s1 never exceeds 99, and s2's sample 51 holds MAP 151, which sets the bit.
    EXPECT_EQ((s1->bitMasks[99] >> big) & 1u, 0u);
    EXPECT_EQ((s2->bitMasks[51] >> big) & 1u, 1u);
    EXPECT_TRUE(sink.ShownTexts().empty());
}

TEST_F(CalculatorTest, RealtimeChannelsAndFrames) {
    // From the dashboard: a range is required, no session is touched.
    auto c = Calculator("MC(Half;u) = [MAP] / 2", 1);
    EXPECT_EQ(c->EvaluateSessions(0), 1);
    EXPECT_EQ(sink.ShownTexts().back(), LoadString(kStrNoRange));

    c = Calculator("MC(Half;u;0;100) = [MAP] / 2 + t", 1);
    ASSERT_EQ(c->EvaluateSessions(0), 0);
    ASSERT_NE(doc.Analog(4), nullptr);
    EXPECT_EQ(doc.Analog(4)->formula, "MC(Half;u;0;100) = [MAP] / 2 + t");
    EXPECT_FALSE(s1->HasSlot(4));

    znx::SampleFrame frame{};
    frame.channelCount = 4;
    // Slot 1 (MAP) carries 100. Half is 50 over the range 0..100, giving 1023 x 50 / 100 = 511.
    frame.slots[1] = {znx::kStatusPlain, 0, 100, 0};
    c->EvaluateFrame(&frame, 4, 0);
    EXPECT_EQ(frame.slots[4].status, znx::kStatusPlain);
    EXPECT_EQ(frame.slots[4].value, int(1023 * 50 / 100.0)); // t stays 0 in realtime

    c = Calculator("MB(High) = [MAP] > 50", 1);
    ASSERT_EQ(c->EvaluateSessions(0), 0);
    // Index 65 is bit channel 1, which is High. MAP 100 > 50 sets its state.
    c->EvaluateFrame(&frame, 65, 1);
    EXPECT_EQ(frame.slots[65].status, znx::kStatusPlain);
    EXPECT_EQ(frame.slots[65].state, 1);

    // The live document computes its math channels through the engine.
    FormulaEngine engine;
    // IngestFrame computes math channels only through the installed engine. MAP 40 then gives 20,
    // so the code is 204 and High clears.
    Services().formulas = &engine;
    frame.slots[1].value = 40;
    doc.IngestFrame(frame);
    EXPECT_EQ(frame.slots[4].value, int(1023 * 20 / 100.0));
    EXPECT_EQ(frame.slots[65].state, 0);
    // A formula that no longer compiles gives code 0 and a queued message.
    doc.Analog(4)->formula = "MC(Half;u;0;100) = [Gone] / 2";
    // formulaDirty makes the engine compile the changed formula again before the next frame.
    doc.Analog(4)->formulaDirty = 1;
    const size_t shown = sink.ShownTexts().size();
    doc.IngestFrame(frame);
    EXPECT_EQ(frame.slots[4].value, 0);
    EXPECT_EQ(sink.ShownTexts().size(), shown); // nothing shown from the frame path
    // The engine is local, so the global must not keep pointing at it.
    Services().formulas = nullptr;
}

namespace {

// A 3 x 2 chart: main-table averages col * 10 + row, count 1 except cell (2,1)
// which is empty; user charts store what formulas write.
struct FakeChart : IFormulaChart {
    // Maps a (chart index, column, row, statistic) key to the value a formula wrote there.
    std::map<std::tuple<int, int, int, int>, double> written;
    std::vector<std::string> users = std::vector<std::string>(16);
    std::string text;
    ChartCellRect selection{};
    // The main-table statistics answer with 0x4000 plus their position: chart_avrg is 0x4000 and
    // chart_max is 0x4003. User charts answer with their slot, 0 to 15.
    bool FindChartByName(const std::string& name, int* index) const override {
        const char* stats[] = {"chart_avrg", "chart_stddev", "chart_num", "chart_max", "chart_min"};
        for (int i = 0; i < 5; ++i)
            if (name == stats[i]) return *index = 0x4000 + i, true;
        for (int i = 0; i < 16; ++i)
            if (!users[size_t(i)].empty() && users[size_t(i)] == name) return *index = i, true;
        return false;
    }
    // Takes the first free slot, or gives -1 when all 16 are named.
    int AddUserChart(const std::string& name) override {
        for (int i = 0; i < 16; ++i)
            if (users[size_t(i)].empty()) return users[size_t(i)] = name, i;
        return -1;
    }
    void ShowUserChart(int) override {}
    void InvalidateView() override {}
    int ColumnCount() const override { return 3; }
    int RowCount() const override { return 2; }
    // chart_X at column 1 is therefore 100, and chart_Y at row 1 is 0.5.
    double GetColumnValue(int c) const override { return 100.0 * c; }
    double GetRowValue(int r) const override { return 0.5 * r; }
    int ColumnDecimals() const override { return 0; }
    int RowDecimals() const override { return 1; }
    ChartCellRect GetSelection() const override { return selection; }
    // Written values win. Otherwise only the main-table average has data, c x 10 + r, except in
    // the empty cell (2,1).
    bool GetCellStatistic(int index, int c, int r, int stat, double* out) const override {
        auto it = written.find({index, c, r, stat});
        if (it != written.end()) return *out = it->second, true;
        if (index != 0x4000 || (c == 2 && r == 1)) return false;
        *out = c * 10 + r;
        return true;
    }
    void SetCellStatistic(int index, int c, int r, double v, int stat) override { written[{index, c, r, stat}] = v; }
    std::vector<std::string> UserChartNames() const override { return users; }
    std::string FormulaText() const override { return text; }
    void SetFormulaText(const std::string& t) override { text = t; }
};

} // namespace

TEST(ChartFormula, FillsChartsCellByCell) {
    ScriptedMessageSink sink;
    ScopedMessageSink scoped(&sink);
    FakeChart chart;
    CFormulaCalculator c(1, 0);
    c.chart = &chart;
    // RunChartFormula evaluates the statements cell by cell.
    c.SetFormula("MC(Doubled) = chart_avrg * 2 + chart_X\r\nchart_max = chart_Y\r\n");
    ASSERT_EQ(c.RunChartFormula(0), 0);
    int doubled = -1;
    ASSERT_TRUE(chart.FindChartByName("Doubled", &doubled));
    // Cell (1,1) averages 11, so 11 x 2 + 100 = 122.
    EXPECT_EQ(chart.written.at({doubled, 1, 1, 0}), 11 * 2 + 100);
    EXPECT_EQ(chart.written.count({doubled, 2, 1, 0}), 0u); // empty cell skipped
    // chart_Y needs no cell data, so the maximum is written even into the empty cell.
    EXPECT_EQ(chart.written.at({0x4003, 2, 1, 3}), 0.5);
    // The zero selection reports cell (0,0), where 0 x 2 + 0 = 0. The column is shown with 0
    // decimals and the row with 1.
    EXPECT_NE(c.results().find("MC(Doubled) = chart_avrg * 2 + chart_X(0,0.0) = 0.000000 @ MC(Doubled)"), std::string::npos);

    CFormulaCalculator bit(1, 0);
    bit.chart = &chart;
    bit.SetFormula("MB(x) = 1");
    // A bit channel is refused in a chart formula with a return of 1, and the sink stays empty.
    EXPECT_EQ(bit.RunChartFormula(0), 1);
    EXPECT_TRUE(sink.ShownTexts().empty());
}

// The result line names the selected cell and what the statement gave
// there; an empty cell has no value to show, also after the statement filled
// a user chart cell by cell.
TEST(ChartFormula, ResultLineOfAnEmptyCellSaysSo) {
    struct Case {
        const char* formula;
        ChartCellRect cell;
        const char* line;
    };
    // Selection {2,1,...} names the empty cell (2,1). Selection {1,1,...} names cell (1,1), whose
    // average 11 doubles to 22.
    const Case cases[] = {
        {"User_1 = chart_avrg * 2", {2, 1, 3, 2}, "User_1 = chart_avrg * 2(200,0.5) = NO CHART DATA @ User_1"},
        {"User_1 = chart_avrg * 2", {1, 1, 2, 2}, "User_1 = chart_avrg * 2(100,0.5) = 22.000000 @ User_1"},
        {"x = chart_avrg", {2, 1, 3, 2}, "x = chart_avrg(200,0.5) = NO CHART DATA @ x"},
    };
    for (const Case& k : cases) {
        ScriptedMessageSink sink;
        ScopedMessageSink scoped(&sink);
        FakeChart chart;
        chart.users[0] = "User_1";
        chart.selection = k.cell;
        CFormulaCalculator c(1, 0);
        c.chart = &chart;
        c.SetFormula(k.formula);
        ASSERT_EQ(c.RunChartFormula(0), 0) << k.formula;
        EXPECT_NE(c.results().find(k.line), std::string::npos) << c.results();
    }
}

// fft([MAP]) - fft([Speed]) reads two channels at every sample: each keeps
// its transform until the session changes, and neither disturbs the other.
TEST_F(CalculatorTest, TransformsAreComputedOncePerChannelAndSession) {
    // Irregular values give each channel and each session a different transform.
    for (SessionRecord* s : {s1, s2})
        for (int i = 0; i < 100; ++i) {
            (*s->raw[1])[size_t(i)] = int16_t((i * i + (s == s1 ? 0 : 7)) % 97);
            (*s->raw[2])[size_t(i)] = int16_t((i * 13) % 31);
        }
    using Kind = SessionTransformFunction::Kind;
    for (Kind kind : {Kind::Spectrum, Kind::Slope}) {
        auto c = Calculator("");
        auto map = c->MakeTraceVariable("MAP", 1, "", false);
        auto speed = c->MakeTraceVariable("Speed", 2, "", false);
        // both, mapOnly and speedOnly are separate instances. Each keeps its own cache and count,
        // so both's results are checked against single-channel ones.
        SessionTransformFunction both(c.get(), kind), mapOnly(c.get(), kind), speedOnly(c.get(), kind);
        for (SessionRecord* s : {s1, s2}) {
            c->session = s;
            for (int i = 0; i < 100; ++i) {
                c->SetCurrentSample(i);
                // Evaluating a trace variable just before the call decides which channel the
                // transform reads. both therefore switches from MAP to Speed at every sample.
                map->Evaluate();
                const double a = both.Evaluate(nullptr, 1);
                ASSERT_EQ(a, mapOnly.Evaluate(nullptr, 1)) << i;
                speed->Evaluate();
                const double b = both.Evaluate(nullptr, 1);
                ASSERT_EQ(b, speedOnly.Evaluate(nullptr, 1)) << i;
            }
        }
        // Switching channels within a session does not recompute a transform. Only a new channel
        // or session does.
        EXPECT_EQ(both.transformsComputed(), 4); // two channels x two sessions
        EXPECT_EQ(mapOnly.transformsComputed(), 2);
    }
}
