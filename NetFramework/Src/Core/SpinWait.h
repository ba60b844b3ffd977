// A short poll before a thread parks: work handed over within that time is
// taken without the cost of a sleep and a wake-up (several microseconds
// each), which under load is most of the time.
#pragma once

#include <chrono>

namespace Tarsk {
namespace NetFramework {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Polls ready() for up to spinUs microseconds; true as soon as it holds.
template <class Ready>
bool SpinFor(Ready ready, int spinUs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(spinUs);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            CpuRelax();
        }
        if (std::chrono::steady_clock::now() >= end) return ready();
    }
}

}  // namespace NetFramework
}  // namespace Tarsk
