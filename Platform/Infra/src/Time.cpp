/*
 * Supplies the time in two kinds: a monotonic count in micro- or milliseconds, which tests can
 * replace through SetClock, and the local calendar time, which they cannot.
 */
#include "Infra/Time.h"

#include <time.h>

#include <functional>
#include <mutex>

#include "Infra/Testing.h"

namespace Tarsk {
namespace Infra {
namespace {

std::mutex g_clockMutex;
std::function<uint64_t()>* g_clock = nullptr;  // test clock, microseconds

uint64_t monotonicMicros() {
    {
        std::lock_guard<std::mutex> lock(g_clockMutex);
        // The test clock runs with g_clockMutex held, so it must not call SetClock or read the
        // monotonic time itself.
        if (g_clock) return (*g_clock)();
    }
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The offset keeps the clock away from 0 right after boot.
    return static_cast<uint64_t>(ts.tv_sec) * 1000000ULL + static_cast<uint64_t>(ts.tv_nsec) / 1000ULL +
           1000000ULL;
}

}  // namespace

uint64_t CTime::getCurrentMicroSecond() {
    uint64_t v = monotonicMicros();
    return v == 0 ? 1 : v;
}

uint64_t CTime::getCurrentMilliSecond() {
    // The division comes before the zero check: a test clock at 999 gives 0 here, which is
    // returned as 1.
    uint64_t v = monotonicMicros() / 1000ULL;
    return v == 0 ? 1 : v;
}

void CTime::getCurrentTime(SystemTime& out) {
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    out.year = tmv.tm_year + 1900;
    out.month = tmv.tm_mon + 1;
    out.day = tmv.tm_mday;
    out.wday = tmv.tm_wday;
    out.hour = tmv.tm_hour;
    out.minute = tmv.tm_min;
    out.second = tmv.tm_sec;
}

namespace Testing {
void SetClock(std::function<uint64_t()> microseconds) {
    std::lock_guard<std::mutex> lock(g_clockMutex);
    delete g_clock;
    // An empty function brings the system clock back.
    g_clock = microseconds ? new std::function<uint64_t()>(std::move(microseconds)) : nullptr;
}
}  // namespace Testing

}  // namespace Infra
}  // namespace Tarsk
