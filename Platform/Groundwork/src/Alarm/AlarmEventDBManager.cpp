#include "Groundwork/AlarmEventDBManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "Common/SqlLike.h"
#include "UnstoredAlarms.h"
#include "AlarmPicture.h"
#include "kbl/ThreadDatabase.h"
#include "Groundwork/AlarmSchemeCommon.h"
#include "Groundwork/FolderPath.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/AlarmRecords.h"
#include "kbl/DPrintLog.h"
#include "kbl/DStr.h"

namespace {

const char kLogFile[] = "Groundwork/AlarmEventDBManager";

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log(kLogFile, 0, func, "", level, "%s", text.toUtf8().constData());
}

bool Open(QSqlDatabase& db) {
    static const QStringList schema = {
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS events ("
            "id INTEGER PRIMARY KEY AUTOINCREMENT, source_id TEXT, alarm_type INTEGER, "
            "device_id INTEGER, channel INTEGER, sub_type INTEGER, reserved_int1 INTEGER, "
            "reserved_int2 INTEGER, suppressed INTEGER, camera_id TEXT, event_state INTEGER, "
            "reserved_text1 TEXT, picture_path TEXT, reserved_int3 INTEGER, ivs_data_path TEXT, "
            "reserved_time INTEGER, event_time INTEGER, raw_data BLOB, object_text_valid INTEGER, "
            "object_text TEXT, reserved_text2 TEXT, time_text TEXT, reserved_flag INTEGER, "
            "deal_state INTEGER NOT NULL DEFAULT 16, handler TEXT, handle_time INTEGER, remark TEXT)"),
        // By time (and, from the index alone, the log search's counts and the
        // types of a period), by type and time (a type's events of a day), by
        // device (a device's events, its removal). Indexes that only
        // repeated the start of one of these are dropped: each row costs
        // every index a write.
        QStringLiteral("CREATE INDEX IF NOT EXISTS events_log ON events(event_time, device_id, alarm_type, "
                       "event_state, deal_state)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS events_type_time ON events(alarm_type, event_time)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS events_device ON events(device_id)"),
        QStringLiteral("DROP INDEX IF EXISTS events_time"),
        QStringLiteral("DROP INDEX IF EXISTS events_type"),
        QStringLiteral("DROP INDEX IF EXISTS events_time_type")};
    return kbl::OpenThreadDatabase(QStringLiteral("Alarm"), AlarmEventDBManager::DatabasePath(), schema, db);
}

const char kColumns[] =
    "id, source_id, alarm_type, device_id, channel, sub_type, reserved_int1, reserved_int2, suppressed, "
    "camera_id, event_state, reserved_text1, picture_path, reserved_int3, ivs_data_path, reserved_time, "
    "event_time, raw_data, object_text_valid, object_text, reserved_text2, time_text, reserved_flag, "
    "deal_state, handler, handle_time, remark";

QVariant TimeValue(const QDateTime& t) { return t.isValid() ? QVariant(t.toMSecsSinceEpoch()) : QVariant(); }

QDateTime TimeFrom(const QVariant& v) {
    return v.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(v.toLongLong());
}

// A text that is never null ("" when the column is).
QString NonNull(const QVariant& v) {
    const QString s = v.toString();
    return s.isNull() ? QStringLiteral("") : s;
}

AlarmEventHandleInfo ReadRow(const QSqlQuery& q) {
    AlarmEventHandleInfo info;
    AlarmEvent& e = info.event;
    e.eventId = q.value(0).toInt();
    e.typeInfo.sourceId = NonNull(q.value(1));
    e.typeInfo.alarmType = q.value(2).toInt();
    e.typeInfo.deviceId = q.value(3).toInt();
    e.typeInfo.channel = q.value(4).toInt();
    e.typeInfo.subType = q.value(5).toInt();
    e.reservedInt1 = q.value(6).toInt();
    e.reservedInt2 = q.value(7).toInt();
    e.suppressed = q.value(8).toBool();
    e.cameraId = q.value(9).toString();
    e.eventState = q.value(10).toInt();
    e.reservedText1 = NonNull(q.value(11));
    e.picturePath = Groundwork::FindAlarmPicture(q.value(12).toString());
    e.reservedInt3 = q.value(13).toInt();
    e.ivsDataPath = Groundwork::FindAlarmPicture(q.value(14).toString());
    e.reservedTime = TimeFrom(q.value(15));
    e.eventTime = q.value(16).toLongLong();
    e.rawData = q.value(17).toByteArray();
    e.objectTextValid = q.value(18).toBool();
    SetAlarmObjectText(e, q.value(19).toString());
    e.reservedText2 = q.value(20).toString();
    e.timeText = q.value(21).toString();
    e.reservedFlag = q.value(22).toBool();
    info.dealState = q.value(23).toInt();
    info.handler = q.value(24).toString();
    info.handleTime = TimeFrom(q.value(25));
    info.remark = q.value(26).toString();
    return info;
}

