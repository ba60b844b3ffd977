// The floors: what a search key and a tree's build cost when done plainly.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardItem>
#include <QStandardItemModel>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "BigSite.h"

namespace bigsite {

namespace {

// Best of a few runs: the floor is what the loop can do.
constexpr int kRuns = 3;

// The matches, so that the loop cannot be left out.
volatile int g_sink = 0;

double FilterMs(const std::vector<QString>& names, const QString& text) {
    const Stopwatch watch;
    int found = 0;
    for (const QString& name : names)
        if (name.contains(text, Qt::CaseInsensitive)) ++found;
    g_sink = found;
    return watch.CpuMs();
}

// Data roles of the plain tree: its own, not the client's.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;

QStandardItem* Node(const QString& name, qint64 id, int kind) {
    auto* item = new QStandardItem(name);
    item->setData(id, kIdRole);
    item->setData(kind, kKindRole);
    return item;
}

struct PlainNode {
    QString name;
    qint64 id = 0;
};
struct PlainDevice {
    PlainNode node;
    std::vector<PlainNode> units;
};

std::vector<PlainDevice> ReadDevices(const QString& siteFile) {
    std::vector<PlainDevice> out;
    QFile f(siteFile);
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QJsonArray devices =
        QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("devices")).toArray();
    const auto node = [](const QJsonValue& v) {
        return PlainNode{v[QStringLiteral("name")].toString(),
                         static_cast<qint64>(v[QStringLiteral("id")].toDouble())};
    };
    for (const QJsonValue& device : devices) {
        PlainDevice d{node(device), {}};
        for (const QJsonValue& unit : device[QStringLiteral("units")].toArray())
            d.units.push_back(node(unit));
        out.push_back(std::move(d));
    }
    return out;
}

// The group with its devices and units, made apart and put into the model
// in one insertion.
double BuildMs(const std::vector<PlainDevice>& devices) {
    QStandardItemModel model;
    const Stopwatch watch;
    QStandardItem* group = Node(QStringLiteral("Default Group"), 0, 1);
    for (const PlainDevice& device : devices) {
        QStandardItem* node = Node(device.node.name, device.node.id, 2);
        QList<QStandardItem*> children;
        children.reserve(static_cast<int>(device.units.size()));
        for (const PlainNode& unit : device.units) children << Node(unit.name, unit.id, 3);
        node->appendRows(children);
        group->appendRow(node);
    }
    model.appendRow(group);
    return watch.CpuMs();
}

}  // namespace

double FilterFloorWorstKeyMs(const std::vector<QString>& names, const std::vector<Key>& keys) {
    double worst = 0;
    for (const Key& key : keys) {
        double best = std::numeric_limits<double>::max();
        for (int run = 0; run < kRuns; ++run) best = std::min(best, FilterMs(names, key.textAfter));
        worst = std::max(worst, best);
    }
    return worst;
}

double ModelFloorMs(const QString& siteFile) {
    // The site is read before the clock starts: the floor is the model's
    // build, not the file's parse.
    const std::vector<PlainDevice> devices = ReadDevices(siteFile);
    if (devices.empty()) return -1;
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < kRuns; ++run) best = std::min(best, BuildMs(devices));
    return best;
}

}  // namespace bigsite
