// The description, log type and device filter boxes: their masks, the texts
// their edits compose, and the device box reopened by id.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "QLogSearchCtrl/QDecrInfoComboBox.h"
#include "QLogSearchCtrl/QDevNameComboBox.h"
#include "QLogSearchCtrl/QLogTypeComboBox.h"
#include "QLogSearchCtrl/QTypeLabel.h"

namespace {

QListWidget* Popup(QComboBox& box) { return qobject_cast<QListWidget*>(box.view()); }

// Clicks the check box of a popup row, as the user does.
// A click on a row of the box's popup, shown first as the user shows it (the
// device filter makes its rows' boxes when its popup shows).
void ClickRow(QComboBox& box, int row) {
    if (TypeRowLabel(Popup(box), row) == nullptr) box.showPopup();
    QTypeLabel* label = TypeRowLabel(Popup(box), row);
    ASSERT_NE(label, nullptr);
    QTest::mouseClick(label->findChild<QCheckBox*>(), Qt::LeftButton);
}

bool RowChecked(QComboBox& box, int row) { return TypeRowLabel(Popup(box), row)->IsChecked(); }

TEST(DecrInfoComboBox, StartsWithTheSystemTypeAndComposesItsTexts) {
    QDecrInfoComboBox box;
    EXPECT_EQ(box.m_llDecrType, 0x4000000003LL);
    EXPECT_EQ(box.m_nLogType, 0);
    EXPECT_EQ(box.lineEdit()->text(), QStringLiteral("All"));
    const struct {
        long long mask;
        int logType;
        const char* text;
    } cases[] = {
        {0x4000000003LL, 0, "All"}, {0x4000000002LL, 0, "Logout;Upgrade"},  {0, 0, "None"},
        {0x3fffffcLL, 1, "All"},    {0x204LL, 1, "Start Play;PTZ Control"}, {0x1fc000000LL, 2, "All"},
    };
    for (const auto& c : cases) {
        box.m_nLogType = c.logType;
        box.m_llDecrType = c.mask;
        box.OnSetEditContent();
        EXPECT_EQ(box.lineEdit()->text(), QLatin1String(c.text)) << std::hex << c.mask;
    }
}

TEST(DecrInfoComboBox, FullMasksSelectTheLogTypeOtherMasksKeepIt) {
    QDecrInfoComboBox box;
    box.SetDecrTypeState(0x1fc000000LL);
    EXPECT_EQ(box.m_nLogType, 2);
    box.SetDecrTypeState(5);
    EXPECT_EQ(box.m_llDecrType, 5);
    EXPECT_EQ(box.m_nLogType, 2);
    box.SetDecrTypeState(0x3fffffcLL);
    EXPECT_EQ(box.m_nLogType, 1);
}

TEST(DecrInfoComboBox, UncheckingEveryOperationRowReadsNoneCheckingThemAllChecksAll) {
    QDecrInfoComboBox box;
    box.resize(200, 24);
    box.SetDecrTypeState(0x3fffffcLL);
    box.OnBeginOper();
    ASSERT_EQ(Popup(box)->count(), 25);
    EXPECT_TRUE(RowChecked(box, 0));
    ClickRow(box, 0);
    EXPECT_EQ(box.m_llDecrType, 0);
    EXPECT_EQ(box.lineEdit()->text(), QStringLiteral("None"));
    for (int row = 1; row < 25; ++row) EXPECT_FALSE(RowChecked(box, row));
    for (int row = 1; row < 25; ++row) ClickRow(box, row);
    EXPECT_EQ(box.m_llDecrType, 0x3fffffcLL);
    EXPECT_TRUE(RowChecked(box, 0));
    EXPECT_EQ(box.lineEdit()->text(), QStringLiteral("All"));
    ClickRow(box, 3);  // "Start Record", bit 4
    EXPECT_EQ(box.m_llDecrType, 0x3ffffecLL);
    EXPECT_FALSE(RowChecked(box, 0));
}

TEST(DecrInfoComboBox, AlarmRowsJoinTheirShownTextsWithABlank) {
    QDecrInfoComboBox box;
    box.resize(400, 24);
    box.SetDecrTypeState(0x1fc000000LL);
    box.OnBeginOper();
    ASSERT_EQ(Popup(box)->count(), 5);
    ClickRow(box, 0);
    ClickRow(box, 2);  // IVS Alarm
    ClickRow(box, 4);  // Device Event
    EXPECT_EQ(box.m_llDecrType, 0x28000000LL);
    EXPECT_EQ(box.lineEdit()->text(), QStringLiteral("IVS Alarm; Device Event"));
}

TEST(DecrInfoComboBox, DescriptionNamesOfTheBox) {
    QDecrInfoComboBox box;
    const struct {
        int id;
        const char* text;
    } cases[] = {{0, "All"},
                 {1, "User Login"},
                 {3, "Start Play"},
                 {26, "Restore Failed"},
                 {27, "Video Lost"},
                 {34, "IPC External Alarm"},
                 {35, "IPC Offline"},
                 {38, "access control alarm"},
                 {39, "Normal access control alarm"},
                 {40, "Access control abnormal alarm"},
                 {41, ""},
                 {43, ""},
                 {44, "Upgrade"},
                 {45, ""},
                 {-1, ""}};
    for (const auto& c : cases) EXPECT_EQ(box.ConvertDecrIdToText(c.id), QLatin1String(c.text)) << c.id;
}

TEST(LogTypeComboBox, NeverLeavesAnEmptyChoiceAndSetsTheDescriptionBox) {
    QDecrInfoComboBox decr;
    QLogTypeComboBox box(&decr);
    box.resize(200, 24);
    EXPECT_EQ(box.itemText(0), QStringLiteral("all logType"));
    box.OnBeginOper();
    ASSERT_EQ(Popup(box)->count(), 4);
    EXPECT_TRUE(RowChecked(box, 0));
    ClickRow(box, 0);  // "All" cannot be unchecked directly
    EXPECT_EQ(box.LogTypeMask(), 7);
    EXPECT_TRUE(RowChecked(box, 0));
    ClickRow(box, 1);
    ClickRow(box, 2);
    EXPECT_EQ(box.LogTypeMask(), 4);
    EXPECT_FALSE(RowChecked(box, 0));
    ClickRow(box, 3);  // the only one left: checked again
    EXPECT_EQ(box.LogTypeMask(), 4);
    EXPECT_TRUE(RowChecked(box, 3));
    box.OnFinishOper();
    EXPECT_EQ(box.itemText(0), QStringLiteral("alarm log"));
    EXPECT_EQ(decr.m_llDecrType, 0x1fc000000LL);
    EXPECT_EQ(decr.m_nLogType, 2);

    box.OnBeginOper();
    ClickRow(box, 1);  // system and alarm: no text, the description box unchanged
    box.OnFinishOper();
    EXPECT_EQ(box.itemText(0), QString());
    EXPECT_EQ(decr.m_llDecrType, 0x1fc000000LL);
}

class DevNameBox : public ::testing::Test {
protected:
    void SetUp() override {
        m_box.resize(300, 24);
        m_box.Clear();
        m_box.InsertItem(1, QStringLiteral("Recorder-1"), 1);
        m_box.InsertItem(2, QStringLiteral("Access-1"), 2);
        m_box.InsertItem(3, QStringLiteral("Twin"), 3);
        m_box.OnSetEditContent();
    }
    QString Text() { return m_box.lineEdit()->text(); }

