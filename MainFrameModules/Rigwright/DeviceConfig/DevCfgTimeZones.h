// The device time zones as the time page offers them: 128 display rows in
// the page's order, each with the zone code the device keeps and the location
// key it stores beside the code (several keys are spelled differently from
// the row text, and are compared exactly as written). The rows of one code
// are consecutive; code 33 has none. The offset of a code is
// Quelt::TIME_ZONE_HOUR, defined for codes 0 to 39 only.
#pragma once

namespace Rigwright {

constexpr int kTimeZoneRowCount = 128;

struct TimeZoneRow {
    const char* text;
    const char* key;
};

extern const TimeZoneRow kTimeZoneRows[kTimeZoneRowCount];

// The zone code of a display row; -1 for a row outside 0 to 127.
int ZoneCodeOfRow(int row);
// Whether TIME_ZONE_HOUR has an offset for the code.
bool IsKnownZoneCode(int code);

}  // namespace Rigwright
