// The attendance record extraction pages over the fixture site: the
// worker-based page with the real extraction worker and the controller's
// card records, the worker itself, and the older page that takes card
// record events itself (events injected from a thread of the test, as the
// logic library delivers them). Stored rows are read back with sqlite3.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>
#include <QThread>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDevCfgExtractAttendce.h"
#include "DeviceConfig/CDevCfgExtractAttendceEx.h"
#include "DeviceConfig/DevCfgAttendance.h"
#include "DeviceConfig/Testing.h"
#include "Groundwork/CInterfaceSetManager.h"
#include "Groundwork/ExtractAttRecord.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QPageComponent.h"
#include "Groundwork/QSystem.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/DevLogin.h"
#include "Keystone/Testing.h"
#include "kbl/DPrintLog.h"
#include "kbtest/Peers.h"
#include "kbtest/Wait.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

const QDateTime kStart(QDate(2024, 3, 1), QTime(8, 0, 0));
const QDateTime kEnd(QDate(2024, 3, 1), QTime(18, 0, 0));

Quelt::Sim::CardRecord CardRecord(int64_t timeMs, int method = 2, const std::string& card = "10001") {
    Quelt::Sim::CardRecord record;
    record.timeMs = timeMs;
    record.card = card;
    record.method = method;
    return record;
}

// count records of the fixture's person, a minute apart from the range's start.
std::vector<Quelt::Sim::CardRecord> RecordsInRange(int count) {
    std::vector<Quelt::Sim::CardRecord> records;
    for (int i = 0; i < count; ++i) records.push_back(CardRecord(kStart.toMSecsSinceEpoch() + i * 60000));
    return records;
}

class AttendanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        KBGUI::Testing::TakeMessageBoxes();
        KBGUI::Testing::TakeUnexpectedMessageBoxes();
        TakeNotificationTexts();
        Rigwright::Testing::SetWaitDivisor(100);
        header.show();
    }
    void TearDown() override {
        Rigwright::Testing::SetWaitDivisor(1);
        KWDXLogic::Testing::ResetAttendancePoints();
        EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
    }

    template <class T>
    T* Find(const char* name) const {
        T* found = header.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void SetRange(const QDateTime& start, const QDateTime& end) {
        Find<QDateTimeEdit>("m_StartTime")->setDateTime(start);
        Find<QDateTimeEdit>("m_EndTime")->setDateTime(end);
    }
    // The texts of a column of the record table, row by row.
    QStringList Column(int column) const {
        QAbstractItemModel* model = Find<QTreeView>("m_AttendanceRecord")->model();
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }
    // Runs fn while the page's panel runs modally, then closes the panel
    // unless fn did.
    template <class Page>
    void WhileOpen(Page* page, int64_t deviceId, const std::function<void()>& fn) {
        WhenModal([page, fn] {
            fn();
            if (QApplication::activeModalWidget() != nullptr) page->OnBtnCancelClicked();
        });
        page->RefreshWindow(deviceId);
    }

    DevCfgAppFolder folder;
    HostServices host;
    QWidget header;
};

// --- the worker-based page ---------------------------------------------------

class ExtractPageTest : public AttendanceTest {
protected:
    void SetUp() override {
        AttendanceTest::SetUp();
        page = new CDevCfgExtractAttendceEx(&header);
        page->InitPtrInterfaceManager(&host.registry);
        page->InitPtrInterfaceManager(&host.registry);
    }
    void TearDown() override {
        delete page;
        AttendanceTest::TearDown();
    }
    // Presses Extract and waits for the records to be shown.
    bool Extract() {
        QSignalSpy shown(page, &CDevCfgExtractAttendceEx::sgnShowDrawRecode);
        Find<QPushButton>("btnExtract")->click();
        return WaitFor([&] { return shown.count() > 0; }, 15000);
    }
    Groundwork::QPageComponent* Pages() const {
        return Find<Groundwork::QPageComponent>("personAttendacePage");
    }

