/*
 * Answers questions about alarm types and schemes: what a type is called, which groups it is in,
 * what a source id refers to, and whether a scheme still has its default settings. It holds no
 * data itself. Type names come from the user's renames first and the catalogue second, group
 * membership from the catalogue, and device and unit names from the device directory.
 */
#include "Groundwork/AlarmSchemeCommon.h"

#include "AlarmCatalogue.h"
#include "AlarmNames.h"
#include "DeviceDirectory.h"
#include "Groundwork/AlarmRecords.h"

namespace {

using namespace Groundwork;

// One shared bit is enough: groups 0b0110 against mask 0b0100 leave 0b0100, so true. A type
// missing from the catalogue is in no group.
bool InGroups(int type, uint32_t groups) {
    AlarmTypeEntry entry;
    return FindAlarmType(type, entry) && (entry.groups & groups) != 0;
}

// Compares through fixed bounds: 3 split values and 64 windows of 5 values. If the struct grows,
// the bounds here must follow, as must those in the code that stores schemes as JSON.
bool SameSplit(const tagSplitInfo& a, const tagSplitInfo& b) {
    for (int i = 0; i < 3; ++i)
        if (a.nSplit[i] != b.nSplit[i]) return false;
    for (int w = 0; w < 64; ++w) {
        if (a.wnd[w].bValid != b.wnd[w].bValid) return false;
        for (int i = 0; i < 5; ++i)
            if (a.wnd[w].nValue[i] != b.wnd[w].nValue[i]) return false;
    }
    return true;
}

// A member added to AlarmNotify must be added here, or IsAlarmInfoDefault takes a scheme that
// changes only that member for a default one.
bool SameNotify(const AlarmNotify& a, const AlarmNotify& b) {
    return a.alarmSound == b.alarmSound && a.emapTwinkle == b.emapTwinkle && a.sendMail == b.sendMail &&
           a.detailsPopup == b.detailsPopup && a.saveRecord == b.saveRecord && a.streamType == b.streamType &&
           a.duration == b.duration;
}

}  // namespace

AlarmSchemeCommon::AlarmSchemeCommon(QObject* parent) : QObject(parent) {}

AlarmSchemeCommon::~AlarmSchemeCommon() = default;

// The catalogue text is translated in this class's context, the same one AlarmNames.cpp uses when
// it checks whether a name is taken, so both compare the same string. If 99999 is neither renamed
// nor in the catalogue, it shows as "Unknown Alarm(99999)".
QString AlarmSchemeCommon::GetAlarmNameByType(int type, bool /*forScheme*/, int /*reserved*/) {
    const QString renamed = RenamedAlarmType(type);
    if (!renamed.isEmpty()) return renamed;
    AlarmTypeEntry entry;
    if (FindAlarmType(type, entry)) return tr(entry.name);
    return tr("Unknown Alarm(%1)").arg(type);
}

// Field 0 of the id is the device, field 1 the kind of source and field 3 the unit; field 2 is not
// read. The result has three entries in every case: device id, device name, unit name. An id with
// fewer than four fields or a non-numeric device gives three empty strings.
QStringList AlarmSchemeCommon::ParseStrId(const QString& id, int /*type*/) {
    const QStringList parts = id.split(QLatin1Char('$'));
    if (parts.size() < 4) return {QString(), QString(), QString()};
    bool ok = false;
    const qint64 deviceId = parts.at(0).toLongLong(&ok);
    if (!ok) return {QString(), QString(), QString()};
    const qint64 unit = parts.at(3).toLongLong(&ok);
    QString unitName;
    // Unit 0 of a device-level source (and -1, a whole access controller)
    // names the device itself, but camera ids count channels from 0.
    const bool wholeDevice = !ok || unit < 0 || (unit == 0 && parts.at(1) == QLatin1String("3"));
    // "12$3$0$0" gets no unit name, while "12$1$0$0" asks for unit 0 of device 12. A unit that is
    // no number also leaves the name empty.
    if (!wholeDevice) unitName = QString::fromStdString(UnitName(deviceId, unit));
    return {parts.at(0), QString::fromStdString(DeviceName(deviceId)), unitName};
}

bool AlarmSchemeCommon::IsTypeBelongACSModule(int type) { return InGroups(type, kAcsModuleGroups); }

bool AlarmSchemeCommon::IsTypeBelongAlarmModule(int type) { return InGroups(type, kAlarmModuleGroups); }

// The codes are fixed here, not looked up in the catalogue, so a type added there does not join by
// itself.
bool AlarmSchemeCommon::IsDeviceRemovableAlarm(int type) {
    return type == 6 || type == 639 || type == 1080 || type == 1104 || type == 1142;
}

