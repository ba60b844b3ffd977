// The data manager: access-control intake and time fix, the refresh switch on
// the GUI thread, delivery from the event source's thread, and a facade that
// leaves its out-parameters alone without an event source.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <time.h>

#include "AlarmCenter/QAlarmEventDateMange/QAlarmEventDataManage.h"
#include "AlertdeckFixture.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmEventStatusManager.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/Testing.h"
#include "KWDXLogic/Testing.h"

namespace {

using Alertdeck::QAlarmEventDataManage;
using AlertdeckTest::Event;
using AlertdeckTest::WaitFor;

// Feeds alarm events to the data manager and watches what it signals. Access-control events go in
// through their own pair of slots, are filtered, get their time shifted by the device's zone and
// come out as SignalEventOccur or SignalEventDisappear. Other events pass through a queued step
// and leave on one of two signals, chosen by the status manager's refresh switch, so those cases
// must turn the event loop before they count. The last case detaches the manager from its event
// source and attaches it again, comparing the query results.
class DataManagerTest : public AlertdeckTest::PageTest {};

TEST_F(DataManagerTest, AccessControlIntakeTakesValidUnsuppressedEventsAndFixesTheirTime) {
    struct Row {
        bool suppressed;
        bool valid;
        bool occur;
        bool taken;
    };
    // Columns are suppressed, valid, occur, taken. Suppression holds back an occurrence but not a
    // disappearance, so an alarm's end still gets through (row four), while an invalid object text
    // stops both.
    const Row rows[] = {
        {false, true, true, true}, {true, true, true, false},    {false, false, true, false},
        {true, true, false, true}, {false, false, false, false}, {false, true, false, true},
    };
    for (const Row& r : rows) {
        // A fresh manager and fresh spies for each row let the counts below start at zero.
        QAlarmEventDataManage manager;
        QSignalSpy occur(&manager, &QAlarmEventDataManage::SignalEventOccur);
        QSignalSpy disappear(&manager, &QAlarmEventDataManage::SignalEventDisappear);
        AlarmEvent e = Event(15, 2, 0, 1'700'000'000, "7|12|Ann");
        e.suppressed = r.suppressed;
        e.objectTextValid = r.valid;
        r.occur ? manager.OnACSEventOccur(e) : manager.OnACSEventDisappear(e);
        QSignalSpy& spy = r.occur ? occur : disappear;
        ASSERT_EQ(spy.size(), r.taken ? 1 : 0) << r.suppressed << r.valid << r.occur;
        // The opposite signal must stay silent whether or not the event was taken.
        EXPECT_EQ((r.occur ? disappear : occur).size(), 0);
        if (!r.taken) continue;
        const AlarmEvent taken = spy.at(0).at(0).value<AlarmEvent>();
        // The offset is in seconds and belongs to device 2, the one the event was built for. The
        // display text must come from the shifted time, not from the time sent.
        const qint64 fixed = e.eventTime + QCommon::GetDeviceUTCTime(2);
        EXPECT_EQ(taken.eventTime, fixed);
        EXPECT_EQ(taken.timeText,
                  QDateTime::fromTime_t(static_cast<uint>(fixed)).toString("yyyy-MM-dd hh:mm:ss"));
        EXPECT_EQ(e.eventTime, 1'700'000'000) << "the source's event is not touched";
    }
}

// The device's zone is added back to an access controller's time: UTC+1
// and UTC-3:30, against times written out (the computer's zone is UTC).
TEST_F(DataManagerTest, AnAccessControllersTimeTakesItsZoneBack) {
    struct Row {
        int zoneCode;
        qint64 sent;
        qint64 fixed;
        QString text;
    };
    // Both rows meet at the same instant: 1'699'996'400 + 3'600 for one hour ahead, and
    // 1'700'012'600 - 12'600 for three and a half hours behind. A shift with the wrong sign would
    // miss it by twice the offset.
    const Row rows[] = {
        {1, 1'699'996'400, 1'700'000'000, "2023-11-14 22:13:20"},
        {23, 1'700'012'600, 1'700'000'000, "2023-11-14 22:13:20"},
    };
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    // Changing the variable alone need not reach the C library's zone data; tzset makes it read TZ
    // again, before any time text is formed.
    tzset();
    for (const Row& r : rows) {
        ASSERT_TRUE(AlertdeckTest::LoadChangedSite("zoned-site.json", [&](QJsonArray& devices) {
            for (int i = 0; i < devices.size(); ++i) {
                QJsonObject device = devices[i].toObject();
                if (device.value("id").toInt() == 2) device.insert("timeZone", r.zoneCode);
                // toObject returned a copy, so the changed device has to be written back into the
                // array.
                devices[i] = device;
            }
        }));

        QAlarmEventDataManage manager;
        QSignalSpy occur(&manager, &QAlarmEventDataManage::SignalEventOccur);
        AlarmEvent e = Event(15, 2, 0, r.sent, "7|12|Ann");
        e.objectTextValid = true;
        manager.OnACSEventOccur(e);
        ASSERT_EQ(occur.size(), 1);
        const AlarmEvent taken = occur.at(0).at(0).value<AlarmEvent>();
        EXPECT_EQ(taken.eventTime, r.fixed) << r.zoneCode;
        EXPECT_EQ(taken.timeText, r.text) << r.zoneCode;
    }
    // A null value means TZ was not set at all, which differs from set but empty, so it is removed
    // instead of being written back.
    zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
    tzset();
}

TEST_F(DataManagerTest, ACameraIdWithoutSeparatorIsTheDeviceId) {
    QAlarmEventDataManage manager;
    QSignalSpy occur(&manager, &QAlarmEventDataManage::SignalEventOccur);
    AlarmEvent e = Event(198, 2, 0, 1000);
    // Replaces the builder's "2$1$0$0", so there is no "$" to split at.
    e.cameraId = "2";
    e.objectTextValid = true;
    manager.OnACSEventOccur(e);
    ASSERT_EQ(occur.size(), 1);
    EXPECT_EQ(occur.at(0).at(0).value<AlarmEvent>().eventTime, 1000 + QCommon::GetDeviceUTCTime(2));
}

TEST_F(DataManagerTest, OccurrencesAndDisappearancesPassOnByTheRefreshSwitch) {
    AlarmEventStatusManager* status = AlarmEventManager::Instance()->statusManager;
    QAlarmEventDataManage manager;
    QSignalSpy shown(&manager, &QAlarmEventDataManage::signalAlarmEventOccur);
    QSignalSpy held(&manager, &QAlarmEventDataManage::signalAlarmEventStopRefresh);
    QSignalSpy switched(&manager, &QAlarmEventDataManage::SignalfreshStatusChanged);

    manager.OnEventOccur(Event(1, 3, 0, 10));
    manager.OnEventDisappear(Event(1, 3, 0, 11));
    EXPECT_EQ(shown.size(), 0) << "the self-connection is queued";
    // Occurrence and disappearance leave on the same signal, hence two.
    ASSERT_TRUE(WaitFor([&] { return shown.size() == 2; }));

    status->StopRefreshDisplay(true);
    ASSERT_EQ(switched.size(), 1);
    EXPECT_TRUE(switched.at(0).at(0).toBool());
    // With the switch on, the event has to come out on the stop-refresh signal; its time, 12,
    // tells it from the two sent before.
    manager.OnEventDisappear(Event(1, 3, 0, 12));
    ASSERT_TRUE(WaitFor([&] { return held.size() == 1; }));
    EXPECT_EQ(held.at(0).at(0).value<AlarmEvent>().eventTime, 12);
    status->StopRefreshDisplay(false);
    // Switching back on the spot does not replay the held event: the count is still the two from
    // before the stop.
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(DataManagerTest, EventsOfTheSourceThreadArriveOnTheGuiThread) {
    QAlarmEventDataManage manager;
    QList<QThread*> threads;
    QList<int> ids;
    // With the manager as context the lambda runs in the manager's thread, so the two lists need
    // no lock.
    QObject::connect(&manager, &QAlarmEventDataManage::signalAlarmEventOccur, &manager,
                     [&](const AlarmEvent_t& e) {
                         threads << QThread::currentThread();
                         ids << e.eventId;
                     });
    Groundwork::Testing::InjectAlarmEvent(Event(1, 3, 0, 10), false, true);
    AlarmEvent acs = Event(15, 2, 0, 11, "1|2|3");
    acs.objectTextValid = true;
    Groundwork::Testing::InjectAlarmEvent(acs, true, true);
    ASSERT_TRUE(WaitFor([&] { return ids.size() == 2; }));
    for (QThread* t : threads) EXPECT_EQ(t, QCoreApplication::instance()->thread());
    EXPECT_GT(ids.at(0), 0);
    // Consecutive ids show that the plain event and the access-control event kept the order they
    // were injected in, though they take different ways in.
    EXPECT_EQ(ids.at(1), ids.at(0) + 1);
}

TEST_F(DataManagerTest, WithoutAnEventSourceTheFacadeLeavesItsOutputsAlone) {
    QAlarmEventDataManage manager;
    // This type 1 event is what the type query at the end finds.
    Groundwork::Testing::InjectAlarmEvent(Event(1, 3, 0, 10), false, true);
    ASSERT_TRUE(Groundwork::Testing::WaitForAlarmEvents());
    manager.UninitComponent();
    // Each output starts with a value that no reset would leave behind, so clearing or zeroing it
    // shows up as well as filling it.
    QMap<int, QPair<int, int>> counts{{7, {7, 7}}};
    manager.QueryAlarmHandleDate(AlarmQueryCondition(), counts);
    EXPECT_EQ(counts, (QMap<int, QPair<int, int>>{{7, {7, 7}}}));
    int n = 42;
    manager.QueryAlarmDateNum(AlarmQueryCondition(), -1, n, -1);
    EXPECT_EQ(n, 42);
    QVector<int> types{5};
    manager.QueryAllAlarmType(types);
    EXPECT_EQ(types, QVector<int>{5});
    // No longer a listener: nothing more arrives.
    QSignalSpy occur(&manager, &QAlarmEventDataManage::SignalEventOccur);
    Groundwork::Testing::InjectAlarmEvent(Event(1, 3, 0, 11), false, true);
    ASSERT_TRUE(Groundwork::Testing::WaitForAlarmEvents());
    EXPECT_EQ(occur.size(), 0);
    // With the source, the same query answers.
    manager.InitComponent();
    manager.QueryAllAlarmType(types);
    // The query appends to the caller's list: the 5 from before stays in front, and type 1 appears
    // once although two such events were injected.
    EXPECT_EQ(types, (QVector<int>{5, 1}));
}

}  // namespace
