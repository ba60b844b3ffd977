// The client's alarm history on the page, over an alarm store seeded by the
// sqlite3 tool: the query condition from the filters, counts and pages, the
// texts of codes, the link buttons and where they lead.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include "DCM/RecordAccess.h"
#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmEventManager.h"
#include "Groundwork/AlarmRecords.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/CDictionaryInfo.h"
#include "Groundwork/QAlarmEventPlayer.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QIvsAtlasDlg.h"
#include "Groundwork/QListSortFilterProxyModel.h"
#include "Groundwork/QStyleTableView.h"
#include "QLogSearchCtrl/QPageComponent.h"
#include "QuarryTestSupport.h"
#include "kbqttest/Dialogs.h"

namespace {

using QuarryTest::PageTest;
using QuarryTest::WaitFor;

// Bits 26 to 32, seven group bits at once; the cases that want one group pass 1LL << 28, which
// lies among them. Bit 32 does not fit a 32-bit int, so the constant and the shifts have to stay
// long long.
constexpr long long kAllGroups = 0x1fc000000LL;

// A case seeds rows, opens the alarm log, sets the filters and then calls Search. The readers
// after that (Cell, Buttons, Button, Click) count rows as the sorted table shows them, not in the
// order they were seeded.
class AlarmLogPage : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        int ignored = 0;
        // The count is thrown away; the call is made so that the store is in use before a case
        // seeds it. Seed only inserts, so the events table must exist by then.
        AlarmEventManager::Instance()->dbManager->QueryAlarmLogCount(AlarmQueryCondition(), ignored);
    }

    // One alarm row, minutes after 08:00 today.
    static QString Row(int minute, int type, int device, int channel, int eventState = 1,
                       const QString& text = QString(), const QString& picture = QString(), int deal = 16,
                       const QString& remark = QString()) {
        // The cases leave the date filter at its default, so rows are dated today. Minutes may
        // pass 60: Row(200, ...) is an alarm at 11:20.
        const qint64 at =
            QDateTime(QDate::currentDate(), QTime(8, 0)).addSecs(60 * minute).toSecsSinceEpoch();
        // Makes an SQL string literal by doubling each single quote: it's becomes 'it''s'. The
        // argument is taken by value because replace changes the string it is called on.
        auto quote = [](QString s) {
            return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        };
        // Each arg fills the lowest numbered marker left, also one that an earlier value brought
        // in. A text may therefore hold "50%_off", but one with a percent sign before a digit
        // would be filled by a later value. Source and camera id are the same string: device 1,
        // channel 2 gives 1$1$0$2.
        return QStringLiteral(
                   "INSERT INTO events (source_id, alarm_type, device_id, channel, camera_id, event_state, "
                   "picture_path, event_time, object_text, deal_state, remark) VALUES "
                   "(%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11);\n")
            .arg(quote(QStringLiteral("%1$1$0$%2").arg(device).arg(channel)))
            .arg(type)
            .arg(device)
            .arg(channel)
            .arg(quote(QStringLiteral("%1$1$0$%2").arg(device).arg(channel)))
            .arg(eventState)
            .arg(quote(picture))
            .arg(at)
            .arg(quote(text))
            .arg(deal)
            .arg(quote(remark));
    }
    static void Seed(const QString& statements) {
        // A failed assertion here leaves only this helper; the case that called it runs on with an
        // unseeded store and fails at its own checks.
        ASSERT_TRUE(QuarryTest::Sqlite(AlarmEventDBManager::DatabasePath(), statements));
    }

    // The alarm log with every device of the filter chosen, on show: a link
    // button finds its row by where it is.
    void ChooseAlarmLog() {
        Dialog().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog()));
        Dialog().ui.m_cmLogType->setCurrentIndex(2);
        QDevNameComboBox* devices = Dialog().m_pClientDevNameCombo;
        // Row 0 is the All entry. This has to follow the switch to the alarm log, because each
        // showing of that log leaves no device chosen, and a search without a device queries
        // nothing.
        devices->OnChecked(0, true);
    }
    void ChooseOnlyDevice(int row) { QuarryTest::ChooseOnlyDevice(Dialog().m_pClientDevNameCombo, row); }
    // Index 0 is the page size of 20 that the paging cases count with.
    void ChoosePerPage(int index) {
        Dialog().m_pPageComponent->findChild<QComboBox*>("comboBox")->setCurrentIndex(index);
    }
    void Search() { Dialog().ui.m_pushBtnSearch->click(); }
    QString Cell(int row, int column) {
        // Goes through the proxy, so the row is the one on screen after sorting; the source model
        // may hold it elsewhere.
        return Dialog().m_pAlarmLogProxy->index(row, column).data().toString();
    }
    QWidget* Buttons(int row) {
        // Column 7 holds the link buttons. The result is null for a row that was given no buttons,
        // which is how a disappearance is recognised.
        return Dialog().m_pAlarmLogTable->indexWidget(Dialog().m_pAlarmLogProxy->index(row, 7));
    }
    QPushButton* Button(int row, const char* name) {
        QWidget* cell = Buttons(row);
        return cell ? cell->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
    }
    // Clicks the row's link button; false, and the case fails, when the row
    // has none (a list that is wrong ends the case, not the program).
    bool Click(int row, const char* name) {
        QPushButton* button = Button(row, name);
        EXPECT_NE(button, nullptr) << "no " << name << " in row " << row;
        // The click on a record link comes back only when the menu or replay it opened has closed,
        // so a case sets up WhenShown before it calls this.
        if (button) button->click();
        return button != nullptr;
    }
};

