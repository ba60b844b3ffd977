// The statistics strip of the alarm centre: page 1 is today's totals with
// the seven-day trend, every further page one ring per alarm type, sorted by
// count; "previous" and "next" buttons beside the pages. A click on a ring
// hands today's unhandled events of its type to the main window.
#pragma once

#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QWidget>

#include "AlarmCenter/QAlarmHistoricalStatistics/AlarmStatisticTypes.h"
#include "Groundwork/AlarmRecords.h"
#include "Groundwork/DataBarCommon.h"

namespace Groundwork {
class RingDataBar;
}

namespace Ui {
class QAlarmEventShowView;
}

namespace Alertdeck {

class QAlarmEventDataManage;
class QAlarmEventRealStatistic;

class QAlarmEventShowView : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmEventShowView(QWidget* parent = nullptr);
    ~QAlarmEventShowView() override;

    // The ring palette of this view: index 0 to 4, anything else the fallback.
    static QColor GetColorByCount(int index);

signals:
    void SignalOnPage(int iPage);
    void SignalAlarmShow(int iAlarmType, QList<AlarmEventHandleInfo_t>& list, int iAlarmNum);

public slots:
    void OnPageChanged(int iPage);
    void OnPrev();
    void OnNext();
    void OnSignalAlarmRingClicked(Groundwork::RingAreaType_e area);
    void GetAllDevice(AlarmQueryCondition& stuCond) const;
    void OnRingClicked(Groundwork::RingAreaType_e area);
    void OnAlarmNumberChanged(const QMap<int, QPair<int, int>>& counts, bool reloadTrend, bool firstPage);
    void OnRefreshSevenDayAlarmData();
    void OnUpdateAlarmName(int iAlarmType, QString strName);

protected:
    void resizeEvent(QResizeEvent* event) override;

    // A type's ring: 210 wide, or as wide as the widest type's name needs.
    int RingWidth() const;
    // Rings per page: the strip's width over a ring and its gap, at least 1.
    int RingsPerPage() const;
    // The page count from the types and the width; the current page is
    // clamped to it and the buttons follow.
    void UpdatePageCount();
    void UpdateButtons();
    void SortAlarmTypes();
    void GetSevenDayAlarmData();
    void RefreshView(bool reloadTrend, bool relayout);
    void RemoveTotalsPage();
    void ClearRings();
    // The page's controls that Tab stops at (its rings), in their order.
    QList<QWidget*> PageStops() const;
    // Tab goes from "previous" through the page's rings to "next", as they
    // are shown (the rings are made after the rest of the window).
    void OrderTabStops();
    // A screen reader hears the page a press of "previous" or "next" shows,
    // each ring by its name and value, the keyboard staying on the button.
    void TellPage() const;
    // Today's unhandled events of the type (-1 all) to the main window.
    void ShowUnhandled(int alarmType);
    // A day's condition over the devices of a condition.
    static AlarmQueryCondition DayCondition(const AlarmQueryCondition& devices, const QDate& day);

    Ui::QAlarmEventShowView* ui;
    QAlarmEventDataManage* m_pDataManage = nullptr;
    AlarmCountMap m_mapAlarmNum;
    SevenDayMap m_mapSevenDay;
    SortedTypes m_vecSortedTypes;
    QMap<int, QPair<Groundwork::RingDataBar*, int>> m_mapRing;
    int m_iTrendMax = 0;
    int m_iCurPage = 1;
    int m_iPageCount = 0;
    QAlarmEventRealStatistic* m_pRealStatistic = nullptr;
    QMutex m_mutexNum;
    QMutex m_mutexSevenDay;
    QMutex m_mutexView;
};

// Larger totals first; equal totals by their display names as the locale
// compares them.
bool CmpAlarmFun(const QPair<int, int>& a, const QPair<int, int>& b);

}  // namespace Alertdeck
