#pragma once
// Why the simulated site's web page of a device is not served while the
// client runs (the main window serves them on the devices' addresses): the
// device web page says so in its place, where it would otherwise stay blank
// or wait for whatever holds the device's address.

#include <QString>

#include <cstdint>

#include "Hearth_export.h"

namespace Hearth {

// The address and the reason ("127.0.0.16:80 cannot be bound here (...)");
// "" while the page is served, and for a device whose page the client does
// not serve. GUI thread.
HEARTH_EXPORT QString SimWebPageRefusal(int64_t deviceId);

}  // namespace Hearth
