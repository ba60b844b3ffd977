// The floors: what a search key and a tree's build cost when done plainly.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringListModel>

#include <algorithm>
#include <memory>
#include <vector>

#include "BigSite.h"

namespace bigsite {

namespace {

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

}  // namespace

double FilterFloorWorstKeyMs(const std::vector<QString>& names, const std::vector<Key>& keys) {
    double worst = 0;
    for (const Key& key : keys) worst = std::max(worst, FilterMs(names, key.textAfter));
    return worst;
}

// The view is as big as the client's trees are in the main window.
struct ViewFloor::Parts {
    Parts(const std::vector<QString>& n, const std::vector<Key>& k) : names(n), keys(k) {}
    const std::vector<QString>& names;
    const std::vector<Key>& keys;
    QStringListModel model;
    QListView view;
};

ViewFloor::ViewFloor(const std::vector<QString>& names, const std::vector<Key>& keys)
    : m_parts(new Parts(names, keys)) {
    m_parts->view.setUniformItemSizes(true);
    m_parts->view.setModel(&m_parts->model);
    m_parts->view.resize(300, 700);
    m_parts->view.show();
    // The view's first paint sets up what every later one uses (style,
    // fonts, the backing store): not a key's work.
    QStringList some;
    for (size_t i = 0; i < names.size() && i < 100; ++i) some << names[i];
    m_parts->model.setStringList(some);
    PaintNow(m_parts->view.viewport());
}

ViewFloor::~ViewFloor() { delete m_parts; }

double ViewFloor::WorstKeyMs() {
    double worst = 0;
    // From the empty list, as a search box starts.
    m_parts->model.setStringList({});
    PaintNow(m_parts->view.viewport());
    for (const Key& key : m_parts->keys) {
        // What the key shows is found before the clock runs: the filter is
        // the other floor's.
        QStringList shown;
        for (const QString& name : m_parts->names)
            if (name.contains(key.textAfter, Qt::CaseInsensitive)) shown << name;
        const Stopwatch watch;
        m_parts->model.setStringList(shown);
        // The layout the view put off, then a paint of what it shows.
        m_parts->view.indexAt(QPoint(0, 0));
        PaintNow(m_parts->view.viewport());
        worst = std::max(worst, watch.CpuMs());
    }
    m_parts->model.setStringList({});
    return worst;
}

struct ModelFloor::Parts {
    std::vector<PlainDevice> devices;
};

ModelFloor::ModelFloor(const QString& siteFile) : m_parts(new Parts) {
    // The site is read before the clock starts: the floor is the model's
    // build, not the file's parse.
    m_parts->devices = ReadDevices(siteFile);
}

ModelFloor::~ModelFloor() { delete m_parts; }

// The group with its devices and units, made apart and put into the model
// in one insertion.
double ModelFloor::BuildMs() {
    if (m_parts->devices.empty()) return -1;
    QStandardItemModel model;
    const Stopwatch watch;
    QStandardItem* group = Node(QStringLiteral("Default Group"), 0, 1);
    for (const PlainDevice& device : m_parts->devices) {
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

}  // namespace bigsite
