#pragma once
// Test seams of the base library. Not for production code.

#include <cstdint>
#include <functional>

#include "kbl_export.h"

namespace kbl {
namespace Testing {

// Replaces the clock behind DTime::Now; an empty function restores the real one.
KBL_EXPORT void SetClock(std::function<int64_t()> clock);

}  // namespace Testing
}  // namespace kbl
