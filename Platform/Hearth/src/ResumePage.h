#pragma once
// "Resume Last Page": at the end of a run the main window asks every page
// (module message 106) whether it can be brought back and remembers the
// module the user was in; the next run opens it again. Only while the
// settings store's initial page is 4.

#include <vector>

#include "PluginHost.h"

class QSingleMainDlg;

namespace Hearth {

// "Conf/User/Hearth.ini".
QString ResumeFilePath();
// At the end of a run, before the pages go.
void RememberLastModule(QSingleMainDlg& window, const std::vector<LoadedPlugin>& plugins);
// At the start of a run, once the pages are in place.
void ReopenLastModule(QSingleMainDlg& window);

}  // namespace Hearth
