#pragma once
// The simulated site's devices for the Simulation menu's device chooser: the
// client's devices by id with their names, types and presence, narrowed to
// those whose name holds a search text. Rows are read when the view asks for
// them: a site of tens of thousands of devices makes no item per device.

#include <QAbstractTableModel>
#include <QString>
#include <QStringRef>

#include <atomic>
#include <cstdint>
#include <vector>

#include "Keystone/Sim.h"

namespace KWDXLogic {
class IDeviceManager;
}

namespace Hearth {

class DeviceChooserModel : public QAbstractTableModel, private Quelt::Sim::ISiteListener {
    Q_OBJECT
public:
    enum Column { ColumnName, ColumnType, ColumnPresence, ColumnCount };
    static constexpr int DeviceIdRole = Qt::UserRole;

    DeviceChooserModel(KWDXLogic::IDeviceManager* devices, QObject* parent);
    ~DeviceChooserModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Shows the devices whose name holds the text (any case); all for none.
    void SetSearch(const QString& text);
    // Every device of the client, and those shown.
    int DeviceCount() const { return static_cast<int>(m_devices.size()); }
    std::vector<int64_t> ShownIds() const;
    // 0 for a row out of range; -1 for a device not shown.
    int64_t IdAt(int row) const;
    int RowOf(int64_t deviceId) const;
    // A row of each type shown, the first: a site has few types, and their
    // texts are measured there.
    std::vector<int> RowOfEachType() const;
    // Whether the device can be reached now, as the SDK has it.
    static bool IsOnline(int64_t deviceId);

signals:
    // A device's presence changed (on the model's thread, once for a storm
    // of changes told together).
    void PresenceChanged();

private:
    struct Device {
        int64_t id = 0;
        int nameStart = 0;  // in m_names
        int nameLength = 0;
        int type = 0;
    };
    QStringRef Name(const Device& device) const {
        return QStringRef(&m_names, device.nameStart, device.nameLength);
    }
    // On "QueltSdk".
    void OnDevicePresence(int64_t deviceId, bool online) override;
    void OnDeviceInfoChanged(int64_t deviceId) override;
    void TakePresenceChanges();

    std::vector<Device> m_devices;  // by ascending id
    QString m_names;
    std::vector<int> m_shown;  // places in m_devices, ascending
    bool m_listening = false;
    std::atomic<bool> m_changePosted{false};
};

}  // namespace Hearth
