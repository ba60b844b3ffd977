// The page tests stop the platform's threads before the program ends.
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/QueltSdk.h"
#include "kbqttest/GuiMain.h"

namespace {

void StopPlatformThreads() {
    Quelt::ShutdownQUELT();
    KWDXLogic::ShutdownDeviceManager();
}

const kbqttest::AddMainHooks platformThreads({nullptr, nullptr, StopPlatformThreads});

}  // namespace
