#pragma once
// Test seams of the DCM stand-in.

#include "DCM_export.h"

namespace DCM {
namespace Testing {

// Milliseconds from a stream's open to its first data (default 300) and, for
// a camera whose device is offline, to the failure (default 1000).
DCM_EXPORT void SetFirstFrameDelay(int ms);
DCM_EXPORT void SetOfflineTimeout(int ms);
// Milliseconds between two ticks of a stream (default 1000).
DCM_EXPORT void SetTickInterval(int ms);

}  // namespace Testing
}  // namespace DCM
