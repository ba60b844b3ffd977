// Where the alarm event manager's events come from: the platform SDK's
// device alarms, attached when the manager starts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Groundwork/AlarmRecords.h"

namespace Groundwork {

// Builds one event on the manager's thread; false drops it. acs: deliver to
// the access-control listeners; occur: as an occurrence.
using AlarmEventBuilder = std::function<bool(AlarmEvent& event, bool& acs, bool& occur)>;

class IAlarmEventSink {
public:
    // Callable from any thread; the builder runs later on "AlarmEventMgr".
    virtual void PostAlarmEvent(AlarmEventBuilder build) = 0;
    // The device left the client: its events leave the store (on
    // "AlarmEventMgr", after the events posted before).
    virtual void PostDeviceRemoved(int64_t deviceId) = 0;

protected:
    ~IAlarmEventSink() = default;
};

// An attached source; destroying it detaches it and waits until no call to
// the sink from it runs.
class IDeviceAlarmSource {
public:
    virtual ~IDeviceAlarmSource() = default;
};

// Makes the SDK and the device manager exist, so that a caller's statics
// made afterwards are destroyed before them.
void TouchDeviceAlarmServices();

// Attaches the sink to the device alarms of the platform SDK and to the
// device manager's removals.
std::unique_ptr<IDeviceAlarmSource> AttachDeviceAlarmSource(IAlarmEventSink* sink);

}  // namespace Groundwork
