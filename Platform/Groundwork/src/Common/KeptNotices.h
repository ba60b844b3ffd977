#pragma once
// The inside of StartNotices.h, for the library's own changes.

#include <QString>

namespace Groundwork {

// Keeps the notice on disk (once), before the change it tells of; false
// when it could not be kept (the log says why).
bool KeepNotice(const QString& text);
// Takes a kept notice back: the change it told of was not made.
void DropNotice(const QString& text);
// Tells the user and the log.
void TellNotice(const QString& text);

}  // namespace Groundwork