// "(3,7,12)" into its numbers; an empty text is an empty list. false for any
// other form: the text is read, never pasted into SQL.
bool ParseIdList(const std::string& text, QVariantList& ids) {
    ids.clear();
    const QString s = QString::fromStdString(text).trimmed();
    if (s.isEmpty()) return true;
    if (!s.startsWith(QLatin1Char('(')) || !s.endsWith(QLatin1Char(')'))) return false;
    const QString inner = s.mid(1, s.size() - 2).trimmed();
    if (inner.isEmpty()) return true;
    for (const QString& part : inner.split(QLatin1Char(','))) {
        bool ok = false;
        const qlonglong id = part.trimmed().toLongLong(&ok);
        if (!ok) return false;
        ids.append(id);
    }
    return true;
}

// The WHERE clause of a condition with its bound values.
struct Filter {
    QStringList terms;
    QVariantList values;
    bool valid = true;

    void Add(const QString& term, const QVariantList& bound = {}) {
        terms << term;
        values << bound;
    }
    // The list goes in as one bound value, a JSON array that SQLite's
    // json_each reads: a list of every device of a big site bound value by
    // value costs its parse time with the square of its length (the query
    // layer names each value, and SQLite looks each name up among the others).
    void AddList(const char* column, const QVariantList& ids) {
        if (ids.isEmpty()) return;
        QStringList numbers;
        numbers.reserve(ids.size());
        for (const QVariant& id : ids) numbers << QString::number(id.toLongLong());
        Add(QStringLiteral("%1 IN (SELECT value FROM json_each(?))").arg(QLatin1String(column)),
            {QLatin1Char('[') + numbers.join(QLatin1Char(',')) + QLatin1Char(']')});
    }
    QString Where() const {
        return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    }
};

// How the log search's queries reach their rows: by the time range alone.
// Its device and type lists are long (every device, every type of the chosen
// groups); left to the planner without statistics, they pick the device
// index and sort the whole range for a page.
enum class ListUse { Indexed, ByTime };

// A zero end time sets no time limit.
Filter MakeFilter(const AlarmQueryCondition& cond, int deal, int type, bool withTime = true,
                  ListUse lists = ListUse::Indexed) {
    Filter f;
    if (withTime && cond.endTime != 0)
        f.Add(QStringLiteral("event_time BETWEEN ? AND ?"),
              {QVariant::fromValue<qlonglong>(cond.startTime), QVariant::fromValue<qlonglong>(cond.endTime)});
    QVariantList devices, types;
    if (!ParseIdList(cond.deviceIds, devices) || !ParseIdList(cond.alarmTypes, types)) {
        LogLine(5, "MakeFilter", QStringLiteral("malformed id list; nothing matches"));
        f.valid = false;
        return f;
    }
    // A unary "+" keeps the planner off the column's index (SQLite's query optimizer overview,
    // "Disqualifying WHERE clause terms using unary-+").
    const bool byTime = lists == ListUse::ByTime && withTime && cond.endTime != 0;
    f.AddList(byTime ? "+device_id" : "device_id", devices);
    f.AddList(byTime ? "+alarm_type" : "alarm_type", types);
    if (!cond.filterText.empty()) {
        const QString like = Groundwork::LikePattern(QString::fromStdString(cond.filterText));
        f.Add(QStringLiteral("(object_text LIKE ? ESCAPE '\\' OR remark LIKE ? ESCAPE '\\' OR handler LIKE ? "
                             "ESCAPE '\\')"),
              {like, like, like});
    }
    if (cond.eventState != -1) f.Add(QStringLiteral("event_state = ?"), {cond.eventState});
    if (cond.dealState != -1) f.Add(QStringLiteral("(deal_state & ?) != 0"), {cond.dealState});
    if (deal != -1) f.Add(QStringLiteral("(deal_state & ?) != 0"), {deal});
    if (type != -1) f.Add(QStringLiteral("alarm_type = ?"), {type});
    if (cond.lastEventId > 0)
        f.Add(QStringLiteral("id <= ?"), {QVariant::fromValue<qlonglong>(cond.lastEventId)});
    return f;
}