TEST_F(AlarmLogPage, TheConditionFollowsTheFilters) {
    ChooseAlarmLog();
    AlarmQueryCondition cond;
    Dialog().GetAlarmQueryCond(3, 20, cond);
    std::string all;
    // The expected list is built from the same group functions, in the order the condition must
    // keep. The first code gets the opening bracket and the others a comma, giving (a,b,c).
    for (const QList<int>& group :
         {AlarmSchemeCommon::ChannelAlarm(), AlarmSchemeCommon::AlarmTPCEvent(),
          AlarmSchemeCommon::IVSAlarm(), QList<int>{2}, AlarmSchemeCommon::DeviceError(),
          AlarmSchemeCommon::ACSDeveceError(), AlarmSchemeCommon::ACSAlarmEvent(),
          AlarmSchemeCommon::GatepostAlarmEvent(), AlarmSchemeCommon::RoomsetAlarmEvent(),
          AlarmSchemeCommon::VILLAAlarmEvent(), AlarmSchemeCommon::ACSAbnormalEvent(),
          AlarmSchemeCommon::ACSNormalEvent()})
        for (int code : group) all += (all.empty() ? "(" : ",") + std::to_string(code);
    all += ")";
    EXPECT_EQ(cond.alarmTypes, all) << "every group, in group order, one list, whole";
    // Ids of the real devices only: the All entry's -1 is not passed on, and 4 is absent because
    // the filter does not list the alarm host.
    EXPECT_EQ(cond.deviceIds, "(1,2,3,5,6)");
    EXPECT_EQ(cond.pageIndex, 3);
    EXPECT_EQ(cond.pageSize, 20);
    // With the state filters left alone, -1 stands for no restriction on either state.
    EXPECT_EQ(cond.eventState, -1);
    EXPECT_EQ(cond.dealState, -1);
    QDateTime start;
    QDateTime end;
    Dialog().ui.dateTimesClient->DateTimeRange(start, end);
    EXPECT_EQ(cond.startTime, start.toTime_t());
    EXPECT_EQ(cond.endTime, end.toTime_t());

    // From here each filter is narrowed to one value. This single group bit yields the list (2),
    // so brackets are kept even around one code.
    Dialog().m_pDecrInfoCombo->SetDecrTypeState(1LL << 28);
    // A row of the filter, not a device id. Row 0 is All, so the third device sits in row 3, and
    // its id happens to be 3 too.
    ChooseOnlyDevice(3);
    Dialog().ui.cmbEventState->setCurrentIndex(2);
    Dialog().ui.cmbHandleState->setCurrentIndex(2);
    Dialog().ui.m_EditKeyword->setText(QStringLiteral("50%_'"));
    AlarmQueryCondition narrow;
    Dialog().GetAlarmQueryCond(0, 0, narrow);
    EXPECT_EQ(narrow.alarmTypes, "(2)");
    EXPECT_EQ(narrow.deviceIds, "(3)");
    EXPECT_EQ(narrow.eventState, 2);
    // The handling state is a code and not the box's index: index 2 gives 16, the state shown as
    // Unhandled. For the event state above, index and code are both 2.
    EXPECT_EQ(narrow.dealState, 16);
    // The condition carries the keyword as typed, with quote and wildcards. Matching it literally
    // is left to the query, which TheKeywordIsMatchedLiterally checks.
    EXPECT_EQ(narrow.filterText, "50%_'");
}

