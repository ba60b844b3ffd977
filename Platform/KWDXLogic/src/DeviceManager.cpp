/*
 * Gives the client its view of the SDK's site: device lookups, unit tables, a saved XML list and
 * the events that tell observers of changes. Lookups ask the SDK and leave out the devices in the
 * manager's own removed set, so a removal does not alter the SDK's data. Reports from the SDK are
 * queued by Post and passed on in batches by Deliver, on the manager's thread, which also runs the
 * tasks of PostLogicTask. The first lookup or AddObserver registers the manager with the SDK.
 * Separate mutexes cover the removals, the cached table and the event queue.
 */
#include <QFile>
#include <QString>
#include <QXmlStreamWriter>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>

#include "KWDXLogic/KWDXLogic.h"
#include "KWDXLogic/Testing.h"
#include "Keystone/Sim.h"
#include "LogicThread.h"
#include "StoredFile/StoredFile.h"
#include "Keystone/Testing.h"
#include "kbl/DListenerSet.h"
#include "kbl/DPrintLog.h"
#include "kbl/DTaskThread.h"

namespace KWDXLogic {

IChannel::~IChannel() = default;
IDevice::~IDevice() = default;
IDeviceIPC::~IDeviceIPC() = default;
IDeviceGatepost::~IDeviceGatepost() = default;
IDeviceManager::~IDeviceManager() = default;

namespace {

// A table that keeps the names it points at, and its own rows.
struct NodeTable final : UnitTable {
    // The names in rows point into these nodes, so the vector must not be resized or reordered
    // once the rows are built.
    std::vector<tagOrgNode> nodes;
    // A deque leaves its earlier strings in place when one is added at the end. In a growing
    // vector short strings would move, and the name pointers in devices would dangle.
    std::deque<std::string> deviceNames;
    std::vector<UnitRow> rows;
};

}  // namespace

// Merges two lists sorted by device id in one pass. With ids 5 and 9 and nodes of devices 3, 5, 5
// and 9, the node of 3 is skipped, device 5 gets first 0 and count 2, and device 9 gets first 2
// and count 1. A device without nodes is still listed, with count 0.
std::shared_ptr<const UnitTable> IDeviceManager::GetUnitTable() {
    auto table = std::make_shared<NodeTable>();
    std::vector<int64_t> ids;
    GetAllDeviceId(ids);
    std::sort(ids.begin(), ids.end());
    GetAllNodeInfo(table->nodes);
    // Stable, so that the units of one device keep the order GetAllNodeInfo gave them.
    std::stable_sort(table->nodes.begin(), table->nodes.end(),
                     [](const tagOrgNode& a, const tagOrgNode& b) { return a.nDeviceId < b.nDeviceId; });
    auto node = table->nodes.begin();
    for (int64_t id : ids) {
        while (node != table->nodes.end() && node->nDeviceId < id) ++node;
        DeviceUnits device;
        device.deviceId = id;
        // The device may have gone since the ids were read; it then keeps its entry, with the
        // default name and type.
        if (IDevice* listed = GetDevice(id)) {
            // The name is copied because it need not outlive the Release below.
            table->deviceNames.emplace_back(listed->GetName());
            device.name = table->deviceNames.back().c_str();
            device.type = listed->GetType();
            listed->Release();
        }
        device.first = table->rows.size();
        for (; node != table->nodes.end() && node->nDeviceId == id; ++node)
            table->rows.push_back({node->nId, node->nDeviceId, node->nUnitType, node->nNumber, node->szName});
        device.count = table->rows.size() - device.first;
        table->devices.push_back(device);
    }
    // Set only now: the rows may have moved in memory each time the vector grew.
    table->units = Span<const UnitRow>(table->rows.data(), table->rows.size());
    return table;
}

// Every call gives a new number, so a caller that compares versions takes the site as changed each
// time. A manager that can tell whether it changed overrides this.
uint64_t IDeviceManager::GetSiteVersion() {
    static std::atomic<uint64_t> next{0};
    return ++next;
}

namespace {

class Channel final : public IChannel {
public:
    Channel(const char* name, bool available) : m_name(name), m_available(available) {}
    ~Channel() override = default;
    const char* GetName() const override { return m_name; }
    bool IsAvailable() const override { return m_available; }

private:
    const char* m_name;  // in the device's record, which the snapshot holds
    bool m_available;
};

int CountUnits(const Quelt::Sim::DeviceInfo& device, int unitType) {
    return static_cast<int>(std::count_if(device.units.begin(), device.units.end(),
                                          [unitType](const UnitRow& u) { return u.unitType == unitType; }));
}

// A snapshot of a device taken at lookup: it shares the SDK's record of the
// device, which a later change replaces rather than alters, and its
// presence as it was then.
class Device : public IDevice {
public:
    explicit Device(const Quelt::Sim::DeviceEntry& entry) : m_device(entry.info), m_online(entry.online) {}
    int GetType() const override { return m_device->type; }
    const char* GetName() const override { return m_device->name; }
    const char* GetIP() const override { return m_device->ip; }
    int GetPort() const override { return m_device->port; }
    const char* GetLoginUser() const override { return m_device->loginUser; }
    const char* GetLoginPassword() const override { return m_device->loginPassword; }
    const char* GetSoftwareVersion() const override { return m_device->version; }
    const char* GetSerialNumber() const override { return m_device->serial; }
    const char* GetModelText() const override { return m_device->model; }
    int GetGeneration() const override { return m_device->generation; }
    int64_t GetSDKKey() const override { return m_device->id; }
    bool IsOnline() const override { return m_online; }
    int GetChannelCount(int unitType) const override { return CountUnits(*m_device, unitType); }
    // The channel objects are made on the first call only: most lookups
    // never ask for one.
    IChannel* GetChannel(int unitType, int number) override {
        const Span<const UnitRow> units = m_device->units;
        for (size_t i = 0; i < units.size(); ++i) {
            if (units[i].unitType != unitType || units[i].number != number) continue;
            std::lock_guard<std::mutex> lock(m_channelsMutex);
            // Filled in the order of units, so index i means the same unit in both lists. The
            // vector is filled once and never grows afterwards, which keeps the returned pointers
            // good until the device is released.
            if (m_channels.empty()) {
                m_channels.reserve(units.size());
                for (const UnitRow& u : units) m_channels.emplace_back(u.name, m_online);
            }
            return &m_channels[i];
        }
        return nullptr;
    }
    bool IsAvailable() const override { return m_online; }
    bool IsSupportMultiPlay() const override { return m_device->streams > 1; }
    int Prepare() override { return 0; }
    int GetStreamCount(int) const override { return m_device->streams; }
    // Ends the object that NewDevice made, and its channels with it, so no pointer got from
    // GetChannel or GetName may be used through it afterwards.
    void Release() override { delete this; }

protected:
    ~Device() override = default;
    const Quelt::Sim::DeviceRecord m_device;

private:
    const bool m_online;
    // Made once, whichever thread asks first (a plain lock: a once flag
    // wakes its waiters through the kernel each time, and a filter of ten
    // thousand cameras asks ten thousand devices).
    std::mutex m_channelsMutex;
    std::vector<Channel> m_channels;
};

class CameraDevice final : public Device, public IDeviceIPC {
public:
    using Device::Device;
    int GetStreamCount() const override { return m_device->streams; }
    // Held at zero or above: 3 streams give 2 extra ones, and a record with 0 streams gives 0, not
    // -1.
    int GetExtraStreamCount() const override { return std::max(0, m_device->streams - 1); }

private:
    ~CameraDevice() override = default;
};

class DoorStationDevice final : public Device, public IDeviceGatepost {
public:
    using Device::Device;
    int GetSubKind() const override { return m_device->subKind; }

private:
    ~DoorStationDevice() override = default;
};

// The type picks the class, and with it the extra interface the object has. A device of type 10
// without doorStationView becomes a plain Device and so has no IDeviceGatepost.
IDevice* NewDevice(const Quelt::Sim::DeviceEntry& entry) {
    const Quelt::Sim::DeviceInfo& d = *entry.info;
    if (d.type == 1 || d.type == 2) return new CameraDevice(entry);
    if (d.type == 10 && d.doorStationView) return new DoorStationDevice(entry);
    return new Device(entry);
}

// Fills a fresh record (its name is all zeros).
void FillNode(const UnitRow& u, tagOrgNode& node) {
    node.nId = u.id;
    node.nDeviceId = u.deviceId;
    node.nNumber = u.number;
    // Copies no ending zero and relies on the one already in the record. At most size minus one
    // bytes are taken, so a longer name is cut and the last byte stays zero.
    std::memcpy(node.szName, u.name, strnlen(u.name, sizeof(node.szName) - 1));
    node.nUnitType = u.unitType;
    node.nDoorIndex = u.unitType == 6 ? u.number : 0;
    node.bValid = 1;
}

// A table over the SDK's site: it keeps the SDK's tables its rows and
// names are in, and the rows of its own when it leaves devices out.
struct SiteUnitTable final : UnitTable {
    std::shared_ptr<const Quelt::Sim::SiteTables> site;
    std::vector<UnitRow> rows;
    uint64_t removals = 0;  // the manager's count of removals it was made after
};

class DeviceManager final : public IDeviceManager, public Quelt::Sim::ISiteListener {
public:
    DeviceManager() {
        // The SDK's site goes first, so that it outlives this manager.
        Quelt::Sim::IsLoaded();
    }
    ~DeviceManager() override {
        // Unregistering comes before the stop, so that reports do not go on being queued for a
        // stopped thread.
        if (m_bListening) Quelt::Sim::RemoveListener(this);
        Stop();
    }

