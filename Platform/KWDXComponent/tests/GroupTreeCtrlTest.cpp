// The device-tree control filters by device type and node kind, reports
// clicks with the model's item, keeps a selection the filter hides, and
// narrows the tree to what its search finds without touching the ticks.
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXComponent/GroupTreeView.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/GroupTreeModel.h"
#include "Keystone/QueltSdk.h"
#include "Keystone/Testing.h"
#include "TreeFixture.h"
#include "kbqttest/EditedJson.h"
#include "kbtest/QtWait.h"

using namespace KWDXModel;
using KWDXComponent::GroupTreeView;
using treetest::Shown;
using treetest::ShownIndex;

namespace {

QStringList VisibleDevices(GroupTreeView* view) {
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

    GroupTreeView* view = tree.GetTreeView();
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

namespace {

// Whether every shown node with shown children is open in the view.
bool PathsOpen(GroupTreeView* view, const QModelIndex& parent = QModelIndex()) {
    for (int row = 0; row < view->model()->rowCount(parent); ++row) {
        const QModelIndex index = view->model()->index(row, 0, parent);
        if (view->model()->rowCount(index) == 0) continue;
        if (!view->isExpanded(index) || !PathsOpen(view, index)) return false;
    }
    return true;
}

class GroupTreeCtrlSearch : public treetest::ShippedTree {};

// The tree shown in an active window, the keyboard on its rows; null where
// the window never showed.
GroupTreeView* ShownWithTheKeyboardOnItsRows(KWDXComponent::GroupTreeCtrl& tree) {
    tree.resize(300, 600);
    tree.show();
    if (!QTest::qWaitForWindowExposed(&tree)) return nullptr;
    QApplication::setActiveWindow(&tree);
    GroupTreeView* view = tree.GetTreeView();
    view->setFocus();
    return view;
}

}  // namespace

TEST_F(GroupTreeCtrlSearch, FindsDevicesAndChannelsByNameAndKeepsThePathsToThem) {
    const QString all =
        "Default Group{Recorder-1{Camera 1,Camera 2,Alarm Input 1,Alarm Input 2},"
        "Access-1{Door 1,Door 2,Alarm Input 1},Controller-1{Alarm Input 1},Camera-6{Camera-6},"
        "Gate-QKV,Access-QKWZ4M,Access-QKW,Offline-1}";
    const struct {
        const char* search;
        QString shown;
    } cases[] = {
        {"", all},
        // Channels under their devices, with their matching siblings only; a
        // device found by name with its channels.
        {"Cam", "Default Group{Recorder-1{Camera 1,Camera 2},Camera-6{Camera-6}}"},
        {"cAMERA 2", "Default Group{Recorder-1{Camera 2}}"},
        {"recorder", "Default Group{Recorder-1{Camera 1,Camera 2,Alarm Input 1,Alarm Input 2}}"},
        {"input 1",
         "Default Group{Recorder-1{Alarm Input 1},Access-1{Alarm Input 1},Controller-1{Alarm Input 1}}"},
        {"access-qkw", "Default Group{Access-QKWZ4M,Access-QKW}"},
        // What the set-up leaves out is not found: outputs, a device type.
        {"Output", ""},
        {"Door 1", "Default Group{Access-1{Door 1}}"},
        {"Door-17", ""},
        // A group is no device: nothing found, nothing shown.
        {"Default", ""},
        {"nothing", ""},
        {"", all},
    };
    tree.resize(300, 600);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    for (const auto& c : cases) {
        search->setText(c.search);
        EXPECT_EQ(Shown(tree.GetTreeView()->model()), c.shown) << c.search;
        EXPECT_TRUE(PathsOpen(tree.GetTreeView())) << c.search;
    }
}

// A tick while searching reaches the shown nodes only, and a parent's mark
// sums up all its children, so clearing the search shows every mark as it was.
TEST_F(GroupTreeCtrlSearch, TicksMadeWhileSearchingStayAsTheyWere) {
    QStandardItem* group = Node(NODE_GROUP, 0);
    QStandardItem* recorder = Node(NODE_DEVICE, 1);
    QStandardItem* camera1 = Node(NODE_CHANNEL, 1001);
    QStandardItem* camera2 = Node(NODE_CHANNEL, 1002);
    QStandardItem* input1 = Node(NODE_CHANNEL, 1101);
    QStandardItem* camera6 = Node(NODE_DEVICE, 6);
    search->setText("cam");
    tree.UpdateSelectedState(recorder, true);
    EXPECT_EQ(camera1->checkState(), Qt::Checked);
    EXPECT_EQ(camera2->checkState(), Qt::Checked);
    EXPECT_EQ(input1->checkState(), Qt::Unchecked) << "hidden by the search";
    EXPECT_EQ(recorder->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(group->checkState(), Qt::PartiallyChecked);

    search->setText("camera-6");
    tree.UpdateSelectedState(group, true);
    EXPECT_EQ(camera6->checkState(), Qt::Checked);
    EXPECT_EQ(Node(NODE_CHANNEL, 6001)->checkState(), Qt::Checked);
    EXPECT_EQ(recorder->checkState(), Qt::PartiallyChecked) << "hidden by the search";
    EXPECT_EQ(Node(NODE_DEVICE, 2)->checkState(), Qt::Unchecked) << "hidden by the search";
    EXPECT_EQ(group->checkState(), Qt::PartiallyChecked);

    search->setText("Camera 1");
    tree.UpdateSelectedState(camera1, false);
    EXPECT_EQ(recorder->checkState(), Qt::PartiallyChecked) << "Camera 2 is still ticked";

    search->clear();
    EXPECT_EQ(tree.GetAllCheckedItem(), (QList<QStandardItem*>{camera2, camera6, Node(NODE_CHANNEL, 6001)}));
    EXPECT_EQ(recorder->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(group->checkState(), Qt::PartiallyChecked);
    // Without a search a tick reaches every listed node, as ever.
    tree.UpdateSelectedState(recorder, true);
    EXPECT_EQ(input1->checkState(), Qt::Checked);
    EXPECT_EQ(recorder->checkState(), Qt::Checked);
    EXPECT_EQ(Node(NODE_CHANNEL, 1201)->checkState(), Qt::Unchecked) << "left out by the set-up";
}

namespace {

// Clicks the check box of a node as the user does.
void ClickCheckBox(GroupTreeView* view, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = index.data().toString();
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
}

}  // namespace

// The page carries a reported tick with UpdateSelectedState on the selected
// node: a click on a check box makes its node the selected one.
TEST_F(GroupTreeCtrlSearch, AClickOnACheckBoxSelectsItsNode) {
    tree.resize(300, 600);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    search->setText("cam");
    GroupTreeView* view = tree.GetTreeView();
    // What a page's tick handler finds selected when the tick is reported.
    QList<QStandardItem*> selectedAtTick;
    QObject::connect(&tree, &KWDXComponent::GroupTreeCtrl::SignalChecked,
                     [&] { selectedAtTick << tree.GetSelectedItem(); });
    for (int64_t id : {1002, 1001}) {
        QStandardItem* camera = Node(NODE_CHANNEL, id);
        const QModelIndex shown =
            static_cast<QAbstractProxyModel*>(view->model())->mapFromSource(camera->index());
        ASSERT_TRUE(shown.isValid()) << id;
        ClickCheckBox(view, shown);
        ASSERT_EQ(camera->checkState(), Qt::Checked) << id << ": the click hit the box";
        EXPECT_EQ(selectedAtTick, QList<QStandardItem*>{camera}) << id;
        selectedAtTick.clear();
    }
}

// The nodes the user opened or closed stay so whatever the search and the
// set-up show meanwhile; a search opens the path to what it finds, but for
// the nodes closed while it shows.
TEST_F(GroupTreeCtrlSearch, TheNodesTheUserOpenedOrClosedStaySoThroughSearchesAndSetUpChanges) {
    tree.resize(300, 600);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    GroupTreeView* view = tree.GetTreeView();
    const auto isOpen = [&](int64_t device) {
        const QModelIndex shown = ShownIndex(tree, Node(NODE_DEVICE, device));
        return shown.isValid() && view->isExpanded(shown);
    };
    const auto close = [&](int64_t device) { view->collapse(ShownIndex(tree, Node(NODE_DEVICE, device))); };
    EXPECT_TRUE(isOpen(1) && isOpen(2) && isOpen(5) && isOpen(6)) << "a new tree is open";

    close(1);
    close(2);
    search->setText("Cam");
    EXPECT_TRUE(isOpen(1)) << "the path to what the search finds";
    EXPECT_TRUE(isOpen(6));
    close(6);
    search->setText("Came");
    EXPECT_FALSE(isOpen(6)) << "closed while the search shows";
    EXPECT_TRUE(isOpen(1));

    search->clear();
    EXPECT_FALSE(isOpen(1));
    EXPECT_FALSE(isOpen(2));
    EXPECT_FALSE(isOpen(6));
    EXPECT_TRUE(isOpen(5));
    EXPECT_TRUE(view->isExpanded(ShownIndex(tree, Node(NODE_GROUP, 0))));

    view->expand(ShownIndex(tree, Node(NODE_DEVICE, 2)));
    tree.AddChannelWhiteList(4);  // the set-up shows the outputs again
    tree.AddDeviceBlackList(23);  // and leaves out Controller-1
    EXPECT_FALSE(isOpen(1));
    EXPECT_TRUE(isOpen(2));
    EXPECT_FALSE(isOpen(6));
    EXPECT_TRUE(ShownIndex(tree, Node(NODE_CHANNEL, 2201)).isValid());
    search->setText("Door");
    search->clear();
    EXPECT_FALSE(isOpen(1));
    EXPECT_TRUE(isOpen(2));
    EXPECT_FALSE(isOpen(6));
}

// A search or a set-up change never chooses for the user: while it hides the
// chosen node no other is chosen, and the node is chosen again once shown.
TEST_F(GroupTreeCtrlSearch, ASearchNeverChoosesForTheUser) {
    ASSERT_NO_FATAL_FAILURE(ChooseCamera2());
    GroupTreeView* view = tree.GetTreeView();
    QStandardItem* camera2 = Node(NODE_CHANNEL, 1002);
    QSignalSpy clicked(&tree, &KWDXComponent::GroupTreeCtrl::SignalClicked);
    const auto chosenIsCurrent = [&] { return tree.GetItem(tree.GetTreeView()->currentIndex()) == camera2; };

    for (const char* hides : {"Alarm In", "Camera 1", "Door", "nothing"}) {
        search->setText(hides);
        EXPECT_EQ(tree.GetSelectedItem(), camera2) << hides;
        EXPECT_FALSE(view->currentIndex().isValid()) << hides;
        EXPECT_TRUE(view->selectionModel()->selectedIndexes().isEmpty()) << hides;
    }
    search->setText("camera");
    EXPECT_TRUE(chosenIsCurrent());
    search->clear();
    EXPECT_TRUE(chosenIsCurrent());

    tree.DelChannelWhiteList(1);  // video channels left out by the set-up
    EXPECT_FALSE(tree.GetTreeView()->currentIndex().isValid());
    EXPECT_EQ(tree.GetSelectedItem(), camera2);
    tree.AddChannelWhiteList(1);
    EXPECT_TRUE(chosenIsCurrent());
    EXPECT_EQ(clicked.count(), 0);
}

namespace {

class GroupTreeCtrlOnAGeneratedSite : public treetest::GeneratedSite {};

// Every node of the model under the node, itself included (reached through
// the model, which makes the items a page asks for).
QList<QStandardItem*> Subtree(QStandardItem* node) {
    QList<QStandardItem*> items{node};
    const QStandardItemModel* model = node->model();
    for (int row = 0; row < node->rowCount(); ++row)
        items += Subtree(model->itemFromIndex(model->index(row, 0, node->index())));
    return items;
}

}  // namespace

// A tick on the whole group while searching reaches exactly the shown nodes,
// as a page carries the user's tick (one signal, then the control's own
// marks, which change the items without a signal per item).
TEST_F(GroupTreeCtrlOnAGeneratedSite, ATickOnTheWholeGroupWhileSearchingReachesExactlyTheShownNodes) {
    KWDXComponent::GroupTreeCtrl tree;
    tree.SetModel(model.get());
    tree.DelChannelWhiteList(4);
    tree.EnableCheckBox(true);
    QObject::connect(&tree, &KWDXComponent::GroupTreeCtrl::SignalChecked,
                     [&](const QModelIndex& index, bool checked) {
                         tree.UpdateSelectedState(tree.GetItem(index), checked);
                     });
    tree.findChild<QLineEdit*>("editSearch")->setText("camera 1");
    QStandardItem* group = model->GetItem(NODE_GROUP, 0);
    const QList<QStandardItem*> shown = tree.GetAllVisibleItem();
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);

    group->setCheckState(Qt::Checked);  // as a click on its box does

    EXPECT_EQ(changes.count(), 1) << "the user's tick alone";
    int ticked = 0;
    for (QStandardItem* node : Subtree(group)) {
        if (node->data(ROLE_NODE_TYPE).toInt() != NODE_CHANNEL) continue;
        const bool found =
            node->text().contains("camera 1", Qt::CaseInsensitive) && node->data(ROLE_UNIT_TYPE).toInt() != 4;
        EXPECT_EQ(shown.contains(node), found) << node->text().toStdString();
        EXPECT_EQ(node->checkState(), found ? Qt::Checked : Qt::Unchecked) << node->text().toStdString();
        ticked += found;
    }
    EXPECT_EQ(ticked, 12 * 8 + 1) << "Camera 1 and 10 to 16 of each recorder added, Camera 1 of Recorder-1";
    EXPECT_EQ(model->GetItem(NODE_DEVICE, 100)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(group->checkState(), Qt::PartiallyChecked);

    group->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(tree.GetAllCheckedItem().isEmpty());
}

namespace {

// The ticked items of the model as a plain walk of it finds them.
QList<QStandardItem*> TickedByWalk(GroupTreeModel& model) {
    QList<QStandardItem*> ticked;
    for (QStandardItem* item : Subtree(model.item(0)))
        if (item->checkState() == Qt::Checked) ticked << item;
    return ticked;
}

}  // namespace

// The ticked nodes are found from the marks alone, a site's unticked nodes
// passed over: they come in tree order (a device, its units, the next
// device), hidden by the filter or not, and a device that left the site
// takes its ticks along.
TEST_F(GroupTreeCtrlOnAGeneratedSite, TheTickedNodesComeInTreeOrderAndLeaveWithTheirDevice) {
    KWDXComponent::GroupTreeCtrl tree;
    tree.SetModel(model.get());
    tree.DelChannelWhiteList(1);
    tree.EnableCheckBox(true);
    const QModelIndex group = model->index(0, 0);
    for (int row = model->rowCount(group) - 1; row >= 0; row -= 3) {
        const QModelIndex device = model->index(row, 0, group);
        for (int unit = model->rowCount(device) - 1; unit >= 0; unit -= 2)
            tree.CheckItem(model->itemFromIndex(model->index(unit, 0, device)), true);
        if (row % 2 == 0) tree.CheckItem(model->itemFromIndex(device), true);
    }
    const QList<QStandardItem*> ticked = TickedByWalk(*model);
    ASSERT_GT(ticked.size(), 20);
    EXPECT_EQ(tree.GetAllCheckedItem(), ticked);
    const std::vector<KWDXComponent::TreeNode> nodes = tree.GetAllCheckedNode();
    ASSERT_EQ(nodes.size(), static_cast<size_t>(ticked.size()));
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(nodes[i].id, ticked[static_cast<int>(i)]->data(ROLE_NODE_ID).toLongLong()) << i;

    const int64_t leaving = ticked.last()->parent()->data(ROLE_NODE_ID).toLongLong();
    ASSERT_TRUE(KWDXLogic::Testing::RemoveDevice(leaving));
    ASSERT_TRUE(
        kbtest::WaitTurningEventLoop([&] { return model->GetItem(NODE_DEVICE, leaving) == nullptr; }, 5000));
    const QList<QStandardItem*> left = TickedByWalk(*model);
    ASSERT_LT(left.size(), ticked.size());
    EXPECT_EQ(tree.GetAllCheckedItem(), left);
}

// The tree taking the keyboard focus while a search hides the chosen node
// (Tab from the search box) makes its first row current, as any view does,
// but that is no choice of the user's.
TEST_F(GroupTreeCtrlSearch, TakingTheFocusWhileASearchHidesTheChosenNodeChoosesNothing) {
    ASSERT_NO_FATAL_FAILURE(ChooseCamera2());
    GroupTreeView* view = tree.GetTreeView();
    QStandardItem* camera2 = Node(NODE_CHANNEL, 1002);
    QSignalSpy clicked(&tree, &KWDXComponent::GroupTreeCtrl::SignalClicked);

    search->setFocus();
    QTest::keyClicks(search, "Alarm In");
    ASSERT_FALSE(ShownIndex(tree, camera2).isValid());
    QTest::keyClick(search, Qt::Key_Tab);
    ASSERT_TRUE(view->hasFocus());
    EXPECT_TRUE(view->currentIndex().isValid()) << "the view's own first row";
    EXPECT_EQ(tree.GetSelectedItem(), camera2);
    search->clear();
    EXPECT_EQ(tree.GetItem(view->currentIndex()), camera2);
    EXPECT_EQ(clicked.count(), 0);
}

// The keys choose a node as a click does, each one report as a left click:
// those that move the current row, Enter and Space. Where rows carry boxes
// Space ticks the current row first, as a click on its box does.
TEST(GroupTreeCtrl, KeysChooseANodeAsAClickDoes) {
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(treetest::FixtureSite()));
    for (const bool boxes : {false, true}) {
        GroupTreeModel model(KWDXLogic::GetDeviceManager(), 1, nullptr, boxes);
        KWDXComponent::GroupTreeCtrl tree;
        tree.SetDeviceManager(KWDXLogic::GetDeviceManager());
        tree.SetModel(&model);
        tree.HideNodeEmap();
        tree.SetFilterUnknownDevice(true);
        tree.EnableCheckBox(boxes);
        tree.resize(300, 600);
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
        QApplication::setActiveWindow(&tree);
        QSignalSpy clicked(&tree, &KWDXComponent::GroupTreeCtrl::SignalClicked);
        auto* search = tree.findChild<QLineEdit*>("editSearch");
        search->setFocus();
        QTest::keyClick(search, Qt::Key_Tab);
        GroupTreeView* view = tree.GetTreeView();
        ASSERT_TRUE(view->hasFocus());
        EXPECT_EQ(clicked.count(), 0) << "the view's own first row";

        const struct {
            Qt::Key key;
            const char* chosen;
        } cases[] = {
            {Qt::Key_Down, "Recorder-1"}, {Qt::Key_Down, "Camera 1"},      {Qt::Key_Down, "Camera 2"},
            {Qt::Key_Up, "Camera 1"},     {Qt::Key_Return, "Camera 1"},    {Qt::Key_Enter, "Camera 1"},
            {Qt::Key_Left, "Recorder-1"}, {Qt::Key_Space, "Recorder-1"},   {Qt::Key_Right, "Camera 1"},
            {Qt::Key_End, "Offline-1"},   {Qt::Key_Home, "Default Group"},
        };
        int reports = 0;
        // The tick and the choice of a row reported together, in a click's order.
        QStringList order;
        QObject::connect(&tree, &KWDXComponent::GroupTreeCtrl::SignalChecked, [&] { order << "ticked"; });
        QObject::connect(&tree, &KWDXComponent::GroupTreeCtrl::SignalClicked, [&] { order << "chosen"; });
        for (const auto& c : cases) {
            const QString what = QStringLiteral("%1 boxes, key %2").arg(boxes).arg(c.key);
            order.clear();
            QTest::keyClick(view, c.key);
            const bool ticks = boxes && c.key == Qt::Key_Space;
            EXPECT_EQ(order, ticks ? QStringList({"ticked", "chosen"}) : QStringList{"chosen"})
                << qPrintable(what);
            ASSERT_EQ(clicked.count(), ++reports) << qPrintable(what);
            QStandardItem* item = tree.GetItem(clicked.last().at(0).value<QModelIndex>());
            ASSERT_NE(item, nullptr) << qPrintable(what);
            EXPECT_EQ(item->text(), c.chosen) << qPrintable(what);
            EXPECT_EQ(clicked.last().at(1).toInt(), 1) << qPrintable(what);
            EXPECT_EQ(tree.GetSelectedItem(), item) << qPrintable(what);
            if (ticks) {
                EXPECT_EQ(item->checkState(), Qt::Checked) << qPrintable(what);
            }
        }
        tree.SetModel(nullptr);
    }
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
}

// Only the user's choice of a row is reported as one (a left click): a
// press on the rows after keys, a double click's included, waits for its
// click; a right click chooses nothing; a double click is told as one
// after its first click's choice;
// Ctrl+Space and Shift+Space choose nothing; a tick the program makes, even
// on the row Space last ticked, is no choice. With a tree whose choice is
// told on pause, the keys that move tell nothing until the keys pause (here
// never, but for the last case) or a key takes the keyboard out of the
// tree: Tab, Shift+Tab or F6, not with Ctrl or Alt.
TEST(GroupTreeCtrl, OnlyTheUsersChoiceIsReportedAsOne) {
    ASSERT_TRUE(KWDXLogic::Testing::LoadSite(treetest::FixtureSite()));
    const int interval = QApplication::keyboardInputInterval();
    const auto restore = qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });
    for (const bool onPause : {false, true}) {
        QApplication::setKeyboardInputInterval(24 * 3600 * 1000);
        GroupTreeModel model(KWDXLogic::GetDeviceManager(), 1, nullptr, true);
        KWDXComponent::GroupTreeCtrl tree;
        tree.SetDeviceManager(KWDXLogic::GetDeviceManager());
        tree.SetModel(&model);
        tree.HideNodeEmap();
        tree.SetFilterUnknownDevice(true);
        tree.EnableCheckBox(true);
        tree.SetChoiceToldOnPause(onPause);
        GroupTreeView* view = ShownWithTheKeyboardOnItsRows(tree);
        ASSERT_NE(view, nullptr);
        QStringList told;
        QObject::connect(&tree, &KWDXComponent::GroupTreeCtrl::SignalClicked,
                         [&](const QModelIndex& index, int button) {
                             told << QStringLiteral("%1 %2").arg(tree.GetItem(index)->text()).arg(button);
                         });
        QObject::connect(&tree, &KWDXComponent::GroupTreeCtrl::SignalDblClicked,
                         [&](const QModelIndex& index) { told << "double " + tree.GetItem(index)->text(); });
        const auto row = [&](int64_t channel) {
            return view->visualRect(treetest::ShownIndex(tree, model.GetItem(NODE_CHANNEL, channel)))
                .center();
        };
        const auto expect = [&](const char* what, const QStringList& wanted) {
            EXPECT_EQ(told.join(", ").toStdString(), wanted.join(", ").toStdString())
                << what << (onPause ? ", choice told on pause" : "");
            told.clear();
        };

        // A key that moves nothing (Ctrl alone): the keyboard was used last.
        const auto key = [&] { QTest::keyClick(view, Qt::Key_Control); };
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Down);
        expect("Down", onPause ? QStringList() : QStringList({"Recorder-1 1"}));
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, row(1001));
        expect("a right click after keys", {});
        key();
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, row(1002));
        expect("a press after keys", {});
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, row(1002));
        expect("its click", {"Camera 2 1"});
        key();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row(1001));
        expect("a double click's press after keys", {});
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row(1002));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row(1002));
        expect("a double click", {"Camera 2 1", "double Camera 2"});
        // Ctrl+Space and Shift+Space, each followed by a tick the program
        // makes on the row.
        for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::ShiftModifier}) {
            QTest::keyClick(view, Qt::Key_Space, modifier);
            QStandardItem* item = model.GetItem(NODE_CHANNEL, 1002);
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
        expect("Ctrl+Space and Shift+Space", {});
        QTest::keyClick(view, Qt::Key_Space);
        expect("Space", {"Camera 2 1"});
        model.GetItem(NODE_CHANNEL, 1002)->setCheckState(Qt::Unchecked);
        model.GetItem(NODE_CHANNEL, 1001)->setCheckState(Qt::Checked);
        expect("the program's ticks", {});
        // Tab, Shift+Tab and F6 take the keyboard out of the tree: with the
        // choice told on pause the row the keys reached is told then, once;
        // without, the keys told it already. Ctrl+Tab and Alt+F6 are other
        // keys.
        for (const auto& leave : {std::make_pair(Qt::Key_Tab, Qt::KeyboardModifiers()),
                                  std::make_pair(Qt::Key_Backtab, Qt::KeyboardModifiers(Qt::ShiftModifier)),
                                  std::make_pair(Qt::Key_F6, Qt::KeyboardModifiers())}) {
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Down);
            const QString reached = view->currentIndex().data().toString() + " 1";
            expect("Down", onPause ? QStringList() : QStringList{reached});
            for (const auto& other : {std::make_pair(Qt::Key_Tab, Qt::ControlModifier),
                                      std::make_pair(Qt::Key_F6, Qt::AltModifier)}) {
                QTest::keyClick(view, other.first, other.second);
                view->setFocus();
            }
            expect("Ctrl+Tab and Alt+F6", {});
            QTest::keyClick(view, leave.first, leave.second);
            expect("a key out of the tree", onPause ? QStringList{reached} : QStringList());
            view->setFocus();
            QTest::keyClick(view, leave.first, leave.second);
            expect("the same key again", {});
        }
        // The keys pause: the row they reached is told, once.
        view->setFocus();
        QApplication::setKeyboardInputInterval(20);
        QTest::keyClick(view, Qt::Key_Up);
        const QString passed = view->currentIndex().data().toString() + " 1";
        QTest::keyClick(view, Qt::Key_Up);
        const QString reached = view->currentIndex().data().toString() + " 1";
        if (onPause) {
            EXPECT_TRUE(told.isEmpty());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 10000)) << "no choice told on pause";
        }
        expect("two Ups", onPause ? QStringList{reached} : QStringList{passed, reached});
        // A press on the rows ends the keys' choice: a right click just
        // after a key tells nothing, also once the keys' pause has passed
        // (a timer started after the tree's, and longer, has run).
        QTest::keyClick(view, Qt::Key_Down);
        expect("Down", onPause ? QStringList() : QStringList{view->currentIndex().data().toString() + " 1"});
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, row(1001));
        bool later = false;
        QTimer::singleShot(4 * QApplication::keyboardInputInterval(), [&later] { later = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return later; }, 10000));
        expect("a right click after a key", {});
        tree.SetModel(nullptr);
    }
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
}

