#pragma once
// What the main window asks of the device-configuration page: show a device
// (module message 112, as a selection in the platform's device tree would)
// and come back to the page without a device (114), each with the page's tab
// brought to the front.

#include <QtGlobal>

class QSingleMainDlg;

namespace Hearth {

void ShowDeviceInDeviceConfig(QSingleMainDlg* window, qint64 deviceId);
// The answer to the device web page's closing (main-window message 17 with
// 0, 1, 0): the web page gives way to the page's main page.
void ShowDeviceConfigMainPage(QSingleMainDlg* window);

}  // namespace Hearth
