// The user's names for alarm types, kept in "Conf/User/AlarmNames.json".
#pragma once

#include <QString>

namespace Groundwork {

// The user's name for the type; empty when it was never renamed.
QString RenamedAlarmType(int type);
// 0 stored; -2 the type already shows that name (nothing changes); -1
// another type already shows that name (or it is empty); 1 the file could
// not be written (nothing changes).
int RenameAlarmType(int type, const QString& name);

}  // namespace Groundwork
