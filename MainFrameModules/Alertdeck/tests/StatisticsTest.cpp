// The statistics strip: rings per page by width, the type order, the trend
// of the five largest types over the seven days before today, the ring
// clicks, the totals page's bars, axes and empty trend, and the legend line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <tuple>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/QAlarmHistoricalStatistics/QAlarmDetailInfo.h"
#include "AlarmCenter/QAlarmHistoricalStatistics/QAlarmEventRealStatistic.h"
#include "AlarmCenter/QAlarmHistoricalStatistics/QAlarmEventShowView.h"
#include "AlertdeckFixture.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/GraphDataBar.h"
#include "KBGui/Testing.h"
#include "Groundwork/RingDataBar.h"
#include "Groundwork/TriangleDataBar.h"

namespace {

using AlertdeckTest::Event;
using Counts = QMap<int, QPair<int, int>>;

using AlertdeckTest::kNoon;

// Opens the view's protected paging state to the tests. The maps and lists come back as copies, so
// a value read before a refresh keeps what it held then.
class ShowViewProbe : public Alertdeck::QAlarmEventShowView {
public:
    int Page() const { return m_iCurPage; }
    int Pages() const { return m_iPageCount; }
    int TrendMax() const { return m_iTrendMax; }
    Alertdeck::SevenDayMap SevenDays() const { return m_mapSevenDay; }
    Alertdeck::SortedTypes Sorted() const { return m_vecSortedTypes; }
    Alertdeck::QAlarmEventRealStatistic* Totals() const { return m_pRealStatistic; }
    // The types the rings of the current page show, in slot order.
    QList<int> RingTypes() const {
        // The map holds a ring and its type for each slot. Slots count from 1, while the returned
        // list counts from 0.
        QList<int> types;
        for (const auto& slot : m_mapRing) types << slot.second;
        return types;
    }
    // A slot without a ring gives a null pointer, since value() falls back to a default pair.
    // Check RingTypes() first when the number of rings is in doubt.
    Groundwork::RingDataBar* Ring(int slot) const { return m_mapRing.value(slot).first; }
    // Fixes the strip itself and makes the window 50 pixels wider to leave room around it. The
    // events are then run so that the new width has reached the view before a test reads its page
    // count. The tests call show() first, because Qt holds back resize events for a hidden widget.
    void SetStripWidth(int width) {
        findChild<QWidget*>("wgtShowView")->setFixedWidth(width);
        resize(width + 50, 200);
        QCoreApplication::processEvents();
    }
    // Calls the slot directly, so it pages even without focus or an active window. The test of
    // what a reader is told presses the real buttons instead.
    void Next() { OnNext(); }
    void Prev() { OnPrev(); }
};

// Runs the tests against a clock set to kNoon, so "today" is 1 June 2026 and the seven days before
// it are 25 to 31 May. Expected dates and axis labels below depend on that day.
class StatisticsTest : public AlertdeckTest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // Set before a test body builds its view or page, so the dates they work out already start
        // from the fixed day.
        Alertdeck::SetCurrentDateTimeForTest(kNoon.toMSecsSinceEpoch());
    }
    void TearDown() override { Alertdeck::SetCurrentDateTimeForTest(-1); }
    // n events of the type on the day (0 today, -1 yesterday, ...).
    static void StoreEvents(int type, int dayOffset, int n, int dealState = 16) {
        // Events lie one second apart from noon on, which keeps them on the intended day. A failed
        // insert ends this helper but not the calling test, as ASSERT_TRUE returns from the
        // enclosing function alone.
        for (int i = 0; i < n; ++i) {
            AlarmEvent e = Event(type, 1, 0, kNoon.addDays(dayOffset).toSecsSinceEpoch() + i);
            ASSERT_TRUE(AlarmEventManager::Instance()->dbManager->InsertAlarmEvent(e));
            // State 16 leaves the event as it was inserted, which the tests count as unhandled.
            // Other states go through the batch handling call, so the row is first stored and then
            // updated.
            if (dealState == 16) continue;
            AlarmEventHandleInfo handled;
            handled.event = e;
            handled.dealState = dealState;
            AlarmEventManager::Instance()->dbManager->BatchHandleAlarmInfoFinished({handled});
        }
    }
    // Each pair is (unhandled, handled). Totals fall by one from type to type, so no two are equal
    // and none is zero: Types(3) gives 1000, 1001 and 1002 the totals 3, 2 and 1.
    static Counts Types(int n) {
        Counts counts;
        for (int i = 0; i < n; ++i) counts.insert(1000 + i, qMakePair(n - i, 0));
        return counts;
    }
};

