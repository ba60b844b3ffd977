// What a screen reader is told of the live-view player's panes, where a
// reader finds the program (a display and an accessibility bus of its own):
// each shown pane is named once, and again only when what it shows changes,
// however often it is shown again (a split changed back and forth, the page
// hidden and shown) or its frames come: a reader told a name it has is told
// for nothing.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "Groundwork/QRealPlayCtrl.h"
#include "kbqttest/GuiMain.h"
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

const kbqttest::AddMainHooks readerBus(
    {[] { return kbqttest::StartVirtualDisplay() && kbqttest::StartReaderBus(); }, nullptr, nullptr});

}  // namespace
