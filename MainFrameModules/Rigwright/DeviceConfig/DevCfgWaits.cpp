/*
 * Divides stated waits by one shared atomic divisor, initially 1.
 */
#include "DeviceConfig/DevCfgWaits.h"

#include <atomic>

#include "DeviceConfig/Testing.h"

namespace Rigwright {

namespace {
std::atomic<int> g_divisor{1};
}  // namespace

// The division truncates: 50 over 100 gives 0.
int DevCfgWaitMs(int statedMs) { return statedMs / g_divisor.load(); }

namespace Testing {

// Zero or less becomes 1, as DevCfgWaitMs divides by it.
void SetWaitDivisor(int divisor) { g_divisor = divisor > 0 ? divisor : 1; }

}  // namespace Testing
}  // namespace Rigwright
