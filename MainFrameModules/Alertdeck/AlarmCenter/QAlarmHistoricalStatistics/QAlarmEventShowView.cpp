/*
 * Keeps today's counts and the seven-day trend and shows them page by page: page 1 is the totals
 * page, and the pages after it hold rings, one per alarm type. New counts enter through
 * OnAlarmNumberChanged, which stores them, sorts the types, works out the page count and then
 * draws with RefreshView; each step reads what the one before left. Only one kind of page exists
 * at a time, so RefreshView removes the other kind first. A click on a ring queries the data
 * manager and passes the result on by signal. The maps are guarded by their own mutexes, held
 * briefly where queries are involved.
 */
#include "AlarmCenter/QAlarmHistoricalStatistics/QAlarmEventShowView.h"

#include <QAccessible>
#include <QMutexLocker>
#include <QPushButton>

#include <algorithm>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/AlarmHostServices.h"
#include "AlarmCenter/AlarmSkin.h"
#include "AlarmCenter/QAlarmEventDateMange/QAlarmEventDataManage.h"
#include "AlarmCenter/QAlarmHistoricalStatistics/QAlarmEventRealStatistic.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/RingDataBar.h"
#include "KBGui/KBFocusRing.h"
#include "KBGui/KBMessageNotify.h"
#include "kbl/DPrintLog.h"
#include "ui_QAlarmEventShowView.h"

