// The alarm centre's real-time event list: the 100 newest events since the
// module started, newest first, shown 18 to a page as picture items (a reader
// reads them, and the keys go through them, as one list), filtered by alarm
// type and device; today's per-type counts for the statistics; the
// handling of events singly, in batches and in pop-ups, and the write of the
// results to the event store.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <cstdint>

#include "AlarmCenter/QAlarmEventShowView/AlarmItemDrawing.h"
#include "AlarmCenter/QAlarmEventShowView/DeviceChoice.h"
#include "Groundwork/AlarmRecords.h"
#include "Groundwork/CustomItemViewWidget.h"

class AlarmEventManager;
class AlarmSchemeManager;
class QFontMetrics;
class QGraphicsItem;
class QPainter;
class QTimer;
class ThreadTimer;

namespace Ui {
class QAlarmEventListsView;
}

namespace Alertdeck {

class AlarmCenterConfig;
class CInterfaceSetManager;
class HandleAlarmEventDlg;
class QAlarmCommon;
class QAlarmEventDataManage;

class QAlarmEventListsView : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmEventListsView(QWidget* parent = nullptr);
    // Takes the results still on their way and writes every result not yet
    // stored before the list goes.
    ~QAlarmEventListsView() override;

    // Queries today's counts and sets up the device filter.
    void InitLogic(CInterfaceSetManager* pInterfaceSetManager);
    void DetachComponent() {}

    // Intake while the display refreshes, and while it is stopped.
    void AddAlarmEventInfoItem(const AlarmEvent& event);
    void HandleStopRefreshAlarm(const AlarmEvent& event);
    void RefreshStatusChanged(bool stop);
    // Shows or hides the list's settings button (shown while the live view
    // is folded away); the list's least width follows at once.
    void SetSettingVisable(bool visible);
    void GetUnHandleRealAlarmNum();
    void UpdateAlarmShowNum();
    // true when today's counts (both kinds, all types) exceed 79999.
    bool IsAlarmMoreThanMax(const QMap<int, QPair<int, int>>& counts) const;
    // "(id,id,...)" of every device of the client into deviceIds.
    void GetAllDevice(AlarmQueryCondition& cond) const;

