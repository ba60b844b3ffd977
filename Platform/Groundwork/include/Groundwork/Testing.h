#pragma once
// Test seams of the system utility library. No deliverable includes this header.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Groundwork_export.h"

struct AlarmEvent;

namespace Groundwork {
namespace Testing {

// The menu rights QCommon::CheckMenuRight tests against (default: all).
GROUNDWORK_EXPORT void SetMenuRights(quint64 rights);
// Replaces the addresses QCommon::GetAllIP and GetLocalIP report; an empty
// list goes back to the computer's own.
GROUNDWORK_EXPORT void SetLocalAddresses(const QStringList& addresses);
// The free space QCommon::GetDiskFreeSpaceMB reports for every path; a
// negative value below -1 goes back to asking the disk.
GROUNDWORK_EXPORT void SetDiskFreeSpaceMB(int mb);
// Takes the place of the disk for QCommon::GetDiskFreeSpaceMB: gets the
// folder it measures (the path's nearest existing one) and answers the bytes
// free there, -1 for no volume. Null asks the disk again; a value set with
// SetDiskFreeSpaceMB comes first.
GROUNDWORK_EXPORT void SetDiskFreeSpaceQuery(std::function<qint64(const QString& folder)> query);

// Makes the given step (1-based) of the next write of the settings file
// fail: first each group the write changes, in the file's order, then the
// replacement of the file. 0 makes no step fail.
GROUNDWORK_EXPORT void FailSettingsWriteStep(int step);

// One alarm type of a catalogue a test puts in place of the built-in one:
// its code, name and the groups it belongs to, by the names of
// AlarmSchemeCommon's group lists ("ChannelAlarm", "ACSAlarmEvent", ...;
// "ExternalAlarm" for alarm inputs).
struct CatalogueEntry {
    int code;
    QString name;
    QStringList groups;
};
// The catalogue becomes these types, in this order (the order of every
// group list); an empty list brings the built-in catalogue back. Call it
// while no other thread reads the catalogue.
GROUNDWORK_EXPORT void SetCatalogue(const QList<CatalogueEntry>& entries);

// Posts the event to the thread "AlarmEventMgr", where it is stored and
// delivered like a device alarm: to the access-control listeners when acs,
// as an occurrence when occur (its eventState becomes 1 or 2 to match).
GROUNDWORK_EXPORT void InjectAlarmEvent(const AlarmEvent& event, bool acs, bool occur);
// The device left the client, as the device manager reports it: its events
// leave the store after the events injected before.
GROUNDWORK_EXPORT void InjectDeviceRemoved(int64_t deviceId);
// How many events the alarm event manager keeps while the store cannot
// take them (0: the built-in number); those beyond are lost and told.
GROUNDWORK_EXPORT void SetUnstoredAlarmLimit(size_t limit);
// The bytes of the room on disk where the manager keeps those events (from
// its next start on; 0: the built-in size).
GROUNDWORK_EXPORT void SetKeptAlarmRoom(int64_t bytes);
// The free bytes the alarm store's space watch reads for a volume (by the
// folder it measures), in place of the disk's; null reads the disk again.
GROUNDWORK_EXPORT void SetAlarmVolumeFreeBytes(std::function<qint64(const QString& folder)> query);
// true when every alarm event posted before the call, or raised before it
// through the SDK (Quelt::Testing::RaiseAlarm), has been delivered.
GROUNDWORK_EXPORT bool WaitForAlarmEvents(int timeoutMs = 5000);

}  // namespace Testing
}  // namespace Groundwork
