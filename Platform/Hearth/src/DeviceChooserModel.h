#pragma once
// The simulated site's devices for the Simulation menu's device chooser: the
// client's devices by id with their names, types and presence, narrowed to
// those whose name holds a search text. The devices are read from the site
// the device trees share (KWDXModel::SiteTree), which follows their removal,
// presence, names and types; the model keeps only the rows it shows. Rows
// are read when the view asks for them: a site of tens of thousands of
// devices makes no item per device.

#include <QAbstractTableModel>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "KWDXLogic/KWDXLogic.h"

namespace KWDXModel {
class SiteTree;
}

namespace Hearth {

class DeviceChooserModel : public QAbstractTableModel, private KWDXLogic::IKWDXLogicObserver {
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

    // Brings the model to the site as the device manager has it now: the
    // devices it no longer lists leave, and a new site (one whose devices or
    // units changed, or another file) takes the old one's place. No event
    // tells of a new site, so the chooser asks when it comes into view,
    // before it acts on the devices it shows, and when the device list
    // changes under a new site version.
    void Follow();
    // Shows the devices whose name holds the text (any case); all for none.
    void SetSearch(const QString& text);
    // The devices of the site (removed ones left out), and those shown.
    int DeviceCount() const { return m_present; }
    std::vector<int64_t> ShownIds() const;
    // 0 for a row out of range; -1 for a device not shown.
    int64_t IdAt(int row) const;
    int RowOf(int64_t deviceId) const;
    // Whether the site, as last followed, holds the device.
    bool Holds(int64_t deviceId) const;
    // Whether the device manager lists the device now (its removal may not
    // have reached the site yet), and whether it can be reached now.
    bool IsListed(int64_t deviceId) const;
    bool IsOnline(int64_t deviceId) const;
    // A row of each type shown, the first: a site has few types, and their
    // texts are measured there.
    std::vector<int> RowOfEachType() const;

signals:
    // Devices' presence changed (once for a storm of changes told together).
    void PresenceChanged();
    // Devices were removed (the first removal since the rows last changed):
    // none of them is listed now, though their rows stay until the
    // removals told with it are taken together.
    void DevicesRemoved();
    // Devices were shown or left (a search, a removal, a rename).
    void ShownChanged();
    // The model now shows another site.
    void SiteChanged();

private:
    void Adopt(std::shared_ptr<KWDXModel::SiteTree> site);
    void FillShown();
    bool Matches(int node) const;
    int RowOfNode(int node) const;
    void OnNodeChanged(int node, const QVector<int>& roles);
    void OnNodesChanged(const std::vector<int>& nodes);
    void OnDeviceRemoved(int node);
    // The devices removed since the rows last changed leave them, in one
    // change of the rows and one ShownChanged; nothing when none was.
    void TakeRemovals();
    // Whether the device manager lists a device the site does not hold (one
    // added, or listed again).
    bool ListsOthers() const;
    // The rows of the removed devices gone, with every persistent index
    // moved to its device's new row (none for a removed device).
    void DropRemovedRows();
    // The device manager's observer, on "KWDXLogic": a device added or the
    // device list changed has the model look for a new site or device.
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override;
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override;
    void TakeListChange();

    KWDXLogic::IDeviceManager* m_devices;
    std::shared_ptr<KWDXModel::SiteTree> m_site;
    QString m_search;          // trimmed; empty for none
    std::vector<int> m_shown;  // the site's device nodes, ascending
    int m_present = 0;
    // The device manager's site version the site was taken at.
    uint64_t m_siteVersion = 0;
    // Removals the site told, their rows still shown, and whether their take
    // is posted.
    int m_removalsUntaken = 0;
    bool m_removalsPosted = false;
    bool m_observing = false;
    mutable std::atomic<bool> m_listChangePosted{false};
};

}  // namespace Hearth
