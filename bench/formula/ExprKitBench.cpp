// Our expression kit against muparser, evaluating the same formulas over one
// full session of samples. Prints our time / muparser's time per formula.

#include "exprkit/Parser.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 65536;

// The benchmark argument indexes this array. Arguments are separated by ';', and & is logical and;
// the muparser side is set up to read both the same way.
const char* const kFormulas[] = {
    "(a - 101.3) * 0.145",
    "a > 30 & b > 80",
    "max(a;b;c) + sqrt(abs(a-b)) * sin(t)",
    "a * 14.7 / (1 + b / 100)^2",
};

// Over the session, a ranges from 20 to 110, b from 0 to 100, and c from 0 to 144 in steps of 1.5,
// while t grows by 0.08192 per sample.
struct Inputs {
    std::vector<double> a, b, c, t;
    Inputs() {
        for (int i = 0; i < kSamples; ++i) {
            a.push_back(20 + 90 * std::fabs(std::sin(i * 0.001)));
            b.push_back(50 + 50 * std::cos(i * 0.0007));
            c.push_back((i % 97) * 1.5);
            t.push_back(i * 0.08192);
        }
    }
};

// Built once on first use and shared by both parsers, so they read the same inputs.
const Inputs& Data() {
    static const Inputs inputs;
    return inputs;
}

struct Vars {
    double a = 0, b = 0, c = 0, t = 0;
    // Copies sample i into fields that both parsers hold by address, so the next evaluation sees
    // sample i.
    void Load(int i) {
        const Inputs& d = Data();
        a = d.a[i];
        b = d.b[i];
        c = d.c[i];
        t = d.t[i];
    }
};

void Own(benchmark::State& state) {
    Vars v;
    exprkit::Parser p;
    p.DefineVariable("a", &v.a);
    p.DefineVariable("b", &v.b);
    p.DefineVariable("c", &v.c);
    p.DefineVariable("t", &v.t);
    // The formula is compiled once, outside the timed loop, so only evaluation is measured.
    p.Compile(kFormulas[state.range(0)]);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < kSamples; ++i) {
            v.Load(i);
            sum += p.Evaluate();
        }
        // Summing the results and passing the sum to DoNotOptimize keeps every evaluation in use.
        benchmark::DoNotOptimize(sum);
    }
    // Counts one item per evaluation, so the report shows evaluations per second.
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// Any nonzero operand counts as true, and the result is exactly 1 or 0.
double And(double x, double y) { return (x != 0 && y != 0) ? 1 : 0; }
double Or(double x, double y) { return (x != 0 || y != 0) ? 1 : 0; }

void MuParser(benchmark::State& state) {
    Vars v;
    mu::Parser p;
    // The ';' separator is needed for max(a;b;c).
    p.SetArgSep(';');
    // Our & and | bind below the comparisons, as muparser's && and || do.
    p.DefineOprt("&", And, mu::prLAND);
    p.DefineOprt("|", Or, mu::prLOR);
    p.DefineVar("a", &v.a);
    p.DefineVar("b", &v.b);
    p.DefineVar("c", &v.c);
    p.DefineVar("t", &v.t);
    p.SetExpr(kFormulas[state.range(0)]);
    p.Eval(); // muparser compiles on first evaluation
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < kSamples; ++i) {
            v.Load(i);
            sum += p.Eval();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// Each formula's pair runs side by side, five times, and the medians are
// compared: the machine is shared, and load that comes and goes would
// otherwise fall on one side only.
void RegisterPairs() {
    // Registering inside the loop places Own/f just before MuParser/f. Each run is named like
    // "Own/2/repeats:5_median", which is the name main looks up.
    for (int f = 0; f < 4; ++f) {
        for (auto [name, fn] : {std::pair{"Own", &Own}, std::pair{"MuParser", &MuParser}})
            benchmark::RegisterBenchmark(name, fn)->Arg(f)->Repetitions(5)->ReportAggregatesOnly(true);
    }
}

// Checks that both parsers agree before timing anything.
bool SameResults() {
    for (int f = 0; f < 4; ++f) {
        Vars v;
        exprkit::Parser own;
        own.DefineVariable("a", &v.a);
        own.DefineVariable("b", &v.b);
        own.DefineVariable("c", &v.c);
        own.DefineVariable("t", &v.t);
        own.Compile(kFormulas[f]);
        mu::Parser mu;
        mu.SetArgSep(';');
        mu.DefineOprt("&", And, mu::prLAND);
        mu.DefineOprt("|", Or, mu::prLOR);
        mu.DefineVar("a", &v.a);
        mu.DefineVar("b", &v.b);
        mu.DefineVar("c", &v.c);
        mu.DefineVar("t", &v.t);
        mu.SetExpr(kFormulas[f]);
        // Checks every 101st sample: 0, 101, ..., 65448.
        for (int i = 0; i < kSamples; i += 101) {
            v.Load(i);
            const double x = own.Evaluate(), y = mu.Eval();
            // The tolerance is relative; for y = 1000, the results may differ by up to about
            // 1.0e-6.
            if (std::fabs(x - y) > 1e-9 * (1 + std::fabs(y))) {
                std::fprintf(stderr, "%s differs at %d: %.17g vs %.17g\n", kFormulas[f], i, x, y);
                return false;
            }
        }
    }
    return true;
}


} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Returns 1 before any benchmark is registered when the parsers disagree.
    if (!SameResults()) return 1;
    RegisterPairs();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio own / muparser (goal <= 1.0):\n");
    for (int f = 0; f < 4; ++f) {
        const std::string own = "Own/" + std::to_string(f) + "/repeats:5_median";
        const std::string mu = "MuParser/" + std::to_string(f) + "/repeats:5_median";
        // A formula is skipped when either median is missing, for example when a filter flag
        // leaves one side out.
        if (reporter.times.count(own) && reporter.times.count(mu))
            std::printf("  %-40s %.2f\n", kFormulas[f], reporter.times[own] / reporter.times[mu]);
    }
    return 0;
}
