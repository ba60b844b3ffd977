// The alarm model: records and their defaults, the event store, the event
// manager's thread and listeners, the scheme and status stores, the type
// catalogue and the alarm helpers.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmEventStatusManager.h"
#include "Groundwork/AlarmRecords.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/AlarmSchemeManager.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"
#include "Keystone/AlarmRecords.h"
#include "Groundwork/ThreadTimer.h"
#include "KBGui/KBSkin.h"
#include "KBGui/Testing.h"
#include "kbqttest/TestAppFolder.h"
#include "kbtest/FileSizeLimit.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's count of the bytes allocated and not yet freed (its
// allocator stands in for malloc's, whose counts stay at 0).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Runs the alarm code against real files and a real SQLite store in a fresh working folder for
// each test. Events come from MakeEvent and take one of two paths: straight into the store through
// Insert, or through InjectAlarmEvent to the manager's own thread, where WaitForAlarmEvents has to
// return before results are read. The managers are process-wide singletons, so a test removes its
// listeners and resets its switches before it ends. Tests that need a store to read its file again
// create another TestAppFolder, which becomes the working folder, and copy or write the file
// there. SideConnection looks at the database, or makes it refuse a statement, from outside the
// store.
AlarmEvent MakeEvent(int type, int device, qint64 time, const QString& text = QString()) {
    AlarmEvent e;
    e.typeInfo.alarmType = type;
    e.typeInfo.deviceId = device;
    e.typeInfo.sourceId = QStringLiteral("%1$1$0$%2").arg(device).arg(1000 + device);
    e.cameraId = QStringLiteral("%1$1$0$0").arg(device);
    e.eventTime = time;
    SetAlarmObjectText(e, text);
    return e;
}

// Relative paths such as Conf/User resolve in the folder that m_folder sets up, so a test starts
// without the files of the one before it.
class AlarmModelTest : public ::testing::Test {
protected:
    // Runs once m_folder exists, so the configuration is read for this test's folder and values
    // loaded for an earlier test do not linger in the singleton.
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        QSystem::GetInstance()->LoadConfing();
    }
    // Fetched through the singleton at each call, so tests hold no pointer of their own to the
    // store.
    AlarmEventDBManager* Store() { return AlarmEventManager::Instance()->dbManager; }
    // Takes a copy because InsertAlarmEvent writes the new row id into the event it is given. A
    // test that needs the id calls the store directly. A failed assertion here leaves only this
    // helper; the test body goes on.
    void Insert(AlarmEvent e) { ASSERT_TRUE(Store()->InsertAlarmEvent(e)); }

    TestAppFolder m_folder;
};

// Pins the values that later code reads as "not set". Null and empty strings are told apart:
// sourceId is empty but not null, while cameraId is null. Qt's SQL drivers bind a null QString as
// NULL and an empty one as an empty text, so the difference can show in a column.
TEST_F(AlarmModelTest, RecordsStartWithTheirDefaults) {
    const AlarmTypeInfo key;
    EXPECT_FALSE(key.sourceId.isNull());
    EXPECT_TRUE(key.sourceId.isEmpty());
    EXPECT_EQ(key.alarmType, -1);
    EXPECT_EQ(key.deviceId, -1);
    EXPECT_EQ(key.channel, -1);
    EXPECT_EQ(key.subType, 0);

    const AlarmEvent e;
    EXPECT_FALSE(e.reservedText1.isNull());
    EXPECT_TRUE(e.cameraId.isNull());
    EXPECT_EQ(e.eventState, -1);
    EXPECT_EQ(e.eventTime, 0);
    EXPECT_EQ(e.eventId, 0);
    EXPECT_EQ(e.reservedInt1, -1);
    EXPECT_EQ(e.reservedInt3, -1);
    EXPECT_FALSE(e.reservedTime.isValid());
    // The whole buffer is zero, not just its first byte, so no stray memory follows the text when
    // the record is copied. ASSERT stops at the first byte that differs.
    for (char c : e.objectText) ASSERT_EQ(c, 0);

    const AlarmEventHandleInfo info;
    // 16 is the state of an event nobody has handled yet; the store's queries take the same number
    // to select unhandled rows, while -1 in a condition means no restriction.
    EXPECT_EQ(info.dealState, 16);
    EXPECT_FALSE(info.checked);
    EXPECT_FALSE(info.hasPicture);

    const AlarmQueryCondition cond;
    EXPECT_TRUE(cond.deviceIds.empty());
    EXPECT_EQ(cond.eventState, -1);
    EXPECT_EQ(cond.dealState, -1);

    const AlarmInfo scheme;
    EXPECT_FALSE(scheme.enable);
    EXPECT_TRUE(scheme.attachPicture);
    EXPECT_EQ(scheme.notify.streamType, 2);
    EXPECT_EQ(scheme.notify.duration, 20);
    // Each day starts as one range covering all of it, in seconds from midnight: 24 * 3600 - 1 =
    // 86399.
    for (const AlarmDefenceTime_t& day : scheme.defenceTime) EXPECT_EQ(day, (AlarmDefenceTime_t{{0, 86399}}));
    EXPECT_TRUE(AlarmSchemeCommon::IsAlarmInfoDefault(&scheme));
}

// The order of the keys decides which schemes share a map entry, so it must be strict: a key is
// not less than itself, as the last row checks.
TEST_F(AlarmModelTest, KeysOrderBySourceThenTypeOnly) {
    struct Row {
        QString sourceA;
        int typeA;
        QString sourceB;
        int typeB;
        bool less;
    };
    // The source is compared as text first: "12$1$0$3" comes before "12$1$0$30" as its prefix,
    // although its type 5 is greater than 1. Within one source the types compare as numbers, so 5
    // comes before 40, which a text comparison would reverse.
    const Row rows[] = {
        {"", -1, "1$1$0$0", -1, true},          {"12$1$0$3", 5, "12$1$0$30", 1, true},
        {"12$1$0$30", 1, "12$1$0$3", 5, false}, {"7$1$0$1", 5, "7$1$0$1", 40, true},
        {"7$1$0$1", -1, "7$1$0$1", 5, true},    {"7$1$0$1", 5, "7$1$0$1", 5, false},
    };
    for (const Row& r : rows) {
        AlarmTypeInfo a, b;
        a.sourceId = r.sourceA;
        a.alarmType = r.typeA;
        b.sourceId = r.sourceB;
        b.alarmType = r.typeB;
        EXPECT_EQ(a < b, r.less) << r.sourceA.toStdString() << " " << r.typeA;
    }
    // Device id, channel and sub-type take no part: one map entry.
    QMap<AlarmTypeInfo, int> map;
    AlarmTypeInfo first;
    first.sourceId = "3$1$0$7";
    first.alarmType = 1;
    first.deviceId = 3;
    AlarmTypeInfo second = first;
    second.deviceId = 9;
    second.channel = 4;
    second.subType = 2;
    map.insert(first, 1);
    // QMap::insert on an equal key replaces the value but keeps the key already there. The entry
    // therefore ends up with value 2 and still shows device 3 from the first key.
    map.insert(second, 2);
    ASSERT_EQ(map.size(), 1);
    EXPECT_EQ(map.firstKey().deviceId, 3);
    EXPECT_EQ(map.first(), 2);
}

// The text is kept as UTF-8 in a fixed array whose last byte is the terminator, which leaves 255
// bytes for characters. A character that would be split is dropped whole, so the stored length can
// fall short of 255.
TEST_F(AlarmModelTest, ObjectTextIsCutAtACharacterBoundary) {
    struct Row {
        QString text;
        int bytes;
    };
    const QString e = QString::fromUtf8("\xc3\xa9");             // 2 bytes
    const QString han = QString::fromUtf8("\xe4\xb8\xad");       // 3 bytes
    const QString face = QString::fromUtf8("\xf0\x9f\x98\x80");  // 4 bytes
    // Each wide character is tried once where it just misses and once where it just fits. For the
    // four-byte one, 252 + 4 = 256 is too long and leaves 252, while 251 + 4 = 255 fits exactly.
    const Row rows[] = {
        {QString(255, 'a'), 255},        {QString(300, 'a'), 255},
        {QString(254, 'a') + e, 254},  // the two-byte character would end at byte 256
        {QString(253, 'a') + e, 255},    {QString(253, 'a') + han, 253},
        {QString(252, 'a') + han, 255},  {QString(252, 'a') + face, 252},
        {QString(251, 'a') + face, 255},
    };
    for (const Row& r : rows) {
        AlarmEvent event;
        SetAlarmObjectText(event, r.text);
        EXPECT_EQ(static_cast<int>(qstrlen(event.objectText)), r.bytes) << r.text.size();
        // Checked apart from the length, because qstrlen alone would run past the array if the
        // terminator were missing.
        EXPECT_EQ(event.objectText[kAlarmObjectTextSize - 1], 0);
        // What was kept is valid UTF-8 and a prefix of the text.
        EXPECT_TRUE(r.text.startsWith(AlarmObjectText(event)));
        // The text lives inside the record, so a plain copy has its own bytes and needs no
        // ownership rule.
        const AlarmEvent copy = event;
        EXPECT_STREQ(copy.objectText, event.objectText);
    }
}

