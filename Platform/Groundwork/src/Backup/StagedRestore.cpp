#include "StagedRestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "Common/SaveWhole.h"
#include "Groundwork/QRestoreAndBackup.h"
#include "KBGui/KBMessageNotify.h"
#include "kbl/DPrintLog.h"
#include "kbl/ThreadDatabase.h"

namespace Groundwork {

namespace {

const char kJournalMagic[] = "WDXRESTORE1";
const char kApplying[] = "applying";
const char kDone[] = "done";

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/StagedRestore", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

void Tell(const QString& text) {
    LogLine(6, "ApplyStagedImport", text);
    KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance()->AddTextNotification(text);
}

QString Scratch() { return QRestoreAndBackup::StagingFolder() + QStringLiteral("/Scratch"); }
QString JournalPath() { return Scratch() + QStringLiteral("/Journal"); }
QString NewPath(const QString& relative) { return Scratch() + QStringLiteral("/new/") + relative; }
QString AsidePath(const QString& relative) { return Scratch() + QStringLiteral("/old/") + relative; }
QString StagedPath(const QString& name) {
    return QRestoreAndBackup::StagingFolder() + QLatin1Char('/') + name;
}
QString AppFile(const QString& relative) { return QDir::current().absoluteFilePath(relative); }
QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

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
    QString state;   // kApplying, then kDone
    QString staged;  // the staged file's name in the staging folder
    QList<Replaced> files;
};

QByteArray JournalText(const Journal& journal) {
    QByteArray text = QByteArray(kJournalMagic) + ' ' + journal.state.toUtf8() + '\n' +
                      QFile::encodeName(journal.staged) + '\n';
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
    journal.staged = QFile::decodeName(lines[1]);
    for (int i = 2; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.size() < 3 || line[1] != '\t' || (line[0] != '0' && line[0] != '1')) return false;
        journal.files.append({QString::fromUtf8(line.mid(2)), line[0] == '1'});
    }
    return journal.state == QLatin1String(kApplying) || journal.state == QLatin1String(kDone);
}

bool WriteJournal(const Journal& journal, QString& why) {
    return SaveWhole(JournalPath(), JournalText(journal), why);
}

// The files that go with a database: an old log or journal left beside a
// restored database would be replayed onto it.
QStringList DatabaseCompanions(const QString& db) {
    return {db + QStringLiteral("-wal"), db + QStringLiteral("-shm"), db + QStringLiteral("-journal")};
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

bool MakeDurableFolder(const QString& folder, QString& why) {
    std::string cause;
    if (StoredFile::MakeFolders(FileName(folder), &cause)) return true;
    why = QString::fromLocal8Bit(cause.c_str());
    return false;
}

// One step of the swap; its folders are synced later, all at once. The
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
bool SyncFolders(const QSet<QString>& folders, QString& why) {
    bool ok = true;
    for (const QString& folder : folders) {
        std::string cause;
        if (StoredFile::SyncFolder(FileName(folder), &cause)) continue;
        why = QString::fromLocal8Bit(cause.c_str());
        ok = false;
    }
    return ok;
}

// Puts back every file set aside and takes away every file the restore
// brought, last first; each step is one that a later start may repeat. The
// number of files that could not be put back.
int RollBack(const QList<Replaced>& files) {
    int left = 0;
    QSet<QString> folders;
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        const QString live = AppFile(it->live);
        const QString aside = AsidePath(it->live);
        QString why;
        const bool back = it->existed ? !Present(aside) || Rename(aside, live, folders, why)
                                      : !Present(live) || Delete(live, folders, why);
        if (back) continue;
        ++left;
        LogLine(6, "RollBack", QStringLiteral("cannot put back %1 (%2)").arg(live, why));
    }
    QString why;
    if (!SyncFolders(folders, why)) {
        LogLine(6, "RollBack", why);
        ++left;
    }
    return left;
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
}

