#pragma once
// The site file, parsed.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "Keystone/Sim.h"
#include "Keystone/Testing.h"

namespace Quelt {
namespace Sim {

struct SiteDevice {
    DeviceInfo device;
    bool online = true;  // on the network at start
    // The device's own accounts (name, password); the stored login is the
    // first one unless the file gives a separate client login.
    std::vector<std::pair<std::string, std::string>> accounts;
    // A device without a zone of its own has the one nearest the computer's.
    int timeZone = -1;
    int logRows = 0;                  // seeded device-log rows
    int cardRecords = 0;              // seeded card records
    int cardRecordSpacingSec = 2700;  // between two seeded card records
    std::vector<DoorReaders> doorReaders;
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
    std::vector<SiteDevice> devices;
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
