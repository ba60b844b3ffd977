#include "KWDXModel/GroupTreeModel.h"

#include <QBrush>
#include <QDataStream>
#include <QMimeData>

#include <algorithm>

namespace KWDXModel {

namespace {

// An offline device stays readable: grey, but 4.9:1 on the trees' white.
QBrush OfflineText() { return QBrush(QColor(0x70, 0x70, 0x70)); }

// An online device's name takes the view's own text colour (an empty brush
// would paint it black, whatever the view's ground).
void ShowOnline(QStandardItem* item, bool online) {
    if (online) {
        item->setData(QVariant(), Qt::ForegroundRole);
    } else {
        item->setForeground(OfflineText());
    }
}

const char kMimeType[] = "application/x-kwdx-node";

// The door code of a door unit by its device's type.
int DoorCode(int deviceType) {
    if (deviceType == 13 || deviceType == 29) return deviceType;
    if (deviceType == 10) return 20;
    return 0;
}

QStandardItem* NewNode(const QString& text, int nodeType, qint64 id) {
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    item->setData(id, ROLE_NODE_ID);
    item->setData(nodeType, ROLE_NODE_TYPE);
    return item;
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

void GroupTreeModel::Build() {
    m_pRoot = NewNode(tr("Default Group"), NODE_GROUP, 0);
    m_items.insert(qMakePair(NODE_GROUP, qint64(0)), m_pRoot);
    appendRow(m_pRoot);
    if (!m_pDeviceManager) return;
    std::vector<int64_t> ids;
    m_pDeviceManager->GetAllDeviceId(ids);
    std::sort(ids.begin(), ids.end());
    for (int64_t id : ids)
        if (QStandardItem* item = NewDeviceItem(id)) m_pRoot->appendRow(item);
}

QStandardItem* GroupTreeModel::NewDeviceItem(int64_t deviceId) {
    KWDXLogic::IDevice* device = m_pDeviceManager->GetDevice(deviceId);
    if (!device) return nullptr;
    QStandardItem* item = NewNode(QString(), NODE_DEVICE, deviceId);
    m_items.insert(qMakePair(NODE_DEVICE, qint64(deviceId)), item);
    FillDevice(item, device);
    std::vector<int64_t> units;
    m_pDeviceManager->GetChannelIds(deviceId, units);
    for (int64_t unitId : units) {
        KWDXLogic::tagOrgNode node;
        if (m_pDeviceManager->GetNodeInfo(unitId, node) != 0) continue;
        QStandardItem* child = NewNode(QString::fromUtf8(node.szName), NODE_CHANNEL, unitId);
        child->setData(node.nUnitType, ROLE_UNIT_TYPE);
        if (node.nUnitType == 6) child->setData(DoorCode(device->GetType()), ROLE_DOOR_CODE);
        m_items.insert(qMakePair(NODE_CHANNEL, qint64(unitId)), child);
        item->appendRow(child);
    }
    device->Release();
    return item;
}

void GroupTreeModel::FillDevice(QStandardItem* item, KWDXLogic::IDevice* device) {
    item->setText(QString::fromUtf8(device->GetName()));
    item->setData(device->GetType(), ROLE_DEVICE_TYPE);
    item->setData(device->IsOnline(), ROLE_ONLINE);
    ShowOnline(item, device->IsOnline());
}

QVariant GroupTreeModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::ToolTipRole) return QStandardItemModel::data(index, role);
    const QVariant tip = QStandardItemModel::data(index, role);
    return tip.isValid() ? tip : QStandardItemModel::data(index, Qt::DisplayRole);
}

QStandardItem* GroupTreeModel::GetItem(int nodeType, int64_t id) const {
    return m_items.value(qMakePair(nodeType, qint64(id)), nullptr);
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

void GroupTreeModel::Forget(QStandardItem* item) {
    for (int row = 0; row < item->rowCount(); ++row) Forget(item->child(row));
    m_items.remove(qMakePair(item->data(ROLE_NODE_TYPE).toInt(), item->data(ROLE_NODE_ID).toLongLong()));
}

void GroupTreeModel::OnDeviceRemoved(int64_t deviceId) {
    QStandardItem* item = GetItem(NODE_DEVICE, deviceId);
    if (!item) return;
    Forget(item);
    m_pRoot->removeRow(item->row());
}

void GroupTreeModel::OnDeviceStatus(int64_t deviceId, bool online) {
    QStandardItem* item = GetItem(NODE_DEVICE, deviceId);
    if (!item) return;
    item->setData(online, ROLE_ONLINE);
    ShowOnline(item, online);
}

void GroupTreeModel::OnDeviceInfo(int64_t deviceId) {
    QStandardItem* item = GetItem(NODE_DEVICE, deviceId);
    KWDXLogic::IDevice* device = item && m_pDeviceManager ? m_pDeviceManager->GetDevice(deviceId) : nullptr;
    if (!device) return;
    FillDevice(item, device);
    device->Release();
}

}  // namespace KWDXModel
