// How the log-search module widget describes its panel and drives its page,
// the log-search dialog.
#pragma once

#include "ModuleTraits.h"
#include "QLogSearchCtrl/QLogSearchMainDlg.h"

namespace Quarry {

struct ModuleTraits : UiFramework::DefaultTraits {
    // The record is filled once, when the module widget is built.
    static constexpr UiFramework::Refill kRefill = UiFramework::Refill::ConstructorOnly;
    static constexpr bool kOnMsgTellsPageExists = true;
    static constexpr std::array<UiFramework::HostService, 4> kAbsentServices = {
        UiFramework::HostService::GetQUELTDeviceManager, UiFramework::HostService::GetContainManager,
        UiFramework::HostService::GetSingleMainDlg, UiFramework::HostService::GetWDXHomePage};

    static constexpr const char* kPanelName = QT_TRANSLATE_NOOP("QObject", "LOG-MODULE");
    static constexpr const char* kPanelDetails = QT_TRANSLATE_NOOP("Quarry::CLogSearchWidget", "log details");
    static constexpr const char* kNormalImage = "./Skin/DustyBlue/Quarry/log.png";
    static constexpr const char* kTabName = QT_TRANSLATE_NOOP("Quarry::CLogSearchWidget", "Device");
    static constexpr bool kTabNameTranslated = true;
    static constexpr const char* kMenuName = QT_TRANSLATE_NOOP("QObject", "LOG-MODULE");

    using Page = ::QLogSearchMainDlg;
    static Page* CreatePage() { return new QLogSearchMainDlg(nullptr); }
    static void DetachPage(Page& page) { page.DetachComponent(); }
};

}  // namespace Quarry
