#include "KWDXModel/GroupTreeModel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QList>
#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include "KWDXModel/GroupTreeItem.h"

namespace KWDXModel {

namespace {

const char kMimeType[] = "application/x-kwdx-node";

// The door code of a door unit by its device's type.
int DoorCode(int deviceType) {
    if (deviceType == 13 || deviceType == 29) return deviceType;
    if (deviceType == 10) return 20;
    return 0;
}

bool ById(const std::pair<int64_t, QStandardItem*>& a, const std::pair<int64_t, QStandardItem*>& b) {
    return a.first < b.first;
}

}  // namespace

GroupTreeModel::GroupTreeModel(KWDXLogic::IDeviceManager* deviceManager, int, QObject* parent, bool)
    : QStandardItemModel(parent), m_pDeviceManager(deviceManager) {
    qRegisterMetaType<int64_t>("int64_t");
    connect(this, &GroupTreeModel::SignalDeviceRemoved, this, &GroupTreeModel::OnDeviceRemoved,
            Qt::QueuedConnection);
    connect(this, &GroupTreeModel::SignalDeviceStatus, this, &GroupTreeModel::OnDeviceStatus,
            Qt::QueuedConnection);
    connect(this, &GroupTreeModel::SignalDeviceInfo, this, &GroupTreeModel::OnDeviceInfo,
            Qt::QueuedConnection);
    Build();
    if (m_pDeviceManager) m_pDeviceManager->AddObserver(this);
}

GroupTreeModel::~GroupTreeModel() {
    // Waits for a running event; the queued ones die with the object.
    if (m_pDeviceManager) m_pDeviceManager->RemoveObserver(this);
}

namespace {

// The units of the site with their names, shared by the trees built together
// (the pages build six or so at start): the device manager's table, read
// once, and let go once the event loop runs again.
struct SharedUnits {
    std::shared_ptr<const KWDXLogic::UnitTable> table;
    std::vector<QString> names;
};

const SharedUnits& UnitsOf(KWDXLogic::IDeviceManager* deviceManager) {
    static SharedUnits held;
    static bool letGoPosted = false;
    std::shared_ptr<const KWDXLogic::UnitTable> table = deviceManager->GetUnitTable();
    if (table != held.table) {
        held.names.clear();
        held.names.reserve(table->units.size());
        for (const KWDXLogic::UnitRow& unit : table->units) held.names.push_back(SharedNodeName(unit.name));
        held.table = std::move(table);
    }
    if (!letGoPosted && QCoreApplication::instance() != nullptr) {
        letGoPosted = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            held = SharedUnits();
            letGoPosted = false;
        });
    }
    return held;
}

}  // namespace

// The whole tree is made before it enters the model: one insertion, and no
// change signal per item.
void GroupTreeModel::Build() {
    auto* root = new GroupTreeItem(NODE_GROUP, 0, tr("Default Group"));
    m_pRoot = root;
    if (m_pDeviceManager) {
        const SharedUnits& units = UnitsOf(m_pDeviceManager);
        QList<QStandardItem*> devices;
        m_devices.reserve(units.table->devices.size());
        m_channels.reserve(units.table->units.size());
        for (const KWDXLogic::DeviceUnits& listed : units.table->devices) {
            KWDXLogic::IDevice* device = m_pDeviceManager->GetDevice(listed.deviceId);
            if (!device) continue;
            auto* item = new GroupTreeItem(NODE_DEVICE, listed.deviceId, SharedNodeName(device->GetName()));
            item->SetDevice(device->GetType(), device->IsOnline());
            const int doorCode = DoorCode(device->GetType());
            device->Release();
            QList<QStandardItem*> children;
            for (size_t i = listed.first; i < listed.first + listed.count; ++i) {
                const KWDXLogic::UnitRow& unit = units.table->units[i];
                auto* child = new GroupTreeItem(NODE_CHANNEL, unit.id, units.names[i]);
                child->SetUnit(unit.unitType, unit.unitType == 6 ? doorCode : 0);
                m_channels.emplace_back(unit.id, child);
                children << child;
            }
            item->appendRows(children);
            m_devices.emplace_back(listed.deviceId, item);
            devices << item;
        }
        root->appendRows(devices);
        std::sort(m_devices.begin(), m_devices.end(), ById);
        std::sort(m_channels.begin(), m_channels.end(), ById);
    }
    appendRow(root);
}

