// Skin paths follow the skin in effect, style sheets load from the
// application folder, and the navigation bar reports clicks.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Bellwork/CCheckComboBox.h"
#include "Bellwork/CNavigationBarCtrl.h"
#include "Bellwork/CPasswordStrength.h"
#include "Bellwork/CommonFun.h"
#include "Bellwork/KBLineEditEx.h"
#include "KBGui/KBSkin.h"

namespace {

class BellworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void TearDown() override {
        QDir::setCurrent(m_previous);
        KBGUI::SetSkinVersion(QStringLiteral("DustyBlue"));
    }

    QTemporaryDir m_dir;
    QString m_previous;
};

TEST_F(BellworkTest, SkinPathsFollowTheSkinAndSheetsLoadOnlyWhenPresent) {
    KBGUI::SetSkinVersion(QStringLiteral("White"));
    EXPECT_EQ(Bellkit::CommonFun::GetSkinPath("Setwright", "Setwright.qss"),
              "./Skin/White/Setwright/Setwright.qss");
    EXPECT_EQ(Bellkit::CommonFun::GetSkinPathEx("theme1/common", "loading.gif"),
              "./Skin/theme1/common/loading.gif");
    EXPECT_EQ(DCM::GetSkinPath("Rosterly/ACSCommon", "a.qss"), "./Skin/White/Rosterly/ACSCommon/a.qss");

    QWidget widget;
    widget.setStyleSheet("QWidget { color: red; }");
    QString out = "unchanged";
    EXPECT_FALSE(Bellkit::CommonFun::loadStyleSheet("./Skin/White/Setwright/Setwright.qss", out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_FALSE(Bellkit::CommonFun::SetStyleSheet(&widget, "Setwright.qss", "Setwright"));
    EXPECT_EQ(widget.styleSheet(), "QWidget { color: red; }");

    ASSERT_TRUE(QDir().mkpath("Skin/White/Setwright"));
    QFile file("Skin/White/Setwright/Setwright.qss");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("QDialog { background: #fff; }");
    file.close();
    EXPECT_TRUE(Bellkit::CommonFun::SetStyleSheet(&widget, "Setwright.qss", "Setwright"));
    EXPECT_EQ(widget.styleSheet(), "QDialog { background: #fff; }");
}

TEST_F(BellworkTest, NavigationBarReportsClicksAndSetCurrentIndexIsQuiet) {
    Bellkit::CNavigationBarCtrl bar;
    bar.resize(300, 30);
    EXPECT_EQ(bar.AddItem("Client"), 0);
    EXPECT_EQ(bar.AddItem("Device"), 1);
    EXPECT_EQ(bar.GetCurrentIndex(), 0);
    QSignalSpy clicked(&bar, &Bellkit::CNavigationBarCtrl::SignalClickedItem);
    bar.SetCurrentIndex(5);
    bar.SetCurrentIndex(1);
    EXPECT_EQ(bar.GetCurrentIndex(), 1);
    EXPECT_EQ(clicked.count(), 0);
    bar.show();
    QTest::mouseClick(bar.findChild<QPushButton*>("navItem0"), Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(bar.findChild<QPushButton*>("navItem0")->isChecked());
    EXPECT_FALSE(bar.findChild<QPushButton*>("navItem1")->isChecked());
}

TEST_F(BellworkTest, EditWithClearButton) {
    Bellkit::KBLineEditEx edit;
    EXPECT_TRUE(edit.isClearButtonEnabled());
    Bellkit::KBLineEditWithDirButton dir;
    EXPECT_NE(dir.GetDirButton(), nullptr);
}

TEST_F(BellworkTest, TickComboTicksByClicksInItsListOnly) {
    Bellkit::CCheckComboBox combo;
    combo.AppendItem("All", "-1", Bellkit::CCheckComboBox::AllItem, true);
    combo.AppendItem("Motion", "1", Bellkit::CCheckComboBox::OrdinaryItem, true);
    combo.AppendItem("Tripwire", "302", Bellkit::CCheckComboBox::OrdinaryItem, true);
    combo.SetCurrentText("Alarm Type");
    QSignalSpy clicked(&combo, &Bellkit::CCheckComboBox::SignalItemClicked);
    combo.show();
    combo.showPopup();
    QWidget* list = combo.view()->viewport();
    const QPoint motion = combo.view()->visualRect(combo.model()->index(1, 0)).center();
    const QPoint all = combo.view()->visualRect(combo.model()->index(0, 0)).center();

    // The release of the click that opened the drop-down ticks nothing.
    QTest::mouseRelease(list, Qt::LeftButton, {}, all);
    EXPECT_EQ(clicked.size(), 0);
    EXPECT_EQ(combo.GetAllCheckedData().size(), 3);

    QTest::mouseClick(list, Qt::LeftButton, {}, motion);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), "Motion");
    EXPECT_EQ(combo.GetAllCheckedData(), (QVariantList{"-1", "302"}))
        << "an ordinary item leaves \"All\" ticked";
    EXPECT_TRUE(combo.view()->isVisible()) << "ticking keeps the drop-down open";
    QTest::mouseClick(list, Qt::LeftButton, {}, all);
    EXPECT_TRUE(combo.GetAllCheckedData().isEmpty()) << "\"All\" unticks every item";
    combo.ClickItem(0);
    EXPECT_EQ(combo.GetAllData(), combo.GetAllCheckedData());
    combo.ModifyItem("Line Crossing", "302");
    EXPECT_EQ(combo.itemText(2), "Line Crossing");
    EXPECT_EQ(combo.CurrentText(), "Alarm Type");
}

TEST_F(BellworkTest, StrengthBarKeepsZeroToThree) {
    Bellkit::CPasswordStrength bar;
    EXPECT_EQ(bar.GetStrength(), 0);
    const int rows[][2] = {{2, 2}, {3, 3}, {4, 3}, {-1, 0}, {1, 1}};
    for (const auto& row : rows) {
        bar.SetStrength(row[0]);
        EXPECT_EQ(bar.GetStrength(), row[1]) << row[0];
    }
}

}  // namespace
