// The live-view player's panes and tool buttons by keyboard alone: the
// shown panes and their tools are one Tab stop (Tab comes to the selected
// pane, Tab and Shift+Tab leave them), the arrows go through them, each pane
// read by its number and what it shows, then each tool it offers in the
// tools' order, read by what it does and its pane; Space presses a tool,
// which reaches the listener with the pane and the tool's code, and Enter
// or Space on a pane does what a click on it does, as clicks do; a click
// leaves the focus where it was; a focused pane or tool shows a ring. Panes
// never shown have no tools, a pane none of the tools it does not offer.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "Groundwork/QRealPlayCtrl.h"
#include "PlayListener.h"
#include "Groundwork/QVideoWindow.h"
#include "kbqttest/AccessWalk.h"

namespace {

// The presses the player reports, as (window, code).
class PressedTools final : public QuietPlayListener {
public:
    std::vector<std::pair<int, int>> presses;
    int OnBtnClick(int wnd, int code, void*) override {
        presses.emplace_back(wnd, code);
        return 0;
    }
};

// A field before a four-pane player that offers every tool.
struct LiveView {
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    QRealPlayCtrl* player = new QRealPlayCtrl(&window, false, true);
    PressedTools listener;

    LiveView() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(player);
        player->SplitVideoClient(4);
        player->GetVideoPlayDlg()->SetBtnShow({0, 1, 3, 4, 5, 29, 6}, 7);
        player->SetListener(&listener);
        window.resize(900, 600);
    }
    bool Shown() {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return false;
        QApplication::setActiveWindow(&window);
        before->setFocus(Qt::TabFocusReason);
        return before->hasFocus();
    }
    // The pane of a player's widget: its window's index, or -1.
    static int PaneOf(const QWidget* widget) {
        for (; widget != nullptr; widget = widget->parentWidget()) {
            if (widget->objectName().startsWith(QLatin1String("PlayWindow")))
                return widget->objectName().mid(10).toInt();
        }
        return -1;
    }
};

struct ToolRow {
    int code;
    const char* name;
};
const ToolRow kTools[] = {{0, "Record"}, {1, "Capture"}, {3, "Audio"}, {4, "Zoom"},
                          {5, "Replay"}, {29, "Talk"},   {6, "Close"}};

QString Name(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// Right goes from each pane through its tools to the next pane; Space
// presses each tool on its pane; Tab and Shift+Tab leave the panes, and come
// back to where the keyboard was.
TEST(LivePaneToolsTest, ThePanesAreOneTabStopTheArrowsGoThroughThemAndSpacePressesATool) {
    LiveView view;
    auto* after = new QLineEdit(&view.window);
    view.window.layout()->addWidget(after);
    ASSERT_TRUE(view.Shown());
    EXPECT_EQ(view.player->findChildren<QPushButton*>().size(), 4 * 7) << "tools of panes never shown";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    std::vector<std::pair<int, int>> expected;
    for (int pane = 0; pane < 4; ++pane) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_EQ(focus->objectName(), QStringLiteral("PlayWindow%1").arg(pane));
        EXPECT_EQ(Name(focus), QStringLiteral("Video window %1").arg(pane + 1));
        for (const ToolRow& tool : kTools) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            const std::string where = "pane " + std::to_string(pane) + " " + tool.name;
            ASSERT_EQ(focus->objectName(), QStringLiteral("btnTool%1").arg(tool.code)) << where;
            EXPECT_EQ(LiveView::PaneOf(focus), pane) << where;
            EXPECT_EQ(Name(focus), QStringLiteral("%1, video window %2").arg(tool.name).arg(pane + 1))
                << where;
            QTest::keyClick(focus, Qt::Key_Space);
            expected.emplace_back(pane, tool.code);
            EXPECT_EQ(view.listener.presses, expected) << where;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    }
    // The last pane's last tool: Right stays.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "btnTool6");
    EXPECT_EQ(LiveView::PaneOf(QApplication::focusWidget()), 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus()) << "Tab leaves the panes at once";
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "btnTool6") << "back where the keyboard was";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(view.before->hasFocus()) << "Shift+Tab leaves the panes at once";
}

