// A search in the log search's device tree never chooses for the user: the
// node chosen by a click stays the chosen one (while the search hides it no
// other node is current, once shown again it is), no click is reported, and
// the device log keeps the device it searches.
#include <QAbstractProxyModel>
#include <QLineEdit>
#include <QSignalSpy>
#include "KWDXComponent/GroupTreeView.h"

#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXModel/GroupTreeModel.h"
#include "QuarryTestSupport.h"
#include "kbqttest/Typing.h"

namespace {

using KWDXComponent::GroupTreeCtrl;
using QuarryTest::PageTest;

QModelIndex ShownIndex(GroupTreeCtrl* tree, QStandardItem* item) {
    return static_cast<QAbstractProxyModel*>(tree->GetTreeView()->model())->mapFromSource(item->index());
}

// Types over what the search box holds.
void Search(GroupTreeCtrl* tree, const char* text) {
    kbqttest::TypeOver(tree->findChild<QLineEdit*>("editSearch"), QString::fromUtf8(text));
}

class TreeSearch : public PageTest {
protected:
    // The device log's device: the one its searches ask.
    std::string Shown() { return "device " + std::to_string(Dialog().m_nSelDevId); }
};

TEST_F(TreeSearch, ASearchInTheDeviceTreeNeverChangesTheDeviceTheLogShows) {
    struct Node {
        int type;
        int64_t id;
    };
    const struct {
        const char* what;
        Node chosen;
        const char* hides;
        const char* other;
        Node otherNode;
        const char* showsAgain;
        const char* shown;
    } rows[] = {
        {"a channel",
         {KWDXModel::NODE_CHANNEL, 3001},
         "Alarm In",
         "Camera 5",
         {KWDXModel::NODE_CHANNEL, 5001},
         "Camera 3",
         "device 3"},
        {"a device",
         {KWDXModel::NODE_DEVICE, 5},
         "Alarm In",
         "Recorder",
         {KWDXModel::NODE_DEVICE, 1},
         "Locked",
         "device 5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_dialog.reset();
        QLogSearchMainDlg& dlg = Dialog();
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        emit dlg.ui.TabList->SignalClickedItem(1);  // device logs
        GroupTreeCtrl* tree = dlg.ui.wgtDevice;
        KWDXComponent::GroupTreeView* view = tree->GetTreeView();
        QStandardItem* chosen = dlg.m_pGroupTreeModel->GetItem(row.chosen.type, row.chosen.id);
        QStandardItem* other = dlg.m_pGroupTreeModel->GetItem(row.otherNode.type, row.otherNode.id);
        ASSERT_NE(chosen, nullptr);
        ASSERT_NE(other, nullptr);
        view->scrollTo(ShownIndex(tree, chosen));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(ShownIndex(tree, chosen)).center());
        ASSERT_EQ(tree->GetSelectedItem(), chosen);
        ASSERT_EQ(Shown(), row.shown);
        QSignalSpy clicked(tree, &GroupTreeCtrl::SignalClicked);

        for (const char* text : {row.hides, row.other}) {
            SCOPED_TRACE(text);
            Search(tree, text);
            EXPECT_FALSE(ShownIndex(tree, chosen).isValid()) << "the chosen node is hidden";
            EXPECT_TRUE(text != row.other || ShownIndex(tree, other).isValid()) << "another node of its kind";
            EXPECT_EQ(tree->GetSelectedItem(), chosen);
            EXPECT_FALSE(view->currentIndex().isValid()) << "no other node is current";
            EXPECT_TRUE(view->selectionModel()->selectedIndexes().isEmpty());
            EXPECT_EQ(Shown(), row.shown);
        }
        for (const char* text : {row.showsAgain, ""}) {
            SCOPED_TRACE(text);
            Search(tree, text);
            EXPECT_EQ(tree->GetItem(view->currentIndex()), chosen) << "the chosen node is current";
            EXPECT_EQ(tree->GetSelectedItem(), chosen);
            EXPECT_EQ(Shown(), row.shown);
        }
        EXPECT_EQ(clicked.count(), 0);
    }
}

}  // namespace
