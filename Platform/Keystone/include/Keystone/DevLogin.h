#pragma once
// The login record of a device, from which every configuration request is
// built. Plain copyable data.

#include <cstdint>
#include <string>

#include "kbl/DStr.h"

namespace Quelt {

struct DevLogin_Info {
    int64_t nDeviceId = 0;
    kbl::DStr strIp;  // the device's address text
    int32_t nPort = 0;
    kbl::DStr strUser;
    kbl::DStr strPassword;
    uint8_t byLoginMode = 0;  // first byte of the flag word
    int32_t nLoginReserved = 0;
    std::string strReserved;
    kbl::DStr strReserved2;
};

}  // namespace Quelt
