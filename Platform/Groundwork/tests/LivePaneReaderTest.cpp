// What a screen reader is told of the live-view player's panes, where a
// reader finds the program (a display and an accessibility bus of its own):
// each shown pane is named once, and again only when what it shows changes,
// however often it is shown again (a split changed back and forth, the page
// hidden and shown) or its frames come: a reader told a name it has is told
// for nothing.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "Groundwork/QRealPlayCtrl.h"
#include "kbqttest/GuiMain.h"
#include "kbqttest/ReaderWords.h"
#include "kbqttest/VirtualDisplay.h"
#include "kbtest/Wait.h"

namespace {

// The names told of the panes, "PlayWindow0: Video window 1".
QStringList* g_named = nullptr;

void Take(QAccessibleEvent* event) {
    QObject* object = event->object();
    if (g_named == nullptr || event->type() != QAccessible::NameChanged || object == nullptr ||
        !object->objectName().startsWith(QLatin1String("PlayWindow")))
        return;
    *g_named << object->objectName() + QStringLiteral(": ") +
                    event->accessibleInterface()->text(QAccessible::Name);
}

TEST(LivePaneReader, APaneIsNamedOnceHoweverOftenItIsShownAgain) {
    ASSERT_TRUE(kbtest::WaitUntil([] { return QAccessible::isActive(); }, 15000, [] { QTest::qWait(20); }));
    QStringList named;
    g_named = &named;
    QAccessible::installUpdateHandler(&Take);
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* player = new QRealPlayCtrl(&window, false, true);
        layout->addWidget(player);
        player->SplitVideoClient(4);
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(named.join(" | ").toStdString(),
                  "PlayWindow0: Video window 1 | PlayWindow1: Video window 2 | PlayWindow2: Video window 3 | "
                  "PlayWindow3: Video window 4");
        named.clear();
        for (int again = 0; again < 3; ++again) {
            player->SplitVideoClient(1);
            player->SplitVideoClient(4);
            window.hide();
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        EXPECT_EQ(named.join(" | ").toStdString(), "") << "panes named again as they were shown again";
        // Frames bring the time each second: the pane is named by what it
        // shows, once, not again at every frame.
        for (const char* frame : {"Camera 2\n10:00:01\nstream 1", "Camera 2\n10:00:02\nstream 1"})
            player->GetVideoPlayDlg()->OutPutWndText(0, QString::fromLatin1(frame), true);
        EXPECT_EQ(named.join(" | ").toStdString(), "PlayWindow0: Video window 1, Camera 2");
    }
    QAccessible::installUpdateHandler(nullptr);
    g_named = nullptr;
}

// The name changes told of the panes' tools (the buttons of a pane's tool
// row), each with the name told.
QList<QPair<QPointer<QObject>, QString>>* g_tools = nullptr;

void TakeTools(QAccessibleEvent* event) {
    QObject* object = event->object();
    if (g_tools == nullptr || event->type() != QAccessible::NameChanged || object == nullptr ||
        object->parent() == nullptr || object->parent()->objectName() != QLatin1String("WndTools"))
        return;
    g_tools->append({object, event->accessibleInterface()->text(QAccessible::Name)});
}

// "btnTool0: Record, video window 1 | ...", by the tools' names now.
std::string ToolsNamed(const QList<QPair<QPointer<QObject>, QString>>& named) {
    QStringList lines;
    for (const auto& each : named)
        lines << (each.first ? each.first->objectName() : QStringLiteral("(gone)")) + QStringLiteral(": ") +
                     each.second;
    return lines.join(QStringLiteral(" | ")).toStdString();
}

// A pane's tools, made as the pane is first shown, each tell a reader their
// name once, with their pane's number; the reader reads them as push buttons
// that its press action clicks.
TEST(LivePaneReader, APanesToolIsNamedOnceAsItIsMade) {
    ASSERT_TRUE(kbtest::WaitUntil([] { return QAccessible::isActive(); }, 15000, [] { QTest::qWait(20); }));
    QList<QPair<QPointer<QObject>, QString>> named;
    g_tools = &named;
    QAccessible::installUpdateHandler(&TakeTools);
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* player = new QRealPlayCtrl(&window, false, true);
        layout->addWidget(player);
        player->GetVideoPlayDlg()->SetBtnShow({0, 1, 6}, 3);
        player->SplitVideoClient(4);
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(ToolsNamed(named),
                  "btnTool0: Record, video window 1 | btnTool1: Capture, video window 1 | "
                  "btnTool6: Close, video window 1 | btnTool0: Record, video window 2 | "
                  "btnTool1: Capture, video window 2 | btnTool6: Close, video window 2 | "
                  "btnTool0: Record, video window 3 | btnTool1: Capture, video window 3 | "
                  "btnTool6: Close, video window 3 | btnTool0: Record, video window 4 | "
                  "btnTool1: Capture, video window 4 | btnTool6: Close, video window 4");
        QAccessible::installUpdateHandler(nullptr);
        // A reader on the bus hears the tool the arrows move onto as the
        // push button of its pane.
        kbqttest::ReaderWords reader;
        ASSERT_TRUE(reader.Start());
        QApplication::setActiveWindow(&window);
        QWidget* pane = window.findChild<QWidget*>("PlayWindow0");
        pane->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(kbtest::WaitUntil([pane] { return pane->hasFocus(); }, 15000, [] { QTest::qWait(20); }));
        QTest::keyClick(pane, Qt::Key_Right);
        QStringList told;
        EXPECT_TRUE(reader.WaitFor(
            QRegularExpression(QStringLiteral("^focus:\\|0\\|push button\\|Record, video window 1\\|")),
            15000, &told))
            << told.join("\n").toStdString();
        auto* close = window.findChild<QWidget*>("PlayWindow1")->findChild<QPushButton*>("btnTool6");
        ASSERT_NE(close, nullptr);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(close);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->role(), QAccessible::Button);
        EXPECT_EQ(read->text(QAccessible::Name), "Close, video window 2");
        EXPECT_EQ(read->text(QAccessible::Description), "Close");
        ASSERT_NE(read->actionInterface(), nullptr);
        EXPECT_TRUE(
            read->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QSignalSpy clicked(close, &QPushButton::clicked);
        read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(kbtest::WaitUntil([&] { return clicked.count() == 1; }, 15000, [] { QTest::qWait(20); }));
    }
    QAccessible::installUpdateHandler(nullptr);
    g_tools = nullptr;
}

const kbqttest::AddMainHooks readerBus(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
