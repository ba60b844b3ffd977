#pragma once
// What the client tells the user of a change it made to the stored files on
// its own (a restore applied, a damaged file set aside) reaches the user even
// when the process that made the change is stopped before its window showed
// the notice: the notice is kept in "UserData/Notices" from before the
// change until the user has seen it in the main window, and every start
// until then tells it again. Such a notice reaches the main window as a
// notice (KBMessageNotify::AddNotice), which stays until the user has seen it.

#include <QString>

#include "Groundwork_export.h"

namespace Groundwork {

// At start, once a staged restore was applied: tells the kept notices that
// this process has not told yet.
GROUNDWORK_EXPORT void TellKeptNotices();

// The user has seen the notice (the main window's notice bar): it is no
// longer kept, nor kept again by this process.
GROUNDWORK_EXPORT void NoticeSeen(const QString& text);

// The user has seen every notice the process told so far: the kept notices
// go.
GROUNDWORK_EXPORT void KeptNoticesShown();

// Tells a notice of what a start found before the main window (a copy into
// the application folder that cannot be undone), kept as the client's own
// changes' notices are: a start stopped before its window showed it leaves
// it to the next.
GROUNDWORK_EXPORT void KeepAndTellNotice(const QString& text);

}  // namespace Groundwork
