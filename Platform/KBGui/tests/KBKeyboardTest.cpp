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
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include "KBGui/KBDateTimeCalendar.h"
#include "KBGui/KBDialog.h"
#include "KBGui/KBFocusRing.h"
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

// A skin's focus rule names the keyboard's mark (KBGui/KBFocusRing.h): the
// focus a click or the program gives shows nothing, Tab shows the rule,
// and the mark follows the focus on (to a spin box that keeps it in its
// field too).
TEST(KBFocusRing, ASheetsFocusRuleShowsOnlyOnceTheWindowHasHadKeys) {
    QWidget window;
    window.setStyleSheet(
        QStringLiteral("QPushButton, QSpinBox { border: 2px solid transparent; }"
                       "QPushButton[keyboardFocus=\"true\"]:focus, QSpinBox[keyboardFocus=\"true\"]:focus {"
                       " border-color: #ff0000; }"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("Save"), &window);
    auto* spin = new QSpinBox(&window);
    for (QWidget* control :
         {static_cast<QWidget*>(field), static_cast<QWidget*>(button), static_cast<QWidget*>(spin)})
        layout->addWidget(control);
    ASSERT_TRUE(ShownActive(window));
    // The pixels of the rule's ring.
    const auto ringed = [](QWidget* widget) {
        const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) red += image.pixel(x, y) == qRgb(255, 0, 0);
        return red;
    };
    const auto marked = [](QWidget* widget) {
        return widget->property(KBGUI::kKeyboardFocusProperty).toBool();
    };
    button->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(marked(button));
    EXPECT_EQ(ringed(button), 0) << "a click's focus";
    spin->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(ringed(spin), 0) << "the program's focus";

    field->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_TRUE(marked(button));
    EXPECT_GT(ringed(button), 2 * button->width()) << "Tab's focus";
    QTest::keyClick(button, Qt::Key_Tab);
    ASSERT_TRUE(spin->hasFocus());
    EXPECT_FALSE(marked(button));
    EXPECT_EQ(ringed(button), 0) << "the focus gone on";
    EXPECT_TRUE(marked(spin));
    EXPECT_GT(ringed(spin), 2 * spin->width());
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
