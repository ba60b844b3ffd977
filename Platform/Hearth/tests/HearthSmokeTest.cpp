// Hearth run in-process from the application folder: the UI plug-ins found
// there become pages, module messages reach the main window, the notifier's
// progress shows as the window's busy bar, and a second run in the same
// process (as the launcher's code 3 does) works again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QPluginLoader>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <functional>
#include <thread>

#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageNotify.h"
#include "KBGui/Testing.h"
#include "KBPluginAPI/KBPluginAPI.h"
#include "KBGui/KBMessageBox.h"
#include "kbqttest/HostRun.h"
#include "kbqttest/Keys.h"
#include "kbtest/QtWait.h"

namespace {

QSingleMainDlg* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dlg = qobject_cast<QSingleMainDlg*>(w)) return dlg;
    return nullptr;
}

int UiPluginFiles() {
    const QStringList names = {"libRigwright.so",   "libSetwright.so", "libAlertdeck.so",
                               "libAlertwright.so", "libQuarry.so",    "libAlertplug.so"};
    int n = 0;
    for (const QString& name : names)
        if (QFile::exists("Solutions/" + name)) ++n;
    return n;
}

}  // namespace

TEST(Hearth, HostsThePluginsAndEndsWithTheRestartCode) {
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();
    const int plugins = UiPluginFiles();

    int pages = -1;
    int gotoAlarmConfig = 0, gotoPersonnel = 0;
    const int first = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        QContainManager* contain = window->GetContainManager();
        pages = contain->count();
        QWidget* page = nullptr;
        gotoAlarmConfig = contain->GotoItem(window, MODULE_INDEX_ALARMCONFIG, &page, QString(), false);
        if (gotoAlarmConfig == 0) {
            EXPECT_EQ(contain->currentWidget(), page);
        }
        gotoPersonnel = contain->GotoItem(window, MODULE_INDEX_PERSONNEL, &page, QString(), false);
        EXPECT_EQ(page, nullptr);
        QCoreApplication::postEvent(contain, new ModuleMessageEvent(102));
    });
    EXPECT_EQ(first, 1);
    // Every UI plug-in gives a page; the settings page is a dialog, not a tab.
    EXPECT_EQ(pages, QFile::exists("Solutions/libSetwright.so") ? plugins - 1 : plugins);
    if (QFile::exists("Solutions/libAlertwright.so")) {
        EXPECT_EQ(gotoAlarmConfig, 0);
    }
    EXPECT_EQ(gotoPersonnel, -1);
    EXPECT_EQ(MainWindow(), nullptr);

    QString shown;
    const int second = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        std::thread([] {
            KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification("from a worker");
        }).join();
        QTimer::singleShot(50, [window, &shown] {
            if (auto* strip = window->findChild<QLabel*>("NotificationStrip")) shown = strip->text();
            window->close();
        });
    });
    EXPECT_EQ(second, 0);
    EXPECT_EQ(shown, "from a worker");
    loader.unload();
}

// A page that waits says so through the notifier (the device web page while
// its helper program comes up, say): the main window's busy bar follows that
// progress, shown and hidden again.
TEST(Hearth, TheBusyBarFollowsTheNotifiersProgress) {
    qputenv("WDX_SIM_ALARMS", "0");
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();

    bool found = false;
    bool hiddenAtFirst = false;
    bool shownWhileWaiting = false;
    bool hiddenAfter = false;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        auto* bar = window->findChild<QProgressBar*>("ModalProgressBar");
        found = bar != nullptr;
        if (found) {
            KBGUI::KBMessageNotify* notifier = KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance();
            hiddenAtFirst = bar->isHidden();
            notifier->ShowModalProgressBar(true);
            shownWhileWaiting = kbqttest::WaitFor([bar] { return !bar->isHidden(); }, 10000);
            notifier->ShowModalProgressBar(false);
            hiddenAfter = kbqttest::WaitFor([bar] { return bar->isHidden(); }, 10000);
        }
        window->close();
    });
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(found);
    EXPECT_TRUE(hiddenAtFirst);
    EXPECT_TRUE(shownWhileWaiting);
    EXPECT_TRUE(hiddenAfter);
    loader.unload();
}