    CDevCfgExtractAttendceEx* page = nullptr;
};

TEST_F(ExtractPageTest, RecordsAtTheRangesBoundariesAreListedAndAMillisecondOutsideIsNot) {
    const int64_t start = kStart.toMSecsSinceEpoch();
    const int64_t end = kEnd.toMSecsSinceEpoch();
    ASSERT_TRUE(Quelt::Testing::SetCardRecords(
        2, {CardRecord(start - 1), CardRecord(start, 100), CardRecord(end, 2), CardRecord(end + 1)}));
    WhileOpen(page, 2, [&] {
        SetRange(kStart, kEnd);
        ASSERT_TRUE(Extract());
        EXPECT_EQ(Column(0), (QStringList{"2024-03-01 08:00:00", "2024-03-01 18:00:00"}));
        EXPECT_EQ(Column(1), (QStringList{"1001", "1001"}));
        EXPECT_EQ(Column(2), (QStringList{"Alice Brown", "Alice Brown"}));
        EXPECT_EQ(Column(3), (QStringList{"Hand", QCommon::GetAlarmNameByType(107)}));
        EXPECT_TRUE(Find<QPushButton>("btnApply")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>("btnExtract")->isEnabled());
        EXPECT_TRUE(Find<QDateTimeEdit>("m_StartTime")->isEnabled());
    });
}

TEST_F(ExtractPageTest, RecordsArePagedByTheNumberPerPage) {
    struct Row {
        int records;
        int pages;
        int lastPageRows;
    };
    for (const Row& row : {Row{25, 3, 5}, Row{20, 2, 10}}) {
        SCOPED_TRACE(row.records);
        ASSERT_TRUE(Quelt::Testing::SetCardRecords(2, RecordsInRange(row.records)));
        WhileOpen(page, 2, [&] {
            SetRange(kStart, kEnd);
            Find<QComboBox>("cmbPerPage")->setCurrentText("10");
            ASSERT_EQ(Pages()->GetNumPerPage(), 10);
            ASSERT_TRUE(Extract());
            EXPECT_EQ(Pages()->GetTotalPage(), row.pages);
            EXPECT_EQ(Column(0).size(), 10);
            Find<QPushButton>("btnLast")->click();
            EXPECT_EQ(Pages()->GetCurPage(), row.pages);
            EXPECT_EQ(Column(0).size(), row.lastPageRows);
        });
    }
}

TEST_F(ExtractPageTest, MethodsAreNamedByTheirEventTypes) {
    std::map<int, int> methods;
    Attendance::FillMethodMap(methods);
    const char* context = "CDevCfgExtractAttendceEx";
    QSystem* settings = QSystem::GetInstance();
    const QString language = settings->language;
    struct Row {
        int method;
        QString name;
    };
    const Row rows[] = {{1, "Unknown"},
                        {2, QCommon::GetAlarmNameByType(107)},
                        {13, QCommon::GetAlarmNameByType(118)},
                        {14, QCommon::GetAlarmNameByType(147)},
                        {35, QCommon::GetAlarmNameByType(5008)},
                        {36, "Unknown"},
                        {100, "Hand"}};
    for (const Row& row : rows) {
        EXPECT_EQ(Attendance::MethodName(context, methods, row.method), row.name) << row.method;
    }
    settings->language = QStringLiteral("zh_cn");
    EXPECT_EQ(Attendance::MethodName(context, methods, 2), QCommon::GetAlarmNameByType(107).chopped(2));
    EXPECT_EQ(Attendance::MethodName(context, methods, 100), "Hand");
    settings->language = language;
}

