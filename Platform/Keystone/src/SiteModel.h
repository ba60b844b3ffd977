#pragma once
// The site file, parsed into flat tables: a big site's devices and units
// are rows of a few tables, their texts held once in one arena, with no
// allocation of their own.

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Keystone/Sim.h"
#include "Keystone/Testing.h"

namespace Quelt {
namespace Sim {

// Makes the pages of [at, at + size) present at once: a page written the
// first time costs a fault of its own (dear on a virtual machine), a range
// of them made present in one call far less. The site's tables are filled
// page after page, so their next pages are made present ahead. Where the
// system cannot, the pages fault as they are written.
void MakePresent(void* at, size_t size);

// Rows of plain records, grown by realloc: a big table lies in pages of its
// own, which the system moves rather than copies as it grows. Its next
// pages are made present a window ahead of the rows written.
template <class T>
class FlatTable {
    static_assert(std::is_trivially_copyable<T>::value, "rows are moved as bytes");

public:
    FlatTable() = default;
    FlatTable(const FlatTable&) = delete;
    FlatTable& operator=(const FlatTable&) = delete;
    FlatTable(FlatTable&& other) noexcept { Swap(other); }
    FlatTable& operator=(FlatTable&& other) noexcept {
        FlatTable gone;
        gone.Swap(other);
        Swap(gone);
        return *this;
    }
    ~FlatTable() { std::free(m_rows); }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_rows; }
    const T* data() const { return m_rows; }
    T& operator[](size_t i) { return m_rows[i]; }
    const T& operator[](size_t i) const { return m_rows[i]; }
    T* begin() { return m_rows; }
    T* end() { return m_rows + m_size; }
    const T* begin() const { return m_rows; }
    const T* end() const { return m_rows + m_size; }
    T& back() { return m_rows[m_size - 1]; }

    T& Add() {
        if (m_size == m_capacity) Reserve(m_capacity < 64 ? 64 : m_capacity * 2);
        if ((m_size + 1) * sizeof(T) > m_present) Ahead();
        return *new (m_rows + m_size++) T();
    }
    void Truncate(size_t size) {
        if (size < m_size) m_size = size;
    }
    // To exactly the rows it holds.
    void Fit() {
        if (m_size < m_capacity) Reserve(m_size);
    }
    Span<const T> View() const { return Span<const T>(m_rows, m_size); }

private:
    static constexpr size_t kAhead = size_t(1) << 20;
    void Ahead() {
        const size_t end = std::min(m_capacity * sizeof(T), m_size * sizeof(T) + kAhead);
        if (end >= kAhead) MakePresent(reinterpret_cast<char*>(m_rows) + m_present, end - m_present);
        m_present = end;
    }
    void Reserve(size_t capacity) {
        if (capacity == 0) {
            std::free(m_rows);
            m_rows = nullptr;
            m_capacity = 0;
            return;
        }
        void* grown = std::realloc(m_rows, capacity * sizeof(T));
        // Out of memory: the end a std::vector's would come to as well.
        if (grown == nullptr) std::abort();
        m_rows = static_cast<T*>(grown);
        m_capacity = capacity;
        m_present = m_size * sizeof(T);
    }
    void Swap(FlatTable& other) {
        std::swap(m_rows, other.m_rows);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_present, other.m_present);
    }

    T* m_rows = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    size_t m_present = 0;  // the bytes made present so far
};

// The site's texts, each ended by a NUL, in chunks that never move: a text
// handed out lives as long as the arena.
class TextArena {
public:
    // The empty text is "" (no byte of the arena).
    const char* Add(std::string_view text);
    // The same text gives the same place: for the texts that many devices
    // share (their class, model, version, login).
    const char* Shared(std::string_view text);
    // A text as the file gave it: the callers of the rows read a text up
    // to its first NUL, a copy has it whole (a file may give a "\u0000").
    std::string Whole(const char* text) const;

private:
    static constexpr size_t kChunk = 1 << 20;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    char* m_next = nullptr;
    size_t m_left = 0;
    std::unordered_map<std::string_view, const char*> m_shared;
    std::unordered_map<const char*, size_t> m_withNul;  // the sizes of the texts holding a NUL
};

