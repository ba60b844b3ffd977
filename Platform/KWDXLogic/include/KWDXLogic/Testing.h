#pragma once
// Test seams of the logic library. No deliverable includes this header.

#include <cstdint>
#include <string>
#include <vector>

#include "KWDXLogic_export.h"

namespace KWDXLogic {
namespace Testing {

// Removes a device from the client's list: events 1020, then 1021.
KWDXLOGIC_EXPORT bool RemoveDevice(int64_t deviceId);
// The device test (IsDeviceValid) answers passes for the device, which
// stays listed with its records; LoadSite makes every device pass again.
KWDXLOGIC_EXPORT void SetDeviceTest(int64_t deviceId, bool passes);
// Event 1043 for the device.
KWDXLOGIC_EXPORT void SetDeviceInfoChanged(int64_t deviceId);
// Loads the platform SDK's site from the file and takes its device list.
KWDXLOGIC_EXPORT bool LoadSite(const std::string& path);

// The access-control service's attendance points: exactly these devices of
// the site (an empty list: none), until ResetAttendancePoints gives back the
// default (the site's access controllers and attendance terminals).
KWDXLOGIC_EXPORT void SetAttendancePoints(const std::vector<int64_t>& deviceIds);
KWDXLOGIC_EXPORT void ResetAttendancePoints();

}  // namespace Testing
}  // namespace KWDXLogic
