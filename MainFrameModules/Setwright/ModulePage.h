// How the client-settings module widget drives its page, the settings dialog.
#pragma once

#include "SystemConfig/QSystemConfigDlg.h"

namespace Setwright {

class CInterfaceSetManager;

using CModulePage = ::QSystemConfigDlg;

inline CModulePage* CreateModulePage() { return new QSystemConfigDlg(nullptr); }

inline void OnModulePageCreated(CModulePage& /*page*/, CInterfaceSetManager* /*registry*/) {}

// Every request puts the dialog back to its size in the middle of the desktop.
inline void OnModulePageRequested(CModulePage& page, CInterfaceSetManager* /*registry*/) {
    page.InitDisplayPos();
}

inline void DetachModulePage(CModulePage& page) { page.DetachComponent(); }

}  // namespace Setwright
