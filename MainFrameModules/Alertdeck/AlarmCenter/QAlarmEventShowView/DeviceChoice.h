// The device filter's choice: a set of (device id, channel) pairs, channel -1
// standing for a whole access controller (device types 13 and 29), 0 for any
// other whole device, else a ticked channel's number.
//
// A choice made in the filter's tree is held as the tree's ticks, one byte a
// node and a word a device, not as its pairs: a whole site ticked (hundreds
// of thousands of channels) is made in one pass over the nodes, as one
// channel is, handed on without a copy, and tested against an event at a
// probe or two. A choice is a value: copies share what they hold, which
// never changes. It reads the site of the tree it was made in, so it lives no
// longer than that tree. GUI thread only.
#pragma once

#include <QMetaType>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace KWDXLogic {
class IDeviceManager;
}
namespace KWDXModel {
class GroupTreeModel;
}

namespace Alertdeck {

class DeviceChoice {
public:
    DeviceChoice() = default;
    // The pairs as they are.
    DeviceChoice(const QSet<QPair<int64_t, int>>& pairs);  // NOLINT: a set of pairs is a choice
    DeviceChoice(std::initializer_list<QPair<int64_t, int>> pairs);

    // The ticked devices and channels of the tree's model as they are now;
    // a channel whose unit the device manager does not know counts for
    // nothing. What the last choice of the same tree read of the site is
    // read again only when the site changed.
    static DeviceChoice OfTree(const KWDXModel::GroupTreeModel& model,
                               KWDXLogic::IDeviceManager* deviceManager, const DeviceChoice& last);

    bool IsEmpty() const;
    // Whether the pair is chosen.
    bool Contains(int64_t deviceId, int channel) const;
    // Whether any pair of the device is chosen.
    bool HasDevice(int64_t deviceId) const;
    // Every pair: as many as the choice holds.
    QSet<QPair<int64_t, int>> Pairs() const;
    // "device name:channel name" of the pairs, in the tree's order (of a set
    // of pairs, in its own), until the names hold at least `chars`
    // characters; *more says whether pairs were left unnamed.
    QStringList Names(int chars, bool* more) const;

private:
    struct SiteIndex;
    struct Ticks;

    std::shared_ptr<const Ticks> m_ticks;
    QSet<QPair<int64_t, int>> m_pairs;
};

}  // namespace Alertdeck

Q_DECLARE_METATYPE(Alertdeck::DeviceChoice)
