// The device-configuration page with the platform stand-ins: replies fired
// from the SDK's own thread reach the right page on the GUI thread, clicks
// and module messages select devices, and the pages survive being rebuilt,
// removed during their modal run and answered meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItem>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <initializer_list>
#include <map>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

#include "WDXMoudleManager.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDevCfgDNSConfig.h"
#include "DeviceConfig/CDevCfgExtractAttendceEx.h"
#include "DeviceConfig/CDevCfgFireWall.h"
#include "DeviceConfig/CDevCfgModifyPwd.h"
#include "DeviceConfig/CDeviceConfigLeftBar.h"
#include "DeviceConfig/CDeviceConfigManager.h"
#include "DeviceConfig/CDeviceResourceList.h"
#include "DeviceConfig/CDeviceTimeSetup.h"
#include "DeviceConfig/CDeviceUpgradeDlg.h"
#include "DeviceConfig/DeviceLinkWeb.h"
#include "DeviceConfig/QLocalAlarm.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "Groundwork/QRecoverSubWndBase.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBDialog.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/Testing.h"
#include "Keystone/Testing.h"
#include "Bellwork/CFloatDialog.h"
#include "kbqttest/DeviceReports.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

class DeviceConfigPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.siteLoaded);
        page = std::make_unique<CDeviceConfigManager>(nullptr);
        page->InitPtrInterfaceManager(&host.registry);
        page->resize(1000, 700);
        TakeNotificationTexts();
    }
    void TearDown() override {
        page.reset();
        DeleteLaterNow();
    }

    CDeviceResourceList* Header() const { return page->findChild<CDeviceResourceList*>("m_pResourceList"); }
    DeviceLinkWeb* WebPage() const { return page->findChild<DeviceLinkWeb*>("m_pPagelet"); }
    QWidget* Group(const char* name) const { return Header()->findChild<QWidget*>(name); }
    QString DeviceName() const { return Header()->findChild<QLabel*>("m_pDevName")->text(); }
    template <class Page>
    Page* OnlyPage() const {
        const QList<Page*> pages = Header()->findChildren<Page*>();
        return pages.size() == 1 ? pages.first() : nullptr;
    }
    // Every operation page of the shown device exists once.
    bool OnePageEach() const {
        return OnlyPage<CDeviceTimeSetup>() && OnlyPage<CDevCfgExtractAttendceEx>() &&
               OnlyPage<DCM::QLocalAlarm>() && OnlyPage<CDevCfgModifyPwd>() && OnlyPage<CDevCfgDNSConfig>() &&
               OnlyPage<CDevCfgFireWall>();
    }
    bool NoPages() const {
        return !Header()->findChild<CDeviceTimeSetup*>() && !Header()->findChild<CDevCfgModifyPwd*>() &&
               !Header()->findChild<CDevCfgDNSConfig*>() && !Header()->findChild<DCM::QLocalAlarm*>() &&
               !Header()->findChild<CDevCfgFireWall*>();
    }
    void Send(qint64 code, qint64 arg1, qint64 arg2 = 0) {
        ModuleMessageEvent event(code, arg1, arg2);
        QCoreApplication::sendEvent(page.get(), &event);
        DeleteLaterNow();
    }
    void Click(const char* button) { Header()->findChild<QPushButton*>(button)->click(); }
    // What the right pane shows: "hint", "header", "web", "offline", joined by '+'.
    QString Shown() const {
        QStringList parts;
        if (!page->findChild<QLabel*>("labPickDevice")->isHidden()) parts << "hint";
        if (!Header()->isHidden()) parts << "header";
        if (!WebPage()->isHidden()) parts << "web";
        if (!page->findChild<QLabel*>("labDeviceOffline")->isHidden()) parts << "offline";
        return parts.join('+');
    }

    // A page made anew on the site loaded afresh, the device shown (message
    // 112) and the channel chosen (113, when not 0), then the reports, all
    // met by the device manager's observers before the page takes them in
    // runs of that many events: what the pane shows, the header's device
    // and whether its operations show.
    QString Follow(int64_t device, int64_t channel, const std::vector<kbqttest::DeviceReport>& reports,
                   size_t run, int turnBudgetMs) {
        page.reset();
        HostServices services;
        page = std::make_unique<CDeviceConfigManager>(nullptr);
        page->InitPtrInterfaceManager(&services.registry);
        page->resize(1000, 700);
        Send(112, device);
        if (channel != 0) {
            Send(113, channel);
        }
        KWDXModel::Testing::SetGatheredRuns(run, turnBudgetMs);
        const bool told = kbqttest::ReportTogether(reports) && kbqttest::WaitTaken();
        KWDXModel::Testing::ResetGatheredRuns();
        const QString outcome = QStringLiteral("%1 %2 %3%4")
                                    .arg(Shown(), DeviceName())
                                    .arg(Group("wgtSystem")->isHidden() ? "-" : "operations")
                                    .arg(told ? "" : " (not all told)");
        page.reset();
        DeleteLaterNow();
        return outcome;
    }

    DevCfgAppFolder folder;
    HostServices host;
    std::unique_ptr<CDeviceConfigManager> page;
};

