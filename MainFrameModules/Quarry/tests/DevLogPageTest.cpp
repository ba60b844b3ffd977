// The log kept on a device, read through the platform SDK stand-in: the
// batch protocol, the range check of each row (UTC rows included, across a
// daylight-saving change), the cleaning of the detail, the type filters, and
// the ways a search fails or is cut short.
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <cstdlib>
#include <ctime>

#include "KWDXModel/GroupTreeModel.h"
#include "QLogSearchCtrl/DevLogDeviceList.h"
#include "QLogSearchCtrl/QPageComponent.h"
#include "Groundwork/QListSortFilterProxyModel.h"
#include "Groundwork/QStyleTableView.h"
#include "QuarryTestSupport.h"

namespace {

using QuarryTest::PageTest;
using QuarryTest::WaitFor;

constexpr int64_t kRecorder = 1;
constexpr int64_t kTypeThree = 3;
constexpr int64_t kStalePassword = 5;

// Gives a row either a local time or, with time left empty, only a UTC time, from which the page
// has to work out the local one.
Quelt::LogDetail LogRow(const char* time, const char* detail = "detail", const char* utc = "") {
    Quelt::LogDetail row;
    row.strTime = time;
    row.strType = "LogIn";
    row.strUser = "admin";
    row.strDetail = detail;
    row.strUTCTime = utc;
    return row;
}

// The real module, except that chosen sends are refused.
class RefusingDevConfig final : public Quelt::IXSDKDevConfigEx {
public:
    // acceptFirst is the number of sends let through before refusal starts; 0 refuses the very
    // first one.
    explicit RefusingDevConfig(int acceptFirst) : m_nAccept(acceptFirst) {}
    int RegisterCallBack(Quelt::fQUELTCallBack fn, void* user) override {
        return Real()->RegisterCallBack(fn, user);
    }
    int RemoveCallBack(Quelt::fQUELTCallBack fn, void* user) override {
        return Real()->RemoveCallBack(fn, user);
    }
    // Refused sends are counted too. With acceptFirst 1 the first send is passed on, the second
    // returns -1, and sends ends at 2.
    int SendGetConfigEx(Quelt::DevConfigEx_Base* config) override {
        ++sends;
        if (m_nAccept-- > 0) return Real()->SendGetConfigEx(config);
        return -1;
    }
    int SendSetConfigEx(Quelt::DevConfigEx_Base* config) override { return Real()->SendSetConfigEx(config); }
    int SendOperatorEx(Quelt::DevConfigEx_Base* config) override { return Real()->SendOperatorEx(config); }
    int SetConfig(Quelt::DevConfigEx_Base* config) override { return Real()->SetConfig(config); }

    int sends = 0;

private:
    // Asks the SDK entity for its module and not theApp, whose pointer the test replaces with this
    // object.
    static Quelt::IXSDKDevConfigEx* Real() { return Quelt::GetQUELTEntity()->GetXSDKDevConfigEx(); }
    int m_nAccept;
};

class DevLogPage : public PageTest {
protected:
    // Runs even when an ASSERT has ended the test early, so held replies and an offline recorder
    // do not carry over into the next test. Both are undone before the base class tears down the
    // page.
    void TearDown() override {
        Quelt::Testing::ReleaseReplies();
        Quelt::Testing::SetOnline(kRecorder, true);
        PageTest::TearDown();
    }

