// The settings groups of the pages added to the store after its first
// version: each group's keys are listed once and serve both reading and
// writing.
#pragma once

#include <QSettings>
#include <QVariantList>

struct QSystemData;

namespace Groundwork {

// Attendance extraction, retention and summary reports ("Attendance"), and
// the window, video and face defaults ("Base"); written with the general
// settings.
void WriteAttendanceAndBase(QSettings& ini, const QSystemData& store);
void ReadAttendanceAndBase(QSettings& ini, QSystemData& store);
// The alarm centre's switches and the alarm sounds ("Alarm").
void WriteAlarm(QSettings& ini, const QSystemData& store);
void ReadAlarm(QSettings& ini, QSystemData& store);
// Backup folders, schedules and keep counts ("Backup"); written with the
// storage folders.
void WriteBackup(QSettings& ini, const QSystemData& store);
void ReadBackup(QSettings& ini, QSystemData& store);
// The video intercom ("VIConfig").
void WriteIntercom(QSettings& ini, const QSystemData& store);
void ReadIntercom(QSettings& ini, QSystemData& store);
// Collects the visited members' values, in visiting order, to tell whether
// a write would change what the file holds (secrets in clear: the values
// never leave the process).
struct ValueCollector {
    QVariantList& values;
    template <typename T>
    void operator()(const char* /*key*/, const T& value) const {
        values.append(QVariant::fromValue(value));
    }
    void Secret(const char* key, const QString& value) const { (*this)(key, value); }
};

// The values of each pair above, in key order, to tell whether a write
// would change what the file holds.
QVariantList AttendanceAndBaseValues(const QSystemData& store);
QVariantList AlarmValues(const QSystemData& store);
QVariantList BackupValues(const QSystemData& store);
QVariantList IntercomValues(const QSystemData& store);
// Storage and backup folders that were never chosen take the folders below
// the user data folder.
void DefaultFolders(QSystemData& store);

}  // namespace Groundwork
