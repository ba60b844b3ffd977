// The real-time list: intake and its presets, the list of 100, paging, the
// filters, today's counts and the day watch, and the drawing of one item.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QDateTime>
#include <QGraphicsItem>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>

#include "AlarmCenter/AlarmHostServices.h"
#include "AlarmCenter/QAlarmEventDateMange/QAlarmCommon.h"
#include "AlertdeckFixture.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "KBGui/KBSimpleTextItem.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/Testing.h"
#include "ListProbe.h"
#include "TestHost.h"
#include "kbl/DPrintLog.h"

namespace {

using AlertdeckTest::Event;
using AlertdeckTest::ListProbe;
using AlertdeckTest::WaitFor;

using AlertdeckTest::kDegree;
using Counts = QMap<int, QPair<int, int>>;

class RealtimeListTest : public AlertdeckTest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        AlertdeckTest::FreezeListTimers();
        Alertdeck::SetCurrentDateTimeForTest(
            QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0)).toMSecsSinceEpoch());
    }
    void TearDown() override { Alertdeck::SetCurrentDateTimeForTest(-1); }
    static qint64 Today(int secondsAfterNoon = 0) {
        return QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0)).toSecsSinceEpoch() + secondsAfterNoon;
    }
    static qint64 Yesterday() { return Today() - 86400; }
};

TEST_F(RealtimeListTest, IntakePresetsRecordsByType) {
    ASSERT_TRUE(QImage(400, 300, QImage::Format_RGB32).save("picture.jpg"));
    const QString longData = QString(253, 'a') + QString::fromUtf8("\xe4\xb8\xad") + "$36.5$0$x";
    struct Row {
        int type;
        QString text;
        QString picture;
        QString remark;
        QString objectText;
        bool hasPicture;
    };
    const Row rows[] = {
        {49, "", "", "current state: ", "", false},
        {42, "Battery", "", "current state: Battery", "Battery", false},
        // Shown converted (cut at a character boundary: the three-byte
        // character would end at byte 256); the record keeps the raw text.
        {183, "a$36.5$0$x", "", "", "a;Temperature:36.5" + kDegree + "C", false},
        {183, longData, "", "", QString(253, 'a'), false},
        {562, "x$80", "", "", "x;Car Speed:80", false},
        {579, "c|u|n", "", "", "c;User ID:u;Person Name:n", false},
        {1, "", "picture.jpg", "", "", true},
        {1, "", "missing.jpg", "", "", false},
    };
    ListProbe list;
    const Alertdeck::QAlarmCommon texts;
    for (const Row& r : rows) {
        AlarmEvent e = Event(r.type, 3, 0, Today(), r.text);
        e.picturePath = r.picture;
        list.AddAlarmEventInfoItem(e);
        const AlarmEventHandleInfo entry = list.Entries().first();
        EXPECT_EQ(entry.remark, r.remark) << r.type;
        EXPECT_EQ(AlarmObjectText(texts.ShownRecord(entry).event), r.objectText) << r.type;
        EXPECT_EQ(QByteArray(entry.event.objectText), QByteArray(e.objectText)) << r.type;
        EXPECT_EQ(entry.dealState, 16);
        EXPECT_EQ(entry.hasPicture, r.hasPicture) << r.picture.toStdString();
        EXPECT_LE(entry.thumbnail.width(), 112);
        EXPECT_LE(entry.thumbnail.height(), 82);
        EXPECT_FALSE(entry.thumbnail.isNull());
    }
}

TEST_F(RealtimeListTest, Type104LeavesListCountsAndTypesAlone) {
    ListProbe list;
    list.AddAlarmEventInfoItem(Event(1, 3, 0, Today()));
    const int items = list.TypeCombo()->count();
    const Counts counts = list.Counts();
    list.AddAlarmEventInfoItem(Event(104, 3, 0, Today()));
    EXPECT_EQ(list.Entries().size(), 1);
    EXPECT_EQ(list.Counts(), counts);
    EXPECT_EQ(list.TypeCombo()->count(), items);
}

TEST_F(RealtimeListTest, TheListKeepsTheHundredNewestNewestFirst) {
    ListProbe list;
    for (int i = 0; i < 101; ++i) list.AddAlarmEventInfoItem(Event(1, 3, 0, Today(i)));
    const QList<AlarmEventHandleInfo> entries = list.Entries();
    ASSERT_EQ(entries.size(), 100);
    EXPECT_EQ(entries.first().event.eventTime, Today(100));
    EXPECT_EQ(entries.last().event.eventTime, Today(1));
    list.Tick();
    EXPECT_EQ(list.View()->GetGraphicsItems().size(), 18);
    EXPECT_EQ(list.ShownTimes().first(), Today(100));
}

