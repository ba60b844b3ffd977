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

namespace {

// The door units of the device manager's shared table, found once per table
// (a new one comes with new devices): the tabs that ask at each opening pass
// over a big site's doors, not over all its units.
const std::vector<int64_t>& DoorUnits(const std::shared_ptr<const KWDXLogic::UnitTable>& table) {
    static std::weak_ptr<const KWDXLogic::UnitTable> read;
    static std::vector<int64_t> doors;
    if (read.lock() == table) return doors;
    doors.clear();
    for (const KWDXLogic::UnitRow& unit : table->units)
        if (unit.unitType == 6) doors.push_back(unit.id);
    read = table;
    return doors;
}

}  // namespace

std::set<int64_t> DoorsWithoutReaderRight() {
    std::set<int64_t> doors;
    if (Devices() == nullptr) return doors;
    const std::shared_ptr<const KWDXLogic::UnitTable> table = Devices()->GetUnitTable();
    if (!table) return doors;
    for (int64_t door : DoorUnits(table)) {
        KWDXModel::_AcsReaderInfo reader;
        Groundwork::RightManagerAnalyse::GetInstance()->GetDoorReaderByDoorID(door, reader);
        if (!reader.bHasRight) doors.insert(door);
    }
    return doors;
}

}  // namespace Alertwright
