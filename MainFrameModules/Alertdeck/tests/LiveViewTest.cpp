// The alarm-linked live view: bindings reopened once after the first show and
// kept across pages (Python's json reads the store's file), the split, the
// event bars and their confirmation, the record folder, local recording
// against DCM's simulated streams (client log rows read by sqlite3), and
// device removal and online state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <QTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include <thread>

#include "AlarmCenter/AlarmClock.h"
#include "AlarmCenter/QAlarmEventMainWnd.h"
#include "AlarmCenter/QRealPaly/QRealPlayEventInfo.h"
#include "AlertdeckFixture.h"
#include "DCM/Testing.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"
#include "KBGui/Testing.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/ACSUserDataManager.h"
#include "Keystone/Testing.h"
#include "TestHost.h"

namespace {

using AlertdeckTest::Event;
using AlertdeckTest::WaitFor;
using Bindings = std::vector<KWDXModel::tagAlarmCenterWndInfo>;

KWDXModel::ACSUserDataManager* Store() { return KWDXModel::ACSUserDataManager::GetInstance(); }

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
};

class LiveViewTest : public AlertdeckTest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(std::string(std::getenv("KB_SOURCE_DIR")) +
                                                 "/Platform/Keystone/tests/data/site-fixture.json"));
        Alertdeck::LiveViewTimes() = {0, 0};
        DCM::Testing::SetFirstFrameDelay(0);
        DCM::Testing::SetOfflineTimeout(0);
        DCM::Testing::SetTickInterval(50);
        QSystem::GetInstance()->m_strSetting[14] = QDir::current().absoluteFilePath("rec");
        m_bound.host.devices = &m_devices;
        m_bound.registry.GetMoudleManager(theApp);
        KBGUI::Testing::TakeNotifications();
    }
    void TearDown() override {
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
    ASSERT_TRUE(Store()->AddAlarmCenterWndInfo({"1$1$0$0", 0, 1}));
    ASSERT_TRUE(Store()->AddAlarmCenterWndInfo({"6$1$0$0", 5, 3}));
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
    ASSERT_TRUE(python.waitForFinished(10000));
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

TEST_F(LiveViewTest, ClosingAWindowForgetsItsBindingEventAndBar) {
    ASSERT_TRUE(Store()->AddAlarmCenterWndInfo({"1$1$0$0", 0, 2}));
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
    ASSERT_TRUE(Store()->AddAlarmCenterWndInfo({"1$1$0$0", 3, 2}));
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
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), "5|1|0\n6|1|0");
    sqlite.start("sqlite3", {"UserData/Record.db", "SELECT camera, path FROM records;"});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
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
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), "1$1$0$0");
}

}  // namespace