// A reader reads a row as the screen shows it: the time the row paints
// directly is read with its texts.
TEST_F(RealtimeListTest, AReaderReadsARowWithTheTimeItPaints) {
    ListProbe list;
    list.AddAlarmEventInfoItem(Event(1, 3, 0, Today(1)));
    list.Tick();
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(list.View());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->childCount(), 1);
    const QString row = read->child(0)->text(QAccessible::Name);
    const QString time =
        QDateTime::fromSecsSinceEpoch(Today(1)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    EXPECT_TRUE(row.contains(time)) << row.toStdString();
    const QString type = list.View()->GetTextItem(list.View()->GetGraphicsItems().first(), 1)->toolTip();
    EXPECT_TRUE(row.contains(
        type.isEmpty() ? list.View()->GetTextItem(list.View()->GetGraphicsItems().first(), 1)->text() : type))
        << row.toStdString();
}

TEST_F(RealtimeListTest, AnEventOfYesterdayIsListedButNotCounted) {
    ListProbe list;
    QSignalSpy published(&list, &Alertdeck::QAlarmEventListsView::SignalAlarmNumberChanged);
    list.AddAlarmEventInfoItem(Event(302, 3, 0, Yesterday()));
    EXPECT_EQ(list.Entries().size(), 1);
    EXPECT_TRUE(list.Counts().isEmpty());
    EXPECT_TRUE(list.NumChanged());
    list.AddAlarmEventInfoItem(Event(302, 3, 0, Today()));
    list.AddAlarmEventInfoItem(Event(302, 3, 0, Today(1)));
    EXPECT_EQ(list.Counts(), (Counts{{302, {2, 0}}}));
    list.Tick();
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.at(0).at(0).value<Counts>(), (Counts{{302, {2, 0}}}));
    EXPECT_FALSE(published.at(0).at(1).toBool());
    EXPECT_FALSE(list.NumChanged());
}

TEST_F(RealtimeListTest, StoppedRefreshHoldsThePageUntilTheNextEventResumes) {
    ListProbe list;
    list.AddAlarmEventInfoItem(Event(1, 3, 0, Today(1)));
    list.Tick();
    list.HandleStopRefreshAlarm(Event(1, 3, 0, Today(2)));
    EXPECT_TRUE(list.StopRefresh());
    list.Tick();
    EXPECT_EQ(list.ShownTimes(), QList<qint64>{Today(1)});
    EXPECT_EQ(list.Entries().size(), 2) << "intake goes on";
    list.RefreshStatusChanged(true);
    EXPECT_TRUE(list.StopRefresh());
    list.AddAlarmEventInfoItem(Event(1, 3, 0, Today(3)));
    EXPECT_FALSE(list.StopRefresh());
    list.Tick();
    EXPECT_EQ(list.ShownTimes(), (QList<qint64>{Today(3), Today(2), Today(1)}));
    EXPECT_EQ(AlarmEventManager::Instance()->dbManager->UnHandleNum(), 3);
}

// An alarm the list shows is told a screen reader as the paging tick shows
// it, by its source and type, the keyboard left where it is; told at most
// once a second by the clock, the alarms that come meanwhile are told
// together, with how many came, once the second is over (at a tick, or by
// the list itself between ticks). An alarm the filters leave out, or one
// taken while the refresh is stopped, is not told.
TEST_F(RealtimeListTest, NewAlarmsShownAreToldAReaderAtMostOnceASecondWithHowManyCame) {
    const qint64 noon = QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0)).toMSecsSinceEpoch();
    const auto at = [noon](int ms) { Alertdeck::SetCurrentDateTimeForTest(noon + ms); };
    const auto told = [] { return KBGUI::Testing::TakeAnnouncements().join(" | ").toStdString(); };
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(AlertdeckTest::SiteFixturePath()));
    AlertdeckTest::BoundHost bound;
    told();
    ListProbe list;
    list.AddAlarmEventInfoItem(Event(1, 1, 0, Today(1)));
    EXPECT_EQ(told(), "") << "told as the page shows it";
    list.Tick();
    EXPECT_EQ(told(), "New alarm: Recorder-1(Camera 1), Motion Detection/Occur");

    for (int i = 2; i <= 4; ++i) {
        at(200 * i);
        list.AddAlarmEventInfoItem(Event(1, 1, 0, Today(i)));
        list.Tick();
    }
    EXPECT_EQ(list.ShownTimes().size(), 4);
    EXPECT_EQ(told(), "") << "within a second of the last";
    at(999);
    list.Tick();
    EXPECT_EQ(told(), "");
    at(1000);
    list.Tick();
    EXPECT_EQ(told(), "3 new alarms");
    at(2500);
    list.Tick();
    EXPECT_EQ(told(), "") << "nothing new";

    // Between ticks the list tells them itself once the second is over.
    at(3000);
    list.AddAlarmEventInfoItem(Event(1, 1, 0, Today(5)));
    list.Tick();
    EXPECT_EQ(told(), "New alarm: Recorder-1(Camera 1), Motion Detection/Occur");
    at(3500);
    list.AddAlarmEventInfoItem(Event(302, 1, 0, Today(6)));
    list.Tick();
    EXPECT_EQ(told(), "");
    at(4000);
    std::string later;
    EXPECT_TRUE(WaitFor([&] {
        later += told();
        return !later.empty();
    }));
    EXPECT_EQ(later, "New alarm: Recorder-1(Camera 1), Tripwire/Occur");

    // Type 1 only: a type 302 alarm does not show, and is not told.
    at(6000);
    Bellkit::CCheckComboBox* combo = list.TypeCombo();
    combo->ClickItem(0);
    combo->ClickItem(1);
    list.AddAlarmEventInfoItem(Event(302, 1, 0, Today(7)));
    list.Tick();
    EXPECT_EQ(told(), "");
    // Nor one taken while the refresh is stopped.
    list.HandleStopRefreshAlarm(Event(1, 1, 0, Today(8)));
    list.Tick();
    list.RefreshStatusChanged(false);
    EXPECT_EQ(list.ShownTimes().first(), Today(8));
    EXPECT_EQ(told(), "");
    // Told last at 4000: a clock set back to before then tells at once.
    at(4500);
    list.AddAlarmEventInfoItem(Event(1, 1, 0, Today(9)));
    list.Tick();
    EXPECT_EQ(told(), "");
    at(2000);
    list.Tick();
    EXPECT_EQ(told(), "New alarm: Recorder-1(Camera 1), Motion Detection/Occur");
}

