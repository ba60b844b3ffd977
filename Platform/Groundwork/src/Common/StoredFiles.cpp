#include "Groundwork/StoredFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <fcntl.h>
#include <stdio.h>

#include "Backup/StagedRestore.h"
#include "Common/SaveWhole.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QRestoreAndBackup.h"
#include "Groundwork/QSystem.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

const char kBackupMagic[] = "WDXBAK1";
const char kLockSuffix[] = ".lock";

// The files of the user configuration folder that the client saves, relative
// to it.
const char* const kOwnFiles[] = {
    "System.ini",       "System.key",      "GlobalData.ini",      "Hearth.ini",
    "AlarmScheme.json", "AlarmNames.json", "AlarmCenterWnd.json", "Organization/Organization.xml",
};

// The language file the settings copy into place (beside the configuration).
QString LanguageFile() {
    return QDir::cleanPath(QgetConfBasePath() + QStringLiteral("/../DE-DAD/Config/Lang.ini"));
}

void LogLine(const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/StoredFiles", 0, "RemoveSaveLeftovers", "", 4, "%s",
                                    text.toUtf8().constData());
}

// A settings writer's lock, once no running process holds it.
int RemoveStaleLock(const QString& file) {
    const QString lockName = file + QLatin1String(kLockSuffix);
    if (!QFileInfo::exists(lockName)) return 0;
    QLockFile lock(lockName);
    if (!lock.tryLock(0)) return 0;
    lock.unlock();
    return 1;
}

int RemoveLeftoversOf(const QString& file) {
    const int removed = StoredFile::RemoveTemporaries(FileName(file)) + RemoveStaleLock(file);
    if (removed > 0) LogLine(QStringLiteral("removed %1 leftover(s) of saves of %2").arg(removed).arg(file));
    return removed;
}

// Whether the file is a backup's beginning: a backup cut short before its
// rename holds the magic, or the part of it written before the cut.
bool BeginsAsABackup(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(sizeof(kBackupMagic) - 1);
    return QByteArray(kBackupMagic).startsWith(head);
}

int RemoveBackupLeftovers(const QString& folder) {
    if (folder.isEmpty()) return 0;
    int removed = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || !StoredFile::IsTemporaryOf(FileName(name), FileName(name.left(dot)))) continue;
        const QString stem = name.left(dot);
        if (!stem.endsWith(QLatin1String(".dedata")) && !stem.endsWith(QLatin1String(".sde"))) continue;
        if (entry.isSymLink() || !BeginsAsABackup(entry.filePath())) continue;
        std::string why;
        if (StoredFile::Remove(FileName(entry.filePath()), &why)) ++removed;
    }
    if (removed > 0) LogLine(QStringLiteral("removed %1 backup(s) cut short in %2").arg(removed).arg(folder));
    return removed;
}

QString NewFolder(const QString& folder) { return folder + QStringLiteral(".new"); }
QString OldFolder(const QString& folder) { return folder + QStringLiteral(".old"); }

bool Fails(const QString& what, QString& why) {
    why = what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
    return false;
}

// A copy of the folder's tree at copy.
bool CopyTree(const QString& folder, const QString& copy, QString& why) {
    if (!QDir().mkpath(copy)) return Fails(QStringLiteral("cannot make ") + copy, why);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = copy + QLatin1Char('/') + QDir(folder).relativeFilePath(from);
        const bool done =
            it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? QDir().mkpath(to) : QFile::copy(from, to);
        if (!done) return Fails(QStringLiteral("cannot copy ") + from, why);
    }
    return true;
}

// Every file and folder of the tree lasts a power cut.
bool SyncTree(const QString& folder, QString& why) {
    std::string cause;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isSymLink()) continue;
        const bool synced = it.fileInfo().isDir() ? StoredFile::SyncFolder(FileName(path), &cause)
                                                  : StoredFile::SyncFile(FileName(path), &cause);
        if (!synced) {
            why = QString::fromLocal8Bit(cause.c_str());
            return false;
        }
    }
    if (StoredFile::SyncFolder(FileName(folder), &cause)) return true;
    why = QString::fromLocal8Bit(cause.c_str());
    return false;
}

