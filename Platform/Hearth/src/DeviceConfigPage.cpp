/*
 * Both requests go through one helper, which gets the device configuration page from the window's
 * container manager and posts it a module message, so they return before the page has acted.
 */
#include "DeviceConfigPage.h"

#include <QCoreApplication>

#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "kbl/DPrintLog.h"

namespace Hearth {

namespace {

constexpr qint64 kMsgSelectDevice = 112;
constexpr qint64 kMsgShowMainPage = 114;

void PostToPage(QSingleMainDlg* window, qint64 code, qint64 value) {
    QWidget* page = nullptr;
    // A null window, a nonzero result or a page left null is only logged; the caller is not told.
    if (window == nullptr ||
        window->GetContainManager()->GotoItem(window, MODULE_INDEX_DEVICECONFIG, &page, QString(), false) !=
            0 ||
        page == nullptr) {
        kbl::DPrintLog::instance()->Log("Hearth/DeviceConfigPage", __LINE__, "PostToPage", "", 5,
                                        "no device configuration page");
        return;
    }
    // The event queue owns and deletes the posted event, so it must come from the heap.
    QCoreApplication::postEvent(page, new ModuleMessageEvent(code, value));
}

}  // namespace

void ShowDeviceInDeviceConfig(QSingleMainDlg* window, qint64 deviceId) {
    PostToPage(window, kMsgSelectDevice, deviceId);
}

void ShowDeviceConfigMainPage(QSingleMainDlg* window) { PostToPage(window, kMsgShowMainPage, 0); }

}  // namespace Hearth
