#pragma once
// The platform SDK's entity and modules.
//
// Threads: replies, upgrade progress and device alarms are delivered on the
// SDK's one thread "QueltSdk", never inside the request and never on the
// caller's thread. RemoveCallBack returns only when no call to that pair is
// running; called on the SDK thread it only marks the pair. After it returns
// the pair is never called again.
//
// The host lends the modules to pages as untyped pointers: GetXSDKGeneral is
// an IXSDKGeneral*, GetXSDKDevConfigEx an IXSDKDevConfigEx*,
// GetQUELTDeviceManager an IQUELTDeviceManager*, GetQUELTDevConfig an
// IQUELTDevConfig*, GetQUELTAlarm an IQUELTAlarm*.

#include <cstdint>
#include <string>
#include <vector>

#include "Keystone/DevConfigEx.h"
#include "Keystone/QueltErrors.h"
#include "Keystone/QueltMessages.h"
#include "Keystone_export.h"

namespace Quelt {

// Module numbers for IQUELTEntity::GetModule.
constexpr int QUELT_MODULE_GENERAL = 7;
constexpr int QUELT_MODULE_DEV_CONFIG_EX = 100;
constexpr int QUELT_MODULE_DEV_CONTROL = 101;

class KEYSTONE_EXPORT IQUELTModule {
public:
    // 0 when registered (also when the pair is registered already); -1 for a
    // null function.
    virtual int RegisterCallBack(fQUELTCallBack fn, void* user) = 0;
    // 0 when removed; -1 when the pair was not registered.
    virtual int RemoveCallBack(fQUELTCallBack fn, void* user) = 0;

protected:
    virtual ~IQUELTModule();
};

// Module 7. It carries no replies of its own in this system.
class KEYSTONE_EXPORT IXSDKGeneral : public IQUELTModule {
protected:
    ~IXSDKGeneral() override;
};

// The extended device-configuration module. Each Send* returns a new
// positive request id, or a negative value at once for a null record or a
// type this module does not handle. Device problems are answered by a failed
// reply (763 get, 762 set, 764 operator) carrying the very record sent.
class KEYSTONE_EXPORT IXSDKDevConfigEx : public IQUELTModule {
public:
    // Config types 57, 58, 59, 69, 121.
    virtual int SendGetConfigEx(DevConfigEx_Base* config) = 0;
    // Config types 58, 59, 60, 69, 121.
    virtual int SendSetConfigEx(DevConfigEx_Base* config) = 0;
    // Operator types 0 (reboot) and 4 (set the clock).
    virtual int SendOperatorEx(DevConfigEx_Base* config) = 0;
    // Synchronous set; dormant in this system: QUELT_ERR_UNSUPPORTED.
    virtual int SetConfig(DevConfigEx_Base* config) = 0;

protected:
    ~IXSDKDevConfigEx() override;
};

// Module 101. The results arrive as messages 11009, 11101 and 11102.
class KEYSTONE_EXPORT IQUELTDevControl : public IQUELTModule {
public:
    // 0 when the upgrade was started (the outcome comes as progress -1 or
    // 100); -1 for an unknown device or an empty path.
    virtual int StartDeviceUpgrade(int64_t deviceId, const char* utf8Path) = 0;
    // Ends a running upgrade: no further 11009 for the device. 0 when one ran.
    virtual int StopDeviceUpgrade(int64_t deviceId) = 0;
    virtual int SoftResetDevice(int64_t deviceId) = 0;
    virtual int HardResetDevice(int64_t deviceId) = 0;

protected:
    ~IQUELTDevControl() override;
};

// The network interface of a device. A fresh record has all texts empty and
// both flags true.
struct tagNetInterfaceInfo {
    std::string ip;
    std::string mask;
    std::string gateway;
    bool dhcpEnable = true;
    bool dnsAuto = true;
    std::string firstDns;
    std::string standbyDns;
    std::string strReserved;
};

// The SDK's device manager: synchronous calls on the caller's thread, 0 for
// success. The device key is the device id.
class KEYSTONE_EXPORT IQUELTDeviceManager {
public:
    // bytes: the configuration text with its terminating NUL, count bytes in
    // all. Applied whole or not at all.
    virtual int ImportDeviceConfig(int64_t key, const char* bytes, int count) = 0;
    // The configuration text (JSON) into buf; outLen its length without the
    // terminating NUL that is written after it.
    virtual int ExportDeviceConfig(int64_t key, char* buf, int size, int& outLen) = 0;
    virtual int GetDeviceNetInterface(int64_t key, std::string address, tagNetInterfaceInfo& info) = 0;
    virtual int SetDeviceNetInterface(int64_t key, std::string address, const tagNetInterfaceInfo& info) = 0;

protected:
    virtual ~IQUELTDeviceManager();
};

// The plain device-config module; dormant in this system.
class KEYSTONE_EXPORT IQUELTDevConfig {
public:
    // Always QUELT_ERR_UNSUPPORTED.
    virtual int GetDevConfig(DevConfig_Device* config) = 0;

protected:
    virtual ~IQUELTDevConfig();
};

// A device alarm as the SDK reports it.
struct QUELT_ALARM_INFO {
    int64_t deviceId = 0;
    int64_t unitId = 0;   // 0 for the device as a whole
    int32_t channel = 0;  // the unit's number on its device
    int32_t alarmType = 0;
    int32_t state = 0;    // 1 occurred, 2 disappeared
    int64_t utcTime = 0;  // seconds since 1970
    std::string objectText;
    std::vector<char> rawData;
};

using fQUELTAlarmCallBack = int (*)(const QUELT_ALARM_INFO* alarm, void* user);

// Where a device alarm comes from, as the device describes itself.
struct QUELT_ALARM_SOURCE {
    int32_t deviceType = 0;
    std::string deviceName;    // UTF-8
    int32_t utcOffsetSec = 0;  // the offset of the device's time zone from UTC
    int64_t unitId = 0;        // 0: the device as a whole, or a unit it lacks
    int32_t unitType = 0;      // 1 video, 3 alarm input, 4 alarm output, 6 door
    int32_t unitNumber = 0;    // from 0, per type
    std::string unitName;      // UTF-8
};

// What a camera's alarm picture shows besides the camera's name.
struct QUELT_ALARM_PICTURE_ASK {
    int64_t deviceId = 0;
    int64_t unitId = 0;      // the camera (video unit)
    int64_t timeSec = 0;     // the time written on it, seconds since 1970
    std::string typeName;    // the alarm's name as the client calls it (UTF-8)
    bool analysed = false;   // video analysis: the detected object's box too
    std::string objectType;  // what was detected (UTF-8)
};

// A camera's picture of its alarm: a 704 x 576 JPEG and, for video analysis,
// the side file with the detected object's box (IvsRule/Objects/*/SubType@type
// and Rect@left,top,right,bottom in an 8192 x 8192 space).
struct QUELT_ALARM_PICTURE {
    std::vector<char> jpeg;
    std::string objectXml;  // empty without video analysis
};

// The device alarm source (the host's alarm manager is its one listener).
class KEYSTONE_EXPORT IQUELTAlarm {
public:
    virtual int RegisterCallBack(fQUELTAlarmCallBack fn, void* user) = 0;
    virtual int RemoveCallBack(fQUELTAlarmCallBack fn, void* user) = 0;
    // The device of an alarm and the unit of that id (unitId 0: the device
    // alone). false for a device the SDK does not know. Any thread.
    virtual bool GetAlarmSource(int64_t deviceId, int64_t unitId, QUELT_ALARM_SOURCE& source) = 0;
    // The camera's picture of its alarm, painted on the caller's thread (a
    // GUI application must exist, for the fonts). false for a unit that is
    // not a camera of that device, or when the picture cannot be encoded.
    virtual bool GetAlarmPicture(const QUELT_ALARM_PICTURE_ASK& ask, QUELT_ALARM_PICTURE& picture) = 0;

protected:
    virtual ~IQUELTAlarm();
};

class KEYSTONE_EXPORT IQUELTEntity {
public:
    // 7: the general module, 100: the extended device-configuration module,
    // 101: the device-control module; null otherwise.
    virtual IQUELTModule* GetModule(int id) = 0;
    // Listens for devices that register themselves on that local address and
    // port (connections are accepted and closed). 0, or -1 when the address
    // is not local or the port is in use. A running listener is replaced.
    virtual int StartAutoRegister(const char* ipUtf8, int port) = 0;
    virtual int StopAutoRegister() = 0;

    virtual IXSDKGeneral* GetXSDKGeneral() = 0;
    virtual IXSDKDevConfigEx* GetXSDKDevConfigEx() = 0;
    virtual IQUELTDevControl* GetQUELTDevControl() = 0;
    virtual IQUELTDeviceManager* GetQUELTDeviceManager() = 0;
    virtual IQUELTDevConfig* GetQUELTDevConfig() = 0;
    virtual IQUELTAlarm* GetQUELTAlarm() = 0;

protected:
    virtual ~IQUELTEntity();
};

// The process's one entity. Nothing starts until the first request or
// registration.
KEYSTONE_EXPORT IQUELTEntity* GetQUELTEntity();
// Stops the SDK thread and the auto-register listener; pending replies are
// dropped (their records released). Later use starts them again.
KEYSTONE_EXPORT void ShutdownQUELT();

}  // namespace Quelt
