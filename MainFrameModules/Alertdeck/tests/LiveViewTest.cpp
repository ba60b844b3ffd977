// The alarm-linked live view: bindings reopened once after the first show and
// kept across pages (Python's json reads the store's file), the split, the
// event bars and their confirmation, the record folder, local recording
// against DCM's simulated streams (client log rows read by sqlite3), and
// device removal and online state; the channel tree popup (clicks, the
// double-click rules, drops and their refusals), door bindings, the event
// time offset against Python's zoneinfo, the stream-type menu, zoom and
// capture.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QBrush>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <thread>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/QAlarmEventMainWnd.h"
#include "AlarmCenter/QRealPaly/DeviceTree.h"
#include "AlarmCenter/QRealPaly/QRealPlayEventInfo.h"
#include "AlertdeckFixture.h"
#include "Bellwork/CFloatDialog.h"
#include "Bellwork/Testing.h"
#include "DCM/Testing.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/QPicAccessCtrl.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/Testing.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXModel/ACSUserDataManager.h"
#include "KWDXModel/GroupTreeModel.h"
#include "KWDXModel/Testing.h"
#include "Keystone/Testing.h"
#include "TestHost.h"
#include "kbqttest/DeviceReports.h"
#include "kbqttest/Keys.h"

namespace {

using AlertdeckTest::Event;
using AlertdeckTest::WaitFor;
using Bindings = std::vector<KWDXModel::tagAlarmCenterWndInfo>;

KWDXModel::ACSUserDataManager* UserStore() { return KWDXModel::ACSUserDataManager::GetInstance(); }

class LiveView : public Alertdeck::QRealPlayEventInfo {
public:
    using QRealPlayEventInfo::m_mapWndEvent;
    using QRealPlayEventInfo::m_recordInfo;
    QWidget* Bar(int wnd) const { return m_pPlayCtrl->GetExtraMessageInfoWidget(wnd); }
    QString BarName(int wnd) const { return m_mapWndEventInfo.value(wnd).nameLabel->text(); }
    QString BarTime(int wnd) const { return m_mapWndEventInfo.value(wnd).timeLabel->text(); }
    void PressHandle(int wnd) { m_mapWndEventInfo.value(wnd).handleButton->click(); }
    void Record(int wnd) { OnBtnClick(wnd, 0, nullptr); }
    std::string Camera(int wnd) const {
        Play_Wnd_Info info;
        m_pPlayCtrl->GetWndInfo(wnd, info);
        return info.cameraId;
    }
    int StreamType(int wnd) const {
        Play_Wnd_Info info;
        m_pPlayCtrl->GetWndInfo(wnd, info);
        return info.streamType;
    }
    bool Recording(int wnd) const {
        Play_Wnd_Info info;
        m_pPlayCtrl->GetWndInfo(wnd, info);
        return info.localRecording != 0;
    }
    std::mutex& RecordMutex() { return m_recordMutex; }
    int Handles(int wnd) {
        std::lock_guard<std::mutex> lock(m_recordMutex);
        return m_recordInfo[wnd].streamHandle + m_recordInfo[wnd].recordHandle;
    }
    Play_Wnd_Info Info(int wnd) const {
        Play_Wnd_Info info;
        m_pPlayCtrl->GetWndInfo(wnd, info);
        return info;
    }
    // The popup's panel (null before the first window click).
    Bellkit::CFloatDialog* Panel() const { return findChild<Bellkit::CFloatDialog*>(); }
    Alertdeck::DeviceTree* Popup() const { return m_pDeviceTree; }
    QModelIndex Node(int type, int64_t id) const {
        return m_pDeviceTree->m_pGroupTreeModel->GetItem(type, id)->index();
    }
    // What dragging the node carries.
    QByteArray Dragged(int type, int64_t id) const {
        std::unique_ptr<QMimeData> mime(m_pDeviceTree->m_pGroupTreeModel->mimeData({Node(type, id)}));
        return mime->data("application/x-kwdx-node");
    }
    QString BoundTo(int wnd) const {
        KWDXModel::tagAlarmCenterWndInfo info;
        return UserStore()->GetAlarmCenterWndInfoForWndIdx(wnd, info)
                   ? QStringLiteral("%1/%2").arg(info.cameraId).arg(info.streamType)
                   : QString();
    }
};

class LiveViewTest : public AlertdeckTest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(AlertdeckTest::SiteFixturePath()));
        Alertdeck::LiveViewTimes() = {0, 0};
        DCM::Testing::SetFirstFrameDelay(0);
        DCM::Testing::SetOfflineTimeout(0);
        DCM::Testing::SetTickInterval(50);
        QSystem::GetInstance()->m_strSetting[14] = QDir::current().absoluteFilePath("rec");
        m_bound.host.devices = &m_devices;
        m_bound.registry.GetMoudleManager(theApp);
        KBGUI::Testing::TakeNotifications();
        Bellkit::Testing::SetAnimationsInstant(true);
    }
    void TearDown() override {
        Bellkit::Testing::SetAnimationsInstant(false);
        Alertdeck::LiveViewTimes() = {};
        Alertdeck::ListPeriods() = {};
        DCM::Testing::SetFirstFrameDelay(300);
        DCM::Testing::SetOfflineTimeout(1000);
        DCM::Testing::SetTickInterval(1000);
        Quelt::Testing::SetOnline(1, true);
    }
    static QStringList Texts() {
        QStringList texts;
        for (const auto& n : KBGUI::Testing::TakeNotifications()) texts << n.text;
        return texts;
    }

    AlertdeckTest::RecordingDevices m_devices;
    AlertdeckTest::BoundHost m_bound;
};