QVariant GroupTreeModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::ToolTipRole) return QStandardItemModel::data(index, role);
    const QVariant tip = QStandardItemModel::data(index, role);
    return tip.isValid() ? tip : QStandardItemModel::data(index, Qt::DisplayRole);
}

QStandardItem* GroupTreeModel::Find(const Index& index, int64_t id) {
    const auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(id, nullptr), ById);
    return it != index.end() && it->first == id ? it->second : nullptr;
}

QStandardItem* GroupTreeModel::GetItem(int nodeType, int64_t id) const {
    switch (nodeType) {
        case NODE_GROUP:
            return id == 0 ? m_pRoot : nullptr;
        case NODE_DEVICE:
            return Find(m_devices, id);
        case NODE_CHANNEL:
            return Find(m_channels, id);
        default:
            return nullptr;
    }
}

bool GroupTreeModel::ParserMimeData(QByteArray& data, tagMimeData& node) {
    QDataStream in(&data, QIODevice::ReadOnly);
    qint64 id = 0;
    qint32 type = 0;
    in >> id >> type;
    if (in.status() != QDataStream::Ok || type < NODE_GROUP || type > NODE_EMAP) return false;
    node.id = id;
    node.nodeType = type;
    return true;
}

QStringList GroupTreeModel::mimeTypes() const { return {QLatin1String(kMimeType)}; }

QMimeData* GroupTreeModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) return nullptr;
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << indexes.first().data(ROLE_NODE_ID).toLongLong()
        << qint32(indexes.first().data(ROLE_NODE_TYPE).toInt());
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kMimeType), data);
    return mime;
}

// Observer calls arrive on "KWDXLogic": they only emit, and the queued
// connections bring the work to the model's thread.
int GroupTreeModel::ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    if (event && event->eventId == KWDXLogic::EVENT_DEVICE_REMOVED) emit SignalDeviceRemoved(event->deviceId);
    return 0;
}

int GroupTreeModel::NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    if (!event) return 0;
    if (event->eventId == KWDXLogic::EVENT_DEVICE_STATUS)
        emit SignalDeviceStatus(event->deviceId, event->online != 0);
    if (event->eventId == KWDXLogic::EVENT_DEVICE_INFO_UPDATED) emit SignalDeviceInfo(event->deviceId);
    return 0;
}

// Drops a device and its units from the index, in one pass over each.
void GroupTreeModel::Forget(QStandardItem* device) {
    const int64_t id = device->data(ROLE_NODE_ID).toLongLong();
    m_devices.erase(
        std::remove_if(m_devices.begin(), m_devices.end(),
                       [id](const std::pair<int64_t, QStandardItem*>& e) { return e.first == id; }),
        m_devices.end());
    m_channels.erase(std::remove_if(m_channels.begin(), m_channels.end(),
                                    [device](const std::pair<int64_t, QStandardItem*>& e) {
                                        return e.second->parent() == device;
                                    }),
                     m_channels.end());
}

void GroupTreeModel::OnDeviceRemoved(int64_t deviceId) {
    QStandardItem* item = GetItem(NODE_DEVICE, deviceId);
    if (!item) return;
    Forget(item);
    m_pRoot->removeRow(item->row());
}

void GroupTreeModel::OnDeviceStatus(int64_t deviceId, bool online) {
    if (GroupTreeItem* item = GroupTreeItem::Of(GetItem(NODE_DEVICE, deviceId))) item->ChangeOnline(online);
}

void GroupTreeModel::OnDeviceInfo(int64_t deviceId) {
    GroupTreeItem* item = GroupTreeItem::Of(GetItem(NODE_DEVICE, deviceId));
    KWDXLogic::IDevice* device = item && m_pDeviceManager ? m_pDeviceManager->GetDevice(deviceId) : nullptr;
    if (!device) return;
    item->ChangeDevice(SharedNodeName(device->GetName()), device->GetType(), device->IsOnline());
    device->Release();
}

}  // namespace KWDXModel