TEST_F(ExtractPageTest, AnEndNotAfterTheStartIsRefused) {
    WhileOpen(page, 2, [&] {
        SetRange(kStart, kStart);
        KBGUI::Testing::QueueMessageBoxAnswers({0x4000});
        Find<QPushButton>("btnExtract")->click();
        const QList<KBGUI::Testing::MessageBoxRecord> boxes = KBGUI::Testing::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, "Prompt");
        EXPECT_EQ(boxes[0].text, "Begin time can't exceed end time!");
        EXPECT_TRUE(Find<QPushButton>("btnExtract")->isEnabled());
        EXPECT_TRUE(Find<QProgressBar>(nullptr) == nullptr ||
                    !header.findChild<QProgressBar*>()->isVisible());
    });
}

TEST_F(ExtractPageTest, ApplyStoresTheRecordsAndCloses) {
    if (kbtest::FindProgram("sqlite3").empty()) GTEST_SKIP() << "no sqlite3 tool";
    ASSERT_TRUE(Quelt::Testing::SetCardRecords(2, RecordsInRange(3)));
    QSignalSpy enable(page, &CDevCfgExtractAttendceEx::sgnEnableParentWgt);
    bool closed = false;
    WhenModal([&] {
        SetRange(kStart, kEnd);
        ASSERT_TRUE(Extract());
        Find<QPushButton>("btnApply")->click();
    });
    page->RefreshWindow(2);
    closed = true;
    EXPECT_TRUE(closed);
    ASSERT_GE(enable.count(), 2);
    EXPECT_EQ(enable.last().at(0).toBool(), true);
    EXPECT_EQ(kbtest::Sqlite3(
                  folder.File("UserData/Access.db").toStdString(),
                  "SELECT COUNT(*), MIN(PersonID), MIN(AttendanceTime), MAX(DeviceID) FROM AttendanceData"),
              "3|1|" + std::to_string(kStart.toMSecsSinceEpoch()) + "|2\n");
}

TEST_F(ExtractPageTest, AnExtractionWithoutRecordsEmptiesTheTableAndLeavesNothingToApply) {
    ASSERT_TRUE(Quelt::Testing::SetCardRecords(2, RecordsInRange(3)));
    WhileOpen(page, 2, [&] {
        SetRange(kStart, kEnd);
        ASSERT_TRUE(Extract());
        ASSERT_EQ(Column(0).size(), 3);
        ASSERT_TRUE(Find<QPushButton>("btnApply")->isEnabled());
        SetRange(kEnd.addDays(1), kEnd.addDays(2));
        ASSERT_TRUE(Extract());
        EXPECT_TRUE(Column(0).isEmpty());
        EXPECT_EQ(Pages()->GetTotalPage(), 0);
        EXPECT_FALSE(Find<QPushButton>("btnApply")->isEnabled());
    });
}

TEST_F(ExtractPageTest, HidingTheParentClosesThePanelAndKeepsTheRecords) {
    ASSERT_TRUE(Quelt::Testing::SetCardRecords(2, RecordsInRange(3)));
    QSignalSpy enable(page, &CDevCfgExtractAttendceEx::sgnEnableParentWgt);
    WhenModal([&] {
        SetRange(kStart, kEnd);
        ASSERT_TRUE(Extract());
        header.hide();
    });
    page->RefreshWindow(2);
    EXPECT_EQ(enable.last().at(0).toBool(), true);
    header.show();
    WhileOpen(page, 2, [&] {
        EXPECT_EQ(Column(0).size(), 3);
        EXPECT_TRUE(Find<QPushButton>("btnApply")->isEnabled());
    });
}

TEST_F(ExtractPageTest, CancelDuringAnExtractionStopsItAndTheControlsComeBack) {
    std::vector<Quelt::Sim::CardRecord> many;
    for (int i = 0; i < 20000; ++i) many.push_back(CardRecord(kStart.toMSecsSinceEpoch() + i));
    ASSERT_TRUE(Quelt::Testing::SetCardRecords(2, many));
    QSignalSpy shown(page, &CDevCfgExtractAttendceEx::sgnShowDrawRecode);
    WhenModal([&] {
        SetRange(kStart, kEnd);
        Find<QPushButton>("btnExtract")->click();
        EXPECT_FALSE(Find<QPushButton>("btnExtract")->isEnabled());
        page->OnBtnCancelClicked();
    });
    page->RefreshWindow(2);
    ASSERT_TRUE(WaitFor([&] { return shown.count() > 0; }));
    EXPECT_TRUE(Find<QPushButton>("btnExtract")->isEnabled());
    EXPECT_TRUE(Column(0).isEmpty());
    EXPECT_FALSE(Find<QPushButton>("btnApply")->isEnabled());
}

