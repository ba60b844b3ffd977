// The filter lists a device's units without a record per unit where it can
// (all of them, or those of the listed unit types, laid out when first asked
// for): what it shows must be exactly what the set-up and the search let
// through, node by node, as a plain reading of the model says, whatever the
// set-up and the search; and a set-up a page changes is not worked in
// before the control works it in.
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QLineEdit>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "KWDXComponent/GroupTreeCtrl.h"
#include "KWDXComponent/GroupTreeView.h"
#include "KWDXModel/GroupTreeModel.h"
#include "TreeFixture.h"

using namespace KWDXModel;
using KWDXComponent::GroupTreeCtrl;
using treetest::Shown;

namespace {

// A set-up as the pages make it, and the same said plainly of a node.
struct TreeSetUp {
    const char* name;
    std::function<void(GroupTreeCtrl&)> apply;
    std::function<bool(int deviceType, int64_t deviceId)> listsDevice;
    std::function<bool(int deviceType, int unitType, int64_t unitId)> listsUnit;
};

bool Any(int, int64_t) { return true; }
bool AnyUnit(int, int, int64_t) { return true; }

// The generated site's ids: devices from 100, unit k of device d is d * 1000 + k.
constexpr int64_t kSomeRecorder = 101;
constexpr int64_t kSomeCamera = 101002;

const std::vector<TreeSetUp>& SetUps() {
    static const std::vector<TreeSetUp> setUps = {
        {"nothing", [](GroupTreeCtrl&) {}, Any, AnyUnit},
        {"no recorders, no unknown devices",
         [](GroupTreeCtrl& tree) {
             tree.AddDeviceBlackList(2);
             tree.SetFilterUnknownDevice(true);
         },
         [](int type, int64_t) { return type != 2 && type != 0; }, AnyUnit},
        {"no cameras", [](GroupTreeCtrl& tree) { tree.DelChannelWhiteList(1); }, Any,
         [](int, int unit, int64_t) { return unit != 1; }},
        {"no inputs, a recorder's cameras alone",
         [](GroupTreeCtrl& tree) {
             tree.AddChannelBlackList(3);
             tree.SetFilterOneDevChannelButSomeTypes(true, 2, {1});
         },
         Any, [](int device, int unit, int64_t) { return unit != 3 && (device != 2 || unit == 1); }},
        {"a device and a camera hidden by id",
         [](GroupTreeCtrl& tree) {
             tree.HideNodeDevice({kSomeRecorder + 1});
             tree.HideNodeChannel(std::set<int64_t>{kSomeCamera});
         },
         [](int, int64_t id) { return id != kSomeRecorder + 1; },
         [](int, int, int64_t id) { return id != kSomeCamera; }},
        {"no channels", [](GroupTreeCtrl& tree) { tree.ClearChannel(); }, Any,
         [](int, int, int64_t) { return false; }},
        {"recorders and access controllers alone, no outputs",
         [](GroupTreeCtrl& tree) {
             tree.AddDeviceWhiteList(2);
             tree.AddDeviceWhiteList(13);
             tree.AddChannelBlackList(4);
         },
         [](int type, int64_t) { return type == 2 || type == 13; },
         [](int, int unit, int64_t) { return unit != 4; }},
    };
    return setUps;
}

// The shown tree the set-up and the search make, read from the model alone:
// a device found by its name with its listed units, else its listed units
// found by theirs; the group when anything is found (or nothing is sought).
QString Expected(GroupTreeModel& model, const TreeSetUp& setUp, const QString& search) {
    const auto holds = [&](const QModelIndex& node) {
        return search.isEmpty() || node.data().toString().contains(search, Qt::CaseInsensitive);
    };
    const QModelIndex group = model.index(0, 0);
    QStringList devices;
    for (int row = 0; row < model.rowCount(group); ++row) {
        const QModelIndex device = model.index(row, 0, group);
        const int type = device.data(ROLE_DEVICE_TYPE).toInt();
        if (!setUp.listsDevice(type, device.data(ROLE_NODE_ID).toLongLong())) continue;
        const bool found = holds(device);
        QStringList units;
        for (int u = 0; u < model.rowCount(device); ++u) {
            const QModelIndex unit = model.index(u, 0, device);
            if (setUp.listsUnit(type, unit.data(ROLE_UNIT_TYPE).toInt(),
                                unit.data(ROLE_NODE_ID).toLongLong()) &&
                (found || holds(unit)))
                units << unit.data().toString();
        }
        if (!found && units.isEmpty()) continue;
        devices << device.data().toString() + (units.isEmpty() ? QString() : "{" + units.join(",") + "}");
    }
    if (!search.isEmpty() && devices.isEmpty()) return QString();
    return group.data().toString() + (devices.isEmpty() ? QString() : "{" + devices.join(",") + "}");
}

class GroupTreeFilterOnAGeneratedSite : public treetest::GeneratedSite,
                                        public ::testing::WithParamInterface<size_t> {};

// The view's own model: what it shows, its indexes mapped both ways.
void ExpectShownAsTheModelSays(GroupTreeCtrl& tree, GroupTreeModel& model, const TreeSetUp& setUp,
                               const QString& search) {
    tree.findChild<QLineEdit*>("editSearch")->setText(search);
    const auto* shown = static_cast<const QAbstractProxyModel*>(tree.GetTreeView()->model());
    ASSERT_EQ(Shown(shown), Expected(model, setUp, search))
        << setUp.name << ", search \"" << search.toStdString() << "\"";
    // Every shown unit maps to its node and back; the visible items are the
    // shown nodes in the same order.
    QList<QStandardItem*> visible;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < shown->rowCount(parent); ++row) {
            const QModelIndex index = shown->index(row, 0, parent);
            QStandardItem* item = model.itemFromIndex(shown->mapToSource(index));
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(shown->mapFromSource(item->index()), index) << item->text().toStdString();
            visible << item;
            walk(index);
        }
    };
    walk(QModelIndex());
    EXPECT_EQ(tree.GetAllVisibleItem(), visible) << setUp.name;
}

}  // namespace

