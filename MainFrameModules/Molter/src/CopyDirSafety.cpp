#include "CopyDirSafety.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "MolterEnv.h"
#include "StoredFile/StoredFile.h"

namespace {

// A safe copy's journal, in its destination folder from before the copy
// writes a file there until every file is in (the copy's commit): the
// folders and files the copy will make, the files it will replace, and the
// backup folder where each replaced file is saved before it is replaced,
// each relative to the destination, so that a folder moved or copied with
// its backup undoes itself alone. A start that finds one puts the tree back
// as it was (rollBackInterruptedCopy).
const char kJournalName[] = ".copyDirSafety~journal";
const char kJournalMagic[] = "copyDirSafety journal 2";
// The earlier form, which named the backup folder by its absolute path: a
// copy stopped under an earlier client is still undone.
const char kJournalMagicAbsolute[] = "copyDirSafety journal 1";
// The line a start adds once it has told the user that the copy cannot be
// undone (its backup folder is missing); a reader that does not know it
// passes over it.
const char kJournalTold[] = "told";

QString withTrailingSeparator(const QString& dir) {
    QString path = QDir::toNativeSeparators(dir);
    if (!path.endsWith(QDir::separator())) path += QDir::separator();
    return path;
}

std::string bytesOf(const QString& path) { return QFile::encodeName(path).toStdString(); }

QStringList entriesOf(const QString& dirPrefix) {
    return QDir(dirPrefix).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
}

// Copies a file the way every file is saved: into a file beside the
// target with the source's permission bits, synced, renamed over the target
// (which is never missing meanwhile), its folder synced. A link is copied as
// the file it leads to.
bool saveCopy(const QString& from, const QString& to) {
    struct stat info {};
    QFile in(from);
    if (::stat(bytesOf(from).c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !in.open(QIODevice::ReadOnly))
        return false;
    StoredFile::Writer out(bytesOf(to), static_cast<int>(info.st_mode & 07777));
    char buffer[1 << 16];
    qint64 n = 0;
    while ((n = in.read(buffer, sizeof buffer)) > 0 && out.Write(buffer, static_cast<size_t>(n))) {
    }
    if (n < 0) return false;
    if (!out.Commit()) {
        qWarning().noquote() << QStringLiteral("saving ") + to + QStringLiteral(" failed: ") +
                                    QString::fromStdString(out.Why());
        return false;
    }
    return true;
}

// Whether two files hold the same bytes under the same permission bits.
bool sameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    QFile one(a);
    QFile other(b);
    if (::stat(bytesOf(a).c_str(), &first) != 0 || ::stat(bytesOf(b).c_str(), &second) != 0 ||
        (first.st_mode & 07777) != (second.st_mode & 07777) || first.st_size != second.st_size ||
        !one.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly))
        return false;
    while (!one.atEnd()) {
        if (one.read(1 << 16) != other.read(1 << 16)) return false;
    }
    return true;
}

// The journal's lists, paths relative to the destination ("" is the
// destination itself), '/' between folders.
struct CopyPlan {
    QString backup;         // relative to the destination (absolute in the earlier form)
    bool absolute = false;  // the earlier form
    QStringList folders;    // made by the copy, parents first
    QStringList created;    // files that were not there
    QStringList replaced;   // files that were, saved in the backup first
    bool told = false;      // the user was told that it cannot be undone
};

void planLevel(const QString& srcPrefix, const QString& dstPrefix, const QString& rel, CopyPlan& plan) {
    if (!QFileInfo(dstPrefix + rel).isDir()) plan.folders << rel;
    for (const QString& name : entriesOf(srcPrefix + rel)) {
        const QFileInfo source(srcPrefix + rel + name);
        const QFileInfo target(dstPrefix + rel + name);
        if (source.isFile() || source.isSymLink()) {
            (target.exists() || target.isSymLink() ? plan.replaced : plan.created) << rel + name;
        } else if (source.isDir()) {
            planLevel(srcPrefix, dstPrefix, rel + name + QLatin1Char('/'), plan);
        }
    }
}

QByteArray journalText(const CopyPlan& plan) {
    QByteArray text =
        QByteArray(kJournalMagic) + "\nbackup " + plan.backup.toUtf8().toPercentEncoding("/") + '\n';
    const auto add = [&](const char* kind, const QStringList& paths) {
        for (const QString& path : paths)
            text += QByteArray(kind) + ' ' + path.toUtf8().toPercentEncoding("/") + '\n';
    };
    add("folder", plan.folders);
    add("new", plan.created);
    add("replace", plan.replaced);
    return text;
}

