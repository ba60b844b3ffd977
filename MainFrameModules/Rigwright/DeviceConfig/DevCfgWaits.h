// How long the device pages wait: the time-outs they state in seconds or
// milliseconds (the waiting overlays, the upgrade watchdog) pass through one
// place, so that a test can shorten them all at once (Testing.h).
#pragma once

namespace Rigwright {

// The milliseconds to wait for a wait stated as statedMs.
int DevCfgWaitMs(int statedMs);

}  // namespace Rigwright
