// Test seams of the media library; no deliverable includes this header.
#pragma once

#include "Rivulet_export.h"

namespace Rivulet {
namespace Testing {

// Length of one unit of CConditionVariable::ConditionVariableTimedWait (default 1000 ms).
RIVULET_EXPORT void SetWaitUnitMs(int ms);
RIVULET_EXPORT int WaitUnitMs();

}  // namespace Testing
}  // namespace Rivulet
