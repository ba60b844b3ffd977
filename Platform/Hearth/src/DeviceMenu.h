#pragma once
// The Simulation menu's device entries: choosing a device shows it on the
// device-configuration page, as a selection in the main window's own device
// tree would (module message 112 with the device id); the site's devices can
// also be taken off the network and back.

class QSingleMainDlg;

namespace KWDXLogic {
class IDeviceManager;
}

namespace Hearth {

void AddDeviceMenu(QSingleMainDlg* window, KWDXLogic::IDeviceManager* devices);

}  // namespace Hearth