// A typed name goes to the next shown row that starts with it, a device's
// units included, as in Qt's tree views: the same letter again goes on to
// the next row of it, letters typed together make one name (a key that
// moves the row ends it), a new name starts after the current row. The
// chosen row follows.
TEST_F(GroupTreeCtrlSearch, ATypedNameGoesToTheNextShownRowThatStartsWithIt) {
    tree.SetChoiceToldOnPause(true);
    GroupTreeView* view = ShownWithTheKeyboardOnItsRows(tree);
    ASSERT_NE(view, nullptr);
    const int interval = QApplication::keyboardInputInterval();
    const auto restore = qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });
    const auto at = [view] { return view->currentIndex().data().toString(); };
    const auto chosen = [view] {
        QStringList rows;
        for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
            rows << index.data().toString();
        return rows;
    };
    QTest::keyClick(view, Qt::Key_Home);
    // Where Down first reaches a row that starts with letter, from the current row.
    const auto byDown = [&](QChar letter) {
        const QModelIndex from = view->currentIndex();
        QString reached;
        for (int i = 0; i < 100 && reached.isEmpty(); ++i) {
            QTest::keyClick(view, Qt::Key_Down);
            if (at().startsWith(letter, Qt::CaseInsensitive)) reached = at();
        }
        view->selectionModel()->setCurrentIndex(from, QItemSelectionModel::NoUpdate);
        return reached;
    };
    QApplication::setKeyboardInputInterval(1000000);
    QTest::keyClick(view, Qt::Key_C);
    EXPECT_EQ(at(), "Camera 1");
    QTest::keyClick(view, Qt::Key_C);
    EXPECT_EQ(at(), "Camera 2");
    // Each letter a name of its own.
    QApplication::setKeyboardInputInterval(0);
    const QString nextA = byDown('a');
    ASSERT_FALSE(nextA.isEmpty());
    QTest::keyClick(view, Qt::Key_A);
    EXPECT_EQ(at(), nextA) << "a new name starts after the current row";
    QApplication::setKeyboardInputInterval(1000000);
    QTest::keyClick(view, Qt::Key_Home);
    QTest::keyClicks(view, "contr");
    EXPECT_EQ(at(), "Controller-1") << "past the rows of C alone";
    EXPECT_EQ(chosen(), QStringList{"Controller-1"}) << "the chosen row follows";
}

