#include "Groundwork/QRestoreAndBackup.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <limits>

#include "Common/KeptNotices.h"
#include "Common/SaveWhole.h"
#include "Groundwork/DamagedFile.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/StoredFiles.h"
#include "StagedRestore.h"
#include "kbl/DPrintLog.h"
#include "kbl/ThreadDatabase.h"

namespace Groundwork {

namespace {

const char kMagic[] = "WDXBAK1";
constexpr int kMagicSize = sizeof(kMagic) - 1;
const char kConfigPrefix[] = "Conf/User/";
const char kDataPrefix[] = "UserData/";
// The key of the settings file's secrets stays with the installation.
const char kSecretKeyFile[] = "System.key";

using Entry = BackupEntry;

QMutex g_mutex;

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/QRestoreAndBackup", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

bool ReadWhole(const QString& file, QByteArray& bytes) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return false;
    bytes = in.readAll();
    return in.error() == QFileDevice::NoError;
}

bool CollectConfig(QList<Entry>& entries) {
    const QDir root(QGetUserConfDirPath());
    if (!root.exists()) return true;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = root.relativeFilePath(file);
        // What a save stopped before its end left is nobody's data.
        if (relative == QLatin1String(kSecretKeyFile) || IsSaveLeftover(relative)) continue;
        Entry entry{QLatin1String(kConfigPrefix) + relative, {}};
        if (!ReadWhole(file, entry.bytes)) {
            LogLine(6, "CollectConfig", QStringLiteral("cannot read %1").arg(file));
            return false;
        }
        entries.append(entry);
    }
    return true;
}

// A consistent copy of a database that may be open elsewhere (write-ahead
// log included): SQLite writes it with VACUUM INTO.
bool SnapshotDatabase(const QString& file, QByteArray& bytes) {
    QTemporaryDir scratch;
    if (!scratch.isValid()) return false;
    const QString copy = scratch.filePath(QStringLiteral("snapshot.db"));
    const QString tag = QStringLiteral("Backup");
    bool ok = false;
    {
        QSqlDatabase db;
        if (kbl::OpenThreadDatabase(tag, file, {}, db)) {
            QSqlQuery vacuum(db);
            ok = vacuum.prepare(QStringLiteral("VACUUM INTO ?"));
            vacuum.addBindValue(copy);
            ok = ok && vacuum.exec();
            if (!ok) LogLine(6, "SnapshotDatabase", file + QStringLiteral(": ") + vacuum.lastError().text());
        }
    }
    kbl::CloseThreadDatabase(tag);
    return ok && ReadWhole(copy, bytes);
}

bool CollectDatabases(QList<Entry>& entries) {
    const QDir data(QGetUserDataDirPath());
    for (const QFileInfo& db : data.entryInfoList({QStringLiteral("*.db")}, QDir::Files, QDir::Name)) {
        Entry entry{QLatin1String(kDataPrefix) + db.fileName(), {}};
        if (!SnapshotDatabase(db.absoluteFilePath(), entry.bytes)) return false;
        entries.append(entry);
    }
    return true;
}

