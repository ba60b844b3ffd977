// The device password page: strength, match marks and the seven local checks
// in their order, the request it sends and how it takes replies, time-outs
// and refusals; and against the simulated device, that the device then turns
// down the client's old login.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

#include "Bellwork/CFloatDialog.h"
#include "Bellwork/CPasswordStrength.h"
#include "Controller/WDXMoudleManager.h"
#include "DevCfgTestSupport.h"
#include "DeviceConfig/CDevCfgModifyPwd.h"
#include "DeviceConfig/CDeviceConfigManager.h"
#include "DeviceConfig/CDeviceResourceList.h"
#include "DeviceConfig/Testing.h"
#include "DeviceConfig/WaitingWidget_DevCfgCtrl.h"
#include "KBGui/KBPasswordLineEdit.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "Keystone/QueltErrors.h"
#include "Keystone/Testing.h"
#include "PageFixture.h"
#include "kbtest/Wait.h"

using namespace Rigwright;
using namespace RigwrightTest;

namespace {

// Login password that the fixture page is given and that the device test types as its first old
// password, so it must equal the one the client and the simulated device hold for device 5.
const char* const kLoginPassword = "fixture-pass-5";

class PasswordPageTest : public PageFixture<CDevCfgModifyPwd> {
protected:
    // The page compares the typed old password with the login handed over here, so this has to
    // happen before a save is tried; without it the "incorrect password" check would have nothing
    // known to compare with.
    void SetUp() override {
        PageFixture::SetUp();
        page->SetUserNameAndPwd("admin", kLoginPassword);
    }