TEST_F(LiveViewTest, BindingsReopenOnceAfterTheFirstShowAndOutliveThePage) {
    ASSERT_TRUE(UserStore()->AddAlarmCenterWndInfo({"1$1$0$0", 0, 1}));
    ASSERT_TRUE(UserStore()->AddAlarmCenterWndInfo({"6$1$0$0", 5, 3}));
    {
        LiveView view;
        view.OnNormalSplit(9);
        EXPECT_TRUE(view.Camera(0).empty()) << "not before the first show";
        view.show();
        ASSERT_TRUE(WaitFor([&] { return !view.Camera(5).empty(); }));
        EXPECT_EQ(view.Camera(0), "1$1$0$0");
        EXPECT_EQ(view.StreamType(0), 1);
        EXPECT_EQ(view.StreamType(5), 3);
        // Later shows open nothing again.
        view.Player()->CloseVideoByWnd(0, true);
        view.hide();
        view.show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(WaitFor([&] { return !view.Camera(0).empty(); }, 200));
        // A camera bound by the page is stored at once.
        view.OpenVideo("1$1$0$1", 2, 2, true);
        EXPECT_EQ(view.Camera(2), "1$1$0$1");
    }
    // Python's json reads the store the page left behind.
    QProcess python;
    python.start("python3", {"-c",
                             "import json,sys; print(sorted((b['wndIndex'], b['cameraId'], b['streamType']) "
                             "for b in json.load(open(sys.argv[1]))))",
                             KWDXModel::ACSUserDataManager::FilePath()});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              "[(0, '1$1$0$0', 1), (2, '1$1$0$1', 2), (5, '6$1$0$0', 3)]");
}

TEST_F(LiveViewTest, TheSplitUsesItsTableEntryAndIsWrittenLater) {
    LiveView view;
    const std::pair<int, int> rows[] = {{9, 9}, {4, 4}, {1, 1}};
    for (const auto& r : rows) {
        view.OnNormalSplit(r.first);
        EXPECT_EQ(view.Player()->WndCount(), r.second);
        EXPECT_EQ(QSystem::GetInstance()->m_nAlarmCenterSplit, r.first);
    }
    ASSERT_TRUE(WaitFor([] {
        return QSettings("Conf/User/System.ini", QSettings::IniFormat)
                   .value("Alarm/AlarmCenterSplit")
                   .toInt() == 1;
    }));
}

// The split bar's button of the layout shown is checked, the others not,
// from the first show on (the stored split) and after each press, by the
// mouse or by Space; pressed again, the checked one stays checked. A reader
// reads the buttons as check boxes, so a press is heard as its state change;
// each stays a Tab stop of its own.
TEST_F(LiveViewTest, TheSplitBarChecksTheLayoutShown) {
    QSystem::GetInstance()->m_nAlarmCenterSplit = 9;
    LiveView view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::setActiveWindow(&view);
    const auto checked = [&view] {
        QStringList names;
        for (QAbstractButton* button :
             view.findChild<QWidget*>("wndSplitToolBar")->findChildren<QAbstractButton*>())
            if (button->isChecked()) names << button->objectName();
        return names.join(' ').toStdString();
    };
    EXPECT_EQ(checked(), "btnSplit9");
    auto* one = view.findChild<QAbstractButton*>("btnSplit1");
    auto* four = view.findChild<QAbstractButton*>("btnSplit4");
    QTest::mouseClick(four, Qt::LeftButton);
    EXPECT_EQ(view.Player()->WndCount(), 4);
    EXPECT_EQ(checked(), "btnSplit4");
    QTest::mouseClick(four, Qt::LeftButton);
    EXPECT_EQ(view.Player()->WndCount(), 4);
    EXPECT_EQ(checked(), "btnSplit4") << "the checked one pressed again";
    one->setFocus(Qt::TabFocusReason);
    QTest::keyClick(one, Qt::Key_Space);
    EXPECT_EQ(view.Player()->WndCount(), 1);
    EXPECT_EQ(checked(), "btnSplit1");
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(one);
    EXPECT_EQ(read->role(), QAccessible::CheckBox);
    EXPECT_EQ(read->text(QAccessible::Name), "1 window");
    EXPECT_TRUE(read->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(four)->state().checked);
    QTest::keyClick(one, Qt::Key_Tab);
    EXPECT_TRUE(four->hasFocus());
    view.OnNormalSplit(9);
    EXPECT_EQ(checked(), "btnSplit9");
}

TEST_F(LiveViewTest, ClosingAWindowForgetsItsBindingEventAndBar) {
    ASSERT_TRUE(UserStore()->AddAlarmCenterWndInfo({"1$1$0$0", 0, 2}));
    LiveView view;
    view.show();
    ASSERT_TRUE(WaitFor([&] { return !view.Camera(0).empty(); }));
    AlarmEvent e = Event(2, 1, 0, QDateTime::currentSecsSinceEpoch());
    e.cameraId = "1$1$0$0";
    view.OnDealWithEventOccur(e);
    ASSERT_TRUE(view.Bar(0)->isVisibleTo(&view));
    view.OnCloseWnd(0);
    EXPECT_TRUE(view.Camera(0).empty());
    EXPECT_FALSE(view.CheckHaseVideoWnd(0));
    EXPECT_FALSE(view.m_mapWndEvent.contains(0));
    EXPECT_FALSE(view.Bar(0)->isVisibleTo(&view));
}

