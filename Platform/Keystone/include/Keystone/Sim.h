#pragma once
// The simulated site behind the SDK: devices, their units, the client's
// users and the persons of the access controllers. Read from
// "Sim/Site.json" below the current (application) folder, or from the file
// that the environment variable WDX_SIM_SITE names, on first use. The other
// platform stand-ins read the site through these calls; no page does.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Keystone/SiteRows.h"
#include "Keystone_export.h"

namespace Quelt {
namespace Sim {

// A unit as a lookup by id copies it.
struct Unit {
    int64_t id = 0;
    int64_t deviceId = 0;
    int type = 0;    // 1 video, 3 alarm input, 4 alarm output, 6 door
    int number = 0;  // from 0, per type
    std::string name;
    int64_t linkedCamera = 0;  // door units: the camera unit watching the door
};

// An access controller's sub-controller; the name lives as long as the
// record it came with.
struct SubController {
    int id = 0;
    const char* name = "";
};

// What a device is: the site file's description, with the changes the
// client made to it in the run (its stored login, its address, its version).
// A record of the site's device table: its texts (UTF-8, each ended by a
// NUL) and its rows live as long as the record is held.
struct DeviceInfo {
    int64_t id = 0;
    const char* name = "";
    const char* classText = "";
    const char* model = "";
    const char* ip = "";         // as stored on the device (a changed address shows here)
    const char* loginUser = "";  // the client's stored login
    const char* loginPassword = "";
    const char* serial = "";
    const char* version = "";
    const char* sipNumber = "";
    int type = 0;
    int port = 0;
    int generation = 0;
    int streams = 1;              // streams per camera
    int subKind = 0;              // door stations: 1 villa
    bool doorStationView = true;  // door stations: the device offers its door-station view
    bool gate = false;
    // Access controllers: whether the device keeps its card records newest
    // first, and its sub-controllers.
    bool newestFirst = false;
    Span<const UnitRow> units;
    Span<const SubController> subControllers;
};

// A device as a copy gives it: its information, whether it can be reached
// and its time zone.
struct Device {
    int64_t id = 0;
    std::string name;
    int type = 0;
    std::string classText;
    std::string model;
    std::string ip;
    int port = 0;
    std::string loginUser;
    std::string loginPassword;
    std::string serial;
    std::string version;
    int generation = 0;
    int streams = 1;
    int subKind = 0;
    bool doorStationView = true;
    bool gate = false;
    std::string sipNumber;
    std::vector<Unit> units;
    bool newestFirst = false;
    std::vector<std::pair<int, std::string>> subControllers;
    bool online = false;   // reachable now: a device off the network or rebooting is not
    int utcOffsetSec = 0;  // the offset of the device's time zone from UTC
};

// A device's information as the SDK keeps it, shared and never changed: a
// change to the device (the client's login, an address, a version) replaces
// the SDK's record with a changed copy, so that a record handed out stays
// as it was when it was looked up. Any thread may read one without a lock.
// A record of a device the client did not change is a row of the site's
// table (it keeps the table), so handing one out copies nothing.
using DeviceRecord = std::shared_ptr<const DeviceInfo>;

// A device looked up by id: its shared record, with its presence and time
// zone as they are at the lookup.
struct DeviceEntry {
    DeviceRecord info;
    bool online = false;
    int utcOffsetSec = 0;
};

// The site's devices and units as the site file gave them, shared and
// never changed: the devices by ascending id, each device's units side by
// side in its own order, the devices' units one after the other in the
// devices' order. The client's changes to a device (its login, address,
// version) are not in it: DeviceRecords and GetDeviceEntry have those.
struct SiteTables {
    virtual ~SiteTables() = default;
    // A new number at each reading of a site; the same while the tables are.
    uint64_t generation = 0;
    Span<const DeviceInfo> devices;
    Span<const UnitRow> units;
    // Whether each device's unit ids lie above those of the devices before
    // it (UnitRangesAscend: a lookup by id may then search the table itself).
    bool unitRangesAscend = true;
};

// The card readers of a door (the site file's "readers" of a door unit):
// the entry and the exit reader, and the client users who hold rights to
// them (empty: every user).
struct DoorReaders {
    int64_t doorId = 0;
    std::string entry;
    std::string exit;
    std::vector<int> users;
};

struct ClientUser {
    int id = 0;
    std::string name;
    int roleId = 0;
    uint64_t menuRights = 0;
};

struct Person {
    int id = 0;
    std::string card;
    std::string userId;
    std::string name;
};

// One card record of an access controller: a swipe, a fingerprint, a
// button press.
struct CardRecord {
    int64_t timeMs = 0;  // milliseconds since 1970, UTC
    std::string card;    // the card number, or empty
    std::string userId;  // the person's user ID, or empty
    int channel = 0;     // the door's number
    int method = 0;      // how the person was recognised (100: by hand)
    std::string picturePath;
    int passCode = 0;
    int64_t passValue = 0;
};

// Devices report presence and information changes on "QueltSdk".
class KEYSTONE_EXPORT ISiteListener {
public:
    virtual void OnDevicePresence(int64_t deviceId, bool online) = 0;
    // Many devices' presence changed in one step (an outage, its end), told
    // in the order given; by default one OnDevicePresence each.
    virtual void OnDevicesPresence(const std::vector<int64_t>& deviceIds, bool online) {
        for (int64_t id : deviceIds) OnDevicePresence(id, online);
    }
    // After an upgrade, a network change or a reset.
    virtual void OnDeviceInfoChanged(int64_t deviceId) = 0;

protected:
    virtual ~ISiteListener();
};

// The file the site is read from.
KEYSTONE_EXPORT std::string SitePath();
// false when the site file is missing or malformed (the site is then empty).
KEYSTONE_EXPORT bool IsLoaded();
// Lookups by id answer from an index, so that their cost does not grow with
// the site. Devices() and GetDevice() copy what they give (every device with
// its units, or one device): a caller that looks up devices or units one by
// one, or walks the site, takes the shared records instead.
// Every device, with its units, by ascending id.
KEYSTONE_EXPORT std::vector<Device> Devices();
// false for an unknown id.
KEYSTONE_EXPORT bool GetDevice(int64_t deviceId, Device& device);
// The devices' ids, ascending.
KEYSTONE_EXPORT std::vector<int64_t> DeviceIds();
// The devices' shared records, by ascending id.
KEYSTONE_EXPORT std::vector<DeviceRecord> DeviceRecords();
// The site's tables; their generation changes only when a site is read
// again, so that a caller can tell without a look at any device whether
// the devices, their names, types and units are still the ones it knows.
KEYSTONE_EXPORT std::shared_ptr<const SiteTables> Tables();
KEYSTONE_EXPORT uint64_t SiteGeneration();
// false for an unknown id (entry is then left as it was).
KEYSTONE_EXPORT bool GetDeviceEntry(int64_t deviceId, DeviceEntry& entry);
// A unit by its id (unique in the site); false for an unknown id.
KEYSTONE_EXPORT bool GetUnit(int64_t unitId, Unit& unit);
KEYSTONE_EXPORT std::vector<ClientUser> ClientUsers();
// The id of the user the client runs as; -1 without a site.
KEYSTONE_EXPORT int LoggedInUser();
// The site file's "solutions": the solutions the home page offers.
KEYSTONE_EXPORT std::vector<int> Solutions();
KEYSTONE_EXPORT std::vector<Person> Persons();
// The readers of a door unit; false for an unknown unit or a door the site
// gives no readers.
KEYSTONE_EXPORT bool GetDoorReaders(int64_t doorId, DoorReaders& readers);

// The card records the device holds from startMs to endMs (both included),
// oldest first, read with the given login. QUELT_OK; QUELT_ERR_NO_DEVICE,
// QUELT_ERR_OFFLINE, or QUELT_ERR_UNAUTHORIZED for a login the device
// refuses (records then stays empty).
KEYSTONE_EXPORT int GetCardRecords(int64_t deviceId, const std::string& user, const std::string& password,
                                   int64_t startMs, int64_t endMs, std::vector<CardRecord>& records);

// Removal waits as for SDK callbacks.
KEYSTONE_EXPORT bool AddListener(ISiteListener* listener);
KEYSTONE_EXPORT bool RemoveListener(ISiteListener* listener);

// Takes a device off the network or back (the Simulation menu).
KEYSTONE_EXPORT bool SetDeviceOnline(int64_t deviceId, bool online);
// Takes many devices off the network or back at once, as a network outage
// and its end do: all of them in one step, so that no request sees the site
// half changed. Each device whose presence changed is told to the listeners
// as SetDeviceOnline tells it, on "QueltSdk"; unknown ids are passed over.
// The devices switched, in the order given (an outage's end brings back
// those its start took off).
KEYSTONE_EXPORT std::vector<int64_t> SetDevicesOnline(const std::vector<int64_t>& deviceIds, bool online);
// Replaces the client's stored login of the device (the device's own
// accounts stay as they are); false for an unknown device. Kept for the run,
// like every other change to the site.
KEYSTONE_EXPORT bool SetDeviceLogin(int64_t deviceId, const std::string& user, const std::string& password);
// channel: the alarm input's number. clear true ends the input's active
// alarm (the device reports the disappearance at once) and holds it cleared;
// (0, 0, false) arms it again. 0, or -1 for an unknown device or input.
KEYSTONE_EXPORT int OperateDeviceAlarm(int64_t deviceId, int channel, int operation, int value, bool clear);

// The alarm generator (the Simulation menu): one of its events now, and
// switching it on or off (the site file's "generator.enabled" at start; the
// environment's WDX_SIM_ALARMS=0 keeps it off).
KEYSTONE_EXPORT void FireGeneratedAlarm();
KEYSTONE_EXPORT void SetAlarmGenerator(bool on);
KEYSTONE_EXPORT bool IsAlarmGeneratorOn();

}  // namespace Sim
}  // namespace Quelt
