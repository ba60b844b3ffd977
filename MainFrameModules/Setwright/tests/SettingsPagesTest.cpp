// The basic, monitor and device settings pages: each loads the store, is
// edited, refuses what it must, saves, and its values come back after the
// store is read again from disk.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>
#include <QTimeEdit>

#include <string>
#include <vector>

#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"
#include "KBGui/KBSkin.h"
#include "KBGui/Testing.h"
#include "SystemConfig/AutoRegisterService.h"
#include "SystemConfig/QSystemBasicSettings.h"
#include "SystemConfig/QSystemConfigDlg.h"
#include "SystemConfig/QSystemDeviceCfg.h"
#include "SystemConfig/QSystemPreviewAndRecordCfg.h"
#include "PageTestSupport.h"
#include "WDXMoudleManager.h"
#include "kbqttest/TestAppFolder.h"
#include "kbtest/Ports.h"
#include "Keystone/QueltSdk.h"

namespace {

using namespace PageTest;

// Gives each test a folder of its own, two fixed local addresses and a store freshly read from
// that folder. The store is one object for the whole run, so without the reload the fields set by
// one test would show up in the next.
class PagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.IsValid());
        Groundwork::Testing::SetLocalAddresses({"127.0.0.1", "192.0.2.10"});
        QSystem::GetInstance()->LoadConfing();
        // Boxes and notices are collected for the whole process. Emptying both lists lets the
        // tests compare against exact lists and counts.
        KBGUI::Testing::TakeMessageBoxes();
        KBGUI::Testing::TakeNotifications();
    }
    // The addresses, the menu rights and the service are process-wide overrides and are put back
    // here. All bits set gives every menu right again. The last check fails a test in which a
    // message box came up that it had not prepared an answer for.
    void TearDown() override {
        Groundwork::Testing::SetLocalAddresses({});
        Groundwork::Testing::SetMenuRights(~quint64(0));
        SetAutoRegisterServiceForTest(nullptr);
        EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
    }

    TestAppFolder m_folder;
};

// ---------------------------------------------------------------- Basic page

class ImportedBasicSettings : public QSystemBasicSettings {
public:
    void MarkImported() { m_bImportLanguage = true; }
};

TEST_F(PagesTest, BasicLoadsEditsSavesAndReadsBack) {
    QSystem* store = QSystem::GetInstance();
    store->m_nLogSaveDays = 45;
    store->m_strSkin = "White";
    // The starting page is kept as the data of the combo item and not as its position, so the
    // checks below compare currentData. The network ability is a number too: 4 shows as Medium.
    store->m_nInitialPage = 4;
    store->m_nNetAbility = 4;
    store->m_strAutoCheckTime = "21:30:00";
    store->m_bCloseDontRemind = 0;  // as a store never saved by this page
    QSystemBasicSettings page;
    page.Load();
    EXPECT_EQ(Child<QLineEdit>(&page, "lineEdit")->text(), "45");
    EXPECT_EQ(Child<QComboBox>(&page, "comboSkin")->currentIndex(), 0);
    EXPECT_EQ(Child<QComboBox>(&page, "comboDefaultPage")->currentData().toInt(), 4);
    EXPECT_EQ(Child<QComboBox>(&page, "comboNetAbility")->currentText(), "Medium");
    EXPECT_EQ(Child<QTimeEdit>(&page, "timeEdit")->time(), QTime(21, 30));
    QComboBox* language = Child<QComboBox>(&page, "comboLanguage");
    EXPECT_EQ(language->itemText(0), "English");
    EXPECT_EQ(language->currentText(), "English");
    // Nothing edited: nothing reported, the hidden close reminder included.
    EXPECT_FALSE(page.CheckIfModified());

    // The item is looked up by the name the store gives for language 2, so the test does not
    // depend on the order of the list.
    language->setCurrentIndex(language->findText(store->getLanguageNameByID(2)));
    Child<QLineEdit>(&page, "lineEdit")->setText("60");
    Child<QComboBox>(&page, "comboSkin")->setCurrentIndex(1);
    Child<QComboBox>(&page, "comboDefaultPage")->setCurrentIndex(0);
    EXPECT_TRUE(page.CheckIfModified());
    ASSERT_TRUE(page.Save());
    EXPECT_EQ(store->m_nLanguageId, 2);
    // Save compares with the store before it overwrites it and leaves a mark for each of these
    // settings that changed, from which the caller can tell what has to be renewed.
    EXPECT_TRUE(store->m_bLanguageChanged);
    EXPECT_TRUE(store->m_bSkinChanged);
    EXPECT_TRUE(store->m_bLogSaveDaysChanged);
    EXPECT_EQ(store->m_strSkin, "DustyBlue");
    // These three have no edits in this test, yet Save writes them. The close reminder goes from 0
    // to 1 here although CheckIfModified did not count it as a change.
    EXPECT_EQ(store->m_nMaximizeMode, 1);
    EXPECT_EQ(store->m_nCloseAction, 1);
    EXPECT_EQ(store->m_bCloseDontRemind, 1);

    PersistAndReload();
    EXPECT_EQ(store->m_nLogSaveDays, 60);
    EXPECT_EQ(store->m_nLanguageId, 2);
    EXPECT_EQ(store->m_strSkin, "DustyBlue");
    EXPECT_EQ(store->m_nInitialPage, 0);
    EXPECT_EQ(store->m_strAutoCheckTime, "21:30:00");
    page.Load();
    EXPECT_FALSE(page.CheckIfModified());
}

