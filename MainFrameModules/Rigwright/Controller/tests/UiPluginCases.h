// What the host may expect of each UI plug-in, and fake host resource
// managers whose every slot answers a distinct sentinel pointer.
#pragma once

#include <KBPluginAPI/KBPluginAPI.h>

#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FakeHost.h"

namespace UiPluginCases {

// Pins down, plug-in by plug-in, what the load tests compare against. AllPlugins gives the rows;
// RecordMemberSlots maps a record index to a host slot, RecordMembers reads the record by that
// same index, and FakeWDXManager computes the pointer the slot must have delivered. A test can
// thus compare a member with Sentinel(slot) without knowing the service's type. The refill kind
// says when a plug-in copies the host's answers into its record again after the module widget's
// constructor did so: at each page request, at requests while the main dialog is null, when a page
// is made, or not at all.
enum class Refill { EveryRequest, WhileNoMainDialog, OnPageCreation, ConstructorOnly };

// The rows of AllPlugins fill this aggregate by position, so a field added or moved here has to be
// added or moved in each row as well.
struct PluginCase {
    std::string id;
    std::string widgetClass;
    // Decides which interface name qt_metacast of the module widget answers:
    // IAbstractWidgetManager when true, IAbstractWidget when false, and null for the other one.
    bool widgetIsManager;
    Refill refill;
    // When true, OnMsg answers false without a page and true with one; when false it answers true
    // in both states.
    bool onMsgTellsPageExists;
    bool pageIsDialog;
    // Record members (by index) that this copy never fills, besides the
    // reserved ones.
    std::set<int> leftNullMembers;
    // Spelled like the keys of GetterSlots, but GetDeviceFunctionManager, listed for Alertplug,
    // has no row there, so a lookup must allow for a miss. A null member does not imply an absent
    // getter: Setwright leaves member 11 (slot 53) null, yet GetFishLinkCFGManage is not listed.
    std::set<std::string> absentGetters;
    QString panelName;
    QString panelDetails;
    // Expected from GetHoverImage too, as the plug-ins use one picture for both states.
    QString normalImage;
    QString tabName;
    QString menuName;
    // The page's object name; empty: the plug-in id (a placeholder page).
    std::string pageObjectName;
};

inline const std::vector<PluginCase>& AllPlugins() {
    static const std::vector<PluginCase> cases = {
        {"Rigwright",
         "CDeviceConfigWidget",
         false,
         Refill::EveryRequest,
         false,
         false,
         {11, 12},
         {},
         "Device Config",
         "device config details",
         "./Skin/DustyBlue/Rigwright/devicecfg.png",
         "",
         "",
         ""},
        {"Setwright",
         "CSystemConfigWidget",
         false,
         Refill::WhileNoMainDialog,
         true,
         true,
         {2, 11, 12, 26},
         {"GetQUELTDeviceManager", "GetWDXHomePage"},
         "System Config",
         "",
         "",
         "",
         "",
         ""},
        {"Alertdeck",
         "CAlarmCenterWidget",
         false,
         Refill::OnPageCreation,
         true,
         false,
         {0, 1, 2, 11, 12, 26},
         {"GetQUELTDeviceManager", "GetContainManager", "GetSingleMainDlg", "GetWDXHomePage"},
         "AlarmCenter-MODULE",
         "AlarmCenter details",
         "./Skin/DustyBlue/Alertdeck/log.png",
         "AlarmCenterTabName",
         "AlarmCenter-MODULE",
         "QAlarmEventMainWnd"},
        {"Alertwright",
         "CAlarmConfigWidget",
         false,
         Refill::OnPageCreation,
         true,
         false,
         {26},
         {"GetQUELTDeviceManager"},
         "Event Config",
         "alarm cfg details",
         "./Skin/White/Alertwright/log.png",
         "AlarmConfigTabName",
         "Event Config",
         "QAlarmSchemeEditor"},
        {"Quarry",
         "CLogSearchWidget",
         false,
         Refill::ConstructorOnly,
         true,
         false,
         {0, 1, 2, 11, 12, 26},
         {"GetQUELTDeviceManager", "GetContainManager", "GetSingleMainDlg", "GetWDXHomePage"},
         "LOG-MODULE",
         "log details",
         "./Skin/DustyBlue/Quarry/log.png",
         "Device",
         "LOG-MODULE",
         ""},
        {"Alertplug",
         "CAlarmPluginManagerWidget",
         true,
         Refill::ConstructorOnly,
         false,
         false,
         {11, 12, 26, 47, 48, 49},
         {"GetQUELTDeviceManager", "GetClientLogSearchComponent", "GetDevLogSearchComponent",
          "GetDevLogSearchInstance", "GetDeviceFunctionManager"},
         "Hubwise Solution",
         "Hubwise Solution details.",
         "./Skin/DustyBlue/HomePage/Hubwise.png",
         "",
         "",
         ""},
    };
    return cases;
}

// The "WDXPluginManager" slot each registry getter reads.
inline const std::map<std::string, int>& GetterSlots() {
    // Slots 0, 1, 20 and 21 have no getter here. Some slots, such as 45 and 52, have a getter but
    // no member in RecordMemberSlots, so neither table can be derived from the other.
    static const std::map<std::string, int> table = {
        {"GetQUELT", 2},
        {"GetXSDKGeneral", 3},
        {"GetQUELTUser", 4},
        {"GetQUELTAlarm", 5},
        {"GetQUELTDevConfig", 6},
        {"GetXSDKDevConfigEx", 7},
        {"GetQUELTPOS", 8},
        {"GetQUELTDeviceManager", 9},
        {"GetDeviceManager", 10},
        {"GetGroupTreeModel", 11},
        {"GetRegionTreeModel", 12},
        {"GetAccessControl", 13},
        {"GetMonitor", 14},
        {"GetAlarmManager", 15},
        {"GetACSTreeModelExpand", 16},
        {"GetUserDataManager", 17},
        {"GetVideoWall", 18},
        {"GetVideoTalk", 19},
        {"GetRenderComponent", 22},
        {"GetRenderInstance", 23},
        {"GetRealStreamComponent", 24},
        {"GetRealStreamInstance", 25},
        {"GetTalkStreamComponent", 26},
        {"GetTalkStreamInstance", 27},
        {"GetKickoffComponent", 28},
        {"GetKickoffInstance", 29},
        {"GetPicAccessComponent", 30},
        {"GetRecordAccessComponent", 31},
        {"GetRecordAccessInstance", 32},
        {"GetIvsDrawComponent", 33},
        {"GetIvsDrawInstance", 34},
        {"GetPlaybackComponent", 35},
        {"GetPlaybackInstance", 36},
        {"GetQueryComponent", 37},
        {"GetDownloadComponent", 38},
        {"GetDownloadInstance", 39},
        {"GetPtzComponent", 40},
        {"GetPtzInstance", 41},
        {"GetClientLogSearchComponent", 42},
        {"GetDevLogSearchComponent", 43},
        {"GetDevLogSearchInstance", 44},
        {"GetSystemFileDeleter", 45},
        {"GetWndSplitInfo", 46},
        {"GetCKickoffCtrlImp", 47},
        {"GetIKickoffCtrlComponent", 48},
        {"GetDevChlNumDefinedManager", 49},
        {"GetPicAccessCtrl", 50},
        {"GetTaskPlanSchemeManager", 51},
        {"GetDeviceToEmapInfoManager", 52},
        {"GetFishLinkCFGManage", 53},
        {"GetMasterSlaveConfigManager", 54},
        {"GetACSCardIssuer", 55},
        {"GetRightManagerAnalyse", 56},
        {"GetVideoTalkCommunicateDlg", 57},
        {"GetVideoTalkAlarmDlg", 58},
        {"GetVideoTalkPersonDataManage", 59},
        {"GetSingleMainDlg", 60},
        {"GetContainManager", 61},
        {"GetWDXHomePage", 62},
    };
    return table;
}

// For each of the 64 record members, the slot whose service it holds; -1 for
// the reserved members that nothing fills.
inline const std::vector<int>& RecordMemberSlots() {
    // clang-format off
    static const std::vector<int> table = {
        60, 61, 62, -1, 46, -1, -1, -1, 50, 51,  // 0-9
        -1, 53, 54, 55, 56, -1, -1, -1, -1, 2,   // 10-19
        3,  4,  5,  6,  7,  8,  9,  28, 29, 22,  // 20-29
        23, 33, 34, 24, 25, 37, 35, 36, 38, 39,  // 30-39
        26, 27, 40, 41, 30, 31, 32, 42, 43, 44,  // 40-49
        10, 14, 15, 18, 19, 13, -1, -1, 11, 12,  // 50-59
        16, 17, -1, -1,                          // 60-63
    };
    // clang-format on
    return table;
}

// Views the record as an array in declaration order, which is the index that RecordMemberSlots and
// leftNullMembers use. The result points into the record itself, so later refills show through it;
// copy the values to keep a snapshot.
inline void* const* RecordMembers(const KBPluginAPI::IMoudleManager& record) {
    // Keeps the loops over 64 members inside the record. Only the total size is checked: if
    // members swap places, RecordMemberSlots has to be changed by hand.
    static_assert(sizeof(KBPluginAPI::IMoudleManager) == 64 * sizeof(void*), "the record is 64 pointers");
    return reinterpret_cast<void* const*>(&record);
}

class FakeDeviceFunctionManager : public DeviceFuncLogical::IDeviceFunctionManager {
public:
    // Differs from the service manager's default name, so both can be registered side by side.
    std::string GetName() const override { return "DeviceFunction"; }
    int GetVersion() const override { return 1; }
};

// A resource manager with a given name that is not a service manager.
class FakePlainManager : public KBPluginAPI::IAbstractResourceManager {
public:
    explicit FakePlainManager(std::string name) : name_(std::move(name)) {}
    std::string GetName() const override { return name_; }
    int GetVersion() const override { return 1; }

private:
    std::string name_;
};

// Slot i answers base + generation * 0x10000 + i * 0x10, or null for the
// table made null; the generation lets a test tell a refill from stale data.
class FakeWDXManager : public UiFramework::Testing::FakeHost {
public:
    // Give managers that live in the same test bases at least 0x1000000 apart; their sentinels
    // then stay distinct for generations below 0x100.
    explicit FakeWDXManager(std::uintptr_t base = 0x1000000, std::string name = "WDXPluginManager")
        : FakeHost(std::move(name)), base_(base) {}