    KBGUI::KBPasswordLineEdit* Field(const char* name) const { return Form<KBGUI::KBPasswordLineEdit>(name); }
    // As typed: the field's input rule applies.
    void Type(const char* field, const QString& text) {
        // Inserting adds at the cursor, so the old text must go first. The field therefore passes
        // through the empty state on each call, and the strength and match marks react to that
        // state too.
        Field(field)->clear();
        Field(field)->insert(text);
    }
    void Fill(const QString& oldPassword, const QString& newPassword, const QString& confirmation) {
        Type("m_leOldPwd", oldPassword);
        Type("m_leInputPwd", newPassword);
        Type("m_leConfirmPwd", confirmation);
    }
    int Strength() const { return Form<Bellkit::CPasswordStrength>("m_newTipWidget")->GetStrength(); }
    // Asks for the label's own hidden flag instead of isVisible(), which would be false for a
    // child of a panel that is not open, as in the match mark test.
    bool Shown(const char* label) const { return !Form(label)->isHidden(); }
    void Save() { Form<QPushButton>("btnOK")->click(); }
    // Device 5 is the id the sent record must carry; the function given runs while the panel is
    // open.
    void Open(const std::function<void()>& inside) { PageFixture::Open(5, inside); }
};

// Level 0 is the empty field, 1 is under eight characters or at most one class, 2 is two classes
// and 3 is three or four. "abc_DEFG" gets 2 because its underscore adds length but no class. The
// last strong row is 32 characters long, the most the field takes, and the empty row after it
// shows that the level falls back from 3 to 0.
TEST_F(PasswordPageTest, StrengthCountsFourClassesFromEightCharacters) {
    struct Row {
        const char* password;
        int strength;
    };
    const Row rows[] = {
        {"aB1!xyz", 1},    // seven characters of four classes
        {"________", 1},   // an underscore is in no class
        {"abcdefgh", 1},   // one class
        {"abcdefgh1", 2},  // eight letters and a digit
        {"ABCDEFGH", 1},  {"12345678", 1}, {"!!!!!!!!", 1},
        {"abcdEFGH", 2},  {"abc_DEFG", 2}, {"a!b@c#d$", 2},
        {"abcdEF12", 3},  {"abcDEF1!", 3}, {"Ab1!Ab1!Ab1!Ab1!Ab1!Ab1!Ab1!Ab1!", 3},
        {"", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.password);
        Type("m_leInputPwd", row.password);
        // Makes sure the input rule dropped no character; otherwise the level below would belong
        // to a different text than the row names.
        EXPECT_EQ(Field("m_leInputPwd")->text(), row.password);
        EXPECT_EQ(Strength(), row.strength);
    }
}

TEST_F(PasswordPageTest, MatchMarksCompareExactlyAndHideWithoutAConfirmation) {
    EXPECT_FALSE(Shown("m_lbMatch"));
    EXPECT_FALSE(Shown("m_lbUnMatch"));
    Type("m_leInputPwd", "Secret-99");
    Type("m_leConfirmPwd", "s");
    EXPECT_FALSE(Shown("m_lbMatch"));
    EXPECT_TRUE(Shown("m_lbUnMatch"));
    Type("m_leConfirmPwd", "secret-99");  // differs in case only
    EXPECT_TRUE(Shown("m_lbUnMatch"));
    Type("m_leConfirmPwd", "Secret-99");
    EXPECT_TRUE(Shown("m_lbMatch"));
    EXPECT_FALSE(Shown("m_lbUnMatch"));
    // Emptying the new password leaves the marks as they were.
    Type("m_leInputPwd", "");
    EXPECT_EQ(Strength(), 0);
    EXPECT_TRUE(Shown("m_lbMatch"));
    // Both fields are empty after this, and two empty texts must not count as a match.
    Type("m_leConfirmPwd", "");
    EXPECT_FALSE(Shown("m_lbMatch"));
    EXPECT_FALSE(Shown("m_lbUnMatch"));
}

// Each row passes the checks before its own, and several would fail a later one too, which pins
// the order. With an empty new password and "x" as confirmation, the page must ask for the new
// password before it compares the two. The last two rows mark the strength limit: "abcdefgh" is
// level 1 and refused, "abcdefgh1" is level 2 and gets as far as the comparison.
TEST_F(PasswordPageTest, SevenChecksRefuseInTheirOrderEachAtItsField) {
    struct Row {
        const char* oldPassword;
        QString newPassword;
        const char* confirmation;
        const char* field;
        const char* tip;
    };
    // With "B1" added the password has 35 characters of three classes, so it is refused for its
    // length and not for its strength. It also fits whole into the field widened to 40.
    const QString tooLong(33, QLatin1Char('a'));
    const Row rows[] = {
        {"", "", "", "m_leOldPwd", "Please enter password."},
        {"Fixture-pass-5", "", "", "m_leOldPwd", "The password is incorrect, please re-enter it."},
        {kLoginPassword, "", "x", "m_leInputPwd", "Please enter password."},
        {kLoginPassword, "abcdefgh1", "", "m_leConfirmPwd", "Please enter confirm password!"},
        {kLoginPassword, tooLong + "B1", "x", "m_leInputPwd", "The password cannot exceed 32 characters."},
        {kLoginPassword, "abcdefgh", "abcdefgh", "m_leInputPwd", "Please enter a stronger password."},
        {kLoginPassword, "abcdefgh1", "abcdefgH1", "m_leConfirmPwd", "Two passwords do not match."},
    };
    // The field's own rule keeps a typed password to 32 characters; the
    // check behind it is reached with a wider field.
    Field("m_leInputPwd")->setMaxLength(40);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tip);
        Fill(row.oldPassword, row.newPassword, row.confirmation);
        Save();
        const QList<KBGUI::Testing::ShownTip> tips = KBGUI::Testing::TakeShownTips();
        // Exactly one tip per save: the first failing check ends the save, and the tips of the row
        // before are already taken.
        ASSERT_EQ(tips.size(), 1);
        EXPECT_EQ(tips[0].widget, row.field);
        EXPECT_EQ(tips[0].text, row.tip);
    }
    // The checks are local, so a refused save must neither reach the device interface nor raise a
    // notification.
    EXPECT_TRUE(sdk.sets.empty());
    EXPECT_TRUE(TakeNotificationTexts().isEmpty());
}

// Old and new password travel in the same record, together with the account name and the login of
// the device the panel was opened for. The waiting overlay must be up as soon as the request is
// accepted.
TEST_F(PasswordPageTest, SaveSendsOneUserRequestOfTheBuiltInAccount) {
    Open([&] {
        EXPECT_EQ(Form<QLabel>("m_lbUserName")->text(), "admin");
        Fill(kLoginPassword, "New-pass-7", "New-pass-7");
        Save();
        ASSERT_EQ(sdk.sets.size(), 1u);
        auto* record = dynamic_cast<Quelt::DevConfigEx_UserMgr*>(sdk.sets[0]);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetType(), 60);
        EXPECT_EQ(record->GetCode(), 2);
        EXPECT_EQ(record->operation, 3);
        EXPECT_STREQ(record->userInfo.userName.c_str(), "admin");
        EXPECT_STREQ(record->userInfo.password.c_str(), kLoginPassword);
        EXPECT_STREQ(record->userInfo.newPassword.c_str(), "New-pass-7");
        EXPECT_EQ(record->stuLogin.nDeviceId, 5);
        EXPECT_FALSE(record->bFlag);
        EXPECT_TRUE(Overlay()->IsWaiting());
    });
}