    // 0 when the time (seconds since 1970) falls on today's local date.
    int IsCurDateAlarm(int64_t seconds) const;

public slots:
    // The live view's confirm request: the handling dialog for that event.
    void OnConfirmAlarmEventMsg(const AlarmEventHandleInfo_t& stuHandleInfo);
    // Results the unhandled-event list has stored already.
    void OnAlarmStatusChanged(const QList<AlarmEventHandleInfo_t>& infos);

signals:
    void SignalConfirmAlarmEvent(const AlarmEventHandleInfo_t& tAlarmInfo);
    void SignalAlarmNumberChanged(const QMap<int, QPair<int, int>>& counts, bool fresh, bool first);
    void SignalClearDate();
    void SignalRefreshSevenDayData();
    // countedUpTo: the row id of the newest event the counts hold; read: the
    // reading of the counts that the recount started from.
    void SignalAlarmInfoChanged(const QMap<int, QPair<int, int>>& counts, qint64 countedUpTo, quint64 read);
    void SignalUpdateAlarmInfo(const AlarmEventHandleInfo_t& info, QString user);

protected:
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

protected slots:
    void OnDrawDataItem(QPainter* painter, QGraphicsItem* pGraphicsItem);
    void OnDeviceOkClicked(Alertdeck::DeviceChoice listDevice);
    void OnDeviceCancelClicked();
    void OnBtnBatchHandleClick();
    void OnBtnCancelClick();
    void OnBtnSettingClicked();
    void OnScrollValueChanged(int iMininum, int iMaxinum, int iValue);
    // A key went to an entry not on the page: its page, the entry current.
    void OnRowWanted(int row);
    void OnCmbAlarmTypeChanged(const QString& strText);
    // The device's events leave the list at once; the counts and the page
    // follow once per turn of removals (TakeRemovals).
    void OnRemoveDevice(int result, int64_t deviceId);
    void TakeRemovals();
    void OnUpdateAlarmName(int iAlarmType, QString strName);
    void OnTimerRun();
    void OnClearCurDayDate();
    void OnGetCurDataThreadRun();
    void OnModifyCurDayDate(const QMap<int, QPair<int, int>>& counts, qint64 countedUpTo, quint64 read);
    void HandleAddAlarmToList(const AlarmEvent_t& tAlarmEvent);
    void AlarmDataConversion(const AlarmEvent_t& tAlarmEvent, AlarmEventHandleInfo_t& tAlarmEventHandleInfo);
    // Handling.
    void OnBtnClick(int iBtnIndex, const QVariant& varDate);
    void OnDoubleClick(const QVariant& varDate);
    void OnBtnHandleClick();
    void OnCheckAll();
    void OnChkAllStateChanged(int iState);
    void OnItemCheckStateChanged(const AlarmEventHandleInfo_t& stuAlarmEventHandleInfo);
    void OnHandleFinish(const AlarmEventHandleInfo_t& tAlarmInfo, bool bHandled, bool bRemoveAlarm);
    void OnBatchHandleFinish(const QList<AlarmEventHandleInfo_t>& tAlarmInfo);
    // On a pool thread, behind the wait dialog.
    void BatchHandleFinish(const QList<AlarmEventHandleInfo_t>& tAlarmInfo);
    void OnUpdateAlarmDB();

protected:
    // Intake and pages.
    void AddAlarmInfoToView(const AlarmEvent& event);
    void AddItems(int start, int count);
    // What a reader reads for the row-th entry the filters pass.
    QString RowReading(int row);
    // What the items show beside their texts, a reader's reading too.
    AlarmItemTextPlaces ReadingPlaces() const;
    // Today's unhandled events, of every type.
    int TodaysUnhandled();
    // Tells a screen reader, without moving the keyboard, of the events the
    // list has shown since it last told: alarms that came ("New alarm:
    // Camera 1, Motion Detection/Occur", or "3 new alarms"), then alarms
    // that ended ("Event Disappear: Camera 1, Motion Detection", or "Event
    // Disappear: 2 alarms"); at most once per newAlarmsToldMs (ListPeriods),
    // those that come meanwhile told together after it.
    void TellNewAlarms();
    bool IsAllPicLoaded();
    void GetOperatBtnInfo(QVector<CustomItemBtn>& buttons, const AlarmEventHandleInfo& info) const;
    // Filters.
    void InitCmbAlarmType();
    void RefreshAlarmType(const int& type);
    bool FilterAlarmInfo(const AlarmEventHandleInfo& info);
    // Counts.
    void GetCurDayAlarmData(bool first);
    // Today's counts from the store, of the events stored up to the row id
    // it gives: an event the list takes later counts only when it is newer.
    // Virtual for the tests, which change the counts while a recount reads.
    virtual qint64 ReadTodayCounts(QMap<int, QPair<int, int>>& counts) const;
    // An event taken that is of today and stored (its row id) and not yet in
    // the counts; under m_mutexNum.
    void CountNewEvent(const AlarmEvent& event);
    void RefreshAlarmStatisticData();
    void InitThread();
    void UnInitThread();
    void InitGetCurDataThread();
    void UnInitGetCurDataThread();
    // Makes (when there is none) and starts a timer whose signal runs slot
    // on the timer's thread; and stops, ends and deletes one.
    void StartThreadTimer(ThreadTimer*& timer, int periodMs, void (QAlarmEventListsView::*slot)());
    static void EndThreadTimer(ThreadTimer*& timer);

    // Handling (one event in a modal dialog, a batch, the results).
    void HandleAlarmEventClicked(const AlarmEventHandleInfo& info);
    // The shown items whose entry is not handled.
    QList<QGraphicsItem*> GetUnHandleItem() const;
    QGraphicsItem* FindShownItem(int eventId) const;
    // The shown item of the record's event takes the record.
    void UpdateShownItem(const AlarmEventHandleInfo& info);
    // The running counts of a handled result of today's.
    void CountHandledResult(const AlarmEventHandleInfo& info);
    // Queues a result for the store and starts the write, which takes every
    // result queued until it runs in one transaction.
    void QueuePendingHandle(const QDateTime& queued, const AlarmEventHandleInfo& info);
    // Writes every pending result; false (told to the user, the results kept
    // for the next write) when the store refused them.
    bool WritePendingHandle();
    // Pop-ups.
    void AutoHandleAlarmEvent(const AlarmEventHandleInfo& info);
    void UnInitAlarmEventDlg();
    void RemoveAlarm(QString sourceId, int type);
    void RecoverAlarm(QString sourceId, int type);
    HandleAlarmEventDlg* CreateAlarmDlg();
    // Accepts, disconnects and deletes a pop-up dialog.
    void CloseAlarmDlg(HandleAlarmEventDlg* dialog);
    static QString PopupKey(const AlarmTypeInfo& typeInfo);

