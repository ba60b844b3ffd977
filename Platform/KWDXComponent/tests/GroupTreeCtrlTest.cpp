// The device-tree control filters by device type and node kind, reports
// clicks with the model's item, and keeps a selection the filter hides.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/GroupTreeModel.h"
#include "Keystone/QueltSdk.h"

using namespace KWDXModel;

namespace {

QStringList VisibleDevices(QTreeView* view) {
    QStringList names;
    const QModelIndex root = view->model()->index(0, 0);
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    return names;
}

}  // namespace

TEST(GroupTreeCtrl, FiltersClicksAndSelection) {
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(std::string(std::getenv("KB_SOURCE_DIR")) +
                                             "/Platform/Keystone/tests/data/site-fixture.json"));
    GroupTreeModel model(KWDXLogic::GetDeviceManager(), 0, nullptr, false);
    KWDXComponent::GroupTreeCtrl tree;
    tree.SetDeviceManager(KWDXLogic::GetDeviceManager());
    tree.SetModel(&model);
    tree.HideNodeEmap();
    tree.HideNodeChannel(true);
    tree.AddDeviceBlackList(13);
    tree.AddDeviceBlackList(17);
    tree.resize(300, 500);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));

    QTreeView* view = tree.GetTreeView();
    EXPECT_EQ(VisibleDevices(view),
              (QStringList{"Recorder-1", "Controller-1", "Camera-6", "Offline-1", "Unknown-0"}));
    const QModelIndex recorder = view->model()->index(0, 0, view->model()->index(0, 0));
    EXPECT_EQ(view->model()->rowCount(recorder), 0);  // channels hidden

    QSignalSpy clicked(&tree, &KWDXComponent::GroupTreeCtrl::SignalClicked);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(recorder).center());
    ASSERT_EQ(clicked.count(), 1);
    const QModelIndex index = clicked.at(0).at(0).value<QModelIndex>();
    EXPECT_EQ(clicked.at(0).at(1).toInt(), 1);
    EXPECT_EQ(tree.GetItem(index), model.GetItem(NODE_DEVICE, 1));
    EXPECT_EQ(tree.GetSelectedItem(), model.GetItem(NODE_DEVICE, 1));

    // A hidden channel can still be the selection; a blacklisted device too.
    tree.SelectItem(model.GetItem(NODE_CHANNEL, 1002));
    EXPECT_EQ(tree.GetSelectedItem(), model.GetItem(NODE_CHANNEL, 1002));

    tree.findChild<QLineEdit*>("editSearch")->setText("camera");
    EXPECT_EQ(VisibleDevices(view), QStringList{"Camera-6"});
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
}

TEST(GroupTreeCtrl, CheckBoxesKeepTicksThatOnlyTheUsersReport) {
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(std::string(std::getenv("KB_SOURCE_DIR")) +
                                             "/Platform/Keystone/tests/data/site-fixture.json"));
    GroupTreeModel model(KWDXLogic::GetDeviceManager(), 1, nullptr, true);
    KWDXComponent::GroupTreeCtrl tree;
    tree.SetDeviceManager(KWDXLogic::GetDeviceManager());
    tree.SetModel(&model);
    tree.SetFilterUnknownDevice(true);
    tree.DelChannelWhiteList(4);
    tree.EnableCheckBox(true);
    QSignalSpy checked(&tree, &KWDXComponent::GroupTreeCtrl::SignalChecked);

    QList<int64_t> visible;
    for (QStandardItem* item : tree.GetAllVisibleItem()) visible << item->data(ROLE_NODE_ID).toLongLong();
    EXPECT_TRUE(visible.contains(1001));
    EXPECT_FALSE(visible.contains(1201)) << "alarm outputs left the channel white list";
    EXPECT_FALSE(visible.contains(13)) << "the unknown device is filtered";
    EXPECT_TRUE(tree.GetAllCheckedItem().isEmpty());

    QStandardItem* recorder = model.GetItem(NODE_DEVICE, 1);
    QStandardItem* camera = model.GetItem(NODE_CHANNEL, 1001);
    tree.CheckItem(recorder, true);
    EXPECT_EQ(tree.GetAllCheckedItem(), QList<QStandardItem*>{recorder});
    tree.UpdateSelectedState(recorder, true);
    EXPECT_EQ(tree.GetAllCheckedItem().size(), 5) << "the recorder and its four shown units";
    EXPECT_EQ(model.GetItem(NODE_CHANNEL, 1201)->checkState(), Qt::Unchecked) << "hidden units stay";
    tree.UpdateSelectedState(camera, false);
    EXPECT_EQ(recorder->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(checked.count(), 0) << "the control's own changes are not the user's";

    camera->setCheckState(Qt::Checked);  // as a click on the box does
    ASSERT_EQ(checked.count(), 1);
    EXPECT_EQ(checked.at(0).at(0).value<QModelIndex>(), camera->index());
    EXPECT_TRUE(checked.at(0).at(1).toBool());

    // A tick the filter hides is a tick still.
    QStandardItem* output = model.GetItem(NODE_CHANNEL, 1201);
    tree.CheckItem(output, true);
    EXPECT_TRUE(tree.GetAllCheckedItem().contains(output));
    EXPECT_FALSE(tree.GetAllUnCheckedItem().contains(output));
    EXPECT_TRUE(tree.GetAllUnCheckedItem().contains(model.GetItem(NODE_DEVICE, 13)));
}
