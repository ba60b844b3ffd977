// The settings dialog drives its pages only through the page contract: it
// loads them, checks all before saving any, saves in section order, puts the
// store back when a page refuses, persists once, and asks for a restart when
// a page raised a restart flag. Fake pages record every call.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

#include "CInterfaceSetManager.h"
#include "CModuleWidget.h"
#include "Groundwork/QCommon.h"
#include "Groundwork/QRecoverSubWndBase.h"
#include "Groundwork/QSystem.h"
#include "Groundwork/Testing.h"
#include "KBGui/KBMessageBox.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "Larder/CLarder.h"
#include "SystemConfig/AutoStartEntry.h"
#include "SystemConfig/ISystemConfigIO.h"
#include "SystemConfig/QSystemConfigDlg.h"
#include "kbqttest/TestAppFolder.h"

namespace {

using KBGUI::KBMessageBox;

// One log for all fake pages, so a test can compare the order of calls across pages and not just
// within one. Entries read "p1:Save", the page's name and then the call. It is global and outlives
// each test, so the fixture clears it before the test body runs.
std::vector<std::string> g_calls;

// Q_INTERFACES lets qobject_cast find the two interfaces on a plain QWidget pointer; without it
// such a cast gives null. Since Q_OBJECT stands in a .cpp file, the .moc include at the end of the
// file is needed for it to link.
class FakePage : public QWidget, public ISystemConfigIO, public ISystemConfigCommit {
    Q_OBJECT
    Q_INTERFACES(ISystemConfigIO ISystemConfigCommit)
public:
    explicit FakePage(std::string name) : m_name(std::move(name)) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromStdString(m_name) + "Edit");
        // Four pages of at least 400 pixels are together taller than the 650 pixel dialog, which
        // gives the scrolling tests a range to scroll through.
        setMinimumHeight(400);
    }

    // Logs first, then runs the test's hook on the store, then answers. A page with saveResult
    // false may therefore have changed the store already, which is what a rollback has to undo. An
    // empty hook is skipped, because calling an empty std::function throws.
    bool Save() override {
        Log("Save");
        if (onSave) onSave(*QSystem::GetInstance());
        return saveResult;
    }
    void Load() override { Log("Load"); }
    void Reset() override { Log("Reset"); }
    bool CheckIfModified() override {
        Log("Modified");
        return modified;
    }
    bool Check() override {
        Log("Check");
        return checkResult;
    }
    // These two only record how a pass ended for this page; the order in the log shows whether
    // they came after the last Save.
    void CommitSave() override { Log("Commit"); }
    void AbandonSave() override { Log("Abandon"); }

    // By default a page accepts the check and the save and reports no edits, so a test sets only
    // what departs from a plain successful pass.
    bool checkResult = true;
    bool saveResult = true;
    bool modified = false;
    // Stands in for the edits a page would write. It stays set between passes, so a test that
    // applies twice must clear or replace it if the second pass should change nothing.
    std::function<void(QSystem&)> onSave;

private:
    void Log(const char* what) { g_calls.push_back(m_name + ":" + what); }
    std::string m_name;
};

// Counts the module messages that reach a main-window stand-in.
class MainWindowProbe : public QWidget {
public:
    // Codes in order of arrival, so a message sent twice shows as two entries.
    std::vector<qint64> codes;

protected:
    // Qt delivers application-defined events here. The type must be compared before the cast,
    // since a static_cast of another event would read a code that is not there.
    void customEvent(QEvent* event) override {
        if (event->type() == ModuleMessageEvent::EventType)
            codes.push_back(static_cast<ModuleMessageEvent*>(event)->code);
    }
};