TEST_F(PagesTest, BasicRefusesAnEmptyJournalTime) {
    QSystemBasicSettings page;
    page.Load();
    // setText does not go through the validator, which just guards typing, so an empty field
    // reaches Save and has to be refused there.
    Child<QLineEdit>(&page, "lineEdit")->setText("");
    KBGUI::Testing::QueueMessageBoxAnswers({16384});
    EXPECT_FALSE(page.Save());
    const auto boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "Prompt");
    EXPECT_EQ(boxes[0].text, "Journal save time should be within 1-9999 days.");
    EXPECT_EQ(boxes[0].buttons, 16384);
    // The validator takes 1 to 9999 only.
    QLineEdit* days = Child<QLineEdit>(&page, "lineEdit");
    int pos = 0;
    for (const char* bad : {"0", "012", "10000", "-1", "a"}) {
        QString text = bad;
        EXPECT_EQ(days->validator()->validate(text, pos), QValidator::Invalid) << bad;
    }
}

TEST_F(PagesTest, BasicLanguageFileSwitchesOnlyAfterTheWholeSaveAndSafely) {
    const QString target = QSystemBasicSettings::LanguageFileTarget();
    WriteFile(QSystemBasicSettings::LanguageFileSource(2), "lang=cn");
    WriteFile(QSystemBasicSettings::LanguageFileSource(1), "lang=en");
    WriteFile(target, "lang=en");
    QSystem* store = QSystem::GetInstance();

    // Through the dialog: the journal time is refused, so nothing switches.
    QSystemConfigDlg::SetPagesForTest(
        {{"Basic Setting", "btnBasicSettings", [] { return new QSystemBasicSettings(nullptr); }}});
    QSystemConfigDlg dlg(nullptr);
    QSystemConfigDlg::SetPagesForTest({});
    QComboBox* language = dlg.findChild<QComboBox*>("comboLanguage");
    language->setCurrentIndex(language->findText(store->getLanguageNameByID(2)));
    dlg.findChild<QLineEdit*>("lineEdit")->setText("");
    KBGUI::Testing::QueueMessageBoxAnswers({16384});
    // The language was changed in the same form as the refused journal time. The file, the stored
    // id and the restart mark must all be as before, which shows that the file is not copied while
    // the form is still being checked.
    EXPECT_FALSE(dlg.OnApply());
    EXPECT_EQ(ReadFile(target), "lang=en");
    EXPECT_EQ(store->m_nLanguageId, 1);
    EXPECT_FALSE(store->m_bLanguageChanged);

    // Accepted: the file switches, then the restart question (declined).
    dlg.findChild<QLineEdit*>("lineEdit")->setText("30");
    // Takes away the box of the refused attempt, so the count of 1 below stands for the restart
    // question alone.
    KBGUI::Testing::TakeMessageBoxes();
    KBGUI::Testing::QueueMessageBoxAnswers({8192});
    ASSERT_TRUE(dlg.OnApply());
    EXPECT_EQ(ReadFile(target), "lang=cn");
    EXPECT_EQ(KBGUI::Testing::TakeMessageBoxes().size(), 1);

    // A source that cannot be copied leaves the previous file in place.
    QFile::remove(QSystemBasicSettings::LanguageFileSource(1));
    ASSERT_TRUE(QDir().mkpath(QSystemBasicSettings::LanguageFileSource(1)));
    language->setCurrentIndex(language->findText("English"));
    KBGUI::Testing::QueueMessageBoxAnswers({8192});
    // Apply still succeeds: the settings are saved by then, and a language file that could not be
    // copied does not turn that into a failure.
    ASSERT_TRUE(dlg.OnApply());
    EXPECT_EQ(ReadFile(target), "lang=cn");
}

