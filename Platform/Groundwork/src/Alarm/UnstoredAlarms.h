// The events the alarm store could not take (a full disk, a store that
// cannot be written): kept in arrival order, up to a limit, until the store
// takes them, each also in the room on disk kept for them (KeptAlarmFile.h),
// so that the client's end, a quit or SIGTERM, loses none: the next start
// stores them first. A kept event carries a number of its own below zero as
// its eventId until its row id replaces it; a handling given to it meanwhile
// is kept with it and stored with it.
//
// The user is told (status line and log) when the first cannot be stored,
// and why (a read-only store is no full disk); which ones are lost when more
// come than can be kept, or when the client ends with some that found no
// room on disk (their number, times and cause, in a notice kept until seen,
// else at the next start); when the client ends with events left for the
// next start; and when the kept ones are stored.
//
// Used on the manager's thread, except UnstoredHandlings.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Groundwork/AlarmEventDBManager.h"
#include "Groundwork/AlarmRecords.h"
#include "KeptAlarmFile.h"

namespace Groundwork {

class UnstoredAlarms {
public:
    // Lost events are told together at most this often.
    static constexpr qint64 kLostTellMs = 10 * 1000;

    using Kept = KeptAlarmFile::Entry;

    UnstoredAlarms();
    ~UnstoredAlarms();
    UnstoredAlarms(const UnstoredAlarms&) = delete;
    UnstoredAlarms& operator=(const UnstoredAlarms&) = delete;

    // Held while kept events are tried, so that no handling of one comes
    // between the try and its result.
    static std::unique_lock<std::mutex> Lock();

    // At the manager's start: the room on disk. What an earlier run left in
    // it is kept first; the alarms it lost are told.
    void OpenRoom();
    bool empty() const;
    // An event the store did not take (eventId 0), which gets its number;
    // why: the store's cause.
    void Keep(AlarmEvent& event, const QString& why);
    // Tells the events lost since the last telling, at most every few
    // seconds (the first at once).
    void TellNews();
    // The oldest kept events, at most count, for a try of the store.
    std::vector<Kept>& Front(const std::unique_lock<std::mutex>& lock, size_t count);
    // After the try: those that got their row id are stored, the others are
    // kept again in front. true when every one was stored.
    bool TakeStored(const std::unique_lock<std::mutex>& lock, const QString& why);
    // The device left the client: its kept events go with its stored ones.
    void Forget(int64_t deviceId);
    // The end of the process: what is in the room waits for the next start
    // (told); what found no room is lost, and told so.
    void GiveUp();

private:
    friend class UnstoredHandlings;

    void KeepLocked(AlarmEvent& event, const QString& why);
    void Lose(const AlarmEvent& event, const QString& cause);
    void TellNewsLocked();
    void TellLost();
    void TellCannotStore(const QString& why);
    void ForgetLocked(int64_t deviceId);
    void AfterEmptied();
    Kept* Find(int32_t provisional);

    std::deque<Kept> m_events;
    std::vector<Kept> m_try;
    KeptAlarmFile m_file;
    QString m_roomWhy;
    // The next event's number; row ids of kept events stored this run.
    int32_t m_nextProvisional = -1;
    std::unordered_map<int32_t, int32_t> m_rows;
    QElapsedTimer m_clock;
    bool m_failing = false;
    qint64 m_toldFailingMs = 0;
    QString m_why;
    // Since the store last took every event: kept, of them from the last
    // run, and lost.
    int64_t m_kept = 0;
    int64_t m_fromLastRun = 0;
    int64_t m_lastRunEnded = 0;
    int64_t m_lost = 0;
    // Lost and not yet told.
    int64_t m_lostUntold = 0;
    int64_t m_lostFrom = 0;
    int64_t m_lostTo = 0;
    QString m_lostCause;
    qint64 m_toldLostMs = -kLostTellMs;
};

// The handlings of kept events, from any thread, while the store's kept
// events wait (the lock is held for the object's life).
class UnstoredHandlings {
public:
    UnstoredHandlings();
    // The row id of the kept event numbered provisional: above 0 once
    // stored, 0 while it is kept, -1 when it is neither (lost, or no such).
    int32_t RowOf(int32_t provisional) const;
    // The handling goes with the kept event, and into its room on disk.
    void Keep(int32_t provisional, const AlarmHandling& handling);

private:
    std::unique_lock<std::mutex> m_lock;
};

// Why the store could not be written, as the user reads it: a store this
// account may not write is told as read-only, a full disk as full.
QString StoreFailureText(const QString& databasePath, const QString& why);

}  // namespace Groundwork
