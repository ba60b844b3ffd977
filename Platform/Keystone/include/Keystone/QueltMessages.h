#pragma once
// The messages the SDK hands to registered callbacks, on its own thread
// "QueltSdk". A message lives on the SDK's stack and is valid during the
// callback only; its config record stays alive until every callback has
// returned.

#include <cstdint>

#include "Keystone_export.h"

namespace Quelt {

class DevConfigEx_Base;

// Message ids.
constexpr int DEV_SET_CONFIG_EX_MSG = 762;
constexpr int DEV_GET_CONFIG_EX_MSG = 763;
constexpr int DEV_OPERATOR_EX_MSG = 764;
constexpr int DEV_CONTROL_NOTIFY_UPGRADE_MSG = 11009;
constexpr int DEV_CONTROL_SOFT_RESET_MSG = 11101;
constexpr int DEV_CONTROL_HARD_RESET_MSG = 11102;

struct KEYSTONE_EXPORT QUELTCBMessage {
    virtual ~QUELTCBMessage() = default;
    int messageId = 0;
    int requestId = 0;  // what the send operation returned
    int result = 0;     // 0 success
    DevConfigEx_Base* config = nullptr;
};

struct KEYSTONE_EXPORT DevSetConfigExMsg : QUELTCBMessage {};
struct KEYSTONE_EXPORT DevGetConfigExMsg : QUELTCBMessage {};
struct KEYSTONE_EXPORT DevOperatorExMsg : QUELTCBMessage {};

// Firmware upgrade progress. totalSize != 0: download phase (receivedSize of
// totalSize bytes); totalSize == 0: upgrade phase, progress in percent, 100
// done, -1 failed.
struct KEYSTONE_EXPORT DevControlNotifyUpgradeMsg : QUELTCBMessage {
    int64_t deviceId = 0;
    int64_t totalSize = 0;
    int64_t receivedSize = 0;
    int32_t progress = 0;
};

struct KEYSTONE_EXPORT DevControlSoftResetOperateMsg : QUELTCBMessage {
    int64_t deviceId = 0;
};

struct KEYSTONE_EXPORT DevControlHardResetOperateMsg : QUELTCBMessage {
    int64_t deviceId = 0;
};

// The callback of the general, extended device-configuration and
// device-control modules. The first argument is the module's number (7, 100
// or 101); the result is not used.
using fQUELTCallBack = int (*)(int, QUELTCBMessage*, void* user);

}  // namespace Quelt
