// The access-control service over the fixture site: card record queries
// answered in batches on "KWDXLogic", refusals, stops, attendance points,
// and the attendance rows in UserData/Access.db read back with sqlite3.
#include <gtest/gtest.h>

#include <pthread.h>

#include <QDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "KWDXLogic/AccessControl.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/DevLogin.h"
#include "Keystone/QueltErrors.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Testing.h"
#include "kbtest/Peers.h"
#include "kbtest/TempDir.h"
#include "kbtest/Wait.h"

using namespace KWDXLogic;

namespace {

// KB_SOURCE_DIR must be set in the environment: getenv gives null otherwise, and a std::string
// cannot be built from that.
std::string FixtureSite() {
    return std::string(std::getenv("KB_SOURCE_DIR")) + "/Platform/Keystone/tests/data/site-fixture.json";
}

// A copy of what the callback was given, so that the test thread can read it after the call has
// returned.
struct Event {
    int id;
    int result;
    int64_t deviceId;
    int query;
    int total;
    std::vector<tagAccessCardRecInfo> records;
    std::string thread;
};

class Recorder : public IKWDXLogicObserver {
public:
    int ResponseEvent(const KWDXLogicEvent* e) const override { return Record(e); }
    int NotifyEvent(const KWDXLogicEvent* e) const override { return Record(e); }
    mutable kbtest::EventLog<Event> events;

    // The thread that delivers the next event stays in the call, after the
    // event is recorded, until Release: what the test does meanwhile
    // happens between two of the service's steps, however busy the machine.
    void HoldNext() {
        std::lock_guard<std::mutex> lock(m_holdMutex);
        m_hold = Hold::Armed;
    }
    void Release() {
        {
            // Record holds this mutex from recording the event until its wait begins, so a Release
            // made on seeing the event cannot slip in between the two.
            std::lock_guard<std::mutex> lock(m_holdMutex);
            m_hold = Hold::Off;
        }
        m_holdChanged.notify_all();
    }

private:
    enum class Hold { Off, Armed, Holding };

    int Record(const KWDXLogicEvent* e) const {
        // Other events are dropped, so the tests can count card events exactly.
        if (e->eventId != EVENT_CARD_RECORDS && e->eventId != EVENT_CARD_QUERY_END) return 0;
        // Linux limits a thread name to 16 bytes with its closing null.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        Event event{e->eventId, e->result, e->deviceId, e->requestId, e->total, {}, name};
        if (e->eventId == EVENT_CARD_RECORDS)
            event.records = *static_cast<const std::vector<tagAccessCardRecInfo>*>(e->payload);
        std::unique_lock<std::mutex> lock(m_holdMutex);
        const bool hold = m_hold == Hold::Armed;
        // Armed turns into Holding at the first event, so only that one is held; an event recorded
        // while Holding or Off passes straight through.
        if (hold) m_hold = Hold::Holding;
        events.Add(event);
        // Bounded, so that a test that never releases still ends.
        if (hold)
            m_holdChanged.wait_for(lock, std::chrono::seconds(30), [this] { return m_hold == Hold::Off; });
        return 0;
    }

    mutable std::mutex m_holdMutex;
    mutable std::condition_variable m_holdChanged;
    mutable Hold m_hold = Hold::Off;
};

Quelt::DevLogin_Info Login(int64_t deviceId, const char* password) {
    Quelt::DevLogin_Info login;
    login.nDeviceId = deviceId;
    login.strUser = "admin";
    login.strPassword = password;
    return login;
}

bool IsEnd(const Event& e) { return e.id == EVENT_CARD_QUERY_END; }

class AccessControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Testing::LoadSite(FixtureSite()));
        previous = QDir::currentPath();
        // UserDataFile works from the current folder, so this puts UserData/Access.db in the
        // test's own temporary folder.
        QDir::setCurrent(QString::fromStdString(folder.path()));
        service = GetAccessControl();
        ASSERT_EQ(service->AddObserver(&recorder), 0);
    }
    void TearDown() override {
        // Goes first, while the service and the recorder both still exist; the recorder is
        // destroyed with the fixture after this method.
        service->RemoveObserver(&recorder);
        Testing::ResetAttendancePoints();
        Quelt::ShutdownQUELT();
        ShutdownDeviceManager();
        // Leaves the temporary folder before the fixture's destructor takes the TempDir member
        // away.
        QDir::setCurrent(previous);
    }
    kbtest::TempDir folder{"access-control"};
    QString previous;
    IAccessControl* service = nullptr;
    Recorder recorder;
};

}  // namespace

