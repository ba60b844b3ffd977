#include "DeviceChooserModel.h"

#include <algorithm>

#include "DeviceListPanel.h"
#include "Hearth/QSingleMainDlg.h"
#include "KWDXModel/SiteTree.h"

namespace Hearth {

using KWDXModel::SiteTree;

namespace {

// The row of the node among rows of ascending nodes; -1 for none.
int RowIn(const std::vector<int>& rows, int node) {
    const auto row = std::lower_bound(rows.cbegin(), rows.cend(), node);
    return row != rows.cend() && *row == node ? static_cast<int>(row - rows.cbegin()) : -1;
}

}  // namespace

DeviceChooserModel::DeviceChooserModel(KWDXLogic::IDeviceManager* devices, QObject* parent)
    : QAbstractTableModel(parent), m_devices(devices) {
    // Listening first: a device added while the site is read is followed after.
    m_observing = m_devices != nullptr && m_devices->AddObserver(this) == 0;
    Follow();
}

DeviceChooserModel::~DeviceChooserModel() {
    if (m_observing) m_devices->RemoveObserver(this);
}

int DeviceChooserModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int DeviceChooserModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DeviceChooserModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return QVariant();
    const int node = m_shown[static_cast<size_t>(index.row())];
    if (role == DeviceIdRole) return static_cast<qint64>(m_site->Id(node));
    if (role != Qt::DisplayRole) return QVariant();
    switch (index.column()) {
        case ColumnName:
            return m_site->Name(node);
        case ColumnType:
            return DeviceTypeText(m_site->Kind(node));
        case ColumnPresence:
            return m_site->IsOnline(node) ? QSingleMainDlg::tr("Online") : QSingleMainDlg::tr("Offline");
        default:
            return QVariant();
    }
}

QVariant DeviceChooserModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    switch (section) {
        case ColumnName:
            return QSingleMainDlg::tr("Name");
        case ColumnType:
            return QSingleMainDlg::tr("Type");
        case ColumnPresence:
            return QSingleMainDlg::tr("State");
        default:
            return QVariant();
    }
}

// The site held is asked again: the device manager's removals are taken at
// once (each told through SignalDeviceRemoved), and a changed site is a new one.
void DeviceChooserModel::Follow() {
    // Asked before the site: a change between makes the next list change
    // follow the site again.
    const uint64_t version = m_devices != nullptr ? m_devices->GetSiteVersion() : 0;
    std::shared_ptr<SiteTree> site = SiteTree::Of(m_devices);
    if (site == m_site) return TakeRemovals();
    m_siteVersion = version;
    Adopt(std::move(site));
}

void DeviceChooserModel::Adopt(std::shared_ptr<SiteTree> site) {
    beginResetModel();
    if (m_site) disconnect(m_site.get(), nullptr, this, nullptr);
    m_site = std::move(site);
    if (m_site) {
        connect(m_site.get(), &SiteTree::SignalNodeChanged, this, &DeviceChooserModel::OnNodeChanged);
        connect(m_site.get(), &SiteTree::SignalNodesChanged, this, &DeviceChooserModel::OnNodesChanged);
        connect(m_site.get(), &SiteTree::SignalDeviceRemoved, this, &DeviceChooserModel::OnDeviceRemoved);
    }
    FillShown();
    endResetModel();
    emit SiteChanged();
    emit ShownChanged();
}

void DeviceChooserModel::SetSearch(const QString& text) {
    m_search = text.trimmed();
    beginResetModel();
    FillShown();
    endResetModel();
    emit ShownChanged();
}

// One pass of the site's search over its names; the rows are the devices
// it marks, in the site's order (by id).
void DeviceChooserModel::FillShown() {
    m_shown.clear();
    m_present = 0;
    m_removalsUntaken = 0;
    if (!m_site) return;
    KWDXModel::NodeHits hits;
    if (!m_search.isEmpty()) m_site->MatchDevices(m_search, hits);
    for (int node = 1; node <= m_site->DeviceCount(); ++node) {
        if (m_site->IsRemoved(node)) continue;
        ++m_present;
        if (m_search.isEmpty() || hits.Has(node)) m_shown.push_back(node);
    }
}

// One device's name as the site's search would take it, for a device renamed.
bool DeviceChooserModel::Matches(int node) const {
    return m_search.isEmpty() || m_site->Name(node).contains(m_search, Qt::CaseInsensitive);
}

std::vector<int64_t> DeviceChooserModel::ShownIds() const {
    std::vector<int64_t> ids;
    ids.reserve(m_shown.size());
    for (int node : m_shown) ids.push_back(m_site->Id(node));
    return ids;
}

int64_t DeviceChooserModel::IdAt(int row) const {
    if (row < 0 || row >= rowCount()) return 0;
    return m_site->Id(m_shown[static_cast<size_t>(row)]);
}

int DeviceChooserModel::RowOf(int64_t deviceId) const {
    return m_site ? RowOfNode(m_site->Find(KWDXModel::NODE_DEVICE, deviceId)) : -1;
}

bool DeviceChooserModel::Holds(int64_t deviceId) const {
    return m_site && m_site->Find(KWDXModel::NODE_DEVICE, deviceId) >= 0;
}

bool DeviceChooserModel::IsListed(int64_t deviceId) const {
    KWDXLogic::IDevice* device = m_devices != nullptr ? m_devices->GetDevice(deviceId) : nullptr;
    if (device == nullptr) return false;
    device->Release();
    return true;
}