TEST_F(PagesTest, BasicImportFlagAsksForOneRestartOnly) {
    QSystem* store = QSystem::GetInstance();
    ImportedBasicSettings page;
    page.Load();
    // Goes through the life of the mark: a save without it asks for no restart, a save with it
    // does although the language is the same, and after CommitSave the next save is an ordinary
    // one again.
    ASSERT_TRUE(page.Save());
    EXPECT_FALSE(store->m_bLanguageChanged);
    page.MarkImported();
    ASSERT_TRUE(page.Save());
    EXPECT_TRUE(store->m_bLanguageChanged);
    page.CommitSave();
    ASSERT_TRUE(page.Save());
    EXPECT_FALSE(store->m_bLanguageChanged);
}

// The user-experience row is built but hidden and out of the grid; its
// explanation button shows the explanation.
TEST_F(PagesTest, BasicExperiencePlanRowIsHiddenAndItsButtonExplains) {
    QSystemBasicSettings page;
    page.resize(800, 600);
    page.show();
    auto* grid = page.findChild<QGridLayout*>("gridLayout");
    ASSERT_NE(grid, nullptr);
    auto* explain = page.findChild<QPushButton*>("btnExperiencePlanExplain");
    ASSERT_NE(explain, nullptr);
    EXPECT_EQ(explain->size(), QSize(12, 12));
    EXPECT_TRUE(explain->text().isEmpty());
    for (const char* name :
         {"lblExperiencePlan", "chkExperiencePlan", "btnExperiencePlanExplain", "lblVoiceTip_3"}) {
        auto* widget = page.findChild<QWidget*>(name);
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_TRUE(widget->isHidden()) << name;
    }
    EXPECT_EQ(page.findChild<QLabel*>("lblVoiceTip_3")->text(), "Active after Restart");
    // Hiding alone would leave the row's spacing in the grid, so the label must not be an item of
    // the grid, and neither may the layout that holds the rest of the row.
    EXPECT_EQ(grid->indexOf(page.findChild<QWidget*>("lblExperiencePlan")), -1);
    // layout() is null for an item that is a widget. If the named layout were not found, the
    // comparison would be null against null and fail, so the test cannot pass on a misspelt name.
    for (int i = 0; i < grid->count(); ++i)
        EXPECT_NE(grid->itemAt(i)->layout(), page.findChild<QLayout*>("horizontalLayout_12"));

    KBGUI::Testing::QueueMessageBoxAnswers({16384});
    // click() works on a hidden button as long as it is enabled, so the explanation can be tested
    // although a user cannot reach it.
    explain->click();
    const auto boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().title, "User experience plan");
    EXPECT_FALSE(boxes.first().text.isEmpty());
}

TEST_F(PagesTest, BasicAutomaticTimeCheckAsksBeforeTicking) {
    QSystemBasicSettings page;
    QCheckBox* box = Child<QCheckBox>(&page, "chkAutoCheckTime");
    box->setChecked(false);
    page.show();
    KBGUI::Testing::QueueMessageBoxAnswers({8192});
    // A real mouse click on a shown page, because the question belongs to the user's click:
    // setChecked above changes the box without asking. The first answer declines and must leave
    // the box unticked, the second accepts.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    KBGUI::Testing::QueueMessageBoxAnswers({1024});
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    const auto boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2);
    // The question changes the devices' clocks: Enter answers No.
    for (const auto& asked : boxes) EXPECT_EQ(asked.defaultButton, 8192);
    // Unticking needs no confirmation.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(Child<QTimeEdit>(&page, "timeEdit")->isEnabled());
}

// -------------------------------------------------------------- Monitor page

