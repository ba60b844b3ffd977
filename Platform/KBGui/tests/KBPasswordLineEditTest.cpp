// The password field: masked with stars, its input rule holds for the whole text after
// every edit, changes are signalled, and the tips it pops up are recorded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "KBGui/KBPasswordLineEdit.h"
#include "KBGui/Testing.h"

namespace {

TEST(KBPasswordLineEdit, TheRuleHoldsForTheWholeTextAfterEveryEdit) {
    // A skin that styles the field from its parent keeps the stars.
    QWidget parent;
    parent.setStyleSheet("KBGUI--KBPasswordLineEdit { border: 1px solid #c5ccd3; }");
    KBGUI::KBPasswordLineEdit field(&parent);
    field.Init();
    field.SetLabelStar();
    field.SetEditRule(8, "^[a-z0-9]*$");
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    QSignalSpy changed(&field, &KBGUI::KBPasswordLineEdit::SignalChanged);

    field.insert("abc1");
    EXPECT_EQ(field.text(), "abc1");
    EXPECT_EQ(field.displayText(), "****");
    field.insert("x y");  // a blank
    field.insert("d\n");  // "$" would match before the line break
    field.insert("ABC");  // capitals
    EXPECT_EQ(field.text(), "abc1");
    field.insert("defghij");  // beyond eight characters: cut
    EXPECT_EQ(field.text(), "abc1defg");
    QTest::keyClicks(&field, "z");
    EXPECT_EQ(field.text(), "abc1defg");
    field.ClearCurText();
    EXPECT_TRUE(field.text().isEmpty());
    ASSERT_EQ(changed.size(), 3);
    EXPECT_EQ(changed[1][0].toString(), "abc1defg");
    EXPECT_EQ(changed[2][0].toString(), "");

    field.SetEditRule(4, "^[0-9]*$");  // a new rule replaces the old
    field.insert("12ab");
    EXPECT_TRUE(field.text().isEmpty());
    field.insert("1234");
    EXPECT_EQ(field.text(), "1234");
}

TEST(KBPasswordLineEdit, StyleVariantsAndTips) {
    KBGUI::KBPasswordLineEdit field;
    field.setObjectName("pwd");
    field.UpdateUserPwdStyle(true);
    field.UpdateLoginWgtStyle(false);
    field.UpdateOtherUserPwdStyle(true);
    EXPECT_TRUE(field.property("userPwdStyle").toBool());
    EXPECT_FALSE(field.property("loginWgtStyle").toBool());
    EXPECT_TRUE(field.property("otherUserPwdStyle").toBool());
    field.SetTipText("hover");
    EXPECT_EQ(field.toolTip(), "hover");

    KBGUI::Testing::TakeShownTips();
    field.ShowTipText("Please enter password.");
    const QList<KBGUI::Testing::ShownTip> tips = KBGUI::Testing::TakeShownTips();
    ASSERT_EQ(tips.size(), 1);
    EXPECT_EQ(tips[0].widget, "pwd");
    EXPECT_EQ(tips[0].text, "Please enter password.");
    EXPECT_TRUE(KBGUI::Testing::TakeShownTips().isEmpty());
}

}  // namespace