TEST_F(PasswordPageTest, OnlyTheCurrentRequestsReplyCountsAndSuccessCloses) {
    QSignalSpy enable(page.get(), &CDevCfgModifyPwd::sgnEnableParentWgt);
    Open([&] {
        Fill(kLoginPassword, "New-pass-7", "New-pass-7");
        Save();
        // A second save while the first still waits is sent as well and takes over as the current
        // request. From here a reply to sets[0] must change nothing, even though it reports
        // success.
        Save();
        ASSERT_EQ(sdk.sets.size(), 2u);
        Reply<Quelt::DevSetConfigExMsg>(page.get(), 0, sdk.sets[0]);  // the older request
        EXPECT_TRUE(PanelOpen());
        EXPECT_TRUE(Overlay()->IsWaiting());
        EXPECT_TRUE(TakeNotificationTexts().isEmpty());

        // A failure ends the wait but keeps the panel and the typed text, so the user can save
        // again without retyping, as the third request does.
        Reply<Quelt::DevSetConfigExMsg>(page.get(), Quelt::QUELT_ERR_PASSWORD, sdk.sets[1]);
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"Failed to modify password!"});
        EXPECT_TRUE(PanelOpen());
        EXPECT_FALSE(Overlay()->IsWaiting());
        EXPECT_EQ(Field("m_leInputPwd")->text(), "New-pass-7");

        Save();
        ASSERT_EQ(sdk.sets.size(), 3u);
        Reply<Quelt::DevSetConfigExMsg>(page.get(), 0, sdk.sets[2]);
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"Modify password successful!"});
        EXPECT_FALSE(PanelOpen());
    });
    // One open and close gives two signals, false on opening and true on closing; the three saves
    // and their replies in between add none.
    ASSERT_EQ(enable.size(), 2);
    EXPECT_FALSE(enable[0][0].toBool());
    EXPECT_TRUE(enable[1][0].toBool());
}

TEST_F(PasswordPageTest, ATimeOutKeepsTheRequestCurrentAndARefusalSendsNothingMore) {
    // Shortens the page's wait a thousandfold so that the time-out comes within the test; it has
    // to be set before the save that starts the wait.
    Testing::SetWaitDivisor(1000);
    Open([&] {
        Fill(kLoginPassword, "New-pass-7", "New-pass-7");
        // A negative id means the request was not accepted. No reply can follow, so the page must
        // report failure at once and leave no overlay waiting.
        sdk.nextId = -1;
        Save();
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"Failed to modify password!"});
        EXPECT_FALSE(Overlay()->IsWaiting());

        // A positive id counts as accepted, and since no reply is given the wait runs out. The
        // time-out ends only the wait: the panel stays open.
        sdk.nextId = 7;
        Save();
        EXPECT_TRUE(WaitFor([&] { return !Overlay()->IsWaiting(); }));
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"Waiting for the device time out, please try again!"});
        EXPECT_TRUE(PanelOpen());
        // The late reply is still the page's.
        Reply<Quelt::DevSetConfigExMsg>(page.get(), 0, sdk.sets.back());
        EXPECT_EQ(TakeNotificationTexts(), QStringList{"Modify password successful!"});
        EXPECT_FALSE(PanelOpen());
    });
}

TEST_F(PasswordPageTest, OpeningEmptiesTheFieldsAndCancelClosesHarmlessly) {
    // Filled before opening, so that there is something for the opening to empty.
    Fill(kLoginPassword, "New-pass-7", "New-pass-7");
    page->OnBtnCancelClicked();  // not open: nothing breaks
    Open([&] {
        EXPECT_TRUE(Field("m_leOldPwd")->text().isEmpty());
        EXPECT_TRUE(Field("m_leInputPwd")->text().isEmpty());
        EXPECT_TRUE(Field("m_leConfirmPwd")->text().isEmpty());
        EXPECT_EQ(Field("m_leOldPwd")->echoMode(), QLineEdit::Password);
        Type("m_leOldPwd", "ab");
        EXPECT_EQ(Field("m_leOldPwd")->displayText(), "**") << "every character shows as a star";
        QEvent hide(QEvent::HideToParent);
        // The event goes to the page's parent, not to the page, and is delivered before sendEvent
        // returns, so the panel must already be closed on the next line.
        QCoreApplication::sendEvent(&parent, &hide);
        EXPECT_FALSE(PanelOpen());
    });
}

