// Records, callback types and the observer interface through which the
// platform SDK and the intercom's SIP server exchange device entries,
// management-centre rules and server events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Common/Observer.h"
#include "VtCallDefine.h"

namespace Quelt {

enum EM_EVENT_SERVER_TYPE : int32_t {
    EM_EVENT_SERVER_CLIENT_STATUS = 0,  // payload tagSERVER_CLIENT_STATUS
    EM_EVENT_SERVER_CALLLOG = 1,        // payload tag_SERVER_CALLLOG
};

struct tagServerCallBackNotifyParam {
    EM_EVENT_SERVER_TYPE emType;
    void* pData;       // valid only during the callback
    int32_t nDataLen;  // sizeof the payload record, whatever its strings hold
};

struct tagSERVER_CLIENT_STATUS {
    std::string strNum;  // the user name of the device's REGISTER
    std::string strIp;   // the address it registered from
    bool bOnline = false;
};

struct tag_SERVER_CALLLOG {
    std::string strCallerNum;
    int64_t nDevId = 0;        // filled by the facade
    std::string strCalleeNum;  // empty when nobody answered
    int64_t nReserved = 0;
    int32_t nDuration = 0;   // seconds of talk for a call ended by BYE
    int32_t nStartTime = 0;  // seconds since 1970 (UTC) when the INVITE was accepted for routing
    int32_t nEndType = 0;    // 1 BYE, 2 sweep or device left, 3 cancelled or failed, 4 callee busy
};

enum EM_SIPDEV_TYPE : int32_t {
    EM_SIPDEV_DOOR = 0,
    EM_SIPDEV_INDOOR = 1,
    EM_SIPDEV_FENCE = 2,
    EM_SIPDEV_MANAGE = 3,
    EM_SIPDEV_VILLA = 4,
    // 5 and 6: further station kinds no User-Agent produces
    EM_SIPDEV_PC = 7,
    EM_SIPDEV_UNKNOWN = 8,
};

struct tagSIP_NUMADNDEV_INFO {
    std::string strNum;
    EM_SIPDEV_TYPE emDevType = EM_SIPDEV_UNKNOWN;
    std::string strPassword;
    std::string strIp;  // the only address the device may register from
    int64_t nDevId = 0;
    int32_t nOperate = 0;      // 0 add, 1 delete, 2 modify, 3 check
    bool bRegistered = false;  // output of check
    bool bNotify = false;
};

struct tagOPERATE_Deskpost_RULE_INFO {
    std::string strOldRuleName;  // modify only
    std::string strRuleName;
    int32_t nOperate = 0;  // 0 add, 1 delete, 2 modify
    std::vector<std::string> vecParkKeys;
    std::vector<std::string> vecDeskpostNums;  // in order of priority
};

typedef void (*ServerVICallCallBack)(const tagServerCallBackNotifyParam& param, void* user);
typedef void (*OperateNumCallBack)(const tagSIP_NUMADNDEV_INFO& info, void* user);

// Receives the client side's events and the server's events. Deliberately
// without a virtual destructor: observers are never deleted through it.
class IVtCallObserver : public Common::IObserver {
public:
    virtual void NotifyVtCallState(const VtCallNotifyParam& param) = 0;
    virtual void NotifyVtCallServer(const tagServerCallBackNotifyParam& param) = 0;
};

}  // namespace Quelt
