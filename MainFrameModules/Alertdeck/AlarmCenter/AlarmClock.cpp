/*
 * Supplies one shared set of periods and one shared "now". Both day functions ask CurrentDateTime,
 * so pinning the time moves today's window and the comparison with it.
 */
#include "AlarmCenter/AlarmClock.h"

#include <atomic>

namespace Alertdeck {

namespace {
// Any negative value means not pinned.
std::atomic<qint64> g_pinnedNowMs{-1};
}  // namespace

AlarmListPeriods& ListPeriods() {
    static AlarmListPeriods periods;
    return periods;
}

QDateTime CurrentDateTime() {
    const qint64 pinned = g_pinnedNowMs.load();
    return pinned < 0 ? QDateTime::currentDateTime() : QDateTime::fromMSecsSinceEpoch(pinned);
}

void SetCurrentDateTimeForTest(qint64 msSinceEpoch) { g_pinnedNowMs.store(msSinceEpoch); }

QPair<int64_t, int64_t> TodayWindow() {
    const QDate today = CurrentDateTime().date();
    return {QDateTime(today, QTime(0, 0, 0)).toSecsSinceEpoch(),
            QDateTime(today, QTime(23, 59, 59)).toSecsSinceEpoch()};
}

int CompareWithToday(int64_t seconds) {
    // Year-first, zero-padded texts sort as dates do, so the result is negative for an earlier day
    // and positive for a later one.
    const QString day = QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd"));
    return day.compare(CurrentDateTime().toString(QStringLiteral("yyyy-MM-dd")), Qt::CaseSensitive);
}

}  // namespace Alertdeck
