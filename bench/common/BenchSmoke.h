// A benchmark's smoke run: with KB_BENCH_SMOKE=1 in its environment, a
// benchmark runs once at its smallest size, takes one sample of each figure,
// checks no goal, prints its lines and ends with 0 only when it ran to its
// end. The test tree runs every benchmark so, so that a change that breaks a
// benchmark fails the tests, as a change that breaks any other code does.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

// Whether this is a smoke run.
inline bool Smoke() {
    static const bool smoke = [] {
        const char* value = std::getenv("KB_BENCH_SMOKE");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return smoke;
}

// The full run's value, or the smoke run's.
template <class T>
T Sized(T full, T smoke) {
    return Smoke() ? smoke : full;
}

// The failures reported so far.
inline int& Failures() {
    static int failures = 0;
    return failures;
}

// Reports on stderr that a step of the benchmark failed; the program's exit
// code (ExitCode) says so.
inline void Fail(const char* format, ...) {
    ++Failures();
    std::fputs("benchmark step failed: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// 0 when no step failed.
inline int ExitCode() { return Failures() == 0 ? 0 : 1; }

}  // namespace bench
