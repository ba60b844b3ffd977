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

#include <functional>

#include "Groundwork/QRealPlayCtrl.h"
#include "PlayListener.h"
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

// Closes a window's video on its Close tool, as the pages do.
class ClosingPage : public QuietPlayListener {
public:
    explicit ClosingPage(QRealPlayCtrl* player) : m_player(player) {}
    int OnBtnClick(int wnd, int code, void*) override {
        if (code == 6) m_player->CloseVideoByWnd(wnd, true);
        return 0;
    }

private:
    QRealPlayCtrl* m_player;
};

// A window's video closed by Space on its Close tool: the window takes the
// keyboard, and a reader hears it as it is now, without its camera. Closed
// by a click, the focus stays where it is.
TEST(LivePaneReader, AWindowClosedByKeysOnItsCloseToolIsHeardAsItIsNow) {
    ASSERT_TRUE(kbtest::WaitUntil([] { return QAccessible::isActive(); }, 15000, [] { QTest::qWait(20); }));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* player = new QRealPlayCtrl(&window, false, true);
    layout->addWidget(player);
    ClosingPage page(player);
    player->SetListener(&page);
    player->GetVideoPlayDlg()->SetBtnShow({0, 1, 6}, 3);
    player->SplitVideoClient(4);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int wnd : {1, 2})
        player->GetVideoPlayDlg()->OutPutWndText(wnd, QStringLiteral("Camera %1").arg(wnd + 1), true);
    kbqttest::ReaderWords reader;
    ASSERT_TRUE(reader.Start());
    QApplication::setActiveWindow(&window);
    QWidget* pane = window.findChild<QWidget*>("PlayWindow1");
    pane->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(kbtest::WaitUntil([pane] { return pane->hasFocus(); }, 15000, [] { QTest::qWait(20); }));
    auto* close = pane->findChild<QPushButton*>("btnTool6");
    ASSERT_NE(close, nullptr);
    // With a reader's bus, Qt's bridge hands each key on a turn of the event
    // loop later.
    const auto press = [](QWidget* to, Qt::Key key, const std::function<bool()>& done) {
        QTest::keyClick(to, key);
        return kbtest::WaitUntil(done, 15000, [] { QTest::qWait(20); });
    };
    for (int key = 0; key < 3 && !close->hasFocus(); ++key) {
        QWidget* from = QApplication::focusWidget();
        ASSERT_TRUE(press(from, Qt::Key_Right, [from] { return QApplication::focusWidget() != from; }));
    }
    ASSERT_TRUE(close->hasFocus());
    QStringList told;
    ASSERT_TRUE(reader.WaitFor(
        QRegularExpression(QStringLiteral("^focus:\\|0\\|push button\\|Close, video window 2\\|")), 15000,
        &told))
        << told.join("\n").toStdString();
    EXPECT_TRUE(press(close, Qt::Key_Space, [pane] { return pane->hasFocus(); }));
    EXPECT_TRUE(player->WndText(1).isEmpty());
    told.clear();
    EXPECT_TRUE(reader.WaitFor(
        QRegularExpression(QStringLiteral("^focus:\\|0\\|push button\\|Video window 2\\|")), 15000, &told))
        << told.join("\n").toStdString();
    // A click on the third window's Close closes it and leaves the keyboard.
    auto* third = window.findChild<QWidget*>("PlayWindow2")->findChild<QPushButton*>("btnTool6");
    QTest::mouseClick(third, Qt::LeftButton);
    EXPECT_TRUE(player->WndText(2).isEmpty());
    EXPECT_TRUE(pane->hasFocus());
    player->RemoveListener(&page);
}

const kbqttest::AddMainHooks readerBus(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
