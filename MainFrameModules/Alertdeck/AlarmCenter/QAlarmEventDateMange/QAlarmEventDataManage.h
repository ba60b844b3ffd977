// The alarm centre's bridge to the alarm event services: a listener that
// hands every event to the GUI thread as a signal, and a facade of the event
// store's queries and handling writes.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QVector>

#include <cstdint>

#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmRecords.h"

class AlarmSchemeManager;

namespace Alertdeck {

class QAlarmEventDataManage : public QObject, public IAlarmEventListener, public IACSAlarmEventListener {
    Q_OBJECT
public:
    // Registers with the event source (InitComponent).
    explicit QAlarmEventDataManage(QObject* parent = nullptr);
    // Removes itself from the event source (UninitComponent); no listener
    // call runs or follows once it returns.
    ~QAlarmEventDataManage() override;

    int InitComponent();
    int UninitComponent();

    // On the event source's thread: copy, test and emit only.
    void OnEventOccur(const AlarmEvent& event) override;
    void OnEventDisappear(const AlarmEvent& event) override;
    void OnACSEventOccur(const AlarmEvent& event) override;
    void OnACSEventDisappear(const AlarmEvent& event) override;

    // The store's operations; without an event source or store they do
    // nothing and leave the out-parameters as they were.
    void AlarmUnHandleNumChanged(int count);
    // true once the store holds every handling of the list; false when the
    // store refused the write (it then holds none of them) or there is none.
    bool BatchHandleAlarmInfoFinished(const QList<AlarmEventHandleInfo>& infos);
    void QueryAlarmHandleDate(AlarmQueryCondition cond, QMap<int, QPair<int, int>>& counts);
    // The row id of the newest event stored; 0 for none.
    qint64 LastEventId() const;
    void QuerySevenDaysOfData(AlarmQueryCondition cond, QVector<QPair<int, int>>& days);
    void QueryAlarmTodayTotalNum(const AlarmQueryCondition& cond, int type, int& count);
    void QueryAlarmDateNum(const AlarmQueryCondition& cond, int deal, int& count, int type);
    void QueryAlarmCurDayDate(const AlarmQueryCondition& cond, int deal, QList<AlarmEventHandleInfo>& out,
                              int first, int count, int type);
    void QueryLastTenAlarmData(const AlarmQueryCondition& cond, int deal, QList<AlarmEventHandleInfo>& out,
                               int type);
    void QueryAllAlarmType(QVector<int>& types);

signals:
    void SignalEventOccur(const AlarmEvent_t& event);
    void SignalEventDisappear(const AlarmEvent_t& event);
    void signalAlarmEventOccur(const AlarmEvent_t& event);
    void signalAlarmEventStopRefresh(const AlarmEvent_t& event);
    void SignalRemoveAlarmFinish(int64_t deviceId);
    void SignalfreshStatusChanged(bool stop);
    void SignalDeleteAlarmFinish();

protected slots:
    void OnDealWithEventOccur(const AlarmEvent_t& event);
    void OnDealWithEventDisappear(const AlarmEvent_t& event);
    void OnStopRefresh(bool stop);
    void OnConfirmAlarmEvent(const AlarmEventHandleInfo_t& info);

private:
    // The access-control intake: false when the event is not taken in.
    static bool PrepareAcsEvent(const AlarmEvent& event, bool testSuppressed, AlarmEvent& out);
    void PassOn(const AlarmEvent& event);
    AlarmEventDBManager* Store() const;

    QSharedPointer<AlarmEventManager> m_pEventManager;
    QSharedPointer<AlarmSchemeManager> m_pSchemeManager;
    bool m_bStopRefresh = false;
};

}  // namespace Alertdeck
