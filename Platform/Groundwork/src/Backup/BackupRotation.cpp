#include "Groundwork/BackupRotation.h"

#include <QDir>
#include <QFile>

#include "DCM/ClientLog.h"
#include "Groundwork/ClientLogCtrl.h"
#include "Groundwork/QRestoreAndBackup.h"
#include "Groundwork/QSystem.h"

namespace Groundwork {

namespace {

const char kMagic[] = "WDXBAK1";

BackupFileTimeReader& TimeReader() {
    static BackupFileTimeReader reader;
    return reader;
}

int CreationSeconds(const QFileInfo& file) {
    const BackupFileTimeReader& reader = TimeReader();
    const QDateTime time = reader ? reader(file) : BackupFileCreationTime(file);
    return static_cast<int>(time.toSecsSinceEpoch());
}

bool IsCountedName(const QFileInfo& entry) {
    const QString suffix = entry.suffix();
    return suffix == QLatin1String("dedata") || suffix == QLatin1String("001");
}

}  // namespace

QDateTime BackupFileCreationTime(const QFileInfo& file) {
    // tmpfs and overlay keep no birth time.
    const QDateTime birth = file.birthTime();
    return birth.isValid() ? birth : file.lastModified();
}

void SetBackupFileTimeReader(BackupFileTimeReader reader) { TimeReader() = std::move(reader); }

bool IsClientBackup(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray magic(kMagic);
    return in.read(magic.size()) == magic;
}

void RemoveOldestBackup(std::vector<stuFileDetil>& files) {
    if (files.empty()) return;
    size_t candidate = 0;
    for (size_t i = 1; i < files.size();) {
        if (files[i].nCreateTime >= files[candidate].nCreateTime) {
            ++i;
            continue;
        }
        if (QFile::exists(files[i].strFilePath)) {
            candidate = i++;
            continue;
        }
        files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const stuFileDetil oldest = files[candidate];
    QFile::remove(oldest.strFilePath);
    if (oldest.strFilePath.endsWith(QLatin1String("001")))
        QFile::remove(oldest.strFilePath.left(oldest.strFilePath.size() - 1) + QLatin1Char('2'));
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it->strFilePath != oldest.strFilePath || it->nCreateTime != oldest.nCreateTime) continue;
        files.erase(it);
        return;
    }
}

void KeepBackupFiles(const QString& folder, int keep, std::vector<stuFileDetil>& files) {
    files.clear();
    if (keep < 1 || folder.isEmpty()) return;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo& entry : entries)
        if (IsCountedName(entry) && IsClientBackup(entry.filePath()))
            files.push_back({entry.filePath(), CreationSeconds(entry)});
    for (size_t count = files.size(); count > static_cast<size_t>(keep); --count) RemoveOldestBackup(files);
}

int BackupAndRotate(bool platformConfig, const QString& file, std::vector<stuFileDetil>& files) {
    QRestoreAndBackup* engine = QRestoreAndBackup::GetInstance();
    const int rc =
        platformConfig ? engine->BackupPlatformConfigSystemData(file) : engine->BackupSystemData(file);
    ClientLogCtrl* log = ClientLogCtrl::GetInstance();
    if (rc != 0) {
        log->WriteClientOperateLog(
            platformConfig ? DCM::CLIENTLOG_BACKUP_PLATCONFIG_FAILED : DCM::CLIENTLOG_BACKUP_FAILED, -1, -1,
            std::string());
        return rc;
    }
    const QSystem* store = QSystem::GetInstance();
    // The stored switch decides; the folder is the one the settings name, not
    // where this file went.
    if (platformConfig && store->m_bAutoBackupPlatConfig)
        KeepBackupFiles(store->m_strPlatConfigBackupPath, store->m_nPlatConfigBackupFileNum, files);
    if (!platformConfig && store->m_bAutoBackup)
        KeepBackupFiles(store->m_strBackupPath, store->m_nBackupFileNum, files);
    log->WriteClientOperateLog(
        platformConfig ? DCM::CLIENTLOG_BACKUP_PLATCONFIG_SUCCESS : DCM::CLIENTLOG_BACKUP_SUCCESS, -1, -1,
        file.toUtf8().toStdString());
    return 0;
}

}  // namespace Groundwork
