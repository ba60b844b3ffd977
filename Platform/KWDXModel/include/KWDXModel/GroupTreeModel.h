#pragma once
// The device group tree: one root group (node type 1, id 0), its devices
// (node type 2) and their units (node type 3), built from the device manager.
// Item data roles: 1057 node id (qint64), 1058 node type, 1059 door code
// (13 or 29 for access-controller doors of those device types, 20 for a
// door-station door), 1060 unit type, 1061 online (devices), 1062 device type
// (devices). The items are GroupTreeItem nodes.
//
// The tree is built in one pass over the device manager's devices and units
// and takes its place in the model at once, so that a site of many thousand
// units builds in time linear in its units.
//
// The model lives on the GUI thread and follows the device manager's events
// 1020 (the device's node goes), 1042 (online role) and 1043 (texts again),
// which it moves to its own thread before touching any item. Drags carry
// the mime type "application/x-kwdx-node".

#include <QStandardItemModel>

#include <cstdint>
#include <utility>
#include <vector>

#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel_export.h"

namespace KWDXModel {

class GroupTreeItem;

constexpr int ROLE_NODE_ID = 1057;
constexpr int ROLE_NODE_TYPE = 1058;
constexpr int ROLE_DOOR_CODE = 1059;
constexpr int ROLE_UNIT_TYPE = 1060;
constexpr int ROLE_ONLINE = 1061;
constexpr int ROLE_DEVICE_TYPE = 1062;

constexpr int NODE_GROUP = 1;
constexpr int NODE_DEVICE = 2;
constexpr int NODE_CHANNEL = 3;
constexpr int NODE_EMAP = 4;

class KWDXMODEL_EXPORT GroupTreeModel : public QStandardItemModel, public KWDXLogic::IKWDXLogicObserver {
    Q_OBJECT
public:
    struct tagMimeData {
        int64_t id = 0;
        int nodeType = 0;
    };

    // mode and the flag select nothing in this system (every device shows).
    GroupTreeModel(KWDXLogic::IDeviceManager* deviceManager, int mode, QObject* parent = nullptr,
                   bool flag = false);
    ~GroupTreeModel() override;

    // The item of a node; null when there is none.
    QStandardItem* GetItem(int nodeType, int64_t id) const;
    // Reads a drag's payload; false when it is no node of this model.
    static bool ParserMimeData(QByteArray& data, tagMimeData& node);
    // Kept for the alarm pages; the model does not use it.
    void SetAlarmManager(void* alarmManager) { m_pAlarmManager = alarmManager; }

    // A node's tool tip is its name, whole where the tree's column cuts it.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override;
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override;

signals:
    void SignalDeviceRemoved(int64_t deviceId) const;
    void SignalDeviceStatus(int64_t deviceId, bool online) const;
    void SignalDeviceInfo(int64_t deviceId) const;

private slots:
    void OnDeviceRemoved(int64_t deviceId);
    void OnDeviceStatus(int64_t deviceId, bool online);
    void OnDeviceInfo(int64_t deviceId);

private:
    // Node id to item, sorted by id: a tree holds one for every unit.
    using Index = std::vector<std::pair<int64_t, QStandardItem*>>;

    void Build();
    void Forget(QStandardItem* device);
    static QStandardItem* Find(const Index& index, int64_t id);

    KWDXLogic::IDeviceManager* m_pDeviceManager;
    void* m_pAlarmManager = nullptr;
    QStandardItem* m_pRoot = nullptr;
    Index m_devices;
    Index m_channels;
};

}  // namespace KWDXModel
