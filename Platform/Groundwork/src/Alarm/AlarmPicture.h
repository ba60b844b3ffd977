// The client's copy of the picture a camera takes of its alarm: the JPEG
// and, for video-analysis types, the side file with the detected object's
// box, kept in the picture folder.
#pragma once

#include "Groundwork/AlarmRecords.h"
#include "Keystone/QueltSdk.h"

namespace Groundwork {

// Writes the picture (and its side file, when it has one) into "<picture
// folder>/Alarm/", each whole under its name or not at all, and sets the
// event's picturePath (and ivsDataPath). false when the disk keeps too
// little free space for pictures (AlarmSpace.h) or the folder or file cannot
// be written (logged); the paths stay empty. Safe off the GUI thread.
bool StoreAlarmPicture(AlarmEvent& event, const Quelt::QUELT_ALARM_PICTURE& picture);

}  // namespace Groundwork
