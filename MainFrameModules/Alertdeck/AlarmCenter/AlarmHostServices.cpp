#include "AlarmCenter/AlarmHostServices.h"

#include <QStringList>

#include "Controller/WDXMoudleManager.h"
#include "KWDXComponent/CCurrentState.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Kickoff/KickoffComponent.h"

namespace Alertdeck {

namespace {

KWDXLogic::IDeviceManager* Devices() { return theApp.pDeviceManager; }

}  // namespace

bool GetAllDeviceIds(std::vector<int64_t>& ids) {
    ids.clear();
    return Devices() != nullptr && Devices()->GetAllDeviceId(ids) == 0;
}

int GetDeviceType(int64_t deviceId) { return Devices() != nullptr ? Devices()->GetDeviceType(deviceId) : 0; }

bool IsDeviceOnline(int64_t deviceId) { return Devices() != nullptr && Devices()->IsDeviceOnline(deviceId); }

bool GetOrgDeviceName(int64_t deviceId, QString& name) {
    KWDXLogic::tagOrgDevice device;
    if (Devices() == nullptr || Devices()->GetOrgDevice(deviceId, device) != 0) return false;
    name = QString::fromStdString(device.strName);
    return true;
}

bool GetNodeChannel(int64_t nodeId, int64_t& deviceId, int& channel) {
    KWDXLogic::tagOrgNode node;
    node.bValid = 1;
    if (Devices() == nullptr || Devices()->GetNodeInfo(nodeId, node) != 0) return false;
    deviceId = node.nDeviceId;
    channel = node.nNumber;
    return true;
}

QString GetLoginUserName() {
    auto* kickoff = static_cast<Kickoff::IKickoffComponent*>(theApp.pKickoffComponent);
    if (kickoff == nullptr) return QString();
    // The record: a 32-bit number, then the NUL-terminated UTF-8 name.
    char record[sizeof(Kickoff::tagLoginRecord)] = {};
    if (kickoff->GetLoginInfo(record, sizeof(record)) < 0) return QString();
    record[sizeof(record) - 1] = '\0';
    return QString::fromUtf8(record + sizeof(int32_t));
}

int CurrentDisplayState() { return CCurrentState::Instance()->GetType(); }

void GetAllDevice(AlarmQueryCondition& cond) {
    std::vector<int64_t> ids;
    if (!GetAllDeviceIds(ids) || ids.empty()) return;
    QStringList texts;
    for (int64_t id : ids) texts << QString::number(id);
    cond.deviceIds = (QLatin1Char('(') + texts.join(QLatin1Char(',')) + QLatin1Char(')')).toStdString();
}

}  // namespace Alertdeck