TEST_F(StatisticsTest, PagesAreCountedAndFilledWithOneFigure) {
    struct Row {
        int width;
        int types;
        int perPage;
    };
    // 606 pixels: 202 would count three to a page where 212 fills two.
    const Row rows[] = {{636, 10, 3}, {606, 7, 2}, {150, 3, 1}, {1060, 0, 5}};
    // 636 is exactly three times 212, so an exact fit must still count three. 150 is narrower than
    // one ring and must still give one to a page, and the row without types leaves just the totals
    // page.
    for (const Row& r : rows) {
        ShowViewProbe view;
        view.show();
        view.SetStripWidth(r.width);
        view.OnAlarmNumberChanged(Types(r.types), false, true);
        // The totals page comes on top of the ring pages, whose number is rounded up: 10 types at
        // 3 to a page make (10 + 2) / 3 = 4 ring pages, so 5 pages in all.
        const int pages = 1 + (r.types + r.perPage - 1) / r.perPage;
        EXPECT_EQ(view.Pages(), pages) << r.width;
        EXPECT_EQ(view.findChild<QPushButton*>("btnNext")->isEnabled(), pages > 1);
        EXPECT_NE(view.Totals(), nullptr);
        QList<int> seen;
        // Starts at 2 because the view opens on the totals page. Collecting the types page by page
        // lets the sum be checked against the number passed in.
        for (int page = 2; page <= pages; ++page) {
            view.Next();
            EXPECT_EQ(view.Page(), page);
            EXPECT_EQ(view.Totals(), nullptr) << "the totals page only on page 1";
            const QList<int> shown = view.RingTypes();
            EXPECT_LE(shown.size(), r.perPage);
            EXPECT_FALSE(shown.isEmpty()) << r.width << " page " << page;
            seen << shown;
        }
        EXPECT_EQ(seen.size(), r.types) << "every type on some page";
        EXPECT_FALSE(view.findChild<QPushButton*>("btnNext")->isEnabled());
    }
}

