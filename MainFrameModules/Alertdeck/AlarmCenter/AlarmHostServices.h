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
// The device id and channel number of a unit (node) id; false when the
// device manager has no record of it.
bool GetNodeChannel(int64_t nodeId, int64_t& deviceId, int& channel);
// The logged-in user's name from the login component's record.
QString GetLoginUserName();
// The client's display-state flags (zone states shown by the zone types).
int CurrentDisplayState();
// "(id,id,...)" of every device of the client into cond.deviceIds; left as
// it was when there is none.
void GetAllDevice(AlarmQueryCondition& cond);

}  // namespace Alertdeck
