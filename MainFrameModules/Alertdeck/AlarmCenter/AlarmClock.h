// The alarm centre's clock and periods. Tests shorten the periods and set
// "now" (before the pages are built); the real client keeps the defaults.
#pragma once

#include <QDateTime>
#include <QPair>

#include <cstdint>

namespace Alertdeck {

struct AlarmListPeriods {
    int pagingMs = 1000;     // the real-time list's paging tick
    int dateWatchMs = 1000;  // the day-change watch
    int recountMs = 20000;   // the busy-day recount
    int writeBackMs = 200;   // from a handling result to its write (with those that follow)
    // Between two tellings of new and ended alarms to a screen reader, by the clock
    // (CurrentDateTime).
    int newAlarmsToldMs = 1000;
};

// The periods a new list takes.
AlarmListPeriods& ListPeriods();

// Now, in local time; safe from any thread.
QDateTime CurrentDateTime();
// Pins "now" to msSinceEpoch; a negative value gives the real clock back.
void SetCurrentDateTimeForTest(qint64 msSinceEpoch);

// Today 00:00:00 to 23:59:59 local time, as seconds since 1970.
QPair<int64_t, int64_t> TodayWindow();
// 0 when the time (seconds since 1970) falls on today's local date, another
// value otherwise (the comparison of the two "yyyy-MM-dd" texts).
int CompareWithToday(int64_t seconds);

}  // namespace Alertdeck