TEST_F(LiveViewTest, BarsShowEventsOfBoundCamerasUntilTheirOwnConfirmation) {
    ASSERT_TRUE(UserStore()->AddAlarmCenterWndInfo({"1$1$0$0", 3, 2}));
    LiveView view;
    QSignalSpy handle(&view, &Alertdeck::QRealPlayEventInfo::SignalConfirmAlarmEvent);
    const qint64 t = QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0)).toSecsSinceEpoch();
    auto event = [t](int type, int id, const QString& camera) {
        AlarmEvent e = Event(type, 1, 0, t);
        e.cameraId = camera;
        e.eventId = id;
        return e;
    };
    // A device-error type and an unbound camera show nothing.
    view.OnDealWithEventOccur(event(AlarmSchemeCommon::DeviceError().first(), 1, "1$1$0$0"));
    view.OnDealWithEventOccur(event(2, 2, "1$1$0$1"));
    EXPECT_FALSE(view.Bar(3)->isVisibleTo(&view));
    // Through the listener thread's signal: the bar shows the second event.
    std::thread([&] { view.OnEventOccur(event(2, 3, "1$1$0$0")); }).join();
    ASSERT_TRUE(WaitFor([&] { return view.Bar(3)->isVisibleTo(&view); }));
    view.OnDealWithEventOccur(event(3, 4, "1$1$0$0"));
    EXPECT_EQ(view.BarTime(3), "2026-06-01 12:00:00") << "a recorder's events take no offset";
    EXPECT_FALSE(view.BarName(3).isEmpty());
    view.PressHandle(3);
    ASSERT_EQ(handle.size(), 1);
    EXPECT_EQ(handle[0][0].value<AlarmEventHandleInfo>().event.eventId, 4);
    EXPECT_EQ(handle[0][0].value<AlarmEventHandleInfo>().dealState, 16);
    AlarmEventHandleInfo result;
    result.event = event(2, 3, "1$1$0$0");
    result.dealState = 2;
    view.OnConfirmAlarmEventMsg(result);
    EXPECT_TRUE(view.Bar(3)->isVisibleTo(&view)) << "an older event's confirmation";
    result.event.eventId = 4;
    result.dealState = 16;
    view.OnConfirmAlarmEventMsg(result);
    EXPECT_TRUE(view.Bar(3)->isVisibleTo(&view)) << "state 16 never hides";
    result.dealState = 2;
    view.OnConfirmAlarmEventMsg(result);
    EXPECT_FALSE(view.Bar(3)->isVisibleTo(&view));
    EXPECT_TRUE(view.m_mapWndEvent.contains(3)) << "the stored event stays";
}

TEST_F(LiveViewTest, TheRecordFolderStaysInsideTheRecordPath) {
    const QDate day(2025, 3, 2);
    struct Row {
        QString path;
        QString name;
        bool ok;
        QString folder;
    };
    const Row rows[] = {
        {"D:\\rec\\", "Gate", true, "D:/rec/Gate_20250302@12/"},
        {"/data/rec/", "Gate", true, "/data/rec/Gate_20250302@12/"},
        {"/data/rec", "Gate", true, "/data/rec/Gate_20250302@12/"},
        {"/data/rec", "../../etc", true, "/data/rec/.._.._etc_20250302@12/"},
        {"/data/rec", "a/b\\c", true, "/data/rec/a_b_c_20250302@12/"},
        {"/data/rec", "..", false, ""},
        {"/data/rec", ".", false, ""},
    };
    for (const Row& r : rows) {
        QString folder;
        EXPECT_EQ(Alertdeck::RecordFolder(r.path, r.name, day, 12, folder), r.ok) << r.name.toStdString();
        EXPECT_EQ(folder, r.folder);
    }
}

TEST_F(LiveViewTest, ARecordingStartsOnFirstDataGrowsAndIsLoggedAndIndexed) {
    LiveView view;
    view.OpenVideo("1$1$0$0", 0, 2, true);
    view.Record(0);
    EXPECT_EQ(Texts(), QStringList{"Window1 local record start."});
    // First data comes at once (delay 0): the entry already holds the stream.
    ASSERT_TRUE(WaitFor([&] { return view.Recording(0); }));
    QString path;
    {
        std::lock_guard<std::mutex> lock(view.RecordMutex());
        path = QString::fromStdString(
            DCM::GetRecordAccessComponent()->GetRecordFilePath(view.m_recordInfo[0].recordHandle));
    }
    ASSERT_TRUE(path.startsWith(QDir::current().absoluteFilePath("rec/Recorder-1_")));
    EXPECT_TRUE(path.endsWith(".simrec"));
    // A header line, then one line per tick.
    auto lines = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    ASSERT_TRUE(WaitFor([&] { return lines() >= 3; }));
    view.Record(0);
    EXPECT_FALSE(view.Recording(0));
    EXPECT_EQ(view.Handles(0), -2);
    EXPECT_EQ(Texts(), QStringList{path});
    QProcess sqlite;
    sqlite.start("sqlite3",
                 {"UserData/ClientLog.db", "SELECT decrInfo, deviceId, channel FROM ClientLog ORDER BY id;"});
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), "5|1|0\n6|1|0");
    sqlite.start("sqlite3", {"UserData/Record.db", "SELECT camera, path FROM records;"});
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), "1$1$0$0|" + path);
}

TEST_F(LiveViewTest, AFirstDataErrorClosesTheStreamAndLeavesTheWindowIdle) {
    LiveView view;
    view.OpenVideo("1$1$0$0", 1, 2, true);
    // The page must not hear of the offline device first: its offline
    // handling would end the recording before the first data fails.
    KWDXLogic::GetDeviceManager()->RemoveObserver(&view);
    ASSERT_TRUE(Quelt::Testing::SetOnline(1, false));
    view.Record(1);
    QStringList texts;
    ASSERT_TRUE(WaitFor([&] {
        texts << Texts();
        return view.Handles(1) == -2 && texts.size() == 2;
    }));
    EXPECT_EQ(texts, (QStringList{"Window2 local record start.", "Window2 local record failed."}));
    EXPECT_FALSE(view.Recording(1));
}

TEST_F(LiveViewTest, ClosingARecordingWindowEndsItQuietly) {
    LiveView view;
    view.OpenVideo("1$1$0$0", 0, 2, true);
    view.Record(0);
    ASSERT_TRUE(WaitFor([&] { return view.Recording(0); }));
    Texts();
    view.OnBtnClick(0, 6, nullptr);
    EXPECT_EQ(view.Handles(0), -2);
    EXPECT_TRUE(Texts().isEmpty());
    EXPECT_FALSE(view.CheckHaseVideoWnd(0));
}

