// The dotted IPv4 edit: an empty field is an empty part of the text, fields
// admit 0 to 255 without leading zeros, and typing moves between fields; a
// reader reads each part of it, and of the MAC edit, by the field's name.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "Groundwork/QIpAddrEdit.h"
#include "Groundwork/QMacEdit.h"

namespace {

class QIpAddrEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        edit.show();
        QApplication::setActiveWindow(&edit);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
        edit.setFocus();
    }
    // Keys go where the focus is, as they do for a person.
    void Type(const QString& keys) {
        for (const QChar key : keys) QTest::keyClicks(QApplication::focusWidget(), key);
    }
    void Press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    QLineEdit* Field(int index) {
        return edit.findChild<QLineEdit*>(QStringLiteral("edtField%1").arg(index));
    }

    QIpAddrEdit edit;
};

TEST_F(QIpAddrEditTest, TextJoinsTheFieldsWithEmptyPartsForEmptyFields) {
    EXPECT_EQ(edit.text(), "...");
    edit.setText("192..1.");
    EXPECT_EQ(edit.text(), "192..1.");
    edit.setText("10.0.255.7");
    EXPECT_EQ(edit.text(), "10.0.255.7");
    edit.setText("256.01.x.4.9");  // not admitted parts stay empty; a fifth part is dropped
    EXPECT_EQ(edit.text(), "...4");
    edit.setText("1.2");
    EXPECT_EQ(edit.text(), "1.2..");
    edit.clearText();
    EXPECT_EQ(edit.text(), "...");
}

TEST_F(QIpAddrEditTest, TypingMovesOnAtThreeDigitsOrADotAndBackOnBackspace) {
    QSignalSpy edited(&edit, &QIpAddrEdit::textEdited);
    Type("192168.1.20");
    EXPECT_EQ(edit.text(), "192.168.1.20");
    EXPECT_EQ(edited.last()[0].toString(), "192.168.1.20");
    Press(Qt::Key_Backspace);
    Press(Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "192.168.1.");
    Press(Qt::Key_Backspace);  // an empty field: back to the one before
    EXPECT_EQ(QApplication::focusWidget(), Field(2));
    Press(Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "192.168..");
    Type("256");  // "25" then a refused "6"
    EXPECT_EQ(edit.text(), "192.168.25.");
    Type("x.07");  // letters refused; a leading zero stays alone
    EXPECT_EQ(edit.text(), "192.168.25.0");
    Press(Qt::Key_Left);
    Press(Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), Field(2));
}

// Each part is read by the field's name (the label's whose buddy the field
// is) and its place; a MAC's six parts alike by the edit's own name.
TEST(PartFields, EachPartIsReadByTheFieldsNameAndItsPlace) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* label = new QLabel(QStringLiteral("IP Address:"), &form);
    auto* address = new QIpAddrEdit(&form);
    label->setBuddy(address);
    auto* mac = new QMacEdit(&form);
    mac->setAccessibleName(QStringLiteral("MAC Address"));
    layout->addWidget(label);
    layout->addWidget(address);
    layout->addWidget(mac);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto name = [](QLineEdit* part) {
        return QAccessible::queryAccessibleInterface(part)->text(QAccessible::Name).toStdString();
    };
    const QList<QLineEdit*> parts = address->findChildren<QLineEdit*>();
    ASSERT_EQ(parts.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(name(parts[i]), "IP Address, part " + std::to_string(i + 1) + " of 4");
    const QList<QLineEdit*> bytes = mac->findChildren<QLineEdit*>();
    ASSERT_EQ(bytes.size(), 6);
    EXPECT_EQ(name(bytes[0]), "MAC Address, part 1 of 6");
    EXPECT_EQ(name(bytes[5]), "MAC Address, part 6 of 6");
}

}  // namespace
