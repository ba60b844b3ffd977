#include "AlarmConfig/AlarmSchemeEditor/AlarmSchemeDevices.h"

#include <memory>
#include <vector>

#include "WDXMoudleManager.h"
#include "Groundwork/RightManagerAnalyse.h"
#include "KWDXModel/ACSUserDataManager.h"

namespace Alertwright {

KWDXLogic::IDeviceManager* Devices() { return theApp.pDeviceManager; }

int DeviceType(int64_t deviceId) { return Devices() != nullptr ? Devices()->GetDeviceType(deviceId) : 0; }

bool UnitRecord(int64_t unitId, KWDXLogic::tagOrgNode& node) {
    node = KWDXLogic::tagOrgNode();
    node.bValid = 1;
    return Devices() != nullptr && Devices()->GetNodeInfo(unitId, node) == 0;
}

void AddVideoUnits(int64_t deviceId, std::set<int64_t>& units) {
    if (Devices() == nullptr) return;
    std::vector<int64_t> ids;
    Devices()->GetChannelIds(deviceId, ids);
    for (int64_t id : ids) {
        KWDXLogic::tagOrgNode node;
        if (UnitRecord(id, node) && node.nUnitType == 1) units.insert(node.nId);
    }
}

// The units are read from the device manager's shared table: a full record
// of every unit of a big site would be copied at each opening of a tab.
std::set<int64_t> DoorsWithoutReaderRight() {
    std::set<int64_t> doors;
    if (Devices() == nullptr) return doors;
    const std::shared_ptr<const KWDXLogic::UnitTable> table = Devices()->GetUnitTable();
    for (const KWDXLogic::UnitRow& unit : table->units) {
        if (unit.unitType != 6) continue;
        KWDXModel::_AcsReaderInfo reader;
        Groundwork::RightManagerAnalyse::GetInstance()->GetDoorReaderByDoorID(unit.id, reader);
        if (!reader.bHasRight) doors.insert(unit.id);
    }
    return doors;
}

}  // namespace Alertwright
