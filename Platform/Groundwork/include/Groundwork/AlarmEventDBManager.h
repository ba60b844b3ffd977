#pragma once
// The alarm event store "UserData/Alarm.db" (SQLite, one table "events":
// every field of an event, its handling state, handler, handling time and
// remark; the row id is the event's eventId). A picture path inside the
// application folder is stored relative to it; rows read give it relative (a
// file name resolved against the folder as it is now), and an absolute one
// that a move of the folder left pointing at nothing as the place it has in
// the folder now.
//
// Every operation is synchronous and may be called from any thread (each
// thread has its own connection). Lists come newest first. A deal state
// argument of -1 means any; otherwise it is a bit mask of handling states.
// "Handled" counts are events in state 2; "unhandled" counts every other.
// Signals are emitted on the thread that caused them: connect queued.

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <vector>

#include "Groundwork/AlarmRecords.h"
#include "Groundwork_export.h"

namespace Quelt {
struct ADSAlarmInfo;
}

// The handling of an event, as the store keeps it with the event's row.
struct GROUNDWORK_EXPORT AlarmHandling {
    int32_t dealState = 16;
    QString handler;
    QDateTime handleTime;
    QString remark;
    // The object text the handling notes on the event (a removal of the
    // alarm on the device), when notesText.
    bool notesText = false;
    QString objectText;
};

class GROUNDWORK_EXPORT AlarmEventDBManager : public QObject {
    Q_OBJECT
public:
    explicit AlarmEventDBManager(QObject* parent = nullptr);
    ~AlarmEventDBManager() override;

    // Stores a new event in state 16 and sets its eventId to the row id.
    // false (logged) when the store cannot be written.
    bool InsertAlarmEvent(AlarmEvent& event);
    // The same for a group, in one transaction: the rows of a burst cost
    // one commit. A row the store refuses keeps eventId 0 and does not cost
    // the others theirs; false when any was refused. When the disk refused
    // the group (full, an I/O error), no row is tried alone.
    bool InsertAlarmEvents(const QVector<AlarmEvent*>& events);
    // The same, each event stored with its handling (null: unhandled).
    bool InsertAlarmEvents(const QVector<AlarmEvent*>& events,
                           const QVector<const AlarmHandling*>& handlings);

    // The matching events from row first on, at most count; type -1: all.
    void QueryAlarmCurDayDate(const AlarmQueryCondition& cond, int deal, QList<AlarmEventHandleInfo>& out,
                              int first, int count, int type);
    // The last ten of the matching events in list order (the ten oldest),
    // listed newest first like every list: the tail of a paged list.
    void QueryLastTenAlarmData(const AlarmQueryCondition& cond, int deal, QList<AlarmEventHandleInfo>& out,
                               int type);
    void QueryAlarmDateNum(const AlarmQueryCondition& cond, int deal, int& out, int type);
    // Matching events whatever their handling.
    void QueryAlarmTodayTotalNum(const AlarmQueryCondition& cond, int type, int& out);
    // Per type: (unhandled, handled).
    void QueryAlarmHandleInfo(const AlarmQueryCondition& cond, QMap<int, QPair<int, int>>& out);
    // Per type present, ascending: (alarm type, number of matching events);
    // the trend asks it for the seven days before today.
    void QueryAlarmSevenDayData(const AlarmQueryCondition& cond, QVector<QPair<int, int>>& out);
    // Every alarm type stored, ascending.
    void QueryAllAlarmType(QVector<int>& out);

    // Stores the handling (state, handler, time, remark) of each event, by
    // eventId, all in one transaction or none of it: false (logged) when
    // any row failed or is not in the store. The event's own fields stay as
    // stored; only for the types a guard can end on the device (whose
    // handling notes the removal) the object text is written too. An event
    // the store has not taken yet (a negative eventId: the disk was full)
    // keeps its handling with it, on disk, and is stored with it; one that
    // is neither stored nor kept (lost) fails the whole. Emits nothing.
    bool BatchHandleAlarmInfoFinished(const QList<AlarmEventHandleInfo>& infos);
    // Stores one handling made outside the real-time list and, once it is
    // stored, announces it with SignalHandleEvent(info, false, false).
    bool ConfirmAlarmEvent(const AlarmEventHandleInfo& info);
    // The real-time list's count of unhandled events.
    void AlarmUnHandleNumChanged(int count);
    int UnHandleNum() const { return m_nUnHandleNum.load(); }

    // Deletes the device's events and emits SignalRemoveAlarmFinish(0, id);
    // a failed delete emits the code -1.
    void RemoveDeviceAlarms(int64_t deviceId);

    // The log search's alarm log. The number of events that match the
    // condition, paging aside; one page of them (pageIndex from 1, pageSize
    // rows; 0 and 0 for every row) as alarm-log rows, newest first; the
    // alarm types among all that match.
    void QueryAlarmLogCount(const AlarmQueryCondition& cond, int& count);
    void QueryAlarmLog(const AlarmQueryCondition& cond, std::vector<Quelt::ADSAlarmInfo>& out);
    QSet<int> GetExportAlarmType(const AlarmQueryCondition& cond);

    // (ours) The log search's reads at the cost of the rows they return.
    // The row id of the newest event stored (0: none): a search bounds its
    // condition by it. A stamp that differs from an earlier one whenever the
    // store was written since, by any thread or process.
    int64_t LastEventId();
    int64_t ChangeStamp();
    // The page of the condition (pageIndex, pageSize) when total events
    // match it: a page past the middle is read from the oldest end.
    void QueryAlarmLogPage(const AlarmQueryCondition& cond, int total, std::vector<Quelt::ADSAlarmInfo>& out);
    // The position of a row in the log's order (newest first).
    struct LogKey {
        int64_t time = 0;
        int64_t id = 0;
        bool valid = false;  // false: before the first row
    };
    // At most count rows of the condition that follow after in the log's
    // order (paging fields aside); after moves to the last row read.
    void QueryAlarmLogAfter(const AlarmQueryCondition& cond, LogKey& after, int count,
                            std::vector<Quelt::ADSAlarmInfo>& out);

    // Why the calling thread's last write of events failed; empty when it
    // did not.
    static QString LastWriteError();
    // Whether that failure was the disk's (full, an I/O error).
    static bool LastWriteWasDisk();
    static QString DatabasePath();

signals:
    void SignalHandleEvent(const AlarmEventHandleInfo_t& info, bool handled, bool removeAlarm);
    void SignalRemoveAlarmFinish(int result, int64_t deviceId);
    void SignalUpdateAlarmName(int type, QString name);

private:
    std::atomic<int> m_nUnHandleNum{0};
    // Writes made through this object; the stamp adds the other connections'.
    std::atomic<int64_t> m_nWrites{0};
};
