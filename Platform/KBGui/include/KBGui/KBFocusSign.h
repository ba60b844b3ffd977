// Where the keyboard focus is, in every window of the application: once a
// person has moved the focus by keyboard in a window (Tab, Shift+Tab or a
// shortcut, as Qt's own styles decide), the control that has it is ringed,
// whatever its style sheet draws. A skin's sheet that restyles a control
// (its border, its ground) takes away the focus frame the style would have
// drawn; the ring is drawn over the control instead, in two tones so that it
// shows on light and dark grounds alike. Pop-ups (a drop-down's list, a
// menu) show their current entry themselves and get no ring.
#pragma once

#include "KBGui_export.h"

class QWidget;

namespace KBGUI {

// Installed once for the application (again: nothing more).
KBGUI_EXPORT void InstallFocusSign();
// The ring shown now over a control, or null (for tests).
KBGUI_EXPORT QWidget* FocusSignShown();

}  // namespace KBGUI
