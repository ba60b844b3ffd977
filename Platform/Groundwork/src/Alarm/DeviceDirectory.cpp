#include "DeviceDirectory.h"

#include <QDateTime>

namespace Groundwork {

// This build has no device manager: no device is known.
std::string DeviceName(int64_t /*deviceId*/) { return std::string(); }

int DeviceType(int64_t /*deviceId*/) { return 0; }

std::string UnitName(int64_t /*deviceId*/, int64_t /*unitIdOrNumber*/) { return std::string(); }

bool HasUnit(int64_t /*deviceId*/, int64_t /*unitId*/) { return false; }

// Devices keep the computer's zone until they report their own.
int DeviceUtcOffset(int64_t /*deviceId*/) { return QDateTime::currentDateTime().offsetFromUtc(); }

}  // namespace Groundwork
