// The scheme editor's copy-to: the popup for the shown source's kind, and
// the copying of its schemes onto the sources ticked there.
#include <QPushButton>

#include "AlarmConfig/AlarmSchemeEditor/AlarmSchemeDevices.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmCopyToPopup/QAlarmCopyToPopup.h"
#include "AlarmConfig/AlarmSchemeEditor/QAlarmSchemeEditor.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "kbl/DPrintLog.h"
#include "ui_QAlarmSchemeEditor.h"

namespace Alertwright {

namespace {

constexpr int kAlarmInType = 2;
constexpr int kDoorOpenType = 198;
constexpr int kLogInfo = 4;

// The copy-to kind of a device type; found tells whether the shown source
// names a unit the device manager knows. 0: no kind.
int KindOfDevice(int type, bool found) {
    // Where found splits a type, the id's unit decides between copying a unit and copying the
    // device. A type 2 device whose id ends in a known unit gives 1, which OnCopyToImp sends to
    // CopyToChannel; with no such unit it gives 2 and goes to CopyToDVRAndNVR.
    if (type == 1) return 3;
    if (IsOneOf(type, {2, 3, 4, 5, 14, 15, 19, 21, 18})) return found ? 1 : 2;
    if (type == 16) return 4;
    if (type == 10) return 11;
    if (type == 30) return 13;
    if (type == 12) return 12;
    if (type == 13 || type == 29) return found ? 8 : 7;
    if (type == 22) return found ? 10 : 9;
    return 0;
}

// The key a copy writes for a target source id (its type left open); false
// for a malformed id. A recorder channel is keyed by its channel number.
bool TargetKey(const QString& target, AlarmTypeInfo& key) {
    // Empty parts are kept so that the count of four holds and the unit stays at index 3. For
    // "12$1$0$345" the device is 12 and the unit 345; if device 12 is of type 2 and unit 345 has
    // number 7, the key's channel becomes 7, while for a type outside the list it stays 345.
    const QStringList parts = target.split(QLatin1Char('$'), Qt::KeepEmptyParts);
    if (parts.size() != 4) return false;
    const int64_t deviceId = parts.at(0).toLongLong();
    int64_t channel = parts.at(3).toLongLong();
    if (IsOneOf(DeviceType(deviceId), {2, 3, 4, 5, 14, 19})) {
        KWDXLogic::tagOrgNode node;
        UnitRecord(channel, node);
        channel = node.nNumber;
    }
    key.sourceId = target;
    key.deviceId = static_cast<int32_t>(deviceId);
    key.channel = static_cast<int32_t>(channel);
    return true;
}

}  // namespace

int QAlarmSchemeEditor::CopyKind() const {
    if (Devices() == nullptr) return 0;
    // The type list's source comes first: the alarm input is looked at only when that source is
    // empty or its type is negative. A malformed id or an unknown device ends in 0 here and does
    // not fall through to the alarm input.
    if (!m_curTypeInfo.sourceId.isEmpty() && m_curTypeInfo.alarmType >= 0) {
        const QStringList parts = m_curTypeInfo.sourceId.split(QLatin1Char('$'), Qt::KeepEmptyParts);
        if (parts.size() != 4) return 0;
        KWDXLogic::IDevice* device = Devices()->GetDevice(parts.at(0).toLongLong());
        if (device == nullptr) return 0;
        KWDXLogic::tagOrgNode node;
        // The kind is worked out while the device is still held; Release comes after the last use
        // of the pointer.
        const int kind = KindOfDevice(device->GetType(), UnitRecord(parts.at(3).toLongLong(), node));
        device->Release();
        return kind;
    }
    if (m_alarmInTypeInfo.sourceId.isEmpty()) return 0;
    const QStringList parts = m_alarmInTypeInfo.sourceId.split(QLatin1Char('$'), Qt::KeepEmptyParts);
    const bool accessControl =
        parts.size() == 4 && IsOneOf(DeviceType(parts.at(0).toLongLong()), {13, 29, 17});
    // Both kinds end in CopyToAlarmIn. They differ only in the number handed to the popup, which
    // is 6 for an input of an access-control device.
    return accessControl ? 6 : 5;
}

void QAlarmSchemeEditor::OnCopyTo() {
    const int kind = CopyKind();
    if (kind == 0) return;
    // This runs before the popup is looked at, so a click made while the popup is already open
    // still saves the page's data.
    SaveCurrentData();
    // An open popup keeps the source it was opened for. A hidden one is deleted and made anew,
    // because the kind is given to its constructor.
    if (m_pCopyToPopup != nullptr && m_pCopyToPopup->isVisible()) return;
    delete m_pCopyToPopup;
    m_pCopyToPopup = new QAlarmCopyToPopup(kind, *m_pUi->btnCopyTo);
    connect(m_pCopyToPopup, &QAlarmCopyToPopup::SignalCopyTo, this, &QAlarmSchemeEditor::OnCopyToImp);
    // The popup does not block the page: what it copies is fixed now.
    m_copyCurTypeInfo = m_curTypeInfo;
    m_copyAlarmInTypeInfo = m_alarmInTypeInfo;
    m_pCopyToPopup->show();
    // Opened by a key, the popup takes the keyboard as a dialog does.
    m_pCopyToPopup->activateWindow();
}

void QAlarmSchemeEditor::OnCopyToImp(QList<QString> targets) {
    // The kind is asked of the popup that sent the signal and not of CopyKind, since the page may
    // show another source by now. A direct call has no sender and does nothing.
    auto* popup = qobject_cast<QAlarmCopyToPopup*>(sender());
    if (popup == nullptr) return;
    switch (popup->GetCopyType()) {
        case 1:
            CopyToChannel(targets);
            break;
        case 2:
            CopyToDVRAndNVR(targets);
            break;
        case 3:
            CopyToIPC(targets);
            break;
        case 4:
            CopyToAlarmHost(targets);
            break;
        case 5:
        case 6:
            CopyToAlarmIn(targets);
            break;
        case 7:
            CopyToQKD(targets);
            break;
        case 8:
            CopyToDoor(targets);
            break;
        case 9:
            CopyToQKL(targets);
            break;
        case 10:
            CopyToLock(targets);
            break;
        case 11:
            CopyToGatepost(targets);
            break;
        case 12:
            CopyToRoomset(targets);
            break;
        default:
            break;
    }
}

void QAlarmSchemeEditor::CopyToChannel(QList<QString> targets) {
    // The source is the one remembered by OnCopyTo, as in the other CopyTo methods, so a selection
    // changed while the popup is open does not change what is copied.
    CopyToData(m_copyCurTypeInfo.sourceId, targets,
               AlarmSchemeCommon::ChannelAlarmNVR() + AlarmSchemeCommon::IVSAlarm());
}

void QAlarmSchemeEditor::CopyToDVRAndNVR(QList<QString> targets) {
    CopyToData(m_copyCurTypeInfo.sourceId, targets, AlarmSchemeCommon::DeviceErrorNVR());
}

void QAlarmSchemeEditor::CopyToIPC(QList<QString> targets) {
    CopyToData(m_copyCurTypeInfo.sourceId, targets,
               AlarmSchemeCommon::ChannelAlarmIPC() + AlarmSchemeCommon::IVSAlarm() +
                   AlarmSchemeCommon::DeviceErrorIPC());
}

void QAlarmSchemeEditor::CopyToAlarmHost(QList<QString> targets) {
    CopyToData(m_copyCurTypeInfo.sourceId, targets, AlarmSchemeCommon::AlarmHostEvent());
}

void QAlarmSchemeEditor::CopyToAlarmIn(QList<QString> targets) {
    CopyToData(m_copyAlarmInTypeInfo.sourceId, targets, {kAlarmInType});
}

void QAlarmSchemeEditor::CopyToQKD(QList<QString> targets) {
    CopyToData(m_copyCurTypeInfo.sourceId, targets, AlarmSchemeCommon::ACSDeveceError());
}

void QAlarmSchemeEditor::CopyToDoor(QList<QString> targets) {
    CopyToData(m_copyCurTypeInfo.sourceId, targets,
               AlarmSchemeCommon::ACSAlarmEvent() + AlarmSchemeCommon::ACSAbnormalEvent() +
                   AlarmSchemeCommon::ACSNormalEventEx());
}

void QAlarmSchemeEditor::CopyToQKL(QList<QString> targets) {
    CopyToData(m_copyCurTypeInfo.sourceId, targets, AlarmSchemeCommon::SmartLockDeveceError());
}

void QAlarmSchemeEditor::CopyToLock(QList<QString> targets) {
    CopyToData(m_copyCurTypeInfo.sourceId, targets,
               AlarmSchemeCommon::SmartLockAlarmEvent() + AlarmSchemeCommon::SmartLockAbnormalEvent() +
                   AlarmSchemeCommon::SmartLockNormalEvent());
}

void QAlarmSchemeEditor::CopyToGatepost(QList<QString> targets) {
    CopyToData(m_copyCurTypeInfo.sourceId, targets, AlarmSchemeCommon::GatepostAlarmEvent());
}

void QAlarmSchemeEditor::CopyToRoomset(QList<QString> targets) {
    CopyToData(m_copyCurTypeInfo.sourceId, targets, AlarmSchemeCommon::RoomsetAlarmEvent());
}

void QAlarmSchemeEditor::CopyToVILLA(QList<QString> targets) {
    CopyToData(m_copyCurTypeInfo.sourceId, targets, AlarmSchemeCommon::VILLAAlarmEvent());
}

void QAlarmSchemeEditor::CopyToData(QString source, QList<QString> targets, QList<int> types) {
    if (source.isEmpty()) return;
    // The source is no target of its own: the door-open step below would otherwise write the
    // source's one scheme over its own other door-open types.
    targets.removeOne(source);
    // Each target's key once: its device and channel are the same for every type.
    QList<AlarmTypeInfo> targetKeys;
    for (const QString& target : qAsConst(targets)) {
        AlarmTypeInfo key;
        // A target whose id does not split into four parts is left out, and the others are still
        // copied.
        if (TargetKey(target, key)) targetKeys.append(key);
    }
    AlarmTypeInfo sourceKey;
    sourceKey.sourceId = source;
    // Target keys carry a real device and channel, this lookup key zeros. It can find an entry
    // stored with real ones only as long as the comparison of AlarmTypeInfo leaves both fields
    // out.
    sourceKey.deviceId = 0;
    sourceKey.channel = 0;
    for (int type : types) {
        sourceKey.alarmType = type;
        const auto found = m_mapAlarmInfo.constFind(sourceKey);
        // A type the source has no scheme for, or only a default one, is removed from the targets.
        // Copying thus makes the targets match the source and does not just add to them.
        const bool remove =
            found == m_mapAlarmInfo.constEnd() || AlarmSchemeCommon::IsAlarmInfoDefault(&found.value());
        // Taken by value before the loops below change the map, so that nothing there reads
        // through the iterator.
        const AlarmInfo scheme = remove ? AlarmInfo() : found.value();
        // Door-open stands for every door-open type of a source.
        QList<int> targetTypes = {type};
        if (type == kDoorOpenType) targetTypes += AlarmSchemeCommon::ACSOpenDoorEvent();
        // The key is a copy, because its type is overwritten for each entry while targetKeys
        // serves the next type again. With 3 targets and 5 types this body runs 15 times and logs
        // 15 lines.
        for (AlarmTypeInfo targetKey : qAsConst(targetKeys)) {
            kbl::DPrintLog::instance()->Log(
                "Alertwright/QAlarmSchemeEditor", __LINE__, "CopyToData", "", kLogInfo,
                "Copy to strDevID :%s,DevID:%d,ChannelNo:%d", targetKey.sourceId.toUtf8().constData(),
                static_cast<int>(targetKey.deviceId), static_cast<int>(targetKey.channel));
            for (int each : targetTypes) {
                targetKey.alarmType = each;
                if (remove) {
                    m_mapAlarmInfo.remove(targetKey);
                } else {
                    m_mapAlarmInfo[targetKey] = scheme;
                }
            }
        }
    }
    // The marks are refreshed and the schemes saved once, after the last type, not per target.
    UpdateCheckStatus();
    SaveSchemes();
}

}  // namespace Alertwright