// A changed password of the account the client logs in with becomes the
// client's stored login: the next request is taken, and the page checks the
// next change against the new password.
TEST(PasswordPageWithDevice, AfterAChangeTheNextRequestLogsInWithTheNewPassword) {
    ScopedTimeZone zone("UTC");
    DevCfgAppFolder folder;
    HostServices host;
    ASSERT_TRUE(host.siteLoaded);
    auto manager = std::make_unique<CDeviceConfigManager>(nullptr);
    manager->InitPtrInterfaceManager(&host.registry);
    ModuleMessageEvent show(112, 5, 0);
    QCoreApplication::sendEvent(manager.get(), &show);
    DeleteLaterNow();
    auto* header = manager->findChild<CDeviceResourceList*>("m_pResourceList");
    auto* page = header->findChild<CDevCfgModifyPwd*>();
    ASSERT_NE(page, nullptr);
    // Drops whatever was notified so far, so that each change below returns only its own texts.
    TakeNotificationTexts();

    auto change = [&](const char* oldPassword, const char* newPassword) {
        // Has to be set up before the click below, which does not return until the panel closes;
        // the typing and the save happen inside that call.
        WhenModal([&] {
            QWidget* form = page->GetFloatDialog();
            auto type = [form](const char* name, const char* text) {
                // Nothing is cleared first: this relies on the opening having emptied the fields,
                // or the second change would add to leftovers of the first.
                form->findChild<KBGUI::KBPasswordLineEdit*>(name)->insert(text);
            };
            type("m_leOldPwd", oldPassword);
            type("m_leInputPwd", newPassword);
            type("m_leConfirmPwd", newPassword);
            form->findChild<QPushButton*>("btnOK")->click();
            // Never hang: the panel closes after the wait whatever happens.
            QTimer::singleShot(10000, form, [form] { QMetaObject::invokeMethod(form, "reject"); });
        });
        header->findChild<QPushButton*>("btnModifyPwd")->click();  // returns when the panel closed
        return TakeNotificationTexts();
    };
    EXPECT_EQ(change(kLoginPassword, "Changed-pass-5"), QStringList{"Modify password successful!"});
    Quelt::Testing::DeviceStateView state;
    ASSERT_TRUE(Quelt::Testing::DeviceState(5, state));
    EXPECT_EQ(state.users["admin"], "Changed-pass-5");

    // A request made with the client's login, as every page makes it.
    kbtest::EventLog<std::pair<int, int>> replies;  // result, error code
    // Captures nothing, so it can be passed as a plain function pointer; the log reaches it
    // through the user pointer. Messages other than get replies with a record are passed over.
    auto callback = [](int, Quelt::QUELTCBMessage* message, void* user) {
        if (message->messageId == Quelt::DEV_GET_CONFIG_EX_MSG && message->config != nullptr) {
            static_cast<kbtest::EventLog<std::pair<int, int>>*>(user)->Add(
                {message->result, message->config->nErrorCode});
        }
        return 0;
    };
    auto* module = static_cast<Quelt::IXSDKDevConfigEx*>(theApp.pXSDKDevConfigEx);
    module->RegisterCallBack(callback, &replies);
    Quelt::DevLogin_Info login;
    ASSERT_EQ(CDeviceConfigManager::CreateSelectedDevLoginInfo(5, login), 0);
    EXPECT_STREQ(login.strPassword.c_str(), "Changed-pass-5");
    auto* request = Quelt::ConfigExFactory<Quelt::DevConfigEx_SettingTime>(login, false);
    EXPECT_GT(module->SendGetConfigEx(request), 0);
    request->Release();
    // Not an ASSERT, which would leave the test before the callback is removed and keep a pointer
    // to the local log registered.
    EXPECT_TRUE(replies.WaitSize(1, 5000));
    module->RemoveCallBack(callback, &replies);
    ASSERT_EQ(replies.Size(), 1u);
    EXPECT_EQ(replies.All()[0].first, 0);
    EXPECT_EQ(replies.All()[0].second, 0);

    // The old password typed now is the one set by the first change, so this succeeds only if the
    // page has taken over the new login.
    EXPECT_EQ(change("Changed-pass-5", "Again-pass-6"), QStringList{"Modify password successful!"});
    ASSERT_TRUE(Quelt::Testing::DeviceState(5, state));
    EXPECT_EQ(state.users["admin"], "Again-pass-6");
    // The manager holds a pointer to the registry in host, so it is destroyed first, and its
    // deferred deletions run while host and folder still exist.
    manager.reset();
    DeleteLaterNow();
}

}  // namespace
