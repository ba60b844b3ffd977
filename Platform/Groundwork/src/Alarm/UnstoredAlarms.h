// The events the alarm store could not take (a full disk, a store that
// cannot be written): kept in arrival order, up to a limit, until the store
// takes them. The user is told (status line and log) when the first cannot
// be stored, which ones are lost when more come than can be kept (their
// times, and each in the log), and when the kept ones are stored. Used on
// one thread.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "Groundwork/AlarmRecords.h"

namespace Groundwork {

class UnstoredAlarms {
public:
    // Lost events are told together at most this often.
    static constexpr qint64 kLostTellMs = 10 * 1000;

    UnstoredAlarms();

    bool empty() const { return m_events.empty(); }
    // An event the store did not take (eventId 0); why: the store's cause.
    void Keep(const AlarmEvent& event, const QString& why);
    // Tells the events lost since the last telling, at most every few
    // seconds (the first at once).
    void TellNews();
    // The oldest kept events, at most count, for a try of the store.
    std::vector<AlarmEvent>& Front(size_t count);
    // After the try: those that got their eventId are stored, the others
    // are kept again in front. true when every one was stored.
    bool TakeStored(const QString& why);
    // The device left the client: its kept events go with its stored ones.
    void Forget(int64_t deviceId);
    // The end of the process: whatever is kept is lost, and told so.
    void GiveUp();

private:
    void Lose(const AlarmEvent& event);
    void TellLost();
    void TellCannotStore(const QString& why);

    std::deque<AlarmEvent> m_events;
    std::vector<AlarmEvent> m_try;
    QElapsedTimer m_clock;
    bool m_failing = false;
    qint64 m_toldFailingMs = 0;
    QString m_why;
    // Since the store last took every event.
    int64_t m_kept = 0;
    int64_t m_lost = 0;
    // Lost and not yet told.
    int64_t m_lostUntold = 0;
    int64_t m_lostFrom = 0;
    int64_t m_lostTo = 0;
    qint64 m_toldLostMs = -kLostTellMs;
};

}  // namespace Groundwork