// The default picture depends on the current skin, which is process-wide. One lookup that finds no
// file must not decide the result for another skin, and two records made under the same skin must
// share one scaled picture.
TEST_F(AlarmModelTest, DefaultThumbnailIsScaledOnceAndSharedPerSkin) {
    KBGUI::SetSkinVersion("DustyBlue");
    ASSERT_TRUE(QDir().mkpath("Skin/White/Alertdeck"));
    // Larger than the 112 by 82 bound on both sides, so the size checks below fail if the picture
    // is used unscaled.
    QImage big(400, 400, QImage::Format_RGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save("Skin/White/Alertdeck/default_ivsPic.png"));

    // Looked up before the White records on purpose: a cache that remembered this miss without its
    // skin would leave those without a picture too.
    const AlarmEventHandleInfo missing;  // no DustyBlue picture in this folder
    EXPECT_TRUE(missing.thumbnail.isNull());

    KBGUI::SetSkinVersion("White");
    const AlarmEventHandleInfo a;
    const AlarmEventHandleInfo b;
    // Put back before the assertions, so that a failing one cannot leave the White skin set for
    // later tests.
    KBGUI::SetSkinVersion("DustyBlue");
    ASSERT_FALSE(a.thumbnail.isNull());
    EXPECT_LE(a.thumbnail.width(), 112);
    EXPECT_LE(a.thumbnail.height(), 82);
    // Equal cache keys mean both images refer to the same pixel data; two separate loads of the
    // file would give different keys.
    EXPECT_EQ(a.thumbnail.cacheKey(), b.thumbnail.cacheKey());
}

// Follows three events from injection to callback and then to the table. The second argument of
// InjectAlarmEvent chooses the access-control listeners and the third tells a start (true) from an
// end (false).
TEST_F(AlarmModelTest, InjectedEventsAreStoredFirstAndReachEveryListenerOfTheirKindOnTheManagersThread) {
    // One object can be registered for both listener kinds, since the interfaces have separate
    // callbacks. The recorded kind shows which of the four was reached.
    struct Listener : IAlarmEventListener, IACSAlarmEventListener {
        void OnEventOccur(const AlarmEvent& e) override { Record(e, "occur"); }
        void OnEventDisappear(const AlarmEvent& e) override { Record(e, "disappear"); }
        void OnACSEventOccur(const AlarmEvent& e) override { Record(e, "acs-occur"); }
        void OnACSEventDisappear(const AlarmEvent& e) override { Record(e, "acs-disappear"); }
        // Called on the manager's thread, so the lists are filled under the mutex. The test reads
        // them without it, but only after the queue has drained and the listeners are removed.
        void Record(const AlarmEvent& e, const std::string& kind) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back({kind, e.eventId, e.eventState});
            threads.push_back(QThread::currentThread());
        }
        struct Call {
            // The id is noted at the moment of the call, which shows that the row was stored
            // before the listener heard of it.
            std::string kind;
            int id;
            int state;
        };
        std::mutex mutex;
        std::vector<Call> calls;
        std::vector<QThread*> threads;
    };
    // The first listener is registered for both kinds and the second for plain alarms only. Of the
    // two plain events and one access-control event, they therefore hear three and two.
    Listener first, second;
    auto manager = AlarmEventManager::Instance();
    manager->AddAlarmEventListener(&first);
    manager->AddACSAlarmEventListener(&first);
    manager->AddAlarmEventListener(&second);

    Groundwork::Testing::InjectAlarmEvent(MakeEvent(1, 3, 1000), false, true);
    Groundwork::Testing::InjectAlarmEvent(MakeEvent(15, 2, 1001, "7|12|Ann"), true, true);
    Groundwork::Testing::InjectAlarmEvent(MakeEvent(1, 3, 1002), false, false);
    ASSERT_TRUE(Groundwork::Testing::WaitForAlarmEvents());
    // The listeners live on this function's stack, so the manager must let go of them before the
    // function ends. Each registration is removed through the call that matches its kind.
    manager->RemoveAlarmEventListener(&first);
    manager->RemoveACSAlarmEventListener(&first);
    manager->RemoveAlarmEventListener(&second);

    ASSERT_EQ(first.calls.size(), 3u);
    EXPECT_EQ(first.calls[0].kind, "occur");
    EXPECT_EQ(first.calls[1].kind, "acs-occur");
    EXPECT_EQ(first.calls[2].kind, "disappear");
    // An ending reaches the listener with state 2, although MakeEvent leaves the state at its
    // default of -1.
    EXPECT_EQ(first.calls[2].state, 2);
    ASSERT_EQ(second.calls.size(), 2u);
    // Callbacks run away from the application's main thread, so a real listener has to hand over
    // anything it does to widgets.
    for (QThread* t : first.threads) EXPECT_NE(t, QCoreApplication::instance()->thread());

    // eventId is the row id: the rows read back carry the ids delivered.
    QList<AlarmEventHandleInfo> rows;
    // With an empty condition and -1 for state and type nothing is filtered out. Despite the
    // method's name, events from second 1000 of 1970 come back too. Rows come newest first: row 0
    // is the event of time 1002 and matches the last call.
    Store()->QueryAlarmCurDayDate(AlarmQueryCondition(), -1, rows, 0, 10, -1);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].event.eventId, first.calls[2].id);
    EXPECT_EQ(rows[1].event.eventId, first.calls[1].id);
    EXPECT_EQ(AlarmObjectText(rows[1].event), "7|12|Ann");
    EXPECT_EQ(rows[2].event.eventId, first.calls[0].id);
    EXPECT_EQ(rows[2].dealState, 16);
}

// A listener may be destroyed as soon as its removal returns, so the removal must not return while
// one of its callbacks is running. The test holds a callback open, starts the removal elsewhere
// and checks the order of the two.
TEST_F(AlarmModelTest, RemovingAListenerWaitsForItsRunningCall) {
    struct Slow : IAlarmEventListener {
        void OnEventOccur(const AlarmEvent&) override {
            {
                // The lock is given up before the notification and taken again for the wait. The
                // wait itself releases the mutex, which lets the test set release while the
                // callback is blocked.
                std::lock_guard<std::mutex> lock(mutex);
                entered = true;
            }
            cond.notify_all();
            std::unique_lock<std::mutex> lock(mutex);
            cond.wait(lock, [this] { return release; });
            finished = true;
        }
        void OnEventDisappear(const AlarmEvent&) override {}
        std::mutex mutex;
        std::condition_variable cond;
        bool entered = false;
        bool release = false;
        // Atomic because the removing thread reads it without taking the mutex.
        std::atomic<bool> finished{false};
    };
    Slow slow;
    auto manager = AlarmEventManager::Instance();
    manager->AddAlarmEventListener(&slow);
    Groundwork::Testing::InjectAlarmEvent(MakeEvent(1, 3, 1000), false, true);
    {
        std::unique_lock<std::mutex> lock(slow.mutex);
        // Makes sure the callback is already running before the removal starts; otherwise there
        // would be nothing to wait for. The time limit turns a missing call into a failure instead
        // of a hang.
        ASSERT_TRUE(slow.cond.wait_for(lock, std::chrono::seconds(5), [&] { return slow.entered; }));
    }
    std::atomic<bool> removed{false};
    // The removal blocks until the callback returns, and only this test can release the callback.
    // Calling it here directly would deadlock, so it gets its own thread.
    std::thread remover([&] {
        manager->RemoveAlarmEventListener(&slow);
        removed = true;
        // By the time the removal has returned, the callback must have run to its last statement.
        EXPECT_TRUE(slow.finished.load());
    });
    // Gives a removal that does not wait the time to return and set the flag. On a slow machine
    // the check may pass before the removal has begun, but it cannot fail for that reason.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(removed.load());
    {
        // Set under the mutex the callback waits with, so the change cannot fall between its test
        // of the flag and its going to sleep.
        std::lock_guard<std::mutex> lock(slow.mutex);
        slow.release = true;
    }
    slow.cond.notify_all();
    remover.join();
    EXPECT_TRUE(removed.load());
    // One more event goes through with no listener registered, and the queue must still drain.
    // Waiting here also keeps that work from running into the next test.
    Groundwork::Testing::InjectAlarmEvent(MakeEvent(1, 3, 1001), false, true);
    ASSERT_TRUE(Groundwork::Testing::WaitForAlarmEvents());
}

