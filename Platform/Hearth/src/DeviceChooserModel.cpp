#include "DeviceChooserModel.h"

#include <algorithm>
#include <string>

#include "DeviceListPanel.h"
#include "Hearth/QSingleMainDlg.h"
#include "KWDXLogic/KWDXLogic.h"

namespace Hearth {

DeviceChooserModel::DeviceChooserModel(KWDXLogic::IDeviceManager* devices, QObject* parent)
    : QAbstractTableModel(parent) {
    // The SDK's shared records give the names without a lookup per device;
    // the device manager says which of them the client has.
    std::vector<int64_t> listed;
    if (devices != nullptr) devices->GetAllDeviceId(listed);
    std::sort(listed.begin(), listed.end());
    const std::vector<Quelt::Sim::DeviceRecord> records = Quelt::Sim::DeviceRecords();
    m_devices.reserve(listed.size());
    // The names in one text, each ended by a zero, made in one conversion:
    // a text each would cost a big site an allocation per device. A name is
    // taken up to a zero it may hold, which would end it here anyway.
    std::string names;
    auto id = listed.cbegin();
    for (const Quelt::Sim::DeviceRecord& record : records) {
        id = std::lower_bound(id, listed.cend(), record->id);
        if (id == listed.cend()) break;
        if (*id != record->id) continue;
        m_devices.push_back({record->id, 0, 0, record->type});
        names.append(record->name).push_back('\0');
    }
    m_names = QString::fromUtf8(names.data(), static_cast<int>(names.size()));
    int start = 0;
    size_t device = 0;
    for (int i = 0; i < m_names.size() && device < m_devices.size(); ++i) {
        if (!m_names.at(i).isNull()) continue;
        m_devices[device].nameStart = start;
        m_devices[device].nameLength = i - start;
        ++device;
        start = i + 1;
    }
    m_shown.resize(m_devices.size());
    for (size_t i = 0; i < m_shown.size(); ++i) m_shown[i] = static_cast<int>(i);
    m_listening = Quelt::Sim::AddListener(this);
}

DeviceChooserModel::~DeviceChooserModel() {
    if (m_listening) Quelt::Sim::RemoveListener(this);
}

int DeviceChooserModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int DeviceChooserModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DeviceChooserModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return QVariant();
    const Device& device = m_devices[static_cast<size_t>(m_shown[static_cast<size_t>(index.row())])];
    if (role == DeviceIdRole) return static_cast<qint64>(device.id);
    if (role != Qt::DisplayRole) return QVariant();
    switch (index.column()) {
        case ColumnName:
            return Name(device).toString();
        case ColumnType:
            return DeviceTypeText(device.type);
        case ColumnPresence:
            return IsOnline(device.id) ? QSingleMainDlg::tr("Online") : QSingleMainDlg::tr("Offline");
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

void DeviceChooserModel::SetSearch(const QString& text) {
    const QString wanted = text.trimmed();
    beginResetModel();
    m_shown.clear();
    for (size_t i = 0; i < m_devices.size(); ++i)
        if (wanted.isEmpty() || Name(m_devices[i]).contains(wanted, Qt::CaseInsensitive))
            m_shown.push_back(static_cast<int>(i));
    endResetModel();
}

std::vector<int64_t> DeviceChooserModel::ShownIds() const {
    std::vector<int64_t> ids;
    ids.reserve(m_shown.size());
    for (int place : m_shown) ids.push_back(m_devices[static_cast<size_t>(place)].id);
    return ids;
}

int64_t DeviceChooserModel::IdAt(int row) const {
    if (row < 0 || row >= rowCount()) return 0;
    return m_devices[static_cast<size_t>(m_shown[static_cast<size_t>(row)])].id;
}

int DeviceChooserModel::RowOf(int64_t deviceId) const {
    const auto place = std::lower_bound(m_devices.cbegin(), m_devices.cend(), deviceId,
                                        [](const Device& d, int64_t id) { return d.id < id; });
    if (place == m_devices.cend() || place->id != deviceId) return -1;
    const int wanted = static_cast<int>(place - m_devices.cbegin());
    const auto row = std::lower_bound(m_shown.cbegin(), m_shown.cend(), wanted);
    return row != m_shown.cend() && *row == wanted ? static_cast<int>(row - m_shown.cbegin()) : -1;
}

std::vector<int> DeviceChooserModel::RowOfEachType() const {
    std::vector<int> rows;
    std::vector<int> types;
    for (size_t row = 0; row < m_shown.size(); ++row) {
        const int type = m_devices[static_cast<size_t>(m_shown[row])].type;
        if (std::find(types.begin(), types.end(), type) != types.end()) continue;
        types.push_back(type);
        rows.push_back(static_cast<int>(row));
    }
    return rows;
}

bool DeviceChooserModel::IsOnline(int64_t deviceId) {
    Quelt::Sim::DeviceEntry entry;
    return Quelt::Sim::GetDeviceEntry(deviceId, entry) && entry.online;
}

void DeviceChooserModel::OnDevicePresence(int64_t, bool) {
    // An outage tells tens of thousands of changes at once: the first posts
    // the one refresh, the others ride on it.
    if (m_changePosted.exchange(true)) return;
    QMetaObject::invokeMethod(this, &DeviceChooserModel::TakePresenceChanges, Qt::QueuedConnection);
}

void DeviceChooserModel::OnDeviceInfoChanged(int64_t) {}

void DeviceChooserModel::TakePresenceChanges() {
    m_changePosted = false;
    // The view asks again for the rows it shows only.
    if (!m_shown.empty())
        emit dataChanged(index(0, ColumnPresence), index(rowCount() - 1, ColumnPresence), {Qt::DisplayRole});
    emit PresenceChanged();
}

}  // namespace Hearth
