#pragma once
// The rows of the site's tables that the SDK shares with the device manager
// and its callers: plain records, so that a caller that links neither may
// read them (the device manager hands the SDK's rows out as they are).

#include <cstddef>
#include <cstdint>

namespace Quelt {
namespace Sim {

// A view of consecutive rows that someone else keeps.
template <class T>
class Span {
public:
    Span() = default;
    Span(T* first, size_t count) : m_first(first), m_count(count) {}

    T* begin() const { return m_first; }
    T* end() const { return m_first + m_count; }
    T* data() const { return m_first; }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    T& operator[](size_t i) const { return m_first[i]; }
    T& front() const { return m_first[0]; }
    T& back() const { return m_first[m_count - 1]; }

private:
    T* m_first = nullptr;
    size_t m_count = 0;
};

// A unit: a channel, alarm input or output, door. The name is UTF-8, ended
// by a NUL, and lives as long as the table it came with.
struct UnitRow {
    int64_t id = 0;
    int64_t deviceId = 0;
    int32_t unitType = 0;  // 1 video, 3 alarm input, 4 alarm output, 6 door
    int32_t number = 0;    // from 0, per type
    const char* name = "";
};

// Lookups of units by id in a table whose devices' units lie side by side,
// the devices one after the other: where each device's unit ids all lie
// above those of the devices before it (as a site numbers its devices'
// units), a unit is found by a search of the devices by the ranges of their
// ids, then of the one device's units, without an index of the units.
// unitsOf(device) gives a device's units.
template <class Devices, class UnitsOf>
bool UnitRangesAscend(const Devices& devices, UnitsOf unitsOf) {
    bool any = false;
    int64_t greatest = 0;
    for (const auto& device : devices) {
        for (const UnitRow& u : unitsOf(device))
            if (any && u.id <= greatest) return false;
        for (const UnitRow& u : unitsOf(device)) {
            greatest = any && greatest > u.id ? greatest : u.id;
            any = true;
        }
    }
    return true;
}

// The unit with the id, or null, in a table whose ranges ascend.
template <class Devices, class UnitsOf>
const UnitRow* FindUnitByRanges(const Devices& devices, UnitsOf unitsOf, int64_t id) {
    size_t lo = 0;
    size_t hi = devices.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        size_t probe = mid;  // the first device from mid on that has units
        while (probe < hi && unitsOf(devices[probe]).empty()) ++probe;
        if (probe == hi) {
            hi = mid;
            continue;
        }
        const Span<const UnitRow> units = unitsOf(devices[probe]);
        int64_t least = units[0].id;
        int64_t greatest = units[0].id;
        for (const UnitRow& u : units) {
            least = u.id < least ? u.id : least;
            greatest = u.id > greatest ? u.id : greatest;
        }
        if (id < least) {
            hi = mid;
        } else if (id > greatest) {
            lo = probe + 1;
        } else {
            for (const UnitRow& u : units)
                if (u.id == id) return &u;
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace Sim
}  // namespace Quelt