TEST_F(AlarmLogPage, CountsPagesAndFilters) {
    QString rows;
    // 45 alarms of device 1 on two channels, 5 of device 3 and one of another type give three
    // totals to tell apart: 50 for type 2, 5 for device 3 alone and 51 for every group.
    for (int i = 0; i < 45; ++i) rows += Row(i, 2, 1, i % 2);
    for (int i = 0; i < 5; ++i) rows += Row(100 + i, 2, 3, 0);
    rows += Row(200, 1, 1, 0);  // a channel event
    Seed(rows);
    ChooseAlarmLog();
    Dialog().m_pDecrInfoCombo->SetDecrTypeState(1LL << 28);
    ChoosePerPage(0);
    // Empties what opening the page may have announced, so that the check after Search sees the
    // search's own announcement and no other.
    KBGUI::Testing::TakeAnnouncements();
    Search();
    EXPECT_EQ(Dialog().m_nAlarmLogCount, 50);
    EXPECT_EQ(KBGUI::Testing::TakeAnnouncements(), QStringList{QStringLiteral("A total of 50 records.")});
    // 50 records at 20 a page make 3 pages, the last with 10 rows.
    EXPECT_EQ(Dialog().m_nAlarmPages, 3);
    EXPECT_EQ(Dialog().m_pAlarmLogModel->rowCount(), 20);
    Dialog().m_pPageComponent->OnPageEnd();
    ASSERT_EQ(Dialog().m_pAlarmLogModel->rowCount(), 10);
    // Row numbers run on across pages: two full pages of 20 come first, so the last page starts at
    // 41.
    EXPECT_EQ(Cell(0, 0), QStringLiteral("41"));
    // Only device 3.
    ChooseOnlyDevice(3);
    Search();
    EXPECT_EQ(Dialog().m_nAlarmLogCount, 5);
    // Every group: the channel event too.
    Dialog().m_pClientDevNameCombo->OnChecked(0, true);
    // The group bits are widened as well as the devices; with bit 28 alone the type 1 row would
    // still be left out and the total would be 50.
    Dialog().m_pDecrInfoCombo->SetDecrTypeState(kAllGroups);
    Search();
    EXPECT_EQ(Dialog().m_nAlarmLogCount, 51);
}

TEST_F(AlarmLogPage, APageWithMoreRowsThanTheCountRaisesTheTotal) {
    QString rows;
    for (int i = 0; i < 45; ++i) rows += Row(i, 2, 1, 0);
    Seed(rows);
    ChooseAlarmLog();
    ChoosePerPage(0);
    Search();
    // Puts a total in place that is too small for the store, as if rows had been added since the
    // count was taken.
    Dialog().m_nAlarmLogCount = 10;
    // Pages count from 1 here. Page 3 brings 5 rows after two pages of 20, which proves at least
    // 40 + 5 = 45 records, so the total, the page count and the page bar must all rise to that.
    Dialog().ShowAlarmlogList(3);
    EXPECT_EQ(Dialog().m_nAlarmLogCount, 45);
    EXPECT_EQ(Dialog().m_nAlarmPages, 3);
    EXPECT_EQ(Dialog().m_pPageComponent->GetCount(), 45);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("41"));
}

TEST_F(AlarmLogPage, TheKeywordIsMatchedLiterally) {
    Seed(Row(1, 2, 1, 0, 1, QStringLiteral("it's 50%_off")) +
         Row(2, 2, 1, 0, 1, QStringLiteral("its 50xyoff")) +
         Row(3, 2, 1, 0, 1, QStringLiteral("it's 50%Xoff")));
    ChooseAlarmLog();
    const struct {
        const char* keyword;
        int count;
    } cases[] = {{"it's 50%_off", 1}, {"50%", 2}, {"_", 1}, {"'", 2}, {"off", 3}};
    for (const auto& c : cases) {
        Dialog().ui.m_EditKeyword->setText(QLatin1String(c.keyword));
        Search();
        EXPECT_EQ(Dialog().m_nAlarmLogCount, c.count) << c.keyword;
    }
}

TEST_F(AlarmLogPage, NoDeviceChosenQueriesNothingAndNoRecordSaysSo) {
    Dialog().ui.m_cmLogType->setCurrentIndex(2);
    Search();
    EXPECT_EQ(Dialog().m_pPageComponent->GetCount(), 0);
    // The silence shows that no query ran: the store is empty, so a search that reached it would
    // have raised the notice that the second search does.
    EXPECT_TRUE(Notifications().isEmpty());
    Dialog().m_pClientDevNameCombo->OnChecked(0, true);
    Search();
    EXPECT_EQ(Notifications(), QStringList{QStringLiteral("No matching records!")});
}

