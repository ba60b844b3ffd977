// QCommon's alarm helpers.
#include <QStringList>

#include "Alarm/AlarmNames.h"
#include "Alarm/DeviceDirectory.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmRecords.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/QCommon.h"

namespace {

// "device$unit" when the event's source id names a unit of its device.
bool UnitDisplayId(const AlarmEvent& event, QString& id) {
    // The first part is the device and the fourth the unit: "7$1$0$12" becomes "7$12" if device 7
    // has unit 12. On false id is left as it was.
    const QStringList parts = event.typeInfo.sourceId.split(QLatin1Char('$'));
    if (parts.size() != 4) return false;
    bool okDevice = false, okUnit = false;
    const qint64 deviceId = parts.at(0).toLongLong(&okDevice);
    const qint64 unitId = parts.at(3).toLongLong(&okUnit);
    if (!okDevice || !okUnit || !Groundwork::HasUnit(deviceId, unitId)) return false;
    id = QStringLiteral("%1$%2").arg(deviceId).arg(unitId);
    return true;
}

}  // namespace

// Does not report a malformed id: a part that is no number reads as 0, and the channel is 0 unless
// there are exactly four parts. The first part exists even for an empty id, since split then
// returns one empty part.
int64_t QCommon::GetDevInfo(const QString& cameraId, int* channel) {
    const QStringList parts = cameraId.split(QLatin1Char('$'));
    if (channel != nullptr) *channel = parts.size() == 4 ? parts.at(3).toInt() : 0;
    return parts.at(0).toLongLong();
}

// Only the count of parts decides between 0 and -1; on -1 both outputs keep their values.
int QCommon::GetDevIdAndChannelId(const QString& cameraId, int64_t& deviceId, int& channel) {
    if (cameraId.split(QLatin1Char('$')).size() != 4) return -1;
    deviceId = GetDevInfo(cameraId, &channel);
    return 0;
}

// An id without four parts belongs to no device, not even to device 0: the -1 ends the test before
// the devices are compared.
bool QCommon::IsCameraIDBelongsDevice(const std::string& cameraId, int64_t deviceId) {
    int64_t device = 0;
    int channel = 0;
    return GetDevIdAndChannelId(QString::fromStdString(cameraId), device, channel) == 0 && device == deviceId;
}

int QCommon::GetDeviceUTCTime(int64_t deviceId) { return Groundwork::DeviceUtcOffset(deviceId); }

std::string QCommon::GetDeviceName(int64_t deviceId) { return Groundwork::DeviceName(deviceId); }

std::string QCommon::GetChannelName(int64_t deviceId, int channel, int kind, int /*reserved*/) {
    return AlarmSchemeCommon::GetChannelName(deviceId, channel, kind);
}

int QCommon::GetDeviceNameAndChannelName(const std::string& cameraId, std::string& deviceName,
                                         std::string& channelName) {
    int64_t device = 0;
    int channel = 0;
    // Cleared before the id is parsed, so that a caller who gets -1 finds empty names and not
    // those of an earlier call.
    deviceName.clear();
    channelName.clear();
    if (GetDevIdAndChannelId(QString::fromStdString(cameraId), device, channel) != 0) return -1;
    deviceName = GetDeviceName(device);
    channelName = GetChannelName(device, channel, 1, -1);
    return 0;
}

bool QCommon::TransferACSiUniqueID(const AlarmEvent& event, QString& id) { return UnitDisplayId(event, id); }

bool QCommon::TransferiUniqueID(const AlarmEvent& event, QString& id) { return UnitDisplayId(event, id); }

QString QCommon::GetAlarmNameByType(int type, int /*reserved*/) {
    return AlarmSchemeCommon::GetAlarmNameByType(type, false, 0);
}

int QCommon::ModifyAlarmName(int type, const QString& name) {
    const int result = Groundwork::RenameAlarmType(type, name);
    // Sent only after the rename succeeded, so that listeners never show a name that was refused.
    if (result == 0) emit AlarmEventManager::Instance()->dbManager->SignalUpdateAlarmName(type, name);
    return result;
}
