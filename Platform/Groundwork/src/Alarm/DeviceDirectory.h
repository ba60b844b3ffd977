// What the alarm model needs to know of the client's devices: names, types
// and units, asked of the device manager. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace Groundwork {

// The device's name (UTF-8); empty when the device manager lacks it.
std::string DeviceName(int64_t deviceId);
// The device's type; 0 when unknown.
int DeviceType(int64_t deviceId);
// The name of one of the device's units: the unit with that id when the
// device has one, else its video channel with that number, else any unit
// with that number. Empty when there is none.
std::string UnitName(int64_t deviceId, int64_t unitIdOrNumber);
// true when the device has a unit with that id.
bool HasUnit(int64_t deviceId, int64_t unitId);
// The device's offset from UTC in seconds.
int DeviceUtcOffset(int64_t deviceId);

}  // namespace Groundwork