TEST_F(PagesTest, MonitorMapsStoredValuesAndSavesTheirForms) {
    QSystem* store = QSystem::GetInstance();
    QSystemPreviewAndRecordCfg page;
    QComboBox* replay = Child<QComboBox>(&page, "comboReplayTime");
    QLineEdit* record = Child<QLineEdit>(&page, "editLocalRecordTime");
    struct Case {
        int storedReplay;
        int expectedIndex;
    };
    // A stored time that is no item goes to the next longer one, and beyond the last item to the
    // last: 120 seconds shows as index 1, which is 5Minutes, and 5000 seconds as index 5, the same
    // as 3600.
    for (const Case c : {Case{60, 0}, Case{120, 1}, Case{3600, 5}, Case{5000, 5}}) {
        store->m_nInstantReplaySeconds = c.storedReplay;
        page.Load();
        EXPECT_EQ(replay->currentIndex(), c.expectedIndex) << c.storedReplay;
    }
    EXPECT_EQ(replay->itemText(1), "5Minutes");
    store->m_nInstantReplaySeconds = 300;
    // The record time is stored in seconds and shown in whole minutes: 90 / 60 gives 1, and the
    // odd 30 seconds are not shown.
    store->m_nLocalRecordSeconds = 90;
    store->m_nDefaultStreamType = 7;
    page.Load();
    EXPECT_EQ(record->text(), "1");
    EXPECT_EQ(Child<QComboBox>(&page, "comboStreamType")->currentIndex(), 0);
    EXPECT_TRUE(page.CheckIfModified());  // the stream type 7 cannot be shown

    // The way back multiplies by 60: 5 is stored as 300, and 45 further down as 2700. An empty
    // field is accepted and stored as 0.
    record->setText("5");
    QComboBox* tree = Child<QComboBox>(&page, "comboDevTreeType");
    tree->setCurrentIndex(1);
    Child<QCheckBox>(&page, "chkAutoSave")->setChecked(true);
    replay->setCurrentIndex(4);
    ASSERT_TRUE(page.Save());
    EXPECT_EQ(store->m_nLocalRecordSeconds, 300);
    EXPECT_EQ(store->m_nDefaultStreamType, 0);
    EXPECT_TRUE(store->m_bDevTreeChanged);
    // The mark for the device tree speaks of the latest save alone. Saving again without a change
    // must clear it, or the tree would be rebuilt for nothing.
    ASSERT_TRUE(page.Save());
    EXPECT_FALSE(store->m_bDevTreeChanged);
    record->setText("");
    ASSERT_TRUE(page.Save());
    EXPECT_EQ(store->m_nLocalRecordSeconds, 0);
    record->setText("45");
    ASSERT_TRUE(page.Save());

    PersistAndReload();
    EXPECT_EQ(store->m_nLocalRecordSeconds, 2700);
    EXPECT_EQ(store->m_nDevTreeType, 1);
    EXPECT_EQ(store->m_nInstantReplaySeconds, 1800);
    EXPECT_TRUE(store->m_bSaveDevTreeSelection);
    page.Load();
    EXPECT_FALSE(page.CheckIfModified());
}

TEST_F(PagesTest, MonitorSectionNeedsMenuRightOneOrTwo) {
    // The rights are read while the dialog is built, so they are set before each one. Without the
    // right the button exists but is hidden and left out of the navigation list, and the page
    // behind it is not made at all.
    Groundwork::Testing::SetMenuRights(0);
    QSystemConfigDlg without(nullptr);
    EXPECT_EQ(without.NavButtons().size(), 5);
    EXPECT_TRUE(without.findChild<QPushButton*>("btnPreviewAndRecord")->isHidden());
    EXPECT_EQ(without.findChild<QSystemPreviewAndRecordCfg*>(), nullptr);

    Groundwork::Testing::SetMenuRights(2);
    QSystemConfigDlg with(nullptr);
    EXPECT_EQ(with.NavButtons().size(), 6);
    EXPECT_NE(with.findChild<QSystemPreviewAndRecordCfg*>(), nullptr);
}

// --------------------------------------------------------------- Device page

class RecordingService : public IAutoRegisterService {
public:
    void Stop() override { calls.push_back("stop"); }
    int Start(const std::string& ip, int port) override {
        calls.push_back("start " + ip + ":" + std::to_string(port));
        return startResult;
    }
    std::vector<std::string> calls;
    int startResult = 0;
};

