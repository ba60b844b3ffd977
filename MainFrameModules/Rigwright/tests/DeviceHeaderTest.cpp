// The device header on its own: which buttons a device gets, what its own
// operations send and report (scripted message boxes and SDK modules), and
// which rights the buttons need.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <memory>

#include "Bellwork/CFloatDialog.h"
#include "WDXMoudleManager.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDeviceResourceList.h"
#include "DeviceConfig/Testing.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "Groundwork/QSystem.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/Testing.h"
#include "Kickoff/Testing.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

// Names that Shown() looks up in the header. A container missing from this list can never appear
// in Shown()'s result, so an expected set that names it would fail. Each name must also exist in
// the header, because Shown() uses the looked-up widget without a null check. btnExtractAttendance
// is listed beside wgtExtractAttendance because some devices show the container without its
// button.
const QStringList kContainers = {
    "wgtTimeSetup", "wgtUpgrade",    "wgtRestart",          "wgtAlarmLink",         "wgtSoftReset",
    "wgtHardReset", "wgtAttendance", "wgtExtractPersonnel", "wgtExtractAttendance", "btnExtractAttendance",
    "wgtManager",   "wgtModifyPwd",  "wgtFireWall",         "wgtDNSConfig",         "wgtConfigFile"};

// Builds a header on the host's registry, feeds it a device by id, then reads its child widgets or
// clicks them. The usual order in a test is to set up modules or fakes, call MakeHeader(), then
// Show(), and only then Shown() or Click(). The enabled modules, the logged-in user and the wait
// divisor live outside the fixture, so TearDown() puts them back for the next test.
class DeviceHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.siteLoaded);
        // The returned texts are dropped on purpose: notifications raised before the test body
        // must not count in its first comparison.
        TakeNotificationTexts();
    }
    void TearDown() override {
        // The header goes first, while host and its registry still exist, and deferred deletions
        // are flushed before the shared settings are put back.
        header.reset();
        DeleteLaterNow();
        QSystem::GetInstance()->m_vecEnableModules = {QStringLiteral("Attendance")};
        Kickoff::Testing::SetLoggedInUser(-1);
        Testing::SetWaitDivisor(1);
        EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
    }

    // The module list is set before the header is constructed, so it holds from the header's first
    // step on. Calling this again replaces the previous header, which gives a table row a fresh
    // start.
    void MakeHeader(const QVector<QString>& modules = {QStringLiteral("Attendance")}) {
        QSystem::GetInstance()->m_vecEnableModules = modules;
        header = std::make_unique<CDeviceResourceList>(nullptr);
        header->InitPtrInterfaceManager(&host.registry);
    }
    void Show(int64_t id) {
        KWDXLogic::IDevice* device = theApp.pDeviceManager->GetDevice(id);
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
        // the header as it was.
        ASSERT_NE(device, nullptr);
        header->SetDisplayInfo(id, device, true);
        // Gives back the reference taken for this call once the header has been given the device.
        device->Release();
        DeleteLaterNow();
    }
    QWidget* Child(const QString& name) const { return header->findChild<QWidget*>(name); }
    // The header itself is never shown here, so isVisible() would be false for its children.
    // isVisibleTo(header) answers whether a child would show if the header did, and it also counts
    // hidden parents in between.
    QSet<QString> Shown() const {
        QSet<QString> shown;
        for (const QString& name : kContainers) {
            // What a person sees once the header shows.
            if (Child(name)->isVisibleTo(header.get())) shown.insert(name);
        }
        return shown;
    }
    // click() runs the handlers before it returns, including a modal dialog they open. Box answers
    // and panel closers must therefore be in place before this call.
    void Click(const char* button) { header->findChild<QPushButton*>(button)->click(); }
    WaitingWidget_DevCfgCtrl* Overlay() const { return header->findChild<WaitingWidget_DevCfgCtrl*>(); }

    // Members are built in this order and destroyed in reverse: the folder exists before the host
    // starts, and the header cannot outlive the host whose registry it was given.
    DevCfgAppFolder folder;
    HostServices host;
    std::unique_ptr<CDeviceResourceList> header;
};

QSet<QString> Names(std::initializer_list<const char*> names) {
    QSet<QString> set;
    for (const char* name : names) set.insert(QString::fromLatin1(name));
    return set;
}

