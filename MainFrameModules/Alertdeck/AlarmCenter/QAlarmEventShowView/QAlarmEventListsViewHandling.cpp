// The real-time list's handling: single events in a modal dialog, batches,
// the results from the dialogs, the store and the unhandled-event list, the
// prompt write of single results, and the automatic pop-ups.
#include <QCheckBox>
#include <QCoreApplication>
#include <QMutexLocker>
#include <QPushButton>
#include <QTimer>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/AlarmHostServices.h"
#include "AlarmCenter/QAlarmEventDateMange/QAlarmEventDataManage.h"
#include "AlarmCenter/QAlarmEventShowView/AlarmItemDrawing.h"
#include "AlarmCenter/QAlarmEventShowView/BatchHandleAlarmEventDlg.h"
#include "AlarmCenter/QAlarmEventShowView/HandleAlarmEventDlg.h"
#include "AlarmCenter/QAlarmEventShowView/HandleDialogCommon.h"
#include "AlarmCenter/QAlarmEventShowView/QAlarmEventListsView.h"
#include "Groundwork/AlarmSchemeManager.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/KBWaitDialog.h"
#include "ui_QAlarmEventListsView.h"

namespace Alertdeck {

namespace {

// OnAlarmStatusChanged passes this to AddItems as the count, with m_iPageStart as the start, so it
// has to agree with the page length the rest of the list works with.
constexpr int kPageSize = 18;
// Counts entries of m_mapAlarmDlg, including those whose dialog is already closed and whose
// pointer is null.
constexpr int kMaxPopups = 10;
const char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

void Notify(const QString& text) {
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

// Tells a reader, once the keyboard is back in the page, what a handling
// changed on it; the status line stays as it is.
void AnnounceOnceBack(QWidget* page, const QString& text) {
    // The text is captured by copy because the lambda can run after this function has returned.
    TellOnceBack(page, [text] { KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->Announce(text); });
}

}  // namespace

// One pop-up stands for one source and alarm type, not for one event: source "cam7" with type 3
// gives "cam7-3", and a later event of the same pair finds the same entry in m_mapAlarmDlg.
QString QAlarmEventListsView::PopupKey(const AlarmTypeInfo& typeInfo) {
    return QStringLiteral("%1-%2").arg(typeInfo.sourceId).arg(typeInfo.alarmType);
}

// ---- single handling ----------------------------------------------------------

void QAlarmEventListsView::OnBtnClick(int iBtnIndex, const QVariant& varDate) {
    // Button 0 is the item's tick box, the same index OnChkAllStateChanged passes to
    // SetBtnChecked; button 1 opens the handling dialog. The other indexes do nothing.
    const AlarmEventHandleInfo info = varDate.value<AlarmEventHandleInfo>();
    if (iBtnIndex == 1)
        HandleAlarmEventClicked(info);
    else if (iBtnIndex == 0)
        OnItemCheckStateChanged(info);
}

void QAlarmEventListsView::OnDoubleClick(const QVariant& varDate) {
    HandleAlarmEventClicked(varDate.value<AlarmEventHandleInfo>());
}

void QAlarmEventListsView::OnConfirmAlarmEventMsg(const AlarmEventHandleInfo_t& stuHandleInfo) {
    HandleAlarmEventClicked(stuHandleInfo);
}

// Shared end of the handle button, the double click and the live view's confirm request. The deal
// state is not looked at, so an event already handled opens the dialog too.
void QAlarmEventListsView::HandleAlarmEventClicked(const AlarmEventHandleInfo& info) {
    auto* dialog = new HandleAlarmEventDlg(this);
    dialog->InitUpdateRemarks(info, m_strUserName, 2);
    // Queued, so OnHandleFinish runs from the event loop and not inside the dialog's own emit. It
    // works on a copy of the record that the queued call carries.
    const QMetaObject::Connection result =
        connect(dialog, &HandleAlarmEventDlg::SignalHandleFinish, this, &QAlarmEventListsView::OnHandleFinish,
                Qt::QueuedConnection);
    // While exec() runs its own event loop, alarms keep arriving. When one ends,
    // AutoHandleAlarmEvent emits this signal, and the open dialog learns of it through this
    // connection.
    const QMetaObject::Connection update = connect(this, &QAlarmEventListsView::SignalUpdateAlarmInfo, dialog,
                                                   &HandleAlarmEventDlg::OnUpdateAlarmInfo);
    dialog->exec();
    // The result is already queued; it arrives after this.
    disconnect(result);
    disconnect(update);
    delete dialog;
}

// ---- batch mode ---------------------------------------------------------------

QGraphicsItem* QAlarmEventListsView::FindShownItem(int eventId) const {
    // Searches only the items of the page on show, reading the record stored with each. The result
    // is null for an event on another page, so callers have to test it.
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmEventView;
    for (QGraphicsItem* item : view->GetGraphicsItems())
        if (view->GetVariantItem(item).value<AlarmEventHandleInfo>().event.eventId == eventId) return item;
    return nullptr;
}

// Changes the picture item only. The entry in m_listAlarmInfo is a separate copy that callers
// update themselves; otherwise the old state returns when the page is next filled from the list.
void QAlarmEventListsView::UpdateShownItem(const AlarmEventHandleInfo& info) {
    if (QGraphicsItem* item = FindShownItem(info.event.eventId))
        ui->wgtAlarmEventView->UpdateItemInfo(item, QVariant::fromValue(info));
}

QList<QGraphicsItem*> QAlarmEventListsView::GetUnHandleItem() const {
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmEventView;
    QList<QGraphicsItem*> items;
    for (QGraphicsItem* item : view->GetGraphicsItems())
        if (view->GetVariantItem(item).value<AlarmEventHandleInfo>().dealState != 2) items << item;
    return items;
}

void QAlarmEventListsView::OnCheckAll() {
    // A click on a three-state box goes from unticked to half-ticked first. Half-ticked is meant
    // only as a summary of single ticks, so it is moved on to fully ticked here.
    if (ui->chkAll->checkState() == Qt::PartiallyChecked) ui->chkAll->setCheckState(Qt::Checked);
}

// Half-ticked falls through both branches on purpose: it is set when some items are ticked, and
// must leave the single marks as they are.
void QAlarmEventListsView::OnChkAllStateChanged(int iState) {
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmEventView;
    if (iState == Qt::Unchecked) {
        for (QGraphicsItem* item : view->GetGraphicsItems()) view->SetBtnChecked(item, 0, false);
        QMutexLocker lock(&m_mutexList);
        // The marks live in the list and not only on the page's items, so entries on other pages
        // are changed as well; OnBtnHandleClick gathers its batch from these marks.
        for (AlarmEventHandleInfo& entry : m_listAlarmInfo) entry.checked = false;
    } else if (iState == Qt::Checked) {
        for (QGraphicsItem* item : GetUnHandleItem()) view->SetBtnChecked(item, 0, true);
        QMutexLocker lock(&m_mutexList);
        for (AlarmEventHandleInfo& entry : m_listAlarmInfo)
            if (entry.dealState == 16) entry.checked = true;
    }
}

void QAlarmEventListsView::OnItemCheckStateChanged(const AlarmEventHandleInfo_t& stuAlarmEventHandleInfo) {
    // A handled event cannot be chosen for a batch, so its tick changes neither the list nor the
    // box.
    if (stuAlarmEventHandleInfo.dealState == 2) return;
    Groundwork::CustomItemViewWidget* view = ui->wgtAlarmEventView;
    const int selected = view->GetAllSelectItems().size();
    // Compares the ticked items with those that can be ticked. With 18 items of which 3 are
    // handled, 15 ticks give a full tick, 4 give a half tick and 0 give none.
    if (GetUnHandleItem().size() == selected)
        ui->chkAll->setCheckState(Qt::Checked);
    else
        ui->chkAll->setCheckState(selected > 0 ? Qt::PartiallyChecked : Qt::Unchecked);
    const int eventId = stuAlarmEventHandleInfo.event.eventId;
    QGraphicsItem* item = FindShownItem(eventId);
    const bool checked = item != nullptr && view->GetItemIsSelected(item);
    // Locked only after the box was set: OnChkAllStateChanged takes this mutex too, and a QMutex
    // of this kind cannot be locked twice by one thread. Writing the mark last also lets the
    // item's own state decide for this entry.
    QMutexLocker lock(&m_mutexList);
    for (AlarmEventHandleInfo& entry : m_listAlarmInfo)
        if (entry.event.eventId == eventId) entry.checked = checked;
}

void QAlarmEventListsView::OnBtnHandleClick() {
    auto* dialog = new BatchHandleAlarmEventDlg(this);
    QList<AlarmEventHandleInfo> chosen;
    {
        // The block ends the lock before the dialog opens. exec() keeps handling events, and a
        // slot that needs m_mutexList would otherwise block on it for good. The dialog works on
        // copies.
        QMutexLocker lock(&m_mutexList);
        for (const AlarmEventHandleInfo& entry : m_listAlarmInfo)
            if (entry.checked) chosen << entry;
    }
    if (chosen.isEmpty()) {
        Notify(tr("Check at least one event to be processed!"));
    } else {
        dialog->InitUpdateRemarks(m_strUserName, chosen);
        // Not queued, unlike the single dialog's connection: on the same thread
        // OnBatchHandleFinish runs inside exec(), while the batch dialog still exists.
        connect(dialog, &BatchHandleAlarmEventDlg::SignalHandleFinish, this,
                &QAlarmEventListsView::OnBatchHandleFinish);
        dialog->exec();
    }
    delete dialog;
}

// ---- results --------------------------------------------------------------------

void QAlarmEventListsView::CountHandledResult(const AlarmEventHandleInfo& info) {
    // The map holds today's counts only, so a result for an event of an earlier day must not
    // change them.
    if (IsCurDateAlarm(info.event.eventTime) != 0) return;
    QMutexLocker lock(&m_mutexNum);
    auto it = m_mapAlarmNum.find(info.event.typeInfo.alarmType);
    // A type without an entry is left out; creating one here would start it at an unhandled count
    // of -1.
    if (it == m_mapAlarmNum.end()) return;
    // The pair is (unhandled, handled), and its sum stays the same: (5, 2) becomes (4, 3).
    --it->first;
    ++it->second;
}

// Takes the result of a modal dialog or a pop-up in two stages: first the pop-up kept under the
// event's key, then, for a newly handled event, the page, counts, pending write and list. Each
// mutex is released before the next stage, so no two are held together here.
void QAlarmEventListsView::OnHandleFinish(const AlarmEventHandleInfo_t& tAlarmInfo, bool bHandled,
                                          bool bRemoveAlarm) {
    const AlarmEventHandleInfo& r = tAlarmInfo;
    const QString key = PopupKey(r.event.typeInfo);
    if (bRemoveAlarm) {
        // The device is asked before anything else changes. If it refuses, the user is told the
        // reason and the event stays as it was, with its pop-up and counts untouched.
        const RemoveRefusal refusal =
            RemoveAlarmOnDevice(r.event.typeInfo.sourceId, r.event.typeInfo.alarmType);
        if (refusal != RemoveRefusal::None) {
            Notify(RemoveRefusalText(refusal));
            return;
        }
        QMutexLocker lock(&m_mutexDlg);
        auto it = m_mapAlarmDlg.find(key);
        if (it != m_mapAlarmDlg.end()) {
            if (it->first != nullptr) CloseAlarmDlg(it->first);
            m_mapAlarmDlg.erase(it);
        }
    } else {
        QMutexLocker lock(&m_mutexDlg);
        auto it = m_mapAlarmDlg.find(key);
        if (it != m_mapAlarmDlg.end()) {
            // The record is kept up to date because AutoHandleAlarmEvent writes this copy when the
            // alarm ends; an older copy would overwrite the handling with the earlier state.
            it->second = r;
            // A hidden pop-up is finished with, so the dialog is deleted. The entry stays with a
            // null pointer: its record is still needed when the alarm ends, and a new event under
            // the key gets a new dialog.
            if (it->first != nullptr && it->first->isHidden()) {
                CloseAlarmDlg(it->first);
                it->first = nullptr;
            } else if (it->first != nullptr) {
                // Handled elsewhere while the pop-up is shown: the pop-up
                // shows the result when the scheme is still there; the result
                // is taken whether or not it is.
                AlarmNotify notify;
                if (m_pSchemeManager && m_pSchemeManager->GetAlarmNotify(r.event.typeInfo, notify) == 0)
                    it->first->InitUpdateRemarks(r, m_strUserName, 2);
            }
        }
    }
    // Everything below counts and queues the result, so one that arrives with bHandled set stops
    // here and does not move the counts a second time.
    if (r.dealState != 2 || bHandled) return;
    UpdateShownItem(r);
    CountHandledResult(r);
    // Here the page already shows the event as handled before the store has it. A refused write is
    // covered by the pending list, which keeps the result; a batch works the other way round.
    QueuePendingHandle(CurrentDateTime(), r);
    emit SignalConfirmAlarmEvent(r);
    {
        QMutexLocker lock(&m_mutexList);
        for (AlarmEventHandleInfo& entry : m_listAlarmInfo) {
            if (entry.event.eventId != r.event.eventId) continue;
            entry = r;
            // The record taken over may carry a tick. Left set, it would put a handled event into
            // the next batch.
            entry.checked = false;
        }
    }
    RefreshAlarmStatisticData();
    // While the refresh is stopped, the unhandled number is not reported from here.
    if (!m_bStopRefresh) ReportUnHandleNum();
    // The row as it now reads, "Handled" at its end.
    AnnounceOnceBack(this, EventReading(*m_pAlarmCommon, r, ReadingPlaces()));
}

void QAlarmEventListsView::OnBatchHandleFinish(const QList<AlarmEventHandleInfo_t>& tAlarmInfo) {
    // Stored first, all or nothing: the list shows a batch as handled only
    // once the store holds it, and a refused write leaves every event of it
    // unhandled (and still marked) for the guard to try again.
    m_bBatchStored = false;
    // Returns once the wait dialog has closed, so the flag that BatchHandleFinish sets on the pool
    // thread can be read straight after.
    KBGUI::KBSingleton<KBGUI::KBWaitDialogWatcher>::Instance()->WaitFunction(
        this, &QAlarmEventListsView::BatchHandleFinish, tAlarmInfo, nullptr, this);
    if (!m_bBatchStored) {
        NotifyOnceBack(this, tr("The handling could not be saved; the events stay unhandled."));
        return;
    }
    bool handled = false;
    for (const AlarmEventHandleInfo& r : tAlarmInfo) {
        if (r.dealState == 2) {
            handled = true;
            CountHandledResult(r);
            // Released at the end of this block, before m_mutexList is taken below.
            QMutexLocker lock(&m_mutexDlg);
            auto it = m_mapAlarmDlg.find(PopupKey(r.event.typeInfo));
            AlarmNotify notify;
            if (it != m_mapAlarmDlg.end() && it->first != nullptr && m_pSchemeManager &&
                m_pSchemeManager->GetAlarmNotify(r.event.typeInfo, notify) == 0)
                it->first->InitUpdateRemarks(r, m_strUserName, 2);
        }
        {
            QMutexLocker lock(&m_mutexList);
            for (AlarmEventHandleInfo& entry : m_listAlarmInfo) {
                if (entry.event.eventId != r.event.eventId) continue;
                entry = r;
                entry.checked = false;
                // Emitted with m_mutexList held, so a directly connected slot must not call back
                // into anything that locks the list. An event that has already left the list sends
                // no signal.
                emit SignalConfirmAlarmEvent(r);
            }
        }
        UpdateShownItem(r);
    }
    RefreshAlarmStatisticData();
    if (!m_bStopRefresh) ReportUnHandleNum();
    ui->chkAll->setCheckState(Qt::Unchecked);
    // The rows' new state, and today's unhandled events left, as the
    // unhandled events' list titles them.
    if (handled)
        AnnounceOnceBack(this,
                         tr("Handled") + QStringLiteral(". ") +
                             QCoreApplication::translate("Alertdeck::AlarmListDetailDlg", "Unhandled event") +
                             QStringLiteral(" (%1)").arg(TodaysUnhandled()));
}

int QAlarmEventListsView::TodaysUnhandled() {
    QMutexLocker lock(&m_mutexNum);
    int unhandled = 0;
    // Adds the first number of each type's pair: (4, 1) and (2, 6) give 6.
    for (const QPair<int, int>& counts : m_mapAlarmNum) unhandled += counts.first;
    return unhandled;
}

void QAlarmEventListsView::BatchHandleFinish(const QList<AlarmEventHandleInfo_t>& tAlarmInfo) {
    // Runs off the GUI thread, so it touches no widget and leaves its outcome in the flag alone.
    m_bBatchStored = m_pDataManage->BatchHandleAlarmInfoFinished(tAlarmInfo);
}

// Does for each handled record what OnHandleFinish does, but queues no write, since these results
// are in the store already.
void QAlarmEventListsView::OnAlarmStatusChanged(const QList<AlarmEventHandleInfo_t>& infos) {
    for (const AlarmEventHandleInfo& r : infos) {
        if (r.dealState != 2) continue;
        UpdateShownItem(r);
        CountHandledResult(r);
        {
            QMutexLocker lock(&m_mutexList);
            for (AlarmEventHandleInfo& entry : m_listAlarmInfo) {
                if (entry.event.eventId != r.event.eventId) continue;
                // Copies only the handling fields, so the entry keeps its own event data.
                entry.dealState = r.dealState;
                entry.remark = r.remark;
                entry.handler = r.handler;
                entry.handleTime = r.handleTime;
            }
        }
        emit SignalConfirmAlarmEvent(r);
    }
    // Fills the page again from the same start, so the user stays on the page being read.
    AddItems(m_iPageStart, kPageSize);
    RefreshAlarmStatisticData();
    if (!m_bStopRefresh) ReportUnHandleNum();
}

// The return value can be dropped: on failure WritePendingHandle has told the user and kept the
// results.
void QAlarmEventListsView::OnUpdateAlarmDB() { WritePendingHandle(); }

void QAlarmEventListsView::QueuePendingHandle(const QDateTime& queued, const AlarmEventHandleInfo& info) {
    // The pending list has no mutex, and a QTimer has to be started on its own thread, so call
    // this only on the widget's thread.
    m_listPendingHandle.append(qMakePair(queued, info));
    // The results confirmed meanwhile go with it, in one transaction.
    if (!m_pUpdateDBTimer->isActive()) m_pUpdateDBTimer->start();
}

bool QAlarmEventListsView::WritePendingHandle() {
    // Nothing pending counts as success, so callers need not check first.
    if (m_listPendingHandle.isEmpty()) return true;
    QList<AlarmEventHandleInfo> due;
    // Queue order is kept, so a later result for the same event follows the earlier one.
    for (const auto& pending : m_listPendingHandle) due << pending.second;
    if (!m_pDataManage->BatchHandleAlarmInfoFinished(due)) {
        // Kept for the next write: the next result taken, or the list's end.
        Notify(tr("The handling could not be saved; it is saved again with the next one."));
        return false;
    }
    // Cleared only after the store has accepted the whole batch; clearing earlier would lose
    // results on a refusal.
    m_listPendingHandle.clear();
    return true;
}

// ---- pop-ups --------------------------------------------------------------------

HandleAlarmEventDlg* QAlarmEventListsView::CreateAlarmDlg() {
    auto* dialog = new HandleAlarmEventDlg(this);
    // The queued connection matters for the pop-ups: CloseAlarmDlg is called with m_mutexDlg held,
    // and a result delivered directly from accept() would enter OnHandleFinish and wait for that
    // same mutex.
    connect(dialog, &HandleAlarmEventDlg::SignalHandleFinish, this, &QAlarmEventListsView::OnHandleFinish,
            Qt::QueuedConnection);
    return dialog;
}

// Deletes the dialog, so the caller must null or erase the pointer in m_mapAlarmDlg before
// releasing m_mutexDlg.
void QAlarmEventListsView::CloseAlarmDlg(HandleAlarmEventDlg* dialog) {
    dialog->accept();
    disconnect(dialog, &HandleAlarmEventDlg::SignalHandleFinish, this, &QAlarmEventListsView::OnHandleFinish);
    delete dialog;
}

// Opens or refreshes the pop-up when an alarm comes, and closes it and records the end when it
// goes. Nothing happens unless the scheme asks for a details pop-up for the type. m_mutexDlg is
// held to the end and m_mutexList is taken inside it, so no code may lock them in the opposite
// order.
void QAlarmEventListsView::AutoHandleAlarmEvent(const AlarmEventHandleInfo& info) {
    if (!m_pSchemeManager) return;
    const AlarmEvent& e = info.event;
    AlarmNotify notify;
    if (m_pSchemeManager->GetAlarmNotify(e.typeInfo, notify) != 0 || !notify.detailsPopup) return;
    QMutexLocker lock(&m_mutexDlg);
    const QString key = PopupKey(e.typeInfo);
    if (e.eventState == 1) {
        if (!m_mapAlarmDlg.contains(key)) {
            // Only a new key makes room. With 10 entries, the one with the earliest event time is
            // dropped, leaving 9, and the new one makes 10 again. When a dropped alarm ends later,
            // its key is not found and no end is recorded for it.
            while (m_mapAlarmDlg.size() >= kMaxPopups) {
                // The oldest event goes; the first in key order on a tie.
                auto oldest = m_mapAlarmDlg.begin();
                for (auto it = m_mapAlarmDlg.begin(); it != m_mapAlarmDlg.end(); ++it)
                    if (it->second.event.eventTime < oldest->second.event.eventTime) oldest = it;
                if (oldest->first != nullptr) CloseAlarmDlg(oldest->first);
                m_mapAlarmDlg.erase(oldest);
            }
            m_mapAlarmDlg.insert(key, qMakePair(CreateAlarmDlg(), AlarmEventHandleInfo()));
        }
        auto& entry = m_mapAlarmDlg[key];
        // The pointer is null when OnHandleFinish closed the hidden pop-up but kept the entry.
        if (entry.first == nullptr) entry.first = CreateAlarmDlg();
        // A newer event of the same source and type replaces the record, so the end of the alarm
        // is later written to the newest event only.
        entry.second = info;
        entry.first->InitUpdateRemarks(info, m_strUserName, 2);
        entry.first->show();
        entry.first->raise();
        return;
    }
    // Done before the lookup, so the source is recovered even when no pop-up is kept for it.
    RecoverAlarm(e.typeInfo.sourceId, e.typeInfo.alarmType);
    auto it = m_mapAlarmDlg.find(key);
    if (it == m_mapAlarmDlg.end()) return;
    // The last record known for the pop-up, including any handling done meanwhile. Its deal state
    // is left as it is, so today's counts are not touched here.
    AlarmEventHandleInfo p = it->second;
    const QDateTime now = CurrentDateTime();
    if (HandleAlarmEventDlg::IsRemoveAlarmEvent(p.event.typeInfo.alarmType))
        SetAlarmObjectText(p.event,
                           tr("Auto remove") + QLatin1Char(':') + now.toString(QLatin1String(kTimeFormat)));
    // Also reaches a modal dialog opened by HandleAlarmEventClicked. Slots run directly here must
    // neither lock m_mutexDlg nor change m_mapAlarmDlg, because the iterator is used again below.
    emit SignalUpdateAlarmInfo(p, m_strUserName);
    UpdateShownItem(p);
    QueuePendingHandle(now, p);
    emit SignalConfirmAlarmEvent(p);
    {
        QMutexLocker listLock(&m_mutexList);
        for (AlarmEventHandleInfo& entry : m_listAlarmInfo) {
            if (entry.event.eventId != p.event.eventId) continue;
            entry = p;
            // The page is not refilled here; the flag is set only when the event is still in the
            // list.
            m_bResetPage = true;
        }
    }
    if (HandleAlarmEventDlg* dialog = it->first) {
        // Has to come before CloseAlarmDlg, which deletes the dialog.
        dialog->CloseRecordPlayer();
        CloseAlarmDlg(dialog);
    }
    m_mapAlarmDlg.erase(it);
}

void QAlarmEventListsView::UnInitAlarmEventDlg() {
    QMutexLocker lock(&m_mutexDlg);
    for (auto& entry : m_mapAlarmDlg) {
        // A null pointer marks a pop-up whose dialog was closed earlier while its record was kept.
        if (entry.first == nullptr) continue;
        CloseAlarmDlg(entry.first);
        entry.first = nullptr;
    }
    m_mapAlarmDlg.clear();
}

void QAlarmEventListsView::RemoveAlarm(QString sourceId, int type) { RemoveSourceAlarm(sourceId, type); }

void QAlarmEventListsView::RecoverAlarm(QString sourceId, int type) { RecoverSourceAlarm(sourceId, type); }

}  // namespace Alertdeck