TEST_F(RealtimeListTest, ColumnsAndMarginsFollowTheWidth) {
    struct Row {
        int width;
        int perRowItemsX2;  // x of the second item, -1 when it is on the next row
        int left;
    };
    const Row rows[] = {{1000, -1, 210}, {1200, 13 + 580 + 13, 13}, {500, -1, 10}};
    for (const Row& r : rows) {
        ListProbe list;
        // The widths, not the fonts' minimum widths, decide here.
        list.layout()->setSizeConstraint(QLayout::SetNoConstraint);
        list.resize(r.width, 600);
        list.show();
        for (int i = 0; i < 2; ++i) list.AddAlarmEventInfoItem(Event(1, 3, 0, Today(i)));
        list.Tick();
        const QList<QGraphicsItem*> items = list.View()->GetGraphicsItems();
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(list.View()->GetScenceMargins().left(), r.left) << r.width;
        EXPECT_EQ(list.View()->GetScenceMargins().right(), r.left) << r.width;
        EXPECT_EQ(items[0]->pos().x(), r.left) << r.width;
        if (r.perRowItemsX2 < 0)
            EXPECT_GT(items[1]->pos().y(), items[0]->pos().y()) << r.width;
        else
            EXPECT_EQ(items[1]->pos().x(), r.perRowItemsX2) << r.width;
    }
}

TEST_F(RealtimeListTest, ScrollingPagesByEighteenAndStopsAtTheEnds) {
    ListProbe list;
    for (int i = 0; i < 30; ++i) list.AddAlarmEventInfoItem(Event(1, 3, 0, Today(i)));
    list.Tick();
    ASSERT_EQ(list.PageStart(), 0);
    list.OnScrollValueChanged(0, 100, 0);  // the top of the first page
    EXPECT_EQ(list.PageStart(), 0);
    list.OnScrollValueChanged(0, 100, 50);  // not at an end
    EXPECT_EQ(list.PageStart(), 0);
    list.OnScrollValueChanged(0, 100, 100);
    EXPECT_EQ(list.PageStart(), 12) << "30 - 18, not 18";
    EXPECT_EQ(list.ShownTimes().first(), Today(17));
    EXPECT_EQ(list.View()->GetGraphicsItems().size(), 18);
    list.OnScrollValueChanged(0, 100, 100);  // already the last page
    EXPECT_EQ(list.PageStart(), 12);
    list.OnScrollValueChanged(0, 100, 0);
    EXPECT_EQ(list.PageStart(), 0);
    EXPECT_EQ(list.ShownTimes().first(), Today(29));
}

TEST_F(RealtimeListTest, FiltersByTickedTypesAndChosenDevices) {
    ListProbe list;
    list.AddAlarmEventInfoItem(Event(1, 7, 3, Today(1)));
    list.AddAlarmEventInfoItem(Event(1, 7, 2, Today(2)));
    list.AddAlarmEventInfoItem(Event(302, 8, 0, Today(3)));
    list.AddAlarmEventInfoItem(Event(25, 7, 5, Today(4)));
    Bellkit::CCheckComboBox* combo = list.TypeCombo();
    // A new type arrives as a ticked item: all four show.
    ASSERT_EQ(combo->GetAllData(), (QVariantList{"-1", "1", "302", "25"}));
    ASSERT_EQ(combo->GetAllCheckedData().size(), 4);
    list.Tick();
    EXPECT_EQ(list.ShownTimes().size(), 4);

    // (7, 3) passes channel 3 of device 7, not channel 2; type 25 passes for
    // the device whatever its channel.
    list.OnDeviceOkClicked({{7, 3}});
    EXPECT_EQ(list.ShownTimes(), (QList<qint64>{Today(4), Today(1)}));
    list.OnDeviceCancelClicked();
    EXPECT_TRUE(list.FilterDevices().isEmpty());
    EXPECT_EQ(list.ShownTimes().size(), 4);

    combo->ClickItem(2);  // 302 off, "All" stays ticked: everything still shows
    EXPECT_EQ(list.ShownTimes().size(), 4);
    combo->ClickItem(0);  // "All" off: every item off
    EXPECT_TRUE(list.ShownTimes().isEmpty());
    EXPECT_TRUE(list.View()->GetGraphicsItems().isEmpty());
    combo->ClickItem(1);  // type 1 only
    EXPECT_EQ(list.ShownTimes(), (QList<qint64>{Today(2), Today(1)}));

    list.OnUpdateAlarmName(302, "Line Crossing");
    EXPECT_EQ(combo->itemText(2), "Line Crossing");
    list.OnUpdateAlarmName(999, "Nothing");
    EXPECT_EQ(combo->count(), 4);
}