// Each test gets a new fixture with its own folder, dialog and pages, while the store, the call
// log and the recorded boxes and notices are shared by the whole program. SetUp therefore resets
// the shared part before building the dialog.
class PageContractTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs; it copes because
        // m_dlg starts as null and deleting null does nothing.
        ASSERT_TRUE(m_folder.IsValid());
        QSystem::GetInstance()->LoadConfing();
        g_calls.clear();
        // Taking the records empties them, so boxes and notices left by an earlier test are not
        // counted in this one.
        KBGUI::Testing::TakeMessageBoxes();
        KBGUI::Testing::TakeNotifications();
        QList<SystemConfigPageSpec> specs;
        const char* buttons[] = {"btnBasicSettings", "btnPreviewAndRecord", "btnDeviceConfig", "btnEvent"};
        for (int i = 0; i < 4; ++i) {
            // The factory runs after this loop has moved on, so i is captured by value. Each new
            // page also enters itself in m_pages: with i = 0 the page is named "p1" and is
            // m_pages[0], so names count from one and indices from zero.
            specs.append({"Page", buttons[i], [this, i] {
                              auto* page = new FakePage("p" + std::to_string(i + 1));
                              m_pages.push_back(page);
                              return page;
                          }});
        }
        // The page list has to be in place before the constructor, which runs the factories; tests
        // use m_pages right after SetUp.
        QSystemConfigDlg::SetPagesForTest(specs);
        m_dlg = new QSystemConfigDlg(nullptr);
        m_dlg->resize(800, 650);
        // Drops whatever the pages logged while the dialog was built, so a test sees only the
        // calls it causes itself.
        g_calls.clear();
    }
    void TearDown() override {
        // The pages are children of the dialog's frames and go with it, which leaves the pointers
        // in m_pages dangling from here on.
        delete m_dlg;
        // The factories hold this fixture's address, so they must not stay registered once the
        // fixture is gone.
        QSystemConfigDlg::SetPagesForTest({});
        // A box raised without a queued answer fails the test even if the test never looked at the
        // boxes.
        EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
    }

    // The store holds 30 days; the first page's save makes them 5 and raises
    // the language restart flag.
    QSystem* FirstPageChangesDaysAndLanguage() {
        QSystem* store = QSystem::GetInstance();
        // Set in memory only, not written to the file. It is the value a rollback must bring back,
        // as the hook below runs only once a pass reaches the first page's Save.
        store->m_nLogSaveDays = 30;
        m_pages[0]->onSave = [](QSystem& s) {
            s.m_nLogSaveDays = 5;
            s.m_bLanguageChanged = true;
        };
        return store;
    }

    static QStringList Texts() {
        // Reading empties the list: a second call returns only notices raised since the first, so
        // a test must keep the result if it wants to check it twice.
        QStringList texts;
        for (const KBGUI::Testing::Notification& n : KBGUI::Testing::TakeNotifications()) texts << n.text;
        return texts;
    }

    TestAppFolder m_folder;
    // Not owned. Index order is section order.
    std::vector<FakePage*> m_pages;
    QSystemConfigDlg* m_dlg = nullptr;
};

using Calls = std::vector<std::string>;

TEST_F(PageContractTest, BuildLoadsEveryPageOnceAndOpenLoadsAgain) {
    EXPECT_EQ(m_dlg->NavButtons().size(), 4);
    EXPECT_EQ(m_dlg->Pieces().size(), 4);
    EXPECT_TRUE(m_dlg->NavButtons()[0]->isChecked());
    // The dialog has not been shown, so isVisible() would be false for every button; isHidden()
    // tells apart those hidden on purpose.
    EXPECT_TRUE(m_dlg->findChild<QPushButton*>("btnOk")->isHidden());
    EXPECT_TRUE(m_dlg->findChild<QPushButton*>("btnCancel")->isHidden());
    EXPECT_FALSE(m_dlg->findChild<QPushButton*>("btnApply")->isHidden());
    EXPECT_TRUE(m_dlg->findChild<QPushButton*>("btnEmail")->isHidden());
    // Pages are parented by their section frame.
    EXPECT_EQ(m_pages[0]->parentWidget()->metaObject()->className(), std::string("QSystemConfigPiece"));

    m_dlg->open();
    // The log was cleared in SetUp, so these four loads come from open() alone.
    EXPECT_EQ(g_calls, (Calls{"p1:Load", "p2:Load", "p3:Load", "p4:Load"}));
    EXPECT_TRUE(m_dlg->isVisible());
}

