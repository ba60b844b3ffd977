#pragma once
// The simulated site behind the SDK: devices, their units, the client's
// users and the persons of the access controllers. Read from
// "Sim/Site.json" below the current (application) folder, or from the file
// that the environment variable WDX_SIM_SITE names, on first use. The other
// platform stand-ins read the site through these calls; no page does.

#include <cstdint>
#include <string>
#include <vector>

#include "Keystone_export.h"

namespace Quelt {
namespace Sim {

struct Unit {
    int64_t id = 0;
    int64_t deviceId = 0;
    int type = 0;    // 1 video, 3 alarm input, 4 alarm output, 6 door
    int number = 0;  // from 0, per type
    std::string name;
    int64_t linkedCamera = 0;  // door units: the camera unit watching the door
};

struct Device {
    int64_t id = 0;
    std::string name;
    int type = 0;
    std::string classText;
    std::string model;
    std::string ip;  // as stored on the device (a changed address shows here)
    int port = 0;
    std::string loginUser;  // the client's stored login
    std::string loginPassword;
    std::string serial;
    std::string version;
    int generation = 0;
    bool online = false;  // reachable now: a device off the network or rebooting is not
    int streams = 1;      // streams per camera
    int subKind = 0;      // door stations: 1 villa
    bool doorStationView = true;  // door stations: the device offers its door-station view
    bool gate = false;
    std::string sipNumber;
    std::vector<Unit> units;
    int utcOffsetSec = 0;  // the offset of the device's time zone from UTC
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

// Devices report presence and information changes on "QueltSdk".
class KEYSTONE_EXPORT ISiteListener {
public:
    virtual void OnDevicePresence(int64_t deviceId, bool online) = 0;
    // After an upgrade, a network change or a reset.
    virtual void OnDeviceInfoChanged(int64_t deviceId) = 0;

protected:
    virtual ~ISiteListener();
};

// The file the site is read from.
KEYSTONE_EXPORT std::string SitePath();
// false when the site file is missing or malformed (the site is then empty).
KEYSTONE_EXPORT bool IsLoaded();
KEYSTONE_EXPORT std::vector<Device> Devices();
KEYSTONE_EXPORT bool GetDevice(int64_t deviceId, Device& device);
KEYSTONE_EXPORT std::vector<ClientUser> ClientUsers();
// The id of the user the client runs as; -1 without a site.
KEYSTONE_EXPORT int LoggedInUser();
KEYSTONE_EXPORT std::vector<Person> Persons();

// Removal waits as for SDK callbacks.
KEYSTONE_EXPORT bool AddListener(ISiteListener* listener);
KEYSTONE_EXPORT bool RemoveListener(ISiteListener* listener);

// Takes a device off the network or back (the Simulation menu).
KEYSTONE_EXPORT bool SetDeviceOnline(int64_t deviceId, bool online);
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