// What a page did with a reply: its signal, on which thread, and whether
// the record was still alive then.
struct Received {
    QString what;
    const Quelt::DevConfigEx_Base* record = nullptr;
    bool onGuiThread = false;
    bool recordAlive = false;
};

// Connects to the reply signals of every page of the header.
void RecordReplies(CDeviceResourceList* header, std::vector<Received>& received, const int* destroyedAtSend) {
    auto note = [&received, destroyedAtSend](const QString& what, const Quelt::DevConfigEx_Base* record) {
        received.push_back({what, record, QThread::currentThread() == qApp->thread(),
                            ProbeRecord::s_destroyed.load() == *destroyedAtSend});
    };
    // The record is the reply signals' last argument, whatever comes before.
    auto record = [](auto... args) { return std::get<sizeof...(args) - 1>(std::make_tuple(args...)); };
    auto connectGet = [&](auto* page, const QString& name) {
        using Page = std::remove_pointer_t<decltype(page)>;
        QObject::connect(page, &Page::sgnGetInfo, page,
                         [=](auto... args) { note(name + " get", record(args...)); });
    };
    auto connectSet = [&](auto* page, const QString& name) {
        using Page = std::remove_pointer_t<decltype(page)>;
        QObject::connect(page, &Page::sgnSetInfo, page,
                         [=](auto... args) { note(name + " set", record(args...)); });
    };
    auto* time = header->findChild<CDeviceTimeSetup*>();
    connectGet(time, "time");
    connectSet(time, "time");
    connectGet(header->findChild<DCM::QLocalAlarm*>(), "alarm");
    connectSet(header->findChild<DCM::QLocalAlarm*>(), "alarm");
    connectSet(header->findChild<CDevCfgModifyPwd*>(), "password");
    connectGet(header->findChild<CDevCfgFireWall*>(), "firewall");
    connectSet(header->findChild<CDevCfgFireWall*>(), "firewall");
    QObject::connect(time, &CDeviceTimeSetup::sgnSetCurDateTime, time,
                     [=](int, const QString&) { note("time clock", nullptr); });
}

// A set-the-clock record whose destruction is counted with the probes'.
class ProbeClockRecord : public Quelt::DevConfigEx_Operator_SetCurrentTime {
public:
    ProbeClockRecord() : Quelt::DevConfigEx_Operator_SetCurrentTime(Quelt::DevLogin_Info(), false) {
        currentTime = "2024-02-29 23:59:59";
    }
    ~ProbeClockRecord() override { ++ProbeRecord::s_destroyed; }
};

std::shared_ptr<Quelt::QUELTCBMessage> MakeMessage(int messageId, Quelt::DevConfigEx_Base* record) {
    std::shared_ptr<Quelt::QUELTCBMessage> message;
    switch (messageId) {
        case 762:
            message = std::make_shared<Quelt::DevSetConfigExMsg>();
            break;
        case 763:
            message = std::make_shared<Quelt::DevGetConfigExMsg>();
            break;
        case 764:
            message = std::make_shared<Quelt::DevOperatorExMsg>();
            break;
        case 11009:
            message = std::make_shared<Quelt::DevControlNotifyUpgradeMsg>();
            break;
        default:
            message = std::make_shared<Quelt::DevGetConfigExMsg>();
            break;
    }
    message->messageId = messageId;
    message->requestId = 4242;
    message->config = record;
    return message;
}