// Collects the page's controls by their object names. The pointers belong to the page, so a form
// must not be used after its page is gone.
struct DeviceForm {
    explicit DeviceForm(QSystemDeviceCfg& page)
        : autoFill(Child<QCheckBox>(&page, "chkAutoFill")),
          user(Child<QLineEdit>(&page, "edtUser")),
          key(Child<QLineEdit>(&page, "edtKey")),
          ip(Child<QComboBox>(&page, "comboServerIp")),
          on(Child<QCheckBox>(&page, "chkAutoRegister")),
          port(Child<QLineEdit>(&page, "linePort")) {}
    QCheckBox* autoFill;
    QLineEdit* user;
    QLineEdit* key;
    QComboBox* ip;
    QCheckBox* on;
    QLineEdit* port;
};

TEST_F(PagesTest, DeviceRefusesWhatItMustAndLeavesTheServiceAlone) {
    QTcpServer taken;
    // Port 0 lets the system pick a free port. The server keeps listening through the whole test,
    // which is what makes the last case a port in use.
    ASSERT_TRUE(taken.listen(QHostAddress("127.0.0.1"), 0));
    RecordingService service;
    SetAutoRegisterServiceForTest(&service);
    QSystem* store = QSystem::GetInstance();
    // Known values that differ from most of what the cases type, so a refused save that had stored
    // part of the form would show in the checks after the loop.
    store->m_bAutoRegister = true;
    store->m_nAutoRegisterPort = 9500;
    store->m_strAutoRegisterServerIp = "127.0.0.1";

    QSystemDeviceCfg page;
    page.Load();
    DeviceForm form(page);
    EXPECT_EQ(form.ip->count(), 2);
    EXPECT_EQ(form.ip->currentText(), "127.0.0.1");

    struct Case {
        const char* name;
        bool on;
        QString port;
        QString ip;
        QString message;
    };
    const QString takenPort = QString::number(taken.serverPort());
    // The limits are tried from both sides: 65536 is the first port too high, and "00000" shows
    // that the number counts and not the text, since it is neither empty nor "0". Each case has a
    // single fault, so exactly one message is expected.
    const Case cases[] = {
        {"empty port", true, "", "127.0.0.1", "Port can not be empty!"},
        {"port above 65535", true, "99999", "127.0.0.1", "Port can not be more than 65535!"},
        {"port 65536", true, "65536", "127.0.0.1", "Port can not be more than 65535!"},
        {"port 0", true, "0", "127.0.0.1", "Port can not be less than 1!"},
        {"port 00000", true, "00000", "127.0.0.1", "Port can not be less than 1!"},
        {"address not local", true, "9600", "198.51.100.7", "Server IP is not Valid,Please Refresh IP!"},
        {"port in use", true, takenPort, "127.0.0.1", "The port is already in use!"},
    };
    for (const Case& c : cases) {
        form.on->setChecked(c.on);
        form.port->setText(c.port);
        // A list that is not editable takes none but its own items. It is made editable for the
        // moment so that an address outside the list can reach Save.
        form.ip->setEditable(true);
        form.ip->setEditText(c.ip);
        EXPECT_FALSE(page.Save()) << c.name;
        EXPECT_EQ(NotificationTexts(), QStringList{c.message}) << c.name;
        form.ip->setEditable(false);
    }
    // Not even a stop was recorded. A refused form must leave a running service running with its
    // old address and port.
    EXPECT_TRUE(service.calls.empty());
    EXPECT_TRUE(store->m_bAutoRegister);
    EXPECT_EQ(store->m_nAutoRegisterPort, 9500);
    EXPECT_EQ(store->m_strAutoRegisterServerIp, "127.0.0.1");

    // Auto fill without a user is refused by Check, before any page saves.
    form.autoFill->setChecked(true);
    form.user->clear();
    KBGUI::Testing::QueueMessageBoxAnswers({16384});
    EXPECT_FALSE(page.Check());
    const auto boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Device login user can not be empty!");
    form.user->setText("admin");
    EXPECT_TRUE(page.Check());
}