bool Run(QSqlQuery& q, const QString& sql, const QVariantList& values, const char* func) {
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (q.exec()) return true;
    LogLine(6, func, q.lastError().text());
    return false;
}

// Runs the filter's page of columns, newest first from row first on, at most
// count rows (-1: all), and hands the query to read. fromEnd counts from the
// oldest end instead, and the rows then come oldest first.
template <typename Read>
void SelectPage(const Filter& f, const char* columns, int first, int count, bool fromEnd, const char* func,
                Read read) {
    QSqlDatabase db;
    if (!f.valid || !Open(db)) return;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString order = fromEnd ? QStringLiteral("ASC") : QStringLiteral("DESC");
    const QString sql =
        QStringLiteral("SELECT %1 FROM events%2 ORDER BY event_time %3, id %3 LIMIT ? OFFSET ?")
            .arg(QLatin1String(columns), f.Where(), order);
    if (!Run(q, sql, f.values + QVariantList{count, qMax(0, first)}, func)) return;
    read(q);
}

// Rows newest first from row first on; fromEnd takes the count rows at the
// end of that order (the oldest), still listed newest first.
void SelectEvents(const Filter& f, int first, int count, QList<AlarmEventHandleInfo>& out, const char* func,
                  bool fromEnd = false) {
    SelectPage(f, kColumns, first, count, fromEnd, func, [&](QSqlQuery& q) {
        const int start = out.size();
        while (q.next()) out.append(ReadRow(q));
        if (fromEnd) std::reverse(out.begin() + start, out.end());
    });
}

int CountEvents(const Filter& f, const char* func) {
    QSqlDatabase db;
    if (!f.valid || !Open(db)) return 0;
    QSqlQuery q(db);
    if (!Run(q, QStringLiteral("SELECT COUNT(*) FROM events") + f.Where(), f.values, func) || !q.next())
        return 0;
    return q.value(0).toInt();
}

// The columns of a log-search row, read straight into the row: the device
// id whole (64 bits), and nothing the log does not show.
const char kLogColumns[] =
    "id, alarm_type, device_id, channel, event_state, event_time, remark, deal_state, object_text, "
    "picture_path";

// Device kinds of the rows of one read, asked once per device.
class DeviceKinds {
public:
    int Of(int64_t device) {
        if (!m_devices) return 0;
        auto it = m_kinds.find(device);
        if (it == m_kinds.end()) it = m_kinds.emplace(device, m_devices->GetDeviceType(device)).first;
        return it->second;
    }

private:
    KWDXLogic::IDeviceManager* m_devices = KWDXLogic::GetDeviceManager();
    std::map<int64_t, int> m_kinds;
};

void CopyText(char* to, size_t size, const QVariant& v) {
    CopyUtf8Bounded(to, static_cast<int>(size), v.toString().toUtf8());
}

Quelt::ADSAlarmInfo ReadLogRow(const QSqlQuery& q, DeviceKinds& kinds) {
    Quelt::ADSAlarmInfo row;
    row.nAlarmType = q.value(1).toInt();
    const int64_t device = q.value(2).toLongLong();
    std::snprintf(row.szDevId, sizeof row.szDevId, "%lld", static_cast<long long>(device));
    row.nChannel = q.value(3).toInt();
    row.nEventType = q.value(4).toInt();
    row.nAlarmTime = q.value(5).toLongLong();
    CopyText(row.szHandleRemark, sizeof row.szHandleRemark, q.value(6));
    row.nDevType = kinds.Of(device);
    row.nHandleState = q.value(7).toInt();
    CopyText(row.szPicText, sizeof row.szPicText, q.value(8));
    std::memcpy(row.szExtraInfo, row.szPicText, sizeof row.szExtraInfo);
    kbl::DStr::strcpy_x(row.szPicPath,
                        QFile::encodeName(Groundwork::FindAlarmPicture(q.value(9).toString())).constData(),
                        static_cast<int>(sizeof row.szPicPath));
    return row;
}