// Start and stop racing the stream thread's first data: every cycle ends
// idle, and none blocks (the first-data callback only forwards).
TEST_F(LiveViewTest, StartAndStopRaceTheStreamThread) {
    LiveView view;
    view.OpenVideo("1$1$0$0", 0, 2, true);
    for (int i = 0; i < 30; ++i) {
        view.Record(0);
        if (i % 2) QCoreApplication::processEvents();
        view.StopRecordByWndIndex(0);
        view.OnCloseWnd(0);
        view.OpenVideo("1$1$0$0", 0, 2, true);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(view.Handles(0), -2);
}

TEST_F(LiveViewTest, RemovalForgetsTheDevicesWindowsAndOnlineChangesReopen) {
    LiveView view;
    view.OpenVideo("1$1$0$0", 1, 2, true);
    view.OpenVideo("1$1$0$1", 3, 2, true);
    view.OpenVideo("6$1$0$0", 2, 2, true);
    // Offline ends the recording and closes; online reopens.
    view.Record(1);
    ASSERT_TRUE(WaitFor([&] { return view.Recording(1); }));
    view.OnDeviceStatusChanged(1, false);
    EXPECT_EQ(view.Handles(1), -2);
    EXPECT_TRUE(view.Camera(1).empty());
    EXPECT_TRUE(view.CheckHaseVideoWnd(1)) << "the binding stays";
    view.OnDeviceStatusChanged(1, true);
    EXPECT_EQ(view.Camera(1), "1$1$0$0");
    // Removal through the logic library's event.
    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(1));
    ASSERT_TRUE(WaitFor([&] { return !view.CheckHaseVideoWnd(1); }));
    EXPECT_FALSE(view.CheckHaseVideoWnd(3));
    EXPECT_TRUE(view.Camera(1).empty());
    EXPECT_TRUE(view.Camera(3).empty());
    EXPECT_EQ(view.Camera(2), "6$1$0$0");
    EXPECT_TRUE(view.CheckHaseVideoWnd(2));
}

// What the live view shows after devices' changes: per window its camera,
// whether it records, whether it says "Device offline" and its binding; and
// the windows closed, in the order they were.
struct LiveViewOutcome {
    QStringList windows;
    QStringList closed;
    bool operator==(const LiveViewOutcome& o) const { return windows == o.windows && closed == o.closed; }
};

std::ostream& operator<<(std::ostream& out, const LiveViewOutcome& o) {
    return out << o.windows.join(" | ").toStdString() << " closed: " << o.closed.join(", ").toStdString();
}

// Windows 1 and 3 play Recorder-1's cameras (1 records), 2 Camera-6's;
// then the reports, told together or one by one.
LiveViewOutcome FollowReports(bool together, const std::vector<kbqttest::DeviceReport>& reports) {
    LiveViewOutcome outcome;
    LiveView view;
    view.OnNormalSplit(9);
    view.OpenVideo("1$1$0$0", 1, 2, true);
    view.OpenVideo("1$1$0$1", 3, 2, true);
    view.OpenVideo("6$1$0$0", 2, 2, true);
    view.Record(1);
    EXPECT_TRUE(WaitFor([&] { return view.Recording(1); }));
    const QMetaObject::Connection closings = QObject::connect(
        view.Player(), &QRealPlayCtrl::sgnCloseVideoNotify, [&](int wnd, int, const std::string& camera) {
            outcome.closed << QStringLiteral("%1:%2").arg(wnd).arg(QString::fromStdString(camera));
        });
    EXPECT_TRUE(together ? kbqttest::ReportTogether(reports) : kbqttest::ReportOneByOne(reports));
    EXPECT_TRUE(kbqttest::WaitTaken());
    for (int wnd = 0; wnd < 4; ++wnd)
        outcome.windows << QStringLiteral("%1 %2 %3 %4")
                               .arg(QString::fromStdString(view.Camera(wnd)))
                               .arg(view.Recording(wnd) ? "recording" : "-")
                               .arg(view.Player()->WndText(wnd) == "Device offline" ? "offline" : "-")
                               .arg(view.BoundTo(wnd));
    QObject::disconnect(closings);
    return outcome;
}

// An outage's reports reach the live view in one turn, or in runs over
// several: it closes, stops, reopens and forgets exactly as when it takes
// them one by one, in the same order. A device comes back and goes again
// among them (the windows read for it must be read again).
TEST_F(LiveViewTest, DevicesChangesTakenTogetherDoWhatTheyDoOneByOne) {
    using R = kbqttest::DeviceReport;
    const std::vector<R> reports = {{1, R::Offline},  {2, R::Offline}, {1, R::Online}, {1, R::Offline},
                                    {13, R::Offline}, {6, R::Removed}, {2, R::Online}, {1, R::Online}};
    struct Runs {
        const char* how;
        size_t events;
        int budgetMs;
    };
    for (const Runs& runs : {Runs{"in one turn", 512, 60000}, Runs{"two a turn", 2, 0}}) {
        SCOPED_TRACE(runs.how);
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(AlertdeckTest::SiteFixturePath()));
        const LiveViewOutcome oneByOne = FollowReports(false, reports);
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(AlertdeckTest::SiteFixturePath()));
        KWDXModel::Testing::SetGatheredRuns(runs.events, runs.budgetMs);
        const LiveViewOutcome together = FollowReports(true, reports);
        KWDXModel::Testing::ResetGatheredRuns();
        EXPECT_EQ(together, oneByOne);
        EXPECT_EQ(oneByOne.closed,
                  QStringList({"1:1$1$0$0", "3:1$1$0$1", "1:1$1$0$0", "3:1$1$0$1", "2:6$1$0$0"}));
        EXPECT_EQ(oneByOne.windows.value(1), "1$1$0$0 - - 1$1$0$0/2") << "played again, not recording";
        EXPECT_EQ(oneByOne.windows.value(2), " - - ") << "closed and forgotten";
    }
}

