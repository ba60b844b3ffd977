// The alarm centre's device filter with every channel chosen (its top group
// ticked): its OK, the first click after it, its Cancel and its reopening
// (BigSiteAlarmFilter.cpp says how each is measured).
#pragma once

#include <QString>

namespace bigsite {

// Samples of each figure, suffixed with the site's label; notes for what
// cannot be found.
void MeasureAlarmFilterAll(const QString& label, int samples);

}  // namespace bigsite