// Compares with a newly constructed AlarmInfo, so a default changed in its constructor is followed
// here. No scheme at all counts as default, while a single linked channel, alarm output or door
// makes it a changed one.
bool AlarmSchemeCommon::IsAlarmInfoDefault(const AlarmInfo* info) {
    if (info == nullptr) return true;
    const AlarmInfo fresh;
    if (info->enable != fresh.enable || info->attachPicture != fresh.attachPicture) return false;
    if (!SameNotify(info->notify, fresh.notify)) return false;
    const AlarmVideoLinkInfo& v = info->videoLink;
    if (!SameSplit(v.splitInfo, fresh.videoLink.splitInfo) || v.linkTvWall != fresh.videoLink.linkTvWall ||
        v.tvWallLinkTime != fresh.videoLink.tvWallLinkTime || !v.channels.isEmpty())
        return false;
    if (!info->alarmOuts.isEmpty() || !info->doors.empty()) return false;
    // A new scheme has one period, 0 to 86399, on each day, so a day without periods is a change
    // as well.
    for (int day = 0; day < 7; ++day)
        if (info->defenceTime[day] != fresh.defenceTime[day]) return false;
    return true;
}

std::string AlarmSchemeCommon::GetDeviceName(int64_t deviceId) const { return DeviceName(deviceId); }

std::string AlarmSchemeCommon::GetChannelName(int64_t deviceId, int channel, int /*kind*/) {
    return UnitName(deviceId, channel);
}

// These lists hold no types themselves: each passes one group constant to AlarmGroupTypes, which
// settles what is in it.
QList<int> AlarmSchemeCommon::ChannelAlarm() { return AlarmGroupTypes(kChannelAlarm); }
QList<int> AlarmSchemeCommon::ChannelAlarmNVR() { return AlarmGroupTypes(kChannelAlarmNVR); }
QList<int> AlarmSchemeCommon::ChannelAlarmIPC() { return AlarmGroupTypes(kChannelAlarmIPC); }
QList<int> AlarmSchemeCommon::IVSAlarm() { return AlarmGroupTypes(kIVSAlarm); }
QList<int> AlarmSchemeCommon::AlarmTPCEvent() { return AlarmGroupTypes(kAlarmTPCEvent); }
QList<int> AlarmSchemeCommon::DeviceError() { return AlarmGroupTypes(kDeviceError); }
QList<int> AlarmSchemeCommon::DeviceErrorNVR() { return AlarmGroupTypes(kDeviceErrorNVR); }
QList<int> AlarmSchemeCommon::DeviceErrorIPC() { return AlarmGroupTypes(kDeviceErrorIPC); }
QList<int> AlarmSchemeCommon::AlarmHostEvent() { return AlarmGroupTypes(kAlarmHostEvent); }
QList<int> AlarmSchemeCommon::DefenceEvent() { return AlarmGroupTypes(kDefenceEvent); }
QList<int> AlarmSchemeCommon::ACSAlarmEvent() { return AlarmGroupTypes(kACSAlarmEvent); }
QList<int> AlarmSchemeCommon::ACSDeveceError() { return AlarmGroupTypes(kACSDeveceError); }
QList<int> AlarmSchemeCommon::ACSAbnormalEvent() { return AlarmGroupTypes(kACSAbnormalEvent); }
QList<int> AlarmSchemeCommon::ACSNormalEvent() { return AlarmGroupTypes(kACSNormalEvent); }
QList<int> AlarmSchemeCommon::ACSNormalEventEx() { return AlarmGroupTypes(kACSNormalEventEx); }
QList<int> AlarmSchemeCommon::ACSOpenDoorEvent() { return AlarmGroupTypes(kACSOpenDoorEvent); }
QList<int> AlarmSchemeCommon::SmartLockAlarmEvent() { return AlarmGroupTypes(kSmartLockAlarmEvent); }
QList<int> AlarmSchemeCommon::SmartLockDeveceError() { return AlarmGroupTypes(kSmartLockDeveceError); }
QList<int> AlarmSchemeCommon::SmartLockAbnormalEvent() { return AlarmGroupTypes(kSmartLockAbnormalEvent); }
QList<int> AlarmSchemeCommon::SmartLockNormalEvent() { return AlarmGroupTypes(kSmartLockNormalEvent); }
QList<int> AlarmSchemeCommon::GatepostAlarmEvent() { return AlarmGroupTypes(kGatepostAlarmEvent); }
QList<int> AlarmSchemeCommon::RoomsetAlarmEvent() { return AlarmGroupTypes(kRoomsetAlarmEvent); }
QList<int> AlarmSchemeCommon::VILLAAlarmEvent() { return AlarmGroupTypes(kVILLAAlarmEvent); }