TEST_F(RealtimeListTest, BusyDaysAreRecountedFromTheStoreFrom80000On) {
    ListProbe list;
    QSignalSpy recounted(&list, &Alertdeck::QAlarmEventListsView::SignalAlarmInfoChanged);
    QSignalSpy published(&list, &Alertdeck::QAlarmEventListsView::SignalAlarmNumberChanged);
    AlarmEvent stored = Event(1, 3, 0, Today());
    ASSERT_TRUE(AlarmEventManager::Instance()->dbManager->InsertAlarmEvent(stored));

    list.SetCounts({{1, {79998, 1}}});
    EXPECT_FALSE(list.IsAlarmMoreThanMax(list.Counts()));
    list.RecountStep();
    EXPECT_EQ(recounted.size(), 0);

    list.SetCounts({{1, {79999, 1}}});
    EXPECT_TRUE(list.IsAlarmMoreThanMax(list.Counts()));
    list.RecountStep();
    ASSERT_EQ(recounted.size(), 1);
    ASSERT_TRUE(WaitFor([&] { return published.size() == 1; }));
    EXPECT_EQ(list.Counts(), (Counts{{1, {1, 0}}}));
    EXPECT_TRUE(published.at(0).at(1).toBool());
    EXPECT_FALSE(published.at(0).at(2).toBool());
}

namespace {

using AlertdeckTest::Store;

// Today's counts as the store has them.
Counts StoredToday() {
    Counts counts;
    Store()->QueryAlarmHandleInfo(Alertdeck::TodayCondition(), counts);
    return counts;
}

}  // namespace

// The counts read from the store and the events the list takes are one
// count: an event stored while the list read the counts, whose delivery
// still waited, is counted once when it arrives, whichever read it met (a
// device removed, a negative count, a new day); one the store refused is
// listed but not counted.
TEST_F(RealtimeListTest, AnEventIsCountedOnceWhenTheCountsWereReadWhileItsDeliveryWaited) {
    const struct {
        const char* read;
        std::function<void(ListProbe&)> run;
    } reads[] = {
        {"device removed",
         [](ListProbe& list) {
             list.OnRemoveDevice(0, 99);
             kbtest::TurnEventLoop();
         }},
        {"negative count",
         [](ListProbe& list) {
             list.SetCounts({{1, {-1, 0}}});
             list.RefreshAlarmStatisticData();
         }},
        {"initial read", [](ListProbe& list) { list.GetCurDayAlarmData(true); }},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.read);
        ListProbe list;
        list.GetCurDayAlarmData(true);
        const Counts before = StoredToday();
        AlarmEvent waited = Event(1, 3, 0, Today());
        ASSERT_TRUE(Store()->InsertAlarmEvent(waited));
        r.run(list);
        list.AddAlarmEventInfoItem(waited);
        AlarmEvent next = Event(1, 3, 1, Today(1));
        ASSERT_TRUE(Store()->InsertAlarmEvent(next));
        list.AddAlarmEventInfoItem(next);
        AlarmEvent refused = Event(1, 3, 2, Today(2));
        refused.eventId = 0;
        list.AddAlarmEventInfoItem(refused);
        EXPECT_EQ(list.Entries().size(), 3);
        EXPECT_EQ(list.Counts(), StoredToday());
        EXPECT_EQ(list.Counts().value(1).first, before.value(1).first + 2);
    }
}