    int AddObserver(IKWDXLogicObserver* observer) override {
        // Listening starts here too, so an observer gets the SDK's reports even if nobody has
        // looked up a device yet.
        EnsureStarted();
        return observer && m_observers.Add(observer) ? 0 : -1;
    }
    int RemoveObserver(IKWDXLogicObserver* observer) override {
        return m_observers.Remove(observer) ? 0 : -1;
    }

    // Gives a new object on each call, which the caller must Release, or null for a device that is
    // removed or unknown to the SDK.
    IDevice* GetDevice(int64_t deviceId) override {
        Quelt::Sim::DeviceEntry d;
        if (!Find(deviceId, d)) return nullptr;
        return NewDevice(d);
    }
    int GetDeviceType(int64_t deviceId) override {
        Quelt::Sim::DeviceEntry d;
        return Find(deviceId, d) ? d.info->type : 0;
    }
    bool IsDeviceOnline(int64_t deviceId) override {
        Quelt::Sim::DeviceEntry d;
        return Find(deviceId, d) && d.online;
    }
    bool IsDeviceValid(int64_t deviceId) override {
        {
            // The lock ends with this block because Find takes m_mutex again; std::mutex is not
            // recursive, and holding it across the call would deadlock.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_failingTest.count(deviceId)) return false;
        }
        Quelt::Sim::DeviceEntry d;
        return Find(deviceId, d);
    }
    std::string GetDeviceClass(int64_t deviceId) override {
        Quelt::Sim::DeviceEntry d;
        return Find(deviceId, d) ? d.info->classText : std::string();
    }
    int GetAllDeviceId(std::vector<int64_t>& ids) override {
        EnsureStarted();
        // The SDK is asked before m_mutex is taken; only the filtering needs the lock.
        ids = Quelt::Sim::DeviceIds();
        std::lock_guard<std::mutex> lock(m_mutex);
        ids.erase(
            std::remove_if(ids.begin(), ids.end(), [this](int64_t id) { return m_removed.count(id) > 0; }),
            ids.end());
        return 0;
    }
    int GetOrgDevice(int64_t deviceId, tagOrgDevice& org) override {
        Quelt::Sim::DeviceEntry entry;
        // On failure the caller's record is left as it was.
        if (!Find(deviceId, entry)) return -1;
        const Quelt::Sim::DeviceInfo& d = *entry.info;
        org.nDeviceId = d.id;
        org.strName = d.name;
        org.strIp = d.ip;
        org.nPort = d.port;
        org.strUser = d.loginUser;
        org.strPassword = d.loginPassword;
        org.nAccessMode = 0;
        org.setChannelIds.clear();
        for (const UnitRow& u : d.units) org.setChannelIds.insert(org.setChannelIds.end(), u.id);
        org.bFlag = true;
        return 0;
    }
    int GetNodeInfo(int64_t unitId, tagOrgNode& node) override {
        EnsureStarted();
        Quelt::Sim::Unit unit;
        if (!Quelt::Sim::GetUnit(unitId, unit) || IsRemoved(unit.deviceId)) return -1;
        // FillNode needs a zeroed name. Without this reset, "Door" written over an earlier
        // "Entrance" would read "Doorance".
        node = tagOrgNode();
        FillNode(UnitRow{unit.id, unit.deviceId, unit.type, unit.number, unit.name.c_str()}, node);
        return 0;
    }
    int GetChannelIds(int64_t deviceId, std::vector<int64_t>& ids) override {
        ids.clear();
        Quelt::Sim::DeviceEntry d;
        if (!Find(deviceId, d)) return -1;
        ids.reserve(d.info->units.size());
        for (const UnitRow& u : d.info->units) ids.push_back(u.id);
        return 0;
    }
    int GetAllNodeInfo(std::vector<tagOrgNode>& nodes) override {
        nodes.clear();
        const std::vector<Quelt::Sim::DeviceRecord> devices = Listed();
        // The records are large (a 256-byte name each): sized once, not
        // grown and copied unit by unit.
        size_t count = 0;
        for (const Quelt::Sim::DeviceRecord& d : devices) count += d->units.size();
        nodes.reserve(count);
        for (const Quelt::Sim::DeviceRecord& d : devices)
            for (const UnitRow& u : d->units) {
                nodes.emplace_back();
                FillNode(u, nodes.back());
            }
        return 0;
    }
    // The table lasts while someone holds it, the SDK's site stays and no
    // device is removed: asking costs a look at two numbers. While no
    // device is removed its units are the SDK's own rows.
    std::shared_ptr<const UnitTable> GetUnitTable() override {
        EnsureStarted();
        // Taken before m_tableMutex. The pointer also serves as the site's identity: a held table
        // is current only if it was made from this very object.
        std::shared_ptr<const Quelt::Sim::SiteTables> site = Quelt::Sim::Tables();
        uint64_t removals = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            removals = m_removals;
        }
        std::lock_guard<std::mutex> lock(m_tableMutex);
        // The cache is a weak pointer, so a table that nobody holds can be freed along with its
        // site. The lock is kept while a new table is built: callers arriving meanwhile wait and
        // then share the result.
        if (std::shared_ptr<const SiteUnitTable> held = m_table.lock())
            if (held->site == site && held->removals == removals) return held;
        // Only a new table reads the removed devices (m_tableMutex is never
        // taken under m_mutex).
        std::set<int64_t> removed;
        {
            // The set and the count are read together. A count newer than the set would let a
            // table that still lists a removed device pass as current.
            std::lock_guard<std::mutex> lock(m_mutex);
            removed = m_removed;
            removals = m_removals;
        }
        auto table = std::make_shared<SiteUnitTable>();
        table->removals = removals;
        // The min keeps the unsigned subtraction from wrapping: with 3 devices and 5 removed ids
        // it reserves 0.
        table->devices.reserve(site->devices.size() - std::min(site->devices.size(), removed.size()));
        size_t first = 0;
        for (const Quelt::Sim::DeviceInfo& d : site->devices) {
            if (removed.count(d.id) > 0) continue;
            // Here first is the position in the table's own units, counted over the kept devices
            // only. It equals the SDK's position as long as no unit has been left out.
            table->devices.push_back({d.id, first, d.units.size(), d.name, d.type});
            first += d.units.size();
        }
        // True when no unit was left out, which is also the case if the removed devices had none.
        // With devices of 3, 2 and 4 units and the middle one removed, first ends at 7 rather than
        // 9, and the kept rows are copied.
        if (first == site->units.size()) {
            table->units = site->units;
        } else {
            table->rows.reserve(first);
            // Must walk the devices in the same order and with the same filter as the loop above,
            // as the offsets stored there count on it.
            for (const Quelt::Sim::DeviceInfo& d : site->devices)
                if (removed.count(d.id) == 0)
                    table->rows.insert(table->rows.end(), d.units.begin(), d.units.end());
            table->units = Span<const UnitRow>(table->rows.data(), table->rows.size());
        }
        // The table now keeps the site alive, and with it the names and rows it points at.
        table->site = std::move(site);
        m_table = table;
        return table;
    }
    // The SDK's site's generation: a removal changes what the trees list,
    // not the site they show.
    uint64_t GetSiteVersion() override {
        EnsureStarted();
        const uint64_t generation = Quelt::Sim::SiteGeneration();
        std::lock_guard<std::mutex> lock(m_tableMutex);
        // The stored generation starts at 0 and the version at 1, so a first call that finds
        // generation 4 gives 2, and further calls give 2 until something changes. Reset adds one
        // of its own, so a load can raise the version by two: compare versions for equality, not
        // by distance.
        if (generation != m_siteGeneration) ++m_siteVersion;
        m_siteGeneration = generation;
        return m_siteVersion;
    }
    int GetChannelCount(int64_t deviceId, int unitType) override {
        Quelt::Sim::DeviceEntry d;
        return Find(deviceId, d) ? CountUnits(*d.info, unitType) : 0;
    }
    // Gives 2 only for an online device that has a unit of type 1 with this number. Offline,
    // removed and unknown devices, and numbers without such a unit, all give 1.
    int GetChannelState(int64_t deviceId, int channel) override {
        Quelt::Sim::DeviceEntry d;
        if (!Find(deviceId, d) || !d.online) return 1;
        for (const UnitRow& u : d.info->units)
            if (u.unitType == 1 && u.number == channel) return 2;
        return 1;
    }
    int GetOrgEmap(int64_t, tagOrgEmap&) override { return -1; }
    int OperateDeviceAlarm(int64_t deviceId, int channel, int operation, int value, bool clear) override {
        if (!IsDeviceValid(deviceId)) return -1;
        return Quelt::Sim::OperateDeviceAlarm(deviceId, channel, operation, value, clear);
    }
    int SaveDeviceInfo(const char* path) override { return Save(path, EVENT_SAVE_DEVICE_INFO); }
    int SavePlatConfigDeviceInfo(const char* path) override { return Save(path, EVENT_SAVE_PLAT_CONFIG); }
    // Adds nothing and looks at none of its arguments: each request is answered from the manager's
    // thread with result -1. The number it returns comes from the same counter as those of Save.
    int AddDevice(int, const char*, const char*, int, const char*, const char*, int, int, const char*,
                  const std::set<int64_t>&) override {
        const int requestId = ++m_nextRequestId;
        m_thread.Post([this, requestId] {
            KWDXLogicEvent event;
            event.eventId = EVENT_DEVICE_ADDED;
            event.requestId = requestId;
            event.result = -1;
            m_observers.ForEach([&](IKWDXLogicObserver* const& o) { o->ResponseEvent(&event); });
        });
        return requestId;
    }
    int LoginDevice(int64_t) override { return -1; }
    int ModifyDeviceLogin(int64_t deviceId, const char* user, const char* password) override {
        // Null texts are refused before the SDK is called. Device objects handed out earlier go on
        // showing the login from their own snapshot.
        if (user == nullptr || password == nullptr || !IsDeviceValid(deviceId)) return -1;
        return Quelt::Sim::SetDeviceLogin(deviceId, user, password) ? 0 : -1;
    }

