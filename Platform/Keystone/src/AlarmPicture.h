// The picture a simulated camera takes of its alarm.
#pragma once

#include <string>

#include "Keystone/QueltSdk.h"

namespace Quelt {

// Paints the picture (the camera's name, the time, the alarm's name, and for
// video analysis the detected object's box) and, for video analysis, its side
// file. false when the JPEG cannot be encoded.
bool PaintAlarmPicture(const std::string& cameraName, const QUELT_ALARM_PICTURE_ASK& ask,
                       QUELT_ALARM_PICTURE& picture);

}  // namespace Quelt