namespace Alertdeck {

namespace {

// One figure serves both counting and filling the pages: a ring is 210
// pixels wide, wider where a title needs it, and the rings stand a little
// apart.
constexpr int kRingWidth = 210;
constexpr int kRingHeight = 200;
constexpr int kRingGap = 2;
constexpr int kTrendTypes = 5;
constexpr int kTrendDays = 7;
// The size ShowUnhandled passes when it asks for the list.
constexpr int kFirstPageSize = 18;

QString TypeName(int type) { return AlarmSchemeCommon::GetAlarmNameByType(type, false, 0); }

}  // namespace

// Larger counts come first, and equal counts are ordered by name in the user's locale. Expects
// pairs of (alarm type, count).
bool CmpAlarmFun(const QPair<int, int>& a, const QPair<int, int>& b) {
    if (a.second != b.second) return a.second > b.second;
    return QString::localeAwareCompare(TypeName(a.first), TypeName(b.first)) < 0;
}

QAlarmEventShowView::QAlarmEventShowView(QWidget* parent) : QWidget(parent), ui(new Ui::QAlarmEventShowView) {
    ui->setupUi(this);
    m_pDataManage = new QAlarmEventDataManage(this);
    connect(ui->btnPre, &QPushButton::clicked, this, &QAlarmEventShowView::OnPrev);
    connect(ui->btnNext, &QPushButton::clicked, this, &QAlarmEventShowView::OnNext);
    // Connected within one thread, so emitting SignalOnPage redraws the page before the emit
    // returns. OnPrev and OnNext rely on this when they call TellPage afterwards.
    connect(this, &QAlarmEventShowView::SignalOnPage, this, &QAlarmEventShowView::OnPageChanged);
    setObjectName(QStringLiteral("QAlarmEventShowView"));
    setAttribute(Qt::WA_StyledBackground);
    ApplyAlarmStyleSheet(this);
}

QAlarmEventShowView::~QAlarmEventShowView() {
    // The pages go first, because removing them uses the layout held by ui.
    RemoveTotalsPage();
    ClearRings();
    // Deleting a child object takes it off its parent's list, so QObject's destructor does not
    // delete it again.
    delete m_pDataManage;
    delete ui;
}

QColor QAlarmEventShowView::GetColorByCount(int index) {
    static const QColor palette[] = {QColor(66, 133, 244), QColor(255, 0, 2), QColor(255, 102, 0),
                                     QColor(0, 255, 0), QColor(255, 255, 0)};
    return index >= 0 && index < 5 ? palette[index] : QColor(160, 32, 240);
}

void QAlarmEventShowView::GetAllDevice(AlarmQueryCondition& stuCond) const {
    // The qualified name picks the namespace's function; unqualified, the call would find this
    // member instead.
    Alertdeck::GetAllDevice(stuCond);
}

// Covers one local day in seconds since the epoch, from 00:00:00 to 23:59:59. Only the device ids
// are taken over from devices; its times and other fields are not.
AlarmQueryCondition QAlarmEventShowView::DayCondition(const AlarmQueryCondition& devices, const QDate& day) {
    AlarmQueryCondition cond;
    cond.deviceIds = devices.deviceIds;
    cond.startTime = QDateTime(day, QTime(0, 0, 0)).toSecsSinceEpoch();
    cond.endTime = QDateTime(day, QTime(23, 59, 59)).toSecsSinceEpoch();
    return cond;
}

// The widest title of all types counts, not just of those on the current page, so every page has
// the same ring width and holds the same number of rings.
int QAlarmEventShowView::RingWidth() const {
    int width = kRingWidth;
    for (const QPair<int, int>& type : m_vecSortedTypes)
        width = RingWidthFor(fontMetrics(), TypeName(type.first), width);
    return width;
}

int QAlarmEventShowView::RingsPerPage() const {
    // At 210 pixels a ring takes 212 with its gap, so a view of 1060 holds 5. At least 1 is
    // returned, which keeps the division in UpdatePageCount valid for a very narrow view.
    return qMax(1, ui->wgtShowView->width() / (RingWidth() + kRingGap));
}

void QAlarmEventShowView::UpdatePageCount() {
    const int types = m_vecSortedTypes.size();
    const int perPage = RingsPerPage();
    // Ring pages rounded up, plus the totals page: 12 types at 5 per page give 2 + 1 + 1 = 4.
    // Without types only page 1 is left.
    m_iPageCount = types / perPage + (types % perPage != 0 ? 1 : 0) + 1;
    // Fewer types or a wider view can remove the page being shown; the last one then takes its
    // place.
    if (m_iCurPage > m_iPageCount) m_iCurPage = m_iPageCount;
    UpdateButtons();
}

void QAlarmEventShowView::UpdateButtons() {
    ui->btnPre->setEnabled(m_iCurPage > 1);
    ui->btnNext->setEnabled(m_iCurPage < m_iPageCount);
}

void QAlarmEventShowView::SortAlarmTypes() {
    m_vecSortedTypes.clear();
    {
        // Locked only while the counts are copied; the sort, which looks up names, runs on the
        // copy.
        QMutexLocker lock(&m_mutexNum);
        for (auto it = m_mapAlarmNum.begin(); it != m_mapAlarmNum.end(); ++it)
            m_vecSortedTypes.append(qMakePair(it.key(), it.value().first + it.value().second));
    }
    std::sort(m_vecSortedTypes.begin(), m_vecSortedTypes.end(), CmpAlarmFun);
}

void QAlarmEventShowView::RemoveTotalsPage() {
    if (m_pRealStatistic == nullptr) return;
    ui->layoutAlarmDate->removeWidget(m_pRealStatistic);
    delete m_pRealStatistic;
    // The null pointer tells RefreshView to make the page again and PageStops to pass it over.
    m_pRealStatistic = nullptr;
}

void QAlarmEventShowView::ClearRings() {
    for (const QPair<Groundwork::RingDataBar*, int>& slot : m_mapRing) {
        ui->layoutAlarmDate->removeWidget(slot.first);
        delete slot.first;
    }
    m_mapRing.clear();
}

void QAlarmEventShowView::RefreshView(bool reloadTrend, bool relayout) {
    // Locks are taken in the order view, counts, seven days. Code that calls this must not hold
    // the counts lock, as OnAlarmNumberChanged shows by releasing it first.
    QMutexLocker lock(&m_mutexView);
    QHBoxLayout* layout = ui->layoutAlarmDate;
    if (m_iCurPage <= 1) {
        // Rings are shown only on the pages after the first.
        ClearRings();
        if (m_pRealStatistic == nullptr) {
            m_pRealStatistic = new QAlarmEventRealStatistic(this);
            connect(m_pRealStatistic, &QAlarmEventRealStatistic::SignalRingClicked, this,
                    &QAlarmEventShowView::OnRingClicked);
            // Placed after the layout's first item, or at the front when the layout is empty.
            layout->insertWidget(qMin(1, layout->count()), m_pRealStatistic);
        }
        QMutexLocker counts(&m_mutexNum);
        QMutexLocker days(&m_mutexSevenDay);
        m_pRealStatistic->RefreshAlarmInfo(m_iTrendMax, m_mapAlarmNum, m_mapSevenDay, m_vecSortedTypes,
                                           reloadTrend, relayout);
        OrderTabStops();
        return;
    }
    RemoveTotalsPage();
    const int perPage = RingsPerPage();
    const int ringWidth = RingWidth();
    // Page 2 starts at type 0; with 5 rings per page, page 3 starts at type 5.
    const int first = (m_iCurPage - 2) * perPage;
    for (int i = first; i < first + perPage && i < m_vecSortedTypes.size(); ++i) {
        const int type = m_vecSortedTypes.at(i).first;
        // Counted from 1, it is both the ring's key in m_mapRing and its place in the layout,
        // after the first item.
        const int slot = i - first + 1;
        QPair<int, int> count;
        {
            QMutexLocker counts(&m_mutexNum);
            count = m_mapAlarmNum.value(type);
        }
        // The first three colours take turns over the whole sorted list, not per page: with 5
        // rings per page, page 3 opens with the third colour.
        const QColor colour = GetColorByCount(i % 3);
        auto it = m_mapRing.find(slot);
        if (it == m_mapRing.end()) {
            auto* ring = new Groundwork::RingDataBar(this);
            ring->setFixedSize(ringWidth, kRingHeight);
            ring->SetData(count.second, count.first + count.second, false);
            SetRingTitle(ring, TypeName(type));
            ring->SetShadowColor(colour);
            ring->SetTextColor(colour);
            ring->SetExpand(true);
            ring->SetExpandTitle(tr("Handled"), tr("Unhandled"));
            layout->insertWidget(qMin(slot, layout->count()), ring);
            m_mapRing.insert(slot, qMakePair(ring, type));
            // Connected only when the ring is made; connecting again on each refresh would report
            // one click several times.
            connect(ring, &Groundwork::RingDataBar::SignalMouseClicked, this,
                    &QAlarmEventShowView::OnSignalAlarmRingClicked);
            continue;
        }
        Groundwork::RingDataBar* ring = it->first;
        ring->setFixedSize(ringWidth, kRingHeight);
        ring->SetShadowColor(colour);
        ring->SetTextColor(colour);
        ring->SetData(count.second, count.first + count.second, false);
        SetRingTitle(ring, TypeName(type));
        // A ring kept in its slot may now show another type, and OnSignalAlarmRingClicked reads
        // the type from here.
        it->second = type;
    }
    OrderTabStops();
}

QList<QWidget*> QAlarmEventShowView::PageStops() const {
    QList<QWidget*> stops;
    if (m_pRealStatistic != nullptr) {
        // Only children that the Tab key can reach count; a widget that takes focus by click alone
        // is left out.
        for (QWidget* child : m_pRealStatistic->findChildren<QWidget*>())
            if (child->focusPolicy() & Qt::TabFocus) stops << child;
    }
    for (const QPair<Groundwork::RingDataBar*, int>& slot : m_mapRing) stops << slot.first;
    return stops;
}

// Chains the previous button, the page's stops and the next button. Widgets made later join the
// end of Qt's focus chain, so the order is set again after each refresh.
void QAlarmEventShowView::OrderTabStops() {
    QWidget* previous = ui->btnPre;
    for (QWidget* stop : PageStops()) {
        KBGUI::PlaceInTabOrder(previous, {stop});
        previous = stop;
    }
    KBGUI::PlaceInTabOrder(previous, {ui->btnNext});
}

void QAlarmEventShowView::TellPage() const {
    QStringList shown;
    for (QWidget* stop : PageStops()) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(stop);
        if (read == nullptr) continue;
        const QString value = read->text(QAccessible::Value);
        // A stop is read as its name followed by its value, or as the name alone when it has no
        // value; the stops are joined by semicolons.
        shown << (value.isEmpty() ? read->text(QAccessible::Name)
                                  : read->text(QAccessible::Name) + QStringLiteral(" ") + value);
    }
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->Announce(
        tr("Page %1 of %2: %3").arg(m_iCurPage).arg(m_iPageCount).arg(shown.join(QStringLiteral("; "))));
}

