#pragma once
#include <cstdint>

#include "kbl_export.h"

namespace kbl {

class KBL_EXPORT DTime {
public:
    // Milliseconds of a monotonic clock (not wall time). Tests may replace the
    // clock through kbl::Testing::SetClock.
    static int64_t Now();
};

}  // namespace kbl