TEST_F(AccessControlTest, AQueryAnswersItsRecordsInBatchesThenAnEmptyBatchThenTheEnd) {
    std::vector<Quelt::Sim::CardRecord> records;
    for (int i = 0; i < 250; ++i) {
        Quelt::Sim::CardRecord r;
        // Record i has the time 1000000 + i * 1000, so 1010000 is record 10 and 1239000 is record
        // 239: 230 records in the range.
        r.timeMs = 1000000 + i * 1000;
        r.card = "card" + std::to_string(i);
        r.userId = std::to_string(i);
        r.method = 2;
        records.push_back(r);
    }
    ASSERT_TRUE(Quelt::Testing::SetCardRecords(2, records));
    // From the 11th record to the 240th, both ends included.
    const int query = service->StartQueryCardRecord(2, 1010000, 1239000, Login(2, "fixture-pass-2"), 0);
    ASSERT_NE(query, 0);
    ASSERT_TRUE(recorder.events.WaitForIf(IsEnd));
    const std::vector<Event> events = recorder.events.All();
    ASSERT_EQ(events.size(), 5u);
    // 230 records go out as 100, 100 and 30, then an empty batch; with the end event that makes
    // five. The total is 230 in each of the four batches, the empty one too.
    const size_t sizes[] = {100, 100, 30, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i].id, EVENT_CARD_RECORDS);
        EXPECT_EQ(events[i].records.size(), sizes[i]);
        EXPECT_EQ(events[i].total, 230);
        EXPECT_EQ(events[i].deviceId, 2);
        EXPECT_EQ(events[i].query, query);
        EXPECT_EQ(events[i].thread, "KWDXLogic");
    }
    EXPECT_EQ(events[0].records.front().strCardNo, "card10");
    EXPECT_EQ(events[0].records.front().nTime, 1010000);
    EXPECT_EQ(events[2].records.back().strCardNo, "card239");
    EXPECT_EQ(events[4].result, 0);
    EXPECT_EQ(events[4].query, query);
}

TEST_F(AccessControlTest, TheSitesAccessControllerHoldsItsSeededRecords) {
    const int query = service->StartQueryCardRecord(2, 0, INT64_MAX, Login(2, "fixture-pass-2"), 0);
    ASSERT_NE(query, 0);
    ASSERT_TRUE(recorder.events.WaitForIf(IsEnd));
    EXPECT_EQ(recorder.events.All().front().total, 40);
}

TEST_F(AccessControlTest, ARefusedOrUnreachableDeviceEndsTheQueryWithItsError) {
    // A wrong password does not fail the start: the call gives a query number, and the refusal
    // comes later as the result of the end event.
    ASSERT_NE(service->StartQueryCardRecord(2, 0, INT64_MAX, Login(2, "wrong"), 0), 0);
    Event end;
    ASSERT_TRUE(recorder.events.Take(IsEnd, end));
    EXPECT_EQ(end.result, Quelt::QUELT_ERR_UNAUTHORIZED);
    ASSERT_TRUE(Quelt::Testing::SetOnline(2, false));
    ASSERT_NE(service->StartQueryCardRecord(2, 0, INT64_MAX, Login(2, "fixture-pass-2"), 0), 0);
    ASSERT_TRUE(recorder.events.Take(IsEnd, end));
    EXPECT_EQ(end.result, Quelt::QUELT_ERR_OFFLINE);
    EXPECT_EQ(recorder.events.CountIf([](const Event& e) { return e.id == EVENT_CARD_RECORDS; }), 0u);
    // A device the site does not have is refused at once with 0, so no end event is to be waited
    // for.
    EXPECT_EQ(service->StartQueryCardRecord(99, 0, INT64_MAX, Login(99, "x"), 0), 0);
}

