#include "AlarmCenter/QAlarmEventShowView/DeviceChoice.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <vector>

#include "Groundwork/AlarmSchemeCommon.h"
#include "KWDXLogic/KWDXLogic.h"
#include "KWDXModel/GroupTreeModel.h"
#include "KWDXModel/SiteTree.h"

namespace Alertdeck {

using KWDXModel::SiteTree;

namespace {

// A node's byte: whether it counts in the choice, and of a device, whether
// its whole-device channel is -1.
constexpr uint8_t kChosen = 1;
constexpr uint8_t kWholeIsMinusOne = 2;
// A device's chosen channels: bit c + 1 for each channel c from -1 to 29,
// the last bit for any other.
constexpr int kMaskedChannels = 31;
constexpr uint32_t kOtherChannel = 1u << kMaskedChannels;
// The number of a unit the device manager does not know.
constexpr int32_t kNoUnit = INT32_MIN;

uint32_t ChannelBit(int channel) {
    return channel >= -1 && channel < kMaskedChannels - 1 ? 1u << (channel + 1) : kOtherChannel;
}

uint64_t Mixed(int64_t id) {
    uint64_t x = static_cast<uint64_t>(id);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

}  // namespace

// What a choice needs of its site besides the tree: each unit's number on
// its device (what a channel's pair holds, which the site's nodes do not
// tell), read from the device manager's table of units, and the devices'
// nodes by id in a table of their own, so that an event's device is found
// at a probe or two. Made once for a site (a unit keeps its number; new
// devices make a new site). The table is the one the site was made of, row
// for unit, unless the client lost a device since: then each unit's row is
// looked up once.
struct DeviceChoice::SiteIndex {
    const SiteTree* site = nullptr;
    std::shared_ptr<const KWDXLogic::UnitTable> table;
    // By unit node, -1 for none; empty while the rows are the site's units.
    std::vector<int32_t> rows;
    // Device nodes by id, -1 in a free slot.
    std::vector<int32_t> deviceSlots;
    // By unit node, the unit's channel bit as a shift, kNoBit for a unit the
    // device manager does not know: what a choice reads of every ticked
    // unit, a byte each where the table's rows are many times that.
    static constexpr uint8_t kNoBit = 0xff;
    std::vector<uint8_t> unitBits;

    int32_t Number(int unit) const {
        const size_t at = static_cast<size_t>(unit - site->DeviceCount() - 1);
        const int32_t row = rows.empty() ? static_cast<int32_t>(at) : rows[at];
        return table && row >= 0 ? table->units[static_cast<size_t>(row)].number : kNoUnit;
    }
    uint32_t UnitBit(int unit) const {
        const uint8_t shift = unitBits[static_cast<size_t>(unit - site->DeviceCount() - 1)];
        return shift == kNoBit ? 0 : 1u << shift;
    }
    int DeviceNode(int64_t id) const {
        const size_t last = deviceSlots.size() - 1;
        for (size_t slot = Mixed(id) & last;; slot = (slot + 1) & last)
            if (deviceSlots[slot] < 0 || site->Id(deviceSlots[slot]) == id) return deviceSlots[slot];
    }

