// The texts the alarm lists and dialogs show for an event: type text, remark,
// temperature and mask details, the names behind a source id, the zone state
// and the id under which the event's source is shown.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "Groundwork/AlarmRecords.h"

class CDictionaryInfo;

namespace Quelt {
struct QUELT_ACSCardEventInfo;
}

namespace Alertdeck {

class QAlarmCommon : public QObject {
    Q_OBJECT
public:
    explicit QAlarmCommon(QObject* parent = nullptr);
    ~QAlarmCommon() override;

    // Type name with object and state suffixes.
    QString GetAlarmType(const AlarmEventHandleInfo& info) const;
    // Type name with its object suffix only.
    QString GetAlarmTypeName(const AlarmEventHandleInfo& info) const;
    // The detail text as the type reads it.
    QString GetAcessEventReamrk(const AlarmEventHandleInfo& info) const;
    QString GetRemarkInfo(int type, const QString& data) const;
    // A copy of the record as the lists show it: the access-control data of
    // types 183, 562 and 579 read out into display text in its object
    // text (cut to the field). The record itself keeps what the device sent,
    // which is what the store and the log search read.
    AlarmEventHandleInfo ShownRecord(const AlarmEventHandleInfo& info) const;
    QString GetTempEventInfo(float temperature, int unit, bool unused = false) const;
    // Called with type 184 only; empty without a record or temperature.
    QString GetMaskAndTempEventDetail(int type, const Quelt::QUELT_ACSCardEventInfo* info) const;
    // Index 1 the device's name, 2 the channel's (a bare device id: index 0
    // the name, the others empty).
    QStringList ParseStrId(const QString& id, int type) const;
    // The zone state text of the current-state flags.
    QString GetCurType(const AlarmEventHandleInfo& info, int flags) const;
    // The id under which the event's source is named: its camera id, or its
    // source id for access-control and alarm-input sources.
    QString GetAlarmDevTranID(const AlarmEvent& event) const;

private:
    QString ObjectKindText(const QString& detail, bool* known = nullptr) const;
    QString MaskHatClothes(const QString& text) const;

    CDictionaryInfo* m_pDictionary;
};

}  // namespace Alertdeck