void QAlarmEventShowView::OnAlarmNumberChanged(const QMap<int, QPair<int, int>>& counts, bool reloadTrend,
                                               bool firstPage) {
    {
        QMutexLocker lock(&m_mutexNum);
        m_mapAlarmNum = counts;
    }
    if (firstPage) m_iCurPage = 1;
    // The old page is dropped and the trend fetched before RefreshView, which then builds the page
    // from the new data.
    if (reloadTrend) {
        RemoveTotalsPage();
        ClearRings();
        GetSevenDayAlarmData();
    }
    SortAlarmTypes();
    UpdatePageCount();
    RefreshView(reloadTrend, false);
}

void QAlarmEventShowView::GetSevenDayAlarmData() {
    m_iTrendMax = 0;
    {
        QMutexLocker lock(&m_mutexSevenDay);
        m_mapSevenDay.clear();
    }
    // An empty store has no trend: the list of every device of the site is
    // not even made. Else it is made once for all the queries.
    if (m_pDataManage->LastEventId() <= 0) return;
    AlarmQueryCondition devices;
    GetAllDevice(devices);
    const QDate today = CurrentDateTime().date();
    AlarmQueryCondition period = DayCondition(devices, today.addDays(-kTrendDays));
    // The period runs from the start of the day seven days ago to the end of yesterday; today is
    // left out.
    period.endTime = DayCondition(devices, today.addDays(-1)).endTime;
    QVector<QPair<int, int>> types;
    m_pDataManage->QuerySevenDaysOfData(period, types);
    // This one query over the whole period picks the five busiest types. Only those are then
    // queried day by day, at most 5 * 7 = 35 times.
    std::sort(types.begin(), types.end(), CmpAlarmFun);
    for (int i = 0; i < types.size() && i < kTrendTypes; ++i) {
        const int type = types.at(i).first;
        for (int offset = -kTrendDays; offset <= -1; ++offset) {
            const QDate day = today.addDays(offset);
            int count = 0;
            m_pDataManage->QueryAlarmTodayTotalNum(DayCondition(devices, day), type, count);
            m_iTrendMax = qMax(m_iTrendMax, count);
            // Locked for the append alone, so the lock is not held during a query. A day with a
            // count of 0 is appended too, which gives each type its seven values, oldest first.
            QMutexLocker lock(&m_mutexSevenDay);
            m_mapSevenDay[type].append(qMakePair(day, count));
        }
    }
}

