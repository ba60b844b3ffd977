// The alarm centre's real-time event list: the 100 newest events since the
// module started, newest first, shown 18 to a page as picture items, filtered
// by alarm type and device; today's per-type counts for the statistics.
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

#include "Groundwork/AlarmRecords.h"
#include "Groundwork/CustomItemViewWidget.h"

class AlarmEventManager;
class QGraphicsItem;
class QPainter;
class ThreadTimer;

namespace Ui {
class QAlarmEventListsView;
}

namespace Alertdeck {

class AlarmCenterConfig;
class CInterfaceSetManager;
class QAlarmCommon;
class QAlarmEventDataManage;

class QAlarmEventListsView : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmEventListsView(QWidget* parent = nullptr);
    ~QAlarmEventListsView() override;

    // Queries today's counts and sets up the device filter.
    void InitLogic(CInterfaceSetManager* pInterfaceSetManager);
    void DetachComponent() {}

    // Intake while the display refreshes, and while it is stopped.
    void AddAlarmEventInfoItem(const AlarmEvent& event);
    void HandleStopRefreshAlarm(const AlarmEvent& event);
    void RefreshStatusChanged(bool stop);
    void SetSettingVisable(bool visible);
    void GetUnHandleRealAlarmNum();
    void UpdateAlarmShowNum();
    // true when today's counts (both kinds, all types) exceed 79999.
    bool IsAlarmMoreThanMax(const QMap<int, QPair<int, int>>& counts) const;
    // "(id,id,...)" of every device of the client into deviceIds.
    void GetAllDevice(AlarmQueryCondition& cond) const;

    // 0 when the time (seconds since 1970) falls on today's local date.
    int IsCurDateAlarm(int64_t seconds) const;

signals:
    void SignalConfirmAlarmEvent(const AlarmEventHandleInfo_t& tAlarmInfo);
    void SignalAlarmNumberChanged(const QMap<int, QPair<int, int>>& counts, bool fresh, bool first);
    void SignalClearDate();
    void SignalRefreshSevenDayData();
    void SignalAlarmInfoChanged(const QMap<int, QPair<int, int>>& counts);
    void SignalUpdateAlarmInfo(const AlarmEventHandleInfo_t& info, QString user);

protected:
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

protected slots:
    void OnDrawDataItem(QPainter* painter, QGraphicsItem* pGraphicsItem);
    void OnDeviceOkClicked(QSet<QPair<int64_t, int>> listDevice);
    void OnDeviceCancelClicked();
    void OnBtnBatchHandleClick();
    void OnBtnCancelClick();
    void OnBtnSettingClicked();
    void OnScrollValueChanged(int iMininum, int iMaxinum, int iValue);
    void OnCmbAlarmTypeChanged(const QString& strText);
    void OnRemoveDevice(int result, int64_t deviceId);
    void OnUpdateAlarmName(int iAlarmType, QString strName);
    void OnTimerRun();
    void OnClearCurDayDate();
    void OnGetCurDataThreadRun();
    void OnModifyCurDayDate(const QMap<int, QPair<int, int>>& counts);
    void HandleAddAlarmToList(const AlarmEvent_t& tAlarmEvent);
    void AlarmDataConversion(const AlarmEvent_t& tAlarmEvent, AlarmEventHandleInfo_t& tAlarmEventHandleInfo);

protected:
    // Intake and pages.
    void AddAlarmInfoToView(const AlarmEvent& event);
    void AddItems(int start, int count);
    bool IsAllPicLoaded();
    void SetTextItem(QPainter* painter, QGraphicsItem* item, int x, int y, int index, int width,
                     const QString& text, const QString& tip);
    void GetOperatBtnInfo(QVector<CustomItemBtn>& buttons, const AlarmEventHandleInfo& info) const;
    // Filters.
    void InitCmbAlarmType();
    void RefreshAlarmType(const int& type);
    bool FilterAlarmInfo(const AlarmEventHandleInfo& info);
    // Counts.
    void GetCurDayAlarmData(bool first);
    void RefreshAlarmStatisticData();
    void InitThread();
    void UnInitThread();
    void InitGetCurDataThread();
    void UnInitGetCurDataThread();
    // Makes (when there is none) and starts a timer whose signal runs slot
    // on the timer's thread; and stops, ends and deletes one.
    void StartThreadTimer(ThreadTimer*& timer, int periodMs, void (QAlarmEventListsView::*slot)());
    static void EndThreadTimer(ThreadTimer*& timer);

    void InitLayout();
    // Recounts the unhandled entries and reports the count to the store.
    void ReportUnHandleNum();
    // Today's window with every device of the client.
    AlarmQueryCondition TodayCondition() const;
    bool IsWide() const { return width() >= 580; }

    Ui::QAlarmEventListsView* ui;
    QSharedPointer<AlarmEventManager> m_pEventManager;
    QAlarmEventDataManage* m_pDataManage = nullptr;
    QAlarmCommon* m_pAlarmCommon = nullptr;
    bool m_bCheckMode = false;
    QString m_strUserName;
    AlarmCenterConfig* m_pConfigPopup = nullptr;
    QSet<QPair<int64_t, int>> m_setFilterDevice;
    QSet<int> m_setCheckedType;
    QSet<int> m_setAlarmType;
    int m_iPageTimerId = 0;
    ThreadTimer* m_pDateTimer = nullptr;
    ThreadTimer* m_pRecountTimer = nullptr;
    bool m_bResetPage = false;
    QList<AlarmEventHandleInfo> m_listAlarmInfo;
    int m_iPageStart = 0;
    bool m_bAddingItems = false;
    QMap<int, QPair<int, int>> m_mapAlarmNum;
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
};

}  // namespace Alertdeck