// --- the extraction worker -----------------------------------------------------

class ExtractWorkerTest : public AttendanceTest {
protected:
    void SetUp() override {
        AttendanceTest::SetUp();
        worker.InitPtrInterfaceManager(reinterpret_cast<Groundwork::CInterfaceSetManager*>(&host.registry));
    }
    QString Time(const QDateTime& time) const { return time.toString("yyyy-MM-dd hh:mm:ss"); }
    Groundwork::ExtractAttRecord worker;
};

TEST_F(ExtractWorkerTest, ProgressAndTheEndComeFromTheWorkersThread) {
    std::vector<Quelt::Sim::CardRecord> records = RecordsInRange(450);
    records.push_back(CardRecord(kStart.toMSecsSinceEpoch() + 1, 2, "unknown-card"));
    ASSERT_TRUE(Quelt::Testing::SetCardRecords(2, records));
    kbtest::EventLog<std::pair<int, QString>> progress;
    kbtest::EventLog<QString> ends;
    // The worker waits in its first progress step until the second start was
    // tried, so that the first extraction is surely still running then (a
    // quick machine may otherwise finish it first).
    std::promise<void> secondTried;
    std::shared_future<void> tried = secondTried.get_future().share();
    std::atomic<bool> first{true};
    QObject::connect(
        &worker, &Groundwork::ExtractAttRecord::sgnRefreshProgressBar, &worker,
        [&, tried](int value) {
            progress.Add({value, QThread::currentThread()->objectName()});
            if (first.exchange(false)) tried.wait_for(std::chrono::seconds(30));
        },
        Qt::DirectConnection);
    QObject::connect(
        &worker, &Groundwork::ExtractAttRecord::sgnExtractFinish, &worker,
        [&] { ends.Add(QThread::currentThread()->objectName()); }, Qt::DirectConnection);
    QString start = Time(kStart), end = Time(kEnd);
    ASSERT_EQ(worker.StartExtractRecordByDevID(start, end, 2), 0);
    ASSERT_TRUE(progress.WaitSize(1));
    EXPECT_EQ(worker.StartExtractRecordByDevID(start, end, 2), -1) << "one extraction at a time";
    secondTried.set_value();
    ASSERT_TRUE(ends.WaitSize(1));
    EXPECT_EQ(ends.All(), std::vector<QString>{"ExtractAtt"});
    std::vector<int> values;
    for (const auto& p : progress.All()) {
        values.push_back(p.first);
        EXPECT_EQ(p.second, "ExtractAtt");
    }
    EXPECT_EQ(values, (std::vector<int>{4, 8, 13, 17, 20}));
    std::vector<KWDXLogic::tagAccessAttendanceData> rows;
    EXPECT_EQ(worker.GetExtractDataVec(rows), 450) << "the record of nobody's card is left out";
    EXPECT_EQ(rows.front().nPersonId, 1u);
}

TEST_F(ExtractWorkerTest, OnlyAccessDevicesAndValidRangesAreExtracted) {
    QString start = Time(kStart), end = Time(kEnd), garbage = "yesterday";
    EXPECT_EQ(worker.StartExtractRecordByDevID(start, end, 6), -1);
    EXPECT_EQ(worker.StartExtractRecordByDevID(end, start, 2), -1);
    EXPECT_EQ(worker.StartExtractRecordByDevID(garbage, end, 2), -1);
    Groundwork::ExtractAttRecord unbound;
    EXPECT_EQ(unbound.StartExtractRecordByDevID(start, end, 2), -1);
}

