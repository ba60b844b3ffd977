#include "AlarmEventSource.h"

namespace Groundwork {

// This build has no platform SDK: events come from the test seam only.
std::unique_ptr<IDeviceAlarmSource> AttachDeviceAlarmSource(IAlarmEventSink* /*sink*/) { return nullptr; }

}  // namespace Groundwork