// Four events fall inside the window of t - 10 to t + 10 and one lies far outside it, so a query
// that ignores the period is off by one. The type argument narrows a count, and -1 leaves it open.
TEST_F(AlarmModelTest, StoreCountsFiltersAndHandlingFromTwoThreads) {
    const qint64 t = 1'700'000'000;
    Insert(MakeEvent(1, 3, t, "50% off_sale"));
    Insert(MakeEvent(1, 3, t + 1));
    Insert(MakeEvent(302, 7, t + 2, "human"));
    Insert(MakeEvent(302, 12, t + 3));
    Insert(MakeEvent(2, 3, t - 100000));  // another day

    AlarmQueryCondition today;
    today.startTime = t - 10;
    today.endTime = t + 10;
    // Maps the alarm type to a pair: unhandled events first, handled ones second.
    QMap<int, QPair<int, int>> counts;
    Store()->QueryAlarmHandleInfo(today, counts);
    EXPECT_EQ(counts, (QMap<int, QPair<int, int>>{{1, {2, 0}}, {302, {2, 0}}}));

    // Handled in a batch on another thread; the counts move.
    QList<AlarmEventHandleInfo> rows;
    Store()->QueryAlarmCurDayDate(today, 16, rows, 0, 100, 302);
    ASSERT_EQ(rows.size(), 2);
    rows[0].dealState = 2;
    rows[0].handler = "guard";
    rows[0].remark = "checked";
    // A QSqlDatabase connection may be used only in the thread that opened it, so the store cannot
    // simply take the test thread's connection here. The join comes before the next query, so the
    // change is complete and rows is not shared at that point.
    std::thread writer([&] { Store()->BatchHandleAlarmInfoFinished({rows[0]}); });
    writer.join();
    counts.clear();
    Store()->QueryAlarmHandleInfo(today, counts);
    // One of the two events of type 302 moved from the first number to the second, so (2, 0)
    // became (1, 1).
    EXPECT_EQ(counts.value(302), qMakePair(1, 1));

    int n = -1;
    // One of the four events in the window is handled, which leaves three in state 16 and one in
    // state 2.
    Store()->QueryAlarmDateNum(today, 16, n, -1);
    EXPECT_EQ(n, 3);
    Store()->QueryAlarmDateNum(today, 2, n, -1);
    EXPECT_EQ(n, 1);
    // This total ignores handling: both events of type 302 count, although one of them is done.
    Store()->QueryAlarmTodayTotalNum(today, 302, n);
    EXPECT_EQ(n, 2);

    struct Filter {
        std::string devices;
        std::string text;
        int expected;
    };
    // Every device of a big site: more ids than SQLite takes as bound values
    // one by one (32,766).
    std::string everyDevice = "(3,7";
    for (int id = 100000; id < 140000; ++id) everyDevice += "," + std::to_string(id);
    everyDevice += ")";
    // An empty list and "()" both mean no restriction by device, so they count all four events. A
    // percent sign is matched as itself: it finds the one text with "50%", where a wildcard would
    // match all four. The rows after the DROP TABLE text also show that the table is still there.
    const Filter filters[] = {
        {"(3,7)", "", 3}, {everyDevice, "", 3},
        {"(12)", "", 1},  {"", "", 4},
        {"()", "", 4},    {"(3); DROP TABLE events", "", 0},  // read as a list, never as SQL
        {"", "%", 1},     {"", "_s", 1},
        {"", "human", 1},
    };
    for (const Filter& f : filters) {
        AlarmQueryCondition cond = today;
        cond.deviceIds = f.devices;
        cond.filterText = f.text;
        Store()->QueryAlarmTodayTotalNum(cond, -1, n);
        EXPECT_EQ(n, f.expected) << f.devices << " " << f.text;
    }
    QVector<int> types;
    // Takes no condition, so type 2 from the other day is listed as well; each type appears once,
    // in ascending order.
    Store()->QueryAllAlarmType(types);
    EXPECT_EQ(types, (QVector<int>{1, 2, 302}));

    // Per type over the condition's period, handled or not.
    QVector<QPair<int, int>> period;
    Store()->QueryAlarmSevenDayData(today, period);
    EXPECT_EQ(period, (QVector<QPair<int, int>>{{1, 2}, {302, 2}}));
    AlarmQueryCondition twoDays = today;
    // The wider window now reaches back past t - 100000 and takes in the single event of type 2.
    twoDays.startTime = t - 200000;
    period.clear();
    Store()->QueryAlarmSevenDayData(twoDays, period);
    EXPECT_EQ(period, (QVector<QPair<int, int>>{{1, 2}, {2, 1}, {302, 2}}));
}

// Both changes must reach listeners through signals as well as the table: the handling with the
// record it was about, the removal with its result.
TEST_F(AlarmModelTest, ConfirmingAndRemovingADeviceAnnounceThemselves) {
    // QSignalSpy can only store argument types known to the meta-object system, under the names
    // the signal declarations use, so they are registered before the spies are made.
    qRegisterMetaType<AlarmEventHandleInfo>("AlarmEventHandleInfo_t");
    qRegisterMetaType<int64_t>("int64_t");
    Insert(MakeEvent(1, 3, 1000));
    Insert(MakeEvent(1, 4, 1001));
    QList<AlarmEventHandleInfo> rows;
    // The newest event comes first, so rows[0] belongs to device 4. It is the one confirmed, and
    // it survives when device 3 is removed.
    Store()->QueryLastTenAlarmData(AlarmQueryCondition(), -1, rows, -1);
    ASSERT_EQ(rows.size(), 2);

    QSignalSpy handled(Store(), &AlarmEventDBManager::SignalHandleEvent);
    QSignalSpy removed(Store(), &AlarmEventDBManager::SignalRemoveAlarmFinish);
    rows[0].dealState = 2;
    Store()->ConfirmAlarmEvent(rows[0]);
    ASSERT_EQ(handled.size(), 1);
    EXPECT_EQ(handled.at(0).at(0).value<AlarmEventHandleInfo>().event.eventId, rows[0].event.eventId);
    Store()->RemoveDeviceAlarms(3);
    ASSERT_EQ(removed.size(), 1);
    // The signal's first argument is the result, and 0 is expected for a removal that went
    // through.
    EXPECT_EQ(removed.at(0).at(0).toInt(), 0);
    rows.clear();
    Store()->QueryLastTenAlarmData(AlarmQueryCondition(), -1, rows, -1);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].event.typeInfo.deviceId, 4);
    EXPECT_EQ(rows[0].dealState, 2);
}

// A connection of the test's own to the store file, beside the store's.
class SideConnection {
public:
    // Needs the event manager's store to be usable, and opens its connection in the calling
    // thread. Use it only from there.
    SideConnection() {
        // The store makes the file on its first use; it may come after this.
        QVector<int> types;
        AlarmEventManager::Instance()->dbManager->QueryAllAlarmType(types);
        // Registered under a fixed name, by which tests fetch it for queries of their own. Qt
        // replaces a connection when its name is added again, so only one of these objects may
        // exist at a time.
        m_db = QSqlDatabase::addDatabase("QSQLITE", "side");
        m_db.setDatabaseName(AlarmEventDBManager::DatabasePath());
        m_db.open();
    }
    // Order matters: Qt warns that a connection is still in use if it is removed while a
    // QSqlDatabase refers to it, so the member is emptied first. Queries made on it must be gone
    // by then too, which holds for locals declared after this object.
    ~SideConnection() {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase("side");
    }
    bool Exec(const QString& sql) { return QSqlQuery(m_db).exec(sql); }
    // The object text of the row as the file holds it, byte for byte.
    QByteArray StoredText(int id) {
        QSqlQuery q(m_db);
        q.prepare("SELECT CAST(object_text AS BLOB) FROM events WHERE id = ?");
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0).toByteArray() : QByteArray("<none>");
    }
    // Column 3 of SQLite's EXPLAIN QUERY PLAN holds the readable description of each step. A
    // statement that cannot be planned gives an empty list, so a check for an index name in it
    // fails.
    QStringList Plans(const QString& sql) {
        QSqlQuery q(m_db);
        QStringList details;
        if (!q.exec("EXPLAIN QUERY PLAN " + sql)) return details;
        while (q.next()) details << q.value(3).toString();
        return details;
    }

private:
    QSqlDatabase m_db;
};

