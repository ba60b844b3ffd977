/*
 * Turns the counts it is handed into a totals ring, a bar per alarm type and a trend chart with a
 * legend. RefreshAlarmInfo is the main entry: it stores the trend maximum, fills the ring and the
 * bars and, when asked, goes on to RefreshSevenDayData, which builds its axes from that stored
 * maximum. The maximum must therefore be set before the trend is drawn. Bars are updated in place
 * where their number allows it, while legend lines are deleted and made anew with each trend.
 */
#include "AlarmCenter/QAlarmHistoricalStatistics/QAlarmEventRealStatistic.h"

#include <QFontMetrics>

#include <algorithm>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/AlarmSkin.h"
#include "AlarmCenter/QAlarmHistoricalStatistics/QAlarmDetailInfo.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/RingDataBar.h"
#include "ui_QAlarmEventRealStatistic.h"

namespace Alertdeck {

namespace {

// As many lines as GetColorByCount has colours of their own.
constexpr int kTrendLines = 5;
constexpr int kTotalsRingSide = 200;
// The margin a ring keeps around its title.
constexpr int kRingTitleMargin = 5;
constexpr int kTrendDays = 7;

QString TypeName(int type) { return AlarmSchemeCommon::GetAlarmNameByType(type, false, 0); }

// The value per tick for a trend maximum.
int AxisStep(int max) {
    // The first bound that is not exceeded decides: a maximum of 30 gives steps of 10, and 120
    // falls under 500 and gives 100.
    const std::pair<int, int> steps[] = {{50, 10},     {100, 20},     {500, 100},    {1000, 200},
                                         {5000, 1000}, {10000, 2000}, {50000, 10000}};
    for (const auto& s : steps)
        if (max <= s.first) return s.second;
    return 20000;
}

}  // namespace

void SetRingTitle(Groundwork::RingDataBar* ring, const QString& title) {
    ring->SetTitle(title);
    ring->setToolTip(title);
    // A click on the ring opens its events: a reader names it by its title.
    ring->setAccessibleName(title);
}

int RingWidthFor(const QFontMetrics& metrics, const QString& title, int least) {
    // The text's advance plus 5 pixels on each side and 2 spare: with a least width of 200, a
    // title of 195 pixels gives 207 and one of 150 gives 200.
    return std::max(least, metrics.horizontalAdvance(title) + 2 * kRingTitleMargin + 2);
}

QAlarmEventRealStatistic::QAlarmEventRealStatistic(QWidget* parent)
    : QWidget(parent), ui(new Ui::QAlarmEventRealStatistic) {
    ui->setupUi(this);
    ui->wgtRingBar->SetNumInRadius(true);
    SetRingTitle(ui->wgtRingBar, tr("Total number of events/processing rate"));
    ui->wgtAlarmHandleRate->SetTitle(tr("Incident processing rate"));
    ui->wgtSevenDayData->SetTitle(tr("Seven-day event trend"));
    connect(ui->wgtRingBar, &Groundwork::RingDataBar::SignalMouseClicked, this,
            &QAlarmEventRealStatistic::SignalRingClicked);
    setObjectName(QStringLiteral("QAlarmEventRealStatistic"));
    ApplyAlarmStyleSheet(this);
    ui->wgtAlarmHandleRate->setStyleSheet(QStringLiteral("QWidget {border: none;}"));
    // The ring's title stays whole: the ring is as wide as the title in the
    // font the sheet gives it.
    ui->wgtRingBar->ensurePolished();
    ui->wgtRingBar->setFixedSize(
        RingWidthFor(ui->wgtRingBar->fontMetrics(), ui->wgtRingBar->Title(), kTotalsRingSide),
        kTotalsRingSide);
}

QAlarmEventRealStatistic::~QAlarmEventRealStatistic() {
    // Done before ui is deleted, since the layout is reached through it.
    for (QWidget* line : m_listLineInfo) {
        ui->LayoutLineInfo->removeWidget(line);
        delete line;
    }
    delete ui;
}

QColor QAlarmEventRealStatistic::GetColorByCount(int index) {
    static const QColor palette[] = {QColor(66, 133, 244), QColor(255, 0, 0), QColor(255, 102, 0),
                                     QColor(0, 255, 0), QColor(147, 112, 219)};
    return index >= 0 && index < 5 ? palette[index] : QColor(160, 32, 240);
}

void QAlarmEventRealStatistic::RefreshAlarmInfo(int trendMax, const AlarmCountMap& counts,
                                                const SevenDayMap& sevenDays, const SortedTypes& sorted,
                                                bool reloadTrend, bool relayout) {
    m_iTrendMax = trendMax;
    int handled = 0;
    int total = 0;
    // Each pair is (unhandled, handled): (3, 7) and (2, 8) give 15 handled of 20.
    for (const QPair<int, int>& c : counts) {
        handled += c.second;
        total += c.first + c.second;
    }
    ui->wgtRingBar->SetData(handled, total, false);

    // The names' column is as wide as the widest name in the chart's font:
    // the bars give way to it.
    ui->wgtAlarmHandleRate->ensurePolished();
    const QFontMetrics metrics = ui->wgtAlarmHandleRate->fontMetrics();
    int labelWidth = 0;
    for (const QPair<int, int>& type : sorted)
        labelWidth = qMax(labelWidth, metrics.horizontalAdvance(TypeName(type.first)));
    // Taken from the top-level window, not from this page, so a resize needs a relayout to bring
    // the other width in.
    const int barWidth = window()->width() < 1500 ? 160 : 400;

    QList<Groundwork::SingleBarParam> bars;
    for (int i = 0; i < sorted.size(); ++i) {
        // A type missing from counts reads as (0, 0) and still gets its bar.
        const QPair<int, int> c = counts.value(sorted.at(i).first);
        Groundwork::SingleBarParam bar;
        bar.name = TypeName(sorted.at(i).first);
        bar.total = c.first + c.second;
        bar.value = c.second;
        bar.valueText = QStringLiteral("%1/%2").arg(bar.value).arg(bar.total);
        bar.index = i + 1;
        bar.order = i + 1;
        bar.flag = 1;
        bar.labelWidth = labelWidth;
        bar.barWidth = barWidth;
        bar.limit = 100;
        bars << bar;
    }
    ui->wgtAlarmHandleRate->SetLayoutSpace(15);
    // Bars are made anew when the caller asks for it or their number changed. An empty list goes
    // this way too, because the loop in the other branch would do nothing for it.
    if (relayout || bars.isEmpty() || bars.size() != m_iBarCount) {
        ui->wgtAlarmHandleRate->AddItems(bars, 0);
        m_iBarCount = bars.size();
    } else {
        for (const Groundwork::SingleBarParam& bar : bars) ui->wgtAlarmHandleRate->SetItemData(bar);
    }
    if (reloadTrend) RefreshSevenDayData(sevenDays);
}

Groundwork::AxisData QAlarmEventRealStatistic::GetAlarmAsixDate() {
    // The raised value is written back to the member. It keeps the axis from shrinking to nothing
    // when all counts are small or zero.
    if (m_iTrendMax <= 29) m_iTrendMax = 30;
    const int step = AxisStep(m_iTrendMax);
    Groundwork::AxisData axis;
    const QDate today = CurrentDateTime().date();
    // Seven days ending yesterday, oldest first: on 10 March the labels run from 3-3 to 3-9. The
    // values in SevenDayMap must follow the same order.
    for (int back = kTrendDays; back >= 1; --back)
        axis.xLabels << today.addDays(-back).toString(QStringLiteral("M-d"));
    axis.xCount = kTrendDays;
    axis.xStep = 1;
    // Whole steps below the maximum plus two, so the axis reaches past it: 30 with step 10 gives
    // 5, and 120 with step 100 gives 3.
    axis.yCount = m_iTrendMax / step + 2;
    axis.yStep = step;
    return axis;
}

void QAlarmEventRealStatistic::RefreshSevenDayData(const SevenDayMap& sevenDays) {
    // The legend belongs to the trend drawn before; without this, its lines would pile up next to
    // the new ones.
    for (QWidget* line : m_listLineInfo) {
        ui->LayoutLineInfo->removeWidget(line);
        delete line;
    }
    m_listLineInfo.clear();
    ui->wgtSevenDayData->SetAxisData(GetAlarmAsixDate());
    auto line = [](const QVector<int>& values, const QColor& colour, int id) {
        Groundwork::TriangleData data;
        data.values = values;
        data.lineColor = colour;
        data.secondColor = QColor();
        data.thirdColor = QColor();
        data.flag = 0;
        data.lineId = id;
        return data;
    };
    if (sevenDays.isEmpty()) {
        // Without data a flat line of seven zeros is drawn, and no legend line is made for it.
        ui->wgtSevenDayData->SetLineData(line(QVector<int>(kTrendDays, 0), QColor(66, 133, 244), 0));
        return;
    }
    int k = 0;
    // A QMap is walked by ascending key, so colours and line numbers follow the alarm type's
    // number and not the size of its counts.
    for (auto it = sevenDays.begin(); it != sevenDays.end() && k < kTrendLines; ++it, ++k) {
        QVector<int> values;
        // Only the counts are passed on; their dates are implied by position, matching the axis
        // labels.
        for (const QPair<QDate, int>& day : it.value()) values << day.second;
        ui->wgtSevenDayData->SetLineData(line(values, GetColorByCount(k), k));
        auto* legend = new QAlarmDetailInfo(this);
        legend->SetAlarmInfo(k, GetColorByCount(k), TypeName(it.key()));
        ui->LayoutLineInfo->insertWidget(k, legend);
        m_listLineInfo << legend;
        // The legend and the chart line were both given k, so hovering over a legend line names
        // the right line to the chart.
        connect(legend, &QAlarmDetailInfo::SignalLineSelect, ui->wgtSevenDayData,
                &Groundwork::TriangleDataBar::OnLineSelect);
    }
}

}  // namespace Alertdeck
