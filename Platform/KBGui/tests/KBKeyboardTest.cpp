// What a keyboard or screen-reader user gets from the skinned widgets: the
// switch reached by Tab, ringed by the keyboard's focus, turned by Space and
// read as a check box; check boxes, radio buttons and an empty table ringed
// by it too; the date and time fields one Tab stop each; the time range's
// two fields named, and the dialog's close control named by what it does.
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
#include "KBGui/KBSwitchButton.h"
#include "KBGui/KBTableView.h"
#include "KBGui/KBWidgets.h"
#include "kbqttest/AccessWalk.h"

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

// The switch paints itself: a keyboard's focus rings it; a focus that
// came otherwise (a click, the program) changes nothing on it, as a style
// shows no focus frame then.
TEST(KBSwitchButton, TheKeyboardFocusRingsIt) {
    Form form;
    form.first->setFocus(Qt::OtherFocusReason);
    const QImage bare = form.toggle->grab().toImage();
    form.toggle->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(form.toggle->grab().toImage(), bare);
    form.first->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(form.first, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.toggle);
    EXPECT_NE(form.toggle->grab().toImage(), bare);
    EXPECT_TRUE(kbqttest::Access::FocusSignShown(form.toggle));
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

bool ShownActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// A check box and a radio button without a text (a picture beside them
// says what they are) and a table with no row: the style's mark of the
// keyboard's focus is a few pixels round the indicator, or nothing; the
// widget's own ring is seen.
TEST(KBWidgets, CheckBoxRadioButtonAndAnEmptyTableShowTheKeyboardFocus) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* check = new KBGUI::KBCheckBox(&window);
    auto* radio = new KBGUI::KBRadioButton(&window);
    auto* table = new KBGUI::KBTableView(&window);
    for (QWidget* control :
         {static_cast<QWidget*>(check), static_cast<QWidget*>(radio), static_cast<QWidget*>(table)}) {
        control->setFocusPolicy(Qt::TabFocus);
        layout->addWidget(control);
    }
    ASSERT_TRUE(ShownActive(window));
    for (QWidget* control :
         {static_cast<QWidget*>(check), static_cast<QWidget*>(radio), static_cast<QWidget*>(table)})
        EXPECT_TRUE(kbqttest::Access::FocusSignShown(control)) << control->metaObject()->className();
}

// Tab leaves a date or time field as any other; Left and Right go from part
// to part inside it.
TEST(KBWidgets, DateAndTimeFieldsAreOneTabStopEach) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* time = new KBGUI::KBTimeEdit(&window);
    auto* date = new KBGUI::KBDateEdit(&window);
    auto* both = new KBGUI::KBDateTimeEdit(&window);
    auto* after = new QLineEdit(&window);
    const QList<QDateTimeEdit*> fields{time, date, both};
    for (QDateTimeEdit* field : fields) layout->addWidget(field);
    layout->addWidget(after);
    time->setDisplayFormat(QStringLiteral("hh:mm"));
    ASSERT_TRUE(ShownActive(window));
    const QList<QWidget*> next{date, both, after};
    for (int i = 0; i < fields.size(); ++i) {
        fields[i]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(fields[i], Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next[i]) << fields[i]->metaObject()->className();
    }
    time->setFocus(Qt::TabFocusReason);
    time->setCurrentSection(QDateTimeEdit::HourSection);
    for (int i = 0; i < 3 && time->currentSection() == QDateTimeEdit::HourSection; ++i)
        QTest::keyClick(time, Qt::Key_Right);
    EXPECT_EQ(time->currentSection(), QDateTimeEdit::MinuteSection);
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
