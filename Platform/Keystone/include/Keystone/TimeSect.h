#pragma once
// Time sections of weekly schedules (a week is [7][6]: Sunday first, six
// sections a day) and the single section of the component helpers.

#include <cstdint>

namespace Quelt {

// A section of a record plan or defence editor; typeMask 0 = empty.
struct Cfg_Time_Section {
    int32_t typeMask = 0;
    int32_t beginHour = 0;
    int32_t beginMinute = 0;
    int32_t beginSecond = 0;
    int32_t endHour = 0;
    int32_t endMinute = 0;
    int32_t endSecond = 0;
};

// A defence section of a local alarm input; enable 0 = empty.
struct DevTimeSect {
    uint8_t enable = 0;
    int32_t beginHour = 0;
    int32_t beginMinute = 0;
    int32_t beginSecond = 0;
    int32_t endHour = 0;
    int32_t endMinute = 0;
    int32_t endSecond = 0;
};

// One begin/end pair; the end of a day is 24:00:00.
struct TimeSect {
    int64_t nReserved = 0;
    int32_t beginHour = 0;
    int32_t beginMinute = 0;
    int32_t beginSecond = 0;
    int32_t endHour = 0;
    int32_t endMinute = 0;
    int32_t endSecond = 0;
};

}  // namespace Quelt
