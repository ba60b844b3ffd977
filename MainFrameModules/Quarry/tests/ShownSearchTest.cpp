// The log search keeps to the search on screen: alarm page turns repeat the
// last search, exports write exactly the records it counted, a failed save
// keeps what was at the chosen path and says so, device ids keep their 64
// bits, a malformed id list matches nothing, and the operation log names the
// logged-in user and the device.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <set>

#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/QAlarmEventPlayer.h"
#include "Groundwork/QListSortFilterProxyModel.h"
#include "Groundwork/QStyleTableView.h"
#include "Kickoff/Testing.h"
#include "QLogSearchCtrl/QDevNameComboBox.h"
#include "QLogSearchCtrl/QPageComponent.h"
#include "QuarryTestSupport.h"
#include "kbqttest/Dialogs.h"
#include "kbtest/FileSizeLimit.h"

namespace {

using QuarryTest::PageTest;

// Bits 26 to 32 are set; the highest lies beyond 32 bits, so the mask has to stay a 64-bit value.
constexpr long long kAllGroupsMask = 0x1fc000000LL;
// Above 2^32, so that 32 bits keep only 3 of it.
constexpr long long kWideId = 4294967299LL;

// Seconds count from 08:00 local time today, so rows seeded by separate calls with the same second
// share one timestamp.
qint64 TodayAtSecond(int second) {
    return QDateTime(QDate::currentDate(), QTime(8, 0)).addSecs(second).toSecsSinceEpoch();
}

// n alarms of type 2 on the device, one a second from the given second.
QString Alarms(int n, long long device, int from = 0) {
    // k counts from 0 up to n - 1, the bound put in for %1: n = 40 gives seconds 0 to 39. The
    // first row comes before the bound is tested, so n = 0 would still insert one alarm. Each row
    // starts in deal_state 16, the unhandled state, which the handling tests turn into 2.
    return QStringLiteral(
               "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
               "INSERT INTO events (source_id, alarm_type, device_id, channel, camera_id, event_state, "
               "event_time, deal_state, object_text, remark) SELECT '%2$1$0$0', 2, %2, 0, '%2$1$0$0', 1, %3 "
               "+ i, "
               "16, '', '' FROM k;\n")
        .arg(n - 1)
        .arg(device)
        .arg(TodayAtSecond(from));
}

// Seeds event rows straight into the alarm database, drives the real dialog through its widgets,
// and reads the result back from the page bar, the table models and the notifications.
class ShownSearch : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // Both counts are thrown away. The queries run so that each store has been used before
        // Seed, whose statements insert into the events table but do not create it.
        int ignored = 0;
        AlarmEventManager::Instance()->dbManager->QueryAlarmLogCount(AlarmQueryCondition(), ignored);
        ClientLogCtrl::GetInstance()->CountRows(ClientLogCtrl::Search(), ignored);
    }
    // The base class destroys the dialog first; then the login is put back to -1, so that a user
    // set by one test does not reach the next.
    void TearDown() override {
        PageTest::TearDown();
        Kickoff::Testing::SetLoggedInUser(-1);
    }

    // A failed assertion here leaves only Seed: the failure is recorded, but the calling test runs
    // on.
    static void Seed(const QString& sql) {
        ASSERT_TRUE(QuarryTest::Sqlite(AlarmEventDBManager::DatabasePath(), sql));
    }
    // The alarm log on show, every group, the devices of the filter's rows
    // (row 0: all), 20 per page.
    void ChooseAlarmLog(int deviceRow = 0) {
        // The window has to be exposed before a device is chosen, because a row other than 0 is
        // ticked by real mouse clicks in the filter's popup.
        Dialog().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog()));
        Dialog().ui.m_cmLogType->setCurrentIndex(2);
        Dialog().m_pDecrInfoCombo->SetDecrTypeState(kAllGroupsMask);
        Dialog().m_pPageComponent->findChild<QComboBox*>("comboBox")->setCurrentIndex(0);
        // Row 0 is ticked by a direct call, without the popup; any other row takes the path a user
        // takes, which unticks everything else first.
        if (deviceRow == 0)
            Dialog().m_pClientDevNameCombo->OnChecked(0, true);
        else
            ChooseOnlyDevice(deviceRow);
    }
    // This member hides the free function of the same name, so the call needs its namespace;
    // without it the method would look up itself.
    void ChooseOnlyDevice(int row) { QuarryTest::ChooseOnlyDevice(Dialog().m_pClientDevNameCombo, row); }
    void UntickAllDevices() {
        QDevNameComboBox* devices = Dialog().m_pClientDevNameCombo;
        devices->showPopup();
        QuarryTest::UntickEveryDeviceRow(devices);
        devices->hidePopup();
    }
    // The row of the device filter that names the device.
    int FilterRow(long long device) {
        // The position in m_vecAllDev is used as the row number, so the vector and the filter's
        // rows must keep the same order. A device that is not listed gives -1.
        const auto& all = Dialog().m_pClientDevNameCombo->m_vecAllDev;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].nDevId == device) return static_cast<int>(i);
        return -1;
    }
    void Search() { Dialog().ui.m_pushBtnSearch->click(); }

    // "count records, page current/total, rows shown, devices of the rows".
    QString PageState() {
        // The set drops repeated ids and sorts them as text, so the expected strings can name the
        // devices in a fixed order however the rows are sorted.
        std::set<std::string> devices;
        for (const Quelt::ADSAlarmInfo& row : Dialog().m_mapAlarmLog) devices.insert(row.szDevId);
        QStringList names;
        for (const std::string& d : devices) names << QString::fromStdString(d);
        QPageComponent* bar = Dialog().m_pPageComponent;
        return QStringLiteral("%1 records, page %2/%3, %4 rows, devices %5")
            .arg(bar->GetCount())
            .arg(bar->GetCurPage())
            .arg(bar->GetTotalPage())
            .arg(Dialog().m_pAlarmLogModel->rowCount())
            .arg(names.join(QLatin1Char(',')));
    }

    QString Path(const QString& name) const { return m_folder.File(name); }
    // Each notice becomes "title|text|kind"; the exports below expect kind 4 on success and 1 on
    // failure. Unlike Notifications, this does not process pending events first.
    static QStringList Outcome() {
        QStringList out;
        for (const auto& n : KBGUI::Testing::TakeNotifications())
            out << QStringLiteral("%1|%2|%3").arg(n.title, n.text).arg(n.kind);
        return out;
    }
};

