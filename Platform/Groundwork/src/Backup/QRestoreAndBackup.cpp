#include "Groundwork/QRestoreAndBackup.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <limits>

#include <stdio.h>
#include <unistd.h>

#include "Common/ThreadDatabase.h"
#include "Groundwork/DamagedFile.h"
#include "Groundwork/FolderPath.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

const char kMagic[] = "WDXBAK1";
constexpr int kMagicSize = sizeof(kMagic) - 1;
const char kConfigPrefix[] = "Conf/User/";
const char kDataPrefix[] = "UserData/";
// The key of the settings file's secrets stays with the installation.
const char kSecretKeyFile[] = "System.key";
const char kStagedAllData[] = "Import.dedata";
const char kStagedPlatConfig[] = "ImportPlatConfig.dedata";

struct Entry {
    QString path;  // relative to the application folder, "/" separated
    QByteArray bytes;
};

QMutex g_mutex;

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/QRestoreAndBackup", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

QString AppFile(const QString& relative) { return QDir::current().absoluteFilePath(relative); }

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
        if (relative == QLatin1String(kSecretKeyFile)) continue;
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
        if (OpenThreadDatabase(tag, file, {}, db)) {
            QSqlQuery vacuum(db);
            ok = vacuum.prepare(QStringLiteral("VACUUM INTO ?"));
            vacuum.addBindValue(copy);
            ok = ok && vacuum.exec();
            if (!ok) LogLine(6, "SnapshotDatabase", file + QStringLiteral(": ") + vacuum.lastError().text());
        }
    }
    CloseThreadDatabase(tag);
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

