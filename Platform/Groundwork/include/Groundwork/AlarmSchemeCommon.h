#pragma once
// The alarm type catalogue: every alarm type code the client knows, its
// display name (renamed ones from "Conf/User/AlarmNames.json") and the groups
// the scheme editor, the alarm centre and the log search sort types into.
// The names of sources: devices and channels of the device manager.
//
// Static functions are safe from any thread.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

#include "Groundwork_export.h"

struct AlarmInfo;

class GROUNDWORK_EXPORT AlarmSchemeCommon : public QObject {
    Q_OBJECT
public:
    explicit AlarmSchemeCommon(QObject* parent = nullptr);
    ~AlarmSchemeCommon() override;

    // The display name of a type: the user's name for it when renamed, else
    // the catalogue's (translated); "Unknown Alarm(<code>)" for a code the
    // catalogue lacks. The flag and the int select nothing in this client.
    static QString GetAlarmNameByType(int type, bool forScheme = false, int reserved = 0);

    // The names behind a source id "device$unit type$x$unit": index 0 the
    // device id as text, 1 the device's name, 2 the unit's name (empty for a
    // whole device, unit 0 or -1). Ids with fewer than 4 parts give three
    // empty strings. type is passed for the caller's sake and selects nothing.
    static QStringList ParseStrId(const QString& id, int type);

    static bool IsTypeBelongACSModule(int type);
    static bool IsTypeBelongAlarmModule(int type);
    // The types whose alarm a guard can end on the device (6, 639, 1080,
    // 1104, 1142); the handling of such an event notes the removal in its
    // object text.
    static bool IsDeviceRemovableAlarm(int type);
    // true when the scheme holds exactly the defaults of a new scheme.
    static bool IsAlarmInfoDefault(const AlarmInfo* info);

    // The device's name in UTF-8; empty when the device manager lacks it.
    std::string GetDeviceName(int64_t deviceId) const;
    // The name of the device's channel number (unit type 1 video when kind
    // is 1) in UTF-8; empty when there is none.
    static std::string GetChannelName(int64_t deviceId, int channel, int kind);

    // The type groups, in catalogue order.
    static QList<int> ChannelAlarm();
    static QList<int> ChannelAlarmNVR();
    static QList<int> ChannelAlarmIPC();
    static QList<int> IVSAlarm();
    static QList<int> AlarmTPCEvent();
    static QList<int> DeviceError();
    static QList<int> DeviceErrorNVR();
    static QList<int> DeviceErrorIPC();
    static QList<int> AlarmHostEvent();
    static QList<int> DefenceEvent();
    static QList<int> ACSAlarmEvent();
    static QList<int> ACSDeveceError();
    static QList<int> ACSAbnormalEvent();
    static QList<int> ACSNormalEvent();
    static QList<int> ACSNormalEventEx();
    static QList<int> ACSOpenDoorEvent();
    static QList<int> SmartLockAlarmEvent();
    static QList<int> SmartLockDeveceError();
    static QList<int> SmartLockAbnormalEvent();
    static QList<int> SmartLockNormalEvent();
    static QList<int> GatepostAlarmEvent();
    static QList<int> RoomsetAlarmEvent();
    static QList<int> VILLAAlarmEvent();
};