// With the newest first, the order is device 3, device 2, device 1. At 20 a page, page 2 holds the
// last 10 alarms of device 2 and the first 10 of device 1, and page 4 the 10 oldest of device 1. A
// turn that read the changed filter for device 3 would find 5 records instead of 70.
TEST_F(ShownSearch, AlarmPageTurnsRepeatTheLastSearch) {
    // Device 1: 40 alarms, device 2: 25, device 3: 5; 70 in all.
    enum Change { DisappearOnly, OnlyDeviceThree, NoDevice };
    enum Turn { Next, Last };
    const struct {
        const char* what;
        int searchRow;  // device filter row of the search (0: all)
        Change change;
        Turn turn;
        const char* expected;
    } cases[] = {
        {"state filter changed to Event Disappear, then Next", 0, DisappearOnly, Next,
         "70 records, page 2/4, 20 rows, devices 1,2"},
        {"devices narrowed to one with 5 alarms, then Last", 0, OnlyDeviceThree, Last,
         "70 records, page 4/4, 10 rows, devices 1"},
        {"every device unticked, then Next", 1, NoDevice, Next, "40 records, page 2/2, 20 rows, devices 1"},
    };
    // One seeding serves all cases, since they only read the alarms.
    Seed(Alarms(40, 1, 0) + Alarms(25, 2, 100) + Alarms(5, 3, 200));
    for (const auto& c : cases) {
        // A fresh dialog for each case, so that the filters changed by the case before are gone.
        m_dialog.reset();
        ChooseAlarmLog(c.searchRow);
        Search();
        // Takes away what the search itself raised, so that the check at the end sees only notices
        // of the page turn.
        Notifications();
        // The filters change here without a press of Search, so the search to repeat is still the
        // earlier one.
        if (c.change == DisappearOnly) Dialog().ui.cmbEventState->setCurrentIndex(2);
        if (c.change == OnlyDeviceThree) ChooseOnlyDevice(3);
        if (c.change == NoDevice) UntickAllDevices();
        if (c.turn == Next)
            Dialog().m_pPageComponent->OnNext();
        else
            Dialog().m_pPageComponent->OnPageEnd();
        EXPECT_EQ(PageState(), QLatin1String(c.expected)) << c.what;
        EXPECT_TRUE(Notifications().isEmpty()) << c.what;
    }
}