// A path of the journal that stays below the destination: relative, no ".."
// (the backup may lead up out of the destination first).
bool staysBelow(const QString& path, bool mayLeadUp) {
    if (path.startsWith(QLatin1Char('/'))) return false;
    bool leadingUp = mayLeadUp;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..") && leadingUp) continue;
        leadingUp = false;
        if (part == QLatin1String("..") || part == QLatin1String(".")) return false;
    }
    return true;
}

bool readJournal(const QString& path, CopyPlan& plan) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    plan.absolute = lines.value(0) == kJournalMagicAbsolute;
    if (lines.value(0) != kJournalMagic && !plan.absolute) return false;
    for (const QByteArray& line : lines.mid(1)) {
        if (line.isEmpty()) continue;
        const int space = line.indexOf(' ');
        const QByteArray kind = line.left(space);
        const QString value = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(space + 1)));
        if (kind == "backup") {
            plan.backup = value;
            continue;
        }
        if (line == kJournalTold) {
            plan.told = true;
            continue;
        }
        if (!staysBelow(value, false)) return false;
        if (kind == "folder") plan.folders << value;
        if (kind == "new") plan.created << value;
        if (kind == "replace") plan.replaced << value;
    }
    if (plan.absolute) return QDir::isAbsolutePath(plan.backup);
    return !plan.backup.isEmpty() && staysBelow(plan.backup, true);
}

// The backup folder the journal in dstPrefix names.
QString backupOf(const QString& dstPrefix, const CopyPlan& plan) {
    return withTrailingSeparator(plan.absolute ? plan.backup : QDir::cleanPath(dstPrefix + plan.backup));
}

bool removeFolder(const QString& path) {
    if (!QFileInfo(path).isDir()) return true;
    if (::rmdir(bytesOf(path).c_str()) != 0) {
        const bool inUse = errno == ENOTEMPTY || errno == EEXIST;
        // Something that is not the copy's was put in it: it stays.
        qWarning().noquote() << QStringLiteral("the folder ") + path + QStringLiteral(" the copy made ") +
                                    (inUse ? QStringLiteral("is not empty; it stays")
                                           : QStringLiteral("cannot be removed: ") + qt_error_string(errno));
        return inUse;
    }
    return StoredFile::SyncFolder(StoredFile::FolderOf(bytesOf(QDir::cleanPath(path))));
}

// A folder of the copy's own (a backup, a new folder's staging) removed
// with all it holds, its removal synced into its parent.
bool removeTree(const QString& folder) {
    const QString path = QDir::cleanPath(folder);
    if (!QFileInfo(path).isDir() || QFileInfo(path).isSymLink()) return true;
    if (!QDir(path).removeRecursively()) {
        qWarning().noquote() << QStringLiteral("the folder ") + path + QStringLiteral(" cannot be removed");
        return false;
    }
    return StoredFile::SyncFolder(StoredFile::FolderOf(bytesOf(path)));
}

// Where a copy into a folder that is not there yet makes it, with its
// journal, before the folder takes its name in one step.
QString stagingOf(const QString& dstPrefix) {
    return QFile::decodeName(StoredFile::MarkedName(bytesOf(QDir::cleanPath(dstPrefix)), "new").c_str());
}

// The destination the copy made goes, with its journal, once nothing else is
// in it: it first leaves its name in one step (a start that finds the
// staging name and no destination removes it).
bool removeMadeDestination(const QString& dstPrefix) {
    const QStringList left = entriesOf(dstPrefix);
    for (const QString& name : left) {
        if (name != QLatin1String(kJournalName) &&
            !StoredFile::IsTemporaryOf(bytesOf(name), bytesOf(QLatin1String(kJournalName)))) {
            qWarning().noquote() << QStringLiteral("the folder ") + dstPrefix +
                                        QStringLiteral(" the copy made is not empty; it stays");
            return StoredFile::Remove(bytesOf(dstPrefix + QLatin1String(kJournalName)));
        }
    }
    const QString staging = stagingOf(dstPrefix);
    return StoredFile::Move(bytesOf(QDir::cleanPath(dstPrefix)), bytesOf(staging)) && removeTree(staging);
}

