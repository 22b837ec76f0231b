// A search with a three-comparison condition over one 65536-sample session
// (word operators, compiling, selecting) against evaluating the same
// expression alone over the session.

#include "document/LogDocument.h"
#include "formula/FormulaCalculator.h"
#include "platform/MessageSink.h"

#include "FormulaBenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace tq;

namespace {

constexpr int kSamples = 65536;
// The condition is written with word operators and bare names, while the expression below is the
// same test with bracketed names, & and !=.
const char* const kCondition = "RPM > 3000 AND TPS > 80 AND MAP <> 100";
const char* const kExpression = "[RPM] > 3000 & [TPS] > 80 & [MAP] != 100";

// Built once and shared by both benchmarks: RPM, TPS and MAP in analog slots 0 to 2, scaled from 0
// to 8000, 100 and 400, over one session.
CLogDocument& Log() {
    static CLogDocument* doc = [] {
        auto* d = new CLogDocument;
        const char* names[] = {"RPM", "TPS", "MAP"};
        const float tops[] = {8000, 100, 400};
        for (int slot = 0; slot < 3; ++slot) {
            auto c = std::make_unique<CChannel>(slot, false, false, 1.0f);
            c->name = names[slot];
            c->BuildLinearTable(0, tops[slot]);
            d->PlaceAnalog(slot, std::move(c));
        }
        SessionRecord* s = CreateSession(nullptr, d->AnalogSlots());
        d->sessions = s;
        s->count = s->displayed = kSamples;
        for (int i = 0; i < kSamples; ++i)
            for (int slot = 0; slot < 3; ++slot)
                (*s->raw[size_t(slot)])[size_t(i)] = int16_t((i * (7 + slot * 5) + slot * 131) % 1024);
        return d;
    }();
    return *doc;
}

void EvaluationAlone(benchmark::State& state) {
    CLogDocument& doc = Log();
    CFormulaCalculator calc(0, 0);
    calc.document = &doc;
    // The expression is compiled once; only evaluation over the session is timed.
    calc.ExecuteStatement(kExpression, nullptr, nullptr);
    calc.session = doc.sessions;
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < kSamples; ++i) {
            calc.SetCurrentSample(i);
            sum += calc.Evaluate();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// Each iteration starts a fresh calculator, so setting the condition and running the search are
// timed together.
void Search(benchmark::State& state) {
    CLogDocument& doc = Log();
    for (auto _ : state) {
        CFormulaCalculator calc(0, 0);
        calc.document = &doc;
        calc.session = doc.sessions;
        calc.SetFormula(kCondition);
        // The run fails if the search returns nonzero or finds nothing, so the data must contain
        // at least one sample meeting all three comparisons.
        if (calc.RunSearch() != 0 || !calc.anyFound()) state.SkipWithError("search failed");
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

BENCHMARK(EvaluationAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(Search)->Unit(benchmark::kMillisecond);

} // namespace

// Prints Search's time divided by EvaluationAlone's, against a goal of 2.0.
int main(int argc, char** argv) {
    return RunFormulaBenchmarks(argc, argv, "Search", "EvaluationAlone", "search / evaluation alone", 2.0);
}