TEST_F(PageContractTest, ApplyChecksAllThenSavesAllThenPersistsOnce) {
    // The spy must be connected before the pass, as it records only what is emitted afterwards.
    QSignalSpy progress(KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(),
                        &KBGUI::KBMessageNotify::SignalModalProgressBar);
    m_pages[1]->onSave = [](QSystem& s) { s.m_nLogSaveDays = 77; };
    ASSERT_TRUE(m_dlg->OnApply());
    EXPECT_EQ(g_calls, (Calls{"p1:Check", "p2:Check", "p3:Check", "p4:Check", "p1:Save", "p2:Save", "p3:Save",
                              "p4:Save", "p1:Commit", "p2:Commit", "p3:Commit", "p4:Commit"}));
    EXPECT_EQ(Texts(), QStringList{"System config is saved successfully."});
    QCoreApplication::processEvents();
    ASSERT_EQ(progress.count(), 2);
    // The signal's first argument is true at the first emission and false at the second, so the
    // progress bar is switched on and then off again within one pass.
    EXPECT_TRUE(progress.at(0).at(0).toBool());
    EXPECT_FALSE(progress.at(1).at(0).toBool());
    // No restart flag: no question. Nothing of the resource library changed.
    EXPECT_TRUE(KBGUI::Testing::TakeMessageBoxes().isEmpty());
    EXPECT_FALSE(QFile::exists("Conf/User/GlobalData.ini"));
    EXPECT_FALSE(QFile::exists(AutoStartEntry::FilePath()));

    // The store in memory already holds 77 after the save. Reading the file again is what proves
    // that the value was persisted.
    QSystem::GetInstance()->LoadConfing();
    EXPECT_EQ(QSystem::GetInstance()->m_nLogSaveDays, 77);
}

TEST_F(PageContractTest, ARefusedCheckSavesNoPageAndScrollsToIt) {
    m_dlg->show();
    // Index 2 is page p3. Its refusal ends the round, so p4 is not even asked and no Save follows.
    m_pages[2]->checkResult = false;
    EXPECT_FALSE(m_dlg->OnApply());
    EXPECT_EQ(g_calls, (Calls{"p1:Check", "p2:Check", "p3:Check"}));
    EXPECT_FALSE(QFile::exists(QSystem::ConfigFilePath()));
    EXPECT_TRUE(Texts().isEmpty());
    // The view scrolls to the refusing page's section.
    QScrollBar* bar = m_dlg->findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
    const int target = m_dlg->IndexToScrollValue(2);
    // Guards the wait below: with a target of 0 the bar would already be there and the test would
    // prove nothing.
    ASSERT_GT(target, 0);
    // The bar need not arrive at once, so the event loop runs for up to 100 waits of 10 ms, about
    // one second, and stops early when the target is reached.
    for (int i = 0; i < 100 && bar->value() != target; ++i) QTest::qWait(10);
    EXPECT_EQ(bar->value(), target);
    EXPECT_TRUE(m_dlg->NavButtons()[2]->isChecked());
}

TEST_F(PageContractTest, ARefusedSavePutsTheStoreBackAndPersistsNothing) {
    QSystem* store = FirstPageChangesDaysAndLanguage();
    // A copy taken before the pass, to compare with after the rollback.
    const QString recordFolder = store->m_strSetting[14];
    m_pages[1]->onSave = [](QSystem& s) { s.m_strSetting[14] = "/elsewhere"; };
    m_pages[2]->saveResult = false;
    EXPECT_FALSE(m_dlg->OnApply());
    // Abandon goes to each page whose Save was called, including p3, which refused. p4 was never
    // reached and hears neither Save nor Abandon.
    EXPECT_EQ(g_calls, (Calls{"p1:Check", "p2:Check", "p3:Check", "p4:Check", "p1:Save", "p2:Save", "p3:Save",
                              "p1:Abandon", "p2:Abandon", "p3:Abandon"}));
    EXPECT_EQ(store->m_nLogSaveDays, 30);
    EXPECT_FALSE(store->m_bLanguageChanged);
    EXPECT_EQ(store->m_strSetting[14], recordFolder);
    EXPECT_FALSE(QFile::exists(QSystem::ConfigFilePath()));
    EXPECT_TRUE(Texts().isEmpty());

    // A later successful pass persists only what that pass saved.
    m_pages[0]->onSave = nullptr;
    m_pages[1]->onSave = nullptr;
    m_pages[2]->saveResult = true;
    ASSERT_TRUE(m_dlg->OnApply());
    // Had the 5 days or the other folder stayed in the store, this second pass would have written
    // them, and the reload would bring them back.
    store->LoadConfing();
    EXPECT_EQ(store->m_nLogSaveDays, 30);
    EXPECT_EQ(store->m_strSetting[14], recordFolder);
}