TEST_P(GroupTreeFilterOnAGeneratedSite, ShowsWhatTheSetUpAndTheSearchLetThroughNodeByNode) {
    const TreeSetUp& setUp = SetUps()[GetParam()];
    GroupTreeCtrl tree;
    tree.SetModel(model.get());
    setUp.apply(tree);
    for (const QString search : {"", "camera 1", "alarm", "-1", "Recorder-10", "zz"})
        ASSERT_NO_FATAL_FAILURE(ExpectShownAsTheModelSays(tree, *model, setUp, search));
}

INSTANTIATE_TEST_SUITE_P(SetUps, GroupTreeFilterOnAGeneratedSite,
                         ::testing::Range(size_t(0), SetUps().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = SetUps()[info.param].name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

namespace {

class GroupTreeFilterSetUp : public treetest::GeneratedSite {};

}  // namespace

// A page changes the set-up at once; the control works it in when the tree
// next shows or is asked: until then the shown tree, the units of its
// devices not yet laid out included, stays the one of the set-up before.
TEST_F(GroupTreeFilterSetUp, AChangeNotWorkedInYetLeavesTheShownTreeAsItWas) {
    const TreeSetUp noInputs{"no inputs", {}, Any, [](int, int unit, int64_t) { return unit != 3; }};
    const TreeSetUp noCameras{"no cameras", {}, Any, [](int, int unit, int64_t) { return unit != 1; }};
    GroupTreeCtrl tree;
    tree.SetModel(model.get());
    tree.DelChannelWhiteList(3);
    // Worked in, no device's units laid out yet.
    const QAbstractItemModel* shown = tree.GetTreeView()->model();

    tree.AddChannelWhiteList(3);  // worked in later: the tree is not shown
    tree.AddChannelBlackList(1);
    EXPECT_EQ(Shown(shown), Expected(*model, noInputs, ""));

    tree.GetTreeView();
    EXPECT_EQ(Shown(shown), Expected(*model, noCameras, ""));
}