// A handling confirmed in this client is written through the connection
// the search reads with, whose own commits SQLite's data version does not
// count: the next page turn of a search filtered by handling state counts
// again all the same.
TEST_F(ShownSearch, APageTurnAfterAHandlingInThisClientShowsTheNewCount) {
    // The values double as the indices of cmbHandleState, which the test sets from them.
    enum Filter { Handled = 1, Unhandled = 2 };
    enum Turn { Next, Last };
    const struct {
        const char* what;
        // Worked through: 45 - 1 = 44 unhandled leave three pages; 45 - 6 = 39 leave two, the last
        // with 19 rows, though Last was pressed on a bar of three; 25 + 6 = 31 handled make two
        // pages, the second with 11 rows.
        int handledAtStart;  // of 45 alarms, the oldest
        Filter filter;
        int handling;  // the newest unhandled alarms handled now; 1: confirmed alone
        Turn turn;
        const char* expected;
    } cases[] = {
        {"one confirmed, unhandled shown, then Next", 0, Unhandled, 1, Next,
         "44 records, page 2/3, 20 rows, devices 1"},
        {"six handled together, unhandled shown, then Last", 0, Unhandled, 6, Last,
         "39 records, page 2/2, 19 rows, devices 1"},
        {"six handled together, handled shown, then Next", 25, Handled, 6, Next,
         "31 records, page 2/2, 11 rows, devices 1"},
    };
    AlarmEventDBManager* store = AlarmEventManager::Instance()->dbManager;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes handling states, so the table is emptied and filled again. A limit of
        // 0 marks nothing as handled.
        Seed("DELETE FROM events;\n" + Alarms(45, 1) +
             QStringLiteral("UPDATE events SET deal_state = 2 WHERE id IN (SELECT id FROM events ORDER BY "
                            "event_time LIMIT %1);\n")
                 .arg(c.handledAtStart));
        m_dialog.reset();
        ChooseAlarmLog();
        Dialog().ui.cmbHandleState->setCurrentIndex(c.filter);
        Search();
        Notifications();

        // Reads the unhandled alarms (state 16) from the store itself, so the dialog's search and
        // its count stay as they were.
        QList<AlarmEventHandleInfo> rows;
        store->QueryAlarmCurDayDate(AlarmQueryCondition(), 16, rows, 0, c.handling, -1);
        ASSERT_EQ(rows.size(), c.handling);
        for (AlarmEventHandleInfo& row : rows) {
            row.dealState = 2;
            row.handler = QStringLiteral("guard");
        }
        // One alarm and a batch go through different store methods, and the page turn has to
        // notice a write by either.
        if (c.handling == 1)
            ASSERT_TRUE(store->ConfirmAlarmEvent(rows.first()));
        else
            ASSERT_TRUE(store->BatchHandleAlarmInfoFinished(rows));

        if (c.turn == Next)
            Dialog().m_pPageComponent->OnNext();
        else
            Dialog().m_pPageComponent->OnPageEnd();
        EXPECT_EQ(PageState().toStdString(), c.expected);
    }
}

// The page a shrunken recount put the bar on is the one remembered: after a
// look at another log type the bar is back on it, not on the page asked for.
TEST_F(ShownSearch, TheAlarmLogRemembersThePageItsRecountShowed) {
    // 45 unhandled alarms make three pages. Handling six leaves 39, so the jump to the last page
    // asks for page 3 and the recount puts the bar on 2/2.
    Seed(Alarms(45, 1));
    ChooseAlarmLog();
    Dialog().ui.cmbHandleState->setCurrentIndex(2);  // unhandled
    Search();
    QList<AlarmEventHandleInfo> rows;
    AlarmEventDBManager* store = AlarmEventManager::Instance()->dbManager;
    store->QueryAlarmCurDayDate(AlarmQueryCondition(), 16, rows, 0, 6, -1);
    ASSERT_EQ(rows.size(), 6);
    for (AlarmEventHandleInfo& row : rows) row.dealState = 2;
    ASSERT_TRUE(store->BatchHandleAlarmInfoFinished(rows));
    // The label's text is checked rather than the bar's numbers, since it is what the user sees
    // after the switch.
    auto* shown = Dialog().m_pPageComponent->findChild<QLabel*>("lblCurAndTotal");
    ASSERT_NE(shown, nullptr);
    Dialog().m_pPageComponent->OnPageEnd();
    ASSERT_EQ(shown->text().toStdString(), "2/2");

    // Leaves the alarm log and comes back without a new search, so the page shown must come from
    // what the dialog remembered.
    Dialog().ui.m_cmLogType->setCurrentIndex(0);
    Dialog().ui.m_cmLogType->setCurrentIndex(2);
    EXPECT_EQ(shown->text().toStdString(), "2/2");
}