    void InitLayout();
    // Recounts the unhandled entries and reports the count to the store.
    void ReportUnHandleNum();
    bool IsWide() const { return width() >= 580; }
    // Where an item's handle button begins, where its "Handled" is centred
    // once the event is handled, and where either begins.
    int HandleButtonX() const;
    int HandledCentre() const;
    int RightColumnX(const QFontMetrics& metrics, bool unhandled) const;
    // Drawing an item: a picture written after its event arrived; the
    // background, picture and texts; the handle button, or "Handled" once the
    // event is handled.
    void TakeLatePicture(QGraphicsItem* item, AlarmEventHandleInfo& info);
    void DrawItemBody(QPainter* painter, QGraphicsItem* item, const AlarmEventHandleInfo& info,
                      const QRect& itemRect, int x0);
    void PlaceHandleButton(QPainter* painter, QGraphicsItem* item,
                           const QList<Groundwork::CustomItemBtnItem*>& buttons, bool unhandled);

    Ui::QAlarmEventListsView* ui;
    QSharedPointer<AlarmEventManager> m_pEventManager;
    QAlarmEventDataManage* m_pDataManage = nullptr;
    QAlarmCommon* m_pAlarmCommon = nullptr;
    bool m_bCheckMode = false;
    QString m_strUserName;
    AlarmCenterConfig* m_pConfigPopup = nullptr;
    DeviceChoice m_setFilterDevice;
    QSet<int> m_setCheckedType;
    QSet<int> m_setAlarmType;
    int m_iPageTimerId = 0;
    ThreadTimer* m_pDateTimer = nullptr;
    ThreadTimer* m_pRecountTimer = nullptr;
    bool m_bResetPage = false;
    // Devices removed whose counts and page were not read again yet.
    bool m_bRemovalsUntaken = false;
    bool m_bRemovalsPosted = false;
    QList<AlarmEventHandleInfo> m_listAlarmInfo;
    int m_iPageStart = 0;
    bool m_bAddingItems = false;
    QMap<int, QPair<int, int>> m_mapAlarmNum;
    // The counts follow the store: they hold every stored event of today up
    // to this row id, and the events are taken in the order they were
    // stored. One the counts read from the store already is not counted
    // again when it is taken (it was stored, and read, while its delivery
    // waited), and one the store refused (row id 0) is not counted at all.
    qint64 m_countedUpTo = 0;
    // Which reading of the counts they are: each read from the store, and
    // each recount taken, makes a new one. A recount that started from an
    // earlier one is stale whatever row ids it read up to: a removed
    // device's events or another day's leave the newest row id as it was.
    quint64 m_countsRead = 0;
    // The events counted as they were taken on a busy day, (row id, type),
    // while a recount may be reading the store: those it read too early
    // for are added to its counts.
    QVector<QPair<qint64, int>> m_countedSinceRead;
    bool m_bNumChanged = false;
    QMutex m_mutexList;
    QMutex m_mutexNum;
    int m_iUnHandleNum = 0;
    bool m_bStopRefresh = false;
    QString m_strCurDate;
    QColor m_clrItemBg;
    QColor m_clrHoverFrame;
    QColor m_clrPicBg;
    QColor m_clrText;
    QColor m_clrDetailText;
    QColor m_clrTypeText;
    QColor m_clrTypeBg;
    QSharedPointer<AlarmSchemeManager> m_pSchemeManager;
    QMap<QString, QPair<HandleAlarmEventDlg*, AlarmEventHandleInfo>> m_mapAlarmDlg;
    QMutex m_mutexDlg;
    QTimer* m_pUpdateDBTimer = nullptr;
    // The events taken while the display refreshes that the filters pass,
    // not yet told a reader, and the last of them: alarms that came, and
    // alarms that ended (state 2); when they were told last
    // (CurrentDateTime, ms), and the telling put off until then.
    int m_iNewAlarms = 0;
    AlarmEventHandleInfo m_newAlarm;
    int m_iEndedAlarms = 0;
    AlarmEventHandleInfo m_endedAlarm;
    qint64 m_newAlarmsToldAt = 0;
    bool m_bNewAlarmsTold = false;
    QTimer* m_pNewAlarmsTimer = nullptr;
    QList<QPair<QDateTime, AlarmEventHandleInfo>> m_listPendingHandle;
    // The store took the last batch (set on the pool thread, read after the
    // wait dialog closed).
    bool m_bBatchStored = false;
};

}  // namespace Alertdeck