TEST_F(AccessControlTest, AStoppedQuerySendsNothingMore) {
    std::vector<Quelt::Sim::CardRecord> records(1000);
    // With times 0 to 999 the whole range matches, which at 100 a batch leaves nine full batches
    // unsent when the stop comes after the first.
    for (size_t i = 0; i < records.size(); ++i) records[i].timeMs = static_cast<int64_t>(i);
    ASSERT_TRUE(Quelt::Testing::SetCardRecords(2, records));
    // The logic thread waits in the first batch's delivery while the test stops.
    recorder.HoldNext();
    ASSERT_NE(service->StartQueryCardRecord(2, 0, INT64_MAX, Login(2, "fixture-pass-2"), 0), 0);
    // Kept and asserted only after Release: an ASSERT here would leave the test with the logic
    // thread still held in the recorder.
    const bool delivered = recorder.events.WaitSize(1);
    EXPECT_EQ(service->StopQueryCardRecord(2), 0);
    recorder.Release();
    ASSERT_TRUE(delivered);
    // Another query of another device goes through to its end meanwhile.
    ASSERT_NE(service->StartQueryCardRecord(9, 0, INT64_MAX, Login(9, "fixture-pass-9"), 0), 0);
    ASSERT_TRUE(recorder.events.WaitForIf([](const Event& e) { return e.id == EVENT_CARD_QUERY_END; }));
    // The one event is the batch that was held. A stopped query does not get an end event either,
    // as the next check shows.
    EXPECT_EQ(recorder.events.CountIf([](const Event& e) { return e.deviceId == 2; }), 1u);
    EXPECT_EQ(recorder.events.CountIf([](const Event& e) { return e.deviceId == 2 && IsEnd(e); }), 0u);
}

TEST_F(AccessControlTest, AttendancePointsAreTheAccessDevicesUnlessSetOtherwise) {
    std::vector<tagAccessAttendancePoint> points;
    ASSERT_EQ(service->GetAttendancePoints(points), 0);
    std::vector<int64_t> ids;
    for (const tagAccessAttendancePoint& p : points) ids.push_back(p.nDeviceId);
    EXPECT_EQ(ids, (std::vector<int64_t>{2, 7, 8, 9, 10, 11}));
    Testing::SetAttendancePoints({9});
    service->GetAttendancePoints(points);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].strName, "Gate-QKV");
    // An empty list is a setting of its own and means no points; it does not bring the default
    // back, which is why TearDown calls ResetAttendancePoints.
    Testing::SetAttendancePoints({});
    service->GetAttendancePoints(points);
    EXPECT_TRUE(points.empty());
}

TEST_F(AccessControlTest, AttendanceRowsAreStoredInAccessDb) {
    if (kbtest::FindProgram("sqlite3").empty()) GTEST_SKIP() << "no sqlite3 tool";
    std::vector<tagAccessAttendanceData> rows(2);
    rows[0].nPersonId = 7;
    rows[0].nAttendanceTime = 1700000000123;
    rows[0].nAttendanceMethod = 100;
    // The quote, semicolon and dashes would break or cut short an SQL statement that had the text
    // pasted in, so the row comes back whole only if the value is kept apart from the statement.
    rows[0].strCardNo = "O'Brien;--";
    rows[0].nDeviceId = 2;
    rows[1].nPersonId = 8;
    rows[1].nAttendanceTime = 1700000000456;
    rows[1].nAttendanceMethod = 2;
    rows[1].nDeviceId = 2;
    rows[1].nChannel = 1;
    ASSERT_EQ(service->SaveAttendanceData(rows), 0);
    const std::string db = folder / "UserData/Access.db";
    // Sqlite3 parts the columns with a bar. The first row's channel was left at its default 0, and
    // the second row's unset card number shows as nothing between two bars.
    EXPECT_EQ(kbtest::Sqlite3(db,
                              "SELECT PersonID, AttendanceTime, Method, CardNo, DeviceID, Channel "
                              "FROM AttendanceData ORDER BY id"),
              "7|1700000000123|100|O'Brien;--|2|0\n8|1700000000456|2||2|1\n");
}

TEST_F(AccessControlTest, AnUnwritableDatabaseFailsTheSave) {
    // With a plain file of that name in the way, the UserData folder cannot be made, so the
    // database cannot be opened and the save gives -1.
    ASSERT_TRUE(kbtest::WriteFile(folder / "UserData", "a file where the folder should be"));
    EXPECT_EQ(service->SaveAttendanceData(std::vector<tagAccessAttendanceData>(1)), -1);
}