// Five alarms fill one page, so page 3 is empty. A count worked out from the page asked for would
// claim at least the 40 rows of two full pages before it.
TEST_F(ShownSearch, AnEmptyPageNeverRaisesTheCount) {
    Seed(Alarms(5, 1));
    ChooseAlarmLog();
    Search();
    Dialog().ShowAlarmlogList(3);
    EXPECT_EQ(Dialog().m_nAlarmLogCount, 5);
    EXPECT_EQ(Dialog().m_pPageComponent->GetCount(), 5);
}

// The late alarms at seconds 10 and 11 share their time with exported rows of the same device, and
// two more come after the last one. An export that simply ran the query again would write 38
// records, not 34.
TEST_F(ShownSearch, AlarmsArrivingAfterTheSearchAreNotExported) {
    Seed(Alarms(34, 1, 0));
    ChooseAlarmLog();
    Search();
    ASSERT_EQ(Dialog().m_pPageComponent->GetCount(), 34);
    // Four more of the same day, between and after the ones shown.
    Seed(Alarms(2, 1, 10) + Alarms(2, 2, 500));
    Outcome();
    // Both formats are exported from the same search, so the first export must not change what the
    // second one writes.
    for (const char* name : {"shown.xml", "shown.xlsx"}) {
        Dialog().ExportToFile(Path(name));
        EXPECT_EQ(Outcome(), QStringList{QStringLiteral("Export successfully!|%1|4").arg(Path(name))});
    }
    const QJsonObject xml = QuarryTest::ReadExport("xml", Path("shown.xml"));
    EXPECT_EQ(xml.value("xmllint").toInt(), 0);
    EXPECT_EQ(xml.value("rows").toArray().size(), 34);
    EXPECT_EQ(QuarryTest::ReadExport("count", Path("shown.xlsx")).value("records").toInt(), 34);
    EXPECT_EQ(Dialog().m_pPageComponent->GetCount(), 34);
}

// 2000 alarms make an export that outgrows the limit of 4096 bytes, so writing fails partway and
// not at the start.
TEST_F(ShownSearch, AFailedSaveKeepsTheFileThereAndSaysSo) {
    Seed(Alarms(2000, 1));
    ChooseAlarmLog();
    Search();
    const QString folder = m_folder.File(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"log.xml", "log.xlsx"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        before.write("the export of yesterday");
        before.close();
        Outcome();
        {
            // The limit holds only inside this block; it is lifted before the file is read back
            // and the next one is prepared.
            kbtest::FileSizeLimit full(4096);
            Dialog().ExportToFile(path);
        }
        const QStringList outcome = Outcome();
        // Looks for the failure among the notices instead of comparing the whole list, so other
        // notices may come with it; a success notice may not.
        EXPECT_TRUE(outcome.contains(QStringLiteral("|Export failed!|1")))
            << name << outcome.join("; ").toStdString();
        EXPECT_FALSE(outcome.join(" ").contains(QStringLiteral("Export successfully!"))) << name;
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(after.readAll(), QByteArray("the export of yesterday")) << name;
        // Hidden files are listed too, so a temporary file under a dotted name would be found.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QLatin1String(name)})
            << "no partial file is left beside it";
        // The folder must be empty again, or the next format's listing would show two files.
        QFile::remove(path);
    }
}