    // Chooses the device in the tree, switches to device logs, sets the
    // range and the log type, and searches.
    void Search(int64_t device, const QDateTime& start, const QDateTime& end, int logType = 0) {
        QLogSearchMainDlg& dlg = Dialog();
        // The device comes first, then the tab, then the range and type, so that the filters are
        // set with the device log page already showing. A failed ASSERT leaves only this helper,
        // and the test continues.
        QStandardItem* item = dlg.m_pGroupTreeModel->GetItem(KWDXModel::NODE_DEVICE, device);
        ASSERT_NE(item, nullptr);
        emit dlg.ui.wgtDevice->SignalClicked(item->index(), 1);
        emit dlg.ui.TabList->SignalClickedItem(1);
        ASSERT_EQ(dlg.m_nSearchKind, 1);
        dlg.ui.dateTimesDev->SetSelDate(start, end);
        dlg.m_pCmbDevLogType->setCurrentIndex(logType);
        dlg.ui.m_pushBtnSearch->click();
    }
    // The search button is disabled while a query runs, so its return marks the end, whether by
    // success or failure. It is also true at once if no query was started.
    bool Finished() {
        return WaitFor([this] { return Dialog().ui.m_pushBtnSearch->isEnabled(); });
    }
    QString Cell(int row, int column) {
        return Dialog().m_pDevLogProxy->index(row, column).data().toString();
    }
    static QDateTime Today(int h, int m, int s) { return QDateTime(QDate::currentDate(), QTime(h, m, s)); }
    // The same format is used for the rows' times and for the start and end the device is asked
    // for, so the texts can be compared directly.
    static QString Text(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }
};

TEST_F(DevLogPage, BatchesOfHundredThirtyAndNoneEndTheSearch) {
    std::vector<Quelt::LogDetail> rows;
    // One row per second from 01:00:00 to 01:02:09, all inside the day searched, so the range
    // check drops none of them.
    for (int i = 0; i < 130; ++i) {
        const QByteArray time = Text(Today(1, 0, 0).addSecs(i)).toLatin1();
        rows.push_back(LogRow(time.constData()));
    }
    ASSERT_TRUE(Quelt::Testing::ScriptLogSearch(kRecorder, rows));
    Search(kRecorder, Today(0, 0, 0), Today(23, 59, 59));
    // Checked straight after the click: the replies come later, and without this check Finished()
    // could pass on a search that never began.
    EXPECT_FALSE(Dialog().ui.m_pushBtnSearch->isEnabled());
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Dialog().m_mapDevLog.size(), 130);
    ASSERT_NE(Dialog().m_pDevLogRequest, nullptr);
    EXPECT_EQ(Dialog().m_pDevLogRequest->nSearchState, 2) << "the end request was sent";
    EXPECT_TRUE(Dialog().ui.m_pushBtnExport->isEnabled());
    EXPECT_EQ(Dialog().m_pPageComponent->GetCount(), 130);
    // A device log page holds 100 rows, so 130 rows make one full page and one of 30.
    EXPECT_EQ(Dialog().m_nDevPages, 2);
    EXPECT_EQ(Dialog().m_pDevLogModel->rowCount(), 100);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(99, 0), QStringLiteral("100"));
    EXPECT_TRUE(Notifications().isEmpty());
    Dialog().m_pPageComponent->OnNext();
    EXPECT_EQ(Dialog().m_pDevLogModel->rowCount(), 30);
    // Numbers continue over the pages, so the second page opens at 101 and not at 1.
    EXPECT_EQ(Cell(0, 0), QStringLiteral("101"));
}

TEST_F(DevLogPage, RowsOutsideTheRangeAreDroppedAndTheNumbersStayGapless) {
    const QDateTime start = Today(10, 0, 0);
    const QDateTime end = Today(11, 0, 0);
    // Two rows lie on the limits and two lie one second outside. Both limits belong to the range,
    // so 10:00:00 and 11:00:00 stay while 09:59:59 and 11:00:01 go.
    const QByteArray before = Text(start.addSecs(-1)).toLatin1();
    const QByteArray first = Text(start).toLatin1();
    const QByteArray last = Text(end).toLatin1();
    const QByteArray after = Text(end.addSecs(1)).toLatin1();
    // Kept and dropped rows alternate, so a number given out before the range check would leave a
    // gap between the two that stay.
    ASSERT_TRUE(
        Quelt::Testing::ScriptLogSearch(kRecorder, {LogRow(before.constData()), LogRow(first.constData()),
                                                    LogRow(after.constData()), LogRow(last.constData())}));
    Search(kRecorder, start, end);
    ASSERT_TRUE(Finished());
    // Asserted before the map is indexed, so that entries 0 and 1 are known to be there.
    ASSERT_EQ(Dialog().m_mapDevLog.size(), 2);
    EXPECT_EQ(QString::fromLatin1(Dialog().m_mapDevLog[0].strTime.c_str()), QString::fromLatin1(first));
    EXPECT_EQ(QString::fromLatin1(Dialog().m_mapDevLog[1].strTime.c_str()), QString::fromLatin1(last));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("2"));
}

