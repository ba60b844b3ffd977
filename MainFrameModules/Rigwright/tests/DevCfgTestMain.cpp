// The main program of the device-configuration test programs.
#include "DevCfgTestSupport.h"

int main(int argc, char** argv) { return RigwrightTest::RunDeviceConfigTests(argc, argv); }