// Down and Up go from pane to pane, to the tool in the same place; Home and
// End to the ends of a pane's row, Ctrl+Home and Ctrl+End to the first and
// last pane; Left from a pane to the one before's last tool.
TEST(LivePaneToolsTest, DownUpHomeAndEndGoFromPaneToPaneAndAlongARow) {
    LiveView view;
    ASSERT_TRUE(view.Shown());
    QTest::keyClick(view.before, Qt::Key_Tab);
    const auto at = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus == nullptr
                   ? std::string("none")
                   : std::to_string(LiveView::PaneOf(focus)) + " " + focus->objectName().toStdString();
    };
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string to;
    } steps[] = {
        {Qt::Key_Down, Qt::NoModifier, "1 PlayWindow1"}, {Qt::Key_Right, Qt::NoModifier, "1 btnTool0"},
        {Qt::Key_Down, Qt::NoModifier, "2 btnTool0"},    {Qt::Key_End, Qt::NoModifier, "2 btnTool6"},
        {Qt::Key_Up, Qt::NoModifier, "1 btnTool6"},      {Qt::Key_Home, Qt::NoModifier, "1 PlayWindow1"},
        {Qt::Key_Left, Qt::NoModifier, "0 btnTool6"},    {Qt::Key_End, Qt::ControlModifier, "3 btnTool6"},
        {Qt::Key_Down, Qt::NoModifier, "3 btnTool6"},    {Qt::Key_Home, Qt::ControlModifier, "0 PlayWindow0"},
        {Qt::Key_Up, Qt::NoModifier, "0 PlayWindow0"}};
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        EXPECT_EQ(at(), step.to) << step.key;
    }
    // Only one of them is a Tab stop.
    int stops = 0;
    for (QWidget* widget : view.player->findChildren<QWidget*>())
        stops += (widget->focusPolicy() & Qt::TabFocus) != 0;
    EXPECT_EQ(stops, 1);
}

// A pane shows only the tools its player offers: a reader is told of no
// button nobody sees.
TEST(LivePaneToolsTest, APaneMakesOnlyTheToolsItOffers) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* player = new QRealPlayCtrl(&window, false, true);
    layout->addWidget(player);
    player->SplitVideoClient(4);
    player->GetVideoPlayDlg()->SetBtnShow({0, 1, 6}, 3);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QStringList tools;
    for (QPushButton* tool : player->findChildren<QPushButton*>()) tools << tool->objectName();
    tools.sort();
    EXPECT_EQ(
        tools.join(" ").toStdString(),
        "btnTool0 btnTool0 btnTool0 btnTool0 btnTool1 btnTool1 btnTool1 btnTool1 btnTool6 btnTool6 btnTool6 "
        "btnTool6");
}

TEST(LivePaneToolsTest, AClickPressesAToolAndLeavesTheFocusWhereItWas) {
    LiveView view;
    ASSERT_TRUE(view.Shown());
    auto* capture = view.player->findChild<QPushButton*>("btnTool1");
    ASSERT_NE(capture, nullptr);
    QTest::mouseClick(capture, Qt::LeftButton);
    EXPECT_TRUE(view.before->hasFocus());
    EXPECT_EQ(view.listener.presses, (std::vector<std::pair<int, int>>{{0, 1}}));
}

// Enter and Space on a pane choose it and tell the video window of a click
// on it (where an empty pane offers its device tree); a click still leaves
// the focus where it was.
TEST(LivePaneToolsTest, EnterOrSpaceOnAPaneDoesWhatAClickDoes) {
    LiveView view;
    ASSERT_TRUE(view.Shown());
    QSignalSpy clicks(view.player->VideoWindow(), &QVideoWindow::sgnClick);
    auto* pane = view.player->findChild<QWidget*>(QStringLiteral("PlayWindow2"));
    ASSERT_NE(pane, nullptr);
    QTest::mouseClick(pane, Qt::LeftButton);
    EXPECT_TRUE(view.before->hasFocus());
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.takeFirst().at(0).toInt(), 2);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        auto* first = view.player->findChild<QWidget*>(QStringLiteral("PlayWindow1"));
        ASSERT_NE(first, nullptr);
        first->setFocus(Qt::TabFocusReason);
        QTest::keyClick(first, key);
        ASSERT_EQ(clicks.size(), 1) << key;
        EXPECT_EQ(clicks.takeFirst().at(0).toInt(), 1) << key;
        int selected = -1;
        WId handle = 0;
        view.player->GetPlayCtrlSelWnd(selected, handle);
        EXPECT_EQ(selected, 1) << key;
    }
}

TEST(LivePaneToolsTest, AFocusedPaneOrToolShowsItsRing) {
    LiveView view;
    ASSERT_TRUE(view.Shown());
    auto* pane = view.player->findChild<QWidget*>(QStringLiteral("PlayWindow0"));
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(kbqttest::Access::FocusSignShown(pane));
    for (const ToolRow& tool : kTools) {
        auto* button = view.player->findChild<QPushButton*>(QStringLiteral("btnTool%1").arg(tool.code));
        ASSERT_NE(button, nullptr) << tool.name;
        EXPECT_TRUE(kbqttest::Access::FocusSignShown(button)) << tool.name;
    }
}

}  // namespace
