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
// and devices: the site's devices. A run whose removals did not happen as
// named (one refused, no tree showing the removed devices before, a tree
// gone meanwhile or still showing one) prints no figure: it fails, with a
// line saying why, and the program ends with 1. REMOVAL_STORM_SITE: a site
// file to use instead of making one.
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
// those of the removed devices, and the client is idle. Its times stand
// only for removals made and followed: none refused, at least one tree
// showing removed devices before, and every tree still there to let them go.
void Run(const std::vector<int64_t>& removed) {
    const QByteArray prefix = "removal_storm_" + QByteArray::number(static_cast<qulonglong>(removed.size()));
    const std::vector<Tree> trees = bench::DeviceTrees();
    const std::set<int64_t> ids(removed.begin(), removed.end());
    std::vector<const QAbstractItemModel*> models;
    std::vector<int> expected;
    int showing = 0;
    for (const Tree& tree : trees) {
        models.push_back(tree->GetTreeView()->model());
        const int among = RowsAmong(models.back(), ids);
        showing += among > 0 ? 1 : 0;
        expected.push_back(GroupRows(models.back()) - among);
    }
    const auto gone = [&] {
        return std::any_of(trees.begin(), trees.end(), [](const Tree& tree) { return tree.isNull(); });
    };
    // A tree that went away stops the wait: it lets nothing go.
    const auto followed = [&] {
        for (size_t i = 0; i < trees.size(); ++i)
            if (trees[i] && GroupRows(models[i]) != expected[i]) return false;
        return true;
    };
    int refused = 0;
    for (int64_t id : removed)
        if (!KWDXLogic::Testing::RemoveDevice(id)) ++refused;
    const bench::Settling settled = bench::RunUntilSettled(followed, 30, 180000);
    int behind = 0;
    for (size_t i = 0; i < trees.size(); ++i)
        if (!trees[i] || RowsAmong(models[i], ids) != 0) ++behind;
    if (removed.empty()) return bench::Fail("%s: no device to remove", prefix.constData());
    if (trees.empty()) return bench::Fail("%s: no device tree", prefix.constData());
    if (refused > 0)
        return bench::Fail("%s: the device manager refused %d of the removals", prefix.constData(), refused);
    if (showing == 0) return bench::Fail("%s: no device tree showed the devices removed", prefix.constData());
    if (gone()) return bench::Fail("%s: a device tree went away during the removals", prefix.constData());
    if (settled.doneWallMs < 0 || behind > 0)
        return bench::Fail("%s: %d trees still show removed devices", prefix.constData(), behind);
    bench::PrintFigure(prefix + "_main_cpu", settled.cpuMs, "ms");
    bench::PrintFigure(prefix + "_trees_wall", settled.doneWallMs, "ms");
    bench::PrintFigure(prefix + "_worst_stall", settled.worstStallMs, "ms");
    bench::PrintFigure(prefix + "_worst_busy", settled.worstBusyMs, "ms");
    bench::PrintFigure(prefix + "_trees_behind", behind, "trees");
    bench::PrintFigure(prefix + "_trees", static_cast<double>(trees.size()), "trees");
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