namespace {

// The colour a tree row's text is painted in: of the row's pixels, the one
// that stands out most from the view's ground beside the row.
QColor RowInk(QAbstractItemView* view, const QModelIndex& index) {
    const QImage image = view->viewport()->grab().toImage();
    const QRect row = view->visualRect(index).intersected(image.rect());
    const QColor ground = image.pixelColor(image.width() - 2, row.center().y());
    QColor ink = ground;
    int farthest = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int apart = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                              std::abs(c.blue() - ground.blue());
            if (apart > farthest) {
                farthest = apart;
                ink = c;
            }
        }
    return ink;
}

bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
           std::abs(a.blue() - b.blue()) <= 12;
}

QModelIndex DeviceRow(QAbstractItemModel* model, const QString& name) {
    const QModelIndex group = model->index(0, 0);
    for (int row = 0; row < model->rowCount(group); ++row)
        if (model->index(row, 0, group).data().toString() == name) return model->index(row, 0, group);
    return {};
}

}  // namespace

// The channel tree shows which devices are off the network, as every device
// tree does: their names grey, the others in the skin's own colour.
TEST_F(LiveViewTest, TheChannelTreeGreysTheDevicesOffTheNetwork) {
    LiveView view;
    view.resize(800, 600);
    view.show();
    Alertdeck::DeviceTree popup(&view);
    view.Panel()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.Panel()));
    QAbstractItemView* tree = popup.m_pGroupTree->GetTreeView();
    QAbstractItemModel* shown = tree->model();
    const QModelIndex recorder = DeviceRow(shown, "Recorder-1");
    const QModelIndex camera = DeviceRow(shown, "Camera-6");
    ASSERT_TRUE(recorder.isValid() && camera.isValid());
    const QColor online = RowInk(tree, recorder);
    EXPECT_TRUE(Near(RowInk(tree, camera), online));
    ASSERT_TRUE(kbqttest::ReportTogether({{1, kbqttest::DeviceReport::Offline}}));
    ASSERT_TRUE(kbqttest::WaitTaken());
    ASSERT_FALSE(recorder.data(KWDXModel::ROLE_ONLINE).toBool());
    const QColor grey = recorder.data(Qt::ForegroundRole).value<QBrush>().color();
    const QColor offline = RowInk(tree, recorder);
    EXPECT_TRUE(Near(offline, grey)) << offline.name().toStdString() << " for " << grey.name().toStdString();
    EXPECT_FALSE(Near(offline, online)) << offline.name().toStdString();
    EXPECT_TRUE(Near(RowInk(tree, camera), online)) << "a device on the network keeps its colour";
}

// The page end to end: camera 1 of Recorder-1 bound to window 0 comes back in
// a new page; an alarm on it shows the bar; "Handle" opens the list's
// handling dialog (answered here), and the handled event hides the bar; a
// recording of the window is indexed in UserData/Record.db.
TEST_F(LiveViewTest, ThePageReopensItsBindingShowsTheBarAndHandlesIt) {
    Alertdeck::ListPeriods().pagingMs = 20;
    {
        Alertdeck::QAlarmEventMainWnd page;
        page.findChild<Alertdeck::QRealPlayEventInfo*>()->OpenVideo("1$1$0$0", 0, 2, true);
    }
    Alertdeck::QAlarmEventMainWnd page;
    page.show();
    auto* live = page.findChild<Alertdeck::QRealPlayEventInfo*>();
    auto camera = [live] {
        Play_Wnd_Info info;
        live->Player()->GetWndInfo(0, info);
        return info;
    };
    ASSERT_TRUE(WaitFor([&] { return camera().cameraId == "1$1$0$0"; }));
    QWidget* bar = live->Player()->GetExtraMessageInfoWidget(0);
    AlarmEvent e = Event(2, 1, 0, QDateTime::currentSecsSinceEpoch());
    e.cameraId = "1$1$0$0";
    Groundwork::Testing::InjectAlarmEvent(e, false, true);
    ASSERT_TRUE(WaitFor([&] { return bar->isVisibleTo(live); }));
    bool answered = false;
    QTimer::singleShot(50, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->inherits("Alertdeck::HandleAlarmEventDlg")) return;
        dialog->findChild<QRadioButton*>("radioHandled")->setChecked(true);
        dialog->findChild<QPushButton*>("btnOk")->click();
        answered = true;
    });
    bar->findChild<QPushButton*>("btnEventHandle")->click();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(WaitFor([&] { return !bar->isVisibleTo(live); }));
    // A recording of the window, indexed when it ends.
    live->OnBtnClick(0, 0, nullptr);
    ASSERT_TRUE(WaitFor([&] { return camera().localRecording == 1; }));
    live->OnBtnClick(0, 0, nullptr);
    QProcess sqlite;
    sqlite.start("sqlite3", {"UserData/Record.db", "SELECT camera FROM records;"});
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), "1$1$0$0");
}

// A click on an empty window runs the popup until a click on a bound window
// or hiding the view closes it.
TEST_F(LiveViewTest, ThePopupOpensOnAnEmptyWindowAndClosesOnABoundOneOrWhenTheViewHides) {
    ASSERT_TRUE(UserStore()->AddAlarmCenterWndInfo({"6$1$0$0", 2, 2}));
    LiveView view;
    view.OnNormalSplit(9);
    view.resize(800, 600);
    view.show();
    QVideoWindow* windows = view.Player()->VideoWindow();
    struct Closing {
        const char* how;
        std::function<void()> close;
    };
    const Closing closings[] = {
        {"a click on bound window 2", [&] { emit windows->sgnClick(2, 5, 5); }},
        {"hiding the view", [&] { view.hide(); }},
    };
    for (const Closing& c : closings) {
        bool shown = false;
        bool pageBlocked = true;
        QTimer::singleShot(50, &view, [&] {
            shown = view.Panel() && view.Panel()->isVisible();
            // The page's windows still take clicks and drops.
            pageBlocked = QApplication::activeModalWidget() != nullptr;
            c.close();
        });
        // The guard only matters when the closing fails.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] { view.Panel()->reject(); });
        guard.start(5000);
        emit windows->sgnClick(0, 5, 5);
        QCoreApplication::processEvents();  // runs the popup until it closes
        EXPECT_TRUE(guard.isActive()) << c.how;
        EXPECT_TRUE(shown) << c.how;
        EXPECT_FALSE(pageBlocked) << c.how;
        EXPECT_FALSE(view.Panel()->isVisible()) << c.how;
    }
}