// On a busy day the recount reads the store on its own thread and the list
// takes its counts later: the events taken meanwhile, stored after what the
// recount read, stay counted; a recount read before a later read of the
// list's own is stale and left.
TEST_F(RealtimeListTest, ARecountKeepsTheEventsTakenWhileItWasOnItsWay) {
    ListProbe list;
    QSignalSpy published(&list, &Alertdeck::QAlarmEventListsView::SignalAlarmNumberChanged);
    list.GetCurDayAlarmData(true);
    AlarmEvent read = Event(1, 3, 0, Today());
    ASSERT_TRUE(Store()->InsertAlarmEvent(read));
    list.SetCounts({{1, {79999, 1}}});
    list.AddAlarmEventInfoItem(read);
    list.RecountStep();
    AlarmEvent meanwhile = Event(1, 3, 1, Today(1));
    ASSERT_TRUE(Store()->InsertAlarmEvent(meanwhile));
    list.AddAlarmEventInfoItem(meanwhile);
    published.clear();
    ASSERT_TRUE(WaitFor([&] { return published.size() == 1; }));
    EXPECT_EQ(list.Counts(), (Counts{{1, {2, 0}}}));
    EXPECT_EQ(list.Counts(), StoredToday());

    list.SetCounts({{1, {79999, 1}}});
    list.RecountStep();
    AlarmEvent later = Event(1, 3, 2, Today(2));
    ASSERT_TRUE(Store()->InsertAlarmEvent(later));
    list.GetCurDayAlarmData(false);
    published.clear();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(published.size(), 0);
    EXPECT_EQ(list.Counts(), (Counts{{1, {3, 0}}}));
    list.AddAlarmEventInfoItem(later);
    EXPECT_EQ(list.Counts(), StoredToday());
}

