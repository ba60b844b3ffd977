/*
 * Hands the header's two sizes to glibc's mallopt; with another C library SetUp does nothing.
 */
#include "ProcessHeap/ProcessHeap.h"

#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ProcessHeap {

void SetUp() {
#ifdef __GLIBC__
    static std::once_flag once;
    // A thread calling meanwhile waits here until both thresholds are set.
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMapApartBytes));
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeTopBytes));
    });
#endif
}

}  // namespace ProcessHeap
