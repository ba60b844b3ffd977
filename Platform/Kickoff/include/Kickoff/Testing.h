#pragma once
// Test seams of the start-up library. No deliverable includes this header.

#include "Kickoff_export.h"

namespace Kickoff {
namespace Testing {

// The user LogInUser answers; -1 goes back to the site's user.
KICKOFF_EXPORT void SetLoggedInUser(int userId);

}  // namespace Testing
}  // namespace Kickoff