TEST_F(StatisticsTest, EqualTotalsGoByTheirNamesAndRingsTakeThePalette) {
    ShowViewProbe view;
    view.show();
    view.SetStripWidth(1060);
    // 1 "Motion Detection", 3 "Video Loss", 6 "Local Alarm Input", 302 "Tripwire".
    view.OnAlarmNumberChanged({{1, {2, 1}}, {3, {1, 0}}, {6, {3, 0}}, {302, {0, 3}}}, false, true);
    // Types 1, 6 and 302 all total 3, so their names decide: "Local Alarm Input", "Motion
    // Detection", "Tripwire". That differs from the order of their numbers, so sorting ties by
    // type would fail here. Type 3 totals 1 and goes last.
    const Alertdeck::SortedTypes sorted = view.Sorted();
    ASSERT_EQ(sorted.size(), 4);
    EXPECT_EQ(sorted[0].first, 6);
    EXPECT_EQ(sorted[1].first, 1);
    EXPECT_EQ(sorted[2].first, 302);
    EXPECT_EQ(sorted[3].first, 3);
    view.Next();
    ASSERT_EQ(view.RingTypes(), (QList<int>{6, 1, 302, 3}));
    // Slot 3 holds type 302 with the pair (0, 3): all three events are handled, so the value
    // equals the total. The palette has three colours, taken by index from 0, so slot 4 is back at
    // the first one.
    Groundwork::RingDataBar* tripwire = view.Ring(3);
    EXPECT_EQ(tripwire->Title(), "Tripwire");
    EXPECT_EQ(tripwire->Value(), 3);
    EXPECT_EQ(tripwire->Total(), 3);
    EXPECT_EQ(tripwire->TextColor(), QColor(255, 102, 0));
    EXPECT_EQ(view.Ring(1)->ShadowColor(), QColor(66, 133, 244));
    EXPECT_EQ(view.Ring(2)->TextColor(), QColor(255, 0, 2));
    EXPECT_EQ(view.Ring(4)->TextColor(), QColor(66, 133, 244)) << "index 3 modulo 3";
    EXPECT_TRUE(view.Ring(1)->IsExpand());
    EXPECT_EQ(view.Ring(1)->ValueTitle(), "Handled");
    EXPECT_EQ(view.Ring(1)->RestTitle(), "Unhandled");
    // New counts re-use the rings in place.
    Groundwork::RingDataBar* first = view.Ring(1);
    // Type 1 now totals 10 and overtakes type 6. The ring object in slot 1 stays and changes from
    // type 6 to type 1, so a pointer to a ring says nothing lasting about its type.
    view.OnAlarmNumberChanged({{1, {9, 1}}, {3, {1, 0}}, {6, {3, 0}}, {302, {0, 3}}}, false, false);
    EXPECT_EQ(view.Ring(1), first);
    EXPECT_EQ(view.RingTypes(), (QList<int>{1, 6, 302, 3}));
    EXPECT_EQ(first->Total(), 10);
}

// Space on "Next Page" or "Previous Page" tells a reader the page now shown,
// its number and what its rings read, without moving the keyboard.
TEST_F(StatisticsTest, ThePageShownByNextOrPreviousIsTold) {
    ShowViewProbe view;
    view.show();
    // Keyboard focus needs an active window; without it the hasFocus() check below could fail
    // however the buttons behave.
    QApplication::setActiveWindow(&view);
    view.SetStripWidth(424);
    view.OnAlarmNumberChanged(Types(8), false, true);
    ASSERT_EQ(view.Pages(), 5);
    auto* next = view.findChild<QPushButton*>("btnNext");
    auto* previous = view.findChild<QPushButton*>("btnPre");
    // Drops what was announced while the view was being set up, so the first step counts its own
    // announcement alone. The take inside the loop does the same for the step after it.
    KBGUI::Testing::TakeAnnouncements();
    const struct {
        QPushButton* button;
        int page;
    } steps[] = {{next, 2}, {next, 3}, {previous, 2}};
    for (const auto& step : steps) {
        step.button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(step.button, Qt::Key_Space);
        ASSERT_EQ(view.Page(), step.page);
        const QStringList told = KBGUI::Testing::TakeAnnouncements();
        ASSERT_EQ(told.size(), 1) << step.page;
        const QString head = QStringLiteral("Page %1 of 5: ").arg(step.page);
        EXPECT_TRUE(told.first().startsWith(head)) << told.first().toStdString();
        // More than two characters must follow the page number, so a bare heading or a lone
        // separator does not pass.
        EXPECT_GT(told.first().size(), head.size() + 2) << "the page's rings read";
        EXPECT_TRUE(step.button->hasFocus());
    }
}

TEST_F(StatisticsTest, ShrinkingMovesToTheLastPage) {
    ShowViewProbe view;
    view.show();
    view.SetStripWidth(424);
    view.OnAlarmNumberChanged(Types(8), false, true);
    ASSERT_EQ(view.Pages(), 5);
    for (int i = 0; i < 4; ++i) view.Next();
    ASSERT_EQ(view.Page(), 5);
    // 424 pixels fit two rings, so 8 types make 4 ring pages plus the totals page. 848 fit four
    // and leave 2 + 1 = 3 pages; page 5 is gone, and the view must land on page 3 with the last
    // four types.
    view.SetStripWidth(848);
    EXPECT_EQ(view.Pages(), 3);
    EXPECT_EQ(view.Page(), 3);
    EXPECT_EQ(view.RingTypes().size(), 4);
    view.Prev();
    view.Prev();
    EXPECT_EQ(view.Page(), 1);
    EXPECT_FALSE(view.findChild<QPushButton*>("btnPre")->isEnabled());
}

