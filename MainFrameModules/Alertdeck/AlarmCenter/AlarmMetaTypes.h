// The meta types the alarm centre's queued connections carry, registered once
// when the plug-in loads: before any page connects queued signals.
#pragma once

namespace Alertdeck {

// "AlarmEvent_t", "AlarmEventHandleInfo_t", "QList<AlarmEventHandleInfo_t>",
// "QMap<int, QPair<int, int>>", "QSet<QPair<int64_t,int>>",
// "Alertdeck::DeviceChoice" and "int64_t".
void RegisterAlarmCenterMetaTypes();

}  // namespace Alertdeck
