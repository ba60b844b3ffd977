// The live-view player's tool buttons by keyboard alone: Tab reaches each
// tool a shown pane offers, pane by pane in the tools' order, each read by
// what it does; Space presses it, which reaches the listener with the pane
// and the tool's code, as a click does; a click leaves the focus where it
// was; a focused tool shows a ring. Panes never shown have no tools.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "Groundwork/QRealPlayCtrl.h"
#include "kbqttest/AccessWalk.h"

namespace {

// The presses the player reports, as (window, code).
class PressedTools final : public IPlayCtrlListener {
public:
    std::vector<std::pair<int, int>> presses;
    int OnClick(int, void*) override { return 0; }
    int OnDBClick(int, void*) override { return 0; }
    int OnRClick(int, void*) override { return 0; }
    int OnMouseSelected(int, int, int, int, int, void*) override { return 0; }
    int OnBtnClick(int wnd, int code, void*) override {
        presses.emplace_back(wnd, code);
        return 0;
    }
    int OnRealStreamResult(int, int, void*) override { return 0; }
    int OnAcceptDropEvent(const QByteArray&, int) override { return 0; }
    int OnWndSwitched(int, int, void*) override { return 0; }
    int OnMouseMove(int, int, int, int, int, void*) override { return 0; }
    int OnMousePressed(int, int, int, void*) override { return 0; }
    int OnMouseReleased(int, int, int, void*) override { return 0; }
    int OnMouseJustMove(int, int, int, void*) override { return 0; }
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

TEST(LivePaneToolsTest, TabReachesEveryToolOfTheShownPanesAndSpacePressesIt) {
    LiveView view;
    ASSERT_TRUE(view.Shown());
    EXPECT_EQ(view.player->findChildren<QPushButton*>().size(), 4 * 7) << "tools of panes never shown";
    std::vector<std::pair<int, int>> expected;
    for (int pane = 0; pane < 4; ++pane) {
        for (const ToolRow& tool : kTools) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            const std::string where = "pane " + std::to_string(pane) + " " + tool.name;
            ASSERT_EQ(focus->objectName(), QStringLiteral("btnTool%1").arg(tool.code)) << where;
            EXPECT_EQ(LiveView::PaneOf(focus), pane) << where;
            EXPECT_EQ(QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name), tool.name)
                << where;
            QTest::keyClick(focus, Qt::Key_Space);
            expected.emplace_back(pane, tool.code);
            EXPECT_EQ(view.listener.presses, expected) << where;
        }
    }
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

TEST(LivePaneToolsTest, AFocusedToolShowsItsRing) {
    LiveView view;
    ASSERT_TRUE(view.Shown());
    for (const ToolRow& tool : kTools) {
        auto* button = view.player->findChild<QPushButton*>(QStringLiteral("btnTool%1").arg(tool.code));
        ASSERT_NE(button, nullptr) << tool.name;
        EXPECT_TRUE(kbqttest::Access::FocusSignShown(button)) << tool.name;
    }
}

}  // namespace
