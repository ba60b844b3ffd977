// Skin paths follow the skin in effect, style sheets load from the
// application folder, the navigation bar reports clicks, and a path field's
// browse button serves the keyboard.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "Bellwork/CCheckComboBox.h"
#include "Bellwork/CNavigationBarCtrl.h"
#include "Bellwork/CPasswordStrength.h"
#include "Bellwork/CommonFun.h"
#include "Bellwork/KBLineEditEx.h"
#include "KBGui/KBSkin.h"
#include "kbqttest/Dialogs.h"
#include "kbtest/QtWait.h"

namespace {

// Gives each test an empty temporary folder as its working directory, since the skin paths start
// with "./". The working directory and the skin belong to the whole process, so both are set again
// after each test.
class BellworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void TearDown() override {
        // Leaves the temporary folder before m_dir's destructor removes it, as Windows does not
        // delete a folder that is a process's working directory.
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
    // The Ex form puts the folder straight under Skin, so the White skin set above does not appear
    // in the path.
    EXPECT_EQ(Bellkit::CommonFun::GetSkinPathEx("theme1/common", "loading.gif"),
              "./Skin/theme1/common/loading.gif");
    // The DCM function forwards to CommonFun, and a module may itself hold a slash.
    EXPECT_EQ(DCM::GetSkinPath("Rosterly/ACSCommon", "a.qss"), "./Skin/White/Rosterly/ACSCommon/a.qss");

