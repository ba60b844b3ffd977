/*
 * Keeps the client's log in a SQLite table: it adds a row for each operation, searches and counts
 * rows, and deletes those past their keeping time. Writing, searching, counting and deleting each
 * get their connection through Open. SearchRows and CountRows build their conditions with the same
 * WhereClause, so a page and its total agree on what matches. These methods return -1 on failure,
 * but QueryRows gives just an empty list.
 */
#include "Groundwork/ClientLogCtrl.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <mutex>

#include "Alarm/DeviceDirectory.h"
#include "Common/SqlLike.h"
#include "kbl/ThreadDatabase.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/QSystem.h"
#include "Kickoff/KickoffComponent.h"
#include "kbl/DPrintLog.h"

namespace {

// The log search groups these as system rows; every other code is an
// operation that may name a device and a channel.
bool IsSystemCode(int code) { return code == 1 || code == 2 || (code >= 21 && code <= 26) || code == 44; }

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/ClientLogCtrl", 0, func, "", level, "%s",
                                    text.toUtf8().constData());
}

// The logged-in user of the start-up component's login record; empty when
// nobody is logged in.
QString LoginUserName() {
    Kickoff::tagLoginRecord record;
    Kickoff::IKickoffComponent* kickoff = Kickoff::GetKickoffComponent();
    if (!kickoff || kickoff->GetLoginInfo(&record, sizeof record) < 0) return QString();
    // A name that fills the whole array would have no end mark; this one keeps fromUtf8 inside the
    // array.
    record.szUserName[sizeof record.szUserName - 1] = '\0';
    return QString::fromUtf8(record.szUserName);
}

bool Open(QSqlDatabase& db) {
    // The table is created only when it is absent, so a column added here does not reach a
    // database that already has the table.
    static const QStringList schema = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS ClientLog ("
                       "id INTEGER PRIMARY KEY AUTOINCREMENT, userName TEXT, operTime INTEGER, "
                       "logType INTEGER, decrInfo INTEGER, deviceId INTEGER, channel INTEGER, "
                       "devName TEXT, chnlName TEXT, note TEXT)")};
    return kbl::OpenThreadDatabase(QStringLiteral("ClientLog"), ClientLogCtrl::DatabasePath(), schema, db);
}

}  // namespace

ClientLogCtrl* ClientLogCtrl::GetInstance() {
    static ClientLogCtrl instance;
    static std::once_flag expired;
    // The first caller clears out old rows while others wait. A failure is ignored, so logging
    // still works. DeleteExpiredRows must not call GetInstance, or call_once would wait for
    // itself.
    std::call_once(expired, [] { instance.DeleteExpiredRows(QDateTime::currentDateTimeUtc()); });
    return &instance;
}

QString ClientLogCtrl::DatabasePath() { return QGetUserDataDirPath() + QStringLiteral("ClientLog.db"); }

