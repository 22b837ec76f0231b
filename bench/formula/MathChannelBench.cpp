// A math channel declared over 20 sessions of 65536 samples (evaluation,
// range finding, scaling to codes) against evaluating its expression alone.

#include "document/LogDocument.h"
#include "formula/FormulaCalculator.h"
#include "platform/MessageSink.h"

#include "FormulaBenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace tq;

namespace {

constexpr int kSessions = 20;
constexpr int kSamples = 65536;

// Built once and shared by both benchmarks: a MAP channel in analog slot 1, scaled 0 to 400, with
// 20 chained sessions.
CLogDocument& Log() {
    static CLogDocument* doc = [] {
        auto* d = new CLogDocument;
        auto map = std::make_unique<CChannel>(1, false, false, 1.0f);
        map->name = "MAP";
        map->unit = "kPa";
        map->BuildLinearTable(0, 400);
        d->PlaceAnalog(1, std::move(map));
        SessionRecord* last = nullptr;
        for (int s = 0; s < kSessions; ++s) {
            // Each session is created after the previous one; the first becomes the document's
            // head.
            last = CreateSession(last, d->AnalogSlots());
            if (!d->sessions) d->sessions = last;
            last->count = last->displayed = kSamples;
            // Codes stay within 0..1023; for example, sample 1 of session 1 is 7 + 13 = 20.
            for (int i = 0; i < kSamples; ++i) (*last->raw[1])[size_t(i)] = int16_t((i * 7 + s * 13) % 1024);
        }
        return d;
    }();
    return *doc;
}

void EvaluationAlone(benchmark::State& state) {
    CLogDocument& doc = Log();
    CFormulaCalculator calc(0, 0);
    calc.document = &doc;
    // The bare expression is compiled once; the timed loop only moves the session and the sample.
    calc.ExecuteStatement("[MAP] - 101.3", nullptr, nullptr);
    for (auto _ : state) {
        double sum = 0;
        for (SessionRecord* s = doc.sessions; s; s = s->next) {
            calc.session = s;
            for (int i = 0; i < s->count; ++i) {
                calc.SetCurrentSample(i);
                sum += calc.Evaluate();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSessions * kSamples);
}

// Each iteration builds a fresh calculator and declares the channel over every session, so parsing
// and the whole declaration are timed together.
void Declaration(benchmark::State& state) {
    CLogDocument& doc = Log();
    for (auto _ : state) {
        CFormulaCalculator calc(0, 0);
        calc.document = &doc;
        calc.SetFormula("MC(Boost;kPa) = [MAP] - 101.3");
        // A nonzero return ends the benchmark with an error.
        if (calc.EvaluateSessions(1) != 0) state.SkipWithError("declaration failed");
    }
    // Uses the same item count as EvaluationAlone, so the per-item rates compare directly.
    state.SetItemsProcessed(state.iterations() * kSessions * kSamples);
}

BENCHMARK(EvaluationAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(Declaration)->Unit(benchmark::kMillisecond);


} // namespace

// Prints Declaration's time divided by EvaluationAlone's, against a goal of 2.0.
int main(int argc, char** argv) {
    return RunFormulaBenchmarks(argc, argv, "Declaration", "EvaluationAlone", "declaration / evaluation alone", 2.0);
}