// On a busy day, with the GUI thread late, a second recount may start from
// the reading the first started from, before the first was taken: taken
// after the first, it would drop the events the first took in after its
// read (counted since, and stored after what the second read too).
TEST_F(RealtimeListTest, OfTwoRecountsFromOneReadingOnlyTheFirstIsTaken) {
    ListProbe list;
    QSignalSpy published(&list, &Alertdeck::QAlarmEventListsView::SignalAlarmNumberChanged);
    list.GetCurDayAlarmData(true);
    list.SetCounts({{1, {79999, 1}}});
    list.RecountStep();
    AlarmEvent between = Event(1, 3, 0, Today());
    ASSERT_TRUE(Store()->InsertAlarmEvent(between));
    list.AddAlarmEventInfoItem(between);
    list.RecountStep();
    AlarmEvent after = Event(1, 3, 1, Today(1));
    ASSERT_TRUE(Store()->InsertAlarmEvent(after));
    list.AddAlarmEventInfoItem(after);
    published.clear();
    ASSERT_TRUE(WaitFor([&] { return !published.isEmpty(); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(published.size(), 1);
    EXPECT_EQ(list.Counts(), (Counts{{1, {2, 0}}}));
    EXPECT_EQ(list.Counts(), StoredToday());
}

// A recount is of the reading it started from: the counts read again
// while it read the store (a device removed) make it stale, though it
// answers after that read.
TEST_F(RealtimeListTest, ARecountIsOfTheReadingItStartedFrom) {
    ListProbe list;
    for (int i = 0; i < 4; ++i) {
        AlarmEvent stored = Event(1, i < 2 ? 3 : 4, i, Today(i));
        ASSERT_TRUE(Store()->InsertAlarmEvent(stored));
    }
    list.GetCurDayAlarmData(true);
    list.SetCounts({{1, {79999, 1}}});
    QSignalSpy published(&list, &Alertdeck::QAlarmEventListsView::SignalAlarmNumberChanged);
    ASSERT_TRUE(list.RecountStepWhile([&list] {
        Store()->RemoveDeviceAlarms(3);
        list.TakeRemovals();
    }));
    ASSERT_EQ(list.Counts(), (Counts{{1, {2, 0}}}));
    published.clear();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(published.size(), 0);
    EXPECT_EQ(list.Counts(), StoredToday());
}

// A recount answered before a device's removal but taken after it counts
// the removed device's events: it is left, not published until the counts
// are read again at the end of the removals' turn.
TEST_F(RealtimeListTest, ARecountAnsweredBeforeARemovalIsNotPublished) {
    ListProbe list;
    for (int i = 0; i < 4; ++i) {
        AlarmEvent stored = Event(1, i < 3 ? 3 : 4, i, Today(i));
        ASSERT_TRUE(Store()->InsertAlarmEvent(stored));
    }
    list.GetCurDayAlarmData(true);
    list.SetCounts({{1, {79999, 1}}});
    list.RecountStep();
    QSignalSpy published(&list, &Alertdeck::QAlarmEventListsView::SignalAlarmNumberChanged);
    Store()->RemoveDeviceAlarms(3);
    kbtest::TurnEventLoop();
    ASSERT_FALSE(published.isEmpty());
    for (const QList<QVariant>& counts : published)
        EXPECT_EQ(counts[0].value<Counts>(), (Counts{{1, {1, 0}}}));
    EXPECT_EQ(list.Counts(), StoredToday());
}

// A recount read before the counts were read again for a removed device or
// a new day is left when its answer comes after that read, though it read
// up to the same row id: it counts the removed device's events, or
// yesterday's instead of the new day's first. A recount started after the
// read is taken.
TEST_F(RealtimeListTest, ARecountReadBeforeARemovalOrANewDayIsLeft) {
    const QDateTime lastSecond(QDate(2026, 6, 1), QTime(23, 59, 59));
    const QDateTime nextDay(QDate(2026, 6, 2), QTime(0, 0, 1));
    const struct {
        const char* read;
        QList<int> devices;  // of the events stored before the recount, one each
        std::function<void(ListProbe&)> run;
        Counts counts;
    } cases[] = {
        {"device removed",
         {3, 3, 3, 3, 3, 4, 4, 4},
         [](ListProbe& list) {
             Store()->RemoveDeviceAlarms(3);
             list.TakeRemovals();
         },
         {{1, {3, 0}}}},
        {"new day",
         {3, 3, 4, 4},
         [&](ListProbe& list) {
             Alertdeck::SetCurrentDateTimeForTest(nextDay.toMSecsSinceEpoch());
             list.OnClearCurDayDate();
             AlarmEvent first = Event(1, 4, 0, nextDay.toSecsSinceEpoch());
             ASSERT_TRUE(Store()->InsertAlarmEvent(first));
             list.AddAlarmEventInfoItem(first);
         },
         {{1, {1, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        Alertdeck::SetCurrentDateTimeForTest(lastSecond.toMSecsSinceEpoch());
        ListProbe list;
        for (int i = 0; i < c.devices.size(); ++i) {
            AlarmEvent stored = Event(1, c.devices[i], i, lastSecond.toSecsSinceEpoch() - i);
            ASSERT_TRUE(Store()->InsertAlarmEvent(stored));
        }
        list.GetCurDayAlarmData(true);
        list.SetCounts({{1, {79999, 1}}});
        list.RecountStep();
        c.run(list);
        ASSERT_EQ(list.Counts(), c.counts);
        QSignalSpy published(&list, &Alertdeck::QAlarmEventListsView::SignalAlarmNumberChanged);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(published.size(), 0);
        EXPECT_EQ(list.Counts(), c.counts);
        EXPECT_EQ(list.Counts(), StoredToday());

        published.clear();
        list.SetCounts({{1, {79999, 1}}});
        list.RecountStep();
        ASSERT_TRUE(WaitFor([&] { return published.size() == 1; }));
        EXPECT_EQ(list.Counts(), c.counts);
        Store()->RemoveDeviceAlarms(3);
        Store()->RemoveDeviceAlarms(4);
    }
}

TEST_F(RealtimeListTest, ANegativeCountIsLoggedAndReadAgain) {
    const QString log = m_folder.File("debug.log");
    ASSERT_TRUE(kbl::DPrintLog::instance()->SetLogFile(log.toStdString()));
    AlarmEvent stored = Event(2, 3, 0, Today());
    ASSERT_TRUE(AlarmEventManager::Instance()->dbManager->InsertAlarmEvent(stored));
    ListProbe list;
    QSignalSpy published(&list, &Alertdeck::QAlarmEventListsView::SignalAlarmNumberChanged);
    list.SetCounts({{2, {-1, 2}}});
    list.RefreshAlarmStatisticData();
    kbl::DPrintLog::instance()->CloseLogFile();
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.at(0).at(0).value<Counts>(), (Counts{{2, {1, 0}}}));
    EXPECT_TRUE(published.at(0).at(1).toBool());
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Alarm Num Less Than Zero!"));
    EXPECT_TRUE(text.contains("RefreshAlarmStatisticData"));
}

TEST_F(RealtimeListTest, ANewDayEmptiesTheListAndPublishesFreshCounts) {
    Alertdeck::SetCurrentDateTimeForTest(QDateTime(QDate(2026, 6, 1), QTime(23, 59, 59)).toMSecsSinceEpoch());
    ListProbe list;
    QSignalSpy published(&list, &Alertdeck::QAlarmEventListsView::SignalAlarmNumberChanged);
    QSignalSpy cleared(&list, &Alertdeck::QAlarmEventListsView::SignalClearDate);
    for (int i = 0; i < 20; ++i) list.AddAlarmEventInfoItem(Event(1, 3, 0, Today(i)));
    list.Tick();
    list.OnScrollValueChanged(0, 100, 100);
    ASSERT_EQ(list.PageStart(), 2);
    published.clear();

    list.DateWatchStep();
    EXPECT_EQ(cleared.size(), 0) << "the same day";
    Alertdeck::SetCurrentDateTimeForTest(QDateTime(QDate(2026, 6, 2), QTime(0, 0, 1)).toMSecsSinceEpoch());
    AlarmEvent newDay = Event(42, 3, 0, QDateTime(QDate(2026, 6, 2), QTime(0, 0, 0)).toSecsSinceEpoch());
    ASSERT_TRUE(AlarmEventManager::Instance()->dbManager->InsertAlarmEvent(newDay));
    list.DateWatchStep();
    ASSERT_EQ(cleared.size(), 1);
    ASSERT_TRUE(WaitFor([&] { return published.size() == 1; }));
    EXPECT_TRUE(list.Entries().isEmpty());
    EXPECT_EQ(list.PageStart(), 0);
    EXPECT_TRUE(list.View()->GetGraphicsItems().isEmpty());
    EXPECT_EQ(published.at(0).at(0).value<Counts>(), (Counts{{42, {1, 0}}}));
    EXPECT_TRUE(published.at(0).at(1).toBool());
    EXPECT_TRUE(published.at(0).at(2).toBool());
    list.DateWatchStep();
    EXPECT_EQ(cleared.size(), 1) << "once per day";
}

TEST_F(RealtimeListTest, ARemovedDevicesEventsLeaveTheList) {
    ListProbe list;
    list.AddAlarmEventInfoItem(Event(1, 3, 0, Today(1)));
    list.AddAlarmEventInfoItem(Event(1, 4, 0, Today(2)));
    list.AddAlarmEventInfoItem(Event(1, 3, 1, Today(3)));
    list.OnRemoveDevice(-1, 3);
    EXPECT_EQ(list.Entries().size(), 3);
    list.OnRemoveDevice(0, 3);
    ASSERT_EQ(list.Entries().size(), 1);
    kbtest::TurnEventLoop();
    EXPECT_EQ(list.ShownTimes(), QList<qint64>{Today(2)});
}

// Devices removed together (the store tells of each at once) are one read of
// today's counts and one new page, and end where removing them a turn apart
// ends: their events gone from the list, the page and the counts.
TEST_F(RealtimeListTest, ARunOfRemovalsIsOneRecountAndEndsAsRemovingThemOneByOne) {
    for (const bool together : {true, false}) {
        SCOPED_TRACE(together ? "together" : "one by one");
        const int first = together ? 10 : 20;  // the run's own devices and alarm types
        ListProbe list;
        list.GetCurDayAlarmData(true);
        QList<qint64> kept;
        for (int device = first; device < first + 4; ++device)
            for (int channel = 0; channel < 2; ++channel) {
                AlarmEvent e = Event(device, device, channel, Today(device * 10 + channel));
                ASSERT_TRUE(Store()->InsertAlarmEvent(e));
                list.AddAlarmEventInfoItem(e);
                if (device == first + 1) kept.prepend(e.eventTime);
            }
        const int reads = list.Reads();
        for (int device : {first, first + 2, first + 3}) {
            Store()->RemoveDeviceAlarms(device);
            if (!together) kbtest::TurnEventLoop();
        }
        kbtest::TurnEventLoop();
        EXPECT_EQ(list.Reads() - reads, together ? 1 : 3);
        QList<qint64> listed;
        for (const AlarmEventHandleInfo& entry : list.Entries()) listed << entry.event.eventTime;
        EXPECT_EQ(listed, kept);
        EXPECT_EQ(list.ShownTimes(), kept);
        EXPECT_EQ(list.Counts(), StoredToday());
        EXPECT_EQ(list.Counts().value(first + 1).first, 2);
        EXPECT_EQ(list.Counts().value(first).first, 0);
    }
}

// Draws the first shown item into an image as the scene would.
QImage DrawFirst(ListProbe& list, QGraphicsItem** drawn = nullptr) {
    QImage image(600, 130, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    QGraphicsItem* item = list.View()->GetGraphicsItems().value(0);
    list.Draw(&painter, item);
    if (drawn != nullptr) *drawn = item;
    return image;
}

TEST_F(RealtimeListTest, ItemsDrawInBothSkinsWithTheSelectBoxOnlyForUnhandledEntriesInBatchMode) {
    struct Row {
        QString skin;
        bool batch;
        int dealState;
        int x0;
        QRgb background;
        QRgb pictureArea;
    };
    const Row rows[] = {
        {"DustyBlue", false, 16, 5, qRgb(0x23, 0x26, 0x29), qRgb(0x2e, 0x32, 0x36)},
        {"DustyBlue", true, 16, 34, qRgb(0x23, 0x26, 0x29), qRgb(0x2e, 0x32, 0x36)},
        {"DustyBlue", true, 2, 5, qRgb(0x23, 0x26, 0x29), qRgb(0x2e, 0x32, 0x36)},
        {"White", false, 16, 5, qRgb(0xff, 0xff, 0xff), qRgb(0xe4, 0xe7, 0xec)},
        {"White", true, 16, 34, qRgb(0xff, 0xff, 0xff), qRgb(0xe4, 0xe7, 0xec)},
        {"White", true, 2, 5, qRgb(0xff, 0xff, 0xff), qRgb(0xe4, 0xe7, 0xec)},
    };
    const QString detail = QString("N") + QString(200, 'o') + "te";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.skin.toStdString() + (r.batch ? " batch " : " ") + std::to_string(r.dealState));
        KBGUI::SetSkinVersion(r.skin);
        ListProbe list;
        list.resize(800, 600);
        list.AddAlarmEventInfoItem(Event(1, 3, 0, Today(), detail));
        if (r.dealState != 16) {
            // A handled entry, as the handling path leaves it in the view.
            list.Tick();
            QGraphicsItem* item = list.View()->GetGraphicsItems().first();
            AlarmEventHandleInfo info = list.View()->GetVariantItem(item).value<AlarmEventHandleInfo>();
            info.dealState = r.dealState;
            list.View()->UpdateItemInfo(item, QVariant::fromValue(info));
        }
        if (r.batch) list.OnBtnBatchHandleClick();
        if (r.dealState == 16) list.Tick();
        QGraphicsItem* item = nullptr;
        const QImage image = DrawFirst(list, &item);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(image.pixel(2, 2), r.background);
        EXPECT_EQ(image.pixel(r.x0 + 1, 16), r.pictureArea);
        EXPECT_EQ(image.pixel(590, 5), qRgb(0xff, 0x00, 0xff)) << "a wide item is 580 wide";

        const QList<Groundwork::CustomItemBtnItem*> buttons = list.View()->GetOperateBtnItem(item);
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0]->isVisible(), r.batch && r.dealState == 16);
        EXPECT_EQ(buttons[1]->isVisible(), r.dealState == 16);
        EXPECT_EQ(buttons[1]->pos(), QPointF(530, 48));
        KBGUI::KBSimpleTextItem* source = list.View()->GetTextItem(item, 0);
        KBGUI::KBSimpleTextItem* type = list.View()->GetTextItem(item, 1);
        KBGUI::KBSimpleTextItem* remark = list.View()->GetTextItem(item, 2);
        EXPECT_EQ(source->pos().x(), r.x0 + 127);
        EXPECT_EQ(type->pos().x(), r.x0 + 137);
        const QString typeName = AlarmSchemeCommon::GetAlarmNameByType(1) + "/Occur";
        EXPECT_EQ(type->toolTip(), typeName);
        EXPECT_TRUE(typeName.startsWith(type->text().chopped(1)));
        // The detail is cut to fit, the whole text is the tool tip.
        EXPECT_NE(remark->text(), detail);
        EXPECT_TRUE(remark->text().endsWith(QChar(0x2026)));
        EXPECT_EQ(remark->toolTip(), detail);
        EXPECT_EQ(remark->pen().color(), r.skin == "White" ? QColor("#646b75") : QColor("#f0f8ff"));
        EXPECT_EQ(type->pen().color(), QColor(Qt::white));
        list.OnBtnCancelClick();
        EXPECT_FALSE(list.CheckMode());
    }
    KBGUI::SetSkinVersion("DustyBlue");
}

TEST_F(RealtimeListTest, TheSettingsButtonShowsThePopupBelowTheList) {
    ListProbe list;
    list.resize(700, 500);
    list.show();
    auto* button = list.findChild<QPushButton*>("btnSetting");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isHidden());
    list.SetSettingVisable(true);
    EXPECT_FALSE(button->isHidden());
    auto* popup = list.findChild<QWidget*>("AlarmCenterConfig");
    ASSERT_NE(popup, nullptr);
    list.OnBtnSettingClicked();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pos(), list.mapToGlobal(QPoint(list.width() - 146, 40)));
    list.OnBtnSettingClicked();
    EXPECT_FALSE(popup->isVisible());
    list.OnBtnSettingClicked();
    list.SetSettingVisable(false);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(button->isHidden());
}

}  // namespace

