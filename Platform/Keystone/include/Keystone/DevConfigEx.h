#pragma once
// Request records of the extended device-configuration module.
//
// Every request derives from DevConfigEx_Base. It is reference counted: the
// creator holds one reference, each Send* takes one of its own and gives it
// back after the reply's callbacks have returned, so the creator may Release
// right after sending. Records are made with ConfigExFactory and given back
// with Release, never deleted directly.
//
// GetType() answers the config type (57 device log, 59 time, 60 user, 65
// power-off, 69 local alarm, 121 firewall) or, for operator records, the
// operator type (0 reboot, 4 set the clock).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Keystone/DevLogin.h"
#include "Keystone/TimeSect.h"
#include "Keystone_export.h"
#include "kbl/DStr.h"

namespace Quelt {

class KEYSTONE_EXPORT DevConfigEx_Base {
public:
    DevConfigEx_Base(const DevLogin_Info& login, bool flag) : stuLogin(login), bFlag(flag) {}
    virtual ~DevConfigEx_Base();
    virtual void Init() {}
    virtual void UnInit() {}

    int GetType() const { return m_nType; }
    // The second code word; 2 for every request of this module.
    int GetCode() const { return m_nCode; }

    void AddRef() { m_nRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Gives one reference back; the last one deletes the record.
    void Release();

    DevConfigEx_Base(const DevConfigEx_Base&) = delete;
    DevConfigEx_Base& operator=(const DevConfigEx_Base&) = delete;

    DevLogin_Info stuLogin;
    bool bFlag = false;
    // The error of a failed request; 0x11010029 means unauthorised.
    int nErrorCode = 0;

protected:
    int m_nType = 0;
    int m_nCode = 0;

private:
    std::atomic<int> m_nRefCount{1};
};

class KEYSTONE_EXPORT DevConfigEx_OperatorBase : public DevConfigEx_Base {
public:
    using DevConfigEx_Base::DevConfigEx_Base;
};

template <class T>
T* ConfigExFactory(const DevLogin_Info& login, bool flag) {
    return new T(DevLogin_Info(login), flag);
}

// Operator 0: reboot the device.
class KEYSTONE_EXPORT DevConfigEx_Operator_RestartDev : public DevConfigEx_OperatorBase {
public:
    DevConfigEx_Operator_RestartDev(DevLogin_Info login, bool flag) : DevConfigEx_OperatorBase(login, flag) {
        m_nType = 0;
        m_nCode = 2;
    }
};

// Operator 4: the device clock takes currentTime ("yyyy-MM-dd hh:mm:ss").
class KEYSTONE_EXPORT DevConfigEx_Operator_SetCurrentTime : public DevConfigEx_OperatorBase {
public:
    DevConfigEx_Operator_SetCurrentTime(DevLogin_Info login, bool flag)
        : DevConfigEx_OperatorBase(login, flag) {
        Init();
        m_nType = 4;
        m_nCode = 2;
    }
    kbl::DStr currentTime;
};

// Config 59: the device's time settings.
class KEYSTONE_EXPORT DevConfigEx_SettingTime : public DevConfigEx_Base {
public:
    DevConfigEx_SettingTime(DevLogin_Info login, bool flag) : DevConfigEx_Base(login, flag) {
        Init();
        m_nType = 59;
        m_nCode = 2;
    }
    void Init() override {
        dstEnable = 0;
        ntpEnable = 0;
        timeZone = -1;
        ntpPort = 0;
        ntpPeriod = 0;
        hour12 = 0;
        dateFormat = 0;
        byReserved1 = 0;
        timeModified = 0;
        byReserved2 = 0;
    }

    kbl::DStr timeFormat;  // date format + " HH:mm:ss" (24 h) or " hh:mm:ss" (12 h)
    uint8_t dstEnable = 0;
    int32_t dstBeginYear = 0;
    int32_t dstBeginMonth = 0;
    int32_t dstBeginHour = 0;
    int32_t dstBeginMinute = 0;
    int32_t dstBeginWeek = 0;  // 0 date mode; 1-4, -1 last week
    int32_t dstBeginWeekday = 0;
    int32_t dstBeginDay = 0;
    int32_t dstEndYear = 0;
    int32_t dstEndMonth = 0;
    int32_t dstEndHour = 0;
    int32_t dstEndMinute = 0;
    int32_t dstEndWeek = 0;
    int32_t dstEndWeekday = 0;
    int32_t dstEndDay = 0;
    uint8_t ntpEnable = 0;
    int32_t timeZone = -1;  // zone code 0-39
    kbl::DStr ntpServer;
    int32_t ntpPort = 0;
    int32_t ntpPeriod = 0;  // minutes
    kbl::DStr deviceTime;   // "yyyy-MM-dd hh:mm:ss", 24-hour
    uint8_t hour12 = 0;
    uint8_t dateFormat = 0;  // 0 y-m-d, 1 m-d-y, 2 d-m-y
    kbl::DStr timeZoneDesc;  // location key of the zone row
    uint8_t byReserved1 = 0;
    uint8_t timeModified = 0;  // 1: the device clock takes deviceTime
    uint8_t byReserved2 = 0;
};

struct DevUserInfo {
    kbl::DStr userName;
    kbl::DStr password;  // the current password
    kbl::DStr newPassword;
};

// Config 60: a device account; operation 3 changes its password.
class KEYSTONE_EXPORT DevConfigEx_UserMgr : public DevConfigEx_Base {
public:
    DevConfigEx_UserMgr(DevLogin_Info login, bool flag) : DevConfigEx_Base(login, flag) {
        Init();
        m_nType = 60;
        m_nCode = 2;
    }
    void Init() override { operation = 0; }

