// How the alarm-centre module widget describes its panel and drives its page.
#pragma once

#include "AlarmCenter/AlarmMetaTypes.h"
#include "AlarmCenter/QAlarmEventMainWnd.h"
#include "ModuleTraits.h"

namespace Alertdeck {

class CInterfaceSetManager;

struct ModuleTraits : UiFramework::DefaultTraits {
    // theApp is filled again only when a new page is made.
    static constexpr UiFramework::Refill kRefill = UiFramework::Refill::OnPageCreation;
    static constexpr bool kOnMsgTellsPageExists = true;
    static constexpr std::array<UiFramework::HostService, 4> kAbsentServices = {
        UiFramework::HostService::GetQUELTDeviceManager, UiFramework::HostService::GetContainManager,
        UiFramework::HostService::GetSingleMainDlg, UiFramework::HostService::GetWDXHomePage};

    static constexpr const char* kPanelName = QT_TRANSLATE_NOOP("QObject", "AlarmCenter-MODULE");
    static constexpr const char* kPanelDetails =
        QT_TRANSLATE_NOOP("Alertdeck::CAlarmCenterWidget", "AlarmCenter details");
    static constexpr const char* kNormalImage = "./Skin/DustyBlue/Alertdeck/log.png";
    static constexpr const char* kTabName = "AlarmCenterTabName";
    static constexpr const char* kMenuName = QT_TRANSLATE_NOOP("QObject", "AlarmCenter-MODULE");
    static constexpr const char* kMenuIconSkinFolder = "Alertdeck";
    static constexpr std::array<UiFramework::IconFile, 3> kMenuIcon = {{
        {QIcon::Normal, "tab-eventreal-n.png"},
        {QIcon::Selected, "tab-eventreal-h.png"},
        {QIcon::Active, "tab-eventreal-p.png"},
    }};

    // Queued connections of the pages carry these; registered before any
    // page exists.
    static void OnPluginLoad() { RegisterAlarmCenterMetaTypes(); }

    using Page = QAlarmEventMainWnd;
    static Page* CreatePage() { return new QAlarmEventMainWnd(nullptr); }
    static void OnPageCreated(Page& page, CInterfaceSetManager* registry) { page.InitLogic(registry); }
};

}  // namespace Alertdeck
