// Keywords in SQL: bound as LIKE patterns, never pasted into a statement.
#pragma once

#include <QString>

namespace Groundwork {

// The keyword as a LIKE pattern that matches it literally anywhere in a
// text: "%", "_" and "\" are escaped with "\", so the statement must say
// ESCAPE '\'.
QString LikePattern(const QString& keyword);

}  // namespace Groundwork
