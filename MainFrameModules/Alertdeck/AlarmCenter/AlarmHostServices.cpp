/*
 * Stands between the alarm centre and the host's device manager, login component and display
 * state. Work on an alarm source starts from its "$"-separated id: the id is split, the device
 * looked up, and the node's channel passed to the device manager. Removing an alarm first checks
 * the id's form and the device's online state, then chooses the operation by alarm type. The query
 * helpers combine the device list with today's window from the alarm clock.
 */
#include "AlarmCenter/AlarmHostServices.h"

#include <QObject>
#include <QStringList>

#include "AlarmCenter/AlarmClock.h"
#include "WDXMoudleManager.h"
#include "KWDXComponent/CCurrentState.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Kickoff/KickoffComponent.h"

namespace Alertdeck {

namespace {

// The pointer is fetched from theApp at each use and may be null, so callers test it before the
// call.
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

bool OperateSourceAlarm(const QString& sourceId, int operation, int value, bool clear) {
    // Empty parts are kept so that positions hold: "12$$0$7" still has four parts, with device 12
    // first and node 7 last.
    const QStringList parts = sourceId.split(QLatin1Char('$'), Qt::KeepEmptyParts);
    if (parts.size() != 4 || Devices() == nullptr) return false;
    const int64_t deviceId = parts.at(0).toLongLong();
    const int64_t nodeId = parts.at(3).toLongLong();
    Devices()->GetDeviceType(deviceId);
    KWDXLogic::IDevice* device = Devices()->GetDevice(deviceId);
    if (device == nullptr) return false;
    device->Prepare();
    KWDXLogic::tagOrgNode node;
    node.bValid = 1;
    // An unknown node would name no input: channel 0 would clear another one.
    const bool known = Devices()->GetNodeInfo(nodeId, node) == 0;
    if (known) Devices()->OperateDeviceAlarm(deviceId, node.nNumber, operation, value, clear);
    // Release pairs with the Prepare above and runs for an unknown node as well; a return added
    // between the two would skip it.
    device->Release();
    return known;
}

bool SourceDeviceId(const QString& sourceId, int64_t& deviceId) {
    const QStringList parts = sourceId.split(QLatin1Char('$'), Qt::KeepEmptyParts);
    if (parts.size() != 4) return false;
    deviceId = parts.at(0).toLongLong();
    return true;
}

void RemoveSourceAlarm(const QString& sourceId, int type) {
    switch (type) {
        case 6:
        case 639:
        case 1104:
        case 1142:
            OperateSourceAlarm(sourceId, -1, 0, true);
            break;
        case 1080:
            OperateSourceAlarm(sourceId, 0, 2, true);
            break;
        default:
            break;
    }
}

// The form is checked first because the online check needs the device id taken from it. None means
// that both checks passed, also for a type RemoveSourceAlarm makes no call for.
RemoveRefusal RemoveAlarmOnDevice(const QString& sourceId, int type) {
    int64_t deviceId = 0;
    if (!SourceDeviceId(sourceId, deviceId)) return RemoveRefusal::MalformedSource;
    if (!IsDeviceOnline(deviceId)) return RemoveRefusal::DeviceOffline;
    RemoveSourceAlarm(sourceId, type);
    return RemoveRefusal::None;
}

QString RemoveRefusalText(RemoveRefusal refusal) {
    switch (refusal) {
        case RemoveRefusal::MalformedSource:
            return QObject::tr("The alarm source is not known, the alarm cannot be removed.");
        case RemoveRefusal::DeviceOffline:
            return QObject::tr("Device offline, the operation is not supported.");
        case RemoveRefusal::None:
            break;
    }
    return QString();
}

void RecoverSourceAlarm(const QString& sourceId, int type) {
    // This is the counterpart of the 1080 case in RemoveSourceAlarm: value 0 without clear, where
    // removal uses value 2 with clear.
    if (type == 1080) OperateSourceAlarm(sourceId, 0, 0, false);
}

QString GetLoginUserName() {
    auto* kickoff = static_cast<Kickoff::IKickoffComponent*>(theApp.pKickoffComponent);
    if (kickoff == nullptr) return QString();
    // The record: a 32-bit number, then the NUL-terminated UTF-8 name.
    char record[sizeof(Kickoff::tagLoginRecord)] = {};
    if (kickoff->GetLoginInfo(record, sizeof(record)) < 0) return QString();
    // The last byte is forced to NUL so that a name filling the whole record cannot make fromUtf8
    // read past it.
    record[sizeof(record) - 1] = '\0';
    return QString::fromUtf8(record + sizeof(int32_t));
}

int CurrentDisplayState() { return CCurrentState::Instance()->GetType(); }

void GetAllDevice(AlarmQueryCondition& cond) {
    std::vector<int64_t> ids;
    // Returning early avoids writing "()" for an empty list. Ids 3 and 8 give "(3,8)".
    if (!GetAllDeviceIds(ids) || ids.empty()) return;
    QStringList texts;
    for (int64_t id : ids) texts << QString::number(id);
    cond.deviceIds = (QLatin1Char('(') + texts.join(QLatin1Char(',')) + QLatin1Char(')')).toStdString();
}

AlarmQueryCondition TodayCondition() {
    AlarmQueryCondition cond;
    GetAllDevice(cond);
    const QPair<int64_t, int64_t> today = TodayWindow();
    cond.startTime = today.first;
    cond.endTime = today.second;
    return cond;
}

}  // namespace Alertdeck
