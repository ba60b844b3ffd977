// The main window's status line shows a notification only while it is true:
// until its lifetime ends, or until the user switches plug-in, opens a dialog
// page or shows another device. The notices, and what the start told, stay
// in a bar of their own until the user has seen them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include "Groundwork/eModuleIndex.h"
#include "Hearth/QContainManager.h"
#include "Hearth/QSingleMainDlg.h"
#include "KBGui/KBMessageNotify.h"
#include "KBPluginAPI/ModuleMessageEvent.h"
#include "kbl/DPrintLog.h"
#include "kbtest/QtWait.h"

namespace {

class NotificationLineTest : public ::testing::Test {
protected:
    NotificationLineTest() : window("Wardex-Lite") {
        window.GetContainManager()->AddModulePage(MODULE_INDEX_DEVICECONFIG, new QWidget, "Device Config",
                                                  QIcon());
        window.GetContainManager()->AddModulePage(MODULE_INDEX_ALARMCENTER, new QWidget, "AlarmCenter-MODULE",
                                                  QIcon());
        settings = new QWidget;
        window.AddSettingsPage("System Config", settings);
        line = window.findChild<QLabel*>("NotificationStrip");
        window.OnNotification(1, QString(), "Set fire wall config Info successful.");
    }
    QString Shown() const { return line->text(); }

    QSingleMainDlg window;
    QLabel* line = nullptr;
    QWidget* settings = nullptr;
};

TEST_F(NotificationLineTest, StaysUntilItsLifetimeEnds) {
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Shown(), "Set fire wall config Info successful.");
    window.SetNotificationLifetime(20);
    window.OnNotification(1, QString(), "Save localalarm info successful!");
    EXPECT_EQ(Shown(), "Save localalarm info successful!");
    EXPECT_TRUE(kbtest::WaitTurningEventLoop([&] { return Shown().isEmpty(); }, 5000));
    EXPECT_TRUE(line->toolTip().isEmpty());
}

TEST_F(NotificationLineTest, GoesWhenTheUserSwitchesPluginDialogPageOrDevice) {
    window.GetContainManager()->setCurrentIndex(1);
    EXPECT_EQ(Shown(), "");

    window.OnNotification(1, QString(), "saved");
    ASSERT_TRUE(window.OpenDialogPage(settings));
    EXPECT_EQ(Shown(), "");

    window.OnNotification(1, QString(), "saved");
    QCoreApplication::postEvent(&window, new ModuleMessageEvent(112, 7));
    EXPECT_TRUE(kbtest::WaitTurningEventLoop([&] { return Shown().isEmpty(); }, 5000));
}

// Told before the window showed, the start notices go to the notice bar, as
// the notifier's notices do whenever they come: each stays until the user
// has seen it ("OK"), whatever time passes or page opens meanwhile, with the
// number waiting beside it; "OK" has the keyboard once the start is over,
// and a reader reads the bar as a notification, with the notice's text.
TEST_F(NotificationLineTest, NoticesStayInTheirBarUntilTheUserHasSeenThem) {
    auto* bar = window.findChild<QWidget*>("NoticeBar");
    auto* text = window.findChild<QLabel*>("NoticeText");
    auto* count = window.findChild<QLabel*>("NoticeCount");
    auto* ok = window.findChild<QPushButton*>("btnNoticeSeen");
    ASSERT_TRUE(bar && text && count && ok);
    EXPECT_TRUE(bar->isHidden());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    QStringList seen;
    QObject::connect(&window, &QSingleMainDlg::NoticeSeen,
                     [&seen](const QString& notice) { seen << notice; });
    const QString applied = "The restore was applied.";
    const QString reset =
        "Passwords saved on another computer cannot be read here and were reset to their defaults; enter "
        "them again: device login password, local recorder password, language package password.";
    window.CollectStartNotices();
    window.OnNotification(1, QString(), applied);
    window.OnNotification(1, QString(), reset);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(text->text(), applied);
    EXPECT_EQ(count->text(), "1 of 2");
    kbtest::TurnEventLoop();  // the start is over
    EXPECT_EQ(window.focusWidget(), ok);

    // Notifications come and go on the status line; the user opens pages.
    window.SetNotificationLifetime(20);
    window.OnNotification(1, QString(), "saved");
    EXPECT_EQ(Shown(), "saved");
    EXPECT_TRUE(kbtest::WaitTurningEventLoop([&] { return Shown().isEmpty(); }, 5000));
    window.GetContainManager()->setCurrentIndex(1);
    ASSERT_TRUE(window.OpenDialogPage(settings));
    EXPECT_EQ(text->text(), applied);
    EXPECT_TRUE(seen.isEmpty());

    QAccessibleInterface* notice = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->role(), QAccessible::Notification);
    EXPECT_EQ(notice->text(QAccessible::Name), "Notice");
    QStringList read;
    for (int i = 0; i < notice->childCount(); ++i) read << notice->child(i)->text(QAccessible::Name);
    EXPECT_TRUE(read.contains(applied)) << read.join('|').toStdString();

    QTest::keyClick(ok, Qt::Key_Space);
    EXPECT_EQ(text->text(), reset);
    EXPECT_TRUE(count->isHidden());
    EXPECT_EQ(window.focusWidget(), ok);
    QTest::keyClick(ok, Qt::Key_Space);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(seen, (QStringList{applied, reset}));

    // After the start, a notice goes to the bar, a notification to the line.
    window.OnNotification(KBGUI::KBMessageNotify::Notice, QString(), "AlarmNames.json could not be read.");
    window.OnNotification(1, QString(), "one");
    EXPECT_EQ(text->text(), "AlarmNames.json could not be read.");
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(Shown(), "one");
}

