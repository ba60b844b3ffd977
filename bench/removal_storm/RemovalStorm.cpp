// Devices removed from the client's list by the thousand at once, as the
// client meets it: a site of the shipped devices plus REMOVAL_STORM_RECORDERS
// recorders of 16 cameras and 2 alarm inputs (named apart; 20,000 unless
// told), the host running on it with every page of the main window opened
// once and the event page's tree shown. Two runs in turn, each of devices
// scattered over the site (evenly spaced by id, none removed twice): 1,000,
// then 10,000 (the shipped site in a smoke run: 2, then 3). The removals are
// made through the device manager before the clock runs; their events, the
// trees' and the alarm centre's work are the main thread's.
//
// Per run <n> (the devices removed):
//   removal_storm_<n>_main_cpu     the main thread's processor time from the
//                                  removals made until every device tree
//                                  has let every removed device go and the
//                                  client is idle again (ms)
//   removal_storm_<n>_trees_wall   the wall time until every tree has (ms)
//   removal_storm_<n>_worst_stall  the longest the main thread left a 10 ms
//                                  timer waiting beyond its interval (ms)
//   removal_storm_<n>_worst_busy   the most processor time the main thread
//                                  spent between two of the timer's calls (ms)
//   removal_storm_<n>_trees_behind the trees that still show a removed
//                                  device at the end (0)
//   removal_storm_<n>_trees        the client's device trees
// and devices: the site's devices. REMOVAL_STORM_SITE: a site file to use
// instead of making one.
#include <QAbstractItemView>

#include <unistd.h>

#include <algorithm>
#include <set>
#include <vector>

#include "HostBench.h"
#include "KWDXLogic/Testing.h"
#include "KWDXModel/TreeNodes.h"
#include "Keystone/Sim.h"

namespace {

using bench::Tree;

// The rows of a tree's group, and how many of them stand for devices of the
// set. Read from the tree's model as its view shows it, never through the
// control, whose passes would take the removals in at once.
int GroupRows(const QAbstractItemModel* model) { return model->rowCount(model->index(0, 0)); }

int RowsAmong(const QAbstractItemModel* model, const std::set<int64_t>& ids) {
    const QModelIndex group = model->index(0, 0);
    int among = 0;
    for (int row = 0; row < model->rowCount(group); ++row)
        among += ids.count(model->index(row, 0, group).data(KWDXModel::ROLE_NODE_ID).toLongLong()) != 0;
    return among;
}

// One run: the devices removed, measured until each tree shows its rows less
// those of the removed devices, and the client is idle.
void Run(const std::vector<int64_t>& removed) {
    const std::vector<Tree> trees = bench::DeviceTrees();
    const std::set<int64_t> ids(removed.begin(), removed.end());
    std::vector<const QAbstractItemModel*> models;
    std::vector<int> expected;
    for (const Tree& tree : trees) {
        models.push_back(tree->GetTreeView()->model());
        expected.push_back(GroupRows(models.back()) - RowsAmong(models.back(), ids));
    }
    const auto followed = [&] {
        for (size_t i = 0; i < trees.size(); ++i)
            if (trees[i] && GroupRows(models[i]) != expected[i]) return false;
        return true;
    };
    for (int64_t id : removed)
        if (!KWDXLogic::Testing::RemoveDevice(id)) bench::Fail("device %lld not removed", (long long)id);
    const bench::Settling settled = bench::RunUntilSettled(followed, 30, 180000);
    int behind = 0;
    for (size_t i = 0; i < trees.size(); ++i)
        if (trees[i] && RowsAmong(models[i], ids) != 0) ++behind;
    const QByteArray prefix = "removal_storm_" + QByteArray::number(static_cast<qulonglong>(removed.size()));
    bench::PrintFigure(prefix + "_main_cpu", settled.cpuMs, "ms");
    bench::PrintFigure(prefix + "_trees_wall", settled.doneWallMs, "ms");
    bench::PrintFigure(prefix + "_worst_stall", settled.worstStallMs, "ms");
    bench::PrintFigure(prefix + "_worst_busy", settled.worstBusyMs, "ms");
    bench::PrintFigure(prefix + "_trees_behind", behind, "trees");
    bench::PrintFigure(prefix + "_trees", static_cast<double>(trees.size()), "trees");
    if (settled.doneWallMs < 0 || behind > 0)
        bench::Fail("%s: %d trees still show removed devices", prefix.constData(), behind);
    if (trees.empty()) bench::Fail("%s: no device tree", prefix.constData());
}

// Every step-th of the devices not taken yet, up to count of them.
std::vector<int64_t> Scattered(std::vector<int64_t>& left, size_t count) {
    std::vector<int64_t> taken;
    std::vector<int64_t> kept;
    const size_t step = std::max<size_t>(1, left.size() / std::max<size_t>(1, count));
    for (size_t i = 0; i < left.size(); ++i) {
        if (i % step == step / 2 && taken.size() < count)
            taken.push_back(left[i]);
        else
            kept.push_back(left[i]);
    }
    left.swap(kept);
    return taken;
}

void Body(QWidget* window) {
    bench::OpenEveryPageShowingTheEventTree(window);
    std::vector<int64_t> left = Quelt::Sim::DeviceIds();
    bench::PrintFigure("devices", static_cast<double>(left.size()), "devices");
    for (size_t count : {bench::Sized<size_t>(1000, 2), bench::Sized<size_t>(10000, 3)})
        Run(Scattered(left, count));
    std::fflush(stdout);
    _exit(bench::ExitCode());
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunClientOnBigSite(argc, argv, "REMOVAL_STORM", KB_REMOVAL_STORM_APP_DIR, 20000, Body);
}