    DevUserInfo userInfo;
    int32_t operation = 0;
};

// What an alarm input sets off. The arrays are allocated by the SDK (new[])
// when it answers a get request and freed here.
struct KEYSTONE_EXPORT Alarm_LinkInfo {
    Alarm_LinkInfo() = default;
    ~Alarm_LinkInfo() {
        delete[] alarmOutStates;
        alarmOutStates = nullptr;
        delete[] doorActions;
        doorActions = nullptr;
    }
    Alarm_LinkInfo(const Alarm_LinkInfo&) = delete;
    Alarm_LinkInfo& operator=(const Alarm_LinkInfo&) = delete;

    uint8_t alarmOutEnable = 0;
    uint8_t doorLinkEnable = 0;
    int32_t alarmOutCount = 0;
    int32_t doorCount = 0;
    int32_t* alarmOutStates = nullptr;  // alarmOutCount words; non-zero: driven
    int32_t* doorActions = nullptr;     // doorCount words; 0 none, 3 open, 4 closed
    int32_t alarmOutDelay = 0;          // seconds
};

// Config 69: one local alarm input (alarmIndex from 0).
class KEYSTONE_EXPORT DevConfigEx_LocalAlarm : public DevConfigEx_Base {
public:
    DevConfigEx_LocalAlarm(DevLogin_Info login, bool flag) : DevConfigEx_Base(login, flag) {
        Init();
        m_nType = 69;
        m_nCode = 2;
    }
    void Init() override {
        enable = 0;
        alarmIndex = 0;
        sensorType = 0;
    }

    uint8_t enable = 0;
    int32_t alarmIndex = 0;
    kbl::DStr name;
    DevTimeSect defenceTimes[7][6];
    int32_t sensorType = 0;  // 0 normally closed, 1 normally open
    Alarm_LinkInfo linkInfo;
};

struct NetFilterAddrInfo_t {
    int32_t nRuleType = 0;
    std::string strStartIp;
    std::string strEndIp;
    uint32_t nStartPort = 0;
    uint32_t nEndPort = 0;
    std::string strMac;  // "0:0:0:0:0:0" for an IP rule
};

// Config 121: the firewall mode (-1 unknown, 0 off, 1 allow list, 2 forbid
// list) and both lists.
class KEYSTONE_EXPORT DevConfigEx_FireWallFilterRule : public DevConfigEx_Base {
public:
    DevConfigEx_FireWallFilterRule(DevLogin_Info login, bool flag) : DevConfigEx_Base(login, flag) {
        Init();
        m_nType = 121;
        m_nCode = 2;
    }
    void Init() override { nMode = -1; }

    int32_t nMode = -1;
    std::vector<NetFilterAddrInfo_t> vecAllowList;
    std::vector<NetFilterAddrInfo_t> vecForbidList;
};

struct LogDetail {
    kbl::DStr strTime;  // local, "yyyy-MM-dd hh:mm:ss"
    kbl::DStr strType;
    kbl::DStr strUser;
    kbl::DStr strDetail;
    kbl::DStr strUTCTime;  // empty when strTime is given directly
};

// Config 57: the device log, read in batches. nSearchState 0 starts a search
// and answers the first batch, 1 answers the next, 2 ends it; a batch of
// nLogCount 0 rows means the end.
class KEYSTONE_EXPORT DevConfigEx_Log : public DevConfigEx_Base {
public:
    static constexpr int kMaxRows = 100;

    DevConfigEx_Log(DevLogin_Info login, bool flag) : DevConfigEx_Base(login, flag) {
        Init();
        m_nType = 57;
        m_nCode = 2;
    }
    void Init() override {
        nLogCount = 0;
        nSearchState = 0;
    }

    kbl::DStr strStartTime;  // local, "yyyy-MM-dd hh:mm:ss"
    kbl::DStr strEndTime;
    kbl::DStr strLogType;  // comma-separated types; empty: all
    int32_t nSearchState = 0;
    int32_t nLogCount = 0;
    LogDetail stuLogs[kMaxRows];
};

// Config 65: switching the device off; dormant in this system.
class KEYSTONE_EXPORT DevConfigEx_DEDADPowerOff : public DevConfigEx_Base {
public:
    DevConfigEx_DEDADPowerOff(DevLogin_Info login, bool flag) : DevConfigEx_Base(login, flag) {
        m_nType = 65;
        m_nCode = 2;
    }
};

// The plain device-config module's records; dormant in this system.
class KEYSTONE_EXPORT DevConfig_Base {
public:
    virtual ~DevConfig_Base() = default;
    virtual const char* GetStructName() const = 0;
    int nKind = 0;
};

class KEYSTONE_EXPORT DevConfig_Device : public DevConfig_Base {
public:
    DevConfig_Device() { nKind = 40; }
    const char* GetStructName() const override { return "DevConfig_Device"; }
    int32_t nVersion = 0;  // the device's version number
    char szDeviceId[32] = {};
    kbl::DStr strVersion;
};

}  // namespace Quelt
