#pragma once
#include <cstdint>
#include "Infra_export.h"

namespace Tarsk {
namespace Infra {

struct SystemTime {
    int year;
    int month;  // 1-12
    int day;    // 1-31
    int wday;   // 0 Sunday
    int hour;
    int minute;
    int second;
};

class INFRA_EXPORT CTime {
public:
    // Monotonic, never 0.
    static uint64_t getCurrentMilliSecond();
    static uint64_t getCurrentMicroSecond();
    // Local wall-clock time.
    static void getCurrentTime(SystemTime& out);
};

}  // namespace Infra
}  // namespace Tarsk
