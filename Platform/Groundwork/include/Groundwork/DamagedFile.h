#pragma once
// What a stored file that cannot be read cleanly turns into: a numbered
// ".bad" copy beside it, a log line and a word to the user, never a silent
// overwrite.

#include <QString>

#include "Groundwork_export.h"

namespace Groundwork {

// Move takes the damaged file away, so the caller goes on without it (its
// defaults); Copy leaves it in place, for a caller that kept what it could
// read and will write the file again.
enum class KeepDamaged { Move, Copy };

// Keeps the file as the first free name of "<file>.bad", "<file>.1.bad",
// "<file>.2.bad", ... in its folder, so an earlier copy is never replaced.
// The log names the file, the cause and the copy; the user gets the
// main-window notification "<file name> could not be read (<cause>). It is
// kept as <copy name>. <consequence>", kept from before the copy is made
// until the main window has shown it (StartNotices.h). The copy lasts a
// power cut (file and folder synced) before the file is taken away or
// written over. Returns the copy's path, or an empty text when no copy could
// be made (which is logged and told as well). Callable from any thread.
GROUNDWORK_EXPORT QString KeepDamagedFile(const QString& path, KeepDamaged how, const QString& cause,
                                          const QString& consequence);

// The name KeepDamagedFile would give the next copy of the file; empty when
// every numbered name is taken.
GROUNDWORK_EXPORT QString NextDamagedCopyName(const QString& path);

}  // namespace Groundwork
