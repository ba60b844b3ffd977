/*
 * Writes the frames of open streams to text files and keeps the SQLite index in which finished
 * recordings are found again. StartRecord creates the file and registers a Recording; from then on
 * the stream thread adds lines through Internal::RecordFrame until StopRecord takes the entry out,
 * closes the file and inserts the index row. A recording is therefore not found by
 * QueryAlarmRecord while it runs. The map of recordings is shared by callers and the stream thread
 * under m_mutex, while each database call uses the calling thread's own connection.
 */
#include "DCM/RecordAccess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <map>
#include <memory>
#include <mutex>

#include "StreamRecords.h"

#include "kbl/DPrintLog.h"
#include "kbl/ThreadDatabase.h"
#include "kbl/DStr.h"

namespace DCM {

namespace {

// Recordings this close to an alarm, before or after it, belong to it.
constexpr int64_t kAlarmWindowSec = 30;

// The text goes in as an argument of "%s", so a percent sign in a database error is not read as a
// format.
void LogLine(const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("DCM/RecordAccess", 0, func, "", 6, "%s", text.toUtf8().constData());
}

// The index file below the current (application) folder.
QString RecordIndexPath() { return QDir::current().filePath(QStringLiteral("UserData/Record.db")); }

// The calling thread's connection to the index (QtSql connections must not
// cross threads), closed when the thread ends.
bool OpenIndex(QSqlDatabase& db) {
    // Both statements say IF NOT EXISTS, so running them on an existing index file changes
    // nothing. The index on (camera, start) serves the equality on camera and the upper bound on
    // start in QueryAlarmRecord.
    static const QStringList schema = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS records (id INTEGER PRIMARY KEY, camera TEXT, "
                       "start INTEGER, end INTEGER, path TEXT, alarmType INTEGER)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS records_camera ON records (camera, start)")};
    return kbl::OpenThreadDatabase(QStringLiteral("RecordIndex"), RecordIndexPath(), schema, db);
}

QByteArray TimeText(int64_t secs) {
    // Gives local time, as fromSecsSinceEpoch does by default.
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
}

RecordInfo MakeRecord(const QString& camera, int64_t start, int64_t end, const QString& path) {
    RecordInfo info;
    // Splits the path so that head and tail join again without a separator: "/rec/a.simrec" gives
    // "/rec/" and "a.simrec". A file in the root already has the folder "/", hence the check
    // before adding one.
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

// A local recording of a stream.
struct Recording {
    // The stream handle; OnFrame and OnStreamClosed find the recordings of a stream by comparing
    // it, so one stream can feed several recordings.
    int64_t stream = 0;
    std::string cameraId;
    std::string path;
    int64_t start = 0;
    // QFile cannot be copied or moved; the pointer lets a Recording move into and out of the map.
    std::unique_ptr<QFile> file;
    // Set by a write error or the closing of the stream and not cleared again; later frames skip
    // the recording, but its entry stays until StopRecord.
    bool failed = false;
};

class CRecordAccessComponent final : public IRecordAccessComponent {
public:
    int QueryAlarmRecord(int64_t time, int /*alarmType*/, const char* cameraId,
                         std::list<RecordInfo>* records) override {
        if (cameraId == nullptr || records == nullptr) return -1;
        QSqlDatabase db;
        if (!OpenIndex(db)) return 0;
        QSqlQuery query(db);
        // Two ranges overlap when each starts before the other ends. For time 1000 the window is
        // 970 to 1030: a recording from 900 to 970 matches, one from 900 to 969 does not. The id
        // settles the order of equal starts.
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

    // Only a token to pass along: OpenRecordStream does not use its sink argument, and frames
    // arrive through Internal::RecordFrame instead.
    void* GetRecordSink() override { return this; }

    int StartRecord(int streamHandle, const char* cameraId, int /*streamType*/, const char* folder,
                    const char* /*deviceName*/, const char* /*channelName*/, void* /*user*/,
                    int /*mode*/) override {
        // IsStreamOpen takes the stream component's mutex, so it is called before m_mutex is
        // locked. The stream side likewise calls in here without its own mutex, so neither lock is
        // taken while the other is held.
        if (!cameraId || !folder || !Internal::IsStreamOpen(streamHandle)) return 0;
        const QString dir = QString::fromUtf8(folder);
        if (!QDir().mkpath(dir)) return 0;
        const QDateTime now = QDateTime::currentDateTime();
        const QString name = QString::fromUtf8(cameraId).replace(QLatin1Char('$'), QLatin1Char('_')) +
                             QLatin1Char('_') + now.toString(QStringLiteral("yyyyMMddhhmmss")) +
                             QStringLiteral(".simrec");
        Recording r;
        r.stream = streamHandle;
        r.cameraId = cameraId;
        // Stored as an absolute path, so the index entry still names the file when folder was
        // relative and the current folder changes.
        r.path = QDir(dir).absoluteFilePath(name).toStdString();
        r.start = now.toSecsSinceEpoch();
        r.file = std::make_unique<QFile>(QString::fromStdString(r.path));
        if (!r.file->open(QIODevice::WriteOnly | QIODevice::Text)) return 0;
        const QByteArray header = QStringLiteral("SIMREC 1 %1 %2\n").arg(cameraId).arg(r.start).toUtf8();
        // The flush makes a full disk or similar error show here, before a handle is given out.
        if (r.file->write(header) != header.size() || !r.file->flush()) return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted up only after the file and its header are written, so a failed start uses no
        // handle. The first handle is 1, which keeps 0 free for failure.
        const int handle = ++m_nLastRecord;
        m_records[handle] = std::move(r);
        return handle;
    }

    int CheckRecord(int recordHandle) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_records.find(recordHandle);
        return it == m_records.end() || it->second.failed ? -1 : 0;
    }

    int StopRecord(int recordHandle) override {
        Recording r;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_records.find(recordHandle);
            if (it == m_records.end()) return -1;
            // Once the entry is out of the map, OnFrame can no longer reach the file, so closing
            // and indexing need no lock and do not hold up the stream thread. The path is kept for
            // GetRecordFilePath, and a second stop of the same handle gets -1.
            r = std::move(it->second);
            m_records.erase(it);
            m_stoppedPaths[recordHandle] = r.path;
        }
        r.file->close();
        // The end time is the moment of the stop, not the time of the last frame.
        AddRecordIndex(r.cameraId, r.start, QDateTime::currentSecsSinceEpoch(), r.path, 0);
        return 0;
    }

    std::string GetRecordFilePath(int recordHandle) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_records.find(recordHandle);
        if (it != m_records.end()) return it->second.path;
        const auto stopped = m_stoppedPaths.find(recordHandle);
        return stopped == m_stoppedPaths.end() ? std::string() : stopped->second;
    }

