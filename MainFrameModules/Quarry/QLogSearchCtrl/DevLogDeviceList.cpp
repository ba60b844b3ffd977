#include "QLogSearchCtrl/DevLogDeviceList.h"

#include <algorithm>

#include "KWDXLogic/KWDXLogic.h"

namespace {

// The bits of the match flags that say how values are compared.
constexpr int kMatchKind = 0x0F;

// Whether the value is a whole number, as the ids are compared.
bool IsWhole(const QVariant& value) {
    switch (value.userType()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

}  // namespace

DevLogDeviceList::DevLogDeviceList(QObject* parent) : QAbstractListModel(parent) {}

DevLogDeviceList::~DevLogDeviceList() = default;

// The devices change with the device manager's events, which Invalidate
// passes on: in between, a switch to the device log reads nothing per
// device. The device test admits the devices the client has, whose records
// are there; a name is read from its record when it is asked for.
void DevLogDeviceList::Refresh(KWDXLogic::IDeviceManager* devices) {
    if (m_bRead && devices == m_pDevices) return;
    beginResetModel();
    m_pDevices = devices;
    m_ids.clear();
    m_rows.clear();
    m_bAscending = true;
    if (devices != nullptr) {
        std::vector<int64_t> ids;
        devices->GetAllDeviceId(ids);
        m_ids.reserve(ids.size());
        for (int64_t id : ids) {
            if (!devices->IsDeviceValid(id)) continue;
            m_bAscending = m_bAscending && (m_ids.empty() || m_ids.back() < id);
            m_ids.push_back(id);
        }
    }
    m_bRead = true;
    endResetModel();
}

void DevLogDeviceList::Append(int64_t deviceId) {
    if (RowOf(deviceId) >= 0) return;
    const int row = static_cast<int>(m_ids.size());
    beginInsertRows(QModelIndex(), row, row);
    m_bAscending = m_bAscending && (m_ids.empty() || m_ids.back() < deviceId);
    if (!m_rows.empty()) m_rows.emplace(deviceId, row);
    m_ids.push_back(deviceId);
    endInsertRows();
}

// The device manager's ids mostly ascend: they are searched in place; else
// they are indexed once, at the first look-up.
int DevLogDeviceList::RowOf(int64_t deviceId) const {
    if (m_bAscending) {
        const auto it = std::lower_bound(m_ids.begin(), m_ids.end(), deviceId);
        return it != m_ids.end() && *it == deviceId ? static_cast<int>(it - m_ids.begin()) : -1;
    }
    if (m_rows.empty())
        for (size_t row = 0; row < m_ids.size(); ++row) m_rows.emplace(m_ids[row], static_cast<int>(row));
    const auto it = m_rows.find(deviceId);
    return it != m_rows.end() ? it->second : -1;
}

int DevLogDeviceList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_ids.size());
}

QVariant DevLogDeviceList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_ids.size())) return QVariant();
    const int64_t id = m_ids[static_cast<size_t>(index.row())];
    if (role == Qt::UserRole) return QVariant::fromValue<qint64>(id);
    if (role != Qt::DisplayRole && role != Qt::EditRole) return QVariant();
    KWDXLogic::tagOrgDevice record;
    if (m_pDevices == nullptr || m_pDevices->GetOrgDevice(id, record) != 0) return QString();
    return QString::fromStdString(record.strName);
}

QModelIndexList DevLogDeviceList::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                        Qt::MatchFlags flags) const {
    const bool byId = role == Qt::UserRole && hits == 1 && start.isValid() && start.row() == 0 &&
                      (flags & kMatchKind) == Qt::MatchExactly && !(flags & Qt::MatchRecursive) &&
                      IsWhole(value);
    if (!byId) return QAbstractListModel::match(start, role, value, hits, flags);
    const int row = RowOf(value.toLongLong());
    return row >= 0 ? QModelIndexList{index(row)} : QModelIndexList();
}