// Double-clicks in the tree bind the node to the selected window 0 with the
// assist stream, or refuse with the notices.
TEST_F(LiveViewTest, DoubleClicksInTheTreeFollowTheRules) {
    ASSERT_TRUE(UserStore()->AddAlarmCenterWndInfo({"1$1$0$0", 8, 1}));
    LiveView view;
    view.OnNormalSplit(9);
    view.OnSgnClick(8, 0, 0);  // makes the popup; window 8 is bound, so it does not run
    struct Row {
        const char* what;
        int nodeType;
        int64_t id;
        Bindings before;
        QString bound;  // window 0's binding afterwards
        QString notice;
        bool offline = false;
    };
    const Bindings eight{{"1$1$0$0", 8, 1}};
    const Row rows[] = {
        {"channel Camera 2", 3, 1002, eight, "1$1$0$1/2", ""},
        {"single-channel camera device", 2, 6, eight, "6$1$0$0/2", ""},
        {"recorder with two channels", 2, 1, eight, "", ""},
        {"alarm input", 3, 1101, eight, "", ""},
        {"camera bound elsewhere", 3, 1001, eight, "", "this video had opend"},
        {"window bound",
         3,
         1002,
         {{"1$1$0$0", 8, 1}, {"6$1$0$0", 0, 1}},
         "6$1$0$0/1",
         "This window bind wideo!"},
        {"offline device's channel", 3, 1002, eight, "", "", true},
    };
    for (const Row& r : rows) {
        for (int wnd = 0; wnd < 9; ++wnd) UserStore()->DeleteAlarmCenterWndInfo(wnd);
        view.Player()->CloseAllWnd();
        for (const auto& b : r.before) UserStore()->AddAlarmCenterWndInfo(b);
        if (r.offline) {
            ASSERT_TRUE(Quelt::Testing::SetOnline(1, false));
        }
        view.Player()->SetSelectWndByIndex(0);
        Texts();
        view.OnGroupTreeDbClick(view.Node(r.nodeType, r.id));
        EXPECT_EQ(view.BoundTo(0), r.bound) << r.what;
        // Only a binding made here plays.
        EXPECT_EQ(QString::fromStdString(view.Camera(0)),
                  r.notice.isEmpty() ? r.bound.section('/', 0, 0) : "")
            << r.what;
        EXPECT_EQ(Texts(), r.notice.isEmpty() ? QStringList() : QStringList{r.notice}) << r.what;
    }
}

// Drops bind the dropped node to the window under it; a bound window refuses
// before the payload is read.
TEST_F(LiveViewTest, DropsBindTheNodeOrAreRefused) {
    ASSERT_TRUE(UserStore()->AddAlarmCenterWndInfo({"1$1$0$0", 2, 2}));
    LiveView view;
    view.OnNormalSplit(9);
    view.OnSgnClick(2, 0, 0);
    // Through the player: a node dropped on window 1.
    QMimeData mime;
    mime.setData("application/x-kwdx-node", view.Dragged(3, 1002));
    QWidget* window1 = view.Player()->findChild<QWidget*>("PlayWindow1");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window1, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window1, &drop);
    EXPECT_EQ(view.BoundTo(1), "1$1$0$1/2");
    EXPECT_EQ(view.Camera(1), "1$1$0$1");
    struct Row {
        const char* what;
        int wnd;
        QByteArray payload;
        int result;
        QString bound;
        QString notice;
    };
    const Row rows[] = {
        {"bound window, unreadable payload", 2, "not a node", -1, "1$1$0$0/2", "This window bind wideo!"},
        {"bound window, free camera", 2, view.Dragged(3, 1001), -1, "1$1$0$0/2", "This window bind wideo!"},
        {"camera bound elsewhere", 4, view.Dragged(3, 1002), -1, "", "this video had opend"},
        {"single-channel device", 5, view.Dragged(2, 6), 0, "6$1$0$0/2", ""},
        {"device bound elsewhere", 6, view.Dragged(2, 6), -1, "", "this video had opend"},
        {"recorder with two channels", 7, view.Dragged(2, 1), 0, "", ""},
        {"unreadable payload", 8, "not a node", 0, "", ""},
    };
    for (const Row& r : rows) {
        Texts();
        view.Player()->SetSelectWndByIndex(r.wnd);
        EXPECT_EQ(view.OnAcceptDropEvent(r.payload, 1), r.result) << r.what;
        EXPECT_EQ(view.BoundTo(r.wnd), r.bound) << r.what;
        EXPECT_EQ(Texts(), r.notice.isEmpty() ? QStringList() : QStringList{r.notice}) << r.what;
    }
}

// A door plays its linked camera while the binding keeps the door; when the
// camera's device goes, the door is opened again in its window.
TEST_F(LiveViewTest, ADoorPlaysItsCameraKeepsItsIdAndIsReopenedWhenTheCamerasDeviceGoes) {
    LiveView view;
    view.OnNormalSplit(9);
    view.OpenVideo("2$1$0$1", 4, 2, true);
    EXPECT_EQ(view.Camera(4), "1$1$0$1");
    EXPECT_EQ(view.BoundTo(4), "2$1$0$1/2");
    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(1));
    // Closing alone would leave the window blank; opened again, it names why
    // it does not play.
    EXPECT_TRUE(WaitFor([&] { return view.Player()->WndText(4) == "Device offline"; }));
    EXPECT_EQ(view.BoundTo(4), "2$1$0$1/2");
}

