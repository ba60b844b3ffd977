// Test seams of the device-configuration pages. No page includes this header.
#pragma once

namespace Rigwright {
namespace Testing {

// Every wait of the device pages lasts its stated time divided by divisor
// (1, the default, keeps them as stated).
void SetWaitDivisor(int divisor);

}  // namespace Testing
}  // namespace Rigwright
