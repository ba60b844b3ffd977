// How the alarm-scheme module widget describes its panel and drives its page.
#pragma once

#include "AlarmConfig/AlarmSchemeEditor/QAlarmSchemeEditor.h"
#include "ModuleTraits.h"

namespace Alertwright {

class CInterfaceSetManager;

// Holds constants and static functions only. A name declared here hides the same name in
// DefaultTraits, so a misspelt one compiles and leaves the default in force.
struct ModuleTraits : UiFramework::DefaultTraits {
    // theApp is filled again just before a new page is made.
    static constexpr UiFramework::Refill kRefill = UiFramework::Refill::OnPageCreation;
    static constexpr bool kOnMsgTellsPageExists = true;
    static constexpr std::array<UiFramework::HostService, 1> kAbsentServices = {
        UiFramework::HostService::GetQUELTDeviceManager};
    // The size is written by hand: one entry too many fails to compile, while too large a size
    // adds a zero-valued service.
    static constexpr std::array<UiFramework::HostService, 2> kRecordExtras = {
        UiFramework::HostService::GetMasterSlaveConfigManager,
        UiFramework::HostService::GetFishLinkCFGManage};

    // QT_TRANSLATE_NOOP only marks the text and yields it untranslated; the lookup must use the
    // same context, which differs for kPanelDetails.
    static constexpr const char* kPanelName = QT_TRANSLATE_NOOP("QObject", "Event Config");
    static constexpr const char* kPanelDetails =
        QT_TRANSLATE_NOOP("Alertwright::CAlarmConfigWidget", "alarm cfg details");
    static constexpr const char* kNormalImage = "./Skin/White/Alertwright/log.png";
    static constexpr const char* kTabName = "AlarmConfigTabName";
    static constexpr const char* kMenuName = QT_TRANSLATE_NOOP("QObject", "Event Config");
    static constexpr const char* kMenuIconSkinFolder = "Alertwright";
    // Bare file names, unlike the whole relative path in kNormalImage.
    static constexpr std::array<UiFramework::IconFile, 3> kMenuIcon = {{
        {QIcon::Normal, "MenuAlarmConfig_n.png"},
        {QIcon::Selected, "MenuAlarmConfig_h.png"},
        {QIcon::Active, "MenuAlarmConfig_d.png"},
    }};

    using Page = QAlarmSchemeEditor;
    // The page is made without a parent, so the caller has to take ownership of it.
    static Page* CreatePage() { return new QAlarmSchemeEditor(nullptr); }
    static void OnPageCreated(Page& page, CInterfaceSetManager* registry) { page.InitLogic(registry); }
};

}  // namespace Alertwright
