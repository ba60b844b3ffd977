// Page 1 of the statistics strip: a ring with today's total and the share
// handled, one bar per alarm type, and the seven-day trend of up to five
// types with its legend. It draws what the strip hands it and queries nothing.
#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include "AlarmCenter/QAlarmHistoricalStatistics/AlarmStatisticTypes.h"
#include "Groundwork/DataBarCommon.h"

class QFontMetrics;

namespace Groundwork {
class RingDataBar;
}

namespace Ui {
class QAlarmEventRealStatistic;
}

namespace Alertdeck {

// A ring elides a title wider than itself: its tool tip holds the title whole.
void SetRingTitle(Groundwork::RingDataBar* ring, const QString& title);
// The width of a ring that shows its title whole in that font, at least
// least: the ring keeps a margin around its title.
int RingWidthFor(const QFontMetrics& metrics, const QString& title, int least);

class QAlarmEventRealStatistic : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmEventRealStatistic(QWidget* parent = nullptr);
    ~QAlarmEventRealStatistic() override;

    void RefreshAlarmInfo(int trendMax, const AlarmCountMap& counts, const SevenDayMap& sevenDays,
                          const SortedTypes& sorted, bool reloadTrend, bool relayout);
    void RefreshSevenDayData(const SevenDayMap& sevenDays);

    // The axes of the trend for the trend maximum held (raised to 30 first).
    Groundwork::AxisData GetAlarmAsixDate();
    // The page's line colours: index 0 to 4, anything else the fallback.
    static QColor GetColorByCount(int index);

signals:
    void SignalRingClicked(Groundwork::RingAreaType_e area);

protected:
    Ui::QAlarmEventRealStatistic* ui;
    int m_iTrendMax = 0;
    int m_iBarCount = 0;
    QList<QWidget*> m_listLineInfo;
};

}  // namespace Alertdeck