// A typed name that no row's name starts with leaves the keyboard where it
// was; one that starts a name the tree does not take from the site (the
// group's, a name the page gave a row, in another case) reaches that row; a
// device renamed while the client runs is reached by its new name alone; a
// row the page disabled is passed over.
TEST_F(GroupTreeCtrlSearch, ATypedNameReachesEveryNameThatStartsWithItAndNoOther) {
    tree.SetChoiceToldOnPause(true);
    GroupTreeView* view = ShownWithTheKeyboardOnItsRows(tree);
    ASSERT_NE(view, nullptr);
    const int interval = QApplication::keyboardInputInterval();
    const auto restore = qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });
    QApplication::setKeyboardInputInterval(0);
    kbtest::TempDir folder("kwdxcomponent");
    // Gate-QKV named anew in the device manager, which tells the trees.
    const auto renameGate = [&] {
        const std::string site =
            kbqttest::EditedJson(treetest::FixtureSite(), folder / "site.json", [](QJsonObject& root) {
                QJsonArray devices = root["devices"].toArray();
                for (int d = 0; d < devices.size(); ++d) {
                    QJsonObject device = devices[d].toObject();
                    if (device["id"].toInt() != 9) continue;
                    device["name"] = "Watchtower";
                    devices[d] = device;
                }
                root["devices"] = devices;
            });
        ASSERT_TRUE(KWDXLogic::Testing::LoadSite(site));
        KWDXLogic::Testing::SetDeviceInfoChanged(9);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Node(NODE_DEVICE, 9)->text() == "Watchtower"; }, 10000))
            << "the tree never heard of the new name";
    };
    const auto disableGroup = [&] {
        QStandardItem* group = Node(NODE_GROUP, 0);
        group->setFlags(group->flags() & ~Qt::ItemIsEnabled);
    };
    const auto renameCamera = [&](int64_t camera, const char* name) {
        return [this, camera, name] { Node(NODE_CHANNEL, camera)->setText(QString::fromUtf8(name)); };
    };
    const struct {
        const char* typed;
        std::function<void()> before;  // a change made first (none: null)
        const char* reached;           // the row then current (null: the row it was on)
    } cases[] = {
        {"q", nullptr, nullptr},
        {"z", nullptr, nullptr},
        {"d", nullptr, "Default Group"},
        {"q", renameCamera(1002, "quay Gate"), "quay Gate"},
        {"Ø", renameCamera(1001, "ølberg"), "ølberg"},
        {"w", renameGate, "Watchtower"},
        {"g", nullptr, nullptr},
        {"d", disableGroup, "Door 1"},
    };
    for (const auto& typed : cases) {
        SCOPED_TRACE(typed.typed);
        if (typed.before) {
            ASSERT_NO_FATAL_FAILURE(typed.before());
        }
        QTest::keyClick(view, Qt::Key_End);
        const QString from = view->currentIndex().data().toString();
        QTest::keyClicks(view, QString::fromUtf8(typed.typed));
        EXPECT_EQ(view->currentIndex().data().toString().toStdString(),
                  typed.reached != nullptr ? std::string(typed.reached) : from.toStdString());
    }
}