// Puts the destination back as the journal there says it was: every
// replaced file whose backup was made back in its place, every file and
// folder the copy made removed, with what its saves left beside them; then
// the journal goes (and the backup folder when asked). The journal stays
// when a step failed, for a later start, and when the backup folder is not
// where it names it: the files the copy replaced could not be put back.
bool rollBackByJournal(const QString& dstPrefix, bool removeBackup) {
    const QString journal = dstPrefix + QLatin1String(kJournalName);
    CopyPlan plan;
    if (!readJournal(journal, plan)) {
        qCritical().noquote() << QStringLiteral("the journal ") + journal +
                                     QStringLiteral(" cannot be read; the copy it tells of is not undone");
        return false;
    }
    const QString backupPrefix = backupOf(dstPrefix, plan);
    if (!plan.replaced.isEmpty() && !QFileInfo(backupPrefix).isDir()) {
        qCritical().noquote() << QStringLiteral("the copy into ") + dstPrefix +
                                     QStringLiteral(" cannot be undone: its backup folder ") + backupPrefix +
                                     QStringLiteral(
                                         " is missing (the folder was moved or copied without it?). "
                                         "Nothing was changed; the journal ") +
                                     journal + QStringLiteral(" stays until the backup is back");
        return false;
    }
    bool undone = true;
    for (const QString& rel : plan.replaced) {
        StoredFile::RemoveTemporaries(bytesOf(dstPrefix + rel));
        // No backup: the copy stopped before it came to this file (each
        // backup lasts before its target is replaced); one like the target:
        // it stopped before it replaced the file.
        const QString backup = backupPrefix + rel;
        if (QFileInfo(backup).isFile() && !sameFile(backup, dstPrefix + rel))
            undone = saveCopy(backup, dstPrefix + rel) && undone;
    }
    for (const QString& rel : plan.created) {
        StoredFile::RemoveTemporaries(bytesOf(dstPrefix + rel));
        const QFileInfo target(dstPrefix + rel);
        if (target.exists() || target.isSymLink())
            undone = StoredFile::Remove(bytesOf(dstPrefix + rel)) && undone;
    }
    for (auto it = plan.folders.crbegin(); it != plan.folders.crend(); ++it) {
        if (!it->isEmpty()) undone = removeFolder(dstPrefix + *it) && undone;
    }
    const bool ended = undone && (plan.folders.contains(QString()) ? removeMadeDestination(dstPrefix)
                                                                   : StoredFile::Remove(bytesOf(journal)));
    if (!ended) {
        qCritical().noquote() << QStringLiteral("the copy into ") + dstPrefix +
                                     QStringLiteral(" is not undone whole; a later start tries again");
        return false;
    }
    // The earlier form's backup may lie anywhere (another copy of the
    // folder's): only one inside the destination goes.
    if (removeBackup && (!plan.absolute || backupPrefix.startsWith(withTrailingSeparator(dstPrefix))))
        removeTree(backupPrefix);
    return true;
}

bool makeFolders(const QString& prefix) {
    if (QFileInfo(prefix).isDir()) return true;
    if (StoredFile::MakeFolders(bytesOf(QDir::cleanPath(prefix)))) return true;
    qWarning() << "mkpath " << prefix << "failed";
    return false;
}

// The backup folder made and lasting (its entry, and each folder's above it
// up to the one that holds the destination too, synced) before a journal
// names it.
bool makeLasting(const QString& backupPrefix, const QString& dstPrefix) {
    if (!makeFolders(backupPrefix)) return false;
    const std::string destination = bytesOf(QDir::cleanPath(dstPrefix));
    std::string folder = bytesOf(QDir::cleanPath(backupPrefix));
    for (;;) {
        const std::string parent = StoredFile::FolderOf(folder);
        std::string why;
        if (!StoredFile::SyncFolder(parent, &why)) {
            qWarning().noquote() << QString::fromStdString(why);
            return false;
        }
        const bool holdsDestination =
            destination == parent || destination.compare(0, parent.size() + 1, parent + '/') == 0;
        if (holdsDestination || parent == folder || parent == "/") return true;
        folder = parent;
    }
}

