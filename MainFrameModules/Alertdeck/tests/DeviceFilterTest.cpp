// The device filter: the check tree's choice, the combo box's text and
// signals, and the pages without a device manager or login component.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStandardItem>

#include <algorithm>

#include "AlarmCenter/QAlarmEventShowView/CPopTree.h"
#include "AlarmCenter/QAlarmEventShowView/CTreeComboBox.h"
#include "AlarmCenter/QAlarmEventShowView/QAlarmEventSearchTree.h"
#include "AlarmCenter/QAlarmEventDateMange/QAlarmCommon.h"
#include "AlertdeckFixture.h"
#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/GroupTreeModel.h"
#include "ListProbe.h"
#include "TestHost.h"

namespace {

using AlertdeckTest::BoundHost;
using Choice = QSet<QPair<int64_t, int>>;

class DeviceFilterTest : public AlertdeckTest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        AlertdeckTest::FreezeListTimers();
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(AlertdeckTest::SiteFixturePath()));
    }
    static QStandardItem* Node(Alertdeck::QAlarmEventSearchTree& tree, int64_t id) {
        for (QStandardItem* item : tree.TreeCtrl()->GetAllVisibleItem())
            if (item->data(KWDXModel::ROLE_NODE_ID).toLongLong() == id) return item;
        return nullptr;
    }
};

TEST_F(DeviceFilterTest, TickedDevicesAndChannelsBecomeTheChoice) {
    BoundHost bound;
    struct Row {
        QList<int64_t> ticked;
        Choice choice;
    };
    const QList<Row> rows = {
        {{}, {}},           {{2}, {{2, -1}}},  // an access controller as a whole
        {{1}, {{1, 0}}},                       // another device as a whole
        {{1002}, {{1, 1}}}, {{2301, 1101}, {{2, 0}, {1, 0}}},
    };
    for (const Row& r : rows) {
        Alertdeck::QAlarmEventSearchTree tree(&bound.registry);
        QSignalSpy choice(&tree, &Alertdeck::QAlarmEventSearchTree::SignalGetDevChanl);
        for (int64_t id : r.ticked) {
            QStandardItem* item = Node(tree, id);
            ASSERT_NE(item, nullptr) << id;
            tree.TreeCtrl()->CheckItem(item, true);
        }
        tree.OnBtnCertain();
        ASSERT_EQ(choice.size(), 1);
        EXPECT_EQ(choice.at(0).at(0).value<Choice>(), r.choice);
    }
    // Blacklisted kinds (type 17 door controllers) and unknown devices are not offered.
    Alertdeck::QAlarmEventSearchTree tree(&bound.registry);
    EXPECT_EQ(Node(tree, 7), nullptr);
    EXPECT_EQ(Node(tree, 13), nullptr);
    EXPECT_NE(Node(tree, 1), nullptr);
}

TEST_F(DeviceFilterTest, TheComboBoxNamesTheChoiceAndCancelEmptiesIt) {
    BoundHost bound;
    Alertdeck::CTreeComboBox combo;
    combo.Init(&bound.registry);
    QSignalSpy ok(&combo, &Alertdeck::CTreeComboBox::SignalOkClicked);
    QSignalSpy cancel(&combo, &Alertdeck::CTreeComboBox::SignalCancelClicked);
    Alertdeck::QAlarmEventSearchTree* tree = combo.PopTree()->SearchTree();
    ASSERT_NE(tree, nullptr);
    tree->TreeCtrl()->UpdateSelectedState(Node(*tree, 1001), true);
    tree->TreeCtrl()->UpdateSelectedState(Node(*tree, 1002), true);
    tree->OnBtnCertain();
    ASSERT_EQ(ok.size(), 1);
    EXPECT_EQ(ok.at(0).at(0).value<Choice>(), (Choice{{1, 0}, {1, 1}}));
    ASSERT_EQ(combo.count(), 1);
    QStringList names = combo.currentText().split(',');
    names.sort();
    EXPECT_EQ(names, QStringList({"Recorder-1:Camera 1", "Recorder-1:Camera 2"}));
    EXPECT_EQ(combo.toolTip(), combo.currentText());

    tree->OnBtnCancel();
    ASSERT_EQ(cancel.size(), 1);
    EXPECT_TRUE(tree->TreeCtrl()->GetAllCheckedItem().isEmpty());
    Choice remembered{{9, 9}};
    combo.GetCheckItemID(remembered);
    EXPECT_TRUE(remembered.isEmpty());

    // The drop-down is as wide as the box, or as its tree's rows need when
    // they need more (the fixture's long device names do).
    combo.show();
    combo.resize(250, 26);
    const int width = std::max(250, combo.PopTree()->WidthHint());
    EXPECT_GT(width, 250);
    EXPECT_EQ(combo.PopTree()->minimumWidth(), width);
    EXPECT_EQ(combo.PopTree()->maximumWidth(), width);
    EXPECT_EQ(combo.PopTree()->maximumHeight(), 300);
    combo.resize(width + 40, 26);
    EXPECT_EQ(combo.PopTree()->maximumWidth(), width + 40);
}

TEST_F(DeviceFilterTest, TheListFiltersByTheComboBoxAndKnowsTheUser) {
    BoundHost bound;
    AlertdeckTest::ListProbe list;
    list.InitLogic(&bound.registry);
    auto* combo = list.findChild<Alertdeck::CTreeComboBox*>("cmbDevice");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), "Device");
    AlarmQueryCondition cond;
    list.GetAllDevice(cond);
    EXPECT_EQ(cond.deviceIds, "(1,2,5,6,7,8,9,10,11,12,13)");
    EXPECT_EQ(list.UserName(), "admin");

    list.AddAlarmEventInfoItem(AlertdeckTest::Event(1, 1, 1, QDateTime::currentSecsSinceEpoch()));
    list.AddAlarmEventInfoItem(AlertdeckTest::Event(1, 6, 0, QDateTime::currentSecsSinceEpoch()));
    Alertdeck::QAlarmEventSearchTree* tree = combo->PopTree()->SearchTree();
    tree->TreeCtrl()->CheckItem(Node(*tree, 1002), true);
    tree->OnBtnCertain();
    EXPECT_EQ(list.FilterDevices(), (Choice{{1, 1}}));
    EXPECT_EQ(list.ShownTimes().size(), 1);
    tree->OnBtnCancel();
    EXPECT_TRUE(list.FilterDevices().isEmpty());
    EXPECT_EQ(combo->currentText(), "Device");
    EXPECT_EQ(list.ShownTimes().size(), 2);
}

TEST_F(DeviceFilterTest, WithoutHostServicesTheFilterIsEmptyAndNamesAndUserToo) {
    BoundHost bound(false);
    Alertdeck::QAlarmEventSearchTree tree(&bound.registry);
    EXPECT_TRUE(tree.TreeCtrl()->GetAllVisibleItem().isEmpty());
    QSignalSpy choice(&tree, &Alertdeck::QAlarmEventSearchTree::SignalGetDevChanl);
    tree.OnBtnCertain();
    ASSERT_EQ(choice.size(), 1);
    EXPECT_TRUE(choice.at(0).at(0).value<Choice>().isEmpty());

    AlertdeckTest::ListProbe list;
    list.InitLogic(&bound.registry);
    EXPECT_TRUE(list.UserName().isEmpty());
    AlarmQueryCondition cond;
    list.GetAllDevice(cond);
    EXPECT_TRUE(cond.deviceIds.empty());
    Alertdeck::QAlarmCommon common;
    EXPECT_EQ(common.ParseStrId("1", 1), QStringList({"", "", ""}));
}

}  // namespace
