// Entry glue of the intercom library: when the library is loaded the client
// core is pointed at the SIP stack component (a function pointer is set;
// nothing starts until a caller starts a facade).
#include "Session/SipClientStackImpl.h"

namespace {

struct SipSideInstaller {
    SipSideInstaller() { Quelt::InstallComponentSipClientStack(); }
};

const SipSideInstaller g_installer;

}  // namespace
