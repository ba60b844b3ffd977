/*
 * Reads the steady clock in milliseconds unless a replacement has been installed, with one mutex
 * guarding the replacement.
 */
#include "kbl/DTime.h"

#include <chrono>
#include <mutex>

#include "kbl/Testing.h"

namespace kbl {

namespace {

std::mutex& ClockMutex() {
    static std::mutex m;
    return m;
}

std::function<int64_t()>& Clock() {
    static std::function<int64_t()> clock;
    return clock;
}

}  // namespace

int64_t DTime::Now() {
    {
        std::lock_guard<std::mutex> lock(ClockMutex());
        // Called with the mutex held, so a replacement clock must not call Now or SetClock itself.
        if (Clock()) return Clock()();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace Testing {

void SetClock(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> lock(ClockMutex());
    Clock() = std::move(clock);
}

}  // namespace Testing
}  // namespace kbl
