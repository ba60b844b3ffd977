#pragma once
// The client operation log: one row per user-visible operation, kept in
// "UserData/ClientLog.db" (SQLite). Callable from any thread.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <string>

#include "Groundwork_export.h"

namespace DCM {
// Description codes of the operation log; the media components' library
// defines the enumerators.
enum clientlog_decrinfo_e : int;
}  // namespace DCM

class GROUNDWORK_EXPORT ClientLogCtrl {
public:
    // One row as stored.
    struct Row {
        QString userName;
        qint64 operTime = 0;  // seconds since 1970, UTC
        int logType = 0;      // 1 system row, 2 operation row
        int decrInfo = 0;
        qint64 deviceId = -1;
        int channel = -1;
        QString devName;
        QString chnlName;
        QString note;
    };

    static ClientLogCtrl* GetInstance();

    // Records an operation by the logged-in user now. deviceId and channel
    // are -1 when the operation concerns no device. 0 on success, -1 (with a
    // log line) when the database cannot be written.
    int WriteClientOperateLog(DCM::clientlog_decrinfo_e code, qint64 deviceId, int channel,
                              const std::string& note);

    // A search: rows with a time in [from, to] (seconds since 1970), one of
    // the codes (none when the list is empty, unless allCodes) and, unless the
    // keyword is empty, the keyword as a plain substring of the user, the
    // note or the device name. Paged from offset, at most limit rows (0: all).
    struct Search {
        qint64 from = 0;
        qint64 to = 0;
        QList<int> codes;
        bool allCodes = false;
        QString keyword;
        // The codes whose shown description holds the keyword: their rows
        // match it too.
        QList<int> keywordCodes;
        int offset = 0;
        int limit = 0;
    };

    // Rows with a time in [from, to] and, unless the list is empty, one of
    // the codes; newest first.
    QList<Row> QueryRows(const QDateTime& from, const QDateTime& to, const QList<int>& codes = {});
    // The rows of a search, newest first, into rows; the number of all rows
    // it matches (paging aside) into count. 0, or -1 (logged) on a database
    // error.
    int SearchRows(const Search& search, QList<Row>& rows);
    int CountRows(const Search& search, int& count);
    // Deletes rows older than the journal retention of the settings store.
    // Returns the number deleted, -1 on a database error.
    int DeleteExpiredRows(const QDateTime& now);

    static QString DatabasePath();

    ClientLogCtrl(const ClientLogCtrl&) = delete;
    ClientLogCtrl& operator=(const ClientLogCtrl&) = delete;

private:
    ClientLogCtrl() = default;
};