TEST_F(PagesTest, DeviceRestartsTheServiceOnlyWhenCommittedAndKeepsTheKeySecret) {
    RecordingService service;
    SetAutoRegisterServiceForTest(&service);
    QSystem* store = QSystem::GetInstance();
    QSystemDeviceCfg page;
    page.Load();
    DeviceForm form(page);
    form.autoFill->setChecked(true);
    form.user->setText("operator");
    form.key->setText("k3y-v@lue");
    form.on->setChecked(true);
    const int port = kbtest::FreePort(kbtest::Proto::Tcp, 1, "0.0.0.0");
    ASSERT_NE(port, 0);
    form.port->setText(QString::number(port));
    form.ip->setCurrentIndex(form.ip->findText("192.0.2.10"));
    ASSERT_TRUE(page.Save());
    // Save puts the form into the store in memory and goes no further. The service is driven by
    // CommitSave and the file is written by WriteNorConfig, so a later page can still refuse
    // without the service having been touched.
    EXPECT_TRUE(service.calls.empty());
    EXPECT_FALSE(QFile::exists(QSystem::ConfigFilePath()));
    page.CommitSave();
    // Stop comes before start, since the old listener may hold the very port the new one needs.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"stop", "start 192.0.2.10:" + std::to_string(port)}));
    EXPECT_TRUE(store->m_bServerIpChanged);

    // Unchanged service: no call. Switched off: stopped, the port is kept.
    service.calls.clear();
    ASSERT_TRUE(page.Save());
    page.CommitSave();
    EXPECT_TRUE(service.calls.empty());
    form.on->setChecked(false);
    // With the service off the typed port is not taken over. 9700 is dropped and the store keeps
    // the port saved before, ready for when the service is switched on again.
    form.port->setText("9700");
    ASSERT_TRUE(page.Save());
    page.CommitSave();
    EXPECT_EQ(service.calls, (std::vector<std::string>{"stop"}));
    EXPECT_EQ(store->m_nAutoRegisterPort, port);

    ASSERT_TRUE(store->WriteNorConfig());
    // The key must not stand in the file as it was typed, yet loading must give it back unchanged,
    // so what is written has to be a form the store can turn back.
    EXPECT_FALSE(ReadFile(QSystem::ConfigFilePath()).contains("k3y-v@lue"));
    store->LoadConfing();
    EXPECT_EQ(store->m_strDevLoginUser, "operator");
    EXPECT_EQ(store->m_strDevLoginKey, "k3y-v@lue");
    EXPECT_FALSE(store->m_bAutoRegister);
    EXPECT_EQ(store->m_strAutoRegisterServerIp, "192.0.2.10");
    page.Load();
    EXPECT_FALSE(page.CheckIfModified());
}

TEST_F(PagesTest, DeviceWithTheServiceOffSavesWithoutALocalAddress) {
    QSystem* store = QSystem::GetInstance();
    store->m_strAutoRegisterServerIp = "192.0.2.10";
    Groundwork::Testing::SetLocalAddresses({"127.0.0.1"});
    QSystemDeviceCfg page;
    page.Load();
    DeviceForm form(page);
    form.on->setChecked(false);
    // An empty address would be refused with the service on. With it off the address is not
    // checked, so the other settings on the page can still be saved.
    form.ip->clear();
    form.autoFill->setChecked(true);
    form.user->setText("viewer");
    ASSERT_TRUE(page.Save());
    EXPECT_EQ(store->m_strDevLoginUser, "viewer");
    // The stored address is kept, not replaced by the empty choice.
    EXPECT_EQ(store->m_strAutoRegisterServerIp, "192.0.2.10");
    EXPECT_TRUE(NotificationTexts().isEmpty());
}

// The address of a fresh installation (none stored) is the one the page
// selects itself: no change until the user chooses another.
TEST_F(PagesTest, DeviceCountsTheServerAddressAsChangedOnlyWhenTheUserChoseOne) {
    QSystem* store = QSystem::GetInstance();
    Groundwork::Testing::SetLocalAddresses({"10.1.1.1", "127.0.0.1"});
    for (const QString& stored : {QString(), QString("10.1.1.1"), QString("192.0.2.99")}) {
        SCOPED_TRACE(stored.toStdString());
        store->m_strAutoRegisterServerIp = stored;
        QSystemDeviceCfg page;
        page.Load();
        DeviceForm form(page);
        const QString shown = form.ip->currentText();
        EXPECT_FALSE(page.CheckIfModified());
        // Picks whichever of the two addresses is not shown. Going back to the first one must
        // count as no change again, so the page compares with what Load put on show and does not
        // merely note that the user touched the list.
        form.ip->setCurrentText(shown == "10.1.1.1" ? "127.0.0.1" : "10.1.1.1");
        EXPECT_TRUE(page.CheckIfModified());
        form.ip->setCurrentText(shown);
        EXPECT_FALSE(page.CheckIfModified());
    }
}