QString StuckText(int left) {
    return QCoreApplication::translate(
               "QRestoreAndBackup",
               "The restore was not applied, and %n of the files it had set aside could "
               "not be put back yet. They are kept in %1, and the next start puts them "
               "back.",
               nullptr, left)
        .arg(QDir::toNativeSeparators(AsidePath(QString())));
}

// Rolls an apply back for what stopped it; the text for the user's word.
QString RolledBackFor(const QString& why, const QList<Replaced>& files, bool& stuck) {
    const int left = RollBack(files);
    stuck = left > 0;
    if (stuck) return why + QStringLiteral("; ") + StuckText(left);
    ClearUp();
    return why;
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
        if (out.open(QIODevice::WriteOnly) && out.write(entry.bytes) == entry.bytes.size() && out.flush() &&
            ::fsync(out.handle()) == 0)
            continue;
        why = QStringLiteral("cannot write %1").arg(target);
        return false;
    }
    return true;
}

// Sets each live file aside and puts the restored one in its place.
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
    return QDir(Scratch()).removeRecursively() ? 1 : 0;
}

Interrupted FinishInterruptedRestore() {
    if (!RestoreUnderWay()) {
        RemoveRestoreScratch();
        return Interrupted::None;
    }
    Journal journal;
    if (!ReadJournal(journal)) {
        Tell(QCoreApplication::translate(
                 "QRestoreAndBackup",
                 "A restore was interrupted, and its record %1 cannot be read. The files "
                 "it had set aside are kept in %2.")
                 .arg(QDir::toNativeSeparators(JournalPath()),
                      QDir::toNativeSeparators(AsidePath(QString()))));
        return Interrupted::Stuck;
    }
    if (journal.state == QLatin1String(kDone)) {
        std::string why;
        if (!StoredFile::Remove(FileName(StagedPath(journal.staged)), &why))
            LogLine(6, "FinishInterruptedRestore", QString::fromLocal8Bit(why.c_str()));
        ClearUp();
        LogLine(4, "FinishInterruptedRestore", QStringLiteral("applied %1").arg(journal.staged));
        return Interrupted::Done;
    }
    const int left = RollBack(journal.files);
    if (left > 0) {
        Tell(StuckText(left));
        return Interrupted::Stuck;
    }
    ClearUp();
    LogLine(5, "FinishInterruptedRestore",
            QStringLiteral("the restore of %1 interrupted at an earlier start was rolled back")
                .arg(journal.staged));
    // Its staged file gone, it is the restore refused at that start, whose
    // files could not all be put back then.
    if (!QFile::exists(StagedPath(journal.staged)))
        Tell(QCoreApplication::translate(
            "QRestoreAndBackup",
            "The files that the restore which was not applied had set aside are back "
            "in place."));
    return Interrupted::RolledBack;
}

QString ApplyRestore(const QString& staged, const QList<BackupEntry>& entries, bool& stuck) {
    stuck = false;
    QDir(Scratch()).removeRecursively();
    QString why;
    // The scratch folder holds the journal and what is set aside: it lasts.
    if (!MakeDurableFolder(Scratch(), why) || !Prepare(entries, why)) {
        QDir(Scratch()).removeRecursively();
        return why;
    }
    Journal journal{QLatin1String(kApplying), QFileInfo(staged).fileName(), Plan(entries)};
    if (!WriteJournal(journal, why)) {
        QDir(Scratch()).removeRecursively();
        return why;
    }
    if (!Swap(entries, journal.files, why)) return RolledBackFor(why, journal.files, stuck);
    // The restore's commit: from here on a start finishes it instead of
    // rolling it back.
    journal.state = QLatin1String(kDone);
    if (!WriteJournal(journal, why)) return RolledBackFor(why, journal.files, stuck);
    std::string removal;
    if (!StoredFile::Remove(FileName(staged), &removal))
        LogLine(6, "ApplyRestore", QString::fromLocal8Bit(removal.c_str()));
    ClearUp();
    return QString();
}

}  // namespace Groundwork