TEST_F(DevLogPage, UtcRowsTakeTheLocalTimeOfTheirOwnDateAcrossTheSpringChange) {
    const char* previous = std::getenv("TZ");
    // Copied, because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    const std::string kept = previous ? previous : "";
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library read the new TZ before times are converted.
    tzset();
    // 31 March 2024: 02:00 CET becomes 03:00 CEST.
    ASSERT_TRUE(Quelt::Testing::ScriptLogSearch(
        kRecorder, {LogRow("", "a", "2024-03-30 22:59:59"), LogRow("", "b", "2024-03-30 23:00:00"),
                    LogRow("", "c", "2024-03-31 00:59:59"), LogRow("", "d", "2024-03-31 01:00:00"),
                    LogRow("", "e", "2024-03-31 21:59:59"), LogRow("", "f", "2024-03-31 22:00:00")}));
    // The day has only 23 hours in this zone. Row "a" becomes 23:59:59 on the 30th and row "f"
    // 00:00:00 on 1 April, so both fall out. Rows "b" and "c" get one hour added, "d" and "e" two;
    // a single offset for all would misplace some of them.
    Search(kRecorder, QDateTime(QDate(2024, 3, 31), QTime(0, 0)),
           QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)));
    // Kept in a variable and asserted only after the time zone is put back, since a failed ASSERT
    // returns at once.
    const bool finished = Finished();
    QStringList times;
    for (const Quelt::LogDetail& row : Dialog().m_mapDevLog)
        times << QString::fromLatin1(row.strTime.c_str());
    // A variable that was not set before is removed again and not left behind with an empty value.
    if (previous)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    ASSERT_TRUE(finished);
    EXPECT_EQ(times,
              (QStringList{QStringLiteral("2024-03-31 00:00:00"), QStringLiteral("2024-03-31 01:59:59"),
                           QStringLiteral("2024-03-31 03:00:00"), QStringLiteral("2024-03-31 23:59:59")}));
}

TEST_F(DevLogPage, DetailsLoseLineBreaksBracesAndQuotes) {
    const QByteArray time = Text(Today(12, 0, 0)).toLatin1();
    // The detail mixes real control characters with written escapes. The written \n, the carriage
    // return and the real line feed each become a space, \/ becomes a plain slash, and the braces
    // and double quotes go; colons and commas stay.
    ASSERT_TRUE(Quelt::Testing::ScriptLogSearch(
        kRecorder, {LogRow(time.constData(), "{\"user\":\"a\\nb\",\r\"path\":\"c:\\/d\"}\nend")}));
    Search(kRecorder, Today(0, 0, 0), Today(23, 59, 59));
    ASSERT_TRUE(Finished());
    ASSERT_EQ(Dialog().m_mapDevLog.size(), 1);
    EXPECT_EQ(QString::fromUtf8(Dialog().m_mapDevLog[0].strDetail.c_str()),
              QStringLiteral("user:a b, path:c:/d end"));
    // The table shows the cleaned text as stored.
    EXPECT_EQ(Cell(0, 4), QStringLiteral("user:a b, path:c:/d end"));
}