// The settings dialog lives inside the main window: the Settings menu opens
// it through its open path (which loads every page from the store), the
// frame's close control asks the dialog (which asks about unsaved edits), and
// File > Quit ends the client.
TEST(Hearth, SettingsDialogIsFramedInsideTheWindowAndOpensFromTheStore) {
    if (!QFile::exists("Solutions/libSetwright.so")) GTEST_SKIP() << "no settings plug-in";
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();
    KBGUI::Testing::SetHeadless(true);

    QString storedDays, reopenedDays;
    bool framed = false, openedInFrame = false, closedByControl = false, askedFirst = false;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        auto* stack = window->findChild<QStackedWidget*>("MainStack");
        auto* dialog = window->findChild<QDialog*>("Setwright");
        QAction* open = nullptr;
        QAction* quit = window->findChild<QAction*>("actionQuit");
        for (QAction* a : window->findChildren<QAction*>())
            if (a->text() == "System Config") open = a;
        if (!stack || !dialog || !open || !quit) {
            ADD_FAILURE() << "stack " << stack << " dialog " << dialog << " open " << open << " quit "
                          << quit;
            window->close();
            return;
        }
        framed = !dialog->isWindow() && window->isAncestorOf(dialog);
        open->trigger();
        auto* days = dialog->findChild<QLineEdit*>("lineEdit");
        openedInFrame = dialog->isVisible() && stack->currentWidget()->isAncestorOf(dialog) && days;
        if (!days) {
            window->close();
            return;
        }
        storedDays = days->text();
        days->setText(storedDays == "12" ? "13" : "12");

        // Close asks about the unsaved edit; Yes leaves without saving.
        KBGUI::Testing::QueueMessageBoxAnswers({1024});
        stack->currentWidget()->findChild<QPushButton*>("btnCloseDialogPage")->click();
        const auto boxes = KBGUI::Testing::TakeMessageBoxes();
        askedFirst = boxes.size() == 1 && boxes[0].text == "Quit without saving?";
        closedByControl = dialog->isHidden() && stack->currentWidget() == window->GetContainManager();

        // Reopened, the page shows the store again, not the dropped edit.
        open->trigger();
        reopenedDays = days->text();
        quit->trigger();
    });
    EXPECT_EQ(code, 0) << "File > Quit ends the client normally";
    EXPECT_TRUE(framed) << "the dialog is a child inside the main window, not a window of its own";
    EXPECT_TRUE(openedInFrame);
    EXPECT_TRUE(askedFirst);
    EXPECT_TRUE(closedByControl);
    EXPECT_FALSE(storedDays.isEmpty());
    EXPECT_EQ(reopenedDays, storedDays);
    EXPECT_EQ(KBGUI::Testing::TakeUnexpectedMessageBoxes(), 0);
    loader.unload();
}

// Quitting (Ctrl+Q, or File > Quit) or a restart with an edit of System
// Config not saved asks first, as the page's own Close does; Enter (No, the
// box's default) keeps the client and the edit; Yes, by keys too, quits
// without saving.
TEST(Hearth, QuittingWithSettingsNotSavedAsksAndEnterKeepsThem) {
    if (!QFile::exists("Solutions/libSetwright.so")) GTEST_SKIP() << "no settings plug-in";
    namespace Keys = kbqttest::Keys;
    QPluginLoader loader(QDir::current().absoluteFilePath("Solutions/libHearth.so"));
    auto* hearth = qobject_cast<KBPluginAPI::IWidget*>(loader.instance());
    ASSERT_NE(hearth, nullptr) << loader.errorString().toStdString();
    // The question is shown and answered by keys.
    KBGUI::Testing::SetHeadless(false);
    QStringList asked;
    QString stored, edited;
    bool kept = false;
    const int code = kbqttest::RunHostWith<QSingleMainDlg>(hearth, [&](QSingleMainDlg* window) {
        auto* dialog = window->findChild<QDialog*>("Setwright");
        auto* days = dialog != nullptr ? dialog->findChild<QLineEdit*>("lineEdit") : nullptr;
        if (days == nullptr || !Keys::Trigger(window->menuBar(), "Settings", "System Config") ||
            !Keys::TabTo(days)) {
            ADD_FAILURE() << "System Config or its field not reached by keys";
            window->close();
            return;
        }
        stored = days->text();
        Keys::Press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(days, stored == "12" ? "13" : "12");
        edited = days->text();
        Keys::AnswerBoxWhenShown(asked);
        EXPECT_TRUE(Keys::Quit(window->menuBar()));
        kept = window->isVisible() && dialog->isVisible() && days->text() == edited;
        // A restart (a page's request, as after a language import) asks too.
        Keys::AnswerBoxWhenShown(asked);
        ModuleMessageEvent restart(102);
        QCoreApplication::sendEvent(window, &restart);
        kept = kept && window->isVisible() && dialog->isVisible() && days->text() == edited;
        Keys::AnswerBoxWhenShown(asked, KBGUI::KBMessageBox::kYes);
        Keys::Quit(window->menuBar());
        // Never hang: a client still running is closed.
        if (window->isVisible()) QCoreApplication::quit();
    });
    loader.unload();
    EXPECT_EQ(code, 0);
    EXPECT_NE(edited, stored);
    EXPECT_TRUE(kept) << "Enter keeps the client and the edit";
    const QString question = "System Config: Configuration not saved.\nQuit without saving?";
    EXPECT_EQ(asked, (QStringList{question, question, question})) << asked.join('|').toStdString();
}