// The page tests wait for replies inside the delivery of a posted event (the
// body of a modal run): a reply queued behind it before that delivery began
// still arrives while they wait.
TEST(DevCfgWaitTest, AWaitInsideAPostedEventDeliversTheEventsQueuedBehindIt) {
    QObject context;
    bool replied = false;
    bool seen = false;
    bool done = false;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            seen = WaitFor([&] { return replied; }, 5000);
            done = true;
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &context, [&] { replied = true; }, Qt::QueuedConnection);
    while (!done) QCoreApplication::processEvents();
    EXPECT_TRUE(seen);
}

TEST_F(DeviceConfigPageTest, RepliesFromTheSdkThreadReachThePageOfTheirTypeOnTheGuiThread) {
    struct Row {
        Quelt::Testing::Module module;
        int messageId;
        int type;
        const char* page;          // empty: dropped
        bool clockRecord = false;  // a set-the-clock record rather than a probe
    };
    const Row rows[] = {
        {Quelt::Testing::Module::DevConfigEx, 762, 59, "time set"},
        {Quelt::Testing::Module::DevConfigEx, 762, 60, "password set"},
        {Quelt::Testing::Module::DevConfigEx, 762, 69, "alarm set"},
        {Quelt::Testing::Module::DevConfigEx, 762, 121, "firewall set"},
        {Quelt::Testing::Module::DevConfigEx, 762, 58, ""},
        {Quelt::Testing::Module::DevConfigEx, 762, 57, ""},
        {Quelt::Testing::Module::DevConfigEx, 763, 59, "time get"},
        {Quelt::Testing::Module::DevConfigEx, 763, 69, "alarm get"},
        {Quelt::Testing::Module::DevConfigEx, 763, 121, "firewall get"},
        {Quelt::Testing::Module::DevConfigEx, 763, 60, ""},
        {Quelt::Testing::Module::DevConfigEx, 763, 58, ""},
        {Quelt::Testing::Module::DevConfigEx, 764, 4, "time clock", true},
        {Quelt::Testing::Module::DevConfigEx, 764, 4, ""},  // not a set-the-clock record
        {Quelt::Testing::Module::DevConfigEx, 764, 0, ""},
        {Quelt::Testing::Module::DevConfigEx, 764, 7, ""},
        {Quelt::Testing::Module::DevControl, 11009, 0, ""},
        {Quelt::Testing::Module::DevConfigEx, 999, 121, ""},
        {Quelt::Testing::Module::General, 763, 121, "firewall get"},
    };
    Send(112, 1);
    ASSERT_EQ(DeviceName(), "Recorder-1");
    std::vector<Received> received;
    int destroyedAtSend = 0;
    RecordReplies(Header(), received, &destroyedAtSend);

    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.messageId << " type " << row.type);
        received.clear();
        destroyedAtSend = ProbeRecord::s_destroyed;
        Quelt::DevConfigEx_Base* record = row.clockRecord
                                              ? static_cast<Quelt::DevConfigEx_Base*>(new ProbeClockRecord)
                                              : new ProbeRecord(row.type);
        Quelt::Testing::InjectMessage(row.module, MakeMessage(row.messageId, record));
        record->Release();  // the SDK and the page hold it from here on
        // A routed reply after it tells when the GUI thread has seen it.
        auto* marker = new ProbeRecord(121);
        Quelt::Testing::InjectMessage(Quelt::Testing::Module::DevConfigEx, MakeMessage(763, marker));
        marker->Release();
        ASSERT_TRUE(WaitFor([&] { return !received.empty() && received.back().record == marker; }));
        received.pop_back();
        if (*row.page == '\0') {
            EXPECT_TRUE(received.empty());
        } else {
            ASSERT_EQ(received.size(), 1u);
            EXPECT_EQ(received[0].what, row.page);
            EXPECT_TRUE(received[0].onGuiThread);
            EXPECT_TRUE(received[0].recordAlive) << "the record is held until the reply is routed";
        }
        EXPECT_TRUE(WaitFor([&] { return ProbeRecord::s_destroyed == destroyedAtSend + 2; }))
            << "every record is given back once";
    }
}

