// The host services the alarm centre asks through theApp, each safe when the
// host lacks the service: no device manager means no devices, no names and
// no online device; no login component means an empty user name.
#pragma once

#include <QString>

#include "Groundwork/AlarmRecords.h"

#include <cstdint>
#include <vector>

namespace Alertdeck {

// false without a device manager (ids then empty).
bool GetAllDeviceIds(std::vector<int64_t>& ids);
// The device's type; 0 when unknown.
int GetDeviceType(int64_t deviceId);
bool IsDeviceOnline(int64_t deviceId);
// The organisation record's name of the device; false when there is none.
bool GetOrgDeviceName(int64_t deviceId, QString& name);
// Operates the alarm input behind a source id "device$unitType$unit$node":
// the device is looked up and prepared, the node's channel read, and
// OperateDeviceAlarm called with (device, channel, operation, value, clear).
// false, with no call, for a source id of another form, an unknown device or
// node, or without a device manager.
bool OperateSourceAlarm(const QString& sourceId, int operation, int value, bool clear);
// The device id of a source id of four "$"-separated parts; false for another form.
bool SourceDeviceId(const QString& sourceId, int64_t& deviceId);
// Releases the alarm of a removable type on the device behind the source id:
// 6, 639, 1104 and 1142 with (-1, 0, true), 1080 with (0, 2, true); other
// types make no call.
void RemoveSourceAlarm(const QString& sourceId, int type);
// What keeps a remove-alarm result from ending the alarm on its device.
enum class RemoveRefusal { None, MalformedSource, DeviceOffline };
// Ends the alarm on the device (RemoveSourceAlarm) when the source id has
// four parts and its device is online; otherwise makes no call.
RemoveRefusal RemoveAlarmOnDevice(const QString& sourceId, int type);
// What the user is told of a refusal; empty for None.
QString RemoveRefusalText(RemoveRefusal refusal);
// Arms the alarm input of a type-1080 source again (0, 0, false); other types
// make no call.
void RecoverSourceAlarm(const QString& sourceId, int type);
// The logged-in user's name from the login component's record.
QString GetLoginUserName();
// The client's display-state flags (zone states shown by the zone types).
int CurrentDisplayState();
// "(id,id,...)" of every device of the client into cond.deviceIds; left as
// it was when there is none.
void GetAllDevice(AlarmQueryCondition& cond);
// Today's window with every device of the client.
AlarmQueryCondition TodayCondition();

}  // namespace Alertdeck