TEST_F(PageContractTest, RestartQuestionNoClearsTheFlagsYesAsksTheMainWindowToClose) {
    QSystem* store = QSystem::GetInstance();
    m_pages[0]->onSave = [](QSystem& s) { s.m_bLanguageChanged = true; };
    m_pages[2]->onSave = [](QSystem& s) { s.m_bAutoLoginChanged = true; };
    // Answers are queued before the pass, because the box is raised inside OnApply and needs its
    // answer there.
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kNegative});
    ASSERT_TRUE(m_dlg->OnApply());
    auto boxes = KBGUI::Testing::TakeMessageBoxes();
    // Two pages raised different flags, yet there is a single question for the pass, and a No
    // clears both flags.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "Prompt");
    EXPECT_EQ(boxes[0].text, "Do you need to restart switch system config immediately?");
    EXPECT_EQ(boxes[0].buttons, 9216);
    EXPECT_FALSE(store->m_bLanguageChanged);
    EXPECT_FALSE(store->m_bAutoLoginChanged);

    // Nothing raised a flag this time: no question.
    m_pages[0]->onSave = nullptr;
    m_pages[2]->onSave = nullptr;
    // A flag left over from the first pass would raise the question again here.
    ASSERT_TRUE(m_dlg->OnApply());
    EXPECT_TRUE(KBGUI::Testing::TakeMessageBoxes().isEmpty());

    // Yes: the top-most ancestor receives message 102; the flags stay.
    MainWindowProbe mainWindow;
    // A widget in between, so the message must climb past the direct parent to reach the probe.
    QWidget middle(&mainWindow);
    // The flags are passed along because setParent with a parent alone resets them and would turn
    // the dialog into an embedded child.
    m_dlg->setParent(&middle, m_dlg->windowFlags());
    m_pages[1]->onSave = [](QSystem& s) { s.m_bDevTreeChanged = true; };
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kYes});
    ASSERT_TRUE(m_dlg->OnApply());
    // Lets a posted message arrive before the codes are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(mainWindow.codes, (std::vector<qint64>{102}));
    EXPECT_TRUE(store->m_bDevTreeChanged);
    // Detaches the dialog before the two local widgets are destroyed. They would otherwise delete
    // it as their child, and TearDown would delete it a second time.
    m_dlg->setParent(nullptr);
}

TEST_F(PageContractTest, DecliningTheRestartClearsAllSevenRestartFlags) {
    QSystem* store = QSystem::GetInstance();
    m_pages[0]->onSave = [](QSystem& s) {
        s.m_bLanguageChanged = s.m_bSkinChanged = s.m_bOrganizationChanged = s.m_bAutoLoginChanged = true;
        s.m_bLogSaveDaysChanged = s.m_bDevTreeChanged = s.m_bSipPortChanged = true;
    };
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kNegative});
    ASSERT_TRUE(m_dlg->OnApply());
    EXPECT_EQ(KBGUI::Testing::TakeMessageBoxes().size(), 1);
    // Filled after the pass, since the table copies the flags' values. The text beside each one
    // names the flag that stayed set when a check fails.
    const std::pair<const char*, bool> flags[] = {
        {"language", store->m_bLanguageChanged},         {"skin", store->m_bSkinChanged},
        {"organization", store->m_bOrganizationChanged}, {"auto login", store->m_bAutoLoginChanged},
        {"log save days", store->m_bLogSaveDaysChanged}, {"device tree", store->m_bDevTreeChanged},
        {"SIP port", store->m_bSipPortChanged},
    };
    for (const auto& flag : flags) EXPECT_FALSE(flag.second) << flag.first;
}