TEST_F(DevLogPage, TheTypeFilterFollowsTheDeviceType) {
    // Index 0 and the out-of-range index 10 both give an empty filter. Index 6 is where the device
    // types differ: the recorder needs each account action spelled out, device 3 takes the one
    // word.
    const struct {
        int64_t device;
        int index;
        const char* filter;
    } cases[] = {
        {kRecorder, 0, ""},
        {kRecorder, 3, "Storage"},
        {kRecorder, 5, "Data"},
        {kRecorder, 6,
         "Account,LogIn,LogOut,AddUser,DeleteUser,ModifyUser,AddGroup,DeleteGroup,ModifyGroup,Account."
         "ModifyPwd,"
         "Account.LockUser,Account.ModifyContact,Account.PwdReset,Account.DevInit"},
        {kTypeThree, 1, "System"},
        {kTypeThree, 6, "Account"},
        {kRecorder, 10, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(Dialog().GetDevSearchType(c.index, c.device).c_str()), c.filter) << c.index;
    Search(kTypeThree, Today(0, 0, 0), Today(23, 59, 59), 4);
    ASSERT_TRUE(Finished());
    Quelt::Testing::LogSearchView asked;
    ASSERT_TRUE(Quelt::Testing::LastLogSearch(kTypeThree, asked));
    EXPECT_EQ(asked.logType, "Event");
    EXPECT_EQ(asked.startTime, Text(Today(0, 0, 0)).toStdString());
    EXPECT_EQ(asked.endTime, Text(Today(23, 59, 59)).toStdString());
}

TEST_F(DevLogPage, AWrongPasswordIsReportedOnce) {
    Search(kStalePassword, Today(0, 0, 0), Today(23, 59, 59));
    ASSERT_TRUE(Finished());
    // The exact list shows that the refused login brings one message, with no general search
    // failure added to it.
    EXPECT_EQ(Notifications(), QStringList{QStringLiteral("Unauthorized!")});
    EXPECT_TRUE(Dialog().m_mapDevLog.isEmpty());
}

TEST_F(DevLogPage, AFailureAfterRowsIsReportedAndTheRowsStay) {
    std::vector<Quelt::LogDetail> rows;
    for (int i = 0; i < 150; ++i) {
        const QByteArray time = Text(Today(2, 0, 0).addSecs(i)).toLatin1();
        rows.push_back(LogRow(time.constData()));
    }
    ASSERT_TRUE(Quelt::Testing::ScriptLogSearch(kRecorder, rows));
    Quelt::Testing::LogSearchView before;
    // The search count from before serves as a baseline, so a search made earlier is not mistaken
    // for this one.
    Quelt::Testing::LastLogSearch(kRecorder, before);
    // Must come before the search. Otherwise the second batch could be fetched before the device
    // is taken offline, and nothing would fail.
    Quelt::Testing::HoldReplies();
    Search(kRecorder, Today(0, 0, 0), Today(23, 59, 59));
    Quelt::Testing::LogSearchView asked;
    // Waits until the device has taken the search. Going offline sooner would fail the first
    // request, and no rows would arrive.
    ASSERT_TRUE(WaitFor([&] {
        Quelt::Testing::LastLogSearch(kRecorder, asked);
        return asked.searches > before.searches;
    }));
    // The first batch is answered; the device then drops off the network.
    Quelt::Testing::SetOnline(kRecorder, false);
    Quelt::Testing::ReleaseReplies();
    // The first batch of 100 arrives although the device is already offline; the request for the
    // other 50 is the one that fails.
    ASSERT_TRUE(WaitFor([this] { return Dialog().m_mapDevLog.size() == 100; }));
    ASSERT_TRUE(Finished());
    EXPECT_EQ(Notifications(), QStringList{QStringLiteral("Search device log is fail!")});
    EXPECT_EQ(Dialog().m_mapDevLog.size(), 100);
    EXPECT_EQ(Dialog().m_pPageComponent->GetCount(), 100);
    EXPECT_TRUE(Dialog().ui.m_pushBtnExport->isEnabled());
}

TEST_F(DevLogPage, ARefusedSendEndsTheQuery) {
    // With 0 the opening request is refused and no rows arrive. With 1 the first batch of 100
    // comes in and the request for the next 20 is refused.
    for (int accepted : {0, 1}) {
        std::vector<Quelt::LogDetail> rows;
        for (int i = 0; i < 120; ++i) {
            const QByteArray time = Text(Today(3, 0, 0).addSecs(i)).toLatin1();
            rows.push_back(LogRow(time.constData()));
        }
        ASSERT_TRUE(Quelt::Testing::ScriptLogSearch(kRecorder, rows));
        RefusingDevConfig refusing(accepted);
        theApp.pXSDKDevConfigEx = static_cast<Quelt::IXSDKDevConfigEx*>(&refusing);
        Search(kRecorder, Today(0, 0, 0), Today(23, 59, 59));
        ASSERT_TRUE(Finished()) << accepted;
        // The refused send is the last one: the page neither tries again nor sends an end request
        // after it.
        EXPECT_EQ(refusing.sends, accepted + 1);
        EXPECT_EQ(Notifications(), QStringList{QStringLiteral("Search device log is fail!")}) << accepted;
        EXPECT_EQ(Dialog().m_mapDevLog.size(), accepted ? 100 : 0);
        EXPECT_TRUE(Dialog().ui.m_pushBtnExport->isEnabled());
        // The dialog has to go before refusing leaves scope, as theApp still points to that local
        // object. FillTheApp then sets up the application's pointers again for the next round.
        m_dialog.reset();
        QuarryTest::FillTheApp();
    }
}

TEST_F(DevLogPage, NoDeviceChosenSendsNothingAndADeviceWithoutALogSaysSo) {
    Quelt::Testing::LogSearchView before;
    Quelt::Testing::LastLogSearch(kRecorder, before);
    emit Dialog().ui.TabList->SignalClickedItem(1);
    // With no device chosen the click starts nothing, so the button never becomes disabled.
    Dialog().ui.m_pushBtnSearch->click();
    EXPECT_TRUE(Dialog().ui.m_pushBtnSearch->isEnabled());
    KBGUI::Testing::QueueMessageBoxAnswers({0x4000});
    // Device 6 has no log. The answer is queued beforehand and the box is read without waiting, so
    // the page says so during the click itself.
    Search(6, Today(0, 0, 0), Today(23, 59, 59));
    const auto boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0).text, QStringLiteral("No matching records!"));
    Quelt::Testing::LogSearchView after;
    Quelt::Testing::LastLogSearch(kRecorder, after);
    EXPECT_EQ(after.searches, before.searches);
}