    QWidget widget;
    widget.setStyleSheet("QWidget { color: red; }");
    QString out = "unchanged";
    // Nothing has been written to the temporary folder yet, so the open fails and the text in out
    // must survive.
    EXPECT_FALSE(Bellkit::CommonFun::loadStyleSheet("./Skin/White/Setwright/Setwright.qss", out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_FALSE(Bellkit::CommonFun::SetStyleSheet(&widget, "Setwright.qss", "Setwright"));
    EXPECT_EQ(widget.styleSheet(), "QWidget { color: red; }");

    // A relative path again, so the folder is made where GetSkinPath will look for it under the
    // White skin.
    ASSERT_TRUE(QDir().mkpath("Skin/White/Setwright"));
    QFile file("Skin/White/Setwright/Setwright.qss");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("QDialog { background: #fff; }");
    // Closing flushes the buffered write, so the load below reads the whole sheet.
    file.close();
    EXPECT_TRUE(Bellkit::CommonFun::SetStyleSheet(&widget, "Setwright.qss", "Setwright"));
    EXPECT_EQ(widget.styleSheet(), "QDialog { background: #fff; }");
}

// A click both selects and signals, while a selection made by code moves the checked button
// without a signal. A page can therefore set the item from its own state without being called
// back.
TEST_F(BellworkTest, NavigationBarReportsClicksAndSetCurrentIndexIsQuiet) {
    Bellkit::CNavigationBarCtrl bar;
    // Wider than high, so the items lie in a row and show their text. AddItem lays them out by
    // this size although the bar is not shown yet.
    bar.resize(300, 30);
    EXPECT_EQ(bar.AddItem("Client"), 0);
    EXPECT_EQ(bar.AddItem("Device"), 1);
    // The first AddItem found no current item and selected index 0; the second left that choice
    // alone.
    EXPECT_EQ(bar.GetCurrentIndex(), 0);
    QSignalSpy clicked(&bar, &Bellkit::CNavigationBarCtrl::SignalClickedItem);
    // With two items, 5 is out of range and changes nothing.
    bar.SetCurrentIndex(5);
    bar.SetCurrentIndex(1);
    EXPECT_EQ(bar.GetCurrentIndex(), 1);
    EXPECT_EQ(clicked.count(), 0);
    bar.show();
    // Item 0 is not current here, so the click has to move the check mark from item 1 as well as
    // signal.
    QTest::mouseClick(bar.findChild<QPushButton*>("navItem0"), Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(bar.findChild<QPushButton*>("navItem0")->isChecked());
    EXPECT_FALSE(bar.findChild<QPushButton*>("navItem1")->isChecked());
}

TEST_F(BellworkTest, EditWithClearButton) {
    Bellkit::KBLineEditEx edit;
    EXPECT_TRUE(edit.isClearButtonEnabled());
    // The constructor makes the button, so it is there before any dialog type is set.
    Bellkit::KBLineEditWithDirButton dir;
    EXPECT_NE(dir.GetDirButton(), nullptr);
}

// A path field a page makes read-only is still chosen by keyboard: Tab goes
// from the field to its browse button, which a reader names, and Space
// opens the chooser.
TEST_F(BellworkTest, ThePathFieldsBrowseButtonIsReachedByTabNamedAndPressedBySpace) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* path = new Bellkit::KBLineEditWithDirButton(&form);
    // Made after the path field, whose constructor makes the browse button, so the tab order runs
    // field, button, this one.
    auto* after = new QPushButton(QStringLiteral("After"), &form);
    layout->addWidget(path);
    layout->addWidget(after);
    path->setReadOnly(true);
    path->SetSelectDirectory(QStringLiteral("Choose"), m_dir.path());
    form.show();
    QApplication::setActiveWindow(&form);
    // QApplication::focusWidget reports focus in the active window only, so the checks below need
    // the form to be active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    path->setFocus(Qt::TabFocusReason);
    QTest::keyClick(path, Qt::Key_Tab);
    QToolButton* browse = path->GetDirButton();
    ASSERT_EQ(QApplication::focusWidget(), browse);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(browse)->text(QAccessible::Name),
              QStringLiteral("Browse"));
    bool opened = false;
    // The chooser blocks inside the key press until it is closed, so its answer has to be arranged
    // beforehand.
    kbqttest::AnswerNextFileDialog(QString(), [&opened](QFileDialog*) { opened = true; });
    QTest::keyClick(browse, Qt::Key_Space);
    EXPECT_TRUE(opened);
    // The chooser's run may have moved activation and focus, so both are set again before the last
    // Tab.
    QApplication::setActiveWindow(&form);
    browse->setFocus(Qt::TabFocusReason);
    QTest::keyClick(browse, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
}

// A reader reads the tick-box combo as the screen shows it: the text it
// paints (its own once set, else its current item) is its value, and its
// name where nothing else names it; its list is its child, as a combo
// box's.
TEST_F(BellworkTest, TickComboIsReadByTheTextItPaints) {
    Bellkit::CCheckComboBox combo;
    combo.AppendItem(QStringLiteral("All"), 0, Bellkit::CCheckComboBox::AllItem);
    combo.AppendItem(QStringLiteral("Motion"), 1);
    combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
    // This one interface is kept through the changes below, so each check shows that it reads the
    // combo's state at the time of the call and not a copy.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&combo);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::ComboBox);
    // No text of its own has been set, so the current item, row 0, is read.
    EXPECT_EQ(read->text(QAccessible::Value).toStdString(), "All");
    combo.SetCurrentText(QStringLiteral("Alarm Type"));
    EXPECT_EQ(read->text(QAccessible::Value).toStdString(), "Alarm Type");
    EXPECT_EQ(read->text(QAccessible::Name).toStdString(), "Alarm Type");
    // An accessible name replaces the name only; the value stays the painted text.
    combo.setAccessibleName(QStringLiteral("Alarm filter"));
    EXPECT_EQ(read->text(QAccessible::Name).toStdString(), "Alarm filter");
    EXPECT_EQ(read->text(QAccessible::Value).toStdString(), "Alarm Type");
    ASSERT_EQ(read->childCount(), 1);
    EXPECT_EQ(read->child(0)->object(), combo.view());
}

// A reader's action opens the list, and the box is read as expanded then.
TEST_F(BellworkTest, TickComboOpensByAReadersAction) {
    Bellkit::CCheckComboBox combo;
    combo.AppendItem(QStringLiteral("All"), 0, Bellkit::CCheckComboBox::AllItem);
    combo.AppendItem(QStringLiteral("Motion"), 1);
    combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&combo);
    ASSERT_NE(read->actionInterface(), nullptr);
    // Read before the action as well, so that the later check proves a change of state and not a
    // constant.
    EXPECT_FALSE(read->state().expanded);
    read->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(combo.view()->isVisible());
    EXPECT_TRUE(read->state().expanded);
    combo.hidePopup();
}

// "All", Motion and Tripwire, all ticked, the box showing "Alarm Type".
void FillAlarmTypes(Bellkit::CCheckComboBox& combo) {
    // The data are strings, so the tests compare checked data with "-1", "1" and "302", in row
    // order.
    combo.AppendItem("All", "-1", Bellkit::CCheckComboBox::AllItem, true);
    combo.AppendItem("Motion", "1", Bellkit::CCheckComboBox::OrdinaryItem, true);
    combo.AppendItem("Tripwire", "302", Bellkit::CCheckComboBox::OrdinaryItem, true);
    combo.SetCurrentText("Alarm Type");
}

TEST_F(BellworkTest, TickComboTicksByClicksInItsListOnly) {
    Bellkit::CCheckComboBox combo;
    FillAlarmTypes(combo);
    QSignalSpy clicked(&combo, &Bellkit::CCheckComboBox::SignalItemClicked);
    combo.show();
    combo.showPopup();
    // An item view takes its mouse events on the viewport, and visualRect answers in the
    // viewport's coordinates, so the two points below need no mapping. They are taken after
    // showPopup, when the list has its place and size.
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
    // The click took out Motion's "1"; rows 0 and 2 keep their ticks.
    EXPECT_EQ(combo.GetAllCheckedData(), (QVariantList{"-1", "302"}))
        << "an ordinary item leaves \"All\" ticked";
    EXPECT_TRUE(combo.view()->isVisible()) << "ticking keeps the drop-down open";
    // "All" is still ticked at this point, so this click turns it off and takes Tripwire with it,
    // Motion being off already.
    QTest::mouseClick(list, Qt::LeftButton, {}, all);
    EXPECT_TRUE(combo.GetAllCheckedData().isEmpty()) << "\"All\" unticks every item";
    // The same toggle made by code: "All" goes from off to on and every item follows, so the
    // checked data equal the whole data again.
    combo.ClickItem(0);
    EXPECT_EQ(combo.GetAllData(), combo.GetAllCheckedData());
    // The item is found by its data "302", which is row 2, and only its text changes; the box's
    // own text is unaffected.
    combo.ModifyItem("Line Crossing", "302");
    EXPECT_EQ(combo.itemText(2), "Line Crossing");
    EXPECT_EQ(combo.CurrentText(), "Alarm Type");
}

// By keys: Space on an item of the open list ticks it as a click does (and
// signals), "All" every item, the list left open; other keys go on as in a
// combo box's list (the arrows move, Escape closes).
TEST_F(BellworkTest, TickComboTicksBySpaceInItsListAsAClickDoes) {
    Bellkit::CCheckComboBox combo;
    FillAlarmTypes(combo);
    QSignalSpy clicked(&combo, &Bellkit::CCheckComboBox::SignalItemClicked);
    combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
    QApplication::setActiveWindow(&combo);
    combo.setFocus(Qt::TabFocusReason);
    // Alt+Down opens a combo box's list, so the whole test goes by keys.
    QTest::keyClick(&combo, Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView* list = combo.view();
    ASSERT_TRUE(list->isVisible());
    // The list opens on row 0, so one Down leads to Motion. The row is asserted before Space,
    // which acts on the current item.
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toString(), "Motion");
    EXPECT_EQ(combo.GetAllCheckedData(), (QVariantList{"-1", "302"}));
    EXPECT_TRUE(list->isVisible()) << "ticking keeps the drop-down open";
    // Back on row 0, where "All" is still ticked, the first Space clears every tick and the
    // second, below, sets all three again.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(combo.GetAllCheckedData().isEmpty()) << "\"All\" unticks every item";
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(combo.GetAllCheckedData(), combo.GetAllData());
    // One signal for each Space: Motion once and "All" twice. The items that "All" changes along
    // with itself do not signal.
    EXPECT_EQ(clicked.size(), 3);
    EXPECT_EQ(combo.CurrentText(), "Alarm Type");
    QTest::keyClick(list, Qt::Key_Escape);
    // The list may close only after the event loop has run, so this waits instead of checking at
    // once.
    EXPECT_TRUE(kbtest::WaitTurningEventLoop([list] { return !list->isVisible(); }, 15000));
    // Escape closes the list but takes back none of the ticks.
    EXPECT_EQ(combo.GetAllCheckedData(), combo.GetAllData());
}

// The list's items are read as the check boxes they show: named by their
// text, checked by their tick, each in its row's place, a reader's toggle
// ticking as a click does; a list filled anew is read anew.
TEST_F(BellworkTest, TickCombosItemsAreReadAsCheckBoxesThroughARefill) {
    Bellkit::CCheckComboBox combo;
    FillAlarmTypes(combo);
    combo.show();
    combo.showPopup();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(combo.view());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 3);
    QAccessibleInterface* motion = list->child(1);
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->role(), QAccessible::CheckBox);
    EXPECT_EQ(motion->text(QAccessible::Name), "Motion");
    EXPECT_TRUE(motion->state().checkable && motion->state().checked);
    EXPECT_EQ(list->indexOfChild(motion), 1);
    EXPECT_EQ(list->child(1), motion) << "an item is read by one interface while it lasts";
    // Accessible rectangles are in screen coordinates, so the item's centre is mapped from the
    // viewport before the two are compared.
    EXPECT_EQ(motion->rect().center(), combo.view()->viewport()->mapToGlobal(
                                           combo.view()->visualRect(combo.model()->index(1, 0)).center()));
    // The way back: the screen point at the item's centre must lead to the same interface.
    EXPECT_EQ(list->childAt(motion->rect().center().x(), motion->rect().center().y()), motion);
    ASSERT_NE(motion->actionInterface(), nullptr);
    QSignalSpy clicked(&combo, &Bellkit::CCheckComboBox::SignalItemClicked);
    // Toggling through the interface takes the path of a click, with one signal and Motion's "1"
    // gone from the checked data.
    motion->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(combo.GetAllCheckedData(), (QVariantList{"-1", "302"}));
    EXPECT_FALSE(motion->state().checked);