TEST_F(PageContractTest, AFailedWriteIsReportedAndPutsTheStoreBack) {
    QSystem* store = FirstPageChangesDaysAndLanguage();
    // A folder where the settings file belongs: no write can succeed.
    ASSERT_TRUE(QDir().mkpath(QSystem::ConfigFilePath()));
    EXPECT_FALSE(m_dlg->OnApply());
    // All four saves succeed here and the failure comes later, at the write. So all four pages are
    // abandoned and none is committed.
    EXPECT_EQ(g_calls, (Calls{"p1:Check", "p2:Check", "p3:Check", "p4:Check", "p1:Save", "p2:Save", "p3:Save",
                              "p4:Save", "p1:Abandon", "p2:Abandon", "p3:Abandon", "p4:Abandon"}));
    const QStringList texts = Texts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_FALSE(texts[0].contains("successfully")) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains("failed")) << texts[0].toStdString();
    EXPECT_EQ(store->m_nLogSaveDays, 30);
    EXPECT_FALSE(store->m_bLanguageChanged) << "no restart question for a store that was not saved";
    EXPECT_TRUE(KBGUI::Testing::TakeMessageBoxes().isEmpty());

    // Saving the dialog keeps it open; once the file can be written, the next
    // pass saves.
    m_dlg->show();
    m_dlg->OnSave();
    EXPECT_TRUE(m_dlg->isVisible());
    // Discards the notice of the failed OnSave, so the check after the next pass sees only that
    // pass's notice.
    Texts();
    ASSERT_TRUE(QDir(QSystem::ConfigFilePath()).removeRecursively());
    // Replaces the earlier hook, which also raised the language flag; with it the successful pass
    // would ask about a restart, and no answer is queued.
    m_pages[0]->onSave = [](QSystem& s) { s.m_nLogSaveDays = 6; };
    ASSERT_TRUE(m_dlg->OnApply());
    EXPECT_EQ(Texts(), QStringList{"System config is saved successfully."});
    store->LoadConfing();
    EXPECT_EQ(store->m_nLogSaveDays, 6);
}

// A save changes three groups of the settings file. Whichever step of
// writing them fails, the file keeps what it held, the store goes back, and
// the user hears of the failure, not of a success.
TEST_F(PageContractTest, ASaveFailingAtAnyWriteLeavesTheFileAsItWas) {
    // Returns the raw bytes, with a marker for a file that cannot be opened, so a vanished file is
    // not mistaken for an empty one.
    const auto read = [] {
        QFile file(QSystem::ConfigFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    QSystem* store = QSystem::GetInstance();
    store->m_nLogSaveDays = 40;
    store->m_strSetting[12] = "/pictures/old";
    store->m_bAlarmSoundLoop = true;
    // Writes the starting values first, so the file exists with known content and every hook below
    // changes something in one of the three groups.
    ASSERT_TRUE(store->WriteConfigs(QSystem::NorConfig | QSystem::FileConfig | QSystem::AlarmConfig));
    const QByteArray before = read();
    m_pages[0]->onSave = [](QSystem& s) {
        s.m_nLogSaveDays = 5;
        s.m_bLanguageChanged = true;
    };
    m_pages[1]->onSave = [](QSystem& s) { s.m_strSetting[12] = "/pictures/new"; };
    m_pages[2]->onSave = [](QSystem& s) { s.m_bAlarmSoundLoop = false; };
    // Steps: the general group, the folders, the alarm group, the file's
    // replacement.
    for (int step = 1; step <= 4; ++step) {
        // Adds the step number to any failure message in this round; the checks are the same for
        // all four steps.
        SCOPED_TRACE(step);
        g_calls.clear();
        Groundwork::Testing::FailSettingsWriteStep(step);
        EXPECT_FALSE(m_dlg->OnApply());
        // Zero switches the forced failure off, so nothing after the pass, including the
        // successful one below the loop, is made to fail.
        Groundwork::Testing::FailSettingsWriteStep(0);
        // Compared byte by byte, so a file with only some of the groups rewritten would be caught.
        // Because each round restores file and store, the next one starts from the same state.
        EXPECT_EQ(read(), before);
        EXPECT_EQ(g_calls,
                  (Calls{"p1:Check", "p2:Check", "p3:Check", "p4:Check", "p1:Save", "p2:Save", "p3:Save",
                         "p4:Save", "p1:Abandon", "p2:Abandon", "p3:Abandon", "p4:Abandon"}));
        EXPECT_EQ(Texts(), QStringList{"Saving the system config failed; the settings stay as they were."});
        EXPECT_TRUE(KBGUI::Testing::TakeMessageBoxes().isEmpty());
        EXPECT_EQ(store->m_nLogSaveDays, 40);
        EXPECT_EQ(store->m_strSetting[12], "/pictures/old");
        EXPECT_TRUE(store->m_bAlarmSoundLoop);
        EXPECT_FALSE(store->m_bLanguageChanged);
    }
    // The first page's hook still raises the language flag. Now that the write succeeds the
    // restart question does come, and it needs an answer.
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kNegative});
    ASSERT_TRUE(m_dlg->OnApply());
    store->LoadConfing();
    EXPECT_EQ(store->m_nLogSaveDays, 5);
    EXPECT_EQ(store->m_strSetting[12], "/pictures/new");
    EXPECT_FALSE(store->m_bAlarmSoundLoop);
}

