// The description, log type and device filter boxes: their masks, the texts
// their edits compose, the device box reopened by id and worked by keys, and
// a device box of a big site, whose popup holds no widget per row.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <vector>

#include "QLogSearchCtrl/QDecrInfoComboBox.h"
#include "QLogSearchCtrl/QDevNameComboBox.h"
#include "QLogSearchCtrl/QLogTypeComboBox.h"
#include "QLogSearchCtrl/QTypeLabel.h"
#include "QuarryTestSupport.h"
#include "kbqttest/Keys.h"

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

// The device box's rows are drawn by its popup's list, not widgets of their
// own.
void ClickRow(QDevNameComboBox& box, int row) { QuarryTest::ClickDeviceRow(&box, row); }

bool RowChecked(QDevNameComboBox& box, int row) { return box.IsRowChecked(row); }

// The widgets of the device box's popup (opened first when it is closed).
int PopupWidgets(QDevNameComboBox& box) {
    if (!box.view()->isVisible()) box.showPopup();
    return box.view()->window()->findChildren<QWidget*>().size();
}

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

// Where a row is clicked, as a user clicks it in the popup's list: on its
// check box, on its text (where any button ticks), right of its text.
TEST_F(DevNameBox, ARowTicksWhereverItIsClicked) {
    m_box.showPopup();
    QWidget* list = m_box.view()->viewport();
    const QRect box = m_box.RowCheckBoxRect(1);
    const QPoint text = box.topLeft() + QPoint(40, 8);
    const QPoint right = box.topLeft() + QPoint(250, 8);
    const struct {
        Qt::MouseButton button;
        QPoint at;
        bool ticked;
    } clicks[] = {{Qt::LeftButton, box.center(), true},  {Qt::LeftButton, text, false},
                  {Qt::RightButton, text, true},         {Qt::LeftButton, right, false},
                  {Qt::RightButton, box.center(), true}, {Qt::LeftButton, box.center(), false}};
    for (const auto& click : clicks) {
        QTest::mouseClick(list, click.button, Qt::NoModifier, click.at);
        EXPECT_EQ(RowChecked(m_box, 1), click.ticked) << click.at.x() << " " << click.button;
        EXPECT_EQ(Text(), click.ticked ? QStringLiteral("Recorder-1") : QStringLiteral("None"));
    }
    // Pressed on the box and released off it: no tick.
    QTest::mousePress(list, Qt::LeftButton, Qt::NoModifier, box.center());
    QTest::mouseRelease(list, Qt::LeftButton, Qt::NoModifier, m_box.RowCheckBoxRect(3).center());
    EXPECT_FALSE(RowChecked(m_box, 1));
    EXPECT_FALSE(RowChecked(m_box, 3));
    EXPECT_EQ(m_box.view()->model()->index(2, 0).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Access-1"));
}

// A name wider than the box less 32 pixels shows cut, and so does the edit.
TEST_F(DevNameBox, ALongNameShowsCut) {
    const QString name = QStringLiteral("Main Building Second Floor East Wing Recorder");
    m_box.resize(140, 24);
    m_box.Clear();
    m_box.InsertItem(1, name, 9);
    m_box.InsertItem(2, QStringLiteral("Gate"), 10);
    m_box.OnSetEditContent();
    ClickRow(m_box, 1);
    const QString shown = Text();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(name.startsWith(shown.chopped(1)));
    EXPECT_LE(QFontMetrics(m_box.font()).horizontalAdvance(shown), 140 - 32);
    EXPECT_EQ(m_box.view()->model()->index(1, 0).data(Qt::ToolTipRole).toString(), name);
    m_box.hidePopup();
    ASSERT_EQ(m_box.m_vecSelectDev.size(), 1u);
    EXPECT_EQ(m_box.m_vecSelectDev[0].strDevName, name);
}

// A box of a big site: its popup opens, ticks and closes as a small box's
// does, and holds the same widgets whatever the rows.
TEST(DevNameBoxOfABigSite, TicksAndComposesAsASmallOne) {
    constexpr int kDevices = 20000;
    QDevNameComboBox box;
    box.resize(200, 24);
    box.InsertItem(1, QStringLiteral("Recorder-1"), 1001);
    box.OnSetEditContent();
    const int fewRowsWidgets = PopupWidgets(box);
    box.hidePopup();

    box.Clear();
    for (int i = 1; i <= kDevices; ++i) box.InsertItem(i, QStringLiteral("Recorder-%1").arg(i), 1000 + i);
    box.OnSetEditContent();
    EXPECT_EQ(box.lineEdit()->text(), QStringLiteral("None"));
    ASSERT_EQ(box.count(), kDevices + 1);
    EXPECT_EQ(PopupWidgets(box), fewRowsWidgets);

    ClickRow(box, 0);
    EXPECT_EQ(box.m_nSelectCount, kDevices);
    EXPECT_TRUE(RowChecked(box, kDevices));
    EXPECT_EQ(box.lineEdit()->text(), QStringLiteral("All"));
    ASSERT_EQ(box.m_vecSelectDev.size(), static_cast<size_t>(kDevices));
    EXPECT_EQ(box.m_vecSelectDev.back().nDevId, 1000 + kDevices);

    const int unticked = kDevices / 2 + 7;  // far down: scrolled to
    ClickRow(box, unticked);
    EXPECT_FALSE(RowChecked(box, 0));
    EXPECT_EQ(box.m_nSelectCount, kDevices - 1);
    box.hidePopup();
    QStringList names;
    for (int i = 1; i <= kDevices; ++i)
        if (i != unticked) names << QStringLiteral("Recorder-%1").arg(i);
    // As much of the names as the edit holds.
    const QString text = names.join(QLatin1Char(';')).left(box.lineEdit()->maxLength());
    EXPECT_TRUE(box.lineEdit()->text() == text);
    ASSERT_EQ(box.m_vecSelectDev.size(), static_cast<size_t>(kDevices - 1));
    EXPECT_EQ(box.m_vecSelectDev[unticked - 2].nDevId, 1000 + unticked - 1);
    EXPECT_EQ(box.m_vecSelectDev[unticked - 1].nDevId, 1000 + unticked + 1);

    // Reopened: the chosen devices ticked, "All" not; the widgets as before.
    EXPECT_EQ(PopupWidgets(box), fewRowsWidgets);
    EXPECT_FALSE(RowChecked(box, 0));
    EXPECT_TRUE(RowChecked(box, 1));
    EXPECT_FALSE(RowChecked(box, unticked));
    EXPECT_TRUE(RowChecked(box, kDevices));
    box.hidePopup();
    EXPECT_TRUE(box.lineEdit()->text() == text);
    EXPECT_EQ(box.m_vecSelectDev.size(), static_cast<size_t>(kDevices - 1));
}

// By keys alone: Alt+Down opens the list, Home and the arrows move through
// its rows, Space ticks the current one, Escape or Enter closes the list.
TEST_F(DevNameBox, KeysOpenTheListMoveTickAndClose) {
    m_box.show();
    ASSERT_TRUE(kbqttest::Keys::Activate(&m_box));
    m_box.setFocus(Qt::TabFocusReason);
    const struct {
        std::vector<int> keys;  // after Alt+Down
        int closeKey;
        QString text;
    } steps[] = {{{Qt::Key_Home, Qt::Key_Space}, Qt::Key_Escape, QStringLiteral("All")},
                 {{Qt::Key_Home, Qt::Key_Down, Qt::Key_Down, Qt::Key_Space},
                  Qt::Key_Return,
                  QStringLiteral("Recorder-1;Twin")},
                 {{Qt::Key_End, Qt::Key_Space, Qt::Key_Up, Qt::Key_Space},
                  Qt::Key_Escape,
                  QStringLiteral("Recorder-1;Access-1")}};
    for (const auto& step : steps) {
        kbqttest::Keys::Press(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(m_box.view()->isVisible());
        for (const int key : step.keys) kbqttest::Keys::Press(key);
        kbqttest::Keys::Press(step.closeKey);
        ASSERT_TRUE(QuarryTest::WaitFor([&] { return !m_box.view()->isVisible(); }));
        EXPECT_EQ(Text(), step.text) << step.closeKey;
    }
    ASSERT_EQ(m_box.m_vecSelectDev.size(), 2u);
    EXPECT_EQ(m_box.m_vecSelectDev[1].nDevId, 2);
}

TEST_F(DevNameBox, ToolTipLinesBreakAtTheWidth) {
    QString text = QStringLiteral("abc");
    EXPECT_EQ(m_box.ToolTipWrap(text, 1), QStringLiteral("a\nb\nc\n"));
}

}  // namespace