// A device's change of presence repaints its row: the shown tree stays.
TEST_F(GroupTreeCtrlSearch, APresenceChangeIsTheDevicesRowAlone) {
    tree.resize(300, 600);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    QAbstractItemModel* shown = tree.GetTreeView()->model();
    QSignalSpy resets(shown, &QAbstractItemModel::modelReset);
    QSignalSpy changes(shown, &QAbstractItemModel::dataChanged);
    QSignalSpy ticks(&tree, &KWDXComponent::GroupTreeCtrl::SignalChecked);
    const QModelIndex recorder = ShownIndex(tree, Node(NODE_DEVICE, 1));
    ASSERT_TRUE(Quelt::Testing::SetOnline(1, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() > 0; }, 5000));
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QModelIndex>(), recorder);
    EXPECT_FALSE(recorder.data(ROLE_ONLINE).toBool());
    EXPECT_EQ(ticks.count(), 0) << "a presence change is no tick";
}

// The view as the user drives it: the sign beside a node and a double click
// open and close it, the arrow keys walk and open the tree, and every shown
// row is where the view says it is.
TEST_F(GroupTreeCtrlSearch, TheSignsKeysAndRowsOfTheView) {
    tree.resize(300, 600);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    GroupTreeView* view = tree.GetTreeView();
    const auto isOpen = [&](int64_t device) {
        return view->isExpanded(ShownIndex(tree, Node(NODE_DEVICE, device)));
    };
    const auto signOf = [&](int64_t device) {
        const QRect row = view->visualRect(ShownIndex(tree, Node(NODE_DEVICE, device)));
        return QPoint(row.left() - view->indentation() / 2, row.center().y());
    };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, signOf(1));
    EXPECT_FALSE(isOpen(1));
    EXPECT_EQ(tree.GetSelectedItem(), nullptr) << "the sign chooses nothing";
    EXPECT_FALSE(view->visualRect(ShownIndex(tree, Node(NODE_CHANNEL, 1001))).isValid())
        << "under a closed node";
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, signOf(1));
    EXPECT_TRUE(isOpen(1));

    // (A double click comes after the press and release of its first click.)
    const QPoint access = view->visualRect(ShownIndex(tree, Node(NODE_DEVICE, 2))).center();
    const auto doubleClick = [&] {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, access);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, access);
    };
    doubleClick();
    EXPECT_FALSE(isOpen(2));
    doubleClick();
    EXPECT_TRUE(isOpen(2));

    view->setFocus();
    tree.SelectItem(Node(NODE_DEVICE, 1));
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_FALSE(isOpen(1));
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_TRUE(isOpen(1));
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(tree.GetSelectedItem(), Node(NODE_CHANNEL, 1001)) << "into the first child";
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(tree.GetSelectedItem(), Node(NODE_CHANNEL, 1002));
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(tree.GetSelectedItem(), Node(NODE_DEVICE, 1)) << "up to the parent";
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(tree.GetSelectedItem(), Node(NODE_DEVICE, 12)) << "Offline-1, the last row";

    // Each shown row, in tree order, one row height below the one before.
    int rows = 0;
    int lastTop = -1;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < view->model()->rowCount(parent); ++row) {
            const QModelIndex index = view->model()->index(row, 0, parent);
            const QRect rect = view->visualRect(index);
            if (lastTop >= 0) {
                EXPECT_EQ(rect.top(), lastTop + rect.height()) << index.data().toString().toStdString();
            }
            lastTop = rect.top();
            EXPECT_EQ(view->indexAt(rect.center()), index) << index.data().toString().toStdString();
            ++rows;
            if (view->isExpanded(index)) walk(index);
        }
    };
    view->scrollToTop();
    walk(QModelIndex());
    EXPECT_EQ(rows, 1 + 8 + 4 + 3 + 1 + 1);
}