TEST_F(StatisticsTest, TheTrendShowsTheFiveLargestTypesOverTheSevenDaysBeforeToday) {
    // Over the week types 1, 3, 4 and 5 have 12 events each, 6 and 302 six
    // ("Local Alarm Input" goes before "Tripwire"); 303 has events today only.
    const QList<QPair<int, int>> types = {{1, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 1}, {302, 1}};
    // A factor of 2 stores 6 events on each of two days, 12 in the week; a factor of 1 stores 3
    // and 3. The days used are the first and last of the week, so an error of one day at either
    // end shows up.
    for (const auto& t : types) {
        StoreEvents(t.first, -1, t.second * 3);
        StoreEvents(t.first, -7, t.second * 3);
    }
    StoreEvents(1, -8, 40);  // before the week
    StoreEvents(303, 0, 50);
    StoreEvents(1, 0, 20);
    ShowViewProbe view;
    // The counts passed in cover today alone, so the trend's figures have to come from the stored
    // events. Type 303 leads today with 50 and still must not get a line.
    view.OnAlarmNumberChanged({{1, {20, 0}}, {303, {50, 0}}}, true, true);
    const Alertdeck::SevenDayMap days = view.SevenDays();
    EXPECT_EQ(days.keys(), (QList<int>{1, 3, 4, 5, 6}));
    ASSERT_EQ(days.value(1).size(), 7);
    EXPECT_EQ(days.value(1).first(), qMakePair(QDate(2026, 5, 25), 6));
    EXPECT_EQ(days.value(1).last(), qMakePair(QDate(2026, 5, 31), 6));
    // Index 3 is 28 May, a day without events. It has an entry with 0, so each line keeps seven
    // points.
    EXPECT_EQ(days.value(1).at(3).second, 0);
    EXPECT_EQ(view.TrendMax(), 6) << "today's 20 and the 40 of eight days ago are not in the trend";
    // The totals page: ring of today's totals, one line per type, legend.
    Alertdeck::QAlarmEventRealStatistic* totals = view.Totals();
    ASSERT_NE(totals, nullptr);
    auto* ring = totals->findChild<Groundwork::RingDataBar*>("wgtRingBar");
    // 20 + 50 from the counts passed in, none of them handled, hence a value of 0.
    EXPECT_EQ(ring->Total(), 70);
    EXPECT_EQ(ring->Value(), 0);
    auto* trend = totals->findChild<Groundwork::TriangleDataBar*>("wgtSevenDayData");
    ASSERT_EQ(trend->Lines().size(), 5);
    EXPECT_EQ(trend->Lines().at(1).lineColor, QColor(255, 0, 0));
    EXPECT_EQ(trend->Lines().at(4).lineColor, QColor(147, 112, 219));
    EXPECT_FALSE(trend->Lines().at(0).secondColor.isValid());
    const QList<Alertdeck::QAlarmDetailInfo*> legend = totals->findChildren<Alertdeck::QAlarmDetailInfo*>();
    ASSERT_EQ(legend.size(), 5);
}

