#include "CopyDirSafety.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "MolterEnv.h"
#include "StoredFile/StoredFile.h"

namespace {

// A safe copy's journal, in its destination folder from before the copy
// writes a file there until every file is in (the copy's commit): the
// folders and files the copy will make, the files it will replace, and the
// backup folder where each replaced file is saved before it is replaced. A
// start that finds one puts the tree back as it was (rollBackInterruptedCopy).
const char kJournalName[] = ".copyDirSafety~journal";
const char kJournalMagic[] = "copyDirSafety journal 1";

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
    QString backupPrefix;
    QStringList folders;   // made by the copy, parents first
    QStringList created;   // files that were not there
    QStringList replaced;  // files that were, saved in the backup first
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
        QByteArray(kJournalMagic) + "\nbackup " + plan.backupPrefix.toUtf8().toPercentEncoding("/") + '\n';
    const auto add = [&](const char* kind, const QStringList& paths) {
        for (const QString& path : paths)
            text += QByteArray(kind) + ' ' + path.toUtf8().toPercentEncoding("/") + '\n';
    };
    add("folder", plan.folders);
    add("new", plan.created);
    add("replace", plan.replaced);
    return text;
}

bool readJournal(const QString& path, CopyPlan& plan) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.value(0) != kJournalMagic) return false;
    for (const QByteArray& line : lines.mid(1)) {
        const int space = line.indexOf(' ');
        const QByteArray kind = line.left(space);
        const QString value = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(space + 1)));
        if (kind == "backup") plan.backupPrefix = value;
        if (kind == "folder") plan.folders << value;
        if (kind == "new") plan.created << value;
        if (kind == "replace") plan.replaced << value;
    }
    return !plan.backupPrefix.isEmpty();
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

// Puts the destination back as the journal there says it was: every
// replaced file whose backup was made back in its place, every file and
// folder the copy made removed, with what its saves left beside them; then
// the journal goes (and the backup folder when asked). The journal stays
// when a step failed, for a later start.
bool rollBackByJournal(const QString& dstPrefix, bool removeBackup) {
    const QString journal = dstPrefix + QLatin1String(kJournalName);
    CopyPlan plan;
    if (!readJournal(journal, plan)) {
        qCritical().noquote() << QStringLiteral("the journal ") + journal +
                                     QStringLiteral(" cannot be read; the copy it tells of is not undone");
        return false;
    }
    bool undone = true;
    for (const QString& rel : plan.replaced) {
        StoredFile::RemoveTemporaries(bytesOf(dstPrefix + rel));
        // No backup: the copy stopped before it came to this file; one
        // like the target: it stopped before it replaced the file.
        const QString backup = plan.backupPrefix + rel;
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
    if (!undone || !StoredFile::Remove(bytesOf(journal))) {
        qCritical().noquote() << QStringLiteral("the copy into ") + dstPrefix +
                                     QStringLiteral(" is not undone whole; a later start tries again");
        return false;
    }
    if (plan.folders.contains(QString())) removeFolder(dstPrefix);
    if (removeBackup) QDir(plan.backupPrefix).removeRecursively();
    return true;
}

bool makeFolders(const QString& prefix) {
    if (QFileInfo(prefix).isDir()) return true;
    if (StoredFile::MakeFolders(bytesOf(QDir::cleanPath(prefix)))) return true;
    qWarning() << "mkpath " << prefix << "failed";
    return false;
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

    const QString dstPrefix = withTrailingSeparator(dstDir);
    const QString journal = dstPrefix + QLatin1String(kJournalName);
    if (!Molter::rollBackInterruptedCopy(dstDir)) {
        qWarning() << "an earlier copy into" << dstPrefix << "is not undone; nothing is copied";
        return false;
    }
    CopyPlan plan;
    plan.backupPrefix = withTrailingSeparator(QFileInfo(pCopyDirParam->strBackupDir).absoluteFilePath());
    planLevel(withTrailingSeparator(srcDir), dstPrefix, QString(), plan);
    // The journal lives in the destination, so that folder comes first.
    if (!QFileInfo(dstPrefix).isDir()) {
        if (!makeFolders(dstPrefix)) return false;
        pCopyDirParam->vecCreatedPath.append(dstPrefix);
    }
    std::string why;
    const QByteArray text = journalText(plan);
    if (!StoredFile::Replace(bytesOf(journal), text.constData(), static_cast<size_t>(text.size()),
                             StoredFile::kKeepMode, &why)) {
        qWarning().noquote() << QStringLiteral("the journal of the copy into ") + dstPrefix +
                                    QStringLiteral(" cannot be saved: ") + QString::fromStdString(why);
        return false;
    }
    if (!copyLevel(srcDir, dstDir, method, pCopyDirParam)) return false;
    // Every file is in: the copy is done once its journal is gone.
    return StoredFile::Remove(bytesOf(journal));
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

bool rollBackInterruptedCopy(const QString& dstDir) {
    const QString dstPrefix = withTrailingSeparator(dstDir);
    // A journal whose save was stopped: the copy had not begun.
    StoredFile::RemoveTemporaries(bytesOf(dstPrefix + QLatin1String(kJournalName)));
    if (!QFileInfo::exists(dstPrefix + QLatin1String(kJournalName))) return true;
    qWarning().noquote() << QStringLiteral("a copy into ") + dstPrefix +
                                QStringLiteral(" was stopped before its end: it is undone");
    return rollBackByJournal(dstPrefix, true);
}
}  // namespace Molter