// One level of the copy (see the header).
bool copyLevel(const QString& srcDir, const QString& dstDir, CopyMethod method, CopyDirParam* pCopyDirParam) {
    const bool safety = method == COPY_METHOD_SAFETY;
    const bool carryOn = method == COPY_METHOD_RESTORE;
    const QString srcPrefix = withTrailingSeparator(srcDir);
    const QString dstPrefix = withTrailingSeparator(dstDir);
    if (!QFileInfo(dstPrefix).isDir()) {
        if (!makeFolders(dstPrefix)) return false;
        if (safety) pCopyDirParam->vecCreatedPath.append(dstPrefix);
    }
    QString backupPrefix;
    if (safety) {
        backupPrefix = withTrailingSeparator(pCopyDirParam->strBackupDir);
        if (!makeFolders(backupPrefix)) return false;
    }

    bool result = true;
    for (const QString& name : entriesOf(srcPrefix)) {
        const QString srcPath = srcPrefix + name;
        const QString dstPath = dstPrefix + name;
        const QFileInfo srcInfo(srcPath);
        if (srcInfo.isFile() || srcInfo.isSymLink()) {
            const QFileInfo dstInfo(dstPath);
            if (safety && (dstInfo.exists() || dstInfo.isSymLink())) {
                // A backup that is there already is an earlier one's: never written over.
                const QString backupPath = backupPrefix + name;
                const QFileInfo backupInfo(backupPath);
                if (backupInfo.exists() || backupInfo.isSymLink() || !saveCopy(dstPath, backupPath)) {
                    qWarning() << "copy file to " << backupPath << "failed!";
                    result = false;
                    break;
                }
            }
            // The new file takes the old one's place in one rename: the
            // target is never missing.
            if (Molter::fileCopyFails(dstPath) || !saveCopy(srcPath, dstPath)) {
                qWarning() << "copy file " << dstPath << "failed!";
                result = false;
                if (carryOn) continue;
                break;
            }
            if (safety) pCopyDirParam->vecCreatedPath.append(dstPath);
        } else if (srcInfo.isDir()) {
            if (safety) pCopyDirParam->strBackupDir = backupPrefix + name;
            if (!copyLevel(srcPath, dstPath, method, pCopyDirParam)) {
                qWarning() << "copyDir " << srcPath << " to " << dstPath << "failed";
                result = false;
                if (carryOn) continue;
                break;
            }
        }
    }
    if (safety) pCopyDirParam->strBackupDir = backupPrefix;
    return result;
}

}  // namespace

bool copyDirSafety(const QString& srcDir, const QString& dstDir, CopyMethod method,
                   CopyDirParam* pCopyDirParam) {
    if (!QFileInfo(srcDir).isDir()) {
        qWarning() << "srcDir is Empty";
        return false;
    }
    const bool safety = method == COPY_METHOD_SAFETY;
    if (safety && (!pCopyDirParam || pCopyDirParam->strBackupDir.isEmpty())) {
        qWarning() << "copy safety need pCopyDirParam and pCopyDirParam->strBackupDir can't be empty";
        return false;
    }
    if (!safety) return copyLevel(srcDir, dstDir, method, pCopyDirParam);

    const QString dstPrefix = withTrailingSeparator(QFileInfo(dstDir).absoluteFilePath());
    const QString journal = dstPrefix + QLatin1String(kJournalName);
    if (!Molter::rollBackInterruptedCopy(dstDir)) {
        qWarning() << "an earlier copy into" << dstPrefix << "is not undone; nothing is copied";
        return false;
    }
    const QString backupPrefix =
        withTrailingSeparator(QFileInfo(pCopyDirParam->strBackupDir).absoluteFilePath());
    CopyPlan plan;
    plan.backup = withTrailingSeparator(QDir(dstPrefix).relativeFilePath(backupPrefix));
    planLevel(withTrailingSeparator(srcDir), dstPrefix, QString(), plan);
    if (!makeLasting(backupPrefix, dstPrefix)) return false;
    std::string why;
    const QByteArray text = journalText(plan);
    const bool made = !QFileInfo(dstPrefix).isDir();
    if (made) {
        // The journal lives in the destination: a destination that is not
        // there yet is made under another name with its journal in it, and
        // takes its name in one step.
        const QString staging = stagingOf(dstPrefix);
        const bool staged =
            removeTree(staging) && StoredFile::MakeFolders(bytesOf(staging), &why) &&
            StoredFile::Replace(bytesOf(staging + QLatin1Char('/') + QLatin1String(kJournalName)),
                                text.constData(), static_cast<size_t>(text.size()), StoredFile::kKeepMode,
                                &why) &&
            StoredFile::Move(bytesOf(staging), bytesOf(QDir::cleanPath(dstPrefix)), &why);
        if (!staged) {
            qWarning().noquote() << QStringLiteral("mkpath ") + dstPrefix + QStringLiteral("failed: ") +
                                        QString::fromStdString(why);
            if (!QFileInfo::exists(dstPrefix)) removeTree(staging);
            return false;
        }
        pCopyDirParam->vecCreatedPath.append(withTrailingSeparator(dstDir));
    } else if (!StoredFile::Replace(bytesOf(journal), text.constData(), static_cast<size_t>(text.size()),
                                    StoredFile::kKeepMode, &why)) {
        qWarning().noquote() << QStringLiteral("the journal of the copy into ") + dstPrefix +
                                    QStringLiteral(" cannot be saved: ") + QString::fromStdString(why);
        return false;
    }
    if (!copyLevel(srcDir, dstDir, method, pCopyDirParam)) return false;
    // Every file is in: the copy is done once its journal is gone, and lasts
    // once that is synced into the folder.
    if (::unlink(bytesOf(journal).c_str()) != 0) {
        qWarning().noquote() << QStringLiteral("the journal ") + journal +
                                    QStringLiteral(" cannot be removed: ") + qt_error_string(errno);
        return false;
    }
    if (!StoredFile::SyncFolder(bytesOf(QDir::cleanPath(dstPrefix)), &why))
        qWarning().noquote() << QStringLiteral("the copy into ") + dstPrefix +
                                    QStringLiteral(" is saved, not yet safe from a power cut (") +
                                    QString::fromStdString(why) + QStringLiteral(")");
    return true;
}

