// What the device-configuration test programs add to the widget tests' main.
#include "DevCfgTestSupport.h"

namespace {
const kbqttest::AddMainHooks deviceConfig(RigwrightTest::DeviceConfigHooks());
}