int ClientLogCtrl::WriteClientOperateLog(DCM::clientlog_decrinfo_e code, qint64 deviceId, int channel,
                                         const std::string& note) {
    QSqlDatabase db;
    if (!Open(db)) return -1;
    const int decr = static_cast<int>(code);
    const bool system = IsSystemCode(decr);
    QSqlQuery insert(db);
    insert.prepare(
        QStringLiteral("INSERT INTO ClientLog (userName, operTime, logType, decrInfo, deviceId, channel, "
                       "devName, chnlName, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The values are bound by position and must keep the order of the column list above.
    insert.addBindValue(LoginUserName());
    insert.addBindValue(QDateTime::currentSecsSinceEpoch());
    // Type 1 is a system row and 2 an operation. A system row stores -1 for device and channel,
    // whatever the caller passed.
    insert.addBindValue(system ? 1 : 2);
    insert.addBindValue(decr);
    insert.addBindValue(system ? -1 : deviceId);
    insert.addBindValue(system ? -1 : channel);
    // The names as the device manager knows them when the operation is made.
    const bool named = !system && deviceId >= 0;
    insert.addBindValue(named ? QString::fromStdString(Groundwork::DeviceName(deviceId)) : QString());
    insert.addBindValue(
        named && channel >= 0 ? QString::fromStdString(Groundwork::UnitName(deviceId, channel)) : QString());
    insert.addBindValue(QString::fromStdString(note));
    if (!insert.exec()) {
        LogLine(6, "WriteClientOperateLog", insert.lastError().text());
        return -1;
    }
    return 0;
}

QList<ClientLogCtrl::Row> ClientLogCtrl::QueryRows(const QDateTime& from, const QDateTime& to,
                                                   const QList<int>& codes) {
    Search search;
    search.from = from.toSecsSinceEpoch();
    search.to = to.toSecsSinceEpoch();
    search.codes = codes;
    // An empty list means every code here, whereas a Search with allCodes off and no codes finds
    // nothing.
    search.allCodes = codes.isEmpty();
    QList<Row> rows;
    SearchRows(search, rows);
    return rows;
}

namespace {

// The WHERE clause of a search, with its values in binding order.
QString WhereClause(const ClientLogCtrl::Search& search, QVariantList& values) {
    // Both ends belong to the range: from 100 to 200 also finds rows at 100 and at 200.
    QString where = QStringLiteral(" WHERE operTime >= ? AND operTime <= ?");
    values << search.from << search.to;
    if (!search.allCodes) {
        QStringList marks;
        // Each code adds one mark and one value, so the codes 1 and 21 give IN (?,?).
        for (int code : search.codes) {
            marks << QStringLiteral("?");
            values << code;
        }
        // With no code chosen nothing may match, and AND 0 is false for each row. The two times
        // already in values still fit the two marks.
        if (marks.isEmpty()) return where + QStringLiteral(" AND 0");
        where += QStringLiteral(" AND decrInfo IN (%1)").arg(marks.join(QLatin1Char(',')));
    }
    // The parentheses hold the alternatives together; without them a keyword hit would get past
    // the time and code conditions.
    if (!search.keyword.isEmpty()) {
        where += QStringLiteral(
            " AND (userName LIKE ? ESCAPE '\\' OR note LIKE ? ESCAPE '\\' "
            "OR devName LIKE ? ESCAPE '\\'");
        const QString pattern = Groundwork::LikePattern(search.keyword);
        values << pattern << pattern << pattern;
        // A row with one of these codes is found even when none of its texts holds the keyword.
        for (int code : search.keywordCodes) {
            where += QStringLiteral(" OR decrInfo = ?");
            values << code;
        }
        where += QLatin1Char(')');
    }
    return where;
}

bool Run(QSqlQuery& query, const QString& sql, const QVariantList& values, const char* func) {
    query.prepare(sql);
    // The marks have no names, so values must be in the order in which the marks stand in the
    // statement.
    for (const QVariant& v : values) query.addBindValue(v);
    if (query.exec()) return true;
    LogLine(6, func, query.lastError().text());
    return false;
}

}  // namespace

int ClientLogCtrl::SearchRows(const Search& search, QList<Row>& rows) {
    QSqlDatabase db;
    if (!Open(db)) return -1;
    QVariantList values;
    // Times are whole seconds, so the id puts rows of the same second in a fixed order, newest
    // first, and pages do not overlap by chance.
    QString sql = QStringLiteral(
                      "SELECT userName, operTime, logType, decrInfo, deviceId, channel, devName, chnlName, "
                      "note FROM ClientLog") +
                  WhereClause(search, values) + QStringLiteral(" ORDER BY operTime DESC, id DESC");
    if (search.limit > 0 || search.offset > 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        // SQLite takes an OFFSET only after a LIMIT, and -1 means no limit. Limit 0 with offset 40
        // skips 40 rows and returns the rest; limit 20 with offset 40 returns rows 41 to 60.
        values << (search.limit > 0 ? search.limit : -1) << qMax(0, search.offset);
    }
    QSqlQuery query(db);
    if (!Run(query, sql, values, "SearchRows")) return -1;
    while (query.next()) {
        Row row;
        row.userName = query.value(0).toString();
        row.operTime = query.value(1).toLongLong();
        row.logType = query.value(2).toInt();
        row.decrInfo = query.value(3).toInt();
        row.deviceId = query.value(4).toLongLong();
        row.channel = query.value(5).toInt();
        row.devName = query.value(6).toString();
        row.chnlName = query.value(7).toString();
        row.note = query.value(8).toString();
        // Rows are added behind what the list already holds, so a caller that reuses a list has to
        // clear it first.
        rows.append(row);
    }
    return 0;
}

int ClientLogCtrl::CountRows(const Search& search, int& count) {
    QSqlDatabase db;
    if (!Open(db)) return -1;
    QVariantList values;
    // The limit and offset of the search are not used, so the count covers all pages.
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM ClientLog") + WhereClause(search, values);
    QSqlQuery query(db);
    if (!Run(query, sql, values, "CountRows") || !query.next()) return -1;
    count = query.value(0).toInt();
    return 0;
}

int ClientLogCtrl::DeleteExpiredRows(const QDateTime& now) {
    QSqlDatabase db;
    if (!Open(db)) return -1;
    // At least one day is kept: a setting of 0 or less counts as 1. With 30, rows more than 30
    // days older than now are deleted.
    const int days = qMax(1, QSystem::GetInstance()->m_nLogSaveDays);
    QSqlQuery erase(db);
    erase.prepare(QStringLiteral("DELETE FROM ClientLog WHERE operTime < ?"));
    erase.addBindValue(now.addDays(-days).toSecsSinceEpoch());
    if (!erase.exec()) {
        LogLine(6, "DeleteExpiredRows", erase.lastError().text());
        return -1;
    }
    // Success gives the number of deleted rows, so 0 means that nothing had expired.
    return erase.numRowsAffected();
}