    // Quelt::Sim::ISiteListener, on "QueltSdk": re-posted to "KWDXLogic".
    void OnDevicePresence(int64_t deviceId, bool online) override {
        // The filter applies when the report comes in, not at delivery: a report queued before a
        // removal still goes out, ahead of the removal's events.
        if (!IsDeviceValid(deviceId)) return;
        KWDXLogicEvent event;
        event.eventId = EVENT_DEVICE_STATUS;
        event.deviceId = deviceId;
        event.online = online ? 1 : 0;
        Post(event, false);
    }
    // An outage's devices go out as one delivery that holds their ids: a
    // delivery per device would cost the storm a buffer of a whole event per
    // device, memory first touched on every outage.
    void OnDevicesPresence(const std::vector<int64_t>& deviceIds, bool online) override {
        auto devices = std::make_unique<std::vector<int64_t>>();
        devices->reserve(deviceIds.size());
        for (int64_t deviceId : deviceIds)
            if (IsDeviceValid(deviceId)) devices->push_back(deviceId);
        if (devices->empty()) return;
        KWDXLogicEvent event;
        event.eventId = EVENT_DEVICE_STATUS;
        // No deviceId is set here; Deliver fills it in for each device of the list.
        event.online = online ? 1 : 0;
        Post(event, false, std::move(devices));
    }
    void OnDeviceInfoChanged(int64_t deviceId) override {
        if (!IsDeviceValid(deviceId)) return;
        KWDXLogicEvent event;
        event.eventId = EVENT_DEVICE_INFO_UPDATED;
        event.deviceId = deviceId;
        event.online = IsDeviceOnline(deviceId) ? 1 : 0;
        Post(event, false);
    }

