// What the alarm-scheme benchmarks share: a host that lends the pages the
// simulated site's device manager only.
#pragma once

#include "FakeHost.h"
#include "KWDXLogic/KWDXLogic.h"

class AlertwrightBenchHost final : public UiFramework::Testing::FakeHost {
private:
    void* Answer(int slot) const override { return slot == 10 ? KWDXLogic::GetDeviceManager() : nullptr; }
};
