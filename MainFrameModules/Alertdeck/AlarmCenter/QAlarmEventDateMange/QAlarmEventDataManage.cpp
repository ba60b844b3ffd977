/*
 * Receives alarm events on the event source's thread and re-emits them through queued signals, so
 * that the rest of the handling runs on this object's own thread. Access-control events first pass
 * a filter that can refuse them and that shifts their time. Occurrences and disappearances then
 * meet in PassOn, which sends them out under one of two signals, depending on whether display
 * refresh is stopped. The remaining methods hand queries and handling writes to the event store
 * and do nothing without one.
 */
#include "AlarmCenter/QAlarmEventDateMange/QAlarmEventDataManage.h"

#include <QDateTime>

#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventStatusManager.h"
#include "Groundwork/AlarmSchemeManager.h"
#include "Groundwork/QCommon.h"

namespace Alertdeck {

QAlarmEventDataManage::QAlarmEventDataManage(QObject* parent) : QObject(parent) {
    // The queued type is what changes threads: the emit runs on the event source's thread, the
    // slot later from this object's event loop. Qt copies the argument into the queue, so the
    // event type must be known to its meta-type system.
    connect(this, &QAlarmEventDataManage::SignalEventOccur, this,
            &QAlarmEventDataManage::OnDealWithEventOccur, Qt::QueuedConnection);
    connect(this, &QAlarmEventDataManage::SignalEventDisappear, this,
            &QAlarmEventDataManage::OnDealWithEventDisappear, Qt::QueuedConnection);
    // Comes after the connects, because events can arrive as soon as the listeners are registered
    // and a signal without a receiver is lost.
    InitComponent();
}

QAlarmEventDataManage::~QAlarmEventDataManage() { UninitComponent(); }

int QAlarmEventDataManage::InitComponent() {
    m_pEventManager = AlarmEventManager::Instance();
    m_pSchemeManager = m_pEventManager->GetAlarmSchemeManagerPtr();
    m_pEventManager->AddAlarmEventListener(this);
    m_pEventManager->AddACSAlarmEventListener(this);
    // The current stop state is taken over without a signal; SignalfreshStatusChanged reports
    // later changes only. Events that arrive before this point still see the right flag, since
    // their queued slots wait for the event loop.
    if (AlarmEventStatusManager* status = m_pEventManager->statusManager) {
        m_bStopRefresh = status->IsDisplayRefreshStoped();
        connect(status, &AlarmEventStatusManager::SignalDisplayStoped, this,
                &QAlarmEventDataManage::OnStopRefresh);
    }
    return 0;
}

// A second call finds the pointers empty and does nothing, so calling this before the destructor
// does no harm. The listeners must go before the pointers are released, as removing them needs the
// manager.
int QAlarmEventDataManage::UninitComponent() {
    if (m_pEventManager) {
        m_pEventManager->RemoveAlarmEventListener(this);
        m_pEventManager->RemoveACSAlarmEventListener(this);
        if (AlarmEventStatusManager* status = m_pEventManager->statusManager)
            disconnect(status, &AlarmEventStatusManager::SignalDisplayStoped, this,
                       &QAlarmEventDataManage::OnStopRefresh);
    }
    m_pSchemeManager.reset();
    m_pEventManager.reset();
    return 0;
}

// Reads and writes no member, since it runs on a foreign thread; the stop flag is looked at only
// after the queue, in PassOn.
void QAlarmEventDataManage::OnEventOccur(const AlarmEvent& event) { emit SignalEventOccur(event); }

void QAlarmEventDataManage::OnEventDisappear(const AlarmEvent& event) { emit SignalEventDisappear(event); }

// Static, so the event source's thread can run it without touching this object's state. On refusal
// out stays as it was. The suppressed flag counts only when testSuppressed is set.
bool QAlarmEventDataManage::PrepareAcsEvent(const AlarmEvent& event, bool testSuppressed, AlarmEvent& out) {
    if ((testSuppressed && event.suppressed) || !event.objectTextValid) return false;
    out = event;
    // The device id is the camera id's text before the first "$" (all of it
    // when there is none).
    const qint64 deviceId = event.cameraId.section(QLatin1Char('$'), 0, 0).toLongLong();
    // The offset is added in seconds, and timeText is then rebuilt so that both fields tell the
    // same time: an offset of 3600 moves both one hour on. A camera id that does not start with a
    // number gives device id 0.
    out.eventTime += QCommon::GetDeviceUTCTime(deviceId);
    out.timeText = QDateTime::fromTime_t(static_cast<uint>(out.eventTime))
                       .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return true;
}

void QAlarmEventDataManage::OnACSEventOccur(const AlarmEvent& event) {
    AlarmEvent copy;
    if (PrepareAcsEvent(event, true, copy)) emit SignalEventOccur(copy);
}

// Passes false, so the end of a suppressed event still goes through although its start was held
// back.
void QAlarmEventDataManage::OnACSEventDisappear(const AlarmEvent& event) {
    AlarmEvent copy;
    if (PrepareAcsEvent(event, false, copy)) emit SignalEventDisappear(copy);
}

// Events still queued when UninitComponent has run end here, as the pointers are then empty.
// Otherwise exactly one of the two signals is emitted.
void QAlarmEventDataManage::PassOn(const AlarmEvent& event) {
    if (!m_pEventManager || !m_pSchemeManager) return;
    if (m_bStopRefresh) {
        emit signalAlarmEventStopRefresh(event);
        return;
    }
    emit signalAlarmEventOccur(event);
}

void QAlarmEventDataManage::OnDealWithEventOccur(const AlarmEvent_t& event) { PassOn(event); }

void QAlarmEventDataManage::OnDealWithEventDisappear(const AlarmEvent_t& event) { PassOn(event); }

// The flag is set before the signal goes out, so a receiver that reacts at once already finds
// PassOn in the new state.
void QAlarmEventDataManage::OnStopRefresh(bool stop) {
    m_bStopRefresh = stop;
    emit SignalfreshStatusChanged(stop);
}

// Looked up anew for each call and not owned here. The result is null after UninitComponent or
// when the manager has no store, so each caller tests it.
AlarmEventDBManager* QAlarmEventDataManage::Store() const {
    return m_pEventManager ? m_pEventManager->dbManager : nullptr;
}

void QAlarmEventDataManage::OnConfirmAlarmEvent(const AlarmEventHandleInfo_t& info) {
    if (AlarmEventDBManager* store = Store()) store->ConfirmAlarmEvent(info);
}

void QAlarmEventDataManage::AlarmUnHandleNumChanged(int count) {
    if (AlarmEventDBManager* store = Store()) store->AlarmUnHandleNumChanged(count);
}

bool QAlarmEventDataManage::BatchHandleAlarmInfoFinished(const QList<AlarmEventHandleInfo>& infos) {
    AlarmEventDBManager* store = Store();
    return store != nullptr && store->BatchHandleAlarmInfoFinished(infos);
}

void QAlarmEventDataManage::QueryAlarmHandleDate(AlarmQueryCondition cond,
                                                 QMap<int, QPair<int, int>>& counts) {
    if (AlarmEventDBManager* store = Store()) store->QueryAlarmHandleInfo(cond, counts);
}

qint64 QAlarmEventDataManage::LastEventId() const {
    AlarmEventDBManager* store = Store();
    return store != nullptr ? store->LastEventId() : 0;
}

void QAlarmEventDataManage::QuerySevenDaysOfData(AlarmQueryCondition cond, QVector<QPair<int, int>>& days) {
    if (AlarmEventDBManager* store = Store()) store->QueryAlarmSevenDayData(cond, days);
}

void QAlarmEventDataManage::QueryAlarmTodayTotalNum(const AlarmQueryCondition& cond, int type, int& count) {
    if (AlarmEventDBManager* store = Store()) store->QueryAlarmTodayTotalNum(cond, type, count);
}

// Without a store count is not written, so the caller must give it a value first, as OnClearDate
// of the main window does with 0.
void QAlarmEventDataManage::QueryAlarmDateNum(const AlarmQueryCondition& cond, int deal, int& count,
                                              int type) {
    if (AlarmEventDBManager* store = Store()) store->QueryAlarmDateNum(cond, deal, count, type);
}

void QAlarmEventDataManage::QueryAlarmCurDayDate(const AlarmQueryCondition& cond, int deal,
                                                 QList<AlarmEventHandleInfo>& out, int first, int count,
                                                 int type) {
    if (AlarmEventDBManager* store = Store())
        store->QueryAlarmCurDayDate(cond, deal, out, first, count, type);
}

void QAlarmEventDataManage::QueryLastTenAlarmData(const AlarmQueryCondition& cond, int deal,
                                                  QList<AlarmEventHandleInfo>& out, int type) {
    if (AlarmEventDBManager* store = Store()) store->QueryLastTenAlarmData(cond, deal, out, type);
}

void QAlarmEventDataManage::QueryAllAlarmType(QVector<int>& types) {
    if (AlarmEventDBManager* store = Store()) store->QueryAllAlarmType(types);
}

}  // namespace Alertdeck
