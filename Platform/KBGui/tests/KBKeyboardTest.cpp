// What a keyboard or screen-reader user gets from the skinned widgets: the
// ring that shows the keyboard's focus over any control, the switch reached
// by Tab, turned by Space and read as a check box, the time range's two
// fields named, and the dialog's close control named by what it does.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include "KBGui/KBDateTimeCalendar.h"
#include "KBGui/KBDialog.h"
#include "KBGui/KBFocusSign.h"
#include "KBGui/KBSwitchButton.h"

namespace {

// A shown, active window with a first field, a splitter of two fields, a
// switch and a button; each takes the focus by Tab.
struct Form {
    Form() {
        auto* layout = new QVBoxLayout(&window);
        first = new QLineEdit(&window);
        splitter = new QSplitter(&window);
        left = new QLineEdit(splitter);
        right = new QLineEdit(splitter);
        toggle = new KBGUI::KBSwitchButton(&window);
        button = new QPushButton(QStringLiteral("Save"), &window);
        for (QWidget* widget : {static_cast<QWidget*>(first), static_cast<QWidget*>(splitter),
                                static_cast<QWidget*>(toggle), static_cast<QWidget*>(button)})
            layout->addWidget(widget);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QDialog window;
    QLineEdit* first;
    QSplitter* splitter;
    QLineEdit* left;
    QLineEdit* right;
    KBGUI::KBSwitchButton* toggle;
    QPushButton* button;
};

QRect InWindow(const QWidget* widget) {
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// The ring stands over the control that has the focus.
bool RingedOver(const QWidget* control) {
    const QWidget* ring = KBGUI::FocusSignShown();
    return ring != nullptr && ring->isVisible() && InWindow(ring) == InWindow(control);
}

TEST(KBFocusSign, TabRingsEachControlItReachesAndTheRingPaintsOverIt) {
    KBGUI::InstallFocusSign();
    Form form;
    form.first->setFocus(Qt::MouseFocusReason);
    // A click's focus shows no ring, as the style shows no focus frame.
    EXPECT_EQ(KBGUI::FocusSignShown(), nullptr);
    const QImage bare = form.window.grab(InWindow(form.button)).toImage();
    for (QWidget* reached : {static_cast<QWidget*>(form.left), static_cast<QWidget*>(form.right),
                             static_cast<QWidget*>(form.toggle), static_cast<QWidget*>(form.button)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), reached);
        EXPECT_TRUE(RingedOver(reached)) << reached->metaObject()->className();
    }
    EXPECT_NE(form.window.grab(InWindow(form.button)).toImage(), bare);
    // Inside a splitter the ring is no pane of it.
    EXPECT_EQ(form.splitter->count(), 2);
    // It follows a control that moves.
    form.button->move(form.button->pos() + QPoint(3, 0));
    EXPECT_TRUE(RingedOver(form.button));
}

TEST(KBSwitchButton, TabReachesItSpaceTurnsItAndAReaderReadsACheckBox) {
    Form form;
    QLabel* label = new QLabel(QStringLiteral("Alarm sound"), &form.window);
    label->setBuddy(form.toggle);
    QSignalSpy toggled(form.toggle, &KBGUI::KBSwitchButton::toggled);
    QSignalSpy ended(form.toggle, &KBGUI::KBSwitchButton::toggledEnd);
    form.right->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.right, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.toggle);
    QTest::keyClick(form.toggle, Qt::Key_Space);
    EXPECT_TRUE(form.toggle->isToggled());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.first().first().toBool());
    EXPECT_EQ(ended.count(), 1);

    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(form.toggle);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::CheckBox);
    EXPECT_TRUE(read->state().checkable);
    EXPECT_TRUE(read->state().checked);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Alarm sound"));
    read->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(form.toggle->isToggled());
    EXPECT_FALSE(read->state().checked);
    EXPECT_EQ(toggled.count(), 2);
    // The program's own setting is still silent.
    form.toggle->setToggle(true);
    EXPECT_EQ(toggled.count(), 2);
}

TEST(KBDateTimeCalendar, ItsTwoFieldsAreNamed) {
    KBGUI::KBDateTimeCalendar range;
    const auto* start = range.findChild<QDateTimeEdit*>(QStringLiteral("edtStart"));
    const auto* end = range.findChild<QDateTimeEdit*>(QStringLiteral("edtEnd"));
    ASSERT_TRUE(start && end);
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(const_cast<QDateTimeEdit*>(start))->text(QAccessible::Name),
        QStringLiteral("Start time"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(const_cast<QDateTimeEdit*>(end))->text(QAccessible::Name),
              QStringLiteral("End time"));
}

TEST(KBDialog, ItsCloseControlIsReadAsClose) {
    KBGUI::KBDialog dialog;
    auto* close = dialog.findChild<QPushButton*>(QStringLiteral("btnClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name), QStringLiteral("Close"));
}

}  // namespace