    // The events not yet delivered are dropped with the thread.
    void Stop() {
        m_thread.Stop();
        // The queue has to be emptied along with the thread's tasks. Post asks for a Deliver only
        // when it finds the queue empty, so events left here without their task would block all
        // later ones.
        std::lock_guard<std::mutex> lock(m_deliveryMutex);
        m_deliveries.clear();
    }
    void PostTask(std::function<void()> task) { m_thread.Post(std::move(task)); }

    bool Remove(int64_t deviceId) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A device already removed gives false, and its events are not sent a second time.
            if (!m_removed.insert(deviceId).second) return false;
            // Makes GetUnitTable treat the table it holds as out of date on the next call.
            ++m_removals;
        }
        KWDXLogicEvent removed;
        removed.eventId = EVENT_DEVICE_REMOVED;
        removed.deviceId = deviceId;
        // Sent once m_mutex is released. Both events pass through the one queue as responses, so
        // each observer hears of the removal before the list change.
        Post(removed, true);
        KWDXLogicEvent changed;
        changed.eventId = EVENT_DEVICE_LIST_CHANGED;
        changed.deviceId = deviceId;
        Post(changed, true);
        return true;
    }
    // A new site, its devices all listed again: the trees of the old one go.
    void Reset() {
        // Stopping first drops the old site's undelivered events, so they are not taken for news
        // of the new one.
        Stop();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_removed.clear();
            // The count goes up even though the set is emptied. Put back to 0, it could match a
            // table made before the removals.
            ++m_removals;
            m_failingTest.clear();
        }
        std::lock_guard<std::mutex> lock(m_tableMutex);
        ++m_siteVersion;
    }
    void SetDeviceTest(int64_t deviceId, bool passes) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (passes)
            m_failingTest.erase(deviceId);
        else
            m_failingTest.insert(deviceId);
    }

