#pragma once
// The logic library's device manager: which devices and units (channels,
// alarm inputs and outputs, doors) the client has, their login data and
// state, and observers that learn of changes.
//
// Threads: every operation is synchronous and may be called from any thread.
// Observer events are delivered on the library's one thread "KWDXLogic", to
// each observer in the order they happened (those that came together, as
// the reports of a network outage, go to one observer after the other);
// the event and its payload are valid during the call only. RemoveObserver returns only when no call to that
// observer is running (called on "KWDXLogic" it only marks it); no call follows it.
//
// Events: ResponseEvent 1003 (device info saved; requestId, result), 1315
// (platform config saved), 1019 (device added), 1020 (device removed), 1021
// (device list changed, after 1019/1020, result 0); NotifyEvent 1042 (online
// state changed; online), 1043 (device information updated). The
// access-control service (AccessControl.h) delivers its events 1177 and 1188
// on the same thread.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KWDXLogic_export.h"
#include "Keystone/SiteRows.h"

namespace KWDXLogic {

constexpr int EVENT_SAVE_DEVICE_INFO = 1003;
constexpr int EVENT_DEVICE_ADDED = 1019;
constexpr int EVENT_DEVICE_REMOVED = 1020;
constexpr int EVENT_DEVICE_LIST_CHANGED = 1021;
constexpr int EVENT_DEVICE_STATUS = 1042;
constexpr int EVENT_DEVICE_INFO_UPDATED = 1043;
constexpr int EVENT_SAVE_PLAT_CONFIG = 1315;

struct KWDXLogicEvent {
    int32_t eventId = 0;
    int32_t result = 0;
    int32_t requestId = 0;
    int64_t deviceId = 0;
    uint8_t online = 0;
    void* payload = nullptr;
    int32_t total = 0;
};

class KWDXLOGIC_EXPORT IKWDXLogicObserver {
public:
    virtual int ResponseEvent(const KWDXLogicEvent* event) const = 0;
    virtual int NotifyEvent(const KWDXLogicEvent* event) const = 0;

protected:
    ~IKWDXLogicObserver() = default;
};

// The organisation record of a device.
struct tagOrgDevice {
    int64_t nDeviceId = 0;
    int64_t nGroupId = 0;
    std::string strName;
    std::string strIp;
    int32_t nPort = 0;
    std::string strUser;
    std::string strPassword;
    std::string strReserved;
    int32_t nReserved = 0;
    int32_t nAccessMode = 0;  // 0: the address is a host name to resolve; 19: take the port from the device
    std::set<int64_t> setChannelIds;  // the device's unit ids, ascending
    bool bFlag = true;
};

// A unit: channel, alarm input or output, door. The caller zero-fills it and
// sets bValid to 1 before asking.
struct tagOrgNode {
    int64_t nId = 0;
    int64_t nDeviceId = 0;
    int32_t nNumber = 0;    // the unit's number on its device, per type, from 0
    char szName[256] = {};  // UTF-8
    int32_t nUnitType = 0;  // 1 video, 3 alarm input, 4 alarm output, 6 door, 7 lock
    int32_t nDoorIndex = 0;
    uint8_t bValid = 1;
};

struct tagOrgEmap {
    std::string strName;
};

class KWDXLOGIC_EXPORT IChannel {
public:
    virtual const char* GetName() const = 0;
    virtual bool IsAvailable() const = 0;

protected:
    virtual ~IChannel();
};

// One device as it is when looked up. Texts are UTF-8 and valid until
// Release, which the caller calls once.
class KWDXLOGIC_EXPORT IDevice {
public:
    virtual int GetType() const = 0;
    virtual const char* GetName() const = 0;
    virtual const char* GetIP() const = 0;
    virtual int GetPort() const = 0;
    virtual const char* GetLoginUser() const = 0;
    virtual const char* GetLoginPassword() const = 0;
    virtual const char* GetSoftwareVersion() const = 0;
    virtual const char* GetSerialNumber() const = 0;
    virtual const char* GetModelText() const = 0;
    virtual int GetGeneration() const = 0;
    // The platform SDK's key of the device (its id).
    virtual int64_t GetSDKKey() const = 0;
    virtual bool IsOnline() const = 0;
    virtual int GetChannelCount(int unitType) const = 0;
    // Owned by the device; valid until Release. Null when there is none.
    virtual IChannel* GetChannel(int unitType, int number) = 0;
    virtual bool IsAvailable() const = 0;
    virtual bool IsSupportMultiPlay() const = 0;
    virtual int Prepare() = 0;
    // Streams per camera.
    virtual int GetStreamCount(int stream) const = 0;
    virtual void Release() = 0;

protected:
    virtual ~IDevice();
};

// Cameras and recorders.
class KWDXLOGIC_EXPORT IDeviceIPC {
public:
    virtual int GetStreamCount() const = 0;
    virtual int GetExtraStreamCount() const = 0;

protected:
    virtual ~IDeviceIPC();
};

// Door stations; sub-kind 1 is a villa station.
class KWDXLOGIC_EXPORT IDeviceGatepost {
public:
    virtual int GetSubKind() const = 0;

protected:
    virtual ~IDeviceGatepost();
};

// The listed devices' units in one table, for the device trees that every
// page builds: the devices by id, each device's units in its own order
// (units [first, first + count) of a device), with each device's name and
// type. Names are UTF-8 and live as long as the table. A table is never
// changed: a change of what it lists (a device removed, a name, a type, a
// unit) makes a new one. The units are the platform SDK's own rows where
// the table lists the SDK's site whole, so a table copies none.
using UnitRow = Quelt::Sim::UnitRow;
template <class T>
using Span = Quelt::Sim::Span<T>;
struct DeviceUnits {
    int64_t deviceId = 0;
    size_t first = 0;
    size_t count = 0;
    const char* name = "";
    int32_t type = 0;
};
struct UnitTable {
    virtual ~UnitTable() = default;
    std::vector<DeviceUnits> devices;
    Span<const UnitRow> units;
};

class KWDXLOGIC_EXPORT IDeviceManager {
public:
    // 0, or -1 for null or an observer already added.
    virtual int AddObserver(IKWDXLogicObserver* observer) = 0;
    virtual int RemoveObserver(IKWDXLogicObserver* observer) = 0;

