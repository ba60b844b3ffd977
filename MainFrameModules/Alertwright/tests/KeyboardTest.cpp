#include <QApplication>
#include <iostream>
#include "AlertwrightFixture.h"
#include "kbqttest/AccessWalk.h"

namespace AlertwrightTesting {
namespace {
class KeyboardTest : public EditorTest {};
TEST_F(KeyboardTest, Explore) {
    EditorPeer peer = Peer();
    Editor().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Editor()));
    QApplication::setActiveWindow(&Editor());
    ASSERT_TRUE(peer.PickUnit(1001));
    {
        QWidget* w = &Editor();
        for (int i = 0; i < 400; ++i) {
            w = w->nextInFocusChain();
            if (w == &Editor()) break;
            if (w->focusPolicy() & Qt::TabFocus || w->focusProxy() || qobject_cast<QAlarmListItem*>(w) || w->objectName()=="wndMain")
                std::cout << "chain " << kbqttest::Access::ControlName(w).toStdString() << " " << w->focusPolicy() << (w->focusProxy() ? " proxy" : "") << (w->isVisible() ? "" : " hidden") << std::endl;
        }
    }
    QTest::keyClick(&Editor(), Qt::Key_Tab);
    for (int i = 0; i < 80; ++i) {
        QWidget* f = QApplication::focusWidget();
        std::cout << i << " " << (f ? kbqttest::Access::ControlName(f).toStdString() + " (" + f->metaObject()->className() + ")" : "none") << std::endl;
        QTest::keyClick(f ? f : &Editor(), Qt::Key_Tab);
    }
}
}  // namespace
}  // namespace AlertwrightTesting