TEST_F(StatisticsTest, ARingClickHandsOverTheFirst18UnhandledEventsAndTheirNumber) {
    StoreEvents(1, 0, 20);
    StoreEvents(1, 0, 2, 2);
    StoreEvents(3, 0, 5);
    StoreEvents(3, -1, 5);
    ShowViewProbe view;
    view.show();
    view.SetStripWidth(1060);
    view.OnAlarmNumberChanged({{1, {20, 2}}, {3, {5, 0}}}, false, true);
    // (type, events handed over, their number)
    QList<std::tuple<int, int, int>> shown;
    // The signal is emitted in the same thread, so the lambda has run by the time the click
    // returns and the list can be compared straight after.
    QObject::connect(&view, &Alertdeck::QAlarmEventShowView::SignalAlarmShow,
                     [&shown](int type, QList<AlarmEventHandleInfo_t>& list, int n) {
                         shown << std::make_tuple(type, list.size(), n);
                     });
    // On the totals page the type is -1, meaning all types. Today's unhandled events are 20 + 5 =
    // 25, of which 18 are handed over; the two handled ones and yesterday's five are left out.
    // Clicks on the value area and on the rest area both lead to unhandled events.
    view.OnRingClicked(Groundwork::RingArea_Value);
    view.Next();
    ASSERT_EQ(view.RingTypes(), (QList<int>{1, 3}));
    emit view.Ring(2)->SignalMouseClicked(Groundwork::RingArea_Rest);
    EXPECT_EQ(shown, (QList<std::tuple<int, int, int>>{{-1, 18, 25}, {3, 5, 5}}));
}

TEST_F(StatisticsTest, TheAxesFollowTheTrendMaximum) {
    struct Row {
        int max;
        int step;
        int ticks;
    };
    // The rows sit on both sides of each change of step, such as 50 and 51. The tick count is the
    // whole steps in the maximum plus two: 51 / 20 gives 2 + 2 = 4, and 100 / 20 gives 5 + 2 = 7.
    // The small maxima 0 and 29 get 5 ticks.
    const Row rows[] = {{0, 10, 5},       {29, 10, 5},       {50, 10, 7},       {51, 20, 4},
                        {100, 20, 7},     {101, 100, 3},     {500, 100, 7},     {501, 200, 4},
                        {1000, 200, 7},   {1001, 1000, 3},   {5000, 1000, 7},   {5001, 2000, 4},
                        {10000, 2000, 7}, {10001, 10000, 3}, {50000, 10000, 7}, {50001, 20000, 4}};
    for (const Row& r : rows) {
        Alertdeck::QAlarmEventRealStatistic page;
        page.RefreshAlarmInfo(r.max, {}, {}, {}, false, false);
        const Groundwork::AxisData axis = page.GetAlarmAsixDate();
        EXPECT_EQ(axis.yStep, r.step) << r.max;
        EXPECT_EQ(axis.yCount, r.ticks) << r.max;
    }
    // A page that was never refreshed already has its day labels, taken from the fixed clock and
    // written without leading zeros.
    Alertdeck::QAlarmEventRealStatistic page;
    const Groundwork::AxisData axis = page.GetAlarmAsixDate();
    EXPECT_EQ(axis.xLabels, (QVector<QString>{"5-25", "5-26", "5-27", "5-28", "5-29", "5-30", "5-31"}));
    EXPECT_EQ(axis.xCount, 7);
    EXPECT_TRUE(axis.yLabels.isEmpty());
}

TEST_F(StatisticsTest, AnEmptyTrendIsOneFlatBlueLineWithoutLegend) {
    Alertdeck::QAlarmEventRealStatistic page;
    page.RefreshSevenDayData({{1, {{QDate(2026, 5, 25), 3}}}});
    ASSERT_EQ(page.findChildren<Alertdeck::QAlarmDetailInfo*>().size(), 1);
    // The old legend line must be gone when this call returns: no events run before the search
    // below, so a line left to deleteLater() would still be found as a child.
    page.RefreshSevenDayData({});
    auto* trend = page.findChild<Groundwork::TriangleDataBar*>("wgtSevenDayData");
    ASSERT_EQ(trend->Lines().size(), 1);
    EXPECT_EQ(trend->Lines().at(0).values, QVector<int>(7, 0));
    EXPECT_EQ(trend->Lines().at(0).lineColor, QColor(66, 133, 244));
    EXPECT_EQ(trend->Lines().at(0).lineId, 0);
    EXPECT_TRUE(page.findChildren<Alertdeck::QAlarmDetailInfo*>().isEmpty());
}