    static std::shared_ptr<const SiteIndex> Of(const KWDXModel::GroupTreeModel& model,
                                               KWDXLogic::IDeviceManager* deviceManager);

private:
    void PlaceDevices(const KWDXModel::GroupTreeModel& model);
    bool RowsAreUnits() const;
    void FindRows(const KWDXModel::GroupTreeModel& model);
};

std::shared_ptr<const DeviceChoice::SiteIndex> DeviceChoice::SiteIndex::Of(
    const KWDXModel::GroupTreeModel& model, KWDXLogic::IDeviceManager* deviceManager) {
    auto index = std::make_shared<SiteIndex>();
    index->site = model.Site();
    index->PlaceDevices(model);
    index->table = deviceManager != nullptr ? deviceManager->GetUnitTable() : nullptr;
    if (index->table && !index->RowsAreUnits()) index->FindRows(model);
    const int first = index->site->DeviceCount() + 1;
    index->unitBits.resize(static_cast<size_t>(index->site->NodeCount() - first));
    for (size_t at = 0; at < index->unitBits.size(); ++at) {
        const int32_t number = index->Number(first + static_cast<int>(at));
        index->unitBits[at] =
            number == kNoUnit ? kNoBit : static_cast<uint8_t>(__builtin_ctz(ChannelBit(number)));
    }
    return index;
}

// At most two thirds of the deviceSlots taken.
void DeviceChoice::SiteIndex::PlaceDevices(const KWDXModel::GroupTreeModel& model) {
    size_t size = 2;
    while (2 * size < 3 * model.Devices().size()) size *= 2;
    deviceSlots.assign(size, -1);
    for (int device : model.Devices()) {
        size_t slot = Mixed(site->Id(device)) & (size - 1);
        while (deviceSlots[slot] >= 0) slot = (slot + 1) & (size - 1);
        deviceSlots[slot] = device;
    }
}

bool DeviceChoice::SiteIndex::RowsAreUnits() const {
    const KWDXLogic::Span<const KWDXLogic::UnitRow> units = table->units;
    const int first = site->DeviceCount() + 1;
    if (units.size() != static_cast<size_t>(site->NodeCount() - first)) return false;
    for (size_t row = 0; row < units.size(); ++row)
        if (units[row].id != site->Id(first + static_cast<int>(row))) return false;
    return true;
}

// The table lists the devices and units the site was made of, mostly in the
// site's own order: a device or unit found at its node's place is taken
// there, else it is looked up by its id.
void DeviceChoice::SiteIndex::FindRows(const KWDXModel::GroupTreeModel& model) {
    const std::vector<KWDXLogic::DeviceUnits>& devices = table->devices;
    const KWDXLogic::Span<const KWDXLogic::UnitRow> units = table->units;
    rows.assign(static_cast<size_t>(site->NodeCount() - site->DeviceCount() - 1), -1);
    QHash<int64_t, size_t> deviceById;
    for (int device : model.Devices()) {
        const int64_t id = site->Id(device);
        size_t slot = static_cast<size_t>(device - 1);
        if (slot >= devices.size() || devices[slot].deviceId != id) {
            if (deviceById.isEmpty())
                for (size_t d = 0; d < devices.size(); ++d) deviceById.insert(devices[d].deviceId, d);
            const auto found = deviceById.constFind(id);
            if (found == deviceById.cend()) continue;
            slot = *found;
        }
        const KWDXLogic::DeviceUnits& ofDevice = devices[slot];
        const size_t end = ofDevice.first + ofDevice.count;
        const int first = site->FirstChild(device);
        for (int k = 0; k < site->ChildCount(device); ++k) {
            const int64_t unitId = site->Id(first + k);
            size_t row = ofDevice.first + static_cast<size_t>(k);
            if (row >= end || units[row].id != unitId) {
                row = ofDevice.first;
                while (row < end && units[row].id != unitId) ++row;
                if (row == end) continue;
            }
            rows[static_cast<size_t>(first + k - site->DeviceCount() - 1)] = static_cast<int32_t>(row);
        }
    }
}

struct DeviceChoice::Ticks {
    // Null until something of the tree was chosen.
    std::shared_ptr<const SiteIndex> index;
    const SiteTree* site = nullptr;
    std::vector<uint8_t> nodes;
    // By device node.
    std::vector<uint32_t> channels;
    bool any = false;

