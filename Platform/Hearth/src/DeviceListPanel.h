#pragma once
// The main window's device list: the site's devices by name and type, beside
// the device-configuration page while that page is on show. Choosing a device
// shows it on the page, as a choice in the platform's device tree does.

#include <QString>

class QSingleMainDlg;

namespace KWDXLogic {
class IDeviceManager;
}

namespace Hearth {

// After the module pages were added; nothing without a device-configuration
// page or a device manager.
void AddDeviceListPanel(QSingleMainDlg* window, KWDXLogic::IDeviceManager* devices);
// A device's type as the lists show it.
QString DeviceTypeText(int type);

}  // namespace Hearth