TEST_F(ShownSearch, AMalformedIdListMatchesNothing) {
    Seed(Alarms(4, 3));
    AlarmEventDBManager* store = AlarmEventManager::Instance()->dbManager;
    // Some lists hold a valid 3, and alarms of device 3 exist, so a reader that kept the good part
    // would return rows.
    for (const char* list : {"(3,x)", "(x,3)", "(3,)", "(3", "3"}) {
        AlarmQueryCondition cond;
        cond.deviceIds = list;
        // Starting from -1 shows that the query itself wrote the 0.
        int count = -1;
        store->QueryAlarmLogCount(cond, count);
        EXPECT_EQ(count, 0) << list;
        cond.pageIndex = 1;
        cond.pageSize = 20;
        std::vector<Quelt::ADSAlarmInfo> rows;
        store->QueryAlarmLog(cond, rows);
        store->QueryAlarmLogPage(cond, 4, rows);
        AlarmEventDBManager::LogKey after;
        store->QueryAlarmLogAfter(cond, after, 20, rows);
        EXPECT_TRUE(rows.empty()) << list;
    }
    // The counterpart: a well-formed list finds all four alarms, so the zeros above come from the
    // form of the list and not from missing data.
    AlarmQueryCondition three;
    three.deviceIds = "(3)";
    int count = 0;
    store->QueryAlarmLogCount(three, count);
    EXPECT_EQ(count, 4);
}

// Pages read from the oldest end and blocks read on from a row's key hold the
// rows that offsets from the newest end give, seconds shared by rows too.
TEST_F(ShownSearch, DeepPagesAndKeyBlocksHoldTheRowsOfOffsets) {
    // Devices 1 and 2 share seconds 0 to 22, and device 3 adds a third row to seconds 5 to 11, so
    // page and block borders fall between rows of equal time.
    Seed(Alarms(23, 1, 0) + Alarms(23, 2, 0) + Alarms(7, 3, 5));
    AlarmEventDBManager* store = AlarmEventManager::Instance()->dbManager;
    AlarmQueryCondition cond;
    cond.startTime = TodayAtSecond(0);
    cond.endTime = TodayAtSecond(100);
    cond.deviceIds = "(1,2,3)";
    // Device and time together name a row uniquely, because no device has two alarms in one second
    // here.
    auto ids = [](const std::vector<Quelt::ADSAlarmInfo>& rows) {
        QStringList out;
        for (const Quelt::ADSAlarmInfo& r : rows)
            out << QStringLiteral("%1@%2").arg(r.szDevId).arg(r.nAlarmTime);
        return out;
    };
    std::vector<Quelt::ADSAlarmInfo> all;
    store->QueryAlarmLog(cond, all);
    ASSERT_EQ(all.size(), 53u);
    // The sizes cover a short last page (5 gives 11 pages, the last with 3 rows), an exact fit
    // (53) and a page larger than the whole result (60).
    for (int size : {5, 10, 53, 60}) {
        for (int page = 1; page <= (53 + size - 1) / size; ++page) {
            AlarmQueryCondition paged = cond;
            paged.pageIndex = page;
            paged.pageSize = size;
            std::vector<Quelt::ADSAlarmInfo> byOffset, nearer;
            store->QueryAlarmLog(paged, byOffset);
            store->QueryAlarmLogPage(paged, 53, nearer);
            EXPECT_EQ(ids(nearer), ids(byOffset)) << size << " " << page;
        }
        // An empty key starts at the newest row; from then on the loop relies on each call moving
        // the key to the last row it read.
        AlarmEventDBManager::LogKey after;
        std::vector<Quelt::ADSAlarmInfo> blocks, block;
        // A block shorter than asked for ends the loop. At size 53 the first block is full, so a
        // second, empty read is needed to see the end.
        do {
            block.clear();
            store->QueryAlarmLogAfter(cond, after, size, block);
            blocks.insert(blocks.end(), block.begin(), block.end());
        } while (static_cast<int>(block.size()) == size);
        EXPECT_EQ(ids(blocks), ids(all)) << size;
    }
}

