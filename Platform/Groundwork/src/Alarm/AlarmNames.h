// The user's names for alarm types, kept in "Conf/User/AlarmNames.json". A
// file that cannot be read cleanly is kept as a numbered ".bad" copy and the
// user is told (DamagedFile.h); the names it still gave stay in use.
#pragma once

#include <QString>

namespace Groundwork {

// The user's name for the type; empty when it was never renamed.
QString RenamedAlarmType(int type);
// 0 stored; -2 the type already shows that name (nothing changes); -1
// another type already shows that name (or it is empty); 1 the file could
// not be written, or it could not be read and no copy of it could be kept
// (nothing changes).
int RenameAlarmType(int type, const QString& name);

}  // namespace Groundwork