TEST_F(DeviceHeaderTest, TypeModelGenerationClassLoginAndModulesDecideTheButtons) {
    const QSet<QString> system = Names({"wgtTimeSetup", "wgtUpgrade", "wgtRestart"});
    const QSet<QString> data =
        Names({"wgtAttendance", "wgtExtractPersonnel", "wgtExtractAttendance", "btnExtractAttendance"});
    const QSet<QString> management =
        Names({"wgtManager", "wgtModifyPwd", "wgtFireWall", "wgtDNSConfig", "wgtConfigFile"});
    const QSet<QString> passwordOnly = Names({"wgtManager", "wgtModifyPwd"});
    const QSet<QString> resets = Names({"wgtSoftReset", "wgtHardReset"});
    const QSet<QString> alarm = Names({"wgtAlarmLink"});
    // Set difference: the three data containers stay and only the button inside the group drops
    // out.
    const QSet<QString> noAttendanceButton = data - Names({"btnExtractAttendance"});
    struct Row {
        const char* what;
        QVector<QString> modules;
        std::vector<int64_t> devices;  // shown in turn; the last one is checked
        QSet<QString> shown;
        const char* generation;
    };
    // Device 1 appears under three module lists, which isolates the effect of the modules:
    // Attendance gives the three system containers plus the four data names, no module leaves the
    // three, and Visitor adds only wgtAttendance and wgtExtractPersonnel. The last row shows 7 and
    // then 5 on one header and expects the same set as 5 alone, so the password-only choice for 7
    // must not carry over.
    const Row rows[] = {
        {"recorder, generation 3", {"Attendance"}, {1}, system + data, "3th Generation"},
        {"QKT model, generation 2: local alarm",
         {"Attendance"},
         {2},
         system + data + alarm,
         "2th Generation"},
        {"type 23: resets and management, no data", {"Attendance"}, {5}, system + resets + management, "N/A"},
        {"type 17, password model, default account",
         {"Attendance"},
         {7},
         system + data + alarm + passwordOnly,
         "2th Generation"},
        {"type 17, password model, other account",
         {"Attendance"},
         {8},
         system + data + alarm,
         "2th Generation"},
        {"QKV model of a gate", {"Attendance"}, {9}, system + data, "2th Generation"},
        {"class QKWZ4M", {"Attendance"}, {10}, system + noAttendanceButton, "1th Generation"},
        {"class QKW", {"Attendance"}, {11}, system + noAttendanceButton, "1th Generation"},
        {"no module: no data group", {}, {1}, system, "3th Generation"},
        {"Visitor only: personnel",
         {"Visitor"},
         {1},
         system + Names({"wgtAttendance", "wgtExtractPersonnel"}),
         "3th Generation"},
        {"type 23 after a password-only device", {"Attendance"}, {7, 5}, system + resets + management, "N/A"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MakeHeader(row.modules);
        for (int64_t device : row.devices) Show(device);
        EXPECT_EQ(Shown(), row.shown);
        EXPECT_EQ(header->findChild<QLabel*>("m_pDevGeneration")->text(), row.generation);
    }
}

TEST_F(DeviceHeaderTest, HeaderTextsShowNotAvailableForMissingValuesAndThePasswordModelsMatchExactly) {
    MakeHeader();
    Show(2);  // Access-1 has no serial number
    EXPECT_EQ(header->findChild<QLabel*>("m_pDevName")->text(), "Access-1");
    EXPECT_EQ(header->findChild<QLabel*>("m_pLabIP")->text(), "127.0.0.12");
    EXPECT_EQ(header->findChild<QLabel*>("m_pLabSN")->text(), "N/A");
    // Both the prefixed and the bare model name count. The match is case-sensitive, and a null
    // name gives false.
    EXPECT_TRUE(header->IsSupportModifyPwd("QKT-ASC1202"));
    EXPECT_TRUE(header->IsSupportModifyPwd("ASC1202"));
    EXPECT_FALSE(header->IsSupportModifyPwd("qkt-asc1202"));
    EXPECT_FALSE(header->IsSupportModifyPwd(nullptr));
}

TEST_F(DeviceHeaderTest, OperationsSendAfterConfirmationAndReportTheirReplyOrTimeOut) {
    // The fakes are installed and the host refilled before MakeHeader(), so the header is built
    // with them already in place.
    FakeEntity entity;
    FakeDevConfigEx config;
    host.manager.UseModules(&entity, &config, nullptr);
    host.Refill();
    // Shortens the header's wait so that the rows that time out finish quickly; TearDown() sets
    // the divisor back to 1.
    Testing::SetWaitDivisor(1000);
    // One click and what follows it. An answer of 0x400 confirms and 0x2000 declines. A requestId
    // of -1 stands for a send that failed, while 0 is a valid id.
    struct Row {
        const char* button;
        int answer;     // the confirmation box's
        int requestId;  // the send's
        int replyId;    // -2: no reply
        int result;
        QStringList notifications;
        bool timesOut;
    };
    const QString wait = "Waiting for the device time out, please try again!";
    // Example: a confirmed restart is sent with id 7 but the reply carries 8. The reply is
    // ignored, the overlay keeps waiting, and the time-out gives one text made of the failure and
    // the wait message joined without a space. With a reply of 7, result 0 reports success and 5
    // reports failure. An id of -1 reports failure at once, without the wait message.
    const Row rows[] = {
        {"btnRestart", 0x2000, 7, -2, 0, {}, false},
        {"btnRestart", 0x400, -1, -2, 0, {"Failed to reboot device!"}, false},
        {"btnRestart", 0x400, 7, 7, 0, {"Reboot device successful!"}, false},
        {"btnRestart", 0x400, 7, 7, 5, {"Failed to reboot device!"}, false},
        {"btnRestart", 0x400, 7, 8, 0, {"Failed to reboot device!" + wait}, true},
        {"btnSoftReset", 0x2000, 4, -2, 0, {}, false},
        {"btnSoftReset", 0x400, 0, -2, 0, {"Failed to soft reset device!" + wait}, true},
        {"btnSoftReset", 0x400, 0, 0, 0, {"Soft reset device successful!"}, false},
        {"btnHardReset", 0x400, -1, -2, 0, {"Failed to hard reset device!"}, false},
        {"btnHardReset", 0x400, 3, 3, 0, {"Hard reset device successful!"}, false},
        {"btnHardReset", 0x400, 0, -2, 0, {"Failed to hard reset device!" + wait}, true},
    };
    // One header serves the whole table. Device 5 is used because it offers both reset buttons as
    // well as restart.
    MakeHeader();
    Show(5);
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.button << " answer " << row.answer << " id " << row.requestId
                                          << " reply " << row.replyId);
        // Both fakes are shared by the rows, so the records of the previous row must go before the
        // sends are counted.
        config.sentOperators.clear();
        entity.control.calls.clear();
        // The operations do not all send through the same fake, so both get the row's id and the
        // two send counts are added up below.
        config.nextId = row.requestId;
        entity.control.nextId = row.requestId;
        KBGUI::Testing::QueueMessageBoxAnswers({row.answer});
        Click(row.button);
        const QList<KBGUI::Testing::MessageBoxRecord> boxes = KBGUI::Testing::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, "Prompt");
        EXPECT_EQ(boxes[0].buttons, 0x2400);
        // Yes acts on the device: Enter answers No, as Escape does.
        EXPECT_EQ(boxes[0].defaultButton, 0x2000);
        const int sends = static_cast<int>(config.sentOperators.size()) + entity.control.calls.size();
        EXPECT_EQ(sends, row.answer == 0x400 ? 1 : 0);
        // A declined box or a refused send must not start the overlay. Id 0 must start it, hence
        // the comparison with >= 0.
        EXPECT_EQ(Overlay()->IsWaiting(), row.answer == 0x400 && row.requestId >= 0);

        // One reply of each kind, with the same id and result, goes to the header for whichever
        // button was clicked. Since exactly one text is expected, the kinds that do not belong to
        // the pending operation must add nothing. The operator reply points to the local reboot
        // record, which has to live until the last delivery.
        Quelt::Testing::TypedRecord reboot(0);
        Quelt::DevOperatorExMsg operatorReply;
        Quelt::DevControlSoftResetOperateMsg softReply;
        Quelt::DevControlHardResetOperateMsg hardReply;
        for (Quelt::QUELTCBMessage* reply :
             std::initializer_list<Quelt::QUELTCBMessage*>{&operatorReply, &softReply, &hardReply}) {
            reply->requestId = row.replyId;
            reply->result = row.result;
        }
        operatorReply.config = &reboot;
        if (row.replyId != -2) {
            header->DealCBMessage(&operatorReply);
            header->DealCBMessage(&softReply);
            header->DealCBMessage(&hardReply);
        }
        QStringList seen;
        // Taking the texts empties the store, so the polling adds each batch to seen instead of
        // reading it twice.
        if (row.timesOut) {
            EXPECT_TRUE(WaitFor([&] {
                seen += TakeNotificationTexts();
                return !seen.isEmpty();
            }));
            // A reply after the time-out finds nothing pending.
            operatorReply.requestId = softReply.requestId = hardReply.requestId = row.requestId;
            header->DealCBMessage(&operatorReply);
            header->DealCBMessage(&softReply);
            header->DealCBMessage(&hardReply);
        }
        // For rows without a time-out this is the only collection. After a time-out it catches any
        // extra text caused by the late replies, which would break the comparison.
        seen += TakeNotificationTexts();
        EXPECT_EQ(seen, row.notifications);
        EXPECT_FALSE(Overlay()->IsWaiting() && row.replyId == row.requestId);
        // Ends a wait that the row left running, such as after an unanswered send, so that the
        // next row starts with an idle overlay.
        Overlay()->StopWaiting(true);
    }
}