// Opened straight from the live view, by a binding reopened at the first show
// or by the page itself, the video of a device that is off line says so.
TEST_F(LiveViewTest, TheVideoOfAnOfflineDeviceSaysDeviceOffline) {
    ASSERT_TRUE(UserStore()->AddAlarmCenterWndInfo({"1$1$0$0", 0, 1}));
    ASSERT_TRUE(Quelt::Testing::SetOnline(1, false));
    LiveView view;
    view.OnNormalSplit(9);
    view.show();
    EXPECT_TRUE(WaitFor([&] { return view.Player()->WndText(0) == "Device offline"; }));
    view.OpenVideo("1$1$0$1", 4, 2, true);
    EXPECT_EQ(view.Player()->WndText(4), "Device offline");
    EXPECT_TRUE(view.Camera(0).empty());
    EXPECT_TRUE(view.Camera(4).empty());
}

// Events of devices of types 13, 22 and 29 are shown at their time plus the
// computer's UTC offset, other devices' at their time; Python's zoneinfo
// gives the expected texts. Runs under a set TZ (its own ctest entry).
TEST_F(LiveViewTest, TheEventTimeOffsetFollowsTheDeviceType) {
    const QByteArray zone = qgetenv("TZ");
    if (zone.isEmpty()) GTEST_SKIP() << "runs with TZ set";
    // The site with devices of types 22 and 29 besides it.
    QFile fixture(QString::fromStdString(AlertdeckTest::SiteFixturePath()));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QJsonObject site = QJsonDocument::fromJson(fixture.readAll()).object();
    QJsonArray devices = site["devices"].toArray();
    devices.append(
        QJsonObject{{"id", 30}, {"name", "Type-22"}, {"type", 22}, {"address", "127.0.0.30:37777"}});
    devices.append(
        QJsonObject{{"id", 31}, {"name", "Type-29"}, {"type", 29}, {"address", "127.0.0.31:37777"}});
    site["devices"] = devices;
    QFile file("site.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(site).toJson());
    file.close();
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite("site.json"));

    ASSERT_TRUE(UserStore()->AddAlarmCenterWndInfo({"1$1$0$0", 0, 2}));
    LiveView view;
    const qint64 times[] = {QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC).toSecsSinceEpoch(),
                            QDateTime(QDate(2026, 7, 15), QTime(12, 0), Qt::UTC).toSecsSinceEpoch()};
    const int64_t sources[] = {2, 30, 31, 1};  // types 13, 22, 29, and a recorder's
    QStringList shown;
    for (qint64 t : times)
        for (int64_t device : sources) {
            AlarmEvent e = Event(2, 1, 0, t);
            e.cameraId = "1$1$0$0";
            e.typeInfo.sourceId = QStringLiteral("%1$1$0$0").arg(device);
            view.OnDealWithEventOccur(e);
            shown << view.BarTime(0);
        }
    QProcess python;
    python.start(
        "python3",
        {"-c",
         "import sys, datetime, zoneinfo\n"
         "z = zoneinfo.ZoneInfo(sys.argv[1])\n"
         "off = int(datetime.datetime.now(z).utcoffset().total_seconds())\n"
         "for t in map(int, sys.argv[2:]):\n"
         "    for shift in (off, off, off, 0):\n"
         "        print(datetime.datetime.fromtimestamp(t + shift, z).strftime('%Y-%m-%d %H:%M:%S'))\n",
         QString::fromLocal8Bit(zone), QString::number(times[0]), QString::number(times[1])});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(shown, QString::fromUtf8(python.readAllStandardOutput()).trimmed().split('\n'));
}

// The stream-type menu of a single-stream camera offers the main and the
// assist stream; choosing the assist stream switches the window and stores
// it in the binding.
TEST_F(LiveViewTest, TheStreamTypeMenuSwitchesTheWindowAndItsBinding) {
    LiveView view;
    view.OpenVideo("6$1$0$0", 0, 1, true);
    view.Player()->SetSelectWndByIndex(0);
    QStringList offered;
    QList<bool> ticked;
    bool enabled = false;
    QTimer::singleShot(50, &view, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        QAction* streamType = menu->actions().value(0);
        enabled = streamType->isEnabled();
        QMenu* streams = streamType->menu();
        for (QAction* a : streams->actions()) {
            offered << a->text();
            ticked << a->isChecked();
        }
        menu->setActiveAction(streamType);
        QTest::mouseClick(streams, Qt::LeftButton, {},
                          streams->actionGeometry(streams->actions().last()).center());
        if (QApplication::activePopupWidget()) menu->close();
    });
    view.OnRClick(0, nullptr);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(offered, (QStringList{"Main Stream", "Assist Stream"}));
    EXPECT_EQ(ticked, (QList<bool>{true, false}));
    EXPECT_EQ(view.StreamType(0), 2);
    EXPECT_EQ(view.BoundTo(0), "6$1$0$0/2");
}

// The zoom button switches the window's zoom on (state 17) and off (16);
// audio, talk and instant replay are not supported and say so.
TEST_F(LiveViewTest, ZoomSwitchesOnAndOffAudioTalkAndReplayAreNotSupported) {
    LiveView view;
    view.OpenVideo("1$1$0$0", 0, 2, true);
    view.Player()->SetSelectWndByIndex(0);
    view.OnBtnClick(0, 4, nullptr);
    EXPECT_EQ(view.Info(0).eZoomOn, 1);
    view.OnBtnClick(0, 4, nullptr);
    EXPECT_EQ(view.Info(0).eZoomOn, 0);
    const std::pair<int, const char*> unsupported[] = {
        {3, "Audio is not supported"}, {5, "Instant replay is not supported"}, {29, "Talk is not supported"}};
    for (const auto& u : unsupported) {
        view.OnBtnClick(0, u.first, nullptr);
        EXPECT_EQ(view.Player()->WndText(0), u.second) << u.first;
    }
    EXPECT_EQ(view.Player()->OpenSoundTalk(0, true, true, false, 0), -1);
    EXPECT_EQ(view.Player()->OpenAudioByIndex(0, 1, 0, false), -1);
    EXPECT_EQ(view.Player()->OpenInstantReplay(0, true), -1);
}

