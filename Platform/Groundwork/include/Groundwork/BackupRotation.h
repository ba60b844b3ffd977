#pragma once
// The keep-count rotation of a backup folder and the backup job that ends in
// it, shared by the settings page's manual backup and the host's scheduled
// backup. Only this client's backups are counted: files named ".dedata" (or
// ".001", the first part of a split one) that begin with the backup magic;
// anything else in the folder is never touched.

#include <QDateTime>
#include <QFileInfo>
#include <QString>

#include <functional>
#include <vector>

#include "Groundwork_export.h"

// One backup file found by a rotation.
struct stuFileDetil {
    QString strFilePath;
    int nCreateTime = 0;  // seconds since 1970 UTC
};

namespace Groundwork {

// The time that stands for a file's creation: its birth time where the file
// system keeps one, else its modification time.
using BackupFileTimeReader = std::function<QDateTime(const QFileInfo&)>;
GROUNDWORK_EXPORT QDateTime BackupFileCreationTime(const QFileInfo& file);
// Tests put a reader of their own in place (null: back to the default).
GROUNDWORK_EXPORT void SetBackupFileTimeReader(BackupFileTimeReader reader);

// Whether the file is one of this client's backups (begins with the magic).
GROUNDWORK_EXPORT bool IsClientBackup(const QString& file);

// Lists the client's backups of the folder into files, then deletes the
// oldest until no more than keep remain; a keep count below 1 deletes
// nothing.
GROUNDWORK_EXPORT void KeepBackupFiles(const QString& folder, int keep, std::vector<stuFileDetil>& files);
// Deletes the oldest listed file (and the ".002" part of a split one); among
// equal times the one listed first goes. Listed files that are gone drop out.
GROUNDWORK_EXPORT void RemoveOldestBackup(std::vector<stuFileDetil>& files);

// Writes a backup of all data (of the platform configuration alone) into the
// file through the backup engine, then, when the stored "Auto Backup" switch
// of that kind is on, applies the stored keep count to the stored backup
// folder (files: the listed backups), and writes the client operation-log
// row. The engine's result: 0 on success.
GROUNDWORK_EXPORT int BackupAndRotate(bool platformConfig, const QString& file,
                                      std::vector<stuFileDetil>& files);

}  // namespace Groundwork