    // Null for an unknown id.
    virtual IDevice* GetDevice(int64_t deviceId) = 0;
    // 0 for an unknown id.
    virtual int GetDeviceType(int64_t deviceId) = 0;
    virtual bool IsDeviceOnline(int64_t deviceId) = 0;
    // true for every device the client has.
    virtual bool IsDeviceValid(int64_t deviceId) = 0;
    virtual std::string GetDeviceClass(int64_t deviceId) = 0;
    // 0 = ok.
    virtual int GetAllDeviceId(std::vector<int64_t>& ids) = 0;
    // 0 when found.
    virtual int GetOrgDevice(int64_t deviceId, tagOrgDevice& device) = 0;
    virtual int GetNodeInfo(int64_t unitId, tagOrgNode& node) = 0;
    virtual int GetChannelIds(int64_t deviceId, std::vector<int64_t>& ids) = 0;
    virtual int GetAllNodeInfo(std::vector<tagOrgNode>& nodes) = 0;
    // The table of the listed devices' units. The same table is answered for
    // as long as what it lists stays as it is (a stored login, an address or
    // a version leave it) and someone holds it, so that the trees built at
    // any time read the devices once. The default makes one from
    // GetAllDeviceId and GetAllNodeInfo each time.
    virtual std::shared_ptr<const UnitTable> GetUnitTable();
    // A number that stays while the site the device trees show keeps its
    // devices, their names, types and units: a device removed (the trees
    // follow event 1020), a stored login, an address or a version leave it;
    // a new site or a device's changed units give a new one. The default
    // answers a new number at every call.
    virtual uint64_t GetSiteVersion();
    virtual int GetChannelCount(int64_t deviceId, int unitType) = 0;
    // 2 when the video channel number is usable (device online), else 1.
    virtual int GetChannelState(int64_t deviceId, int channel) = 0;
    // The site has no e-maps: always -1.
    virtual int GetOrgEmap(int64_t emapId, tagOrgEmap& emap) = 0;
    // channel: the alarm input's number. (…, true) clears its active alarm,
    // (0, 0, false) arms it again. 0, or -1 for an unknown device or input.
    virtual int OperateDeviceAlarm(int64_t deviceId, int channel, int operation, int value, bool clear) = 0;
    // Writes the organisation (devices and units) as XML; answers with a
    // request id, then event 1003 (1315) carrying it and the result.
    virtual int SaveDeviceInfo(const char* path) = 0;
    virtual int SavePlatConfigDeviceInfo(const char* path) = 0;
    // Asks to add a device (kind, name, address, port, user, password, two
    // flags, a note, the role ids that may see it): a request id, answered by
    // event 1019 with it. The device list is the site's, fixed for the run,
    // so the answer reports a failure (result -1).
    virtual int AddDevice(int kind, const char* name, const char* ip, int port, const char* user,
                          const char* password, int flag1, int flag2, const char* note,
                          const std::set<int64_t>& roleIds) = 0;
    // Logging in devices is not built in this system: -1.
    virtual int LoginDevice(int64_t deviceId) = 0;
    // Stores a changed login (user name and password, UTF-8) in the device's
    // record, as every later lookup and request then uses it: 0, or -1 for an
    // unknown device or a null text.
    virtual int ModifyDeviceLogin(int64_t deviceId, const char* user, const char* password) = 0;

protected:
    virtual ~IDeviceManager();
};

// The process's one device manager. The device list is the site's, read on
// first use.
KWDXLOGIC_EXPORT IDeviceManager* GetDeviceManager();
// Stops the thread "KWDXLogic"; events not yet delivered are dropped.
KWDXLOGIC_EXPORT void ShutdownDeviceManager();

}  // namespace KWDXLogic
