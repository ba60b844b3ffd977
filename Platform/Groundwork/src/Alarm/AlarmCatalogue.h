// The compiled alarm type catalogue behind AlarmSchemeCommon.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

namespace Groundwork {

// Type groups, one bit each.
enum AlarmGroup : uint32_t {
    kChannelAlarm = 1u << 0,
    kChannelAlarmNVR = 1u << 1,
    kChannelAlarmIPC = 1u << 2,
    kIVSAlarm = 1u << 3,
    kAlarmTPCEvent = 1u << 4,
    kDeviceError = 1u << 5,
    kDeviceErrorNVR = 1u << 6,
    kDeviceErrorIPC = 1u << 7,
    kAlarmHostEvent = 1u << 8,
    kDefenceEvent = 1u << 9,
    kACSAlarmEvent = 1u << 10,
    kACSDeveceError = 1u << 11,
    kACSAbnormalEvent = 1u << 12,
    kACSNormalEvent = 1u << 13,
    kACSNormalEventEx = 1u << 14,
    kACSOpenDoorEvent = 1u << 15,
    kSmartLockAlarmEvent = 1u << 16,
    kSmartLockDeveceError = 1u << 17,
    kSmartLockAbnormalEvent = 1u << 18,
    kSmartLockNormalEvent = 1u << 19,
    kGatepostAlarmEvent = 1u << 20,
    kRoomsetAlarmEvent = 1u << 21,
    kVILLAAlarmEvent = 1u << 22,
    kExternalAlarm = 1u << 23,  // alarm inputs; in no list of its own
};

// Types of the access-control module (doors, controllers, smart locks).
constexpr uint32_t kAcsModuleGroups = kACSAlarmEvent | kACSDeveceError | kACSAbnormalEvent | kACSNormalEvent |
                                      kACSNormalEventEx | kACSOpenDoorEvent | kSmartLockAlarmEvent |
                                      kSmartLockDeveceError | kSmartLockAbnormalEvent | kSmartLockNormalEvent;
// Types of alarm inputs and alarm hosts.
constexpr uint32_t kAlarmModuleGroups = kExternalAlarm | kAlarmHostEvent | kDefenceEvent;

struct AlarmTypeEntry {
    int code;
    const char* name;  // translated in the context "AlarmSchemeCommon"
    uint32_t groups;
};

// The entries in catalogue order.
QList<AlarmTypeEntry> AlarmCatalogue();
// The entry of a code; false when the catalogue lacks it.
bool FindAlarmType(int code, AlarmTypeEntry& entry);
QList<int> AlarmGroupTypes(uint32_t group);

}  // namespace Groundwork