TEST_F(DeviceConfigPageTest, ClicksRebuildTheDisplayOnlyWhenItChanges) {
    struct Row {
        int64_t device;
        const char* name;
        bool operationsShown;
        bool webPage;       // the web page shows instead of the header
        bool rebuiltAgain;  // a second click on the same node rebuilds
    };
    const Row rows[] = {
        {12, "Offline-1", false, false, true},   // offline
        {13, "Unknown-0", false, false, false},  // type 0
        {1, "Recorder-1", true, false, false},   // supported type
        {5, "Controller-1", true, false, false},
        {6, "", false, true, false},  // no built-in pages: the web page
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        Send(112, row.device);
        QPointer<CDeviceTimeSetup> first = OnlyPage<CDeviceTimeSetup>();
        if (!row.webPage) {
            EXPECT_EQ(DeviceName(), row.name);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(!Group("wgtSystem")->isHidden(), row.operationsShown);
        }
        if (row.operationsShown || row.webPage) {
            EXPECT_EQ(WebPage()->isHidden(), !row.webPage);
            EXPECT_EQ(Header()->isHidden(), row.webPage);
        }
        Send(112, row.device);
        if (!row.webPage) {
            EXPECT_EQ(first.isNull(), row.rebuiltAgain);
        }
    }
    // Groups: the header lets go of the device's pages.
    QStandardItem* root = host.manager.GetGroupTreeModel()->GetItem(1, 0);
    ASSERT_NE(root, nullptr);
    page->findChild<CDeviceConfigLeftBar*>()->OnGroupTreeClick(root->index(), 1);
    DeleteLaterNow();
    EXPECT_EQ(Header()->findChild<CDeviceTimeSetup*>(), nullptr);
    EXPECT_TRUE(Group("wgtSystem")->isHidden());
}

// The page without a device says how to choose one, in place of an empty
// header; any device shown takes its place, and message 114 brings it back.
TEST_F(DeviceConfigPageTest, ThePageWithoutADeviceSaysHowToChooseOne) {
    auto* hint = page->findChild<QLabel*>("labPickDevice");
    ASSERT_NE(hint, nullptr);
    auto shown = [&] { return Shown(); };
    EXPECT_EQ(shown(), "hint");
    EXPECT_EQ(hint->text(), "No device is chosen. Choose a device in the device list to configure it.");
    Send(112, 12);  // offline: its header, operations hidden, and the word why
    EXPECT_EQ(shown(), "header+offline");
    EXPECT_EQ(DeviceName(), "Offline-1");
    Send(114, 0);
    EXPECT_EQ(shown(), "hint");
    Send(112, 1);
    EXPECT_EQ(shown(), "header");
    Send(112, 6);
    EXPECT_EQ(shown(), "web");
    Send(114, 0);
    EXPECT_EQ(shown(), "hint");
    // The device shown last is shown afresh.
    Send(112, 6);
    EXPECT_EQ(shown(), "web");
}

TEST_F(DeviceConfigPageTest, ModuleMessagesSelectNodesAndAnswerTheWindowRestore) {
    Send(112, 1);
    Send(112, 999);  // unknown: nothing changes
    EXPECT_EQ(DeviceName(), "Recorder-1");
    Send(113, 2301);  // a door of Access-1: selected, the header stays
    EXPECT_EQ(page->GetSelectedItemID(), 2);
    EXPECT_EQ(DeviceName(), "Recorder-1");
    Send(2, 5);
    EXPECT_EQ(DeviceName(), "Recorder-1");

    auto* const untouched = reinterpret_cast<QRecoverSubWndBase*>(0x1);
    QRecoverSubWndBase* answer = untouched;
    QSystem::GetInstance()->m_nInitialPage = 0;
    Send(106, 77, reinterpret_cast<qint64>(&answer));
    EXPECT_EQ(answer, untouched);
    QSystem::GetInstance()->m_nInitialPage = 4;
    Send(106, 77, reinterpret_cast<qint64>(&answer));
    QSystem::GetInstance()->m_nInitialPage = 0;
    ASSERT_NE(answer, untouched);
    std::unique_ptr<QRecoverSubWndBase> owned(answer);
    EXPECT_EQ(owned->WinId(), 77);
    EXPECT_EQ(owned->Module(), MODULE_INDEX_DEVICECONFIG);
    EXPECT_EQ(owned->ClassName(), "QRecoverSubWndBase");
    EXPECT_EQ(owned->IsVisible(), !page->isHidden());
}

