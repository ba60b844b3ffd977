#pragma once
// The device time zones: offset from UTC in hours (east positive) by zone code
// 0 to 39. Codes 0-19 run from UTC to UTC+13, 20-32 from UTC-1 to UTC-12,
// 33-39 are seven further offsets.

namespace Quelt {

constexpr int TIME_ZONE_COUNT = 40;

inline constexpr float TIME_ZONE_HOUR[TIME_ZONE_COUNT] = {
    0.0f,  1.0f,  2.0f,   3.0f,   3.5f,   4.0f,  4.5f,  5.0f,  5.5f,  5.75f, 6.0f,  6.5f,  7.0f,  8.0f,
    9.0f,  9.5f,  10.0f,  11.0f,  12.0f,  13.0f, -1.0f, -2.0f, -3.0f, -3.5f, -4.0f, -5.0f, -6.0f, -7.0f,
    -8.0f, -9.0f, -10.0f, -11.0f, -12.0f, -4.5f, 10.5f, 14.0f, -9.5f, 8.5f,  8.75f, 12.75f};

}  // namespace Quelt
