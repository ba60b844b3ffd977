#pragma once
// Result codes of the platform SDK. A reply carries 0 for success and one of
// these otherwise; the request record's nErrorCode holds the same value.
//
// 0x11010029 is the device's own "unauthorised" code, which pages test for;
// the other values are this SDK's own.

namespace Quelt {

constexpr int QUELT_OK = 0;
// The operation does not exist on this device or in this system.
constexpr int QUELT_ERR_UNSUPPORTED = -1;
// The login user or password of the request is wrong for the device.
constexpr int QUELT_ERR_UNAUTHORIZED = 0x11010029;
// The device did not answer in time (offline or rebooting).
constexpr int QUELT_ERR_TIMEOUT = 0x11010002;
// The old password of a password change is wrong.
constexpr int QUELT_ERR_PASSWORD = 0x11010003;
// A value of the request is out of range or malformed.
constexpr int QUELT_ERR_PARAM = 0x11010004;
// No device has the id of the request.
constexpr int QUELT_ERR_NO_DEVICE = 0x11010005;
// A synchronous call reached an offline device.
constexpr int QUELT_ERR_OFFLINE = 0x11010006;
// The caller's buffer is too small for the answer.
constexpr int QUELT_ERR_BUFFER = 0x11010007;
// A configuration text is not valid JSON or holds unknown keys.
constexpr int QUELT_ERR_FORMAT = 0x11010008;
// The request does not fit the device's state (no search open, busy).
constexpr int QUELT_ERR_STATE = 0x11010009;
// A file cannot be read, is empty or is no firmware of this device.
constexpr int QUELT_ERR_FILE = 0x1101000A;

}  // namespace Quelt
