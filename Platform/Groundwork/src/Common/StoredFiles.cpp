#include "Groundwork/StoredFiles.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryFile>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "Backup/StagedRestore.h"
#include "Common/SaveWhole.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QRestoreAndBackup.h"
#include "Groundwork/QSystem.h"
#include "StoredFile/FolderLock.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

const char kBackupMagic[] = "WDXBAK1";
// A client that ends after it started this process (its restart, an
// installer's start of the new version) is done within this time.
constexpr int kHandOverMs = 30000;

// The language file the settings copy into place (beside the configuration).
QString LanguageFile() {
    return QDir::cleanPath(QgetConfBasePath() + QStringLiteral("/../DE-DAD/Config/Lang.ini"));
}

void LogLine(const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/StoredFiles", 0, "RemoveSaveLeftovers", "", 4, "%s",
                                    text.toUtf8().constData());
}

int RemoveLeftoversOf(const QString& file) {
    const int removed = StoredFile::RemoveTemporaries(FileName(file));
    if (removed > 0) LogLine(QStringLiteral("removed %1 leftover(s) of saves of %2").arg(removed).arg(file));
    return removed;
}

bool IsMarkedTemporary(const QFileInfo& entry) {
    return StoredFile::IsTemporary(FileName(entry.fileName())) && entry.isFile() && !entry.isSymLink();
}

// The temporary files of saves anywhere below the folder: only the client
// names a file with its mark.
int RemoveTemporariesBelow(const QString& folder) {
    int removed = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        std::string why;
        if (IsMarkedTemporary(it.fileInfo()) && StoredFile::Remove(FileName(it.filePath()), &why)) ++removed;
    }
    if (removed > 0)
        LogLine(QStringLiteral("removed %1 leftover(s) of saves below %2").arg(removed).arg(folder));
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
        if (!IsMarkedTemporary(entry)) continue;
        const QString stem =
            entry.fileName().left(entry.fileName().lastIndexOf(QLatin1String(StoredFile::kMark)));
        if (!stem.endsWith(QLatin1String(".dedata")) && !stem.endsWith(QLatin1String(".sde"))) continue;
        if (!BeginsAsABackup(entry.filePath())) continue;
        std::string why;
        if (StoredFile::Remove(FileName(entry.filePath()), &why)) ++removed;
    }
    if (removed > 0) LogLine(QStringLiteral("removed %1 backup(s) cut short in %2").arg(removed).arg(folder));
    return removed;
}

// The working folders of a replacement: the new content, and the old one
// where no exchange is possible.
QString NewFolder(const QString& folder) {
    return QFile::decodeName(StoredFile::MarkedName(FileName(folder), "new").c_str());
}
QString OldFolder(const QString& folder) {
    return QFile::decodeName(StoredFile::MarkedName(FileName(folder), "old").c_str());
}

bool Fails(const QString& what, QString& why) {
    why = what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
    return false;
}

Saved NotSaved(const QString& what, QString& why) {
    Fails(what, why);
    return Saved::No;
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
// possible). NotYetSafe: in its place, but the parent folder could not be
// synced.
Saved Exchange(const QString& folder, QString& why) {
    const std::string target = FileName(folder);
    const std::string staging = FileName(NewFolder(folder));
    if (!QFileInfo::exists(folder)) {
        if (::rename(staging.c_str(), target.c_str()) != 0)
            return NotSaved(QStringLiteral("cannot rename ") + NewFolder(folder), why);
    } else if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return NotSaved(QStringLiteral("cannot exchange ") + folder, why);
        if (::rename(target.c_str(), FileName(OldFolder(folder)).c_str()) != 0)
            return NotSaved(QStringLiteral("cannot rename ") + folder, why);
        if (::rename(staging.c_str(), target.c_str()) != 0)
            return NotSaved(QStringLiteral("cannot rename ") + NewFolder(folder), why);
    }
    std::string cause;
    if (StoredFile::SyncFolder(StoredFile::FolderOf(target), &cause)) return Saved::Yes;
    why = QString::fromLocal8Bit(cause.c_str());
    return Saved::NotYetSafe;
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

bool ShowsWindows() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

const char kPredecessorVariable[] = "WDX_PREVIOUS_CLIENT";

namespace {

QString FolderName(const QString& folder) { return QDir::toNativeSeparators(QDir(folder).absolutePath()); }

// Waits for the client this start takes over from while it still holds the
// folder, saying so: on standard error, and in a window while the
// application object shows windows (its events are handled meanwhile).
StoredFile::FolderHold WaitForPredecessor(const QString& folder, pid_t predecessor, pid_t& holder,
                                          std::string& why) {
    const QString text = QCoreApplication::translate(
                             "StoredFiles",
                             "This start waits for the WardexLite it takes over from (process %1) to end "
                             "and leave the application folder %2. It goes on by itself as soon as that "
                             "one has ended, and gives up if it has not ended within %3 seconds.")
                             .arg(predecessor)
                             .arg(FolderName(folder))
                             .arg(kHandOverMs / 1000);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    // The window is the wait's: no button, and neither Escape nor the
    // window's close ends it, so that the wait is on show until it ends.
    std::unique_ptr<QMessageBox> box;
    if (ShowsWindows()) {
        box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("WardexLite"), text);
        box->setStandardButtons(QMessageBox::NoButton);
        box->setObjectName(QStringLiteral("StartWaitsBox"));
        box->show();
    }
    constexpr int kSliceMs = 100;
    QElapsedTimer waited;
    waited.start();
    StoredFile::FolderHold hold = StoredFile::FolderHold::InUse;
    while (hold == StoredFile::FolderHold::InUse && holder == predecessor && waited.elapsed() < kHandOverMs) {
        if (box) QCoreApplication::processEvents();
        hold = StoredFile::HoldFolder(FileName(folder), predecessor, kSliceMs, &holder, &why);
    }
    return hold;
}

}  // namespace

