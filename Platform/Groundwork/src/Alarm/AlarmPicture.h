// The picture the client captures for a camera's alarm: a 704 x 576 JPEG
// naming camera, time and type, and for video-analysis types the side file
// with the detected object's box (the format the event picture reads:
// IvsRule/Objects/*/SubType@type and Rect@left,top,right,bottom in an
// 8192 x 8192 space).
#pragma once

#include <QString>

#include "Groundwork/AlarmRecords.h"

namespace Groundwork {

// Writes the picture (and, with ivs, its side file) into "<picture
// folder>/Alarm/" and sets the event's picturePath (and ivsDataPath). false
// (logged) when the folder or file cannot be written; the paths stay empty.
// Safe off the GUI thread.
bool WriteAlarmPicture(AlarmEvent& event, const QString& cameraName, const QString& typeName, bool ivs);

}  // namespace Groundwork