    // A line per frame into the stream's running recordings, on the stream
    // thread. The time stays a count of seconds: turning it into local time
    // here would re-read the zone (tzset) on this thread while the GUI
    // thread converts its own times; readers format it where they show it.
    void OnFrame(int64_t stream, const SimFrame& frame) {
        // Built before the lock is taken, once for all recordings of the stream.
        const QByteArray line = QStringLiteral("%1 %2 %3\n")
                                    .arg(frame.sequence)
                                    .arg(static_cast<qint64>(frame.time))
                                    .arg(frame.streamType)
                                    .toUtf8();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_records) {
            Recording& r = entry.second;
            if (r.stream != stream || r.failed) continue;
            // Flushed per line because QFile buffers: a write error then marks the recording at
            // this frame, and CheckRecord reports it while the recording still runs.
            if (r.file->write(line) != line.size() || !r.file->flush()) r.failed = true;
        }
    }

    void OnStreamClosed(int64_t stream) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& entry : m_records)
            if (entry.second.stream == stream) entry.second.failed = true;
    }

private:
    std::mutex m_mutex;
    std::map<int, Recording> m_records;
    std::map<int, std::string> m_stoppedPaths;
    int m_nLastRecord = 0;
};

CRecordAccessComponent& Records() {
    // Built on the first call; C++ makes that initialisation happen once even when threads race
    // for it.
    static CRecordAccessComponent component;
    return component;
}

}  // namespace

RecordInfo::RecordInfo() : filePathHead{}, filePathTail{}, cameraId{}, labelHead{}, labelTail{} {}

IRecordAccessListen::~IRecordAccessListen() = default;
IRecordAccessComponent::~IRecordAccessComponent() = default;

IRecordAccessComponent* GetRecordAccessComponent() { return &Records(); }

namespace Internal {
// Called on the stream thread by the stream component for every delivered frame, recorded or not;
// OnFrame picks the matching recordings.
void RecordFrame(int64_t handle, const SimFrame& frame) { Records().OnFrame(handle, frame); }
void RecordStreamClosed(int64_t handle) { Records().OnStreamClosed(handle); }
}  // namespace Internal

}  // namespace DCM