    // Motion's row ends here, so its interface is not used again. The list's own interface stays
    // in use through the refill and must answer null for a child it no longer has.
    combo.RemoveAllItem();
    EXPECT_EQ(list->childCount(), 0);
    EXPECT_EQ(list->child(0), nullptr);
    combo.AppendItem("All", "-1", Bellkit::CCheckComboBox::AllItem, false);
    combo.AppendItem("Tripwire", "302", Bellkit::CCheckComboBox::OrdinaryItem, true);
    // Tripwire now stands in row 1, where Motion was, so an item interface kept from before the
    // refill would show up here by its name or state.
    ASSERT_EQ(list->childCount(), 2);
    QAccessibleInterface* tripwire = list->child(1);
    ASSERT_TRUE(tripwire != nullptr && tripwire->isValid());
    EXPECT_EQ(tripwire->text(QAccessible::Name), "Tripwire");
    EXPECT_TRUE(tripwire->state().checked);
    // "All" was added unticked and Tripwire ticked, so the two checks also tell the rows apart.
    EXPECT_FALSE(list->child(0)->state().checked);
    combo.hidePopup();
}

TEST_F(BellworkTest, StrengthBarKeepsZeroToThree) {
    Bellkit::CPasswordStrength bar;
    EXPECT_EQ(bar.GetStrength(), 0);
    // Each pair is the value set and the value expected: 4 is held at 3, and -1 at 0.
    const int rows[][2] = {{2, 2}, {3, 3}, {4, 3}, {-1, 0}, {1, 1}};
    // One bar serves all the pairs, so each starts from the last value. The 4 follows a 3 and
    // clamps to the same strength, which takes the setter's early return.
    for (const auto& row : rows) {
        bar.SetStrength(row[0]);
        EXPECT_EQ(bar.GetStrength(), row[1]) << row[0];
    }
}

}  // namespace