TEST_F(PageContractTest, RestartWithoutAMainWindowSaysSoAndKeepsTheFlags) {
    m_pages[0]->onSave = [](QSystem& s) { s.m_bSkinChanged = true; };
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kYes});
    ASSERT_TRUE(m_dlg->OnApply());
    // The dialog was built without a parent, so a Yes finds no window to tell. The save itself has
    // succeeded by then, and its notice comes first.
    EXPECT_EQ(Texts(), (QStringList{"System config is saved successfully.", "Get main widget failed!"}));
    EXPECT_TRUE(QSystem::GetInstance()->m_bSkinChanged);
}

TEST_F(PageContractTest, CancelAsksOnlyWhenAPageIsModified) {
    m_dlg->show();
    m_dlg->OnCancel();
    EXPECT_FALSE(m_dlg->isVisible());
    // No page is modified, so each one has to be asked before the dialog may close without a
    // question.
    EXPECT_EQ(g_calls, (Calls{"p1:Modified", "p2:Modified", "p3:Modified", "p4:Modified"}));
    EXPECT_TRUE(KBGUI::Testing::TakeMessageBoxes().isEmpty());

    m_dlg->show();
    m_pages[1]->modified = true;
    g_calls.clear();
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kNegative});
    m_dlg->OnCloseBtmClicked();
    EXPECT_TRUE(m_dlg->isVisible());
    // The search ends at the first modified page: p2 says yes, so p3 and p4 are not asked.
    EXPECT_EQ(g_calls, (Calls{"p1:Modified", "p2:Modified"}));
    auto boxes = KBGUI::Testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Quit without saving?");
    // Enter keeps the changes, as Escape does.
    EXPECT_EQ(boxes[0].defaultButton, KBMessageBox::kNegative);

    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kYes});
    // p2 still counts as modified, so the question comes again; this time the Yes closes the
    // dialog.
    m_dlg->OnCancel();
    EXPECT_FALSE(m_dlg->isVisible());

    // Escape takes the same way: with a page modified it asks first.
    KBGUI::Testing::TakeMessageBoxes();
    m_dlg->show();
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kNegative});
    // A No must leave the dialog open. Escape on a plain QDialog would reject it at once.
    QTest::keyClick(m_dlg, Qt::Key_Escape);
    EXPECT_TRUE(m_dlg->isVisible());
    ASSERT_EQ(KBGUI::Testing::TakeMessageBoxes().size(), 1);
    KBGUI::Testing::QueueMessageBoxAnswers({KBMessageBox::kYes});
    QTest::keyClick(m_dlg, Qt::Key_Escape);
    EXPECT_FALSE(m_dlg->isVisible());
}

TEST_F(PageContractTest, HostQueriesForUnsavedChangesAndTheRestoreWindow) {
    QString answer = "untouched";
    // The event carries the address of the local string, and the dialog writes its reply through
    // it. That works because sendEvent returns only after the event was handled. The starting text
    // shows that a dialog without edits leaves the string alone.
    ModuleMessageEvent nothingEdited(100, reinterpret_cast<qint64>(&answer));
    QCoreApplication::sendEvent(m_dlg, &nothingEdited);
    EXPECT_EQ(answer, "untouched");
    // One modified page is enough, even the last.
    m_pages[3]->modified = true;
    ModuleMessageEvent query(100, reinterpret_cast<qint64>(&answer));
    QCoreApplication::sendEvent(m_dlg, &query);
    EXPECT_EQ(answer, "Configuration not saved.");

    QRecoverSubWndBase* recover = nullptr;
    // The first value is the window id that the result must report, the second the address of the
    // pointer to fill. With the initial page as loaded, the pointer stays null.
    ModuleMessageEvent home(106, 42, reinterpret_cast<qint64>(&recover));
    QCoreApplication::sendEvent(m_dlg, &home);
    EXPECT_EQ(recover, nullptr);
    QSystem::GetInstance()->m_nInitialPage = 4;
    ModuleMessageEvent resume(106, 42, reinterpret_cast<qint64>(&recover));
    QCoreApplication::sendEvent(m_dlg, &resume);
    ASSERT_NE(recover, nullptr);
    EXPECT_EQ(recover->WinId(), 42);
    EXPECT_EQ(recover->Module(), MODULE_INDEX_SYSTEMCONFIG);
    EXPECT_EQ(recover->ClassName(), "QRecoverSubWndBase");
    EXPECT_FALSE(recover->IsVisible());
    // The window handed back belongs to the caller, so the test deletes it.
    delete recover;
}

