#pragma once
// What the host does with a restore staged by the last run, before any
// service opens a file, and what it tells the user about it.

namespace Hearth {

// Applies a staged restore (the engine tells what it brought back, or why it
// was not applied), then tells the notices that an earlier start kept and
// was stopped before it showed them. Nothing is said when there is neither.
void ApplyStagedRestore();
// After the settings are loaded: names the stored secrets that this
// installation cannot read (restored from another computer), which now hold
// their defaults and must be entered again.
void ReportUnreadableSecrets();

}  // namespace Hearth