// The fixture site with device 3 under an id that needs 64 bits.
class WideDeviceId : public ShownSearch {
protected:
    // The site is loaded twice: the base set-up loads the one named by the environment, so the
    // changed copy has to be loaded after it.
    void SetUp() override {
        QFile site(QString::fromLocal8Bit(qgetenv("WDX_SIM_SITE")));
        ASSERT_TRUE(site.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(site.readAll()).object();
        QJsonArray devices = root.value("devices").toArray();
        for (int i = 0; i < devices.size(); ++i) {
            QJsonObject device = devices.at(i).toObject();
            if (device.value("id").toInt() != 3) continue;
            // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, so this id
            // survives being written and read. The object is a copy and must be put back into the
            // array, and the array into the root.
            device.insert("id", static_cast<double>(kWideId));
            devices.replace(i, device);
        }
        root.insert("devices", devices);
        ShownSearch::SetUp();
        QFile wide(m_folder.File(QStringLiteral("wide-site.json")));
        ASSERT_TRUE(wide.open(QIODevice::WriteOnly));
        wide.write(QJsonDocument(root).toJson());
        wide.close();
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(wide.fileName().toStdString()));
    }
};

TEST_F(WideDeviceId, TheAlarmFilterRowsAndRecordReplayKeepTheWholeId) {
    Seed(Alarms(3, kWideId) + Alarms(2, 1, 50));
    ChooseAlarmLog();
    const int row = FilterRow(kWideId);
    // Row 0 stands for all devices, so the device must be found on a later row; -1 fails here as
    // well.
    ASSERT_GT(row, 0) << "the filter lists the device under its whole id";
    ChooseOnlyDevice(row);
    Search();
    EXPECT_EQ(PageState(), QStringLiteral("3 records, page 1/1, 3 rows, devices %1").arg(kWideId));
    EXPECT_EQ(Dialog().m_pAlarmLogProxy->index(0, 4).data().toString(), QStringLiteral("Recorder-3T"));

    // No recording: the replay says so under the device's name.
    QString name;
    QString shown;
    // The answer is arranged before the click because the player is modal: it has to be read and
    // closed while it is open. The texts are kept in locals and checked afterwards.
    kbqttest::WhenShown([] { return qobject_cast<QAlarmEventPlayer*>(QApplication::activeModalWidget()); },
                        [&](QAlarmEventPlayer* player) {
                            name = player->Name();
                            shown = player->ShownText();
                            player->reject();
                        });
    QWidget* cell = Dialog().m_pAlarmLogTable->indexWidget(Dialog().m_pAlarmLogProxy->index(0, 7));
    ASSERT_NE(cell, nullptr);
    cell->findChild<QPushButton*>(QStringLiteral("btnRecord"))->click();
    EXPECT_EQ(name, QStringLiteral("Recorder-3T"));
    EXPECT_EQ(shown, QStringLiteral("No record"));
}

TEST_F(WideDeviceId, TheDeviceLogListSelectsTheChosenDevice) {
    // The device is chosen before the switch to the device logs, so the list has to pick it up as
    // it is shown. An id cut to 32 bits would be 3, which this site no longer has.
    Dialog().m_nSelDevId = kWideId;
    Dialog().ui.TabList->SignalClickedItem(1);
    QComboBox* devices = Dialog().m_pDeviceDevNameCombo;
    ASSERT_GE(devices->currentIndex(), 0);
    EXPECT_EQ(devices->currentData().toLongLong(), kWideId);
    EXPECT_EQ(devices->currentText(), QStringLiteral("Recorder-3T"));
}

TEST_F(ShownSearch, OperationRowsNameTheLoggedInUserAndTheDevice) {
    Kickoff::Testing::SetLoggedInUser(2);
    // The log call gets only the numbers 1 and 0, yet the row must show the names Recorder-1 and
    // Camera 1, and operator for user 2.
    ASSERT_EQ(ClientLogCtrl::GetInstance()->WriteClientOperateLog(static_cast<DCM::clientlog_decrinfo_e>(5),
                                                                  1, 0, "record started"),
              0);
    Dialog().ui.m_cmLogType->setCurrentIndex(1);
    Search();
    ASSERT_EQ(Dialog().m_pClientLogModel->rowCount(), 1);
    auto cell = [this](int column) { return Dialog().m_pClientLogProxy->index(0, column).data().toString(); };
    EXPECT_EQ(cell(2), QStringLiteral("operator"));
    EXPECT_EQ(cell(4), QStringLiteral("Recorder-1"));
    EXPECT_EQ(cell(5), QStringLiteral("Camera 1"));
}

}  // namespace