void BindEvent(QSqlQuery& q, const AlarmEvent& e) {
    const QVariant values[] = {e.typeInfo.sourceId,
                               e.typeInfo.alarmType,
                               e.typeInfo.deviceId,
                               e.typeInfo.channel,
                               e.typeInfo.subType,
                               e.reservedInt1,
                               e.reservedInt2,
                               e.suppressed,
                               e.cameraId,
                               e.eventState,
                               e.reservedText1,
                               e.picturePath,
                               e.reservedInt3,
                               e.ivsDataPath,
                               TimeValue(e.reservedTime),
                               QVariant::fromValue<qlonglong>(e.eventTime),
                               e.rawData,
                               e.objectTextValid,
                               AlarmObjectText(e),
                               e.reservedText2,
                               e.timeText,
                               e.reservedFlag};
    for (int i = 0; i < static_cast<int>(sizeof values / sizeof values[0]); ++i) q.bindValue(i, values[i]);
}

thread_local QString t_lastWriteError;
// The last failure was the disk's (full, or an I/O error): a row alone
// fails as the group did, and each try of one costs the journal a page.
thread_local bool t_lastWriteDisk = false;

void WriteFailed(const QSqlError& error) {
    constexpr int kSqliteIoErr = 10;
    constexpr int kSqliteFull = 13;
    t_lastWriteError = error.text();
    // A failed COMMIT comes from Qt's driver without SQLite's code, in
    // SQLite's own words.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    const QString words = error.databaseText();
    t_lastWriteDisk = code == kSqliteIoErr || code == kSqliteFull ||
                      words.contains(QLatin1String("database or disk is full")) ||
                      words.contains(QLatin1String("disk I/O error"));
    LogLine(6, "InsertAlarmEvents", error.text());
}

