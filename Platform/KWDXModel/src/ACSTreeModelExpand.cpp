/*
 * Answers yes/no and sub-controller questions about a device by looking its entry up in the
 * simulated site at each call.
 */
#include "KWDXModel/ACSTreeModelExpand.h"

#include "Keystone/Sim.h"

namespace KWDXModel {

ACSTreeModelExpand::ACSTreeModelExpand(QObject* parent) : QObject(parent) {}

ACSTreeModelExpand::~ACSTreeModelExpand() = default;

bool ACSTreeModelExpand::IsAsg(int64_t deviceId) const {
    // The entry's info is read only after the lookup succeeded, so an unknown device answers
    // false.
    Quelt::Sim::DeviceEntry device;
    return Quelt::Sim::GetDeviceEntry(deviceId, device) && device.info->gate;
}

bool ACSTreeModelExpand::IsFirstChipQkd(int64_t deviceId) const {
    Quelt::Sim::DeviceEntry device;
    return Quelt::Sim::GetDeviceEntry(deviceId, device) && device.info->newestFirst;
}

// info is written only on a match; an unknown device or sub-controller leaves it as it was.
bool ACSTreeModelExpand::GetSubControlInfo(int64_t deviceId, int subId, tagACSSubControlInfo& info) const {
    Quelt::Sim::DeviceEntry device;
    if (!Quelt::Sim::GetDeviceEntry(deviceId, device)) return false;
    for (const Quelt::Sim::SubController& sub : device.info->subControllers) {
        if (sub.id != subId) continue;
        info.nId = sub.id;
        info.strName = QString::fromUtf8(sub.name);
        return true;
    }
    return false;
}

}  // namespace KWDXModel