TEST_F(DevLogPage, TheDeviceListAdmitsValidDevicesAndTheTreeChoosesAChannelsDevice) {
    QLogSearchMainDlg& dlg = Dialog();
    // Channel 1002 belongs to device 1, so choosing it in the tree must select the recorder.
    QStandardItem* channel = dlg.m_pGroupTreeModel->GetItem(KWDXModel::NODE_CHANNEL, 1002);
    ASSERT_NE(channel, nullptr);
    emit dlg.ui.wgtDevice->SignalClicked(channel->index(), 2);
    EXPECT_EQ(dlg.m_nSelDevId, -1) << "a right click chooses nothing";
    emit dlg.ui.wgtDevice->SignalClicked(channel->index(), 1);
    EXPECT_EQ(dlg.m_nSelDevId, kRecorder);
    emit dlg.ui.TabList->SignalClickedItem(1);
    EXPECT_EQ(dlg.m_pDeviceDevNameCombo->count(), 6);
    // The device list stays hidden but is still filled and follows the tree's choice.
    EXPECT_TRUE(dlg.m_pDeviceDevNameCombo->isHidden());
    EXPECT_EQ(dlg.m_pDeviceDevNameCombo->currentText(), QStringLiteral("Recorder-1"));
}

// The device list's ids, in its order.
QList<qint64> ListedDevices(QComboBox* devices) {
    QList<qint64> ids;
    for (int row = 0; row < devices->count(); ++row) ids << devices->itemData(row).toLongLong();
    return ids;
}

// A device log's rows stay through a visit to the client logs; the device
// list holds the devices that pass the device test in the device manager's
// order and follows a device that leaves the site.
TEST_F(DevLogPage, TheSwitchKeepsTheRowsAndTheListFollowsTheDevices) {
    std::vector<Quelt::LogDetail> rows;
    for (int i = 0; i < 30; ++i) {
        const QByteArray time = Text(Today(2, 0, 0).addSecs(i)).toLatin1();
        // The detail holds the row's index, so any lost, repeated or reordered row changes the
        // text compared later.
        rows.push_back(LogRow(time.constData(), QByteArray::number(i).constData()));
    }
    ASSERT_TRUE(Quelt::Testing::ScriptLogSearch(kRecorder, rows));
    // Device 4 fails the device test from here on, which is why the list below goes from 3 to 5.
    KWDXLogic::Testing::SetDeviceTest(4, false);
    Search(kRecorder, Today(0, 0, 0), Today(23, 59, 59));
    ASSERT_TRUE(Finished());
    QLogSearchMainDlg& dlg = Dialog();
    // Joins number, time and detail of each shown row in display order, so one comparison covers
    // content and order.
    const auto shown = [this] {
        QStringList texts;
        for (int row = 0; row < Dialog().m_pDevLogProxy->rowCount(); ++row)
            texts << Cell(row, 0) + QLatin1Char(' ') + Cell(row, 1) + QLatin1Char(' ') + Cell(row, 4);
        return texts;
    };
    const QStringList before = shown();
    ASSERT_EQ(before.size(), 30);
    EXPECT_EQ(ListedDevices(dlg.m_pDeviceDevNameCombo), QList<qint64>({1, 2, 3, 5, 6}));
    emit dlg.ui.TabList->SignalClickedItem(0);
    EXPECT_TRUE(dlg.m_pDevLogTable->isHidden());
    emit dlg.ui.TabList->SignalClickedItem(1);
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(dlg.m_pPageComponent->GetCount(), 30);
    EXPECT_EQ(dlg.m_pDeviceDevNameCombo->currentData().toLongLong(), kRecorder);

    // The device manager's event reaches the page through a queued call.
    QSignalSpy changed(&dlg, &QLogSearchMainDlg::sgnDevChangedResponse);
    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(2));
    ASSERT_TRUE(WaitFor([&] { return changed.count() >= 1; }));
    // The spy may see the signal before the page's queued slot has run, so the waiting calls are
    // delivered here by hand.
    QCoreApplication::sendPostedEvents(&dlg, QEvent::MetaCall);
    // Leaves the device logs and returns, to check the list as it stands when the page is shown
    // again. Removing device 2 must change neither the chosen recorder nor its rows.
    emit dlg.ui.TabList->SignalClickedItem(0);
    emit dlg.ui.TabList->SignalClickedItem(1);
    EXPECT_EQ(ListedDevices(dlg.m_pDeviceDevNameCombo), QList<qint64>({1, 3, 5, 6}));
    EXPECT_EQ(dlg.m_pDeviceDevNameCombo->currentText(), QStringLiteral("Recorder-1"));
    EXPECT_EQ(shown(), before);
}

