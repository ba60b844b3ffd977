#pragma once
// Records of device alarms and of the alarm log.

#include <cstdint>

namespace Quelt {

// Raw data of a card-swipe event with a body temperature (type 184).
struct QUELT_ACSCardEventInfo {
    float temperature = 0.0f;
    int32_t temperatureUnit = 0;  // 0 Celsius
};

// One row of the alarm log.
struct ADSAlarmInfo {
    int32_t nAlarmType = 0;
    int32_t nClothesState = 0;
    int32_t nEventType = 0;
    char szDevId[64] = {};
    int32_t nChannel = 0;
    int64_t nAlarmTime = 0;
    char szHandleRemark[256] = {};
    int32_t nDevType = 0;
    int32_t nHandleState = 0;
    char szPicText[256] = {};
    char szPicPath[260] = {};
    char szExtraInfo[256] = {};
};

}  // namespace Quelt
