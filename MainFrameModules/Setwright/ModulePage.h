// How the client-settings module widget describes its panel and drives its
// page, the settings dialog.
#pragma once

#include "ModuleTraits.h"
#include "SystemConfig/QSystemConfigDlg.h"

namespace Setwright {

class CInterfaceSetManager;

struct ModuleTraits : UiFramework::DefaultTraits {
    // The main window hands out its main dialog late: until it does, every
    // page request asks the host again.
    static constexpr UiFramework::Refill kRefill = UiFramework::Refill::WhileNoMainDialog;
    static constexpr bool kOnMsgTellsPageExists = true;
    static constexpr std::array<UiFramework::HostService, 2> kAbsentServices = {
        UiFramework::HostService::GetQUELTDeviceManager, UiFramework::HostService::GetWDXHomePage};
    static constexpr bool kRecordReservedByte = true;

    static constexpr const char* kPanelName = QT_TRANSLATE_NOOP("QObject", "System Config");

    using Page = ::QSystemConfigDlg;
    static Page* CreatePage() { return new QSystemConfigDlg(nullptr); }
    // Every request puts the dialog back to its size in the middle of the desktop.
    static void OnPageRequested(Page& page, CInterfaceSetManager* /*registry*/) { page.InitDisplayPos(); }
    static void DetachPage(Page& page) { page.DetachComponent(); }
};

}  // namespace Setwright
