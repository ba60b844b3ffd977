// The device manager as the scheme editor's pages reach it: through the
// plug-in's theApp. Every helper answers "nothing" when the host lends no
// device manager.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>

#include "KWDXLogic/KWDXLogic.h"

namespace Alertwright {

// Whether value is one of values (device and unit type lists).
inline bool IsOneOf(int value, std::initializer_list<int> values) {
    for (int v : values)
        if (v == value) return true;
    return false;
}

// The host's device manager; null when it lends none.
KWDXLogic::IDeviceManager* Devices();
// The device's type; 0 when unknown (or without a device manager).
int DeviceType(int64_t deviceId);
// The unit record of a unit id, from a fresh record; false when not found.
bool UnitRecord(int64_t unitId, KWDXLogic::tagOrgNode& node);
// Adds the ids of the device's video units to units (an alarm host's
// cameras, which the source tree hides).
void AddVideoUnits(int64_t deviceId, std::set<int64_t>& units);
// The doors whose readers the logged-in user holds no rights to; the
// linked-video and door tabs hide them from their trees on every show.
std::set<int64_t> DoorsWithoutReaderRight();

}  // namespace Alertwright