// The events in one transaction with one prepared statement, each with its
// handling (none: unhandled); each gets its row id as eventId. Nothing is
// stored when a row fails.
bool InsertGroup(QSqlDatabase& db, const QVector<AlarmEvent*>& events,
                 const QVector<const AlarmHandling*>& handlings) {
    if (!db.transaction()) {
        WriteFailed(db.lastError());
        return false;
    }
    bool ok = true;
    QVector<int> ids;
    {
        QSqlQuery q(db);
        ok = q.prepare(QStringLiteral(
            "INSERT INTO events (source_id, alarm_type, device_id, channel, sub_type, reserved_int1, "
            "reserved_int2, suppressed, camera_id, event_state, reserved_text1, picture_path, reserved_int3, "
            "ivs_data_path, reserved_time, event_time, raw_data, object_text_valid, object_text, "
            "reserved_text2, time_text, reserved_flag, deal_state, handler, handle_time, remark) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const AlarmHandling unhandled;
        for (int i = 0; ok && i < events.size(); ++i) {
            BindEvent(q, *events[i]);
            const AlarmHandling& h = i < handlings.size() && handlings[i] ? *handlings[i] : unhandled;
            q.bindValue(22, h.dealState);
            q.bindValue(23, h.handler);
            q.bindValue(24, TimeValue(h.handleTime));
            q.bindValue(25, h.remark);
            ok = q.exec();
            if (ok) ids << q.lastInsertId().toInt();
        }
        if (!ok) WriteFailed(q.lastError());
    }
    if (ok && db.commit()) {
        for (int i = 0; i < events.size(); ++i) events[i]->eventId = ids.at(i);
        return true;
    }
    if (ok) WriteFailed(db.lastError());
    db.rollback();
    return false;
}

// The handlings, by eventId, in one transaction; false (logged) when a row
// failed or matched no event.
bool UpdateHandlings(QSqlDatabase& db, const QList<AlarmEventHandleInfo>& infos) {
    if (!db.transaction()) {
        LogLine(6, "BatchHandleAlarmInfoFinished", db.lastError().text());
        return false;
    }
    bool ok = true;
    {
        // The handling only: the event's own fields stay as the device sent
        // them. The object text changes only where the handling notes a
        // removal of the alarm on the device.
        QSqlQuery handling(db), noted(db);
        ok =
            handling.prepare(QStringLiteral(
                "UPDATE events SET deal_state = ?, handler = ?, handle_time = ?, remark = ? WHERE id = ?")) &&
            noted.prepare(
                QStringLiteral("UPDATE events SET deal_state = ?, handler = ?, handle_time = ?, remark = ?, "
                               "object_text = ? WHERE id = ?"));
        for (auto it = infos.begin(); ok && it != infos.end(); ++it) {
            const bool note = AlarmSchemeCommon::IsDeviceRemovableAlarm(it->event.typeInfo.alarmType);
            QSqlQuery& q = note ? noted : handling;
            q.addBindValue(it->dealState);
            q.addBindValue(it->handler);
            q.addBindValue(TimeValue(it->handleTime));
            q.addBindValue(it->remark);
            if (note) q.addBindValue(AlarmObjectText(it->event));
            q.addBindValue(it->event.eventId);
            ok = q.exec();
            if (!ok) {
                LogLine(6, "BatchHandleAlarmInfoFinished", q.lastError().text());
            } else if (q.numRowsAffected() != 1) {
                // Nothing took the handling: the event is not in the store
                // (removed with its device, or never stored).
                LogLine(6, "BatchHandleAlarmInfoFinished",
                        QStringLiteral("event %1 is not in the store; its handling is not stored")
                            .arg(it->event.eventId));
                ok = false;
            }
        }
    }
    if (ok && db.commit()) return true;
    if (ok) LogLine(6, "BatchHandleAlarmInfoFinished", db.lastError().text());
    if (!db.rollback()) LogLine(6, "BatchHandleAlarmInfoFinished", db.lastError().text());
    return false;
}

// Log rows of the filter, newest first: from row first on, at most count
// (-1: all). fromEnd counts first from the oldest end instead; the rows still
// come newest first. last, when given, receives the key of the last row.
void SelectLogRows(const Filter& f, int first, int count, bool fromEnd, std::vector<Quelt::ADSAlarmInfo>& out,
                   const char* func, AlarmEventDBManager::LogKey* last = nullptr) {
    SelectPage(f, kLogColumns, first, count, fromEnd, func, [&](QSqlQuery& q) {
        DeviceKinds kinds;
        const size_t start = out.size();
        while (q.next()) {
            out.push_back(ReadLogRow(q, kinds));
            if (last) *last = {q.value(5).toLongLong(), q.value(0).toLongLong(), true};
        }
        if (fromEnd) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
    });
}

}  // namespace

AlarmEventDBManager::AlarmEventDBManager(QObject* parent) : QObject(parent) {}

AlarmEventDBManager::~AlarmEventDBManager() = default;

QString AlarmEventDBManager::LastWriteError() { return t_lastWriteError; }

bool AlarmEventDBManager::LastWriteWasDisk() { return t_lastWriteDisk; }

QString AlarmEventDBManager::DatabasePath() { return QGetUserDataDirPath() + QStringLiteral("Alarm.db"); }

bool AlarmEventDBManager::InsertAlarmEvent(AlarmEvent& e) { return InsertAlarmEvents({&e}); }

bool AlarmEventDBManager::InsertAlarmEvents(const QVector<AlarmEvent*>& events) {
    return InsertAlarmEvents(events, {});
}

bool AlarmEventDBManager::InsertAlarmEvents(const QVector<AlarmEvent*>& events,
                                            const QVector<const AlarmHandling*>& handlings) {
    t_lastWriteError.clear();
    t_lastWriteDisk = false;
    if (events.isEmpty()) return true;
    QSqlDatabase db;
    if (!Open(db)) {
        t_lastWriteError = QStringLiteral("it cannot be opened");
        return false;
    }
    ++m_nWrites;
    if (InsertGroup(db, events, handlings)) return true;
    if (events.size() == 1 || t_lastWriteDisk) return false;
    // One row the store refuses does not cost the others theirs.
    bool all = true;
    for (int i = 0; i < events.size(); ++i)
        all = InsertGroup(db, {events[i]}, {i < handlings.size() ? handlings[i] : nullptr}) && all;
    return all;
}

void AlarmEventDBManager::QueryAlarmCurDayDate(const AlarmQueryCondition& cond, int deal,
                                               QList<AlarmEventHandleInfo>& out, int first, int count,
                                               int type) {
    SelectEvents(MakeFilter(cond, deal, type), first, count, out, "QueryAlarmCurDayDate");
}

void AlarmEventDBManager::QueryLastTenAlarmData(const AlarmQueryCondition& cond, int deal,
                                                QList<AlarmEventHandleInfo>& out, int type) {
    SelectEvents(MakeFilter(cond, deal, type), 0, 10, out, "QueryLastTenAlarmData", true);
}

void AlarmEventDBManager::QueryAlarmDateNum(const AlarmQueryCondition& cond, int deal, int& out, int type) {
    out = CountEvents(MakeFilter(cond, deal, type), "QueryAlarmDateNum");
}

void AlarmEventDBManager::QueryAlarmTodayTotalNum(const AlarmQueryCondition& cond, int type, int& out) {
    out = CountEvents(MakeFilter(cond, -1, type), "QueryAlarmTodayTotalNum");
}

void AlarmEventDBManager::QueryAlarmHandleInfo(const AlarmQueryCondition& cond,
                                               QMap<int, QPair<int, int>>& out) {
    const Filter f = MakeFilter(cond, -1, -1);
    QSqlDatabase db;
    if (!f.valid || !Open(db)) return;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString sql =
        QStringLiteral(
            "SELECT alarm_type, SUM(deal_state <> 2), SUM(deal_state = 2) FROM events%1 GROUP BY "
            "alarm_type")
            .arg(f.Where());
    if (!Run(q, sql, f.values, "QueryAlarmHandleInfo")) return;
    while (q.next()) out.insert(q.value(0).toInt(), qMakePair(q.value(1).toInt(), q.value(2).toInt()));
}

void AlarmEventDBManager::QueryAlarmSevenDayData(const AlarmQueryCondition& cond,
                                                 QVector<QPair<int, int>>& out) {
    const Filter f = MakeFilter(cond, -1, -1);
    QSqlDatabase db;
    if (!f.valid || !Open(db)) return;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString sql =
        QStringLiteral("SELECT alarm_type, COUNT(*) FROM events%1 GROUP BY alarm_type ORDER BY alarm_type")
            .arg(f.Where());
    if (!Run(q, sql, f.values, "QueryAlarmSevenDayData")) return;
    while (q.next()) out.append(qMakePair(q.value(0).toInt(), q.value(1).toInt()));
}

void AlarmEventDBManager::QueryAllAlarmType(QVector<int>& out) {
    QSqlDatabase db;
    if (!Open(db)) return;
    QSqlQuery q(db);
    if (!Run(q, QStringLiteral("SELECT DISTINCT alarm_type FROM events ORDER BY alarm_type"), {},
             "QueryAllAlarmType"))
        return;
    while (q.next()) out.append(q.value(0).toInt());
}

bool AlarmEventDBManager::BatchHandleAlarmInfoFinished(const QList<AlarmEventHandleInfo>& infos) {
    if (infos.isEmpty()) return true;
    // The event manager stores no kept event while the handlings are sorted
    // and written: a handling goes either into its row or with its event.
    Groundwork::UnstoredHandlings unstored;
    QList<AlarmEventHandleInfo> rows;
    QList<const AlarmEventHandleInfo*> kept;
    for (const AlarmEventHandleInfo& info : infos) {
        const int32_t row = info.event.eventId > 0 ? info.event.eventId : unstored.RowOf(info.event.eventId);
        if (row < 0) {
            LogLine(6, "BatchHandleAlarmInfoFinished",
                    QStringLiteral("event %1 is neither stored nor kept to be stored; no handling is stored")
                        .arg(info.event.eventId));
            return false;
        }
        if (row == 0) {
            kept << &info;
            continue;
        }
        rows << info;
        rows.back().event.eventId = row;
    }
    if (!rows.isEmpty()) {
        QSqlDatabase db;
        if (!Open(db)) return false;
        ++m_nWrites;
        if (!UpdateHandlings(db, rows)) return false;
    }
    for (const AlarmEventHandleInfo* info : kept) {
        AlarmHandling handling;
        handling.dealState = info->dealState;
        handling.handler = info->handler;
        handling.handleTime = info->handleTime;
        handling.remark = info->remark;
        handling.notesText = AlarmSchemeCommon::IsDeviceRemovableAlarm(info->event.typeInfo.alarmType);
        if (handling.notesText) handling.objectText = AlarmObjectText(info->event);
        unstored.Keep(info->event.eventId, handling);
    }
    return true;
}

bool AlarmEventDBManager::ConfirmAlarmEvent(const AlarmEventHandleInfo& info) {
    if (!BatchHandleAlarmInfoFinished({info})) return false;
    emit SignalHandleEvent(info, false, false);
    return true;
}

void AlarmEventDBManager::AlarmUnHandleNumChanged(int count) { m_nUnHandleNum.store(count); }

void AlarmEventDBManager::RemoveDeviceAlarms(int64_t deviceId) {
    QSqlDatabase db;
    bool ok = Open(db);
    ++m_nWrites;
    if (ok) {
        QSqlQuery q(db);
        ok = Run(q, QStringLiteral("DELETE FROM events WHERE device_id = ?"),
                 {QVariant::fromValue<qlonglong>(deviceId)}, "RemoveDeviceAlarms");
    }
    emit SignalRemoveAlarmFinish(ok ? 0 : -1, deviceId);
}

void AlarmEventDBManager::QueryAlarmLogCount(const AlarmQueryCondition& cond, int& count) {
    count = CountEvents(MakeFilter(cond, -1, -1, true, ListUse::ByTime), "QueryAlarmLogCount");
}

void AlarmEventDBManager::QueryAlarmLog(const AlarmQueryCondition& cond,
                                        std::vector<Quelt::ADSAlarmInfo>& out) {
    const bool paged = cond.pageIndex > 0 && cond.pageSize > 0;
    SelectLogRows(MakeFilter(cond, -1, -1, true, ListUse::ByTime),
                  paged ? (cond.pageIndex - 1) * cond.pageSize : 0, paged ? cond.pageSize : -1, false, out,
                  "QueryAlarmLog");
}

void AlarmEventDBManager::QueryAlarmLogPage(const AlarmQueryCondition& cond, int total,
                                            std::vector<Quelt::ADSAlarmInfo>& out) {
    if (cond.pageIndex < 1 || cond.pageSize < 1) return QueryAlarmLog(cond, out);
    const long long first = static_cast<long long>(cond.pageIndex - 1) * cond.pageSize;
    const long long end = std::min<long long>(first + cond.pageSize, total);
    // A page at or past a total that turned out too small is read as asked.
    if (first >= total || first <= total - end) return QueryAlarmLog(cond, out);
    SelectLogRows(MakeFilter(cond, -1, -1, true, ListUse::ByTime), static_cast<int>(total - end),
                  static_cast<int>(end - first), true, out, "QueryAlarmLogPage");
}

void AlarmEventDBManager::QueryAlarmLogAfter(const AlarmQueryCondition& cond, LogKey& after, int count,
                                             std::vector<Quelt::ADSAlarmInfo>& out) {
    Filter f = MakeFilter(cond, -1, -1, true, ListUse::ByTime);
    if (after.valid) {
        const QVariant time = QVariant::fromValue<qlonglong>(after.time);
        // The first term alone bounds the index range; the second skips the
        // rows of the same second already read.
        f.Add(QStringLiteral("event_time <= ? AND (event_time < ? OR id < ?)"),
              {time, time, QVariant::fromValue<qlonglong>(after.id)});
    }
    SelectLogRows(f, 0, count, false, out, "QueryAlarmLogAfter", &after);
}

int64_t AlarmEventDBManager::LastEventId() {
    QSqlDatabase db;
    if (!Open(db)) return 0;
    QSqlQuery q(db);
    if (!Run(q, QStringLiteral("SELECT MAX(id) FROM events"), {}, "LastEventId") || !q.next()) return 0;
    return q.value(0).toLongLong();
}

int64_t AlarmEventDBManager::ChangeStamp() {
    QSqlDatabase db;
    if (!Open(db)) return -1;
    QSqlQuery q(db);
    // data_version changes with every commit of another connection; this
    // connection's own writes are counted in m_nWrites.
    if (!Run(q, QStringLiteral("PRAGMA data_version"), {}, "ChangeStamp") || !q.next()) return -1;
    return (q.value(0).toLongLong() << 32) + m_nWrites.load();
}

QSet<int> AlarmEventDBManager::GetExportAlarmType(const AlarmQueryCondition& cond) {
    QSet<int> types;
    const Filter f = MakeFilter(cond, -1, -1);
    QSqlDatabase db;
    if (!f.valid || !Open(db)) return types;
    QSqlQuery q(db);
    if (!Run(q, QStringLiteral("SELECT DISTINCT alarm_type FROM events") + f.Where(), f.values,
             "GetExportAlarmType"))
        return types;
    while (q.next()) types.insert(q.value(0).toInt());
    return types;
}
