// Time texts of the log search, "yyyy-MM-dd hh:mm:ss". Local texts convert
// with the time-zone rule of their own date, not of the moment they are
// converted at, so rows stay right across daylight-saving changes.
#pragma once

#include <QString>

namespace LogTimeText {

struct Fields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Splits the text at blanks into exactly a date and a time, the date at "-"
// into exactly three numbers and the time at ":" into exactly three (empty
// parts dropped; a part that is no number reads 0). dateOk tells whether the
// date part was well formed even when the time part was not.
bool Parse(const QString& text, Fields& fields, bool* dateOk = nullptr);

// Seconds since 1970 of a local time. A time that occurs twice (when the
// clocks go back) is taken at its first occurrence; a time that the clocks
// skip is taken with the offset in force before the change.
long long LocalToEpoch(const Fields& fields);
// Seconds since 1970 of a UTC time.
long long UtcToEpoch(const Fields& fields);
// The local time of an instant as "%d-%02d-%02d %02d:%02d:%02d".
QString EpochToLocalText(long long secs);
// The local zone's offset from UTC now, in seconds east.
long CurrentUtcOffset();

// Local time texts "yyyy-MM-dd hh:mm:ss" of many instants, as the tables and
// the exports show a record's time (its seconds taken as an unsigned 32-bit
// time). The zone is read once, when the object is made, and its offset is
// asked once per minute of the instants instead of once per instant.
class LocalTimeTexts {
public:
    LocalTimeTexts();
    QString Text(long long secs);
    // The 19 characters of the text into buf (at least 20 bytes, NUL added).
    void Format(long long secs, char* buf);

private:
    long long m_minute = -1;
    long m_offset = 0;
};

}  // namespace LogTimeText