TEST_F(PagesTest, DeviceResetAndRefresh) {
    QSystemDeviceCfg page;
    DeviceForm form(page);
    form.user->setText("x");
    form.port->setText("1234");
    Child<QPushButton>(&page, "btnReset")->click();
    EXPECT_TRUE(form.user->text().isEmpty());
    EXPECT_EQ(form.port->text(), "9500");
    EXPECT_TRUE(Child<QCheckBox>(&page, "chkAutoLogin")->isChecked());
    // The loopback address comes first in the list here, yet Reset selects the other one. After
    // the refresh the other address comes first and is selected again, so a real network address
    // is preferred wherever it stands.
    EXPECT_EQ(form.ip->currentText(), "192.0.2.10");
    Groundwork::Testing::SetLocalAddresses({"10.1.1.1", "127.0.0.1"});
    Child<QPushButton>(&page, "btnRefresh")->click();
    EXPECT_EQ(form.ip->count(), 2);
    EXPECT_EQ(form.ip->currentText(), "10.1.1.1");
}

// Through the dialog: a service that does not start after a save is told on
// the status line, which keeps the last notice, and the settings stay saved.
TEST_F(PagesTest, DeviceApplyTellsLastOfAServiceThatDidNotStart) {
    RecordingService service;
    service.startResult = -1;
    SetAutoRegisterServiceForTest(&service);
    QSystemConfigDlg dialog(nullptr);
    auto* page = dialog.findChild<QSystemDeviceCfg*>();
    ASSERT_NE(page, nullptr);
    DeviceForm form(*page);
    form.ip->setCurrentText("127.0.0.1");
    form.on->setChecked(true);
    // First a form that is refused: Apply returns false, tells one notice and does not reach the
    // service. This separates a refused save from the service failure that follows.
    form.port->setText("0");
    EXPECT_FALSE(dialog.OnApply());
    EXPECT_EQ(NotificationTexts(), QStringList{"Port can not be less than 1!"});
    EXPECT_TRUE(service.calls.empty());

    const int port = kbtest::FreePort(kbtest::Proto::Tcp, 1, "0.0.0.0");
    ASSERT_NE(port, 0);
    form.port->setText(QString::number(port));
    // Apply returns true although the service failed, because the settings were stored before the
    // service was started. The order of the two notices matters, as the second replaces the first
    // on the status line.
    ASSERT_TRUE(dialog.OnApply());
    EXPECT_EQ(service.calls, (std::vector<std::string>{"stop", "start 127.0.0.1:" + std::to_string(port)}));
    EXPECT_EQ(NotificationTexts(),
              (QStringList{"System config is saved successfully.",
                           QString("System config is saved, but the auto register service failed to start on "
                                   "127.0.0.1:%1.")
                               .arg(port)}));
    QSystem* store = QSystem::GetInstance();
    store->LoadConfing();
    EXPECT_TRUE(store->m_bAutoRegister);
    EXPECT_EQ(store->m_nAutoRegisterPort, port);
    EXPECT_FALSE(dialog.CheckIsModified());
}

