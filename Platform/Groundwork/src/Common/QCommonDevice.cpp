// QCommon's device-state helpers.
#include <vector>

#include "Groundwork/QCommon.h"
#include "KWDXLogic/KWDXLogic.h"

// True needs the device online and one of its units numbered as the channel. A unit whose node
// cannot be read is passed over, and the search goes on.
bool QCommon::IsDeviceChannelOnLine(int64_t deviceId, int channel) {
    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    if (!devices->IsDeviceOnline(deviceId)) return false;
    std::vector<int64_t> units;
    devices->GetChannelIds(deviceId, units);
    for (int64_t unit : units) {
        KWDXLogic::tagOrgNode node;
        node.bValid = 1;
        if (devices->GetNodeInfo(unit, node) == 0 && node.nNumber == channel) return true;
    }
    return false;
}
