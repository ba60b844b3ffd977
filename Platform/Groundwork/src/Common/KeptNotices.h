#pragma once
// The inside of StartNotices.h, for the library's own changes.

#include <QString>

namespace Groundwork {

// Keeps the notice on disk (once), before the change it tells of; false
// when it could not be kept (the log says why).
bool KeepNotice(const QString& text);
// Takes a kept notice back: the change it told of was not made.
void DropNotice(const QString& text);
// Tells the user (a notice, KBMessageNotify::AddNotice) and the log.
void TellNotice(const QString& text);
// The same, of a change an earlier start began and kept the notice of, which
// this start finishes: the start told that notice already when it told the
// kept ones, and it is one notice, told once (one the user has seen already
// is taken back from the kept notices again).
void TellNoticeOnce(const QString& text);

}  // namespace Groundwork