// A page that records the module messages it is sent.
class ProbePage : public QWidget {
public:
    QList<QPair<qint64, qint64>> messages;  // code, value

protected:
    // Qt delivers custom events here by type, so the type is checked before the static_cast.
    void customEvent(QEvent* event) override {
        if (event->type() == ModuleMessageEvent::EventType) {
            const auto* message = static_cast<ModuleMessageEvent*>(event);
            messages.append({message->code, message->arg1});
        }
    }
};

TEST_F(DeviceHeaderTest, ButtonsNeedTheUserInformationAndTheirRights) {
    // The window is declared before the page, so the page is destroyed first. A stack widget that
    // still had a parent when that parent died would be deleted by it.
    QSingleMainDlg window(QStringLiteral("test"));
    ProbePage personnel;
    window.GetContainManager()->AddModulePage(MODULE_INDEX_PERSONNEL, &personnel, "Personnel", QIcon());
    host.manager.SetContainManager(window.GetContainManager());
    host.Refill();
    struct Row {
        int user;
        const char* button;
        QStringList notifications;
        const char* pageOpened;  // class name of the page that ran, or empty
        bool personnelMessage;
    };
    // User 99 fails before any right is looked at. In the restart row this must also come before
    // the confirmation: no answer is queued, and TearDown() expects no unexpected box. User 2 is
    // refused both extractions but may open the time setup. User 1's personnel button opens no
    // page here and sends a module message instead.
    const Row rows[] = {
        {99, "btnTimeSetup", {"Get current user info failed!"}, "", false},
        {99, "btnRestart", {"Get current user info failed!"}, "", false},
        {2,
         "btnExtractPersonnel",
         {"The current user does not have personnel manager permission!"},
         "",
         false},
        {2, "btnExtractAttendance", {"The current user does not have attendance permission!"}, "", false},
        {2, "btnTimeSetup", {}, "Rigwright::CDeviceTimeSetup", false},
        {1, "btnExtractAttendance", {}, "Rigwright::CDevCfgExtractAttendceEx", false},
        {1, "btnExtractPersonnel", {}, "", true},
        {1, "btnFireWall", {}, "Rigwright::CDevCfgFireWall", false},
    };
    MakeHeader();
    Show(5);
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.user << " " << row.button);
        Kickoff::Testing::SetLoggedInUser(row.user);
        personnel.messages.clear();
        QString opened;
        bool headerDisabled = false;
        // Runs inside the panel's modal loop, while Click() has not yet returned. It notes the
        // page's class and the header's state at that moment, then cancels the page so that the
        // loop ends.
        const auto closePanel = [&] {
            auto* panel = qobject_cast<Bellkit::CFloatDialog*>(QApplication::activeModalWidget());
            if (panel == nullptr) return;
            QWidget* page = PageOfPanel(panel);
            ASSERT_NE(page, nullptr);
            opened = page->metaObject()->className();
            // Has to be read while the panel is open, because the header is enabled again once the
            // click returns.
            headerDisabled = !Child("wgtSystem")->isEnabled();
            QMetaObject::invokeMethod(page, "OnBtnCancelClicked");
        };
        // A row that opens a page waits for its panel; a row that opens none
        // still closes (and names) a panel that the click's own modal run
        // would show, instead of hanging in it.
        if (*row.pageOpened != '\0') {
            WhenModal(closePanel);
        } else {
            QTimer::singleShot(0, closePanel);
        }
        Click(row.button);
        // If the click ran no event loop, the zero timer fires here. It must do so within this
        // row, since closePanel refers to the row's local variables.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(TakeNotificationTexts(), row.notifications);
        EXPECT_EQ(opened, row.pageOpened);
        // The header is disabled exactly while a page is open: rows without a page expect false,
        // the others true.
        EXPECT_EQ(headerDisabled, !opened.isEmpty());
        EXPECT_TRUE(Child("wgtSystem")->isEnabled());
        if (row.personnelMessage) {
            ASSERT_EQ(personnel.messages.size(), 1);
            // The message carries code 1 and, as its value, 5, the id of the device passed to
            // Show().
            EXPECT_EQ(personnel.messages[0].first, 1);
            EXPECT_EQ(personnel.messages[0].second, 5);
        } else {
            EXPECT_TRUE(personnel.messages.isEmpty());
        }
    }
    // The window is local to this test while the host lives on into TearDown(), so the host must
    // let go of its container manager first.
    host.manager.SetContainManager(nullptr);
    host.Refill();
}

}  // namespace