TEST_F(ExtractWorkerTest, AStopEndsTheExtractionWithoutRecords) {
    std::vector<Quelt::Sim::CardRecord> many;
    for (int i = 0; i < 20000; ++i) many.push_back(CardRecord(kStart.toMSecsSinceEpoch() + i));
    ASSERT_TRUE(Quelt::Testing::SetCardRecords(2, many));
    QSignalSpy ends(&worker, &Groundwork::ExtractAttRecord::sgnExtractFinish);
    QString start = Time(kStart), end = Time(kEnd);
    ASSERT_EQ(worker.StartExtractRecordByDevID(start, end, 2), 0);
    worker.StopExtractRecord();
    EXPECT_EQ(ends.count(), 1) << "the stop waits for the worker";
    std::vector<KWDXLogic::tagAccessAttendanceData> rows;
    EXPECT_EQ(worker.GetExtractDataVec(rows), 0);
    worker.StopExtractRecord();
    EXPECT_EQ(ends.count(), 1) << "nothing runs";
    EXPECT_EQ(worker.StartExtractRecordByDevID(start, end, 2), 0) << "a new extraction may start";
    ASSERT_TRUE(WaitFor([&] { return ends.count() == 2; }, 15000));
}

// --- the older page -------------------------------------------------------------

// The access-control service, recording the page's starts and stops (it
// answers no query: the test delivers the events).
class FakeAccessControl : public KWDXLogic::IAccessControl {
public:
    int AddObserver(KWDXLogic::IKWDXLogicObserver*) override { return 0; }
    int RemoveObserver(KWDXLogic::IKWDXLogicObserver*) override { return 0; }
    int StartQueryCardRecord(int64_t deviceId, int64_t, int64_t, const Quelt::DevLogin_Info& login,
                             int) override {
        starts.push_back(deviceId);
        lastUser = login.strUser.c_str();
        return 1;
    }
    int StopQueryCardRecord(int64_t deviceId) override {
        stops.push_back(deviceId);
        return 0;
    }
    int GetAttendancePoints(std::vector<KWDXLogic::tagAccessAttendancePoint>& points) override {
        return KWDXLogic::GetAccessControl()->GetAttendancePoints(points);
    }
    int SaveAttendanceData(const std::vector<KWDXLogic::tagAccessAttendanceData>& rows) override {
        saved = rows;
        return KWDXLogic::GetAccessControl()->SaveAttendanceData(rows);
    }
    std::vector<int64_t> starts;
    std::vector<int64_t> stops;
    std::string lastUser;
    std::vector<KWDXLogic::tagAccessAttendanceData> saved;
};

KWDXLogic::tagAccessCardRecInfo CardRec(const std::string& card, const std::string& userId,
                                        int64_t time = 0) {
    KWDXLogic::tagAccessCardRecInfo record;
    record.strCardNo = card;
    record.strUserId = userId;
    record.nTime = time;
    record.nAttendanceMethod = 2;
    return record;
}