// Replies of the SDK arrive on its thread and the device manager's events on
// its own: both reach the page through queued calls.
TEST_F(DevLogPage, CallbacksFromTheSdkAndLogicThreadsReachThePage) {
    QLogSearchMainDlg& dlg = Dialog();
    auto unauthorized = std::make_shared<Quelt::DevGetConfigExMsg>();
    unauthorized->messageId = Quelt::DEV_SET_CONFIG_EX_MSG;
    unauthorized->result = Quelt::QUELT_ERR_UNAUTHORIZED;
    Quelt::Testing::InjectMessage(Quelt::Testing::Module::DevConfigEx, unauthorized);
    // Taking the notifications empties their queue, so each poll adds its catch to this list;
    // otherwise the message would be lost between polls.
    QStringList raised;
    ASSERT_TRUE(WaitFor([&raised] {
        for (const auto& n : KBGUI::Testing::TakeNotifications()) raised << n.text;
        return !raised.isEmpty();
    }));
    EXPECT_EQ(raised, QStringList{QStringLiteral("Unauthorized!")});

    dlg.ui.m_cmLogType->setCurrentIndex(2);  // the alarm log's filter is filled as it shows
    ASSERT_EQ(dlg.m_pClientDevNameCombo->m_vecAllDev.size(), 6u)
        << "All and five devices (not the alarm host)";
    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(2));
    // The event comes from another thread, so the shorter list has to be waited for: "All" and
    // four devices remain.
    ASSERT_TRUE(WaitFor([&] { return dlg.m_pClientDevNameCombo->m_vecAllDev.size() == 5u; }));
    for (const auto& entry : dlg.m_pClientDevNameCombo->m_vecAllDev) EXPECT_NE(entry.nDevId, 2);
}

}  // namespace

// The device manager lists the ids ascending: the device list searches them
// in place, and indexes them once a device is appended out of that order (a
// device chosen in the tree that the list did not admit). Each row is found
// before and after; an id already listed, the last one included, is not
// appended again.
TEST_F(DevLogPage, TheDeviceListFindsEachRowBeforeAndAfterAnIdOutOfOrder) {
    DevLogDeviceList list;
    list.Refresh(KWDXLogic::GetDeviceManager());
    const int listed = list.rowCount();
    // Enough rows for a first, a middle and a last one, so the search in place is tried at both
    // ends and between them.
    ASSERT_GE(listed, 3);
    const auto idAt = [&](int row) { return list.index(row).data(Qt::UserRole).toLongLong(); };
    for (int row = 0; row < listed; ++row) EXPECT_EQ(list.RowOf(idAt(row)), row) << row;
    // An id just past the last is not in the list, and RowOf answers -1.
    EXPECT_EQ(list.RowOf(idAt(listed - 1) + 1), -1);

    list.Append(idAt(listed - 1));
    EXPECT_EQ(list.rowCount(), listed) << "the last id is listed already";
    // Larger than the ids listed, so the list is still ascending after this append and can still
    // be searched in place.
    const qint64 high = idAt(listed - 1) + 1000;
    list.Append(high);
    EXPECT_EQ(list.RowOf(high), listed);
    // Smaller than the first id, so appending it breaks the ascending order. It still goes to the
    // end, at row listed + 1, and is not sorted in.
    const qint64 low = idAt(0) - 1;
    list.Append(low);
    ASSERT_EQ(list.rowCount(), listed + 2);
    EXPECT_EQ(list.RowOf(low), listed + 1);
    EXPECT_EQ(list.RowOf(high), listed);
    // The original rows must be found at their old places now that the order no longer holds.
    for (int row = 0; row < listed; ++row) EXPECT_EQ(list.RowOf(idAt(row)), row) << row;
    // Appended once the ids are indexed.
    list.Append(low - 1);
    EXPECT_EQ(list.RowOf(low - 1), listed + 2);
    // Already listed, though not as the last id, so the count stays at the three ids added: high,
    // low and low - 1.
    list.Append(low);
    EXPECT_EQ(list.rowCount(), listed + 3);
}