// A notice told again while it waits is listed once, and goes once seen.
TEST_F(NotificationLineTest, ANoticeToldAgainWhileItWaitsIsListedOnce) {
    auto* bar = window.findChild<QWidget*>("NoticeBar");
    auto* text = window.findChild<QLabel*>("NoticeText");
    auto* count = window.findChild<QLabel*>("NoticeCount");
    auto* ok = window.findChild<QPushButton*>("btnNoticeSeen");
    ASSERT_TRUE(bar && text && count && ok);
    const QString first = "AlarmNames.json could not be read.";
    const QString second = "The restore was applied.";
    window.OnNotification(KBGUI::KBMessageNotify::Notice, QString(), first);
    window.OnNotification(KBGUI::KBMessageNotify::Notice, QString(), second);
    window.OnNotification(KBGUI::KBMessageNotify::Notice, QString(), first);
    EXPECT_EQ(text->text(), first);
    EXPECT_EQ(count->text(), "1 of 2");
    QTest::keyClick(ok, Qt::Key_Space);
    EXPECT_EQ(text->text(), second);
    QTest::keyClick(ok, Qt::Key_Space);
    EXPECT_TRUE(bar->isHidden()) << "waits still: " << text->text().toStdString();
}

// What a reader says of a control that gets the keyboard and of its
// context: its name, and each ancestor up to the window; a notification
// among them is said with the texts in it, as when it shows.
QStringList ReadAsTheKeyboardArrives(QWidget* control) {
    QStringList said;
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(control);
    said << told->text(QAccessible::Name);
    for (QAccessibleInterface* up = told->parent(); up != nullptr && up->role() != QAccessible::Window;
         up = up->parent()) {
        said << up->text(QAccessible::Name);
        if (up->role() != QAccessible::Notification) continue;
        for (int i = 0; i < up->childCount(); ++i) said << up->child(i)->text(QAccessible::Name);
    }
    return said;
}

// The restore's result, the start's notice, is read once: as the notice
// shows, a notification with its text; "OK", which then has the keyboard,
// is read by its own name and job, without the notice's text again.
TEST_F(NotificationLineTest, TheStartsNoticeIsReadOnceAndItsOkByWhatItDoes) {
    auto* bar = window.findChild<QWidget*>("NoticeBar");
    auto* ok = window.findChild<QPushButton*>("btnNoticeSeen");
    ASSERT_TRUE(bar && ok);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    const QString applied = "The restore was applied.";
    window.CollectStartNotices();
    window.OnNotification(1, QString(), applied);
    kbtest::TurnEventLoop();  // the start is over
    ASSERT_EQ(window.focusWidget(), ok);

    QAccessibleInterface* notice = QAccessible::queryAccessibleInterface(bar);
    ASSERT_EQ(notice->role(), QAccessible::Notification);
    EXPECT_FALSE(notice->state().invisible);
    QStringList shown{notice->text(QAccessible::Name)};
    for (int i = 0; i < notice->childCount(); ++i) shown << notice->child(i)->text(QAccessible::Name);
    const QStringList reached = ReadAsTheKeyboardArrives(ok);
    EXPECT_EQ((shown + reached).filter(applied).size(), 1)
        << "shown: " << shown.join('|').toStdString() << "; OK reached: " << reached.join('|').toStdString();
    EXPECT_EQ(shown.filter(applied).size(), 1) << shown.join('|').toStdString();
    EXPECT_EQ(reached.first(), "OK, notice seen");
}

// A page with edits not saved, as it answers the main window's question
// (module message 100).
class UnsavedPage : public QWidget {
protected:
    void customEvent(QEvent* event) override {
        if (event->type() != ModuleMessageEvent::EventType) return;
        const auto* message = static_cast<ModuleMessageEvent*>(event);
        if (message->code == 100) *reinterpret_cast<QString*>(message->arg1) = "Configuration not saved.";
    }
};

// The client ended without the window's question (a termination signal
// quits the event loop): the log names the pages whose edits are dropped.
TEST_F(NotificationLineTest, AnEndWithoutTheQuestionNamesTheDroppedEditsInTheLog) {
    window.GetContainManager()->AddModulePage(MODULE_INDEX_ALARMCONFIG, new UnsavedPage, "Event Config",
                                              QIcon());
    QTemporaryDir folder;
    const QString log = folder.filePath("client.log");
    ASSERT_TRUE(kbl::DPrintLog::instance()->SetLogFile(log.toStdString()));
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    kbl::DPrintLog::instance()->CloseLogFile();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(
        text.contains("the client ends; the unsaved edits of these pages are dropped: Event Config: "
                      "Configuration not saved.\n"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("Device Config:")) << "a page without edits named";
}

// The busy bar shows on the status line while a page says it waits, beside
// the notification (that the notifier's progress reaches it is held where
// the host runs whole, in the smoke tests).
TEST_F(NotificationLineTest, TheBusyBarShowsWhileAPageWaits) {
    auto* bar = window.findChild<QProgressBar*>("ModalProgressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isHidden());
    window.OnModalProgressBar(true);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(Shown(), "Set fire wall config Info successful.");
    window.OnModalProgressBar(false);
    EXPECT_TRUE(bar->isHidden());
}

}  // namespace