bool DeviceChooserModel::IsOnline(int64_t deviceId) const {
    return m_devices != nullptr && m_devices->IsDeviceOnline(deviceId);
}

int DeviceChooserModel::RowOfNode(int node) const { return RowIn(m_shown, node); }

std::vector<int> DeviceChooserModel::RowOfEachType() const {
    std::vector<int> rows;
    std::vector<int> types;
    for (size_t row = 0; row < m_shown.size(); ++row) {
        const int type = m_site->Kind(m_shown[row]);
        if (std::find(types.begin(), types.end(), type) != types.end()) continue;
        types.push_back(type);
        rows.push_back(static_cast<int>(row));
    }
    return rows;
}

// A renamed device may come into the search's rows or leave them.
void DeviceChooserModel::OnNodeChanged(int node, const QVector<int>& roles) {
    if (!m_site->IsDevice(node) || m_site->IsRemoved(node)) return;
    int row = RowOfNode(node);
    const bool shown = Matches(node);
    if (row >= 0 && !shown) {
        beginRemoveRows(QModelIndex(), row, row);
        m_shown.erase(m_shown.begin() + row);
        endRemoveRows();
        emit ShownChanged();
    } else if (row < 0 && shown) {
        row = static_cast<int>(std::lower_bound(m_shown.cbegin(), m_shown.cend(), node) - m_shown.cbegin());
        beginInsertRows(QModelIndex(), row, row);
        m_shown.insert(m_shown.begin() + row, node);
        endInsertRows();
        emit ShownChanged();
    } else if (row >= 0) {
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole});
    }
    if (roles.contains(KWDXModel::ROLE_ONLINE)) emit PresenceChanged();
}

// An outage tells tens of thousands of devices at once, in runs of the
// site's events: the change spans the rows from the run's first device to
// its last. A tree view walks every row of a change (its heights), so a
// change of every row per run would cost a walk of the whole list each.
// The nodes ascend, as the rows do.
void DeviceChooserModel::OnNodesChanged(const std::vector<int>& nodes) {
    if (!nodes.empty()) {
        const auto first = std::lower_bound(m_shown.cbegin(), m_shown.cend(), nodes.front());
        const auto last = std::upper_bound(first, m_shown.cend(), nodes.back());
        if (first != last)
            emit dataChanged(index(static_cast<int>(first - m_shown.cbegin()), ColumnPresence),
                             index(static_cast<int>(last - m_shown.cbegin()) - 1, ColumnPresence),
                             {Qt::DisplayRole});
    }
    emit PresenceChanged();
}

// The site tells its removals one by one, thousands in one run of its events
// (a site's worth of devices removed at once): a row taken out and the counts
// written per device would cost the view a layout of every row each. They
// are taken together once the site's turn of events is over.
void DeviceChooserModel::OnDeviceRemoved(int) {
    if (m_removalsUntaken++ == 0) emit DevicesRemoved();
    if (m_removalsPosted) return;
    m_removalsPosted = true;
    QMetaObject::invokeMethod(this, &DeviceChooserModel::TakeRemovals, Qt::QueuedConnection);
}

void DeviceChooserModel::TakeRemovals() {
    m_removalsPosted = false;
    if (m_removalsUntaken == 0) return;
    m_present -= m_removalsUntaken;
    m_removalsUntaken = 0;
    DropRemovedRows();
    emit ShownChanged();
}

// One layout change for scattered rows, where a removal per row or per run
// of rows would lay the view out again each time.
void DeviceChooserModel::DropRemovedRows() {
    std::vector<int> kept;
    kept.reserve(m_shown.size());
    for (int node : m_shown)
        if (!m_site->IsRemoved(node)) kept.push_back(node);
    if (kept.size() == m_shown.size()) return;
    emit layoutAboutToBeChanged();
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        const int row = RowIn(kept, m_shown[static_cast<size_t>(index.row())]);
        to.push_back(row >= 0 ? createIndex(row, index.column()) : QModelIndex());
    }
    m_shown.swap(kept);
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

int DeviceChooserModel::ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const {
    const bool changed =
        event != nullptr && ((event->eventId == KWDXLogic::EVENT_DEVICE_ADDED && event->result == 0) ||
                             event->eventId == KWDXLogic::EVENT_DEVICE_LIST_CHANGED);
    // A list changed many times before the GUI thread takes it is followed once.
    if (changed && !m_listChangePosted.exchange(true))
        QMetaObject::invokeMethod(const_cast<DeviceChooserModel*>(this), &DeviceChooserModel::TakeListChange,
                                  Qt::QueuedConnection);
    return 0;
}

int DeviceChooserModel::NotifyEvent(const KWDXLogic::KWDXLogicEvent*) const { return 0; }

// Only a new site, or a device the site does not hold, is followed here. The
// site follows the device manager's removals by itself, in runs that leave
// the GUI thread its turns between them; were they taken here (SiteTree::Of
// takes every one not yet told), every page's tree would take a storm of
// them in this one turn, the window frozen meanwhile.
void DeviceChooserModel::TakeListChange() {
    m_listChangePosted = false;
    if (m_devices != nullptr && (m_devices->GetSiteVersion() != m_siteVersion || ListsOthers())) Follow();
}

bool DeviceChooserModel::ListsOthers() const {
    if (!m_site) return true;
    std::vector<int64_t> listed;
    m_devices->GetAllDeviceId(listed);
    return std::any_of(listed.cbegin(), listed.cend(),
                       [this](int64_t id) { return m_site->Find(KWDXModel::NODE_DEVICE, id) < 0; });
}

}  // namespace Hearth