// A name as the container holds it, and the size that follows it.
QByteArray EntryHead(const Entry& entry) {
    QByteArray head;
    QDataStream stream(&head, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << entry.path << static_cast<quint64>(entry.bytes.size());
    return head;
}

// The owner's alone from its first byte: it holds the user's settings and
// alarms.
bool WriteContainer(const QString& path, const QList<Entry>& entries) {
    StoredFile::Writer out(FileName(path), 0600);
    out.Write(kMagic, kMagicSize);
    for (const Entry& entry : entries) {
        const QByteArray head = EntryHead(entry);
        out.Write(head.constData(), static_cast<size_t>(head.size()));
        out.Write(entry.bytes.constData(), static_cast<size_t>(entry.bytes.size()));
    }
    if (out.Commit()) return true;
    LogLine(6, "WriteContainer", QString::fromLocal8Bit(out.Why().c_str()));
    return false;
}

// Only the user configuration and databases directly in the user data
// folder may be named; no entry may climb out of them, and the settings
// file's key, which no backup holds, is never replaced.
bool IsAllowedPath(const QString& path) {
    if (path.contains(QLatin1Char('\\')) || QDir::isAbsolutePath(path)) return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    if (path == QLatin1String(kConfigPrefix) + QLatin1String(kSecretKeyFile)) return false;
    if (path.startsWith(QLatin1String(kConfigPrefix))) return parts.size() > 2;
    return parts.size() == 2 && parts[0] == QLatin1String("UserData") && path.endsWith(QLatin1String(".db"));
}

// The whole file is read and checked before anyone may act on it: a file cut
// short, naming a path twice or nothing at all gives no entries.
bool ReadContainer(QIODevice& in, QList<Entry>& entries) {
    entries.clear();
    QByteArray magic(kMagicSize, '\0');
    if (in.read(magic.data(), kMagicSize) != kMagicSize || magic != QByteArray(kMagic)) return false;
    QDataStream stream(&in);
    stream.setVersion(QDataStream::Qt_5_15);
    QSet<QString> seen;
    bool ok = true;
    while (ok && !stream.atEnd()) {
        Entry entry;
        quint64 size = 0;
        stream >> entry.path >> size;
        ok = stream.status() == QDataStream::Ok && IsAllowedPath(entry.path) && !seen.contains(entry.path) &&
             size <= static_cast<quint64>(in.bytesAvailable()) &&
             size <= static_cast<quint64>(std::numeric_limits<int>::max());
        if (!ok) break;
        entry.bytes.resize(static_cast<int>(size));
        ok = stream.readRawData(entry.bytes.data(), static_cast<int>(size)) == static_cast<int>(size);
        seen.insert(entry.path);
        entries.append(entry);
    }
    if (ok && !entries.isEmpty()) return true;
    entries.clear();
    return false;
}

// The backup is read once, checked, and replaces a restore staged before
// whole: a start after a kill applies the one or the other. The owner's
// alone, as the backup itself.
bool Stage(const QString& path, const char* stagedName) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QList<Entry> entries;
    if (!ReadWhole(path, bytes) || !buffer.open(QIODevice::ReadOnly) || !ReadContainer(buffer, entries)) {
        LogLine(5, "Stage", QStringLiteral("%1 is no backup file").arg(path));
        return false;
    }
    const QString staged = QDir(QRestoreAndBackup::StagingFolder()).filePath(QLatin1String(stagedName));
    QString why;
    if (SaveWhole(staged, bytes, why, MakeFolder::Yes, 0600)) return true;
    LogLine(6, "Stage", QStringLiteral("cannot copy %1 to %2 (%3)").arg(path, staged, why));
    return false;
}

QString Tr(const char* text) { return QCoreApplication::translate("QRestoreAndBackup", text); }

// Applies one staged file: true when it was applied. A file that is no
// backup is kept as a numbered ".bad" copy, so it is not tried at every
// start; one that could not be applied for another cause (a disk full or
// failing, a folder refused) stays for the next start. Either way the user
// is told what became of the live files, and why.
bool Apply(const QString& staged, bool configOnly) {
    QByteArray bytes;
    QList<Entry> entries;
    QBuffer buffer(&bytes);
    QString damage;
    QFile file(staged);
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        const QString why = file.errorString();
        LogLine(6, "ApplyStagedImport", QStringLiteral("cannot read %1 (%2)").arg(staged, why));
        TellNotice(
            Tr("The restore was not applied: %1 cannot be read (%2). Nothing was changed; the next start "
               "tries it again.")
                .arg(QDir::toNativeSeparators(staged), why));
        return false;
    }
    if (!buffer.open(QIODevice::ReadOnly) || !ReadContainer(buffer, entries))
        damage = QStringLiteral("damaged or no backup");
    if (configOnly)
        entries.erase(std::remove_if(entries.begin(), entries.end(), IsDatabaseEntry), entries.end());
    if (damage.isEmpty() && entries.isEmpty()) damage = QStringLiteral("no configuration in it");
    if (!damage.isEmpty()) {
        const QString copy = KeepDamagedFile(staged, KeepDamaged::Move, damage,
                                             Tr("The restore was not applied; nothing was changed."));
        // Without a copy it still must not be tried at every start.
        if (copy.isEmpty()) QFile::remove(staged);
        return false;
    }
    const Applied applied =
        ApplyRestore(staged, QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex(), entries);
    if (applied.why.isEmpty()) {
        LogLine(4, "ApplyStagedImport", QStringLiteral("applied %1").arg(staged));
        return true;
    }
    LogLine(6, "ApplyStagedImport", QStringLiteral("%1 was not applied (%2)").arg(staged, applied.why));
    const QString waits = QDir::toNativeSeparators(staged);
    if (applied.left.files > 0)
        TellNotice(StuckText(applied.left) + QLatin1Char(' ') +
                   Tr("What stopped it: %1. The backup waits in %2, and is applied once they are back.")
                       .arg(applied.why, waits));
    else if (applied.left.Any())
        TellNotice(StuckText(applied.left) + QLatin1Char(' ') +
                   Tr("What stopped it: %1. The backup waits in %2, and the next start tries it again.")
                       .arg(applied.why, waits));
    else if (applied.lasting)
        // Every start would fail alike: the user learns what it takes.
        TellNotice(Tr("The restore was not applied: %1. Nothing was changed. The backup waits in %2 and is "
                      "applied at the first start after the two folders are on one file system; to give the "
                      "restore up, remove that file.")
                       .arg(applied.why, waits));
    else
        TellNotice(Tr("The restore was not applied (%1). Nothing was changed; the backup waits in %2, and "
                      "the next start tries it again.")
                       .arg(applied.why, waits));
    return false;
}

}  // namespace