// The device filter is filled as the alarm log first shows, not with the
// page: a site's many devices cost its start nothing. Each later showing
// leaves it as a fill does (the same devices, none chosen) without reading
// them again.
TEST_F(AlarmLogPage, TheDeviceFilterIsFilledAsTheAlarmLogFirstShowsAndEachShowingChoosesNone) {
    QDevNameComboBox* devices = Dialog().m_pClientDevNameCombo;
    ASSERT_EQ(devices->m_vecAllDev.size(), 1u) << "the All entry alone";
    Dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog()));
    EXPECT_EQ(devices->lineEdit()->text(), QStringLiteral("None"));

    Dialog().ui.m_cmLogType->setCurrentIndex(2);
    std::vector<long long> ids;
    for (const auto& entry : devices->m_vecAllDev) ids.push_back(entry.nDevId);
    ASSERT_EQ(ids.size(), 6u) << "All and five devices (not the alarm host)";
    // The All entry comes first and has the id -1, which no device has.
    EXPECT_EQ(ids.front(), -1);
    EXPECT_EQ(devices->count(), 6);

    // Leaves a choice behind, so that the next showing has something to clear.
    ChooseOnlyDevice(2);
    ASSERT_EQ(devices->m_vecSelectDev.size(), 1u);
    // Away to another log and back, which makes the alarm log show a second time.
    Dialog().ui.m_cmLogType->setCurrentIndex(0);
    Dialog().ui.m_cmLogType->setCurrentIndex(2);
    std::vector<long long> again;
    for (const auto& entry : devices->m_vecAllDev) again.push_back(entry.nDevId);
    EXPECT_EQ(again, ids);
    EXPECT_EQ(devices->count(), 6);
    // The choice is kept in several places: the chosen entries, their number, the text of the box
    // and the check of each row. All are looked at, since one left behind would show a choice the
    // query does not use.
    EXPECT_TRUE(devices->m_vecSelectDev.empty());
    EXPECT_EQ(devices->m_nSelectCount, 0);
    EXPECT_EQ(devices->lineEdit()->text(), QStringLiteral("None"));
    for (int row = 0; row < devices->count(); ++row) EXPECT_FALSE(devices->IsRowChecked(row)) << row;
}

TEST_F(AlarmLogPage, PictureButtonsByType) {
    // Most cases stand at the edges of the ranges: 99 is out while 100 and 199 are in, 4500 is in
    // but 4501 is not, and 5199 is in while 5200 is out. 118 is an exception within the first
    // range.
    const struct {
        int type;
        bool picture;
    } cases[] = {{118, false}, {100, true},  {199, true}, {300, true},   {4500, true},
                 {5000, true}, {5199, true}, {99, false}, {4501, false}, {5200, false}};
    for (const auto& c : cases) EXPECT_EQ(QLogSearchMainDlg::HasPictureButton(c.type), c.picture) << c.type;
}

TEST_F(AlarmLogPage, RowsGetTheirButtonsByTypeAndDisappearancesNone) {
    // Catalogue types: 118 (a call unlock, no picture), 101 and 302 (pictures),
    // 2 (an alarm input), and a disappearance.
    Seed(Row(1, 118, 2, 0) + Row(2, 101, 2, 0) + Row(3, 302, 1, 0) + Row(4, 2, 1, 0) + Row(5, 2, 1, 0, 2));
    ChooseAlarmLog();
    Dialog().m_pDecrInfoCombo->SetDecrTypeState(kAllGroups);
    Search();
    ASSERT_EQ(Dialog().m_pAlarmLogModel->rowCount(), 5);
    int disappearances = 0;
    for (int row = 0; row < 5; ++row) {
        // Column 0 carries the record's key under Qt::UserRole. Sorting moves rows, so the key and
        // not the row number leads to the record in m_mapAlarmLog.
        const int key = Dialog().m_pAlarmLogProxy->index(row, 0).data(Qt::UserRole).toInt();
        const Quelt::ADSAlarmInfo info = Dialog().m_mapAlarmLog.value(key);
        if (info.nEventType == 2) {
            ++disappearances;
            // A disappearance has no button widget at all in the cell, not just an empty or
            // disabled one.
            EXPECT_EQ(Buttons(row), nullptr);
            continue;
        }
        ASSERT_NE(Button(row, "btnRecord"), nullptr) << info.nAlarmType;
        EXPECT_EQ(Button(row, "btnPic") != nullptr, info.nAlarmType == 101 || info.nAlarmType == 302)
            << info.nAlarmType;
        // They show pictures only: a reader speaks what they open.
        EXPECT_EQ(Button(row, "btnRecord")->accessibleName(), QStringLiteral("Alarm Record"));
        if (QPushButton* picture = Button(row, "btnPic")) {
            EXPECT_EQ(picture->accessibleName(), QStringLiteral("Alarm Picture"));
        }
    }
    // Makes sure the branch above was taken once; without this, a search that lost the event type
    // would skip the check for missing buttons unnoticed.
    EXPECT_EQ(disappearances, 1);
}