// The new folder takes the folder's place; the old content is at the new
// folder's name afterwards (or at the old folder's, where no exchange is
// possible).
bool Exchange(const QString& folder, QString& why) {
    const std::string target = FileName(folder);
    const std::string staging = FileName(NewFolder(folder));
    if (!QFileInfo::exists(folder)) {
        if (::rename(staging.c_str(), target.c_str()) != 0)
            return Fails(QStringLiteral("cannot rename ") + NewFolder(folder), why);
    } else if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return Fails(QStringLiteral("cannot exchange ") + folder, why);
        if (::rename(target.c_str(), FileName(OldFolder(folder)).c_str()) != 0)
            return Fails(QStringLiteral("cannot rename ") + folder, why);
        if (::rename(staging.c_str(), target.c_str()) != 0)
            return Fails(QStringLiteral("cannot rename ") + NewFolder(folder), why);
    }
    std::string cause;
    if (StoredFile::SyncFolder(StoredFile::FolderOf(target), &cause)) return true;
    why = QString::fromLocal8Bit(cause.c_str());
    return false;
}

// What a replacement stopped before its end left: the old folder goes back
// where the new one had not taken its place yet, and what is beside it goes.
int FinishFolderReplace(const QString& folder) {
    int removed = 0;
    if (!QFileInfo::exists(folder) && QFileInfo::exists(OldFolder(folder))) {
        std::string why;
        if (!StoredFile::Move(FileName(OldFolder(folder)), FileName(folder), &why))
            LogLine(QString::fromLocal8Bit(why.c_str()));
    }
    for (const QString& left : {NewFolder(folder), OldFolder(folder)}) {
        if (!QFileInfo(left).isDir() || QFileInfo(left).isSymLink()) continue;
        if (QDir(left).removeRecursively()) ++removed;
    }
    if (removed > 0) StoredFile::SyncFolder(StoredFile::FolderOf(FileName(folder)));
    return removed;
}

}  // namespace

QString LanguagesFolder() { return QDir::current().absoluteFilePath(QStringLiteral("Languages")); }

bool ReplaceFolder(const QString& folder, const std::function<bool(const QString&)>& fill, QString& why) {
    FinishFolderReplace(folder);
    const QString staging = NewFolder(folder);
    const bool filled = (!QFileInfo::exists(folder) || CopyTree(folder, staging, why)) &&
                        QDir().mkpath(staging) && fill(staging) && SyncTree(staging, why) &&
                        Exchange(folder, why);
    // The old content, or a new one that did not take the folder's place.
    FinishFolderReplace(folder);
    return filled;
}

bool IsSaveLeftover(const QString& relative) {
    for (const char* own : kOwnFiles) {
        const QString name = QLatin1String(own);
        if (relative == name + QLatin1String(kLockSuffix)) return true;
        if (QFileInfo(relative).path() != QFileInfo(name).path()) continue;
        if (StoredFile::IsTemporaryOf(FileName(QFileInfo(relative).fileName()),
                                      FileName(QFileInfo(name).fileName())))
            return true;
    }
    return false;
}

int RemoveSaveLeftovers() {
    int removed = 0;
    const QDir conf(QGetUserConfDirPath());
    for (const char* own : kOwnFiles) removed += RemoveLeftoversOf(conf.filePath(QLatin1String(own)));
    removed += RemoveLeftoversOf(LanguageFile());
    removed += FinishFolderReplace(LanguagesFolder());
    removed += RemoveRestoreScratch();
    const QDir staging(QRestoreAndBackup::StagingFolder());
    for (const char* staged : {kStagedAllData, kStagedPlatConfig})
        removed += RemoveLeftoversOf(staging.filePath(QLatin1String(staged)));
    const QSystem* store = QSystem::GetInstance();
    QStringList folders{store->m_strBackupPath, store->m_strPlatConfigBackupPath};
    folders.removeDuplicates();
    for (const QString& folder : folders) removed += RemoveBackupLeftovers(folder);
    return removed;
}

}  // namespace Groundwork