TEST_F(DeviceConfigPageTest, DeviceGoingOfflineAndBackHidesAndShowsTheOperations) {
    Send(112, 1);
    ASSERT_FALSE(Group("wgtSystem")->isHidden());
    Quelt::Testing::SetOnline(1, false);
    EXPECT_TRUE(WaitFor([&] { return Group("wgtSystem")->isHidden(); }));
    Quelt::Testing::SetOnline(1, true);
    EXPECT_TRUE(WaitFor([&] { return !Group("wgtSystem")->isHidden(); }));
}

// An offline device says so below its header, in place of the web page of
// the device shown before; online again, it is shown as a click shows it.
TEST_F(DeviceConfigPageTest, AnOfflineDeviceSaysSoAndIsShownAfreshOnlineAgain) {
    Send(112, 6);
    ASSERT_EQ(Shown(), "web");
    Quelt::Testing::SetOnline(6, false);
    EXPECT_TRUE(WaitFor([&] {
        Send(112, 6);
        return Shown() == "header+offline";
    })) << Shown().toStdString();
    EXPECT_EQ(page->findChild<QLabel*>("labDeviceOffline")->text(),
              "The device is offline. It can be configured once it is online again.");
    EXPECT_TRUE(Group("wgtSystem")->isHidden());
    Quelt::Testing::SetOnline(6, true);
    EXPECT_TRUE(WaitFor([&] { return Shown() == "web"; })) << Shown().toStdString();
    Send(112, 1);
    EXPECT_EQ(Shown(), "header");
}

// The device on show that goes offline says so at once, without a click:
// its header, operations hidden, and the offline line, in place of its
// operations or its web page. Online again, it is shown as a click shows it,
// whether its node or one of its channels (message 113) is chosen by then,
// and the line goes wherever the operations show again.
TEST_F(DeviceConfigPageTest, ADeviceOnShowThatGoesOfflineSaysSoAtOnceAndComesBackOnline) {
    struct Row {
        int64_t device;
        int64_t channel;  // chosen while offline; 0: none
        const char* name;
        const char* online;  // what the pane shows online
    };
    const Row rows[] = {
        {1, 0, "Recorder-1", "header"},
        {1, 1001, "Recorder-1", "header"},
        {6, 0, "Camera-6", "web"},
        {6, 6001, "Camera-6", "web"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("device %1, channel %2").arg(row.device).arg(row.channel).toStdString());
        Send(112, row.device);
        ASSERT_EQ(Shown().toStdString(), row.online);
        Quelt::Testing::SetOnline(row.device, false);
        EXPECT_TRUE(WaitFor([&] { return Shown() == "header+offline"; })) << Shown().toStdString();
        EXPECT_EQ(DeviceName(), row.name);
        EXPECT_TRUE(Group("wgtSystem")->isHidden());
        if (row.channel != 0) {
            Send(113, row.channel);
            ASSERT_EQ(page->GetSelectedItemID(), row.device);
            EXPECT_EQ(Shown().toStdString(), "header+offline");
        }
        Quelt::Testing::SetOnline(row.device, true);
        EXPECT_TRUE(WaitFor([&] { return Shown() == row.online; })) << Shown().toStdString();
        if (QLatin1String(row.online) == QLatin1String("header")) {
            EXPECT_FALSE(Group("wgtSystem")->isHidden());
        }
        Send(114, 0);
    }
}

// An outage's reports reach the page in one turn, or in runs over several:
// it shows what it shows when it takes each in a turn of its own (as queued
// calls one per event did). Among them the device on show goes and comes
// back, and the chosen one is removed. (The page reads the devices as they
// are when it takes an event, which is why the SDK's state must not differ
// between the two.)
TEST_F(DeviceConfigPageTest, DevicesChangesTakenTogetherDoWhatTheyDoOneByOne) {
    using R = kbqttest::DeviceReport;
    struct Row {
        int64_t device;
        int64_t channel;
        std::vector<R> reports;
        const char* pane;  // what the pane shows at the end
    };
    const Row rows[] = {
        {1, 0, {{1, R::Offline}, {6, R::Offline}, {1, R::Online}, {6, R::Online}}, "header"},
        {6, 0, {{6, R::Offline}, {1, R::Offline}, {6, R::Online}, {1, R::Online}}, "web"},
        {1, 1001, {{1, R::Offline}, {2, R::Removed}, {1, R::Online}, {1, R::Offline}}, "header+offline"},
        {2, 0, {{1, R::Offline}, {2, R::Removed}, {1, R::Online}}, "header"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("device %1, channel %2").arg(row.device).arg(row.channel).toStdString());
        const QString oneByOne = Follow(row.device, row.channel, row.reports, 1, 0);
        EXPECT_EQ(oneByOne.section(' ', 0, 0).toStdString(), row.pane) << oneByOne.toStdString();
        EXPECT_EQ(Follow(row.device, row.channel, row.reports, 512, 60000).toStdString(),
                  oneByOne.toStdString())
            << "in one turn";
        EXPECT_EQ(Follow(row.device, row.channel, row.reports, 2, 0).toStdString(), oneByOne.toStdString())
            << "two a turn";
    }
}

