// A math channel over the spectra of two channels (fft([MAP]) - fft([Speed]))
// against one over a single spectrum, on two sessions of 4096 samples. Each
// channel's transform is computed once per session, so the difference should
// cost about twice the single term, not grow with the session length.

#include "document/LogDocument.h"
#include "formula/FormulaCalculator.h"

#include "FormulaBenchMain.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace tq;

namespace {

constexpr int kSessions = 2;
constexpr int kSamples = 4096;

std::unique_ptr<CChannel> Linear(int slot, const char* name, float hi) {
    auto c = std::make_unique<CChannel>(slot, false, false, 1.0f);
    c->name = name;
    c->unit = "u";
    c->BuildLinearTable(0, hi);
    return c;
}

// A fresh log per run: each declaration adds its math channel to the document.
std::unique_ptr<CLogDocument> Log() {
    auto d = std::make_unique<CLogDocument>();
    d->PlaceAnalog(1, Linear(1, "MAP", 400));
    d->PlaceAnalog(2, Linear(2, "Speed", 250));
    SessionRecord* last = nullptr;
    for (int s = 0; s < kSessions; ++s) {
        last = CreateSession(last, d->AnalogSlots());
        if (!d->sessions) d->sessions = last;
        last->count = last->displayed = kSamples;
        for (int i = 0; i < kSamples; ++i) {
            (*last->raw[1])[size_t(i)] = int16_t((i * 7 + s * 13) % 1024);
            (*last->raw[2])[size_t(i)] = int16_t((i * i + s) % 1000);
        }
    }
    return d;
}

void Declare(benchmark::State& state, const char* formula) {
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = Log();
        state.ResumeTiming();
        CFormulaCalculator calc(0, 0);
        calc.document = doc.get();
        calc.SetFormula(formula);
        if (calc.EvaluateSessions(1) != 0) state.SkipWithError("declaration failed");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSessions * kSamples);
}

void OneSpectrum(benchmark::State& state) { Declare(state, "MC(F;u) = fft([MAP])"); }
void DifferenceOfSpectra(benchmark::State& state) { Declare(state, "MC(F;u) = fft([MAP]) - fft([Speed])"); }

BENCHMARK(OneSpectrum)->Unit(benchmark::kMillisecond);
BENCHMARK(DifferenceOfSpectra)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunFormulaBenchmarks(argc, argv, "DifferenceOfSpectra", "OneSpectrum", "fft(a) - fft(b) / fft(a)", 3.0);
}