class DirectPageTest : public AttendanceTest {
protected:
    void SetUp() override {
        AttendanceTest::SetUp();
        host.manager.SetAccessControl(&service);
        host.Refill();
        page = new CDevCfgExtractAttendce(&header);
        page->InitPtrInterfaceManager();
    }
    void TearDown() override {
        delete page;
        host.manager.SetAccessControl(KWDXLogic::GetAccessControl());
        host.Refill();
        AttendanceTest::TearDown();
    }
    // Delivers event 1188 from a thread of the test, as the logic library does.
    void Deliver(int64_t deviceId, int result, int total,
                 std::vector<KWDXLogic::tagAccessCardRecInfo> records) {
        std::thread logic([&] {
            KWDXLogic::KWDXLogicEvent event;
            event.eventId = KWDXLogic::EVENT_CARD_RECORDS;
            event.deviceId = deviceId;
            event.result = result;
            event.total = total;
            event.payload = &records;
            page->NotifyEvent(&event);
        });
        logic.join();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Presses Extract and waits for the query to start.
    bool Extract() {
        const size_t before = service.starts.size();
        Find<QPushButton>("btnExtract")->click();
        return WaitFor([&] { return service.starts.size() == before + 1; });
    }

    FakeAccessControl service;
    CDevCfgExtractAttendce* page = nullptr;
};

TEST_F(DirectPageTest, CardNumbersThatNameNoCardLeaveThePersonToTheUserId) {
    ASSERT_TRUE(LoadFixtureSiteWith(folder.Path(), [](QJsonObject& site) {
        QJsonArray persons = site.value("persons").toArray();
        persons.append(QJsonObject{{"id", 11}, {"card", "ABCD1234"}, {"userId", "U11"}, {"name", "Dana"}});
        persons.append(QJsonObject{{"id", 12}, {"card", "QWER5678"}, {"userId", "U12"}, {"name", "Eli"}});
        site["persons"] = persons;
    }));
    host.manager.ReloadPersons();
    host.Refill();
    page->InitPtrInterfaceManager();
    LogFile log(folder.File("client.log"));
    WhileOpen(page, 2, [&] {
        ASSERT_TRUE(Extract());
        EXPECT_EQ(service.lastUser, "admin");
        Deliver(2, 0, 6,
                {CardRec("00000000", "U11"), CardRec("1234567", "U12"), CardRec("AB-12345", ""),
                 CardRec("ABCD1234", ""), CardRec("QWER5678", "U11"), CardRec("ZZZZ9999", "")});
        Deliver(2, 0, 6, {});
        EXPECT_TRUE(TakeNotificationTexts().contains("Had extracted attendance rec 4"));
        EXPECT_EQ(Column(2), (QStringList{"Dana", "Eli", "Dana", "Eli"}));
        ASSERT_TRUE(Find<QPushButton>("btnApply")->isEnabled());
        Find<QPushButton>("btnApply")->click();
    });
    ASSERT_EQ(service.saved.size(), 4u);
    std::vector<std::pair<uint32_t, std::string>> saved;
    for (const auto& row : service.saved) saved.push_back({row.nPersonId, row.strCardNo});
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {11, ""}, {12, ""}, {11, "ABCD1234"}, {12, "QWER5678"}};
    EXPECT_EQ(saved, expected);
    EXPECT_TRUE(log.Text().contains("CardID[******34]"));
    EXPECT_FALSE(log.Text().contains("ABCD1234"));
    if (kbtest::FindProgram("sqlite3").empty()) return;
    EXPECT_EQ(kbtest::Sqlite3(folder.File("UserData/Tallyhall.db").toStdString(),
                              "SELECT PersonID, CardNo, DeviceID FROM ExternalAttendance ORDER BY id"),
              "11||2\n12||2\n11|ABCD1234|2\n12|QWER5678|2\n");
    EXPECT_EQ(kbtest::Sqlite3(folder.File("UserData/Access.db").toStdString(),
                              "SELECT COUNT(*) FROM AttendanceData"),
              "4\n");
}

TEST_F(DirectPageTest, ProgressMovesOneStepPerBatchOfTen) {
    QSignalSpy steps(page, &CDevCfgExtractAttendce::sgnRefreshProgressBar);
    WhileOpen(page, 2, [&] {
        ASSERT_TRUE(Extract());
        for (int batch = 0; batch < 4; ++batch) {
            Deliver(2, 0, 45, std::vector<KWDXLogic::tagAccessCardRecInfo>(10, CardRec("", "1001")));
        }
        std::vector<int> values;
        for (const QList<QVariant>& step : steps) values.push_back(step.at(0).toInt());
        EXPECT_EQ(values, (std::vector<int>{2, 3, 4, 5}));
    });
}