// Capture writes the playing window's picture into the picture folder and
// announces it; a window that does not play gives nothing.
TEST_F(LiveViewTest, CaptureWritesAPictureOfThePlayingWindow) {
    QPicAccessCtrl capture;
    m_bound.host.picAccessCtrl = &capture;
    m_bound.registry.GetMoudleManager(theApp);
    QSystem::GetInstance()->m_strSetting[12] = QDir::current().absoluteFilePath("pic");
    LiveView view;
    view.resize(400, 300);
    view.OpenVideo("1$1$0$0", 0, 2, true);
    view.OnBtnClick(1, 1, nullptr);
    EXPECT_TRUE(QDir("pic").entryList(QDir::Files).isEmpty());
    Texts();
    view.OnBtnClick(0, 1, nullptr);
    const QStringList pictures = QDir("pic").entryList(QDir::Files);
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_TRUE(pictures[0].startsWith("Recorder-1_Camera 1_")) << pictures[0].toStdString();
    EXPECT_TRUE(pictures[0].endsWith(".jpg"));
    EXPECT_FALSE(QImage(QDir("pic").absoluteFilePath(pictures[0])).isNull());
    const auto notices = KBGUI::Testing::TakeNotifications();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].kind, 2);
    EXPECT_EQ(notices[0].text, QDir("pic").absoluteFilePath(pictures[0]));
    m_bound.host.picAccessCtrl = nullptr;
    m_bound.registry.GetMoudleManager(theApp);
}

// By keys alone: Space on an empty window opens its device tree, a panel a
// reader names, on the screen; the arrows and Enter on "Camera 2" put the
// camera in the window and close the panel. Then each of the window's tools,
// reached by Right and pressed by Space: Record starts a recording and stops
// it, Capture writes the picture, Zoom turns on, Audio, Replay and Talk tell
// a reader that they are not supported.
TEST_F(LiveViewTest, ACameraGoesIntoAWindowAndEachToolWorksByKeysAlone) {
    QPicAccessCtrl capture;
    m_bound.host.picAccessCtrl = &capture;
    m_bound.registry.GetMoudleManager(theApp);
    QSystem::GetInstance()->m_strSetting[12] = QDir::current().absoluteFilePath("pic");
    LiveView view;
    view.OnNormalSplit(4);
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(kbqttest::Keys::Activate(&view));
    QWidget* pane = view.Player()->findChild<QWidget*>("PlayWindow0");
    ASSERT_NE(pane, nullptr);
    pane->setFocus(Qt::TabFocusReason);
    QString name;
    bool onScreen = false;
    bool chosen = false;
    QTimer inside;
    inside.setSingleShot(true);
    QObject::connect(&inside, &QTimer::timeout, [&] {
        Bellkit::CFloatDialog* panel = view.Panel();
        if (panel == nullptr || !panel->isVisible()) return inside.start(20);
        name = QAccessible::queryAccessibleInterface(panel)->text(QAccessible::Name);
        onScreen = panel->screen()->availableGeometry().contains(panel->frameGeometry());
        chosen = kbqttest::Keys::MoveTo(panel->findChild<QAbstractItemView*>(), QStringLiteral("Camera 2"));
        kbqttest::Keys::Press(Qt::Key_Return);
    });
    inside.start(20);
    // The guard only matters when the keys fail.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (view.Panel() != nullptr) view.Panel()->reject();
    });
    guard.start(20000);
    kbqttest::Keys::Press(Qt::Key_Space);
    EXPECT_TRUE(WaitFor([&] { return !view.BoundTo(0).isEmpty(); }, 20000));
    EXPECT_EQ(name, "Device Tree");
    EXPECT_TRUE(onScreen);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(view.BoundTo(0), "1$1$0$1/2");
    EXPECT_EQ(view.Camera(0), "1$1$0$1");
    ASSERT_TRUE(WaitFor([&] { return !view.Panel()->isVisible(); }));

    ASSERT_TRUE(kbqttest::Keys::Activate(&view));
    pane->setFocus(Qt::TabFocusReason);
    const auto press = [&](int code) {
        kbqttest::Keys::Press(Qt::Key_Right);
        QWidget* tool = QApplication::focusWidget();
        EXPECT_TRUE(tool != nullptr && tool->objectName() == QStringLiteral("btnTool%1").arg(code)) << code;
        kbqttest::Keys::Press(Qt::Key_Space);
    };
    Texts();
    press(0);
    EXPECT_TRUE(WaitFor([&] { return view.Recording(0); })) << "Record";
    kbqttest::Keys::Press(Qt::Key_Space);
    EXPECT_FALSE(view.Recording(0)) << "Record again";
    // A recording's start takes a picture of its own.
    const int pictures = QDir("pic").entryList(QDir::Files).size();
    press(1);
    EXPECT_EQ(QDir("pic").entryList(QDir::Files).size(), pictures + 1) << "Capture";
    KBGUI::Testing::TakeAnnouncements();
    press(3);
    press(4);
    EXPECT_EQ(view.Info(0).eZoomOn, 1) << "Zoom";
    press(5);
    press(29);
    // The window says so too, until its next frame.
    EXPECT_EQ(
        KBGUI::Testing::TakeAnnouncements(),
        (QStringList{"Audio is not supported", "Instant replay is not supported", "Talk is not supported"}));
    m_bound.host.picAccessCtrl = nullptr;
    m_bound.registry.GetMoudleManager(theApp);
}

}  // namespace