private:
    // Registers with the SDK once. The flag is tested and set under the lock, so two threads
    // making the first call do not both register.
    void EnsureStarted() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bListening) return;
        m_bListening = true;
        Quelt::Sim::AddListener(this);
    }

    bool IsRemoved(int64_t deviceId) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_removed.count(deviceId) > 0;
    }

    // The SDK's lock is never taken under the manager's own.
    bool Find(int64_t deviceId, Quelt::Sim::DeviceEntry& d) {
        EnsureStarted();
        return !IsRemoved(deviceId) && Quelt::Sim::GetDeviceEntry(deviceId, d);
    }

    // Returns the records themselves, in the SDK's order, so a caller can go through names and
    // units without asking again for each device.
    std::vector<Quelt::Sim::DeviceRecord> Listed() {
        EnsureStarted();
        std::vector<Quelt::Sim::DeviceRecord> devices = Quelt::Sim::DeviceRecords();
        std::lock_guard<std::mutex> lock(m_mutex);
        devices.erase(
            std::remove_if(devices.begin(), devices.end(),
                           [this](const Quelt::Sim::DeviceRecord& d) { return m_removed.count(d->id) > 0; }),
            devices.end());
        return devices;
    }

    // An event, or with devices one such event per device (its deviceId
    // each of theirs), in their order.
    struct Delivery {
        KWDXLogicEvent event;
        bool response;
        std::unique_ptr<std::vector<int64_t>> devices;
    };

    // The events met while the thread is busy go out together: a storm of
    // thousands of devices' reports (an outage) costs a task and a round of
    // the observers per batch, not per device. Each observer still hears
    // every event, in the order they happened.
    void Post(const KWDXLogicEvent& event, bool response,
              std::unique_ptr<std::vector<int64_t>> devices = nullptr) {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(m_deliveryMutex);
            // A queue that is not empty already has a Deliver on its way, so only the event that
            // finds it empty posts one. Three events posted before the thread gets to them cost
            // one task.
            first = m_deliveries.empty();
            m_deliveries.push_back({event, response, std::move(devices)});
        }
        if (first) m_thread.Post([this] { Deliver(); });
    }

    void Deliver() {
        std::vector<Delivery> batch;
        {
            std::lock_guard<std::mutex> lock(m_deliveryMutex);
            // The swap empties the queue, so an event posted from here on, even by an observer in
            // the loop below, asks for a new Deliver. It also lets the observers run without the
            // lock.
            batch.swap(m_deliveries);
        }
        m_observers.ForEach([&](IKWDXLogicObserver* const& o) {
            // One observer gets the whole batch before the next gets its first event, so the order
            // holds for each observer but not between them.
            for (const Delivery& d : batch) {
                if (d.devices) {
                    // A copy, since the batch is shared by all observers while deviceId is
                    // rewritten for every device.
                    KWDXLogicEvent event = d.event;
                    for (int64_t deviceId : *d.devices) {
                        event.deviceId = deviceId;
                        o->NotifyEvent(&event);
                    }
                } else if (d.response) {
                    o->ResponseEvent(&d.event);
                } else {
                    o->NotifyEvent(&d.event);
                }
            }
        });
    }

    // Returns the request's number at once; the file is written on the manager's thread, and the
    // response event carries that number with result 0 or -1.
    int Save(const char* path, int eventId) {
        const int requestId = ++m_nextRequestId;
        const QString file = QString::fromUtf8(path ? path : "");
        // The list is taken on the caller's thread, so the file shows the devices listed at the
        // time of the call, whatever is removed before the task runs.
        std::vector<Quelt::Sim::DeviceRecord> devices = Listed();
        m_thread.Post([this, requestId, file, devices, eventId] {
            KWDXLogicEvent event;
            event.eventId = eventId;
            event.requestId = requestId;
            event.result = WriteOrganization(file, devices) ? 0 : -1;
            m_observers.ForEach([&](IKWDXLogicObserver* const& o) { o->ResponseEvent(&event); });
        });
        return requestId;
    }

    // The list goes into the file whole or not at all, and lasts a power
    // cut once answered (StoredFile.h).
    static bool WriteOrganization(const QString& path, const std::vector<Quelt::Sim::DeviceRecord>& devices) {
        QByteArray text;
        if (!OrganizationXml(devices, text)) return false;
        // Stays the logged reason when the path is empty, because Replace is then not called. Save
        // turns a null path into an empty one, so that ends here as well.
        std::string why = "no file named";
        if (!path.isEmpty() &&
            StoredFile::Replace(QFile::encodeName(path).toStdString(), text.constData(),
                                static_cast<size_t>(text.size()), StoredFile::kKeepMode, &why))
            return true;
        kbl::DPrintLog::instance()->Log("KWDXLogic/DeviceManager", __LINE__, "Save", "", 6,
                                        "cannot write %s: %s", path.toUtf8().constData(), why.c_str());
        return false;
    }

    // Builds the whole document in memory, so that Replace gets finished text: one Device element
    // per record with its units as Channel elements inside. The login name and password are not
    // written.
    static bool OrganizationXml(const std::vector<Quelt::Sim::DeviceRecord>& devices, QByteArray& text) {
        QXmlStreamWriter xml(&text);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("Organization"));
        for (const Quelt::Sim::DeviceRecord& record : devices) {
            const Quelt::Sim::DeviceInfo& d = *record;
            xml.writeStartElement(QStringLiteral("Device"));
            xml.writeAttribute(QStringLiteral("id"), QString::number(d.id));
            xml.writeAttribute(QStringLiteral("name"), QString::fromUtf8(d.name));
            xml.writeAttribute(QStringLiteral("type"), QString::number(d.type));
            xml.writeAttribute(QStringLiteral("ip"), QString::fromUtf8(d.ip));
            xml.writeAttribute(QStringLiteral("port"), QString::number(d.port));
            for (const UnitRow& u : d.units) {
                xml.writeStartElement(QStringLiteral("Channel"));
                xml.writeAttribute(QStringLiteral("id"), QString::number(u.id));
                xml.writeAttribute(QStringLiteral("type"), QString::number(u.unitType));
                xml.writeAttribute(QStringLiteral("number"), QString::number(u.number));
                xml.writeAttribute(QStringLiteral("name"), QString::fromUtf8(u.name));
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndDocument();
        // Asked after the last element, so an error met anywhere in the document counts and
        // nothing is written to the file.
        return !xml.hasError();
    }

    // Guards m_table, m_siteGeneration and m_siteVersion. GetUnitTable takes m_mutex while holding
    // it, so the opposite order could deadlock.
    std::mutex m_tableMutex;
    std::weak_ptr<const SiteUnitTable> m_table;
    // The SDK's site generation the site's version was last worked out from.
    uint64_t m_siteGeneration = 0;
    uint64_t m_siteVersion = 1;
    std::mutex m_deliveryMutex;
    std::vector<Delivery> m_deliveries;
    // Guards m_bListening, m_removed, m_removals and m_failingTest.
    std::mutex m_mutex;
    bool m_bListening = false;
    std::set<int64_t> m_removed;
    uint64_t m_removals = 0;  // removals so far, and resets
    // Devices whose device test answers no while they stay listed.
    std::set<int64_t> m_failingTest;
    // Atomic because requests may come from several threads and take no lock. The first number is
    // 1.
    std::atomic<int> m_nextRequestId{0};
    kbl::DListenerSet<IKWDXLogicObserver*> m_observers;
    // Declared last and so destroyed first, before the observers and the queue that its tasks use.
    kbl::DTaskThread m_thread{"KWDXLogic"};
};

