#pragma once
// Test seams of the shared UI modules. No deliverable includes this header.

#include "Bellwork_export.h"

namespace Bellkit {
namespace Testing {

// CFloatDialog's animations end at once (SignalAnimationFinished comes
// inside AnimaShow).
BELLWORK_EXPORT void SetAnimationsInstant(bool instant);

}  // namespace Testing
}  // namespace Bellkit
