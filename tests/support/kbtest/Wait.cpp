/*
 * Polls a condition against the steady clock, so changes to the system time do not alter the
 * bound.
 */
#include "kbtest/Wait.h"

#include <thread>

namespace kbtest {

bool WaitUntil(const std::function<bool()>& cond, int ms, const std::function<void()>& idle) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        if (idle) {
            idle();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // With ms 0 this is the only check.
    return cond();
}

}  // namespace kbtest
