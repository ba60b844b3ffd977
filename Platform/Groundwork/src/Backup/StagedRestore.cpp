#include "StagedRestore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "Common/KeptNotices.h"
#include "Common/SaveWhole.h"
#include "Groundwork/QRestoreAndBackup.h"
#include "kbl/DPrintLog.h"
#include "kbl/ThreadDatabase.h"

namespace Groundwork {

namespace {

const char kJournalMagic[] = "WDXRESTORE1";
const char kApplying[] = "applying";
// Every file is in; the user may not have been told yet.
const char kDone[] = "done";
// Every file is in and the user was told; only the staged file is left.
const char kTold[] = "told";

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/StagedRestore", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

QString Tr(const char* text) { return QCoreApplication::translate("QRestoreAndBackup", text); }

QString Scratch() { return QRestoreAndBackup::StagingFolder() + QStringLiteral("/Scratch"); }
QString JournalPath() { return Scratch() + QStringLiteral("/Journal"); }
QString NewPath(const QString& relative) { return Scratch() + QStringLiteral("/new/") + relative; }
QString AsidePath(const QString& relative) { return Scratch() + QStringLiteral("/old/") + relative; }
QString StagedPath(const QString& name) {
    return QRestoreAndBackup::StagingFolder() + QLatin1Char('/') + name;
}
QString AppFile(const QString& relative) { return QDir::current().absoluteFilePath(relative); }
QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }
QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

// A name in its folder, a dangling link included.
bool Present(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A live file the restore replaces (relative to the application folder) and
// whether it was there before.
struct Replaced {
    QString live;
    bool existed = false;
};

struct Journal {
    QString state;      // kApplying, then kDone, then kTold
    QString staged;     // the staged file's name in the staging folder
    QByteArray digest;  // of its bytes (hex); empty in an older journal
    QList<Replaced> files;
};

QByteArray JournalText(const Journal& journal) {
    QByteArray text = QByteArray(kJournalMagic) + ' ' + journal.state.toUtf8() + '\n' +
                      QFile::encodeName(journal.staged) +
                      (journal.digest.isEmpty() ? "" : '\t' + journal.digest) + '\n';
    for (const Replaced& r : journal.files) text += (r.existed ? "1\t" : "0\t") + r.live.toUtf8() + '\n';
    return text;
}

bool ReadJournal(Journal& journal) {
    QFile file(JournalPath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 3 || !lines.last().isEmpty()) return false;
    const QList<QByteArray> head = lines[0].split(' ');
    if (head.size() != 2 || head[0] != kJournalMagic) return false;
    journal.state = QString::fromUtf8(head[1]);
    const QList<QByteArray> staged = lines[1].split('\t');
    journal.staged = QFile::decodeName(staged[0]);
    journal.digest = staged.value(1);
    for (int i = 2; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.size() < 3 || line[1] != '\t' || (line[0] != '0' && line[0] != '1')) return false;
        journal.files.append({QString::fromUtf8(line.mid(2)), line[0] == '1'});
    }
    return journal.state == QLatin1String(kApplying) || journal.state == QLatin1String(kDone) ||
           journal.state == QLatin1String(kTold);
}

// A journal whose new content is in place is the restore's word from then on,
// also where its folder could not be synced: a power cut that takes it back
// leaves the one before, which the next start holds to.
bool WriteJournal(const Journal& journal, QString& why) {
    const Saved saved = Save(JournalPath(), JournalText(journal), why);
    if (saved == Saved::NotYetSafe) LogLine(5, "WriteJournal", why);
    return saved != Saved::No;
}

// The files that go with a database: an old log or journal left beside a
// restored database would be replayed onto it.
QStringList DatabaseCompanions(const QString& db) {
    return {db + QStringLiteral("-wal"), db + QStringLiteral("-shm"), db + QStringLiteral("-journal")};
}

bool IsCompanion(const QString& live) {
    return live.startsWith(QLatin1String("UserData/")) && !live.endsWith(QLatin1String(".db"));
}

// The live files the entries replace, each database's companions before it.
QList<Replaced> Plan(const QList<BackupEntry>& entries) {
    QList<Replaced> files;
    for (const BackupEntry& entry : entries) {
        if (IsDatabaseEntry(entry))
            for (const QString& companion : DatabaseCompanions(entry.path))
                files.append({companion, Present(AppFile(companion))});
        files.append({entry.path, Present(AppFile(entry.path))});
    }
    return files;
}

// "a", "a and b", "a, b and c".
QString Listed(const QStringList& items) {
    if (items.size() < 2) return items.value(0);
    return Tr("%1 and %2")
        .arg(QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")), items.last());
}

// What the user is told of a restore whose files are all in: what it
// brought back, and which of the user's data it left as they were.
QString AppliedNotice(const Journal& journal) {
    const QString alarms = QStringLiteral("UserData/Alarm.db");
    const QString log = QStringLiteral("UserData/ClientLog.db");
    QStringList brought, others;
    bool settings = false;
    for (const Replaced& r : journal.files) {
        if (IsCompanion(r.live)) continue;
        if (r.live.startsWith(QLatin1String("Conf/User/")))
            settings = true;
        else if (r.live != alarms && r.live != log)
            others << QFileInfo(r.live).fileName();
    }
    const auto replaced = [&journal](const QString& live) {
        for (const Replaced& r : journal.files)
            if (r.live == live) return true;
        return false;
    };
    QStringList left;
    (settings ? brought : left) << Tr("the settings");
    (replaced(alarms) ? brought : left) << Tr("the alarm store");
    (replaced(log) ? brought : left) << Tr("the operation log");
    brought << others;
    QString text = Tr("The restore was applied. Brought back from the backup: %1.").arg(Listed(brought));
    if (left.isEmpty()) return text;
    const bool settingsAlone = journal.staged == QLatin1String(kStagedPlatConfig);
    return text + QLatin1Char(' ') +
           (settingsAlone ? Tr("Left as they were (a restore of the settings alone): %1.")
                          : Tr("Left as they were (not in the backup): %1."))
               .arg(Listed(left));
}

bool MakeDurableFolder(const QString& folder, QString& why) {
    std::string cause;
    if (StoredFile::MakeFolders(FileName(folder), &cause)) return true;
    why = QString::fromLocal8Bit(cause.c_str());
    return false;
}

// One step of the swap; its folders are synced later, together. The
// target's folder is made (and synced into its parent) when missing.
bool Rename(const QString& from, const QString& to, QSet<QString>& folders, QString& why) {
    if (!MakeDurableFolder(FolderOf(to), why)) return false;
    if (::rename(FileName(from).c_str(), FileName(to).c_str()) != 0) {
        why = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    folders << FolderOf(to);
    // The name a file leaves matters where it is a live one or one set aside,
    // not in the folder of the files the restore brings.
    if (!from.startsWith(NewPath(QString()))) folders << FolderOf(from);
    return true;
}

bool Delete(const QString& path, QSet<QString>& folders, QString& why) {
    if (::unlink(FileName(path).c_str()) != 0 && errno != ENOENT) {
        why = QStringLiteral("cannot remove %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    folders << FolderOf(path);
    return true;
}

// The renames and removals in these folders last from here on.
bool SyncFolders(QSet<QString>& folders, QString& why) {
    bool ok = true;
    for (const QString& folder : folders) {
        std::string cause;
        if (StoredFile::SyncFolder(FileName(folder), &cause)) continue;
        why = QString::fromLocal8Bit(cause.c_str());
        ok = false;
    }
    folders.clear();
    return ok;
}

// Puts back every file set aside and takes away every file the restore
// brought, last first; each step is one that a later start may repeat, the
// sync of every live folder included (a start after one whose sync failed
// makes what that one put back last).
RollBackLeft RollBack(const QList<Replaced>& files) {
    RollBackLeft left;
    QSet<QString> folders;
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        const QString live = AppFile(it->live);
        const QString aside = AsidePath(it->live);
        QString why;
        const bool back = it->existed ? !Present(aside) || Rename(aside, live, folders, why)
                                      : !Present(live) || Delete(live, folders, why);
        if (QFileInfo(FolderOf(live)).isDir()) folders << FolderOf(live);
        if (back) continue;
        ++left.files;
        LogLine(6, "RollBack", QStringLiteral("cannot put back %1 (%2)").arg(live, why));
    }
    if (!SyncFolders(folders, left.unsynced)) LogLine(6, "RollBack", left.unsynced);
    return left;
}

// Takes away the files set aside and the ones a restore that is over brought:
// they are nobody's once the journal says it is done.
void ClearFiles() {
    for (const QString& part : {QStringLiteral("/old"), QStringLiteral("/new")})
        if (!QDir(Scratch() + part).removeRecursively())
            LogLine(5, "ClearUp", QStringLiteral("cannot remove ") + Scratch() + part);
}

// Takes away what is left of an apply that is over, done or rolled back:
// the journal first, so that a start after a kill here sees no restore
// under way.
void ClearUp() {
    std::string why;
    if (Present(JournalPath()) && !StoredFile::Remove(FileName(JournalPath()), &why))
        LogLine(6, "ClearUp", QString::fromLocal8Bit(why.c_str()));
    if (!QDir(Scratch()).removeRecursively())
        LogLine(5, "ClearUp", QStringLiteral("cannot remove ") + Scratch());
    // A scratch folder that a power cut brings back without its journal is
    // nobody's; it is gone for good all the same.
    StoredFile::SyncFolder(FileName(QRestoreAndBackup::StagingFolder()));
}

// Rolls an apply back for what stopped it.
Applied RolledBackFor(const QString& why, const QList<Replaced>& files) {
    Applied applied{why, RollBack(files)};
    if (!applied.left.Any()) ClearUp();
    return applied;
}

// Whether the staged file is the one the journal's restore applied (a file
// that cannot be read is taken for it: it is never applied twice).
bool IsTheAppliedFile(const QString& staged, const QByteArray& digest) {
    QFile file(staged);
    if (digest.isEmpty() || !file.open(QIODevice::ReadOnly)) return true;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    return !hash.addData(&file) || hash.result().toHex() == digest;
}

// Ends a restore whose files are all in: the user is told what it brought
// back (unless a start told so already), and its staged file goes, then the
// journal. A staged file that cannot be removed is held back with the
// journal, and the user told.
Interrupted EndApplied(Journal& journal) {
    ClearFiles();
    if (journal.state == QLatin1String(kDone)) {
        const QString notice = AppliedNotice(journal);
        KeepNotice(notice);
        TellNotice(notice);
    }
    const QString staged = StagedPath(journal.staged);
    std::string cause;
    if (Present(staged) && IsTheAppliedFile(staged, journal.digest) &&
        !StoredFile::Remove(FileName(staged), &cause)) {
        const QString why = QString::fromLocal8Bit(cause.c_str());
        LogLine(6, "EndApplied", why);
        // Removed, but its folder not synced: the journal stays, so that a
        // power cut that brings the file back does not apply it again; the
        // next start clears it away.
        if (Present(staged))
            TellNotice(Tr("The backup in %1 was restored and is not applied again, but it cannot be removed "
                          "(%2). No other restore is applied while it stays.")
                           .arg(Native(staged), why));
        QString unwritten;
        if (journal.state == QLatin1String(kDone)) {
            journal.state = QLatin1String(kTold);
            WriteJournal(journal, unwritten);
        }
        return Interrupted::Held;
    }
    ClearUp();
    return Interrupted::Done;
}

// The restore's file system, from the nearest folder of path that exists:
// its mount's id where the kernel gives it, else its device.
QByteArray FileSystemOf(QString path) {
    while (!QFileInfo::exists(path) && path != FolderOf(path)) path = FolderOf(path);
    struct statx st {};
    if (::statx(AT_FDCWD, FileName(path).c_str(), 0, STATX_MNT_ID, &st) != 0) return QByteArray();
    if (st.stx_mask & STATX_MNT_ID)
        return "mount " + QByteArray::number(static_cast<qulonglong>(st.stx_mnt_id));
    return "device " +
           QByteArray::number(static_cast<qulonglong>(makedev(st.stx_dev_major, st.stx_dev_minor)));
}

// Empty when every live file the entries replace is on the file system of
// the scratch folder, between which a restore moves files; else why not.
QString CrossMount(const QList<BackupEntry>& entries) {
    const QByteArray scratch = FileSystemOf(Scratch());
    for (const BackupEntry& entry : entries) {
        const QString live = AppFile(entry.path);
        if (FileSystemOf(FolderOf(live)) == scratch) continue;
        return Tr("%1 is on another file system than %2, and a restore moves files between the two")
            .arg(Native(FolderOf(live)), Native(QRestoreAndBackup::StagingFolder()));
    }
    return QString();
}

// The files the restore brings, each written whole and synced beside the
// live ones. Their folders need not last a power cut: a start after one
// takes nothing from them unless the journal says the restore was done,
// and by then they were renamed into the live folders, which were synced.
bool Prepare(const QList<BackupEntry>& entries, QString& why) {
    for (const BackupEntry& entry : entries) {
        const QString target = NewPath(entry.path);
        if (!QFileInfo(FolderOf(target)).isDir() && !QDir().mkpath(FolderOf(target))) {
            why = QStringLiteral("cannot make the folder of %1").arg(target);
            return false;
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(entry.bytes) != entry.bytes.size() || !out.flush()) {
            why = QStringLiteral("cannot write %1: %2").arg(target, out.errorString());
            return false;
        }
        // The sync is none of QFile's: its cause is the system's.
        if (::fsync(out.handle()) != 0) {
            why = QStringLiteral("cannot sync %1: %2").arg(target, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
    }
    return true;
}

// Sets each live file aside and puts the restored one in its place. The
// set-asides last a power cut (their folders and the live ones synced)
// before the first restored file goes in: a power cut that kept a restored
// file but not the set-aside of the one it replaced would lose that one.
bool Swap(const QList<BackupEntry>& entries, const QList<Replaced>& files, QString& why) {
    QSet<QString> folders;
    for (const Replaced& r : files) {
        const QString live = AppFile(r.live);
        // This thread's own connection would keep the replaced file.
        if (r.live.startsWith(QLatin1String("UserData/"))) kbl::CloseThreadDatabasesAt(live);
        if (r.existed && !Rename(live, AsidePath(r.live), folders, why)) {
            why = QStringLiteral("cannot set aside %1 (%2)").arg(live, why);
            return false;
        }
    }
    if (!SyncFolders(folders, why)) return false;
    for (const BackupEntry& entry : entries) {
        if (Rename(NewPath(entry.path), AppFile(entry.path), folders, why)) continue;
        why = QStringLiteral("cannot replace %1 (%2)").arg(AppFile(entry.path), why);
        return false;
    }
    return SyncFolders(folders, why);
}

}  // namespace

bool IsDatabaseEntry(const BackupEntry& entry) { return entry.path.startsWith(QLatin1String("UserData/")); }

bool RestoreUnderWay() { return Present(JournalPath()); }

int RemoveRestoreScratch() {
    // Without a journal nothing of it was moved yet, or it is over.
    if (RestoreUnderWay() || !Present(Scratch())) return 0;
    if (!QDir(Scratch()).removeRecursively()) return 0;
    StoredFile::SyncFolder(FileName(QRestoreAndBackup::StagingFolder()));
    return 1;
}

QString StuckText(const RollBackLeft& left) {
    if (left.files == 0)
        return Tr("The restore was not applied. The files it had set aside are back in place, but not yet "
                  "safe from a power cut (%1); the next start makes them safe.")
            .arg(left.unsynced);
    return QCoreApplication::translate(
               "QRestoreAndBackup",
               "The restore was not applied, and %n of the files it had set aside could "
               "not be put back yet. They are kept in %1, and the next start puts them "
               "back.",
               nullptr, left.files)
        .arg(Native(AsidePath(QString())));
}

Interrupted FinishInterruptedRestore() {
    if (!RestoreUnderWay()) {
        RemoveRestoreScratch();
        return Interrupted::None;
    }
    Journal journal;
    if (!ReadJournal(journal)) {
        TellNotice(Tr("A restore was interrupted, and its record %1 cannot be read. The files "
                      "it had set aside are kept in %2.")
                       .arg(Native(JournalPath()), Native(AsidePath(QString()))));
        return Interrupted::Stuck;
    }
    if (journal.state != QLatin1String(kApplying)) {
        LogLine(4, "FinishInterruptedRestore", QStringLiteral("applied %1").arg(journal.staged));
        return EndApplied(journal);
    }
    const RollBackLeft left = RollBack(journal.files);
    if (left.Any()) {
        TellNotice(StuckText(left));
        return Interrupted::Stuck;
    }
    ClearUp();
    LogLine(5, "FinishInterruptedRestore",
            QStringLiteral("the restore of %1 interrupted at an earlier start was rolled back")
                .arg(journal.staged));
    // Its staged file gone, it is the restore refused at that start, whose
    // files could not all be put back then.
    if (!QFile::exists(StagedPath(journal.staged)))
        TellNotice(Tr("The files that the restore which was not applied had set aside are back in place."));
    return Interrupted::RolledBack;
}

Applied ApplyRestore(const QString& staged, const QByteArray& digest, const QList<BackupEntry>& entries) {
    QDir(Scratch()).removeRecursively();
    Applied applied;
    // The scratch folder holds the journal and what is set aside: it lasts.
    // Nothing is written where a file could not be set aside.
    if (MakeDurableFolder(Scratch(), applied.why)) {
        applied.why = CrossMount(entries);
        applied.lasting = !applied.why.isEmpty();
    }
    if (!applied.why.isEmpty() || !Prepare(entries, applied.why)) {
        QDir(Scratch()).removeRecursively();
        return applied;
    }
    Journal journal{QLatin1String(kApplying), QFileInfo(staged).fileName(), digest, Plan(entries)};
    if (!WriteJournal(journal, applied.why)) {
        QDir(Scratch()).removeRecursively();
        return applied;
    }
    QString why;
    if (!Swap(entries, journal.files, why)) return RolledBackFor(why, journal.files);
    // The restore's commit: from here on a start finishes it instead of
    // rolling it back.
    journal.state = QLatin1String(kDone);
    if (!WriteJournal(journal, why)) return RolledBackFor(why, journal.files);
    EndApplied(journal);
    return Applied();
}

}  // namespace Groundwork