    // Each chosen pair once, in the tree's order, while visit answers true. A
    // device's channels of different unit types share numbers, and a whole
    // device's pair may be a channel's too.
    template <typename Visit>
    void ForEachPair(const Visit& visit) const {
        std::vector<int> visited;
        for (int device = 1; device <= site->DeviceCount(); ++device) {
            if (channels[static_cast<size_t>(device)] == 0) continue;
            const uint8_t ticks = nodes[static_cast<size_t>(device)];
            const int64_t id = site->Id(device);
            visited.clear();
            const auto once = [&](int channel) {
                if (std::find(visited.begin(), visited.end(), channel) != visited.end()) return true;
                visited.push_back(channel);
                return visit(id, channel);
            };
            if ((ticks & kChosen) && !once((ticks & kWholeIsMinusOne) ? -1 : 0)) return;
            const int first = site->FirstChild(device);
            const int end = first + site->ChildCount(device);
            for (int unit = first; unit < end; ++unit)
                if ((nodes[static_cast<size_t>(unit)] & kChosen) && !once(index->Number(unit))) return;
        }
    }
};

DeviceChoice::DeviceChoice(const QSet<QPair<int64_t, int>>& pairs) : m_pairs(pairs) {}

DeviceChoice::DeviceChoice(std::initializer_list<QPair<int64_t, int>> pairs) : m_pairs(pairs) {}

// The tree's devices and their channels, as its own passes walk them: the
// devices a site removed are no longer the tree's. The ticks are read from
// the model's marks, which pass over a word of unticked nodes at a time.
DeviceChoice DeviceChoice::OfTree(const KWDXModel::GroupTreeModel& model,
                                  KWDXLogic::IDeviceManager* deviceManager, const DeviceChoice& last) {
    DeviceChoice choice;
    const SiteTree* site = model.Site();
    if (site == nullptr) return choice;
    auto ticks = std::make_shared<Ticks>();
    ticks->site = site;
    ticks->nodes.assign(static_cast<size_t>(site->NodeCount()), 0);
    ticks->channels.assign(static_cast<size_t>(site->DeviceCount()) + 1, 0);
    // Kept from choice to choice, chosen or not: made once for the site.
    if (last.m_ticks && last.m_ticks->index && last.m_ticks->index->site == site)
        ticks->index = last.m_ticks->index;
    const auto index = [&]() -> const SiteIndex& {
        if (!ticks->index) ticks->index = SiteIndex::Of(model, deviceManager);
        return *ticks->index;
    };
    std::vector<uint8_t> listed(static_cast<size_t>(site->DeviceCount()) + 1, 0);
    for (int device : model.Devices()) listed[static_cast<size_t>(device)] = 1;
    model.ForEachTicked([&](int node) {
        const bool unit = site->IsUnit(node);
        if (!unit && !site->IsDevice(node)) return;
        const int device = unit ? site->Parent(node) : node;
        if (!listed[static_cast<size_t>(device)]) return;
        uint32_t& channels = ticks->channels[static_cast<size_t>(device)];
        if (!unit) {
            const int type = site->Kind(device);
            const bool minusOne = type == 13 || type == 29;
            ticks->nodes[static_cast<size_t>(device)] |= kChosen | (minusOne ? kWholeIsMinusOne : 0);
            channels |= ChannelBit(minusOne ? -1 : 0);
            index();
        } else {
            const uint32_t bit = index().UnitBit(node);
            if (bit == 0) return;
            ticks->nodes[static_cast<size_t>(node)] |= kChosen;
            channels |= bit;
        }
        ticks->any = ticks->any || channels != 0;
    });
    choice.m_ticks = std::move(ticks);
    return choice;
}

bool DeviceChoice::IsEmpty() const { return m_ticks ? !m_ticks->any : m_pairs.isEmpty(); }

// The device's chosen channels answer at once; a number past their bits is
// looked for among its units.
bool DeviceChoice::Contains(int64_t deviceId, int channel) const {
    if (!m_ticks) return m_pairs.contains(qMakePair(deviceId, channel));
    const Ticks& t = *m_ticks;
    const int device = t.any ? t.index->DeviceNode(deviceId) : -1;
    if (device < 0) return false;
    const uint32_t channels = t.channels[static_cast<size_t>(device)];
    const uint32_t bit = ChannelBit(channel);
    if ((channels & bit) == 0) return false;
    if (bit != kOtherChannel) return true;
    const int first = t.site->FirstChild(device);
    const int end = first + t.site->ChildCount(device);
    for (int unit = first; unit < end; ++unit)
        if ((t.nodes[static_cast<size_t>(unit)] & kChosen) && t.index->Number(unit) == channel) return true;
    return false;
}

bool DeviceChoice::HasDevice(int64_t deviceId) const {
    if (!m_ticks) {
        for (const QPair<int64_t, int>& pair : m_pairs)
            if (pair.first == deviceId) return true;
        return false;
    }
    const int device = m_ticks->any ? m_ticks->index->DeviceNode(deviceId) : -1;
    return device >= 0 && m_ticks->channels[static_cast<size_t>(device)] != 0;
}

QSet<QPair<int64_t, int>> DeviceChoice::Pairs() const {
    if (!m_ticks) return m_pairs;
    QSet<QPair<int64_t, int>> pairs;
    m_ticks->ForEachPair([&](int64_t id, int channel) {
        pairs.insert(qMakePair(id, channel));
        return true;
    });
    return pairs;
}

// A device's name is looked up once for its chosen pairs that follow each
// other (in the tree's order, all of them).
QStringList DeviceChoice::Names(int chars, bool* more) const {
    QStringList names;
    int length = 0;
    bool left = false;
    AlarmSchemeCommon common;
    int64_t named = 0;
    QString device;
    const auto name = [&](int64_t id, int channel) {
        if (length >= chars) {
            left = true;
            return false;
        }
        if (device.isNull() || named != id) {
            named = id;
            device = QString::fromStdString(common.GetDeviceName(id)) + QLatin1Char(':');
        }
        names << device + QString::fromStdString(AlarmSchemeCommon::GetChannelName(id, channel, 1));
        length += names.last().size() + 1;
        return true;
    };
    if (m_ticks) {
        m_ticks->ForEachPair(name);
    } else {
        for (const QPair<int64_t, int>& pair : m_pairs)
            if (!name(pair.first, pair.second)) break;
    }
    if (more != nullptr) *more = left;
    return names;
}

}  // namespace Alertdeck