TEST_F(DeviceConfigPageTest, EveryDeviceShownRebuildsAllSixPagesWiredToTheHeader) {
    Send(112, 1);
    QPointer<CDevCfgFireWall> old = OnlyPage<CDevCfgFireWall>();
    QPointer<CDeviceTimeSetup> oldTime = OnlyPage<CDeviceTimeSetup>();
    ASSERT_NE(old, nullptr);
    EXPECT_FALSE(oldTime->GetFloatDialog()->findChild<QWidget*>("chkDSTEnable")->isHidden());

    Send(112, 10);  // class "QKWZ4M-Sim": no daylight-saving controls
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(oldTime.isNull());
    EXPECT_TRUE(OnePageEach());
    EXPECT_TRUE(
        OnlyPage<CDeviceTimeSetup>()->GetFloatDialog()->findChild<QWidget*>("chkDSTEnable")->isHidden());

    // A page disables the header while it is open and enables it again.
    emit OnlyPage<CDevCfgFireWall>()->sgnEnableParentWgt(false);
    EXPECT_FALSE(Group("wgtSystem")->isEnabled());
    emit OnlyPage<CDevCfgFireWall>()->sgnEnableParentWgt(true);
    EXPECT_TRUE(Group("wgtSystem")->isEnabled());
}

TEST_F(DeviceConfigPageTest, DeviceRemovedWhileItsPageRunsModallyClosesAndDropsThePage) {
    Send(112, 1);
    QPointer<CDevCfgFireWall> firewall = OnlyPage<CDevCfgFireWall>();
    bool ranModally = false;
    WhenModal([&] {
        ranModally = firewall->GetFloatDialog()->isVisible();
        EXPECT_FALSE(Group("wgtSystem")->isEnabled());
        KWDXLogic::Testing::RemoveDevice(1);
        // Never hang: whatever is still open closes after the wait.
        QTimer::singleShot(5000, [firewall] {
            if (firewall) firewall->GetFloatDialog()->reject();
        });
    });
    Click("btnFireWall");  // returns when the panel's modal run ends
    EXPECT_TRUE(ranModally);
    DeleteLaterNow();
    EXPECT_TRUE(firewall.isNull());
    EXPECT_TRUE(NoPages());
    EXPECT_TRUE(Group("wgtSystem")->isHidden());
    EXPECT_TRUE(Group("wgtSystem")->isEnabled()) << "the closed page enabled the header again";
}

// Replies for the three pages that take them (firewall, local alarm, time)
// meet every rebuild of the pages (none to device 1, 1 to 2, 2 to 1) at each
// point: taken in by the pages about to go, queued for them and delivered
// once they have gone, sent as the rebuild starts (the SDK thread answers
// meanwhile), and meant for the pages just made; a last one finds no pages at
// all. They reach only live pages (AddressSanitizer) and every record is
// given back. The cost is the rebuilds: each meets all four once.
TEST_F(DeviceConfigPageTest, RepliesDuringRebuildsReachOnlyLivePages) {
    const int destroyedBefore = ProbeRecord::s_destroyed;
    int sent = 0;
    auto reply = [&](std::initializer_list<int> types) {
        for (int type : types) {
            auto* record = new ProbeRecord(type);
            Quelt::Testing::InjectMessage(Quelt::Testing::Module::DevConfigEx, MakeMessage(763, record));
            record->Release();
            ++sent;
        }
    };
    const std::initializer_list<int> pageTypes = {121, 69, 59};
    for (int64_t device : {1, 2, 1}) {
        SCOPED_TRACE(::testing::Message() << "device " << device);
        reply(pageTypes);
        ASSERT_TRUE(Quelt::Testing::WaitForSdkThread());
        QCoreApplication::processEvents();  // the pages about to go take them in
        reply(pageTypes);
        ASSERT_TRUE(Quelt::Testing::WaitForSdkThread());  // queued for the pages about to go
        reply(pageTypes);                                 // the SDK thread answers during the rebuild
        Send(112, device);
        reply(pageTypes);
        ASSERT_TRUE(Quelt::Testing::WaitForSdkThread());
        QCoreApplication::processEvents();  // every reply queued so far, for the new pages
    }
    page->findChild<CDeviceResourceList*>()->ChangeSeletedToGroup();
    reply({121});
    EXPECT_TRUE(WaitFor([&] { return ProbeRecord::s_destroyed == destroyedBefore + sent; }));
    DeleteLaterNow();
    EXPECT_TRUE(NoPages());
}

