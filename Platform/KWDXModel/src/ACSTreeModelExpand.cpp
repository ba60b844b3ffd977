#include "KWDXModel/ACSTreeModelExpand.h"

#include "Keystone/Sim.h"

namespace KWDXModel {

ACSTreeModelExpand::ACSTreeModelExpand(QObject* parent) : QObject(parent) {}

ACSTreeModelExpand::~ACSTreeModelExpand() = default;

bool ACSTreeModelExpand::IsAsg(int64_t deviceId) const {
    Quelt::Sim::Device device;
    return Quelt::Sim::GetDevice(deviceId, device) && device.gate;
}

bool ACSTreeModelExpand::IsFirstChipQkd(int64_t deviceId) const {
    Quelt::Sim::Device device;
    return Quelt::Sim::GetDevice(deviceId, device) && device.newestFirst;
}

bool ACSTreeModelExpand::GetSubControlInfo(int64_t deviceId, int subId, tagACSSubControlInfo& info) const {
    Quelt::Sim::Device device;
    if (!Quelt::Sim::GetDevice(deviceId, device)) return false;
    for (const auto& sub : device.subControllers) {
        if (sub.first != subId) continue;
        info.nId = sub.first;
        info.strName = QString::fromStdString(sub.second);
        return true;
    }
    return false;
}

}  // namespace KWDXModel
