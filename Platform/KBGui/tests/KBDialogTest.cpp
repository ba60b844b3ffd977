// The base dialog's window: its own title bar is its only one (the window
// manager adds no frame), it stays over its parent, and dragging the title
// bar moves it, offscreen too, where no window manager helps.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

#include "KBGui/KBCustomDialog.h"
#include "KBGui/KBDialog.h"

namespace {

using KBGUI::KBDialog;

TEST(KBDialog, IsAFramelessWindowOverItsParentWithTheFlagsItIsGiven) {
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const struct Case {
        const char* name;
        std::function<KBDialog*(QWidget*)> make;
        Qt::WindowType type;
        Qt::WindowFlags hints;
    } cases[] = {
        {"base", [](QWidget* p) { return new KBDialog(p); }, Qt::Dialog, {}},
        {"with buttons", [](QWidget* p) { return new KBGUI::KBCustomDialog(p); }, Qt::Dialog, {}},
        {"a window kept on top",
         [](QWidget* p) { return new KBDialog(p, Qt::Window | Qt::WindowStaysOnTopHint); }, Qt::Window,
         Qt::WindowStaysOnTopHint},
        {"frameless already",
         [](QWidget* p) { return new KBDialog(p, Qt::Dialog | Qt::FramelessWindowHint); },
         Qt::Dialog,
         {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KBDialog> dialog(c.make(&parent));
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << c.name;
        EXPECT_EQ(dialog->windowType(), c.type) << c.name;
        EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint) << c.name;
        EXPECT_EQ(dialog->windowFlags() & c.hints, c.hints) << c.name;
        ASSERT_NE(dialog->windowHandle(), nullptr) << c.name;
        EXPECT_TRUE(dialog->windowHandle()->flags() & Qt::FramelessWindowHint) << c.name;
        // The platform's frame, which offscreen fakes for framed windows too.
        EXPECT_EQ(dialog->frameGeometry(), dialog->geometry()) << c.name;
        EXPECT_EQ(dialog->windowHandle()->transientParent(), parent.windowHandle()) << c.name;
    }
}

// Presses the left button at point of widget (a widget of window), drags by
// delta and lets go where the pointer then is.
void Drag(QWidget& window, QWidget& widget, QPoint point, QPoint delta) {
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    const QPoint at = widget.mapTo(&window, point);
    const QPoint globalEnd = window.mapToGlobal(at) + delta;
    QTest::mousePress(handle, Qt::LeftButton, {}, at);
    QTest::mouseMove(handle, at + delta);
    // On the window, the pointer is back where it was pressed if the window
    // followed it (a release elsewhere would bring a move of its own).
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(globalEnd));
}

TEST(KBDialog, DraggingTheTitleBarMovesTheWindow) {
    const QPoint delta(40, 30);
    const struct Case {
        const char* name;
        bool hideTitle;
        bool embedded;
        std::function<QWidget*(KBDialog&)> pressed;
        std::function<QPoint(QWidget&)> point;
        bool moves;
    } cases[] = {
        {"on the title", false, false, [](KBDialog& d) { return d.findChild<QLabel*>("KBDialogTitle"); },
         [](QWidget& w) { return w.rect().center(); }, true},
        {"beside the title", false, false,
         [](KBDialog& d) { return d.findChild<QWidget*>("KBDialogTitleBar"); },
         [](QWidget& w) { return QPoint(3, w.height() / 2); }, true},
        {"on the ground, title hidden", true, false, [](KBDialog& d) { return d.GetCentralWidget(); },
         [](QWidget& w) { return w.rect().center(); }, true},
        {"on the ground, title shown", false, false, [](KBDialog& d) { return d.GetCentralWidget(); },
         [](QWidget& w) { return w.rect().center(); }, false},
        {"inside another window", false, true,
         [](KBDialog& d) { return d.findChild<QLabel*>("KBDialogTitle"); },
         [](QWidget& w) { return w.rect().center(); }, false},
    };
    for (const Case& c : cases) {
        QWidget host;
        auto* dialog = new KBDialog(&host);
        dialog->SetTitle("Title");
        dialog->SetTitleHide(c.hideTitle);
        QWidget* window = dialog;
        if (c.embedded) {
            dialog->setParent(&host, Qt::Widget);
            dialog->setGeometry(10, 10, 300, 200);
            window = &host;
        }
        window->setGeometry(100, 100, 400, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << c.name;
        const QPoint before = dialog->pos();
        const QPoint hostBefore = host.pos();
        QWidget* pressed = c.pressed(*dialog);
        ASSERT_TRUE(pressed && pressed->isVisible()) << c.name;
        Drag(*window, *pressed, c.point(*pressed), delta);
        EXPECT_EQ(dialog->pos(), c.moves ? before + delta : before) << c.name;
        EXPECT_TRUE(dialog->isVisible()) << c.name;
        EXPECT_EQ(host.pos(), hostBefore) << c.name;
    }
}

}  // namespace