TEST_F(DirectPageTest, AFailedBatchStopsTheQueryAndAnotherDevicesBatchIsIgnored) {
    LogFile log(folder.File("client.log"));
    WhileOpen(page, 2, [&] {
        ASSERT_TRUE(Extract());
        Deliver(9, 0, 3, {CardRec("", "1001"), CardRec("", "1001"), CardRec("", "1001")});
        EXPECT_TRUE(log.Text().contains("current record devID[2], report devID[9], ignore notify!"));
        service.stops.clear();
        Deliver(2, 5, 3, {CardRec("", "1001"), CardRec("", "1001"), CardRec("", "1001")});
        EXPECT_EQ(service.stops, std::vector<int64_t>{2});
        EXPECT_TRUE(Find<QPushButton>("btnExtract")->isEnabled());
        EXPECT_TRUE(Column(0).isEmpty());
        EXPECT_FALSE(Find<QPushButton>("btnApply")->isEnabled());
    });
}

TEST_F(DirectPageTest, DeviceIdsKeepTheir64Bits) {
    LogFile log(folder.File("client.log"));
    const int64_t large = (int64_t(1) << 32) + 2;
    WhileOpen(page, large, [&] { Deliver(2, 0, 1, {CardRec("", "1001")}); });
    EXPECT_TRUE(log.Text().contains("current record devID[4294967298], report devID[2]"));
    Quelt::DevLogin_Info login;
    EXPECT_EQ(CDevCfgExtractAttendce::CreateDevLoginInfo(large, login), -1);
    EXPECT_EQ(CDevCfgExtractAttendce::CreateDevLoginInfo(-1, login), -1);
    ASSERT_EQ(CDevCfgExtractAttendce::CreateDevLoginInfo(2, login), 0);
    EXPECT_EQ(login.nDeviceId, 2);
    EXPECT_STREQ(login.strUser.c_str(), "admin");
    EXPECT_EQ(login.byLoginMode, 0);
}

TEST_F(DirectPageTest, OnlyTheSyncOfThePagesOwnDeviceStartsItOver) {
    KWDXModel::ACSTreeModelExpand* tree = host.manager.GetACSTreeModelExpand();
    WhileOpen(page, 2, [&] {
        ASSERT_TRUE(Extract());
        service.stops.clear();
        emit tree->SignalSyncSubOfflineLogFinshed(9);
        QCoreApplication::processEvents();
        EXPECT_TRUE(service.stops.empty());
        emit tree->SignalSyncSubOfflineLogFinshed(2);
        ASSERT_TRUE(WaitFor([&] { return service.starts.size() == 2; }));
        EXPECT_EQ(service.stops, std::vector<int64_t>{2});
        TakeNotificationTexts();
        emit tree->SignalStopSyncSubOfflineLog(9, 1, true);
        emit tree->SignalStopSyncSubOfflineLog(9, 5, false);
        emit tree->SignalStopSyncSubOfflineLog(9, 1, false);
        QCoreApplication::processEvents();
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"Gate-QKV-Sub-1 sync offline log failed."});
    });
}

TEST_F(DirectPageTest, OnlyAttendancePointsAreExtracted) {
    WhileOpen(page, 2, [&] {
        KWDXLogic::Testing::SetAttendancePoints({});
        Find<QPushButton>("btnExtract")->click();
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"There is no attendance point"});
        KWDXLogic::Testing::SetAttendancePoints({9});
        Find<QPushButton>("btnExtract")->click();
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"Current device is not attendance point!"});
        EXPECT_TRUE(service.starts.empty());
    });
    KWDXLogic::Testing::SetAttendancePoints({});
    WhileOpen(page, 7, [&] { EXPECT_TRUE(Extract()) << "an attendance terminal needs no list"; });
    EXPECT_EQ(CDevCfgExtractAttendce::GetUTCTime(), QDateTime::currentDateTime().offsetFromUtc());
}

}  // namespace