TEST_F(PageContractTest, AutoStartEntryFollowsTheSettingOnlyWhenItChanged) {
    QSystem* store = QSystem::GetInstance();
    m_pages[0]->onSave = [](QSystem& s) { s.m_bAutoStart = true; };
    ASSERT_TRUE(m_dlg->OnApply());
    QFile entry(AutoStartEntry::FilePath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    entry.close();
    EXPECT_TRUE(text.contains("[Desktop Entry]"));
    EXPECT_TRUE(text.contains("Type=Application"));
    // The path is expected in quotes, so a folder name with spaces stays part of one argument.
    EXPECT_TRUE(text.contains("Exec=\"" + QCoreApplication::applicationFilePath() + "\""));

    // Unchanged: the entry is not touched (a removed file stays removed).
    QFile::remove(AutoStartEntry::FilePath());
    // The hook sets the same true again, so the value before and after the save is equal and the
    // entry is not written anew.
    ASSERT_TRUE(m_dlg->OnApply());
    EXPECT_FALSE(QFile::exists(AutoStartEntry::FilePath()));

    // Puts the file back without the dialog, so the change from true to false has an entry to
    // remove.
    ASSERT_TRUE(AutoStartEntry::Update(true));
    m_pages[0]->onSave = [](QSystem& s) { s.m_bAutoStart = false; };
    ASSERT_TRUE(m_dlg->OnApply());
    EXPECT_FALSE(QFile::exists(AutoStartEntry::FilePath()));
    EXPECT_FALSE(store->m_bAutoStart);
}

TEST_F(PageContractTest, ChangedFoldersReachTheResourceLibraryOnce) {
    m_pages[3]->onSave = [](QSystem& s) { s.m_strSetting[14] = "/data/Record"; };
    ASSERT_TRUE(m_dlg->OnApply());
    Larder::tagSysCirculateClear circulate;
    // Starts as the opposite of the expected value, so the check below shows that the call filled
    // it in.
    bool timing = true;
    int days = 0;
    Larder::tagSysGloalPath path;
    ASSERT_TRUE(Larder::CLarder::GetSystemGlobalDataCfg(circulate, timing, days, path));
    EXPECT_EQ(path.strRecordPath, "/data/Record");
    EXPECT_EQ(days, QSystem::GetInstance()->m_nPicSaveDays);
    EXPECT_FALSE(timing);

    QFile::remove("Conf/User/GlobalData.ini");
    // The hook saves the same folder a second time. As nothing differs from the store, the file
    // just removed must not come back.
    ASSERT_TRUE(m_dlg->OnApply());
    EXPECT_FALSE(QFile::exists("Conf/User/GlobalData.ini"));
}

// Storage settings that cannot be written are told, after the success of
// the rest of the save (the status line keeps the last), and the next save
// hands them over again though nothing changed since.
TEST_F(PageContractTest, StorageSettingsThatCannotBeSavedAreToldAndSavedNextTime) {
    // A folder in the file's place.
    ASSERT_TRUE(QDir().mkpath("Conf/User/GlobalData.ini/x"));
    m_pages[3]->onSave = [](QSystem& s) { s.m_strSetting[14] = "/data/Record"; };
    // The pass still counts as successful: the main settings were written, and only the storage
    // settings were not.
    ASSERT_TRUE(m_dlg->OnApply());
    EXPECT_EQ(Texts(),
              (QStringList{"System config is saved successfully.",
                           "The storage settings (GlobalData.ini) could not be saved: the clean-up of "
                           "pictures and records keeps its earlier settings until the next save."}));

    ASSERT_TRUE(QDir("Conf/User/GlobalData.ini").removeRecursively());
    // With no hook this pass changes nothing, so the folder can reach the library only because the
    // earlier hand-over is still due.
    m_pages[3]->onSave = nullptr;
    ASSERT_TRUE(m_dlg->OnApply());
    EXPECT_EQ(Texts(), QStringList{"System config is saved successfully."});
    Larder::tagSysCirculateClear circulate;
    bool timing = true;
    int days = 0;
    Larder::tagSysGloalPath path;
    ASSERT_TRUE(Larder::CLarder::GetSystemGlobalDataCfg(circulate, timing, days, path));
    EXPECT_EQ(path.strRecordPath, "/data/Record");
}

TEST_F(PageContractTest, NavigationScrollsToTheSectionAndTheButtonFollows) {
    m_dlg->show();
    QScrollBar* bar = m_dlg->findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Valid indices are 0 to 3 here; one below and one above both give -1, which is no scroll
    // position.
    EXPECT_EQ(m_dlg->IndexToScrollValue(-1), -1);
    EXPECT_EQ(m_dlg->IndexToScrollValue(4), -1);
    EXPECT_EQ(m_dlg->IndexToScrollValue(0), bar->minimum());

    QPushButton* third = m_dlg->NavButtons()[2];
    QTest::mousePress(third, Qt::LeftButton);
    // The press is consumed: the button does not toggle itself.
    EXPECT_FALSE(third->isChecked());
    const int target = m_dlg->IndexToScrollValue(2);
    for (int i = 0; i < 100 && bar->value() != target; ++i) QTest::qWait(10);
    EXPECT_EQ(bar->value(), target);
    // Exactly one button is checked once the scroll has arrived, so the first button must have let
    // go of its mark.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m_dlg->NavButtons()[i]->isChecked(), i == 2) << i;
    // The way back from position to index must agree with the way there, or the button would mark
    // another section than the one in view.
    EXPECT_EQ(m_dlg->ScrollValueToIndex(target), 2);
}

TEST_F(PageContractTest, FillerLetsTheLastSectionReachTheTop) {
    m_dlg->show();
    m_dlg->resize(800, 700);
    // Lets the new size reach the layout before any height is read.
    QCoreApplication::processEvents();
    auto* area = m_dlg->findChild<QScrollArea*>("scrollArea");
    auto* content = qobject_cast<QVBoxLayout*>(area->widget()->layout());
    ASSERT_NE(content, nullptr);
    // The filler is the last item in the layout, after all sections.
    QWidget* filler = content->itemAt(content->count() - 1)->widget();
    QWidget* last = m_dlg->Pieces().last();
    // With a view of 600, a last section of 450, a bottom margin of 10 and a spacing of 10, the
    // filler is 600 - 450 - 10 - 20 = 120. When the section is taller than the view the sum is
    // negative and the filler gets 0.
    const int expected = qMax(
        0, area->height() - last->height() - content->contentsMargins().bottom() - 2 * content->spacing());
    EXPECT_EQ(filler->height(), expected);
}

TEST_F(PageContractTest, ModuleWidgetMakesOneDialogAndCentresItOnEveryRequest) {
    // Replaces the four pages for the dialog made below; the fixture's own dialog is already built
    // and keeps its pages.
    QSystemConfigDlg::SetPagesForTest({{"Page", "btnBasicSettings", [] { return new FakePage("w"); }}});
    Setwright::CInterfaceSetManager registry;
    Setwright::CSystemConfigWidget widget(&registry, nullptr);
    EXPECT_EQ(widget.GetWidgetID(), "Setwright");
    EXPECT_EQ(widget.GetPanelName(), "System Config");
    // Messages are refused while there is no dialog: before the first GetWidget and again after
    // UninitUI.
    EXPECT_FALSE(widget.OnMsg(0, QVariant(), QVariant()));
    QWidget* page = widget.GetWidget();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "Setwright");
    EXPECT_TRUE(widget.OnMsg(0, QVariant(), QVariant()));
    const QRect desktop = QApplication::desktop()->geometry();
    // Moves and shrinks the dialog, so the geometry checked below can only come from the second
    // GetWidget.
    page->setGeometry(0, 0, 300, 200);
    EXPECT_EQ(widget.GetWidget(), page);
    // On a desktop of 1920 by 1080 the corner is at (1920 - 800) / 2 = 560 and (1080 - 650) / 2 =
    // 215.
    EXPECT_EQ(page->geometry(), QRect((desktop.width() - 800) / 2, (desktop.height() - 650) / 2, 800, 650));
    widget.UninitUI();
    delete page;
    EXPECT_FALSE(widget.OnMsg(0, QVariant(), QVariant()));
}

}  // namespace

#include "PageContractTest.moc"
