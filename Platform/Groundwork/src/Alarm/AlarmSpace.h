// How much of a disk the alarm store takes: the free space of the volumes
// its pictures and its events lie on, looked at as alarms arrive.
//
// - Below the low level the user is told, on the status line, that little
//   space is left (again every few minutes while it lasts).
// - Below the picture reserve, half the low level, alarm pictures are not
//   written, so that the events still find room; they are written again once
//   the free space is back above the low level. Pictures are the first to
//   stop, and the user is told when they stop and when they go on.
// - The storage settings bound the picture folder: with circulation clear on,
//   the oldest alarm pictures make room whenever the free space falls below
//   the chosen share of the volume (or the low level, whichever is more);
//   with timed clear on, alarm pictures older than the days kept go (looked
//   at hourly). Only the client's own pictures are removed: the names it
//   gives them in "<picture folder>/Alarm/", never another file.
//
// The low level is the settings' "not enough free storage space" level,
// 1024 MB, or a fifth of a smaller volume. Every function is safe off the
// GUI thread.
#pragma once

#include <QString>
#include <QtGlobal>

namespace Groundwork {

// The volume a folder lies on (its nearest existing folder): bytes free
// for the user and bytes in all; free is -1 when there is no volume.
struct Volume {
    qint64 freeBytes = -1;
    qint64 sizeBytes = 0;
    quint64 device = 0;
};
Volume VolumeOf(const QString& folder);

qint64 LowSpaceBytes(qint64 volumeBytes);
qint64 PictureReserveBytes(qint64 volumeBytes);

// Tells the user of the alarm store's space, and of alarms it could not
// take: on the status line (which a screen reader speaks), and in the log.
// A text that must not be missed (alarms lost) is kept as a notice, in its
// bar until the user has seen it.
void TellAlarmStorage(const QString& text, bool keepUntilSeen = false);

// Whether a picture of bytes may be written into folder now (the alarm
// picture folder). Makes room first when circulation clear is on, removes
// the pictures timed clear no longer keeps, and tells the user when the
// level changes.
bool AdmitAlarmPicture(const QString& folder, qint64 bytes);

// A picture write into folder failed for want of space: pictures stop at
// once, as they do below the reserve.
void AlarmPictureRefused(const QString& folder);

// Looks at the volume of the alarm store's database (at most once a
// second) and tells the user when little space is left there; the volume
// of the pictures is told of with them.
void WatchAlarmStoreSpace(const QString& databasePath);

// The client's own leftovers in the picture folder: the temporary files of
// picture writes that a killed process left (older than a minute, so that
// another client's write under way is never one). Once a process for each
// folder, before its first picture.
void RemoveStalePictureTemporaries(const QString& folder);

}  // namespace Groundwork
