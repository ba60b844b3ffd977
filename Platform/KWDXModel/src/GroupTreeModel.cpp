#include "KWDXModel/GroupTreeModel.h"

#include <QDataStream>
#include <QList>
#include <QMimeData>

#include <algorithm>
#include <numeric>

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

// The whole tree is made before it enters the model: one insertion, and no
// change signal per item.
void GroupTreeModel::Build() {
    auto* root = new GroupTreeItem(NODE_GROUP, 0, tr("Default Group"));
    m_pRoot = root;
    if (m_pDeviceManager) {
        std::vector<int64_t> ids;
        m_pDeviceManager->GetAllDeviceId(ids);
        std::sort(ids.begin(), ids.end());
        std::vector<KWDXLogic::tagOrgNode> units;
        m_pDeviceManager->GetAllNodeInfo(units);
        // The units of each device together, each device's in its own order.
        std::vector<size_t> order(units.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(),
                         [&units](size_t a, size_t b) { return units[a].nDeviceId < units[b].nDeviceId; });
        auto unit = order.begin();
        QList<QStandardItem*> devices;
        m_devices.reserve(ids.size());
        m_channels.reserve(units.size());
        for (int64_t id : ids) {
            KWDXLogic::IDevice* device = m_pDeviceManager->GetDevice(id);
            while (unit != order.end() && units[*unit].nDeviceId < id) ++unit;
            if (!device) continue;
            auto* item = new GroupTreeItem(NODE_DEVICE, id, SharedNodeName(device->GetName()));
            item->SetDevice(device->GetType(), device->IsOnline());
            const int doorCode = DoorCode(device->GetType());
            device->Release();
            QList<QStandardItem*> children;
            for (; unit != order.end() && units[*unit].nDeviceId == id; ++unit) {
                const KWDXLogic::tagOrgNode& node = units[*unit];
                auto* child = new GroupTreeItem(NODE_CHANNEL, node.nId, SharedNodeName(node.szName));
                child->SetUnit(node.nUnitType, node.nUnitType == 6 ? doorCode : 0);
                m_channels.emplace_back(node.nId, child);
                children << child;
            }
            item->appendRows(children);
            m_devices.emplace_back(id, item);
            devices << item;
        }
        root->appendRows(devices);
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