std::string HandOverVariable() {
    return std::string(kPredecessorVariable) + '=' + std::to_string(static_cast<long long>(getpid()));
}

QString HoldApplicationFolder(const QString& folder) {
    const pid_t predecessor = static_cast<pid_t>(qEnvironmentVariableIntValue(kPredecessorVariable));
    // Meant for this process alone: a program it starts takes over from
    // nobody (a restart or an installer is given its own, HandOverVariable).
    qunsetenv(kPredecessorVariable);
    pid_t holder = -1;
    std::string why;
    StoredFile::FolderHold hold = StoredFile::HoldFolder(FileName(folder), predecessor, 0, &holder, &why);
    if (hold == StoredFile::FolderHold::InUse && predecessor > 0 && holder == predecessor)
        hold = WaitForPredecessor(folder, predecessor, holder, why);
    const QString name = FolderName(folder);
    switch (hold) {
        case StoredFile::FolderHold::Taken:
            return QString();
        case StoredFile::FolderHold::InUse: {
            const QString process = holder > 0
                                        ? QCoreApplication::translate("StoredFiles", "process %1").arg(holder)
                                        : QCoreApplication::translate("StoredFiles", "a process");
            return QCoreApplication::translate(
                       "StoredFiles",
                       "The application folder %1 is in use by another WardexLite (%2). "
                       "This start stopped and changed nothing: use the client that "
                       "runs, or end it first.")
                .arg(name, process);
        }
        case StoredFile::FolderHold::Failed:
            break;
    }
    return QCoreApplication::translate(
               "StoredFiles",
               "The application folder %1 cannot be locked for this client (%2). This "
               "start stopped and changed nothing.")
        .arg(name, QString::fromLocal8Bit(why.c_str()));
}

void TellStartStopped(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (!ShowsWindows()) return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("WardexLite"), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("StartStoppedBox"));
    box.exec();
}

QString LanguagesFolder() { return QDir::current().absoluteFilePath(QStringLiteral("Languages")); }

bool ReplaceFolder(const QString& folder, const QString& what,
                   const std::function<bool(const QString&)>& fill, QString& why) {
    FinishFolderReplace(folder);
    const QString staging = NewFolder(folder);
    const bool filled = (!QFileInfo::exists(folder) || CopyTree(folder, staging, why)) &&
                        QDir().mkpath(staging) && fill(staging) && SyncTree(staging, why);
    const Saved saved = filled ? Exchange(folder, why) : Saved::No;
    // The old content, or a new one that did not take the folder's place.
    FinishFolderReplace(folder);
    if (saved == Saved::NotYetSafe) TellNotYetSafe(what, folder, why);
    return saved != Saved::No;
}

bool ChangeIniFile(const QString& path, const std::function<void(QSettings&)>& change, QString& why) {
    QFile old(path);
    QByteArray before;
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("cannot read %1: %2").arg(path, old.errorString());
            return false;
        }
        before = old.readAll();
    }
    // In the system's temporary folder, with what QSettings writes beside it.
    QTemporaryFile scratch;
    if (!scratch.open() || scratch.write(before) != before.size() || !scratch.flush()) {
        why = QStringLiteral("no scratch copy of %1: %2").arg(path, scratch.errorString());
        return false;
    }
    scratch.close();
    {
        QSettings ini(scratch.fileName(), QSettings::IniFormat);
        change(ini);
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            why = QStringLiteral("cannot change the scratch copy of %1").arg(path);
            return false;
        }
    }
    QFile changed(scratch.fileName());
    if (!changed.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot read the scratch copy of %1: %2").arg(path, changed.errorString());
        return false;
    }
    const QByteArray after = changed.readAll();
    if (after == before) return true;
    const Saved saved = Save(path, after, why);
    if (saved == Saved::NotYetSafe) TellNotYetSafe(QFileInfo(path).fileName(), path, why);
    return saved != Saved::No;
}

bool IsSaveLeftover(const QString& relative) {
    return StoredFile::IsTemporary(FileName(QFileInfo(relative).fileName()));
}

int RemoveSaveLeftovers() {
    int removed = RemoveTemporariesBelow(QGetUserConfDirPath());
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
