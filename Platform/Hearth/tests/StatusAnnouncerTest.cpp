// What the status line tells reaches a screen reader as it appears, with the
// keyboard left where it is: read on the program's own accessibility bus as
// Orca reads it (a notification shown, with its words), for a page's
// notification of each kind, the same words told twice, and an announcement
// that leaves the line as it is; each notice as it comes on show.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "Hearth/QContainManager.h"
#include "KBGui/KBMessageNotify.h"
#include "Hearth/QSingleMainDlg.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/ReaderWords.h"
#include "kbqttest/VirtualDisplay.h"

namespace {

QRegularExpression Shown(const QString& words) {
    return QRegularExpression(QStringLiteral("^object:state-changed:showing\\|1\\|notification\\|") +
                              QRegularExpression::escape(words) + QStringLiteral("\\|"));
}

TEST(StatusAnnouncer, AReaderIsToldEachLineAsItComesTheKeyboardStaying) {
    QSingleMainDlg window("Wardex-Lite");
    auto* field = new QLineEdit;
    field->setAccessibleName("Keyword");
    window.GetContainManager()->AddModulePage(MODULE_INDEX_LOGSEARCH, field, "LOG-MODULE", QIcon());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    field->setFocus();
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start());
    auto* line = window.findChild<QLabel*>("NotificationStrip");
    ASSERT_NE(line, nullptr);
    window.SetNotificationLifetime(600000);

    struct Told {
        int kind;
        QString title;
        QString text;
        QString words;
    };
    const Told told[] = {
        {1, QString(), "System config is saved successfully.", "System config is saved successfully."},
        {1, "Prompt", "Export failed!", "Export failed!"},
        {4, "Export successfully!", "/home/guard/ClientLog.xlsx",
         "Export successfully!: /home/guard/ClientLog.xlsx"},
        {1, QString(), "Export failed!", "Export failed!"}};
    for (const Told& each : told) {
        QStringList lines;
        window.OnNotification(each.kind, each.title, each.text);
        EXPECT_EQ(line->text(), each.words);
        EXPECT_TRUE(reader.WaitFor(Shown(each.words), 15000, &lines))
            << each.words.toStdString() << ": " << lines.join("\n").toStdString();
        EXPECT_TRUE(field->hasFocus()) << each.words.toStdString();
    }

    QStringList lines;
    window.OnAnnouncement("A total of 37 records.");
    EXPECT_TRUE(reader.WaitFor(Shown("A total of 37 records."), 15000, &lines))
        << lines.join("\n").toStdString();
    EXPECT_EQ(line->text(), "Export failed!") << "an announcement leaves the line";
    EXPECT_TRUE(field->hasFocus());
    // An empty line (a notification's time is up) says nothing.
    window.ClearNotification();
    window.OnAnnouncement("Done.");
    ASSERT_TRUE(reader.WaitFor(Shown("Done."), 15000, &lines));
    for (const QString& told : lines)
        EXPECT_FALSE(told.startsWith("object:state-changed:showing|1|notification||")) << told.toStdString();
}

// A reader takes its time: Orca reaches an event late when it is busy, and
// reads the words from the object then. Two tellings in quick succession
// (the program answers the reader's questions only once both are told here)
// are both read back, each once, the first's words included.
TEST(StatusAnnouncer, TwoTellingsInQuickSuccessionAreBothReadByALateReader) {
    QSingleMainDlg window("Wardex-Lite");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start());
    const QString first = "New alarm: AlarmHost-1(Zone 4), Zone Alarm/Occur";
    const QString second = "New alarm: Access-1(Door 2), Door Opened/Disappear";
    window.OnAnnouncement(first);
    window.OnAnnouncement(second);
    QStringList lines;
    ASSERT_TRUE(reader.WaitFor(Shown(second), 15000, &lines)) << lines.join("\n").toStdString();
    // A line an event, in order: the first's comes before the second's.
    QStringList shown;
    for (const QString& line : lines)
        if (line.startsWith("object:state-changed:showing|1|notification|")) shown << line.section('|', 3, 3);
    EXPECT_EQ(shown.join(" / ").toStdString(), (first + " / " + second).toStdString())
        << lines.join("\n").toStdString();
}

// The notice bar is told to a reader as a notification that shows, for
// each notice as it comes on show: the first as the bar shows, the next as
// it takes the place of the one the user has seen.
TEST(StatusAnnouncer, AReaderIsToldEachNoticeAsItComesOnShow) {
    QSingleMainDlg window("Wardex-Lite");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start());
    auto* ok = window.findChild<QPushButton*>("btnNoticeSeen");
    ASSERT_NE(ok, nullptr);
    QStringList lines;
    window.OnNotification(KBGUI::KBMessageNotify::Notice, QString(), "AlarmNames.json could not be read.");
    window.OnNotification(KBGUI::KBMessageNotify::Notice, QString(), "The restore was applied.");
    EXPECT_TRUE(reader.WaitFor(Shown("Notice"), 15000, &lines)) << lines.join("\n").toStdString();
    QTest::keyClick(ok, Qt::Key_Space);
    EXPECT_TRUE(reader.WaitFor(Shown("Notice"), 15000, &lines))
        << "the next notice was not told: " << lines.join("\n").toStdString();
}

// Qt gives an accessible object made later the id of the last one deleted,
// and a reader keeps the role it learnt for an id: words told by an object
// that took a closed dialog's id go out under the dialog control's role,
// and a reader drops them. The status line's announcer and the notice bar
// keep the ids they had from the window's start.
TEST(StatusAnnouncer, KeepsTheIdItHadFromTheWindowsStartNotAClosedDialogs) {
    QSingleMainDlg window("Wardex-Lite");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start());
    // The announcer's notifications take the tellings in turn, each told
    // once here.
    QList<QWidget*> each = window.findChildren<QWidget*>(QRegularExpression("^StatusAnnouncer"));
    ASSERT_GT(each.size(), 1);
    each << window.findChild<QWidget*>("NoticeBar");
    ASSERT_NE(each.last(), nullptr);
    for (QWidget* told : each) {
        const std::string name = told->objectName().toStdString();
        auto* closed = new QLabel("Handled");
        const QAccessible::Id freed = QAccessible::uniqueId(QAccessible::queryAccessibleInterface(closed));
        delete closed;
        if (told->objectName().startsWith("StatusAnnouncer")) {
            window.OnAnnouncement("Handled.");
            EXPECT_EQ(told->accessibleName(), "Handled.") << name << " did not take its turn";
        } else {
            window.OnNotification(KBGUI::KBMessageNotify::Notice, QString(), "Nothing was stored.");
        }
        QAccessibleInterface* now = QAccessible::queryAccessibleInterface(told);
        ASSERT_NE(now, nullptr) << name;
        EXPECT_NE(QAccessible::uniqueId(now), freed) << name;
        EXPECT_EQ(now->role(), QAccessible::Notification) << name;
    }
}

const kbqttest::AddMainHooks readerBus(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
