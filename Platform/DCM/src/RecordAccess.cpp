#include "DCM/RecordAccess.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include "kbl/DPrintLog.h"
#include "kbl/DStr.h"

namespace DCM {

namespace {

// Recordings this close to an alarm, before or after it, belong to it.
constexpr int64_t kAlarmWindowSec = 30;

void LogLine(const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("DCM/RecordAccess", 0, func, "", 6, "%s", text.toUtf8().constData());
}

// The name of the calling thread's connection to the index; QtSql
// connections must not cross threads. Removed when the thread ends.
struct IndexConnection {
    QString name;
    QString path;
    ~IndexConnection() {
        if (name.isEmpty()) return;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
};

bool OpenIndex(QSqlDatabase& db) {
    // Closed when the thread ends (the main thread's at exit).
    thread_local IndexConnection connection;
    IndexConnection* mine = &connection;
    const QString path = QString::fromStdString(RecordIndexPath());
    if (mine->path != path) {
        if (!mine->name.isEmpty()) {
            QSqlDatabase::database(mine->name, false).close();
            QSqlDatabase::removeDatabase(mine->name);
        }
        mine->name =
            QStringLiteral("RecordIndex-%1").arg(reinterpret_cast<quintptr>(QThread::currentThread()), 0, 16);
        mine->path = path;
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
        QSqlDatabase created = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), mine->name);
        created.setDatabaseName(path);
        created.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!created.open()) {
            LogLine("OpenIndex", created.lastError().text());
            return false;
        }
        QSqlQuery setup(created);
        setup.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        if (!setup.exec(
                QStringLiteral("CREATE TABLE IF NOT EXISTS records (id INTEGER PRIMARY KEY, camera TEXT, "
                               "start INTEGER, end INTEGER, path TEXT, alarmType INTEGER)")) ||
            !setup.exec(
                QStringLiteral("CREATE INDEX IF NOT EXISTS records_camera ON records (camera, start)"))) {
            LogLine("OpenIndex", setup.lastError().text());
            return false;
        }
    }
    db = QSqlDatabase::database(mine->name, false);
    return db.isOpen();
}

QByteArray TimeText(int64_t secs) {
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
}

RecordInfo MakeRecord(const QString& camera, int64_t start, int64_t end, const QString& path) {
    RecordInfo info;
    const QFileInfo file(path);
    QString folder = file.path();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    kbl::DStr::strcpy_x(info.filePathHead, folder.toUtf8().constData(), sizeof info.filePathHead);
    kbl::DStr::strcpy_x(info.filePathTail, file.fileName().toUtf8().constData(), sizeof info.filePathTail);
    kbl::DStr::strcpy_x(info.cameraId, camera.toLatin1().constData(), sizeof info.cameraId);
    kbl::DStr::strcpy_x(info.labelHead, TimeText(start).constData(), sizeof info.labelHead);
    kbl::DStr::strcpy_x(info.labelTail, TimeText(end).constData(), sizeof info.labelTail);
    info.startTime = start;
    info.endTime = end;
    return info;
}

class CRecordAccessComponent final : public IRecordAccessComponent {
public:
    int QueryAlarmRecord(int64_t time, int /*alarmType*/, const char* cameraId,
                         std::list<RecordInfo>* records) override {
        if (cameraId == nullptr || records == nullptr) return -1;
        QSqlDatabase db;
        if (!OpenIndex(db)) return 0;
        QSqlQuery query(db);
        query.prepare(
            QStringLiteral("SELECT camera, start, end, path FROM records "
                           "WHERE camera = ? AND start <= ? AND end >= ? ORDER BY start, id"));
        query.addBindValue(QString::fromLatin1(cameraId));
        query.addBindValue(static_cast<qint64>(time + kAlarmWindowSec));
        query.addBindValue(static_cast<qint64>(time - kAlarmWindowSec));
        if (!query.exec()) {
            LogLine("QueryAlarmRecord", query.lastError().text());
            return 0;
        }
        while (query.next())
            records->push_back(MakeRecord(query.value(0).toString(), query.value(1).toLongLong(),
                                          query.value(2).toLongLong(), query.value(3).toString()));
        return 0;
    }

    int AddRecordIndex(const std::string& cameraId, int64_t start, int64_t end, const std::string& path,
                       int alarmType) override {
        QSqlDatabase db;
        if (!OpenIndex(db)) return -1;
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO records (camera, start, end, path, alarmType) VALUES (?, ?, ?, ?, ?)"));
        insert.addBindValue(QString::fromStdString(cameraId));
        insert.addBindValue(static_cast<qint64>(start));
        insert.addBindValue(static_cast<qint64>(end));
        insert.addBindValue(QString::fromStdString(path));
        insert.addBindValue(alarmType);
        if (!insert.exec()) {
            LogLine("AddRecordIndex", insert.lastError().text());
            return -1;
        }
        return 0;
    }
};

}  // namespace

RecordInfo::RecordInfo() : filePathHead{}, filePathTail{}, cameraId{}, labelHead{}, labelTail{} {}

IRecordAccessComponent::~IRecordAccessComponent() = default;

IRecordAccessComponent* GetRecordAccessComponent() {
    static CRecordAccessComponent component;
    return &component;
}

std::string RecordIndexPath() {
    return QDir::current().filePath(QStringLiteral("UserData/Record.db")).toStdString();
}

}  // namespace DCM
