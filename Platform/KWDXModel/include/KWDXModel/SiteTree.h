#pragma once
// The site as the device trees show it: one group (node 0), its devices
// (nodes 1 … D, in the device manager's order) and the units of each device
// (the nodes after them, a device's units side by side in its own order).
// Every page builds a tree of the site, so the site is held once per device
// manager and shared by the trees made at any time while the site keeps its
// devices, names and units: it follows a device's removal, presence, name
// and type in place; a page's tree keeps apart only what is its own (its
// marks, its filter, the items it was asked for). The names stay UTF-8 in
// the device manager's table, and a search runs over one buffer of all
// names folded to one case, so that a key costs one pass over bytes rather
// than a comparison per name. GUI thread only: the device manager's events
// reach it through a queued call, those of one turn of the event loop
// together (a network outage reports thousands of devices at once), and it
// tells the trees what changed.

#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel/DeviceEventGatherer.h"
#include "KWDXModel/TreeNodes.h"
#include "KWDXModel_export.h"

namespace KWDXModel {

// The nodes a search found, a bit a node: a key over a site of millions of
// units writes an eighth of the memory a byte a node would, which a tree's
// first search touches for the first time (its pages faulted in as the key
// runs), and counts the hits among a device's units a word at a time.
class KWDXMODEL_EXPORT NodeHits {
public:
    // nodes nodes, none found.
    void Clear(int nodes) { m_words.assign((static_cast<size_t>(nodes) + 63) / 64, 0); }
    void Set(int node) { m_words[Word(node)] |= Bit(node); }
    bool Has(int node) const { return (m_words[Word(node)] & Bit(node)) != 0; }
    // How many of the nodes [begin, end) were found.
    int CountAmong(int begin, int end) const;
    // Frees the memory.
    void Release() { std::vector<uint64_t>().swap(m_words); }

private:
    static size_t Word(int node) { return static_cast<size_t>(node) / 64; }
    static uint64_t Bit(int node) { return uint64_t(1) << (static_cast<unsigned>(node) % 64); }

    std::vector<uint64_t> m_words;
};

class KWDXMODEL_EXPORT SiteTree : public QObject, public KWDXLogic::IKWDXLogicObserver {
    Q_OBJECT
public:
    static constexpr int kGroup = 0;

    // The site of the device manager's present devices: the one the trees
    // made before hold, while the device manager's site version stays (its
    // removed devices then marked removed at once); else a new one.
    static std::shared_ptr<SiteTree> Of(KWDXLogic::IDeviceManager* deviceManager);
    ~SiteTree() override;

    int NodeCount() const { return 1 + m_deviceCount + static_cast<int>(m_unitDevice.size()); }
    // The devices it was made with, removed ones included.
    int DeviceCount() const { return m_deviceCount; }
    bool IsDevice(int node) const { return node >= 1 && node <= m_deviceCount; }
    bool IsUnit(int node) const { return node > m_deviceCount && node < NodeCount(); }
    // NODE_GROUP, NODE_DEVICE or NODE_CHANNEL.
    int Type(int node) const;
    int64_t Id(int node) const;
    // A device's type, a unit's unit type; 0 for the group.
    int Kind(int node) const;
    // A door unit's door code by its device's type; 0 otherwise.
    int DoorCode(int node) const;
    // -1 for the group.
    int Parent(int node) const;
    // A node's children are the nodes [FirstChild, FirstChild + ChildCount).
    int FirstChild(int node) const;
    int ChildCount(int node) const;
    bool IsOnline(int device) const { return (m_deviceState[Slot(device)] & kOnline) != 0; }
    bool IsRemoved(int device) const { return (m_deviceState[Slot(device)] & kRemoved) != 0; }
    QString Name(int node) const;
    // The node of a device or unit id; -1 when there is none (or the
    // device was removed).
    int Find(int nodeType, int64_t id) const;

    // Marks the devices and units whose names hold the text in any case:
    // hits then holds every node, those whose name holds it found.
    void Match(const QString& text, NodeHits& hits) const;
    // The same over the devices' names alone (no unit found): a pass over
    // a twentieth of the names of a site of recorders.
    void MatchDevices(const QString& text, NodeHits& hits) const;
    // Whether the name of some device or unit, removed ones included,
    // starts with the text in any case: one look at each name's first
    // folded byte.
    bool AnyNameStartsWith(const QString& text) const;
    // A device's or unit's name folded as the searches fold it (FoldedText),
    // NUL-ended; null for a device named anew since the site was read.
    const char* FoldedName(int node) const;