// What the site gives a device beyond its record: where its rows of the
// side tables are, and its state at the start.
struct DeviceSeed {
    uint32_t unitsFirst = 0;
    uint32_t unitsCount = 0;
    uint32_t subFirst = 0;
    uint32_t subCount = 0;
    uint32_t accountsFirst = 0;
    uint32_t accountsCount = 0;
    int32_t cardRecords = 0;              // seeded card records
    int32_t cardRecordSpacingSec = 2700;  // between two seeded card records
    int16_t logRows = 0;                  // seeded device-log rows
    // A device without a zone of its own has the one nearest the computer's.
    int8_t timeZone = -1;
    bool online = true;  // on the network at start
};

// A device's own account (the stored login is the first one unless the
// file gives a separate client login).
struct Account {
    const char* name = "";
    const char* password = "";
};

// The camera a unit names ("camera" of a door unit).
struct UnitCamera {
    int64_t unitId = 0;
    int64_t camera = 0;
};

// The site's tables: the devices by ascending id (with their seeds at the
// same places), their units by device, and the rare extras in side tables
// by id. Never changed once read.
struct SiteStore final : SiteTables {
    TextArena texts;
    FlatTable<DeviceInfo> deviceRows;
    FlatTable<DeviceSeed> seeds;
    FlatTable<UnitRow> unitRows;
    FlatTable<SubController> subControllerRows;
    FlatTable<Account> accounts;
    std::vector<UnitCamera> cameras;       // by unit id
    std::vector<DoorReaders> doorReaders;  // by door id
    // The devices' places in the file's order, and each place's in it
    // (both empty when the file gives the devices by id).
    std::vector<uint32_t> fileOrder;
    std::vector<uint32_t> filePlaces;
    // The units' places by ascending id, unless the devices' ranges of unit
    // ids ascend (a lookup then needs no index).
    std::vector<uint32_t> unitsById;

    // The place of the device, or -1.
    long FindDevice(int64_t deviceId) const;
    // The place of the unit, or -1.
    long FindUnit(int64_t unitId) const;
    // The camera a unit names, 0 for none.
    int64_t CameraOf(int64_t unitId) const;
    const DoorReaders* ReadersOf(int64_t doorId) const;
    Span<const Account> AccountsOf(size_t place) const {
        const DeviceSeed& s = seeds[place];
        return Span<const Account>(accounts.data() + s.accountsFirst, s.accountsCount);
    }
    // The place of the file's k-th device, and the file's place of a device.
    size_t PlaceInFile(size_t k) const { return fileOrder.empty() ? k : fileOrder[k]; }
    size_t FilePlaceOf(size_t place) const { return filePlaces.empty() ? place : filePlaces[place]; }
};

struct SiteModel {
    bool loaded = false;
    Testing::Timing timing;
    bool generatorEnabled = false;
    double meanIntervalSec = 30.0;
    uint32_t seed = 1;
    int loggedInUser = -1;
    std::vector<int> solutions;  // the solutions the home page offers
    std::vector<ClientUser> users;
    std::vector<Person> persons;
    std::shared_ptr<SiteStore> store = std::make_shared<SiteStore>();
};

// The site file to read: WDX_SIM_SITE, else Sim/Site.json below the current folder.
QString DefaultSitePath();
// Reads the file; a missing or malformed file gives a model with loaded false
// (and logs why). The values of a file read that it refuses (a number out of
// its field's range, a text too long, a device or unit with the id of one
// before it) are logged with the lines of the file they are on; the ids of
// the model's devices, and of their units, are unique.
SiteModel ReadSite(const QString& path);
// The zone code whose offset is nearest the computer's current UTC offset.
int NearestTimeZone();

}  // namespace Sim
}  // namespace Quelt
