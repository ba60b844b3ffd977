// A player's listener for tests: every notification taken and answered 0
// (the listener's own default); a test overrides the one it watches.
#pragma once

#include "Groundwork/QRealPlayCtrl.h"

class QuietPlayListener : public IPlayCtrlListener {};
