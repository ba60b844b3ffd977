#pragma once
// The Simulation menu's device chooser (DeviceChooser.h): choosing a device
// shows it on the device-configuration page, as a selection in the main
// window's own device tree would (module message 112 with the device id);
// the site's devices can also be taken off the network and back, one by one
// or in an outage.

class QSingleMainDlg;

namespace KWDXLogic {
class IDeviceManager;
}

namespace Hearth {

void AddDeviceMenu(QSingleMainDlg* window, KWDXLogic::IDeviceManager* devices);
// The Simulation menu's alarm entries: one alarm of the site's generator at
// once, and the generator on or off.
void AddAlarmMenu(QSingleMainDlg* window);

}  // namespace Hearth
