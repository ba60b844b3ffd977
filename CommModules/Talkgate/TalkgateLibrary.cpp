// Entry glue of the intercom library: when the library is loaded the client
// core is pointed at the SIP stack component and the server facade at the
// SIP server (function pointers are set; nothing starts until a caller
// starts a facade).
#include "Session/SipClientStackImpl.h"
#include "SipServer/VtCallServerManager.h"

namespace {

struct SipSideInstaller {
    SipSideInstaller() {
        Quelt::InstallComponentSipClientStack();
        Quelt::InstallVtCallServerManager();
    }
};

const SipSideInstaller g_installer;

}  // namespace