QRestoreAndBackup* QRestoreAndBackup::GetInstance() {
    static QRestoreAndBackup instance;
    return &instance;
}

QString QRestoreAndBackup::StagingFolder() { return QGetUserDataDirPath() + QStringLiteral("ImportWait"); }

int QRestoreAndBackup::BackupSystemData(QString path) {
    QMutexLocker lock(&g_mutex);
    QList<Entry> entries;
    if (!CollectConfig(entries) || !CollectDatabases(entries)) return -1;
    return WriteContainer(path, entries) ? 0 : -1;
}

int QRestoreAndBackup::BackupPlatformConfigSystemData(QString path) {
    QMutexLocker lock(&g_mutex);
    QList<Entry> entries;
    if (!CollectConfig(entries)) return -1;
    return WriteContainer(path, entries) ? 0 : -1;
}

bool QRestoreAndBackup::CopyImportWaitDir(QString path) {
    QMutexLocker lock(&g_mutex);
    return Stage(path, kStagedAllData);
}

bool QRestoreAndBackup::CopyImportPlatConfigWaitDir(QString path) {
    QMutexLocker lock(&g_mutex);
    return Stage(path, kStagedPlatConfig);
}

bool QRestoreAndBackup::HasStagedImport() const {
    QMutexLocker lock(&g_mutex);
    const QDir folder(StagingFolder());
    return folder.exists(QLatin1String(kStagedAllData)) || folder.exists(QLatin1String(kStagedPlatConfig)) ||
           RestoreUnderWay();
}

bool QRestoreAndBackup::ApplyStagedImport() {
    QMutexLocker lock(&g_mutex);
    // What an earlier start left half done comes first; while files it set
    // aside cannot be put back, or a restore applied then cannot be cleared
    // away, nothing else is applied.
    const Interrupted earlier = FinishInterruptedRestore();
    if (earlier == Interrupted::Stuck || earlier == Interrupted::Held) return false;
    const QDir folder(StagingFolder());
    bool ok = true;
    bool staged = false;
    // All data first: a platform restore staged later goes over it.
    const struct {
        const char* name;
        bool configOnly;
    } files[] = {{kStagedAllData, false}, {kStagedPlatConfig, true}};
    for (const auto& f : files) {
        const QString file = folder.filePath(QLatin1String(f.name));
        if (!QFile::exists(file)) continue;
        staged = true;
        ok = Apply(file, f.configOnly) && ok;
        // A restore that could not clear itself away holds the other back.
        if (RestoreUnderWay()) return false;
    }
    // A roll-back with nothing staged any more ended a restore refused (and
    // told) at an earlier start: nothing was applied now.
    return staged ? ok : earlier != Interrupted::RolledBack;
}

}  // namespace Groundwork