    // The device manager's observer: its events move to the GUI thread.
    int ResponseEvent(const KWDXLogic::KWDXLogicEvent* event) const override;
    int NotifyEvent(const KWDXLogic::KWDXLogicEvent* event) const override;

signals:
    // A device's name, type or presence changed (the roles say which).
    void SignalNodeChanged(int node, const QVector<int>& roles);
    // The presence of the devices changed (ROLE_ONLINE, Qt::ForegroundRole),
    // told once for all whose reports were taken together (a run of the
    // events of one turn of the event loop).
    void SignalNodesChanged(const std::vector<int>& nodes, const QVector<int>& roles);
    // The device left the site; its node stays, marked removed.
    void SignalDeviceRemoved(int device);

private:
    static constexpr uint8_t kOnline = 1;
    static constexpr uint8_t kRemoved = 2;

    SiteTree(KWDXLogic::IDeviceManager* deviceManager, uint64_t version);
    void Build();
    void OnEvents(const DeviceEvent* first, const DeviceEvent* last);
    void Remove(int device);
    bool FollowRemovals();
    // Folds the names into the search buffer, on a thread of its own from
    // the site's building on (a big site's names are tens of megabytes, the
    // pages are built meanwhile): a search and a rename wait for it.
    void FoldNames();
    // Match over the nodes [first, end).
    void MatchNodes(const QString& text, int first, int end, NodeHits& hits) const;
    void WaitForNames() const;
    // A name as the table gives it.
    const char* TableName(int node) const;
    // The device node of an id, removed ones included; -1 for none.
    int FindDevice(int64_t id) const;
    // The place of a unit in the table, -1 for none.
    long FindUnit(int64_t id) const;
    KWDXLogic::Span<const KWDXLogic::UnitRow> UnitsOf(const KWDXLogic::DeviceUnits& device) const {
        return {m_table->units.data() + device.first, device.count};
    }
    // The devices' nodes by ascending id.
    template <class Visit>
    void ForEachDeviceById(Visit visit) const;
    size_t Slot(int device) const { return static_cast<size_t>(device - 1); }
    const KWDXLogic::UnitRow& Unit(int node) const {
        return m_table->units[static_cast<size_t>(node - m_deviceCount - 1)];
    }
    void OnDeviceInfo(int device);
    // A device's or unit's name as it stands, UTF-8.
    const char* NameUtf8(int node) const;

    KWDXLogic::IDeviceManager* m_pDeviceManager;
    const uint64_t m_version;
    std::shared_ptr<const KWDXLogic::UnitTable> m_table;
    // The events met on the device manager's thread, for the GUI thread.
    mutable DeviceEventGatherer m_events;
    int m_deviceCount = 0;
    // Per device: its type and state as they are now.
    std::vector<int32_t> m_deviceType;
    std::vector<uint8_t> m_deviceState;
    // Per unit: its device's node.
    std::vector<int32_t> m_unitDevice;
    // Names given to a device since the table was read (UTF-8).
    std::unordered_map<int, std::string> m_renamed;
    // The devices' and units' places by ascending id, where the table does
    // not give them so: a lookup searches the table itself where its devices
    // ascend, and where its devices' unit ids do (UnitRangesAscend).
    std::vector<int32_t> m_devicesById;
    std::vector<int32_t> m_unitsById;
    bool m_unitRangesAscend = false;
    // The names folded to one case, each ended by a NUL, in node order up to
    // m_foldedEnd (node n's from m_nameAt[n]), made to its size at once; a
    // name given later is appended after it (m_moved, by offset) and its old
    // place cleared.
    std::string m_folded;
    std::vector<uint32_t> m_nameAt;
    size_t m_foldedEnd = 0;
    std::vector<std::pair<uint32_t, int32_t>> m_moved;
    mutable std::thread m_folding;
};

// The text folded as the searches compare it: each character to its simple
// case fold, in UTF-8.
KWDXMODEL_EXPORT std::string FoldedText(const QString& text);

}  // namespace KWDXModel