    QDevNameComboBox m_box;
};

TEST_F(DevNameBox, StartsWithNothingChosen) {
    EXPECT_EQ(Text(), QStringLiteral("None"));
    EXPECT_TRUE(m_box.m_vecSelectDev.empty());
    ASSERT_EQ(m_box.m_vecAllDev.size(), 4u);
    EXPECT_EQ(m_box.m_vecAllDev[0].nDevId, -1);
}

TEST_F(DevNameBox, AllChecksEveryRowAndOneRowLessNamesTheOthers) {
    ClickRow(m_box, 0);
    EXPECT_EQ(m_box.m_nSelectCount, 3);
    EXPECT_EQ(Text(), QStringLiteral("All"));
    ASSERT_EQ(m_box.m_vecSelectDev.size(), 3u);
    EXPECT_EQ(m_box.m_vecSelectDev[2].nDevId, 3);
    ClickRow(m_box, 2);
    EXPECT_FALSE(RowChecked(m_box, 0));
    EXPECT_EQ(Text(), QStringLiteral("Recorder-1;Twin"));
    ASSERT_EQ(m_box.m_vecSelectDev.size(), 2u);
    EXPECT_EQ(m_box.m_vecSelectDev[1].nDevId, 3);
    ClickRow(m_box, 2);
    EXPECT_TRUE(RowChecked(m_box, 0));
    EXPECT_EQ(Text(), QStringLiteral("All"));
}

TEST_F(DevNameBox, ReopeningRestoresTheChoiceByIdAndName) {
    m_box.Clear();
    m_box.InsertItem(1, QStringLiteral("Twin"), 7);
    m_box.InsertItem(2, QStringLiteral("Twin"), 8);
    m_box.OnSetEditContent();
    ClickRow(m_box, 2);
    ASSERT_EQ(m_box.m_vecSelectDev.size(), 1u);
    m_box.showPopup();
    EXPECT_FALSE(RowChecked(m_box, 1));
    EXPECT_TRUE(RowChecked(m_box, 2));
    m_box.hidePopup();
    ASSERT_EQ(m_box.m_vecSelectDev.size(), 1u);
    EXPECT_EQ(m_box.m_vecSelectDev[0].nDevId, 8);

    ClickRow(m_box, 0);
    m_box.showPopup();
    EXPECT_FALSE(RowChecked(m_box, 0));
    EXPECT_TRUE(RowChecked(m_box, 1));
    EXPECT_TRUE(RowChecked(m_box, 2));
    m_box.hidePopup();
    EXPECT_EQ(Text(), QStringLiteral("All"));
}

TEST_F(DevNameBox, ToolTipLinesBreakAtTheWidth) {
    QString text = QStringLiteral("abc");
    EXPECT_EQ(m_box.ToolTipWrap(text, 1), QStringLiteral("a\nb\nc\n"));
}

}  // namespace