namespace Molter {
bool rollBackSafeCopy(const CopyDirParam& param, const QString& /*backupDir*/, const QString& dstDir) {
    if (QFileInfo::exists(withTrailingSeparator(dstDir) + QLatin1String(kJournalName)))
        return rollBackByJournal(withTrailingSeparator(dstDir), false);
    // The copy stopped before its journal was saved: it wrote no file, and
    // made at most the destination folder.
    bool removed = true;
    for (const QString& created : param.vecCreatedPath) removed = removeFolder(created) && removed;
    return removed;
}

bool tellStuckCopy(const QString& dstDir, const std::function<void(const QString&)>& tell) {
    const QString dstPrefix = withTrailingSeparator(QFileInfo(dstDir).absoluteFilePath());
    const QString journal = dstPrefix + QLatin1String(kJournalName);
    CopyPlan plan;
    if (!QFileInfo::exists(journal) || !readJournal(journal, plan)) return false;
    const QString backupPrefix = backupOf(dstPrefix, plan);
    if (plan.replaced.isEmpty() || QFileInfo(backupPrefix).isDir()) return false;
    if (plan.told) return true;
    tell(QDir::cleanPath(backupPrefix));
    QFile file(journal);
    QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (text.isEmpty()) return true;
    if (!text.endsWith('\n')) text += '\n';
    text += QByteArray(kJournalTold) + '\n';
    std::string why;
    // Not noted, it is told again at the next start: better than never.
    if (!StoredFile::Replace(bytesOf(journal), text.constData(), static_cast<size_t>(text.size()),
                             StoredFile::kKeepMode, &why))
        qWarning().noquote() << QStringLiteral("the journal ") + journal +
                                    QStringLiteral(" cannot note that the user was told: ") +
                                    QString::fromStdString(why);
    return true;
}

bool rollBackInterruptedCopy(const QString& dstDir, const QString& backupDir) {
    const QString dstPrefix = withTrailingSeparator(QFileInfo(dstDir).absoluteFilePath());
    // A copy into a new folder stopped before the folder took its name.
    if (!QFileInfo::exists(dstPrefix) && !removeTree(stagingOf(dstPrefix))) return false;
    // A journal whose save was stopped: the copy had not begun.
    StoredFile::RemoveTemporaries(bytesOf(dstPrefix + QLatin1String(kJournalName)));
    if (QFileInfo::exists(dstPrefix + QLatin1String(kJournalName))) {
        qWarning().noquote() << QStringLiteral("a copy into ") + dstPrefix +
                                    QStringLiteral(" was stopped before its end: it is undone");
        if (!rollBackByJournal(dstPrefix, true)) return false;
    }
    // No journal names the caller's backup folder any more.
    return backupDir.isEmpty() || removeTree(backupDir);
}
}  // namespace Molter