TEST_F(AlarmLogPage, TextsOfCodes) {
    QLogSearchMainDlg& d = Dialog();
    // For 183 the extra text is split at the dollar signs into text, value and unit, where 0 is
    // Celsius, 1 Fahrenheit and 2 Kelvin. So a$36.5$1$x reads a;Temperature:36.5°F. An empty text
    // drops its semicolon too, and a value of 0 leaves the reading blank.
    const struct {
        int type;
        const char* extra;
        int clothes;
        const char* remark;
    } remarks[] = {
        {183, "a$36.5$0$x", 0, "a;Temperature:36.5\u00b0C"},
        {183, "$36.5$0$x", 0, "Temperature:36.5\u00b0C"},
        {183, "a$36.5$1$x", 0, "a;Temperature:36.5\u00b0F"},
        {183, "a$36.5$2$x", 0, "a;Temperature:36.5K"},
        {183, "a$0$0$x", 0, "a;Temperature:"},
        {562, "$80", 0, "Car Speed:80"},
        {969, "1||0||1||5", 0, ""},
        {969, "1||0||1", 0, ""},
        {302, "human", 0, ""},
        {15, "card|1001|Alice", 0, "card;User ID:1001;Person Name:Alice"},
        {191, "3", 0, "Appears 3 times"},
        {42, "Main Power", 0, "current state: Main Power"},
        {42, "", 2, "WorkClothesDetect (Coverall Nonstandard)"},
        {42, "x", 7, "current state: x;"},
    };
    for (const auto& r : remarks) {
        QString expected = QString::fromUtf8(r.remark);
        // The colour's name comes from the dictionary, so this one expectation is built here from
        // code 5, the last field. With that field missing, as in 1||0||1, the remark is empty.
        if (r.type == 969 && QLatin1String(r.extra) == QLatin1String("1||0||1||5")) {
            DictionaryInfo colour;
            CDictionaryInfo().GetColorDictionaryByCode(5, colour);
            expected = QStringLiteral("NoHasMask;CookHat:Unknown;NoHasClothes;ClothesColor:") +
                       QString::fromStdString(colour.strName);
        }
        EXPECT_EQ(d.GetAlarmEventState(r.type, r.extra, r.clothes), expected) << r.type << " " << r.extra;
    }
    // Each state is a value of its own and not a set of flags: 3 is unknown, not 1 and 2 together.
    const struct {
        int state;
        const char* text;
    } states[] = {{1, "Pending"}, {2, "Handled"},    {4, "Suggestted"},
                  {8, "Ignore"},  {16, "Unhandled"}, {3, "Unknow"}};
    for (const auto& s : states) EXPECT_EQ(d.GetAlarmState(s.state), QLatin1String(s.text));
    const QString human = d.GetLogAlarmNameByType(302, "human", 0);
    EXPECT_TRUE(human.endsWith(QStringLiteral("/Human"))) << human.toStdString();
    // The suffix depends on the exact lower-case word: "Human" leaves the plain name of the type.
    EXPECT_EQ(d.GetLogAlarmNameByType(302, "Human", 0), QCommon::GetAlarmNameByType(302, 0));
    EXPECT_EQ(d.GetLogAlarmNameByType(826, "NumDetection$12", 0),
              QCommon::GetAlarmNameByType(826, 0) + "(12person)");
    // A further field after the number makes the count be left out, so NumDetection$12 gets
    // (12person) and NumDetection$12$x does not.
    EXPECT_EQ(d.GetLogAlarmNameByType(826, "NumDetection$12$x", 0), QCommon::GetAlarmNameByType(826, 0));
    // A null extra text is allowed here, and type 2005 still gets its own name.
    EXPECT_EQ(d.GetLogAlarmNameByType(2005, nullptr, 0),
              QStringLiteral("WorkClothesDetect Nonstandard Alarm"));
    EXPECT_EQ(d.GetAlarmEventType(1), QStringLiteral("Event Occur"));
    EXPECT_EQ(d.GetAlarmEventType(3), QString());
}

