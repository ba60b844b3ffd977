#include "DeviceDirectory.h"

#include <QDateTime>

#include <cstdint>

#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/QueltSdk.h"

namespace Groundwork {

namespace {

// A fresh record per lookup, as the device manager wants it.
bool Node(int64_t unitId, KWDXLogic::tagOrgNode& node) {
    node = KWDXLogic::tagOrgNode();
    node.bValid = 1;
    return KWDXLogic::GetDeviceManager()->GetNodeInfo(unitId, node) == 0;
}

}  // namespace

std::string DeviceName(int64_t deviceId) {
    KWDXLogic::IDevice* device = KWDXLogic::GetDeviceManager()->GetDevice(deviceId);
    if (device == nullptr) return std::string();
    std::string name = device->GetName();
    device->Release();
    return name;
}

int DeviceType(int64_t deviceId) { return KWDXLogic::GetDeviceManager()->GetDeviceType(deviceId); }

std::string UnitName(int64_t deviceId, int64_t unitIdOrNumber) {
    KWDXLogic::tagOrgNode node;
    if (Node(unitIdOrNumber, node) && node.nDeviceId == deviceId) return node.szName;
    // A video channel of that number, from the device at one lookup (a
    // filter of ten thousand cameras names them all at once); the name as
    // the unit record holds it.
    if (KWDXLogic::IDevice* device = KWDXLogic::GetDeviceManager()->GetDevice(deviceId)) {
        const bool number = unitIdOrNumber >= INT32_MIN && unitIdOrNumber <= INT32_MAX;
        KWDXLogic::IChannel* channel =
            number ? device->GetChannel(1, static_cast<int>(unitIdOrNumber)) : nullptr;
        const std::string name =
            channel ? std::string(channel->GetName()).substr(0, sizeof(node.szName) - 1) : "";
        device->Release();
        if (channel) return name;
    }
    std::vector<int64_t> units;
    KWDXLogic::GetDeviceManager()->GetChannelIds(deviceId, units);
    std::string anyKind;
    for (int64_t unit : units) {
        if (!Node(unit, node) || node.nNumber != unitIdOrNumber) continue;
        if (node.nUnitType == 1) return node.szName;
        if (anyKind.empty()) anyKind = node.szName;
    }
    return anyKind;
}

bool HasUnit(int64_t deviceId, int64_t unitId) {
    KWDXLogic::tagOrgNode node;
    return Node(unitId, node) && node.nDeviceId == deviceId;
}

int DeviceUtcOffset(int64_t deviceId) {
    Quelt::QUELT_ALARM_SOURCE device;
    if (Quelt::GetQUELTEntity()->GetQUELTAlarm()->GetAlarmSource(deviceId, 0, device))
        return device.utcOffsetSec;
    // A device the site does not have keeps the computer's zone.
    return QDateTime::currentDateTime().offsetFromUtc();
}

}  // namespace Groundwork