// An alarm's end (state 2) is told a reader as an end, by the state's own
// name and the alarm's source and type, never as a new alarm; under the
// once-a-second limit, ends are counted apart from the alarms that came.
TEST_F(RealtimeListTest, AnAlarmsEndIsToldAsAnEndAndCountedApartFromNewAlarms) {
    const qint64 noon = QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0)).toMSecsSinceEpoch();
    const auto at = [noon](int ms) { Alertdeck::SetCurrentDateTimeForTest(noon + ms); };
    const auto told = [] { return KBGUI::Testing::TakeAnnouncements().join(" | ").toStdString(); };
    const auto ended = [](int type, int second) {
        AlarmEvent e = Event(type, 1, 0, Today(second));
        e.eventState = 2;
        return e;
    };
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(AlertdeckTest::SiteFixturePath()));
    AlertdeckTest::BoundHost bound;
    told();
    ListProbe list;
    struct Step {
        int ms;
        std::vector<AlarmEvent> events;
        const char* said;
    };
    const Step steps[] = {
        {0, {ended(1, 1)}, "Event Disappear: Recorder-1(Camera 1), Motion Detection"},
        {1000,
         {Event(1, 1, 0, Today(2)), ended(302, 3)},
         "New alarm: Recorder-1(Camera 1), Motion Detection/Occur. Event Disappear: Recorder-1(Camera 1), "
         "Tripwire"},
        {2000,
         {Event(1, 1, 0, Today(4)), ended(1, 5), Event(1, 1, 0, Today(6)), ended(1, 7)},
         "2 new alarms. Event Disappear: 2 alarms"},
        {3000, {ended(1, 8), ended(1, 9), ended(1, 10)}, "Event Disappear: 3 alarms"},
        {4000, {Event(1, 1, 0, Today(11)), Event(1, 1, 0, Today(12))}, "2 new alarms"},
    };
    for (const Step& step : steps) {
        at(step.ms);
        for (const AlarmEvent& e : step.events) list.AddAlarmEventInfoItem(e);
        list.Tick();
        EXPECT_EQ(told(), step.said) << "at " << step.ms << " ms";
    }
}
