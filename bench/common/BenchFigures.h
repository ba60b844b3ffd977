// What a benchmark measures and prints: the main thread's processor time, a
// figure's line, and a figure that failed.
#pragma once

#include <time.h>

#include <cstdio>

#include "BenchSmoke.h"

namespace bench {

inline double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// "<name>: <value> <unit>".
inline void PrintFigure(const char* name, double value, const char* unit) {
    std::printf("%s: %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

// The figure's step did not do what it names: why, then "<figure>_failed: 1".
template <typename... Args>
void FailFigure(const char* figure, const char* format, Args... args) {
    Fail(format, args...);
    std::printf("%s_failed: 1\n", figure);
    std::fflush(stdout);
}

}  // namespace bench