TEST_F(StatisticsTest, BarsAreUpdatedInPlaceUntilTheirNumberChanges) {
    Alertdeck::QAlarmEventRealStatistic page;
    auto* bars = page.findChild<Groundwork::GraphDataBar*>("wgtAlarmHandleRate");
    page.RefreshAlarmInfo(0, {{1, {3, 1}}, {3, {1, 0}}}, {}, {{1, 4}, {3, 1}}, false, false);
    EXPECT_EQ(bars->LayoutCount(), 1);
    // Same two types, new figures: the text must change to "2/4" for type 1, whose total of 4
    // comes from the sorted list, while the layout count stays at 1.
    page.RefreshAlarmInfo(0, {{1, {2, 2}}, {3, {1, 0}}}, {}, {{1, 4}, {3, 1}}, false, false);
    EXPECT_EQ(bars->LayoutCount(), 1);
    ASSERT_EQ(bars->Items().size(), 2);
    EXPECT_EQ(bars->Items().at(0).valueText, "2/4");
    EXPECT_EQ(bars->Items().at(0).name, "Motion Detection");
    EXPECT_EQ(bars->Items().at(0).limit, 100);
    page.RefreshAlarmInfo(0, {{1, {2, 2}}, {3, {1, 0}}, {4, {1, 0}}}, {}, {{1, 4}, {3, 1}, {4, 1}}, false,
                          false);
    EXPECT_EQ(bars->LayoutCount(), 2);
    // Same data as the call before, so the third layout can come only from the last argument.
    page.RefreshAlarmInfo(0, {{1, {2, 2}}, {3, {1, 0}}, {4, {1, 0}}}, {}, {{1, 4}, {3, 1}, {4, 1}}, false,
                          true);
    EXPECT_EQ(bars->LayoutCount(), 3) << "relayout asked";
    EXPECT_EQ(bars->LayoutSpace(), 15);
}

TEST_F(StatisticsTest, TheLegendLineAsksForItsLineWhileTheMouseIsOverIt) {
    Alertdeck::QAlarmDetailInfo line;
    line.SetAlarmInfo(2, QColor(66, 133, 244), "A rather long alarm type name");
    // The style sheet's colour is one the style parser takes: the square shows it.
    auto* square = line.findChild<QLabel*>("lbColor");
    EXPECT_EQ(square->styleSheet(), "QLabel{background-color:rgb(66, 133, 244);}");
    line.show();
    // Grabbing the label paints it, so the pixel check proves that the style sheet was parsed and
    // not merely stored as text.
    const QImage shown = square->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(66, 133, 244));
    // The name is shown whole, however long, and in the tool tip as well.
    auto* name = line.findChild<QLabel*>("lbAlarmName");
    EXPECT_EQ(name->toolTip(), "A rather long alarm type name");
    // Measured after show(), once the layout has given the label its width.
    EXPECT_GE(name->contentsRect().width(), name->fontMetrics().horizontalAdvance(name->text()));
    QSignalSpy info(&line, &Alertdeck::QAlarmDetailInfo::SignalLineInfo);
    QSignalSpy select(&line, &Alertdeck::QAlarmDetailInfo::SignalLineSelect);
    QEvent enter(QEvent::Enter);
    // sendEvent() delivers at once, so both events are handled before the spies are read, and the
    // real mouse pointer plays no part.
    QCoreApplication::sendEvent(&line, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&line, &leave);
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info.at(0).at(0).toInt(), 2);
    ASSERT_EQ(select.size(), 2);
    EXPECT_TRUE(select.at(0).at(1).toBool());
    EXPECT_FALSE(select.at(1).at(1).toBool());
    EXPECT_EQ(select.at(1).at(0).toInt(), 2);
}

}  // namespace