void QAlarmEventShowView::OnRefreshSevenDayAlarmData() {
    GetSevenDayAlarmData();
    SevenDayMap days;
    {
        QMutexLocker lock(&m_mutexSevenDay);
        days = m_mapSevenDay;
    }
    if (days.isEmpty()) return;
    // The chart exists only on page 1. On other pages the data waits in m_mapSevenDay until that
    // page is built again.
    if (m_pRealStatistic != nullptr && m_iCurPage <= 1) m_pRealStatistic->RefreshSevenDayData(days);
}

void QAlarmEventShowView::ShowUnhandled(int alarmType) {
    const AlarmQueryCondition cond = TodayCondition();
    QList<AlarmEventHandleInfo> list;
    m_pDataManage->QueryAlarmCurDayDate(cond, 16, list, 0, kFirstPageSize, alarmType);
    int count = 0;
    // The list is asked for with a limited size, so the full number comes from a second query with
    // the same condition and type.
    m_pDataManage->QueryAlarmDateNum(cond, 16, count, alarmType);
    kbl::DPrintLog::instance()->Log("AlarmCenter/QAlarmHistoricalStatistics/QAlarmEventShowView", __LINE__,
                                    "OnSignalAlarmRingClicked", "", 4, "ialarmNum[%d]", count);
    emit SignalAlarmShow(alarmType, list, count);
}

void QAlarmEventShowView::OnSignalAlarmRingClicked(Groundwork::RingAreaType_e /*area*/) {
    for (const QPair<Groundwork::RingDataBar*, int>& slot : m_mapRing) {
        // The type is looked up at the click rather than bound when connecting, since a refresh
        // can give the ring another type.
        if (slot.first != sender()) continue;
        ShowUnhandled(slot.second);
        return;
    }
}

// The totals ring stands for no single type, so -1 is passed in place of one.
void QAlarmEventShowView::OnRingClicked(Groundwork::RingAreaType_e /*area*/) { ShowUnhandled(-1); }

void QAlarmEventShowView::OnPrev() {
    if (m_iCurPage <= 1) return;
    --m_iCurPage;
    // The buttons follow the new page before the signal goes out, so listeners find them up to
    // date.
    UpdateButtons();
    emit SignalOnPage(m_iCurPage);
    TellPage();
}

void QAlarmEventShowView::OnNext() {
    if (m_iCurPage >= m_iPageCount) return;
    ++m_iCurPage;
    UpdateButtons();
    emit SignalOnPage(m_iCurPage);
    TellPage();
}

void QAlarmEventShowView::OnPageChanged(int iPage) {
    m_iCurPage = iPage;
    RemoveTotalsPage();
    ClearRings();
    // The totals page was just deleted, so its trend must be filled again from the stored data; no
    // query is made.
    RefreshView(true, false);
}

void QAlarmEventShowView::resizeEvent(QResizeEvent* event) {
    // Nothing is drawn before the first counts.
    if (m_iPageCount > 0) {
        UpdatePageCount();
        // The number of rings per page may have changed, so the rings are made anew; page 1 is
        // kept and told to lay out its bars again.
        if (m_iCurPage > 1) ClearRings();
        RefreshView(false, true);
    }
    QWidget::resizeEvent(event);
}

void QAlarmEventShowView::OnUpdateAlarmName(int /*iAlarmType*/, QString /*strName*/) {
    // Names are looked up while drawing, so a redraw is enough and the arguments are not needed.
    RefreshView(true, false);
}

}  // namespace Alertdeck