DeviceManager& Manager() {
    static DeviceManager manager;
    return manager;
}

}  // namespace

IDeviceManager* GetDeviceManager() { return &Manager(); }

// These tasks share the thread with Deliver and the saving of files, so a long one holds up the
// events.
void PostLogicTask(std::function<void()> task) { Manager().PostTask(std::move(task)); }

// Stops the thread and drops what is queued, but leaves the manager in place and registered with
// the SDK.
void ShutdownDeviceManager() { Manager().Stop(); }

namespace Testing {

// False for a device that is unknown or already removed, and also for one whose device test was
// set to fail, since IsDeviceValid is asked first.
bool RemoveDevice(int64_t deviceId) {
    return Manager().IsDeviceValid(deviceId) && Manager().Remove(deviceId);
}

void SetDeviceTest(int64_t deviceId, bool passes) { Manager().SetDeviceTest(deviceId, passes); }

// Takes the same way in as a report from the SDK, so a device that is not valid sends no event.
void SetDeviceInfoChanged(int64_t deviceId) { Manager().OnDeviceInfoChanged(deviceId); }

bool LoadSite(const std::string& path) {
    // Has to come before the load, so that removals and failing tests of the old site do not carry
    // over to ids the new one uses again. They are cleared even if the load then fails.
    Manager().Reset();
    return Quelt::Testing::LoadSite(path);
}

}  // namespace Testing
}  // namespace KWDXLogic
