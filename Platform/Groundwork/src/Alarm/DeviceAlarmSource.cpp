// The platform SDK's device alarms and the device manager's removals, as the
// event manager takes them.
#include <QString>

#include "AlarmCatalogue.h"
#include "AlarmEventSource.h"
#include "AlarmPicture.h"
#include "DeviceDirectory.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/QueltSdk.h"

namespace Groundwork {

namespace {

bool IsAccessController(int deviceType) { return deviceType == 13 || deviceType == 22 || deviceType == 29; }

Quelt::IQUELTAlarm* DeviceAlarms() { return Quelt::GetQUELTEntity()->GetQUELTAlarm(); }

// The source id in the scheme editor's forms: alarm inputs "dev$3$x$unit"
// (x 1 on access controllers), an alarm host as a whole "dev$3$0$0", any other
// unit "dev$1$0$unit", any other device as a whole "dev$1$0$0".
QString SourceId(int64_t deviceId, const Quelt::QUELT_ALARM_SOURCE& source) {
    if (source.unitId == 0) {
        return source.deviceType == 16 ? QStringLiteral("%1$3$0$0").arg(deviceId)
                                       : QStringLiteral("%1$1$0$0").arg(deviceId);
    }
    if (source.unitType == 3) {
        const int flag = (source.deviceType == 13 || source.deviceType == 29) ? 1 : 0;
        return QStringLiteral("%1$3$%2$%3").arg(deviceId).arg(flag).arg(source.unitId);
    }
    return QStringLiteral("%1$1$0$%2").arg(deviceId).arg(source.unitId);
}

// The camera's picture of an alarm that occurs on it.
void AttachPicture(const Quelt::QUELT_ALARM_INFO& alarm, AlarmEvent& e) {
    AlarmTypeEntry entry;
    Quelt::QUELT_ALARM_PICTURE_ASK ask;
    ask.deviceId = alarm.deviceId;
    ask.unitId = alarm.unitId;
    ask.timeSec = e.eventTime;
    ask.typeName = AlarmSchemeCommon::GetAlarmNameByType(alarm.alarmType).toStdString();
    ask.analysed = FindAlarmType(alarm.alarmType, entry) && (entry.groups & kIVSAlarm) != 0;
    ask.objectType = AlarmObjectText(e).toStdString();
    Quelt::QUELT_ALARM_PICTURE picture;
    if (DeviceAlarms()->GetAlarmPicture(ask, picture)) StoreAlarmPicture(e, picture);
}

bool BuildEvent(const Quelt::QUELT_ALARM_INFO& alarm, AlarmEvent& e, bool& acs, bool& occur) {
    Quelt::QUELT_ALARM_SOURCE source;
    if (!DeviceAlarms()->GetAlarmSource(alarm.deviceId, alarm.unitId, source)) return false;
    const int channel = source.unitId != 0 ? source.unitNumber : 0;
    e.typeInfo.sourceId = SourceId(alarm.deviceId, source);
    e.typeInfo.alarmType = alarm.alarmType;
    e.typeInfo.deviceId = static_cast<int32_t>(alarm.deviceId);
    e.typeInfo.channel = channel;
    e.cameraId = QStringLiteral("%1$1$0$%2").arg(alarm.deviceId).arg(channel);
    e.eventState = alarm.state;
    occur = alarm.state == 1;
    acs = IsAccessController(source.deviceType) || AlarmSchemeCommon::IsTypeBelongACSModule(alarm.alarmType);
    // Access controllers keep their clock in their own zone: their times come
    // less the zone's offset, which the alarm centre adds back (its time fix).
    e.eventTime = acs ? alarm.utcTime - source.utcOffsetSec : alarm.utcTime;
    SetAlarmObjectText(e, QString::fromStdString(alarm.objectText));
    e.objectTextValid = true;
    e.rawData = QByteArray(alarm.rawData.data(), static_cast<int>(alarm.rawData.size()));
    if (source.unitId != 0 && source.unitType == 1 && occur) AttachPicture(alarm, e);
    return true;
}

class DeviceAlarmSource final : public IDeviceAlarmSource, public KWDXLogic::IKWDXLogicObserver {
public:
    explicit DeviceAlarmSource(IAlarmEventSink* sink) : m_pSink(sink), m_pAlarm(DeviceAlarms()) {
        m_pAlarm->RegisterCallBack(&DeviceAlarmSource::OnAlarm, this);
        KWDXLogic::GetDeviceManager()->AddObserver(this);
    }
    ~DeviceAlarmSource() override {
        KWDXLogic::GetDeviceManager()->RemoveObserver(this);
        m_pAlarm->RemoveCallBack(&DeviceAlarmSource::OnAlarm, this);
    }

    // On "KWDXLogic".
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override {
        if (event != nullptr && event->eventId == KWDXLogic::EVENT_DEVICE_REMOVED && event->result == 0)
            m_pSink->PostDeviceRemoved(event->deviceId);
        return 0;
    }
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* /*event*/) const override { return 0; }

private:
    // On "QueltSdk": a copy goes to the manager's thread.
    static int OnAlarm(const Quelt::QUELT_ALARM_INFO* alarm, void* user) {
        if (alarm == nullptr) return 0;
        const Quelt::QUELT_ALARM_INFO copy = *alarm;
        static_cast<DeviceAlarmSource*>(user)->m_pSink->PostAlarmEvent(
            [copy](AlarmEvent& e, bool& acs, bool& occur) { return BuildEvent(copy, e, acs, occur); });
        return 0;
    }

    IAlarmEventSink* m_pSink;
    Quelt::IQUELTAlarm* m_pAlarm;
};

}  // namespace

void TouchDeviceAlarmServices() {
    Quelt::GetQUELTEntity();
    KWDXLogic::GetDeviceManager();
}

std::unique_ptr<IDeviceAlarmSource> AttachDeviceAlarmSource(IAlarmEventSink* sink) {
    return std::make_unique<DeviceAlarmSource>(sink);
}

}  // namespace Groundwork
