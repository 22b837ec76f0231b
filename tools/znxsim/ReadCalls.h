#pragma once
// How many read() system calls a process or thread has made so far, from
// /proc: tests and benchmarks count them to show a reader that waits instead
// of spinning, without timing anything.

#include <cstdint>
#include <cstdio>

namespace znxsim {

enum class ReadCallScope { Process, ThisThread };

inline uint64_t ReadCallsSoFar(ReadCallScope scope)
{
    FILE* f = std::fopen(scope == ReadCallScope::Process ? "/proc/self/io" : "/proc/thread-self/io", "r");
    if (!f) return 0;
    char line[128];
    unsigned long long n = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "syscr: %llu", &n) == 1) break;
    std::fclose(f);
    return n;
}

} // namespace znxsim
