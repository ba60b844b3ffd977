#include "AlarmConfig/AlarmSchemeEditor/AlarmSchemeDevices.h"

#include "Controller/WDXMoudleManager.h"

namespace Alertwright {

KWDXLogic::IDeviceManager* Devices() { return theApp.pDeviceManager; }

int DeviceType(int64_t deviceId) { return Devices() != nullptr ? Devices()->GetDeviceType(deviceId) : 0; }

bool UnitRecord(int64_t unitId, KWDXLogic::tagOrgNode& node) {
    node = KWDXLogic::tagOrgNode();
    node.bValid = 1;
    return Devices() != nullptr && Devices()->GetNodeInfo(unitId, node) == 0;
}

}  // namespace Alertwright
