// The manual's worked examples, run as a user runs them: every fenced block
// tagged "formula" (a math program), "search" (a search or trigger
// condition) or "chart" (a chart program) must run through the formula
// calculator without a single message, and do what the manual says of it.
#include "charts/table/ChartModel.h"
#include "formula/FormulaCalculator.h"
#include "platform/MessageSink.h"

#include "../charts/ChartFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

using namespace tq;

namespace {

struct Example {
    std::string kind;
    std::string text; // lines ended by CR LF, as the formula windows hand them over
    int line = 0;     // of the opening fence, for the failure message
};

std::vector<Example> ManualExamples() {
    const char* root = std::getenv("TRAKMERE_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/logger/manual/Trakmere3_Manual.md");
    std::vector<Example> out;
    std::string line;
    Example* open = nullptr;
    for (int n = 1; std::getline(in, line); ++n) {
        if (open) {
            if (line == "```")
                open = nullptr;
            else
                open->text += line + "\r\n";
        } else if (line == "```formula" || line == "```search" || line == "```chart") {
            out.push_back({line.substr(3), std::string(), n});
            open = &out.back();
        }
    }
    return out;
}

// The channels the examples read, over one session whose samples sweep each
// channel's range, in the chart's sessions.
struct ManualLog : ::testing::Test {
    void SetUp() override {
        // AFR over RPM and MAP: the chart's value and axes.
        const struct {
            const char *name, *unit;
            float lo, hi;
        } channels[kChannels] = {{"AFR", "AFR", 10, 20},    {"RPM", "rpm", 0, 8000},   {"MAP", "kPa", 0, 250},
                                 {"TPS", "%", 0, 100},      {"Speed", "km/h", 0, 250}, {"Volts_2", "V", 0, 5},
                                 {"Volts_3", "V", 0, 5},    {"Oil Temp", "degC", 0, 150}};
        for (int slot = 0; slot < kChannels; ++slot) {
            const auto& c = channels[slot];
            doc.PlaceAnalog(slot, charttest::Linear(slot, c.name, c.unit, c.lo, c.hi, 1024));
        }
        session = CreateSession(nullptr, doc.AnalogSlots());
        doc.sessions = session;
        // Steady stretches of 50 samples, each at other values spread over
        // every range, as a drive holds a speed for a while.
        const int n = 3000;
        for (int i = 0; i < n; ++i)
            for (int slot = 0; slot < kChannels; ++slot)
                (*session->raw[size_t(slot)])[size_t(i)] = int16_t((i / 50) * (slot + 3) * 37 % 1024);
        session->count = session->displayed = n;
        session->unused = kChartBit;
    }
    static constexpr int kChannels = 8;
    static constexpr uint32_t kChartBit = 0x2;
    CLogDocument doc;
    SessionRecord* session = nullptr;
    ScriptedMessageSink sink;
    ScopedMessageSink scoped{&sink};
};

// The names an example's MC and MB declarations give, in order.
std::vector<std::string> Declared(const std::string& text) {
    std::vector<std::string> names;
    const std::regex declaration(R"((?:^|\n)\s*M[CB]\(([A-Za-z_0-9]+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

} // namespace

TEST_F(ManualLog, EveryWorkedExampleRunsWithoutAMessage) {
    const std::vector<Example> examples = ManualExamples();
    int counts[3] = {};
    size_t shown = 0;
    for (const Example& x : examples) {
        SCOPED_TRACE("manual line " + std::to_string(x.line) + ":\n" + x.text);
        if (x.kind == "formula") {
            ++counts[0];
            CFormulaCalculator calc(0, 0);
            calc.document = &doc;
            calc.session = session;
            calc.SetFormula(x.text);
            // Prompts take their defaults, as a library entry's Use Formula does.
            EXPECT_EQ(calc.EvaluateSessions(1), 0);
            for (const std::string& name : Declared(x.text)) {
                CChannel* c = doc.FindChannelByName(name, kAnalogThenBit);
                ASSERT_TRUE(c) << name;
                EXPECT_TRUE(c->IsComputed()) << name;
            }
        } else if (x.kind == "search") {
            ++counts[1];
            CFormulaCalculator calc(0, 0);
            calc.document = &doc;
            calc.session = session;
            calc.SetFormula(x.text);
            EXPECT_EQ(calc.RunSearch(), 0);
            EXPECT_TRUE(calc.anyFound()) << "the sweep holds samples that match";
        } else {
            ++counts[2];
            CChartModel chart(&doc, kChartBit, nullptr);
            CFormulaCalculator calc(1, 0);
            calc.document = &doc;
            calc.chart = &chart;
            calc.SetFormula(x.text);
            EXPECT_EQ(calc.RunChartFormula(1), 0);
            for (const std::string& name : Declared(x.text)) {
                int code = -1;
                const CChartTable* filled = chart.FindChart(name, &code);
                ASSERT_TRUE(filled) << name;
                EXPECT_GT(filled->CountFilledCells(), 0) << name;
            }
        }
        EXPECT_EQ(sink.ShownTexts().size(), shown) << sink.ShownTexts().back();
        shown = sink.ShownTexts().size();
    }
    // Each part of the formula chapter keeps worked examples.
    EXPECT_GE(counts[0], 5);
    EXPECT_GE(counts[1], 3);
    EXPECT_GE(counts[2], 2);
}

// The mistake the manual warns of is still answered as it says.
TEST_F(ManualLog, ABareExpressionIsRefusedAsTheManualSays) {
    CFormulaCalculator calc(0, 0);
    calc.document = &doc;
    calc.session = session;
    calc.SetFormula("Volts_2 * 2 + Volts_3\r\n");
    EXPECT_EQ(calc.EvaluateSessions(1), 1);
    EXPECT_EQ(sink.ShownTexts(), std::vector<std::string>{"Could not find anything to ask in this line"});
}