TEST_F(AlarmLogPage, HandlingRemarkFollowsTheState) {
    Seed(Row(1, 2, 1, 0, 1, QString(), QString(), 2, QStringLiteral("checked")) +
         Row(2, 2, 1, 0, 1, QString(), QString(), 16));
    ChooseAlarmLog();
    Search();
    ASSERT_EQ(Dialog().m_pAlarmLogModel->rowCount(), 2);
    QStringList remarks{Cell(0, 6), Cell(1, 6)};
    // Sorted because the order of the two rows is not what this case is about. Only the handled
    // row, which has a remark, gets brackets.
    remarks.sort();
    EXPECT_EQ(remarks, (QStringList{QStringLiteral("Handled(checked)"), QStringLiteral("Unhandled")}));
}

// The replay dialog of a click, read while it is open and then closed.
struct Replay {
    // Stays false when no replay came up, which tells that apart from a replay opened with empty
    // values.
    bool opened = false;
    QString camera;
    QString path;
    QDateTime time;
    QString name;
    QString shown;
};

using kbqttest::WhenShown;

// Null while no popup is open or the open one is not a menu.
QMenu* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
QAlarmEventPlayer* OpenReplay() {
    return qobject_cast<QAlarmEventPlayer*>(QApplication::activeModalWidget());
}

void CloseReplaySoon(Replay& replay) {
    // The lambda keeps a reference, so the Replay must outlive the click that follows. Everything
    // is copied out before reject, which closes the dialog and lets that click return.
    WhenShown(OpenReplay, [&replay](QAlarmEventPlayer* player) {
        replay.opened = true;
        replay.camera = player->CameraId();
        replay.path = player->FilePath();
        replay.time = player->AlarmTime();
        replay.name = player->Name();
        replay.shown = player->ShownText();
        player->reject();
    });
}

// Chooses the menu's entry as the user does: the entry made current, Return.
// A menu without it is closed, and the case fails.
void Choose(QMenu* menu, int entry) {
    if (entry >= menu->actions().size()) {
        ADD_FAILURE() << "the menu has no entry " << entry;
        // ADD_FAILURE does not stop the case; closing the menu is what lets the click that opened
        // it return.
        menu->close();
        return;
    }
    menu->setActiveAction(menu->actions().at(entry));
    QTest::keyClick(menu, Qt::Key_Return);
}

