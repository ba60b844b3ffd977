// The device list of the device-log panel, the model of its hidden device
// combo box: the devices the device manager admits to the device log, in its
// order, each with its name (display role) and its id (user role, 64-bit).
// A site holds tens of thousands of devices and the panel is shown again at
// every switch to the device log, so the list holds the devices' ids alone,
// reads a name when it is asked for, and reads the devices again only after
// the device manager said that they changed. GUI thread only.
#pragma once

#include <QAbstractListModel>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace KWDXLogic {
class IDeviceManager;
}

class DevLogDeviceList : public QAbstractListModel {
    Q_OBJECT
public:
    explicit DevLogDeviceList(QObject* parent = nullptr);
    ~DevLogDeviceList() override;

    // The device manager's devices changed: the next Refresh reads them.
    void Invalidate() { m_bRead = false; }
    // Reads the admitted devices afresh (a reset of the model) when they
    // were not read since the last Invalidate or since another manager's.
    void Refresh(KWDXLogic::IDeviceManager* devices);
    // Appends a device that is not listed.
    void Append(int64_t deviceId);
    // The device's first row; -1 when it is not listed.
    int RowOf(int64_t deviceId) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // A search for an id in the user role (QComboBox::findData) finds its
    // row without reading every row.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith |
                                                                Qt::MatchWrap)) const override;

private:
    KWDXLogic::IDeviceManager* m_pDevices = nullptr;
    bool m_bRead = false;
    std::vector<int64_t> m_ids;
    // Whether the ids ascend; else their rows by id, made when first asked.
    bool m_bAscending = true;
    mutable std::unordered_map<int64_t, int> m_rows;
};
