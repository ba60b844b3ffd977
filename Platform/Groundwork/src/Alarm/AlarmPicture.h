// The client's copy of the picture a camera takes of its alarm: the JPEG
// and, for video-analysis types, the side file with the detected object's
// box, kept in the picture folder.
#pragma once

#include "Groundwork/AlarmRecords.h"
#include "Keystone/QueltSdk.h"

namespace Groundwork {

// Writes the picture (and its side file, when it has one) into "<picture
// folder>/Alarm/", each whole under its name or not at all, and sets the
// event's picturePath (and ivsDataPath): relative to the application folder
// when the picture folder lies in it (the default, "UserData/Capture"), so
// that the files follow the folder wherever it is moved while the client
// runs, and nothing is made at a place it has left. false when the disk keeps too
// little free space for pictures (AlarmSpace.h) or the folder or file cannot
// be written (logged); the paths stay empty. Safe off the GUI thread.
bool StoreAlarmPicture(AlarmEvent& event, const Quelt::QUELT_ALARM_PICTURE& picture);

// A picture path as a stored row holds it, as the client finds the file now:
// a relative path (inside the application folder) as it is; an absolute one
// that points at nothing but lay in the user data of an application folder
// that has moved since ("<old folder>/UserData/..."), at that place in the
// folder as it is now, when the file is there.
QString FindAlarmPicture(const QString& stored);

}  // namespace Groundwork
