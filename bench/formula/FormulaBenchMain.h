#pragma once
// The main of the formula benchmarks: messages go nowhere, and the ratio of
// two benchmarks measured in the same run is printed against its goal.

#include "platform/MessageSink.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>

inline int RunFormulaBenchmarks(int argc, char** argv, const char* top, const char* bottom, const char* what,
                                double goal) {
    benchmark::Initialize(&argc, argv);
    tq::ScriptedMessageSink quiet;
    tq::ScopedMessageSink scoped(&quiet);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.times.count(top) && reporter.times.count(bottom))
        std::printf("\n%s (goal <= %.1f): %.2f\n", what, goal, reporter.times[top] / reporter.times[bottom]);
    return 0;
}
