// Devices' changes as the simulated site reports them (presence through the
// SDK, removal through the device manager), for the pages that observe the
// device manager: all of them met by its observers before the GUI thread
// takes any (one turn of its event loop), or one at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace kbqttest {

struct DeviceReport {
    enum Kind { Offline, Online, Removed };
    int64_t deviceId;
    Kind kind;
};

// Makes the reports and waits, without turning the event loop, until the
// device manager has handed each to every observer added before. Each must
// change the device (a device already in that state reports nothing). False
// when they did not all come in time.
bool ReportTogether(const std::vector<DeviceReport>& reports);

// Turns the GUI thread's event loop until the pages (and trees) have taken
// every device event they were told; false when they did not in time.
bool WaitTaken(int ms = 10000);

// Each report made and its events taken on the GUI thread before the next.
bool ReportOneByOne(const std::vector<DeviceReport>& reports);

}  // namespace kbqttest
