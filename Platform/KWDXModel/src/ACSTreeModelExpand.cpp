#include "KWDXModel/ACSTreeModelExpand.h"

#include "Keystone/Sim.h"

namespace KWDXModel {

ACSTreeModelExpand::ACSTreeModelExpand(QObject* parent) : QObject(parent) {}

ACSTreeModelExpand::~ACSTreeModelExpand() = default;

bool ACSTreeModelExpand::IsAsg(int64_t deviceId) const {
    Quelt::Sim::Device device;
    return Quelt::Sim::GetDevice(deviceId, device) && device.gate;
}

bool ACSTreeModelExpand::IsFirstChipQkd(int64_t) const { return false; }

bool ACSTreeModelExpand::GetSubControlInfo(int64_t, int, tagACSSubControlInfo&) const { return false; }

}  // namespace KWDXModel
