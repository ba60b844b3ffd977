#include "Groundwork/QRestoreAndBackup.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "Common/ThreadDatabase.h"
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
// folder may be named; no entry may climb out of them.
bool IsAllowedPath(const QString& path) {
    if (path.contains(QLatin1Char('\\')) || QDir::isAbsolutePath(path)) return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    if (path.startsWith(QLatin1String(kConfigPrefix))) return parts.size() > 2;
    return parts.size() == 2 && parts[0] == QLatin1String("UserData") && path.endsWith(QLatin1String(".db"));
}

bool ReadContainer(const QString& path, QList<Entry>& entries) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray magic(kMagicSize, '\0');
    if (in.read(magic.data(), kMagicSize) != kMagicSize || magic != QByteArray(kMagic)) return false;
    QDataStream stream(&in);
    stream.setVersion(QDataStream::Qt_5_15);
    while (!stream.atEnd()) {
        Entry entry;
        quint64 size = 0;
        stream >> entry.path >> size;
        if (stream.status() != QDataStream::Ok || !IsAllowedPath(entry.path)) return false;
        if (size > static_cast<quint64>(in.bytesAvailable())) return false;
        entry.bytes.resize(static_cast<int>(size));
        if (stream.readRawData(entry.bytes.data(), static_cast<int>(size)) != static_cast<int>(size))
            return false;
        entries.append(entry);
    }
    return true;
}

bool WriteEntry(const Entry& entry) {
    const QString target = AppFile(entry.path);
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) return false;
    if (entry.path.startsWith(QLatin1String(kDataPrefix))) {
        // A log of the database being replaced must not be replayed onto it.
        QFile::remove(target + QStringLiteral("-wal"));
        QFile::remove(target + QStringLiteral("-shm"));
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(entry.bytes) != entry.bytes.size() || !out.commit()) {
        LogLine(6, "WriteEntry", QStringLiteral("cannot write %1").arg(target));
        return false;
    }
    return true;
}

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

bool Apply(const QString& staged, bool configOnly) {
    QList<Entry> entries;
    bool ok = ReadContainer(staged, entries);
    for (const Entry& entry : entries) {
        if (configOnly && !entry.path.startsWith(QLatin1String(kConfigPrefix))) continue;
        ok = WriteEntry(entry) && ok;
    }
    if (ok) {
        QFile::remove(staged);
        LogLine(4, "ApplyStagedImport", QStringLiteral("applied %1").arg(staged));
        return true;
    }
    const QString bad = staged + QStringLiteral(".bad");
    QFile::remove(bad);
    QFile::rename(staged, bad);
    LogLine(6, "ApplyStagedImport", QStringLiteral("%1 could not be applied; kept as %2").arg(staged, bad));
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
