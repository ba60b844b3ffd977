#pragma once
// The skinned combo box as a screen reader reads a combo box: role combo
// box, its text as name and value, an action that opens and closes its
// drop-down, and the drop-down as its child, as a QComboBox offers its list.
// A drop-down container is a pop-up window, and the application's
// accessible interface lists no pop-up: without this no reader reaches what
// it holds. The container answers with the combo box as its parent.

namespace KBGUI {

// Installed as the first combo box or container is made.
void InstallCustomComboBoxAccessible();

}  // namespace KBGUI