TEST_F(AlarmLogPage, RecordLinksAskForTheAlarmsCameraAndPlayWhatIsFound) {
    DCM::IRecordAccessComponent* records = DCM::GetRecordAccessComponent();
    const qint64 base = QDateTime(QDate::currentDate(), QTime(8, 0)).toSecsSinceEpoch();
    // Recordings are indexed in the device's time and alarms in the client's, so this offset is
    // taken off every recording time below.
    const int utc = QCommon::GetDeviceUTCTime(1);
    // Recordings of camera 1$1$0$1 around the alarm at 08:05 (device time).
    ASSERT_EQ(records->AddRecordIndex("1$1$0$1", base + 300 - utc - 20, base + 300 - utc + 40,
                                      "/rec/one.simrec", 2),
              0);
    ASSERT_EQ(records->AddRecordIndex("1$1$0$1", base + 300 - utc + 10, base + 300 - utc + 70,
                                      "/rec/two.simrec", 2),
              0);
    // A type-26 alarm of channel 3: only the device's all-channel recording.
    ASSERT_EQ(records->AddRecordIndex("1$1$0$-1", base + 600 - utc, base + 660 - utc, "/rec/all.simrec", 26),
              0);
    Seed(Row(5, 2, 1, 1) + Row(10, 26, 1, 3) + Row(20, 205, 1, 2) + Row(30, 13, 1, 2));
    ChooseAlarmLog();
    Dialog().m_pDecrInfoCombo->SetDecrTypeState(kAllGroups);
    Search();
    // Finds a row by alarm type, as each type is seeded once here. It gives -1 for a type not in
    // the list, for which Click then finds no button.
    auto rowOf = [this](int type) {
        for (int row = 0; row < Dialog().m_pAlarmLogModel->rowCount(); ++row) {
            const int key = Dialog().m_pAlarmLogProxy->index(row, 0).data(Qt::UserRole).toInt();
            if (Dialog().m_mapAlarmLog.value(key).nAlarmType == type) return row;
        }
        return -1;
    };

    // Two recordings: the menu lists both; the second plays with its own camera id and the alarm's time.
    ASSERT_GE(rowOf(2), 0);
    QStringList entries;
    Replay replay;
    WhenShown(OpenMenu, [&](QMenu* menu) {
        for (QAction* action : menu->actions()) entries << action->property("strFilePath").toString();
        // Set up before the entry is chosen: the choice opens the modal replay, and nothing after
        // Choose would run until that is closed.
        CloseReplaySoon(replay);
        Choose(menu, 1);
    });
    ASSERT_TRUE(Click(rowOf(2), "btnRecord"));
    EXPECT_EQ(entries, (QStringList{QStringLiteral("/rec/one.simrec"), QStringLiteral("/rec/two.simrec")}));
    EXPECT_TRUE(replay.opened);
    EXPECT_EQ(replay.path, QStringLiteral("/rec/two.simrec"));
    EXPECT_EQ(replay.camera, QStringLiteral("1$1$0$1"));
    // The alarm's own time, 08:05, and not the start of the recording, which is 10 seconds later.
    EXPECT_EQ(replay.time.toSecsSinceEpoch(), base + 300);

    // Type 26 without a recording of its channel asks again for every channel.
    WhenShown(OpenMenu, [&](QMenu* menu) {
        const QList<QAction*> actions = menu->actions();
        entries = actions.isEmpty() ? QStringList()
                                    : QStringList{actions.first()->property("strCameraId").toString()};
        menu->close();
    });
    ASSERT_TRUE(Click(rowOf(26), "btnRecord"));
    EXPECT_EQ(entries, QStringList{QStringLiteral("1$1$0$-1")});

    // No recording: the replay opens at once with the camera id of the type's rule, and no menu.
    const struct {
        int type;
        // Both alarms are of device 1, channel 2, yet neither asks for that channel: 205 asks for
        // channel 0, and 13 for the bare device id.
        const char* camera;
    } ids[] = {{205, "1$1$0$0"}, {13, "1"}};
    for (const auto& c : ids) {
        Replay none;
        CloseReplaySoon(none);
        ASSERT_TRUE(Click(rowOf(c.type), "btnRecord"));
        EXPECT_TRUE(none.opened) << c.type;
        EXPECT_EQ(none.camera, QLatin1String(c.camera));
        EXPECT_EQ(none.path, QString());
        EXPECT_EQ(none.name, QStringLiteral("Recorder-1"));
        EXPECT_EQ(none.shown, QStringLiteral("No record"));
    }
}

TEST_F(AlarmLogPage, PictureLinksChooseTheViewerAndSayWhenThePictureIsMissing) {
    const QString picture = m_folder.File(QStringLiteral("alarm.jpg"));
    QImage(64, 48, QImage::Format_RGB32).save(picture);
    // 326 (crowd gathering) goes to the face viewer, 302 to the alarm viewer.
    Seed(Row(1, 326, 1, 0, 1, QString(), picture) + Row(2, 302, 1, 0, 1, QString(), picture) +
         Row(3, 302, 1, 1, 1, QString(), picture) +
         Row(4, 303, 1, 0, 1, QString(), m_folder.File("missing.jpg")));
    ChooseAlarmLog();
    Dialog().m_pDecrInfoCombo->SetDecrTypeState(kAllGroups);
    Search();
    // Rows are gathered by type because sorting may move them, and 302 has two.
    std::map<int, std::vector<int>> rowsOf;
    for (int row = 0; row < Dialog().m_pAlarmLogModel->rowCount(); ++row) {
        const int key = Dialog().m_pAlarmLogProxy->index(row, 0).data(Qt::UserRole).toInt();
        rowsOf[Dialog().m_mapAlarmLog.value(key).nAlarmType].push_back(row);
    }
    ASSERT_EQ(rowsOf[326].size(), 1u);
    ASSERT_EQ(rowsOf[302].size(), 2u);
    ASSERT_EQ(rowsOf[303].size(), 1u);
    ASSERT_TRUE(Click(rowsOf[326][0], "btnPic"));
    ASSERT_NE(Dialog().m_pIvsFaceAtlasDlg, nullptr);
    EXPECT_EQ(Dialog().m_pIvsFaceAtlasDlg->LastPicturePath(), picture);
    EXPECT_EQ(Dialog().m_pIvsAlarmAtlasDlg, nullptr);
    ASSERT_TRUE(Click(rowsOf[302][0], "btnPic"));
    // A QPointer turns null when its object is deleted, so it can show that the first viewer is
    // gone. A plain pointer could not, and a new viewer might even get the same address.
    QPointer<QIvsAlarmAtlasDlg> first = Dialog().m_pIvsAlarmAtlasDlg;
    ASSERT_FALSE(first.isNull());
    ASSERT_TRUE(Click(rowsOf[302][1], "btnPic"));
    EXPECT_TRUE(first.isNull()) << "the second picture replaces the first viewer";
    ASSERT_NE(Dialog().m_pIvsAlarmAtlasDlg, nullptr);
    EXPECT_EQ(Dialog().m_pIvsAlarmAtlasDlg->Count(), 1);
    QIvsFaceAtlasDlg* face = Dialog().m_pIvsFaceAtlasDlg;
    // Drops earlier notices, so that the next check sees only the one about the missing picture.
    Notifications();
    ASSERT_TRUE(Click(rowsOf[303][0], "btnPic"));
    EXPECT_EQ(Notifications(), QStringList{QStringLiteral("Alarm event captrue is not found.")});
    EXPECT_EQ(Dialog().m_pIvsFaceAtlasDlg, face);
}

