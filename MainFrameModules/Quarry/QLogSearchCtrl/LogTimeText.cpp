/*
 * Converts between date texts, broken-down fields and seconds since 1970, in local time or UTC.
 * LocalToEpoch lets mktime propose instants, checks them by converting back, and falls back on
 * UtcToEpoch and a zone offset. LocalTimeTexts is for many texts in a row: it keeps the offset of
 * the last minute it formatted, so one object must not be used by two threads at once.
 */
#include "QLogSearchCtrl/LogTimeText.h"

#include <QDateTime>
#include <QStringList>

#include <ctime>

namespace LogTimeText {

namespace {

constexpr long long kDaySec = 86400;

// The tm structure counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
std::tm ToTm(const Fields& f) {
    std::tm t{};
    t.tm_year = f.year - 1900;
    t.tm_mon = f.month - 1;
    t.tm_mday = f.day;
    t.tm_hour = f.hour;
    t.tm_min = f.minute;
    t.tm_sec = f.second;
    return t;
}

// Also turns down dates that mktime carried over: 2023-02-30 reads back as 2 March.
bool SameLocal(std::time_t secs, const Fields& f) {
    std::tm local{};
    localtime_r(&secs, &local);
    return local.tm_year == f.year - 1900 && local.tm_mon == f.month - 1 && local.tm_mday == f.day &&
           local.tm_hour == f.hour && local.tm_min == f.minute && local.tm_sec == f.second;
}

long OffsetAt(std::time_t secs) {
    std::tm local{};
    localtime_r(&secs, &local);
    return local.tm_gmtoff;
}

}  // namespace

// The number of parts decides, not their values: a part that is no number becomes 0, and ranges
// are not checked. "2024-01-05 7:30" returns false, but with dateOk true and the date fields
// filled.
bool Parse(const QString& text, Fields& fields, bool* dateOk) {
    if (dateOk) *dateOk = false;
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2) return false;
    const QStringList date = parts.at(0).split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (date.size() != 3) return false;
    fields.year = date.at(0).toInt();
    fields.month = date.at(1).toInt();
    fields.day = date.at(2).toInt();
    if (dateOk) *dateOk = true;
    const QStringList time = parts.at(1).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (time.size() != 3) return false;
    fields.hour = time.at(0).toInt();
    fields.minute = time.at(1).toInt();
    fields.second = time.at(2).toInt();
    return true;
}

long long LocalToEpoch(const Fields& fields) {
    // Try the time as standard and as daylight-saving time; each is right
    // only if the instant it gives reads back as the same local time.
    bool found = false;
    long long best = 0;
    for (int isDst : {1, 0}) {
        // Made anew for each try, because mktime rewrites the structure it is given.
        std::tm t = ToTm(fields);
        t.tm_isdst = isDst;
        const std::time_t secs = std::mktime(&t);
        if (secs == static_cast<std::time_t>(-1) || !SameLocal(secs, fields)) continue;
        // An hour repeated in autumn gives two instants and the earlier wins: when clocks go back
        // from UTC+2 to UTC+1, 02:30 is 00:30 UTC or 01:30 UTC, and 00:30 is taken.
        if (!found || secs < best) best = secs;
        found = true;
    }
    if (found) return best;
    // Skipped by the clocks: the offset of the day before holds.
    const long long asUtc = UtcToEpoch(fields);
    // For 02:30 skipped in spring with an offset of 3600 the day before, this gives 01:30 UTC,
    // which the clocks show as 03:30.
    return asUtc - OffsetAt(static_cast<std::time_t>(asUtc - kDaySec));
}

long long UtcToEpoch(const Fields& fields) {
    std::tm t = ToTm(fields);
    return static_cast<long long>(timegm(&t));
}

QString EpochToLocalText(long long secs) {
    const std::time_t value = static_cast<std::time_t>(secs);
    std::tm local{};
    localtime_r(&value, &local);
    return QString::asprintf("%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// localtime_r need not read the zone setting itself, so it is loaded here once.
LocalTimeTexts::LocalTimeTexts() { tzset(); }

QString LocalTimeTexts::Text(long long secs) {
    char buf[20];
    Format(secs, buf);
    return QString::fromLatin1(buf, 19);
}

namespace {

void Digits(char* at, long long value, int width) {
    // Filled from the right with leading zeros: 7 in width 2 gives 07.
    for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

}  // namespace

// Zone changes fall on whole minutes, so one offset serves a minute's instants.
void LocalTimeTexts::Format(long long secs, char* buf) {
    // Keeps the low 32 bits, so t is never negative.
    const long long t = static_cast<unsigned int>(secs);
    if (t / 60 != m_minute) {
        m_minute = t / 60;
        const std::time_t start = static_cast<std::time_t>(m_minute * 60);
        std::tm local{};
        localtime_r(&start, &local);
        m_offset = local.tm_gmtoff;
    }
    const long long local = t + m_offset;
    // The second remainder lifts negative values: at t 0 and offset -18000 it gives 68400, 19:00
    // of the day before.
    const long long seconds = ((local % kDaySec) + kDaySec) % kDaySec;
    // Days since 1970 to a civil date (the proleptic Gregorian calendar).
    const long long z = (local - seconds) / kDaySec + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    // Months count from March, so January and February are mp 10 and 11 and belong to the next
    // calendar year.
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    Digits(buf, year, 4);
    buf[4] = '-';
    Digits(buf + 5, month, 2);
    buf[7] = '-';
    Digits(buf + 8, day, 2);
    buf[10] = ' ';
    Digits(buf + 11, seconds / 3600, 2);
    buf[13] = ':';
    Digits(buf + 14, seconds / 60 % 60, 2);
    buf[16] = ':';
    Digits(buf + 17, seconds % 60, 2);
    buf[19] = '\0';
}

long CurrentUtcOffset() {
    const std::time_t now = std::time(nullptr);
    const long offset = OffsetAt(now);
    if (offset != -1) return offset;
    // The offset cannot read -1 on a sane zone; read it the long way round.
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const QString format = QStringLiteral("yyyyMMdd hhmmss");
    // Both clock texts are read back as local times, so their distance is the offset: 10:00 in UTC
    // and 12:00 here give 7200.
    const QDateTime asLocal = QDateTime::fromString(utc.toString(format), format);
    const QDateTime local = QDateTime::fromString(QDateTime::currentDateTime().toString(format), format);
    return static_cast<long>(asLocal.secsTo(local));
}

}  // namespace LogTimeText