// Close asks only when an Apply now would store something else. The port is
// stored only while the service is on, so a port typed with it off is none.
TEST_F(PagesTest, DeviceCloseAsksOnlyWhenApplyWouldStoreAnotherPort) {
    RecordingService service;
    SetAutoRegisterServiceForTest(&service);
    QSystemConfigDlg dialog(nullptr);
    auto* page = dialog.findChild<QSystemDeviceCfg*>();
    ASSERT_NE(page, nullptr);
    DeviceForm form(*page);
    QSystem* store = QSystem::GetInstance();
    const int free = kbtest::FreePort(kbtest::Proto::Tcp, 1, "0.0.0.0");
    ASSERT_NE(free, 0);
    const struct {
        const char* what;
        bool on;  // stored and ticked
        int stored;
        QString typed;
        bool apply;
        QStringList asked;
    } rows[] = {
        {"service off, port typed, applied", false, 0, "9500", true, {}},
        {"service off, port typed", false, 0, "9500", false, {}},
        {"service on, its port", true, free, QString::number(free), false, {}},
        {"service on, another port", true, free, "9500", false, {"Quit without saving?"}},
        {"service on, port cleared", true, free, "", false, {"Quit without saving?"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The test sets the store and not the tick box. Opening the dialog brings the stored
        // values into the form, so each row starts from its own state although all of them share
        // one dialog.
        store->m_bAutoRegister = row.on;
        store->m_nAutoRegisterPort = row.stored;
        store->m_strAutoRegisterServerIp = "127.0.0.1";
        dialog.open();
        form.port->setText(row.typed);
        if (row.apply) {
            ASSERT_TRUE(dialog.OnApply());
            // In the applied row 9500 was typed with the service off, so the store must still hold
            // 0. That is why closing afterwards has nothing to ask about.
            EXPECT_EQ(store->m_nAutoRegisterPort, row.stored);
        }
        if (!row.asked.isEmpty()) KBGUI::Testing::QueueMessageBoxAnswers({1024});
        dialog.OnCloseBtmClicked();
        EXPECT_EQ(BoxTexts(), row.asked);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// The host lends the SDK entity; the page's service then listens through it.
TEST(AutoRegisterService, DrivesTheListenerOfTheEntityTheHostLends) {
    theApp.pQUELT = nullptr;
    EXPECT_EQ(CurrentAutoRegisterService(), nullptr);
    theApp.pQUELT = Quelt::GetQUELTEntity();
    IAutoRegisterService* service = CurrentAutoRegisterService();
    ASSERT_NE(service, nullptr);
    // The probe finds a free port by listening on port 0 and closing again. Afterwards it serves
    // as the test: it cannot listen while the service holds the port, and it can once the service
    // has stopped.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress("127.0.0.1"), 0));
    const quint16 port = probe.serverPort();
    probe.close();
    ASSERT_EQ(service->Start("127.0.0.1", port), 0);
    EXPECT_FALSE(probe.listen(QHostAddress("127.0.0.1"), port));
    service->Stop();
    EXPECT_TRUE(probe.listen(QHostAddress("127.0.0.1"), port));
    theApp.pQUELT = nullptr;
}

// At the dialog's default size, with the product's skin, every visible
// control of every page lies inside the scroll area's view: nothing needs
// sideways scrolling.
TEST_F(PagesTest, EveryPageFitsTheDefaultWidth) {
    const QString skin = QString(KB_SETWRIGHT_SKIN);
    // The style sheet is copied to where the dialog looks for it, below the test's own folder and
    // the current skin version. This has to happen before the dialog is built, and the check on
    // styleSheet further down shows whether it was found.
    WriteFile(m_folder.File("Skin/" + KBGUI::GetSkinVersion() + "/Setwright/Setwright.qss"), ReadFile(skin));
    QSystemConfigDlg dialog(nullptr);
    dialog.InitDisplayPos();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(dialog.width(), 800);
    ASSERT_FALSE(dialog.styleSheet().isEmpty()) << "the skin was not found";
    auto* area = dialog.findChild<QScrollArea*>("scrollArea");
    ASSERT_NE(area, nullptr);
    QWidget* view = area->viewport();
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
    ASSERT_EQ(dialog.Pieces().size(), 6);
    for (QWidget* piece : dialog.Pieces()) {
        for (QWidget* control : piece->findChildren<QWidget*>()) {
            // Controls that are hidden take no room and are skipped. A control that lies further
            // down and is scrolled out of sight still counts as visible, so the whole height of
            // each page is covered.
            if (!control->isVisible()) continue;
            // The position is measured in the view's coordinates. QRect's right edge is left +
            // width - 1, so a control from 0 that is exactly as wide as the view passes, and one
            // pixel more fails.
            const QRect box(control->mapTo(view, QPoint(0, 0)), control->size());
            EXPECT_TRUE(box.left() >= 0 && box.right() < view->width())
                << control->metaObject()->className() << " " << control->objectName().toStdString() << " \""
                << control->property("text").toString().toStdString() << "\" spans " << box.left() << ".."
                << box.right() << " of " << view->width();
        }
    }
}

}  // namespace