    // Changes only answers given from now on; pointers a plug-in has already copied keep the old
    // generation, which is how a missing refill becomes visible.
    void SetGeneration(int generation) { generation_ = generation; }
    // Holds for every generation and cannot be undone, so call it before the plug-in first reads
    // the slot.
    void SetNullSlot(int slot) { nullSlots_.insert(slot); }

    void* Sentinel(int slot) const { return Sentinel(slot, generation_); }
    // Lets a test ask what a slot answered in an earlier generation after the current one has
    // moved on.
    void* Sentinel(int slot, int generation) const {
        if (nullSlots_.count(slot) != 0) {
            return nullptr;
        }
        // Slot 23 in generation 1 with the default base gives 0x1000000 + 0x10000 + 0x170 =
        // 0x1010170. The highest slot in the tables, 62, adds 0x3E0, far below one generation
        // step. These are numbers to compare, not memory: dereferencing one would crash.
        return reinterpret_cast<void*>(base_ + static_cast<std::uintptr_t>(generation) * 0x10000 +
                                       static_cast<std::uintptr_t>(slot) * 0x10);
    }

protected:
    // The plug-in's query and the test's expectation share one computation, so they differ only if
    // the plug-in read another slot, another manager or another generation.
    void* Answer(int slot) const override { return Sentinel(slot); }

private:
    std::uintptr_t base_;
    int generation_ = 1;
    std::set<int> nullSlots_;
};

}  // namespace UiPluginCases
