// Default visibility for the classes of the header-only plug-in contract.
#pragma once

#define KBPLUGINAPI_EXPORT __attribute__((visibility("default")))