TEST_F(DeviceConfigPageTest, UpgradeOfTheSimulatedDeviceReportsItsOutcomeAndShowsTheNewVersion) {
    struct Row {
        const char* what;
        QByteArray content;
        const char* notification;
        const char* version;
    };
    const QByteArray filler = QByteArray("simulated firmware image\n").repeated(4000);
    const Row rows[] = {
        {"bad magic", "NOTFW1\nV9.9.9\n" + filler, "Failed to upgrade!", "V1.0.0"},
        {"firmware", "SIMFW1\nV2.0.0\n" + filler, "Successfully upgrade!", "V2.0.0"},
    };
    Send(112, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QFile file(folder.File("firmware.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.content);
        file.close();
        WhenModal([&] {
            QPointer<CDeviceUpgradeDlg> dialog =
                qobject_cast<CDeviceUpgradeDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>("lineUpgrade")->setText(file.fileName());
            dialog->GetButton(0x400)->click();
            // Never hang: a run still open after the wait is closed.
            QTimer::singleShot(10000, [dialog] {
                if (dialog) dialog->CloseUpgradeDlg();
            });
        });
        Click("btnUpgrade");  // returns when the dialog has closed
        EXPECT_TRUE(TakeNotificationTexts().contains(row.notification));
        EXPECT_TRUE(
            WaitFor([&] { return Header()->findChild<QLabel*>("m_pDevVersion")->text() == row.version; }));
    }
}

// What one click on an operation button opened.
struct Opened {
    bool modal = false;      // a dialog of the page ran modally
    bool slidIn = false;     // a panel: in its place at the right edge of the page
    bool headerOff = false;  // the header's operations were disabled meanwhile
    int slideEnds = -1;      // a panel: ends of its slides from the click to its close
};

// Every dialog the header opens closes by its close button, its Cancel and
// Escape alike, and the same operation opens again at once: Escape once
// rejected a panel behind its page's back, which left the header disabled.
TEST_F(DeviceConfigPageTest, EveryPanelClosesByItsCloseButtonCancelOrEscapeAndOpensAgainAtOnce) {
    enum class Way { CloseButton, Cancel, Escape };
    struct Row {
        const char* button;
        int64_t device;
        bool slides;  // a floating panel, not a dialog of its own
        bool hasCancel;
    };
    // Recorder-1 (1), Access-1 (2), Door-17 (7) and Controller-1 (5).
    const Row rows[] = {
        {"btnTimeSetup", 1, true, true},         {"btnUpgrade", 1, false, true},
        {"btnExtractAttendance", 2, true, true}, {"btnLocalAlarm", 2, true, true},
        {"btnModifyPwd", 7, true, true},         {"btnDNSConfig", 5, true, true},
        {"btnFireWall", 5, true, true},          {"btnConfigFile", 5, false, false},
    };
    const std::pair<Way, const char*> ways[] = {
        {Way::CloseButton, "close button"}, {Way::Cancel, "Cancel"}, {Way::Escape, "Escape"}};
    // On show, as a person finds it, wider than the header needs: the panels
    // keep to its right edge.
    page->resize(1280, 800);
    page->show();
    auto headerEnabled = [&] {
        return Group("wgtSystem")->isEnabled() && Group("wgtAttendance")->isEnabled() &&
               Group("wgtManager")->isEnabled();
    };
    // Clicks the button and closes what opens modally in the way given.
    auto run = [&](const char* button, Way way) {
        Opened opened;
        bool ran = false;
        WhenModal([&] {
            ran = true;
            // The page's data first: a wait on the device takes the keys.
            WaitFor([&] {
                for (auto* overlay : Header()->findChildren<WaitingWidget_DevCfgCtrl*>()) {
                    if (overlay->IsWaiting()) return false;
                }
                return true;
            });
            QPointer<KBGUI::KBDialog> dialog =
                qobject_cast<KBGUI::KBDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) return;
            opened.modal = true;
            opened.headerOff = !headerEnabled();
            auto* panel = qobject_cast<Bellkit::CFloatDialog*>(dialog);
            std::unique_ptr<QSignalSpy> slides;
            if (panel != nullptr) {
                // Against the page's right edge, as high as the page, within
                // the screen where the page lies larger than it (and never
                // smaller than the panel's form allows).
                const QRect page_area(page->mapToGlobal(QPoint(0, 0)), page->size());
                const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
                const QRect area =
                    page_area.intersected(screen).isEmpty() ? page_area : page_area.intersected(screen);
                opened.slidIn = PageOfPanel(panel) != nullptr &&
                                panel->pos() == QPoint(qMax(area.left(), area.right() + 1 - panel->width()),
                                                       area.top()) &&
                                panel->height() == qMax(area.height(), panel->minimumHeight());
                slides = std::make_unique<QSignalSpy>(panel, &Bellkit::CFloatDialog::SignalAnimationFinished);
            }
            if (way == Way::CloseButton) {
                dialog->findChild<QPushButton*>("btnClose")->click();
            } else if (way == Way::Cancel) {
                dialog->findChild<QPushButton*>("btnCancel")->click();
            } else {
                // As a person presses it: to the widget with the focus.
                QApplication::setActiveWindow(dialog);
                QWidget* focus = QApplication::focusWidget();
                QTest::keyClick(focus != nullptr && focus->window() == dialog ? focus : dialog.data(),
                                Qt::Key_Escape);
            }
            if (slides != nullptr) opened.slideEnds = slides->count();
            // Never hang: a dialog still open after the wait is closed.
            QTimer::singleShot(5000, [dialog] {
                if (dialog && dialog->isVisible()) dialog->reject();
            });
        });
        Click(button);  // returns when the modal run ends
        EXPECT_TRUE(WaitFor([&] { return ran; }));
        QCoreApplication::processEvents();
        return opened;
    };
    for (const Row& row : rows) {
        Send(112, row.device);
        for (const auto& way : ways) {
            if (way.first == Way::Cancel && !row.hasCancel) continue;
            SCOPED_TRACE(::testing::Message()
                         << row.button << " on device " << row.device << ", closed by " << way.second);
            const Opened first = run(row.button, way.first);
            EXPECT_TRUE(first.modal);
            EXPECT_TRUE(first.headerOff || !row.slides);
            EXPECT_EQ(first.slidIn, row.slides);
            // A panel slides out as its close button takes it.
            EXPECT_EQ(first.slideEnds, row.slides ? 1 : -1);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_TRUE(headerEnabled());
            const Opened again = run(row.button, Way::CloseButton);
            EXPECT_TRUE(again.modal) << "the operation opens again";
            EXPECT_EQ(again.slidIn, row.slides);
            EXPECT_TRUE(headerEnabled());
        }
    }
    TakeNotificationTexts();
}

TEST_F(DeviceConfigPageTest, StaticHelpersAddressDevicesThroughTheDeviceManager) {
    Quelt::DevLogin_Info login;
    login.strIp = "untouched";
    EXPECT_EQ(CDeviceConfigManager::CreateSelectedDevLoginInfo(999, login), -1);
    EXPECT_STREQ(login.strIp.c_str(), "untouched");
    ASSERT_EQ(CDeviceConfigManager::CreateSelectedDevLoginInfo(1, login), 0);
    EXPECT_EQ(login.nDeviceId, 1);
    EXPECT_STREQ(login.strIp.c_str(), "127.0.0.11");
    EXPECT_EQ(login.nPort, 37777);
    EXPECT_STREQ(login.strUser.c_str(), "admin");
    EXPECT_EQ(CDeviceConfigManager::GetSelectedDevType(5), 23);
    EXPECT_EQ(CDeviceConfigManager::GetSelectedDevType(999), 0);
    EXPECT_NE(CDeviceConfigManager::GetQueltDevControl(), nullptr);
    theApp.pQUELT = nullptr;
    EXPECT_EQ(CDeviceConfigManager::GetQueltDevControl(), nullptr);
}

}  // namespace