// By keys: the results are one Tab stop; Enter on an alarm row offers the
// links its buttons give a mouse, and each does what its button does.
TEST_F(AlarmLogPage, EnterOnARowOffersItsLinksAndTheTableIsOneTabStop) {
    const QString picture = m_folder.File(QStringLiteral("alarm.jpg"));
    QImage(64, 48, QImage::Format_RGB32).save(picture);
    Seed(Row(5, 2, 1, 1) + Row(6, 302, 1, 0, 1, QString(), picture));
    ChooseAlarmLog();
    Dialog().m_pDecrInfoCombo->SetDecrTypeState(kAllGroups);
    Search();
    ASSERT_EQ(Dialog().m_pAlarmLogModel->rowCount(), 2);
    // Key presses and focus need an active window; being on show is not enough.
    QApplication::setActiveWindow(&Dialog());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog()));
    QTableView* table = Dialog().m_pAlarmLogTable;
    table->setFocus(Qt::TabFocusReason);
    // Ctrl+Home makes the first row current, so the loop below begins there and goes down one row
    // each time.
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);

    // The rows' links, the first row's then the second's, each menu closed.
    QList<QStringList> offered;
    for (int row = 0; row < 2; ++row) {
        QStringList entries;
        WhenShown(OpenMenu, [&entries](QMenu* menu) {
            for (QAction* action : menu->actions()) entries << action->text();
            menu->close();
        });
        QTest::keyClick(table, Qt::Key_Return);
        offered << entries;
        QTest::keyClick(table, Qt::Key_Down);
    }
    const QStringList both{QStringLiteral("Alarm Picture"), QStringLiteral("Alarm Record")};
    const QStringList record{QStringLiteral("Alarm Record")};
    ASSERT_EQ(offered.size(), 2);
    // Either order of the two rows is accepted; what counts is that only the alarm with a picture
    // offers both links.
    EXPECT_TRUE((offered[0] == both && offered[1] == record) || (offered[0] == record && offered[1] == both))
        << offered[0].join(QLatin1Char(',')).toStdString() << " / "
        << offered[1].join(QLatin1Char(',')).toStdString();

    // The picture's entry opens the viewer its button opens.
    const int withPicture = offered[0] == both ? 0 : 1;
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    if (withPicture == 1) QTest::keyClick(table, Qt::Key_Down);
    // Where both links are offered, the picture comes first, so entry 0 is the picture's.
    WhenShown(OpenMenu, [](QMenu* menu) { Choose(menu, 0); });
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_NE(Dialog().m_pIvsAlarmAtlasDlg, nullptr);
    EXPECT_EQ(Dialog().m_pIvsAlarmAtlasDlg->LastPicturePath(), picture);

    // Tab leaves the table at once.
    table->setFocus(Qt::TabFocusReason);
    // One Tab must be enough: a table view by default uses Tab to go from cell to cell, which
    // would hold the focus through all the results.
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), table);
}

}  // namespace
