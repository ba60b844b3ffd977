// The keyboard focus in the device-configuration dialogs and panels: a ring
// two pixels wide just outside the control that holds the focus, in the
// colour that the skin's sheet gives "QFocusFrame" (the text colour where no
// sheet does). The controls keep their own look; the style's own sign is too
// faint to find on them (2.3:1 at most, and none on a default button).
#pragma once

class QWidget;

namespace Rigwright {
namespace DevCfgFocus {

// For the dialog's life, frames whichever of its controls takes the focus; a
// part of a composite field (the four parts of an address) frames the field.
void FrameFocus(QWidget* dialog);

}  // namespace DevCfgFocus
}  // namespace Rigwright