bool WriteContainer(const QString& path, const QList<Entry>& entries) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        LogLine(6, "WriteContainer", QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    QDataStream stream(&out);
    stream.setVersion(QDataStream::Qt_5_15);
    stream.writeRawData(kMagic, kMagicSize);
    for (const Entry& entry : entries) {
        stream << entry.path << static_cast<quint64>(entry.bytes.size());
        stream.writeRawData(entry.bytes.constData(), entry.bytes.size());
    }
    if (stream.status() != QDataStream::Ok || !out.commit()) {
        LogLine(6, "WriteContainer", QStringLiteral("writing %1 failed").arg(path));
        return false;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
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
bool ReadContainer(const QString& path, QList<Entry>& entries) {
    entries.clear();
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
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

bool IsDatabase(const Entry& entry) { return entry.path.startsWith(QLatin1String(kDataPrefix)); }

// The files that go with a database: an old log or journal left beside a
// restored database would be replayed onto it.
QStringList DatabaseCompanions(const QString& db) {
    return {db + QStringLiteral("-wal"), db + QStringLiteral("-shm"), db + QStringLiteral("-journal")};
}

bool WriteFile(const QString& target, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) return false;
    return ::fsync(out.handle()) == 0;
}

// Moves a file over another (POSIX rename replaces the target at once).
bool MoveOver(const QString& from, const QString& to) {
    if (!QDir().mkpath(QFileInfo(to).absolutePath())) return false;
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Writes the entries beside the live files, then swaps them in; a failure at
// any step puts every live file back. The scratch folder goes either way.
class Swap {
public:
    explicit Swap(const QString& scratch) : m_scratch(scratch) { QDir(m_scratch).removeRecursively(); }
    ~Swap() { QDir(m_scratch).removeRecursively(); }

    // cause: what failed, for the user and the log.
    bool Prepare(const QList<Entry>& entries, QString& cause) {
        for (const Entry& entry : entries) {
            if (WriteFile(New(entry.path), entry.bytes)) continue;
            cause = QStringLiteral("cannot write %1").arg(New(entry.path));
            return false;
        }
        return true;
    }

    bool Commit(const QList<Entry>& entries, QString& cause) {
        for (const Entry& entry : entries) {
            if (SwapIn(entry)) continue;
            cause = QStringLiteral("cannot replace %1").arg(AppFile(entry.path));
            RollBack();
            return false;
        }
        return true;
    }

private:
    struct Moved {
        QString live;
        QString aside;  // empty: there was no live file
    };

    QString New(const QString& relative) const { return m_scratch + QStringLiteral("/new/") + relative; }
    QString Aside(const QString& live) const {
        return m_scratch + QStringLiteral("/old/") + QDir::current().relativeFilePath(live);
    }

    bool MoveAside(const QString& live) {
        if (!QFileInfo::exists(live)) {
            m_moved.append({live, QString()});
            return true;
        }
        const QString aside = Aside(live);
        if (!MoveOver(live, aside)) return false;
        m_moved.append({live, aside});
        return true;
    }

    bool SwapIn(const Entry& entry) {
        const QString live = AppFile(entry.path);
        if (IsDatabase(entry)) {
            // This thread's own connection would keep the replaced file.
            CloseThreadDatabasesAt(live);
            for (const QString& companion : DatabaseCompanions(live))
                if (!MoveAside(companion)) return false;
        }
        return MoveAside(live) && MoveOver(New(entry.path), live);
    }

    void RollBack() {
        for (auto it = m_moved.crbegin(); it != m_moved.crend(); ++it) {
            if (it->aside.isEmpty())
                QFile::remove(it->live);
            else if (!MoveOver(it->aside, it->live))
                LogLine(6, "ApplyStagedImport", QStringLiteral("cannot put back %1").arg(it->live));
        }
        m_moved.clear();
    }

    QString m_scratch;
    QList<Moved> m_moved;
};

bool Stage(const QString& path, const char* stagedName) {
    QList<Entry> entries;
    if (QFileInfo(path).size() <= 0 || !ReadContainer(path, entries)) {
        LogLine(5, "Stage", QStringLiteral("%1 is no backup file").arg(path));
        return false;
    }
    const QString folder = QRestoreAndBackup::StagingFolder();
    const QString staged = QDir(folder).filePath(QLatin1String(stagedName));
    QFile::remove(staged);
    if (!QDir().mkpath(folder) || !QFile::copy(path, staged)) {
        LogLine(6, "Stage", QStringLiteral("cannot copy %1 to %2").arg(path, staged));
        return false;
    }
    return true;
}

// Empty when every entry went in; else what stopped it (nothing was changed).
QString ApplyEntries(const QString& staged, bool configOnly) {
    QList<Entry> entries;
    if (!ReadContainer(staged, entries)) return QStringLiteral("damaged or no backup");
    if (configOnly) entries.erase(std::remove_if(entries.begin(), entries.end(), IsDatabase), entries.end());
    if (entries.isEmpty()) return QStringLiteral("no configuration in it");
    Swap swap(QRestoreAndBackup::StagingFolder() + QStringLiteral("/Scratch"));
    QString cause;
    if (!swap.Prepare(entries, cause) || !swap.Commit(entries, cause)) return cause;
    return QString();
}

// Applies one staged file: true when it was applied. A refused file is kept
// as a numbered ".bad" copy, so it is not tried at every start, and the user
// is told.
bool Apply(const QString& staged, bool configOnly) {
    const QString cause = ApplyEntries(staged, configOnly);
    if (cause.isEmpty()) {
        QFile::remove(staged);
        LogLine(4, "ApplyStagedImport", QStringLiteral("applied %1").arg(staged));
        return true;
    }
    const QString copy =
        KeepDamagedFile(staged, KeepDamaged::Move, cause,
                        QCoreApplication::translate("QRestoreAndBackup",
                                                    "The restore was not applied; nothing was changed."));
    // Without a copy it still must not be tried at every start.
    if (copy.isEmpty()) QFile::remove(staged);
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
    return folder.exists(QLatin1String(kStagedAllData)) || folder.exists(QLatin1String(kStagedPlatConfig));
}

bool QRestoreAndBackup::ApplyStagedImport() {
    QMutexLocker lock(&g_mutex);
    const QDir folder(StagingFolder());
    bool ok = true;
    // All data first: a platform restore staged later goes over it.
    const struct {
        const char* name;
        bool configOnly;
    } staged[] = {{kStagedAllData, false}, {kStagedPlatConfig, true}};
    for (const auto& s : staged) {
        const QString file = folder.filePath(QLatin1String(s.name));
        if (QFile::exists(file)) ok = Apply(file, s.configOnly) && ok;
    }
    return ok;
}

}  // namespace Groundwork