// A batch runs as one unit: if an update is refused or finds no row, the updates before it are
// undone as well and the call returns false.
TEST_F(AlarmModelTest, ABatchHandlingIsStoredWholeOrNotAtAll) {
    for (int i = 0; i < 3; ++i) Insert(MakeEvent(1, 3, 1000 + i));
    QList<AlarmEventHandleInfo> rows;
    Store()->QueryAlarmCurDayDate(AlarmQueryCondition(), -1, rows, 0, 10, -1);
    ASSERT_EQ(rows.size(), 3);
    for (AlarmEventHandleInfo& r : rows) {
        r.dealState = 2;
        r.handler = "guard";
    }
    // Used to plant a trigger that fails on one chosen row. RAISE(ABORT) undoes only the statement
    // that set it off and leaves earlier updates of the transaction in place, so the store has to
    // roll those back itself.
    SideConnection side;
    // The store refuses the second of the three updates.
    ASSERT_TRUE(side.Exec(QString("CREATE TRIGGER refuse BEFORE UPDATE ON events WHEN NEW.id = %1 "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                              .arg(rows[1].event.eventId)));
    qRegisterMetaType<AlarmEventHandleInfo>("AlarmEventHandleInfo_t");
    QSignalSpy handled(Store(), &AlarmEventDBManager::SignalHandleEvent);
    EXPECT_FALSE(Store()->BatchHandleAlarmInfoFinished(rows));
    // Handling the refused row on its own must fail in the same way and also send no signal.
    EXPECT_FALSE(Store()->ConfirmAlarmEvent(rows[1]));
    EXPECT_EQ(handled.size(), 0) << "a refused handling is not announced";
    int unhandled = -1;
    Store()->QueryAlarmDateNum(AlarmQueryCondition(), 16, unhandled, -1);
    EXPECT_EQ(unhandled, 3) << "the rows before the refused one are not kept either";

    ASSERT_TRUE(side.Exec("DROP TRIGGER refuse"));
    // The same rows go through once the trigger is gone, which shows that the failed batch left no
    // transaction open and no lock held.
    EXPECT_TRUE(Store()->BatchHandleAlarmInfoFinished(rows));
    // Asks for state 2 now, so despite its name the variable holds the number of handled events.
    Store()->QueryAlarmDateNum(AlarmQueryCondition(), 2, unhandled, -1);
    EXPECT_EQ(unhandled, 3);

    // An event the store does not hold (id 0: never stored; a row that is
    // gone; a number no kept event has) takes no handling, and the call says
    // so: nothing of its batch is stored.
    for (const int32_t missing : {0, rows[0].event.eventId + 100, -77}) {
        QList<AlarmEventHandleInfo> batch = rows;
        for (AlarmEventHandleInfo& r : batch) r.remark = "again";
        batch[1].event.eventId = missing;
        EXPECT_FALSE(Store()->BatchHandleAlarmInfoFinished(batch)) << missing;
        QList<AlarmEventHandleInfo> now;
        Store()->QueryAlarmCurDayDate(AlarmQueryCondition(), -1, now, 0, 10, -1);
        // The new remark must be absent from all rows, including those whose ids were valid.
        for (const AlarmEventHandleInfo& r : now) EXPECT_NE(r.remark, "again") << missing;
    }
}

// A group of events whose insert the store refuses for one of them: the
// call says so, the refused event gets no id, and every other event of the
// group is stored with its id, in the group's order.
TEST_F(AlarmModelTest, OneEventTheStoreRefusesCostsNoOtherEventOfItsGroup) {
    // The refused position moves from first through middle to last, because events before and
    // after a failure could be lost in different ways.
    const struct {
        const char* name;
        int size;
        int refused;
    } cases[] = {
        {"the first of three", 3, 0},
        {"the middle of five", 5, 2},
        {"the last of four", 4, 3},
        {"one of two", 2, 1},
    };
    SideConnection side;
    // Refuses an insert by a value the test controls: reservedInt2 lands in the column
    // reserved_int2, and -1 marks the event to be turned down.
    ASSERT_TRUE(
        side.Exec("CREATE TRIGGER refuse BEFORE INSERT ON events WHEN NEW.reserved_int2 < 0 "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // Raised for each case, so that the query by device sees only that case's rows while the table
    // keeps growing.
    int device = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++device;
        std::vector<AlarmEvent> events;
        for (int i = 0; i < c.size; ++i) {
            events.push_back(MakeEvent(1, device, 1000 + i));
            // The other events carry their position, so for five events with the third refused the
            // values are 0, 1, -1, 3, 4.
            events.back().reservedInt2 = i == c.refused ? -1 : i;
        }
        // Pointers are taken only after the vector is complete, because push_back may move its
        // elements. The store writes the ids through these pointers.
        QVector<AlarmEvent*> group;
        for (AlarmEvent& e : events) group << &e;
        // False means that at least one event was refused, not that nothing was stored.
        EXPECT_FALSE(Store()->InsertAlarmEvents(group));

        // "event number: row id" of each row, in row order.
        QSqlQuery q(QSqlDatabase::database("side"));
        ASSERT_TRUE(q.exec(
            QString("SELECT reserved_int2, id FROM events WHERE device_id = %1 ORDER BY id").arg(device)));
        QStringList stored, expected;
        while (q.next()) stored << q.value(0).toString() + ": " + q.value(1).toString();
        for (const AlarmEvent& e : events) {
            if (e.reservedInt2 < 0) {
                // A refused event keeps id 0, the value that stands for never stored elsewhere
                // too.
                EXPECT_EQ(e.eventId, 0);
                continue;
            }
            EXPECT_GT(e.eventId, 0);
            // Built in group order but compared with rows sorted by id, so a mismatch in either
            // the pairing or the order makes the two texts differ.
            expected << QString("%1: %2").arg(e.reservedInt2).arg(e.eventId);
        }
        EXPECT_EQ(stored.join(", ").toStdString(), expected.join(", ").toStdString());
    }
}

// A handled record carries the display form of the object text, not the raw form that came with
// the event. Writing it back would destroy the fields that the log search needs, so the raw text
// stays and only a manual removal replaces it.
TEST_F(AlarmModelTest, HandlingKeepsWhatTheDeviceSentAndNotesOnlyARemoval) {
    struct Row {
        int type;
        QString raw;
        QString handlingText;  // what the handled record carries
        QString stored;        // what the file holds afterwards
    };
    const Row rows[] = {
        {183, "a$36.5$0$x", QString("a;Temperature:36.5") + QChar(0x00B0) + "C", "a$36.5$0$x"},
        {562, "plate$88", "plate;Car Speed:88", "plate$88"},
        {579, "card|7|Ann", "card;User ID:7;Person Name:Ann", "card|7|Ann"},
        // A removal on the device is noted in the text.
        {1080, "zone", "Manual remove:2026-06-01 12:00:00", "Manual remove:2026-06-01 12:00:00"},
    };
    SideConnection side;
    for (const Row& r : rows) {
        AlarmEvent e = MakeEvent(r.type, 3, 1000, r.raw);
        ASSERT_TRUE(Store()->InsertAlarmEvent(e));
        // Taken before the handling, so the later check compares with what was really stored and
        // not just with what the test meant to store.
        const QByteArray before = side.StoredText(e.eventId);
        AlarmEventHandleInfo info;
        info.event = e;
        // Only the copy inside the handling record gets the display text; the event e keeps its
        // raw text and the row id.
        SetAlarmObjectText(info.event, r.handlingText);
        info.dealState = 2;
        info.handler = "guard";
        info.remark = "seen";
        info.handleTime = QDateTime::fromSecsSinceEpoch(1000);
        ASSERT_TRUE(Store()->BatchHandleAlarmInfoFinished({info}));
        EXPECT_EQ(side.StoredText(e.eventId), r.stored.toUtf8()) << r.type;
        if (r.type != 1080) {
            EXPECT_EQ(side.StoredText(e.eventId), before) << r.type;
        }
        // The log search reads the fields out of the raw text.
        AlarmQueryCondition cond;
        // Type lists use the same bracketed form as device lists. Each row of the table has its
        // own type, so the filter leaves exactly one log entry although earlier rows are still
        // stored.
        cond.alarmTypes = QString("(%1)").arg(r.type).toStdString();
        std::vector<Quelt::ADSAlarmInfo> log;
        Store()->QueryAlarmLog(cond, log);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(QString::fromUtf8(log[0].szExtraInfo), r.stored) << r.type;
        EXPECT_EQ(log[0].nHandleState, 2);
        EXPECT_EQ(QString::fromUtf8(log[0].szHandleRemark), "seen");
    }
}

// Two things must survive grouping: listeners hear the events in the order of injection, and a
// device removal takes effect at its own place in the queue, not before or after the whole group.
TEST_F(AlarmModelTest, ABurstIsStoredInGroupsInOrderAndARemovalKeepsItsPlace) {
    struct Listener : IAlarmEventListener {
        void OnEventOccur(const AlarmEvent& e) override {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back({e.reservedInt2, e.eventId});
        }
        void OnEventDisappear(const AlarmEvent&) override {}
        std::mutex mutex;
        std::vector<std::pair<int, int>> seen;  // sequence number, row id
    };
    Listener listener;
    auto manager = AlarmEventManager::Instance();
    manager->AddAlarmEventListener(&listener);
    // Device 5's events before its removal go with it; those after stay.
    for (int i = 0; i < 1500; ++i) {
        // Queued just ahead of event 1000, which itself belongs to device 5 and therefore has to
        // stay.
        if (i == 1000) Groundwork::Testing::InjectDeviceRemoved(5);
        // Even numbers go to device 5 and odd ones to device 6, so each group holds events of
        // both.
        AlarmEvent e = MakeEvent(1, i % 2 == 0 ? 5 : 6, 2000 + i);
        e.reservedInt2 = i;
        Groundwork::Testing::InjectAlarmEvent(e, false, true);
    }
    ASSERT_TRUE(Groundwork::Testing::WaitForAlarmEvents(60000));
    manager->RemoveAlarmEventListener(&listener);
    // Listeners hear all events, including those whose rows the removal deletes.
    ASSERT_EQ(listener.seen.size(), 1500u);
    for (int i = 0; i < 1500; ++i) {
        EXPECT_EQ(listener.seen[i].first, i);
        if (i > 0) {
            // Strictly rising ids show that rows were inserted in queue order and that the ids
            // were handed back to the right events.
            EXPECT_GT(listener.seen[i].second, listener.seen[i - 1].second) << i;
        }
    }
    AlarmQueryCondition five;
    five.deviceIds = "(5)";
    int n = -1;
    Store()->QueryAlarmTodayTotalNum(five, -1, n);
    // Device 5 had 500 events before the removal, which are gone, and 250 from number 1000 to
    // 1499, which remain. Device 6 keeps its full 750.
    EXPECT_EQ(n, 250);
    five.deviceIds = "(6)";
    Store()->QueryAlarmTodayTotalNum(five, -1, n);
    EXPECT_EQ(n, 750);
}

// The bytes the process has allocated and not freed, less SQLite's own (its
// page caches fill to their size as the store grows).
long long HeapInUseBesidesSqlite() {
#if defined(__SANITIZE_ADDRESS__)
    const long long all = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    // Both numbers are needed: uordblks counts what is in use in the allocator's arenas, while
    // hblkhd counts large blocks mapped on their own.
    const struct mallinfo2 info = mallinfo2();
    const long long all = static_cast<long long>(info.uordblks + info.hblkhd);
#endif
    // SQLite counts its own allocations, so this is right only while the Qt driver uses the same
    // SQLite library that the test is linked with.
    return all - static_cast<long long>(sqlite3_memory_used());
}

// A steady storm through the event manager and its store: once the first
// rounds have made what is made once, a round of thousands of alarms (each
// starting and ending, plain and access-control ones) leaves nothing behind
// in the process beyond SQLite's page caches: no event, queue entry, index
// or text kept per alarm.
TEST_F(AlarmModelTest, AStormKeepsNothingPerAlarmOnceItsFirstRoundsAreOver) {
    // Counts without a lock because the number is all that matters here; storing the calls would
    // itself grow the heap being measured.
    struct Listener : IAlarmEventListener, IACSAlarmEventListener {
        void OnEventOccur(const AlarmEvent&) override { ++events; }
        void OnEventDisappear(const AlarmEvent&) override { ++events; }
        void OnACSEventOccur(const AlarmEvent&) override { ++events; }
        void OnACSEventDisappear(const AlarmEvent&) override { ++events; }
        std::atomic<long long> events{0};
    };
    Listener listener;
    auto manager = AlarmEventManager::Instance();
    manager->AddAlarmEventListener(&listener);
    manager->AddACSAlarmEventListener(&listener);
    constexpr int kRound = 3000;
    // Each alarm gets its own second, and the count runs on from round to round, so no two alarms
    // share a time.
    qint64 time = QDateTime::currentSecsSinceEpoch() - 3600;
    // One round puts in 3000 alarms and then waits until they are worked off, so a measurement
    // after it does not see events still queued. Device ids repeat within a round, so whatever is
    // kept per device stops growing after the first rounds.
    const auto round = [&] {
        for (int i = 0; i < kRound; ++i, ++time) {
            const bool acs = i % 4 == 0;
            const AlarmEvent e =
                acs ? MakeEvent(15, 100 + i % 50, time, "7|12|Ann") : MakeEvent(1, i % 500, time);
            // The start and the end are both stored, so an alarm makes two rows and two callbacks.
            Groundwork::Testing::InjectAlarmEvent(e, acs, true);
            Groundwork::Testing::InjectAlarmEvent(e, acs, false);
        }
        return Groundwork::Testing::WaitForAlarmEvents(120000);
    };
    for (int warm = 0; warm < 2; ++warm) ASSERT_TRUE(round());
    const long long before = HeapInUseBesidesSqlite();
    // Three measured rounds make 9000 alarms and a limit of 9000 * 16 = 144,000 bytes. A single
    // 48-byte entry kept for each alarm would already come to 432,000.
    constexpr int kRounds = 3;
    for (int n = 0; n < kRounds; ++n) ASSERT_TRUE(round());
    const long long after = HeapInUseBesidesSqlite();
    manager->RemoveAlarmEventListener(&listener);
    manager->RemoveACSAlarmEventListener(&listener);
    // Two events for each of 3000 alarms over five rounds give 30,000, so the flat heap is not due
    // to events being dropped.
    EXPECT_EQ(listener.events.load(), 2LL * kRound * (2 + kRounds));
    int stored = -1;
    Store()->QueryAlarmDateNum(AlarmQueryCondition(), -1, stored, -1);
    EXPECT_EQ(stored, 2 * kRound * (2 + kRounds));
    // Anything kept per event, were it only its id in a map (some 48 bytes),
    // is well above 16 bytes an alarm; the allocator's own ups and downs over
    // these rounds come to a few kilobytes.
    EXPECT_LT(after - before, 16LL * kRound * kRounds)
        << "grew by " << (after - before) << " bytes over " << kRound * kRounds << " alarms";
}

TEST_F(AlarmModelTest, OneIndexServesEachOfTimeTypeAndDeviceWithoutRepeats) {
    Insert(MakeEvent(1, 3, 1000));
    SideConnection side;
    // SQLite describes a plan as using either "INDEX name" or "COVERING INDEX name"; looking for
    // "INDEX " and the name accepts both.
    const auto usesIndex = [&side](const QString& sql, const QString& index) {
        return side.Plans(sql).join('\n').contains("INDEX " + index);
    };
    EXPECT_TRUE(usesIndex("SELECT COUNT(*) FROM events WHERE event_time BETWEEN 1 AND 2", "events_log"));
    EXPECT_TRUE(usesIndex("SELECT id FROM events WHERE device_id = 3", "events_device"));
    EXPECT_TRUE(usesIndex("SELECT COUNT(*) FROM events WHERE alarm_type = 1 AND event_time BETWEEN 1 AND 2",
                          "events_type_time"));
    QSqlQuery q(QSqlDatabase::database("side"));
    // Indexes SQLite makes by itself for constraints have no SQL text and are left out. The exact
    // list also catches an extra index, which would slow each insert without serving a query of
    // its own.
    ASSERT_TRUE(
        q.exec("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"));
    QStringList names;
    while (q.next()) names << q.value(0).toString();
    EXPECT_EQ(names, (QStringList{"events_device", "events_log", "events_type_time"}));
}

// Covers one save and lookup, then a file in which nothing is readable. That file is renamed, not
// just copied, so its old name is free afterwards.
TEST_F(AlarmModelTest, SchemesAreSavedWholeAndACorruptFileIsSetAside) {
    auto schemes = AlarmSchemeManager::Instance();
    QMap<AlarmTypeInfo, AlarmInfo> map;
    AlarmTypeInfo key;
    key.sourceId = "1$1$0$1001";
    key.alarmType = 1;
    // The index operator creates a record with default values at the first access, and the later
    // lines change single fields of it.
    map[key].notify.detailsPopup = true;
    // Weekday index 3 gets one range from 3600 to 7200 seconds, from one to two o'clock.
    map[key].defenceTime[3] = {{3600, 7200}};
    AlarmOutInfo out;
    out.outputId = "1201$3$0$0";
    map[key].alarmOuts.append(out);
    ASSERT_TRUE(schemes->SaveAlarmInfo(map, false));

    AlarmNotify notify;
    // 0 means a scheme was found for the key and -1 that there is none; the same source with
    // another type has no scheme of its own.
    ASSERT_EQ(schemes->GetAlarmNotify(key, notify), 0);
    EXPECT_TRUE(notify.detailsPopup);
    AlarmTypeInfo other = key;
    other.alarmType = 2;
    EXPECT_EQ(schemes->GetAlarmNotify(other, notify), -1);

    // Overwrites the saved file with the beginning of a list that breaks off before its first key
    // is complete.
    QFile file(AlarmSchemeManager::SchemeFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[{\"key\": ");
    file.close();
    // A fresh folder name makes the store read the file again.
    TestAppFolder moved;
    ASSERT_TRUE(QDir().mkpath("Conf/User"));
    // m_folder.File still names the file in the first folder, although the relative target now
    // lies in the new one.
    ASSERT_TRUE(QFile::copy(m_folder.File("Conf/User/AlarmScheme.json"), "Conf/User/AlarmScheme.json"));
    QMap<AlarmTypeInfo, AlarmInfo> loaded;
    schemes->LoadAlarmInfo(loaded);
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_TRUE(QFile::exists("Conf/User/AlarmScheme.json.bad"));
    EXPECT_FALSE(QFile::exists("Conf/User/AlarmScheme.json"));
}

// The file is read element by element: brackets, commas and escaped quotes
// inside ids are text, and whatever follows the array is damage that leaves
// the schemes before it in use. Each id comes with each alarm type twice (4
// ids, 7 types): the reader meets every case there is with these; more
// schemes only cost time, seconds under the sanitizers (2000 took 5-19 s).
TEST_F(AlarmModelTest, SchemesComeBackElementByElementWhateverTheirIdsHold) {
    auto schemes = AlarmSchemeManager::Instance();
    QMap<AlarmTypeInfo, AlarmInfo> map;
    // The texts hold what a reader could mistake for structure: closing brackets, an opening
    // brace, a quote, commas, a backslash right before the closing quote, and nothing at all.
    const QStringList ids = {"1$1$0$1001", "a],[{\"b\\", "", "x,y]}"};
    const int count = 2 * 4 * 7;
    for (int i = 0; i < count; ++i) {
        AlarmTypeInfo key;
        // The running number keeps the keys apart. Because 4 and 7 have no common factor, 28 steps
        // meet each pair of id and type once and 56 meet it twice.
        key.sourceId = ids.at(i % ids.size()) + QString::number(i / ids.size());
        key.alarmType = i % 7 - 1;
        // The duration is the loop number, so a scheme that came back under the wrong key shows a
        // wrong value.
        map[key].notify.duration = i;
        map[key].videoLink.channels[i % 64].channelId = ids.at(i % ids.size());
    }
    ASSERT_TRUE(schemes->SaveAlarmInfo(map, false));
    const struct {
        const char* what;
        QByteArray tail;
        int loaded;
    } cases[] = {{"as saved", "", count}, {"blanks after", " \n\t", count}, {"more after", "[]", count}};
    for (const auto& c : cases) {
        TestAppFolder moved;
        ASSERT_TRUE(QDir().mkpath("Conf/User"));
        QFile saved(m_folder.File("Conf/User/AlarmScheme.json"));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        QFile file("Conf/User/AlarmScheme.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The tail goes behind the complete saved array. "[]" counts as damage, yet the full
        // number of schemes must still be loaded.
        file.write(saved.readAll() + c.tail);
        file.close();
        QMap<AlarmTypeInfo, AlarmInfo> loaded;
        schemes->LoadAlarmInfo(loaded);
        ASSERT_EQ(loaded.size(), c.loaded) << c.what;
        if (c.loaded == 0) continue;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const auto found = loaded.constFind(it.key());
            ASSERT_NE(found, loaded.cend()) << it.key().sourceId.toStdString();
            EXPECT_EQ(found.value().notify.duration, it.value().notify.duration);
            EXPECT_EQ(found.value().videoLink.channels.keys(), it.value().videoLink.channels.keys());
            EXPECT_EQ(found.value().videoLink.channels.first().channelId,
                      it.value().videoLink.channels.first().channelId);
        }
    }
}

// Builds one list element as text. The id is put in without escaping, so it must hold no quote,
// backslash or numbered percent mark.
QByteArray SchemeLine(const char* sourceId, int type, int duration) {
    return QStringLiteral(R"({"key": {"sourceId": "%1", "alarmType": %2}, "notify": {"duration": %3}})")
        .arg(sourceId)
        .arg(type)
        .arg(duration)
        .toUtf8();
}

// Writes the scheme file of the application folder.
void WriteSchemeFile(const QByteArray& bytes) {
    // The data reaches the disk when the QFile is destroyed at the end of the function, so callers
    // may load the file right after.
    QFile file(AlarmSchemeManager::SchemeFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Which schemes are in use: their durations, ascending.
QList<int> Durations(const QMap<AlarmTypeInfo, AlarmInfo>& schemes) {
    // A QMap iterates in key order, not by duration; sorting lets tests state the expected list
    // without knowing how keys compare.
    QList<int> durations;
    for (const AlarmInfo& info : schemes) durations << info.notify.duration;
    std::sort(durations.begin(), durations.end());
    return durations;
}

// One damaged entry costs only itself: the others are loaded, the file as
// it was is kept as a numbered copy, the operator is told how many were
// skipped, and the file holds the readable schemes from then on.
TEST_F(AlarmModelTest, DamagedSchemeEntriesAreSkippedAndTheRestStays) {
    const QByteArray a = SchemeLine("1$1$0$1001", 1, 11);
    const QByteArray b = SchemeLine("1$1$0$1002", 2, 22);
    const QByteArray c = SchemeLine("4$3$0$4101", 1080, 33);
    QByteArray random(300, '\0');
    // A fixed pattern, so a failure can be repeated. The factor is odd, so the first 256 steps
    // give each byte value once, including quotes, brackets and commas. Line feeds are replaced
    // afterwards to keep the entry on a single line.
    for (int i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 256);
    random.replace('\n', ' ');
    // b.left(30) ends inside the source id, at "1$1$0$10", and leaves a string and two braces
    // open. The truncated case keeps the first two entries whole, then a comma, a line feed and
    // eight characters of the third.
    const struct {
        const char* name;
        QByteArray file;
        QStringList earlier;  // copies of earlier damaged files
        QList<int> loaded;    // durations of the schemes in use
        const char* copy;     // empty: the file is sound
        bool fileStays;
        // A null pointer means that the wording is not compared; the notice must still name the
        // copy.
        const char* told;
    } cases[] = {
        {"sound", "[\n" + a + ",\n" + b + ",\n" + c + "\n]\n", {}, {11, 22, 33}, "", true, ""},
        {"a cut entry in the middle",
         "[\n" + a + ",\n" + b.left(30) + ",\n" + c + "\n]\n",
         {},
         {11, 33},
         "AlarmScheme.json.bad",
         true,
         "AlarmScheme.json could not be read (1 damaged entry). It is kept as AlarmScheme.json.bad. 1 "
         "damaged alarm scheme was skipped; 2 alarm schemes are in use."},
        {"an entry of random bytes",
         "[\n" + a + ",\n" + random + ",\n" + c + "\n]\n",
         {},
         {11, 33},
         "AlarmScheme.json.bad",
         true,
         nullptr},
        {"an entry that is no scheme",
         "[\n" + a + ",\n{\"enable\": true},\n" + c + "\n]\n",
         {},
         {11, 33},
         "AlarmScheme.json.bad",
         true,
         nullptr},
        {"two bad entries",
         "[\n{\"key\": 1},\n" + a + ",\n" + b.left(10) + ",\n" + c + "\n]\n",
         {},
         {11, 33},
         "AlarmScheme.json.bad",
         true,
         "AlarmScheme.json could not be read (2 damaged entries). It is kept as AlarmScheme.json.bad. 2 "
         "damaged alarm schemes were skipped; 2 alarm schemes are in use."},
        {"truncated",
         ("[\n" + a + ",\n" + b + ",\n" + c + "\n]\n").left(2 + a.size() + 2 + b.size() + 10),
         {},
         {11, 22},
         "AlarmScheme.json.bad",
         true,
         "AlarmScheme.json could not be read (1 damaged entry; it ends early). It is kept as "
         "AlarmScheme.json.bad. 1 damaged alarm scheme was skipped; 2 alarm schemes are in use."},
        {"truncated after an entry",
         "[\n" + a + ",\n" + b + ",\n",
         {},
         {11, 22},
         "AlarmScheme.json.bad",
         true,
         "AlarmScheme.json could not be read (it ends early). It is kept as AlarmScheme.json.bad. 2 alarm "
         "schemes are in use."},
        {"random bytes",
         random,
         {},
         {},
         "AlarmScheme.json.bad",
         false,
         "AlarmScheme.json could not be read (it is no list of schemes). It is kept as AlarmScheme.json.bad. "
         "No "
         "alarm scheme could be read."},
        {"after earlier damaged files",
         "[\n" + a + ",\nxx\n]\n",
         {"AlarmScheme.json.bad", "AlarmScheme.json.1.bad"},
         {11},
         "AlarmScheme.json.2.bad",
         true,
         nullptr},
    };
    auto schemes = AlarmSchemeManager::Instance();
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // A fresh folder name makes the store read the file again.
        TestAppFolder folder;
        ASSERT_TRUE(QDir().mkpath("Conf/User"));
        for (const QString& earlier : t.earlier) {
            QFile copy("Conf/User/" + earlier);
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write(earlier.toUtf8());
        }
        WriteSchemeFile(t.file);
        // Empties the list of notices, so what is read after the load comes from this load alone.
        KBGUI::Testing::TakeNotifications();

        QMap<AlarmTypeInfo, AlarmInfo> loaded;
        schemes->LoadAlarmInfo(loaded);
        EXPECT_EQ(Durations(loaded), t.loaded);

        const QList<KBGUI::Testing::Notification> told = KBGUI::Testing::TakeNotifications();
        if (QByteArray(t.copy).isEmpty()) {
            EXPECT_TRUE(told.isEmpty());
            EXPECT_TRUE(QDir("Conf/User").entryList({"*.bad"}).isEmpty());
            continue;
        }
        // One notice for the whole file, even when it has several damaged entries.
        ASSERT_EQ(told.size(), 1);
        if (t.told != nullptr) {
            EXPECT_EQ(told.first().text, t.told);
        }
        EXPECT_TRUE(told.first().text.contains(t.copy)) << told.first().text.toStdString();
        QFile copy(QStringLiteral("Conf/User/") + t.copy);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // The copy must match byte for byte, since it is the only place where the damaged entries
        // remain.
        EXPECT_EQ(copy.readAll(), t.file);
        for (const QString& earlier : t.earlier) {
            QFile kept("Conf/User/" + earlier);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            // Earlier copies hold their own names as content, so a copy that was overwritten or
            // swapped would show here.
            EXPECT_EQ(kept.readAll(), earlier.toUtf8());
        }
        // The file is gone only in the case where no scheme could be read; otherwise it has been
        // written anew.
        EXPECT_EQ(QFile::exists("Conf/User/AlarmScheme.json"), t.fileStays);
        if (!t.fileStays) continue;

        // From now on the file holds the schemes in use, read without a word.
        TestAppFolder again;
        ASSERT_TRUE(QDir().mkpath("Conf/User"));
        // Copied out of the first folder, because that is where the store wrote the repaired file.
        ASSERT_TRUE(QFile::copy(folder.File("Conf/User/AlarmScheme.json"), "Conf/User/AlarmScheme.json"));
        QMap<AlarmTypeInfo, AlarmInfo> reread;
        schemes->LoadAlarmInfo(reread);
        EXPECT_EQ(Durations(reread), t.loaded);
        EXPECT_TRUE(KBGUI::Testing::TakeNotifications().isEmpty());
    }
}

// When no copy of a damaged scheme file can be kept, the file is the one
// record of its damaged entries: it stays as it is, the schemes that could
// be read are in use, and the operator hears that no copy was kept.
TEST_F(AlarmModelTest, ADamagedSchemeFileIsLeftAsItIsWhenNoCopyOfItCanBeKept) {
    const QByteArray a = SchemeLine("1$1$0$1001", 1, 11);
    const QByteArray b = SchemeLine("1$1$0$1002", 2, 22);
    const QByteArray c = SchemeLine("4$3$0$4101", 1080, 33);
    // An entry a megabyte long, that a nearly full volume has no room to copy.
    const QByteArray large = "{\"key\": \"" + QByteArray(1 << 20, 'x');
    const struct {
        const char* name;
        QByteArray file;
        bool everyNameTaken;  // else the volume has no room for a copy
        QList<int> loaded;
        const char* told;
    } cases[] = {
        {"a cut entry, every numbered name taken",
         "[\n" + a + ",\n" + b.left(30) + ",\n" + c + "\n]\n",
         true,
         {11, 33},
         "AlarmScheme.json could not be read (1 damaged entry), and no copy of it could be kept. 1 damaged "
         "alarm scheme was skipped; 2 alarm schemes are in use."},
        {"cut short, every numbered name taken",
         "[\n" + a + ",\n" + b + ",\n",
         true,
         {11, 22},
         "AlarmScheme.json could not be read (it ends early), and no copy of it could be kept. 2 alarm "
         "schemes are in use."},
        {"nothing readable, every numbered name taken",
         "not a list",
         true,
         {},
         "AlarmScheme.json could not be read (it is no list of schemes), and no copy of it could be kept. No "
         "alarm scheme could be read."},
        {"a large damaged entry, no room for a copy",
         "[\n" + a + ",\n" + large + "\n" + c + "\n]\n",
         false,
         {11, 33},
         "AlarmScheme.json could not be read (1 damaged entry), and no copy of it could be kept. 1 damaged "
         "alarm scheme was skipped; 2 alarm schemes are in use."},
    };
    auto schemes = AlarmSchemeManager::Instance();
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        // A fresh folder name makes the store read the file again.
        TestAppFolder folder;
        ASSERT_TRUE(QDir().mkpath("Conf/User"));
        QStringList earlier;
        // Takes the plain .bad name and the numbers 1 to 999, which is 1000 names. In the case
        // with no room the condition is false at once and no file is made.
        for (int i = 0; t.everyNameTaken && i < 1000; ++i) {
            earlier << (i == 0 ? QString("AlarmScheme.json.bad") : QString("AlarmScheme.json.%1.bad").arg(i));
            QFile copy("Conf/User/" + earlier.last());
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        }
        WriteSchemeFile(t.file);
        KBGUI::Testing::TakeNotifications();

        QMap<AlarmTypeInfo, AlarmInfo> loaded;
        {
            // Limits files to 64 KiB, less than the megabyte a copy would need. The limit holds
            // only inside this block, so the damaged file can be written before it and the checks
            // run without it.
            std::unique_ptr<kbtest::FileSizeLimit> full;
            if (!t.everyNameTaken) full = std::make_unique<kbtest::FileSizeLimit>(64 * 1024);
            schemes->LoadAlarmInfo(loaded);
        }
        EXPECT_EQ(Durations(loaded), t.loaded);
        QFile file(AlarmSchemeManager::SchemeFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray now = file.readAll();
        // Compared inside EXPECT_TRUE so that a failure prints the first 120 bytes and not a
        // megabyte twice.
        EXPECT_TRUE(now == t.file) << "written anew: " << now.left(120).toStdString();
        // Nothing beside it either: no copy, no part of one.
        EXPECT_EQ(QDir("Conf/User").entryList(QDir::Files | QDir::Hidden).size(), earlier.size() + 1);
        const QList<KBGUI::Testing::Notification> told = KBGUI::Testing::TakeNotifications();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().text, t.told);
    }
}

// Code elsewhere branches on these type numbers. One that is missing from the catalogue would be
// shown by the fallback name, which starts with "Unknown" and carries the number.
TEST_F(AlarmModelTest, CatalogueHoldsEveryTypeThePagesActOnAndSortsThemIntoModules) {
    for (int type :
         {1,   2,   6,   15,  25,  26,  42,  47,  49,  50,  52,  53,   54,   55,   104,  118,  178, 183,
          184, 198, 302, 303, 316, 562, 579, 639, 826, 856, 969, 1080, 1104, 1142, 1161, 1800, 2005}) {
        EXPECT_FALSE(AlarmSchemeCommon::GetAlarmNameByType(type).startsWith("Unknown")) << type;
    }
    EXPECT_EQ(AlarmSchemeCommon::GetAlarmNameByType(99999), "Unknown Alarm(99999)");
    for (int type : {15, 25, 26, 178, 183, 184, 198, 639})
        EXPECT_TRUE(AlarmSchemeCommon::IsTypeBelongACSModule(type));
    // The negative checks matter as much as the positive ones: without them a function that always
    // answers yes would pass.
    for (int type : {1, 2, 42, 302, 1080}) EXPECT_FALSE(AlarmSchemeCommon::IsTypeBelongACSModule(type));
    for (int type : {2, 42, 49, 1080}) EXPECT_TRUE(AlarmSchemeCommon::IsTypeBelongAlarmModule(type));
    EXPECT_TRUE(AlarmSchemeCommon::ACSOpenDoorEvent().contains(198));
    EXPECT_TRUE(AlarmSchemeCommon::IVSAlarm().contains(302));
}

// A rename returns 0 when it is stored, -1 when another type already uses the name and 1 when the
// file cannot be written.
TEST_F(AlarmModelTest, RenamedTypesPersistAndAreAnnounced) {
    QSignalSpy renamed(AlarmEventManager::Instance()->dbManager, &AlarmEventDBManager::SignalUpdateAlarmName);
    EXPECT_EQ(QCommon::ModifyAlarmName(1, "Movement"), 0);
    EXPECT_EQ(QCommon::GetAlarmNameByType(1), "Movement");
    EXPECT_EQ(AlarmSchemeCommon::GetAlarmNameByType(1, true, 0), "Movement");
    // Refused because type 1 now bears this name; names must stay unique across chosen and
    // catalogue names.
    EXPECT_EQ(QCommon::ModifyAlarmName(3, "Movement"), -1);
    EXPECT_EQ(QCommon::ModifyAlarmName(3, "Tripwire"), -1);  // another type's catalogue name
    // The two refused renames send no signal. The second argument of the one that was sent is the
    // new name.
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(renamed.at(0).at(1).toString(), "Movement");

    // The names file's folder cannot be written: nothing changes.
    QFile::remove("Conf/User/AlarmNames.json");
    ASSERT_TRUE(QDir("Conf").removeRecursively());
    // An ordinary file takes the folder's name, so Conf/User cannot be created. This works for a
    // privileged user too, whom missing write permissions might not stop.
    QFile blocker("Conf");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(QCommon::ModifyAlarmName(3, "Lost Signal"), 1);
    // The new name must not stay in memory when it could not be saved, so type 3 still shows its
    // catalogue name.
    EXPECT_EQ(QCommon::GetAlarmNameByType(3), "Video Loss");
}

// A names file that cannot be read cleanly is kept as a numbered copy and
// the user told before anything is written over it; the names it still gave
// stay in use. When no copy can be kept, no rename writes over it.
TEST_F(AlarmModelTest, ADamagedNamesFileIsKeptAsACopyBeforeARenameWritesOverIt) {
    // In the second case, the value 7 is no text and the key "x" is no type number, which makes
    // two damaged entries and leaves one name in use.
    const struct {
        const char* name;
        QByteArray file;
        int earlierCopies;  // -1: every numbered name is taken
        const char* copy;   // the copy it is kept as (empty: none)
        const char* shown;  // type 1's name
        int renamed;        // the result of a rename of type 3
        const char* told;
    } cases[] = {
        {"cut short", "{\"1\": \"Front do", 0, "AlarmNames.json.bad", "Motion Detection", 0,
         "AlarmNames.json could not be read (it is no list of names). It is kept as AlarmNames.json.bad. The "
         "alarm types show their own names."},
        {"damaged entries", "{\"1\": \"Front door\", \"2\": 7, \"x\": \"y\"}", 0, "AlarmNames.json.bad",
         "Front door", 0,
         "AlarmNames.json could not be read (2 damaged entries). It is kept as AlarmNames.json.bad. 1 "
         "renamed "
         "alarm type is in use."},
        {"an earlier copy", "[]", 1, "AlarmNames.json.1.bad", "Motion Detection", 0,
         "AlarmNames.json could not be read (it is no list of names). It is kept as AlarmNames.json.1.bad. "
         "The "
         "alarm types show their own names."},
        {"no copy can be kept", "{\"1\": 1}", -1, "", "Motion Detection", 1,
         "AlarmNames.json could not be read (1 damaged entry), and no copy of it could be kept. The alarm "
         "types "
         "show their own names."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder name makes the names be read again.
        TestAppFolder folder;
        ASSERT_TRUE(QDir().mkpath("Conf/User"));
        // -1 stands for 1000 copies, the .bad name and the numbers up to 999.
        const int earlier = c.earlierCopies < 0 ? 1000 : c.earlierCopies;
        for (int i = 0; i < earlier; ++i) {
            QFile copy(i == 0 ? QString("Conf/User/AlarmNames.json.bad")
                              : QString("Conf/User/AlarmNames.json.%1.bad").arg(i));
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write("earlier");
        }
        QFile file("Conf/User/AlarmNames.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.file);
        file.close();
        KBGUI::Testing::TakeNotifications();

        // This lookup is what triggers the reading of the file, so it has to come before the
        // notices are taken.
        EXPECT_EQ(QCommon::GetAlarmNameByType(1), c.shown);
        const QList<KBGUI::Testing::Notification> told = KBGUI::Testing::TakeNotifications();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().text, c.told);
        // The rename after the load must not touch the kept copy; its content is compared only
        // after this write.
        EXPECT_EQ(QCommon::ModifyAlarmName(3, "Lost Signal"), c.renamed);
        if (*c.copy != '\0') {
            QFile copy(QString("Conf/User/") + c.copy);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), c.file) << "the copy holds the damaged file as it was";
            EXPECT_EQ(QCommon::GetAlarmNameByType(3), "Lost Signal");
        } else {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.file) << "not written over";
            EXPECT_EQ(QCommon::GetAlarmNameByType(3), "Video Loss");
        }
        // Each earlier copy as it was.
        QFile first("Conf/User/AlarmNames.json.bad");
        if (earlier > 0 && first.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(first.readAll(), "earlier");
        }
    }
}

// The switches are written to the configuration at once, and a signal is sent only when a value
// really changes.
TEST_F(AlarmModelTest, StatusSwitchesPersistAndSignalOnlyChanges) {
    AlarmEventStatusManager* status = AlarmEventManager::Instance()->statusManager;
    QSignalSpy spy(status, &AlarmEventStatusManager::SignalDisplayStoped);
    status->StopRefreshDisplay(true);
    // Sets the value it already has, so the spy still counts one signal. Switching the linked
    // video off does not add to this signal either.
    status->StopRefreshDisplay(true);
    status->DisableLinkVideo(true);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    // Loads the configuration from the file again, so the two checks that follow see stored values
    // and not those left in memory.
    QSystem::GetInstance()->LoadConfing();
    EXPECT_TRUE(status->IsDisplayRefreshStoped());
    EXPECT_TRUE(status->IsLinkVideoDisabled());
    // Turned off again because the manager outlives this test. This is a real change, which makes
    // it the second signal.
    status->StopRefreshDisplay(false);
    status->DisableLinkVideo(false);
    EXPECT_EQ(spy.size(), 2);
}

// The ids are fields joined by a dollar sign: the first is the device, the fourth the channel.
TEST_F(AlarmModelTest, HelpersReadCameraIdsAndNumbers) {
    int channel = -1;
    EXPECT_EQ(QCommon::GetDevInfo("7$1$0$3", &channel), 7);
    EXPECT_EQ(channel, 3);
    EXPECT_EQ(QCommon::GetDevInfo("12", &channel), 12);
    // An id without a channel sets the output to 0; the 3 from the call before must not remain.
    EXPECT_EQ(channel, 0);
    int64_t device = 0;
    EXPECT_EQ(QCommon::GetDevIdAndChannelId("4$3$0$2", device, channel), 0);
    EXPECT_EQ(device, 4);
    // Stricter than GetDevInfo: an id with only two of the four fields is an error, reported as
    // -1.
    EXPECT_EQ(QCommon::GetDevIdAndChannelId("4$3", device, channel), -1);
    // Leading blanks are skipped and reading stops at the first character that is no digit. A text
    // without digits gives 0, so this result alone cannot be told from a real zero.
    EXPECT_EQ(QCommon::StringToNumber<long long>("  42abc"), 42);
    EXPECT_EQ(QCommon::StringToNumber<long long>("x"), 0);
}

// The slot runs on the timer's thread while the test waits, so the counter and the thread pointer
// are read and written under the mutex.
TEST_F(AlarmModelTest, ThreadTimerSignalsOnItsOwnThreadUntilStopped) {
    ThreadTimer timer;
    std::mutex mutex;
    std::condition_variable cond;
    int runs = 0;
    QThread* thread = nullptr;
    // The direct connection runs the slot in the thread that sends the signal. The timer object
    // belongs to the test thread, where no event loop is running, so a queued call would not be
    // delivered.
    QObject::connect(
        &timer, &ThreadTimer::SignalThreadRun, &timer,
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            ++runs;
            thread = QThread::currentThread();
            cond.notify_all();
        },
        Qt::DirectConnection);
    timer.InitTmer(5);
    timer.Start();
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Two runs are required because one alone would not show that the timer repeats.
        ASSERT_TRUE(cond.wait_for(lock, std::chrono::seconds(5), [&] { return runs >= 2; }));
        EXPECT_NE(thread, QCoreApplication::instance()->thread());
    }
    timer.Stop();
    // A period being signalled when Stop came may still finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int stoppedAt;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stoppedAt = runs;
    }
    // Several periods' worth of waiting; a timer that was still going would raise the counter in
    // this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(runs, stoppedAt);
    }
    // Ends the thread while the mutex and the counter still exist. They are declared after the
    // timer and so are destroyed before it, and a late signal would touch them after their end.
    timer.ExitTimer();
}

}  // namespace

// The application object has to live for the whole run: tests compare against its thread, and the
// stores and signals rely on Qt being set up. GoogleTest takes its own options out of the
// arguments first, so Qt does not see them.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Pictures and pixmaps need a GUI application; destroyed at the end, it
    // stops the event manager's thread first.
    QGuiApplication app(argc, argv);
    // Evaluated before the application object is destroyed, so the exit code is settled while Qt
    // is still in place.
    return RUN_ALL_TESTS();
}
