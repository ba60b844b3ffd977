#pragma once
// What the host does with a restore staged by the last run, before any
// service opens a file, and what it tells the user about it.

namespace Hearth {

// Applies a staged restore and tells the user whether it was applied (a
// refused one, and the copy kept of it, through the engine). Nothing is said
// when nothing was staged.
void ApplyStagedRestore();
// After the settings are loaded: names the stored secrets that this
// installation cannot read (restored from another computer), which now hold
// their defaults and must be entered again.
void ReportUnreadableSecrets();

}  // namespace Hearth
