#pragma once
// What the client tells the user of a change it made to the stored files on
// its own (a restore applied, a damaged file set aside) reaches the user even
// when the process that made the change is stopped before its window showed
// the notice: the notice is kept in "UserData/Notices" from before the
// change until the main window has shown it, and every start until then
// tells it again.

#include "Groundwork_export.h"

namespace Groundwork {

// At start, once a staged restore was applied: tells the kept notices that
// this process has not told yet.
GROUNDWORK_EXPORT void TellKeptNotices();

// The main window has shown what the process told so far: the kept notices
// go.
GROUNDWORK_EXPORT void KeptNoticesShown();

}  // namespace Groundwork
