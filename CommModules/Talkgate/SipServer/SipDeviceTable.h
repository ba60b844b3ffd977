// The SIP server's device table: the devices the platform entered, each with
// the one address it may register from, and the decisions on their REGISTERs
// (RFC 3261 section 10.3 with digest authentication, section 22).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ServerCallDefine.h"
#include "SipServer/SipNumberPlan.h"

namespace Quelt {

struct CSipDevInfo {
    std::string strIp;        // the address the device must register from
    int32_t nPort = 0;        // port of the last accepted REGISTER
    int32_t nExpireTime = 0;  // end of the registration, in seconds of the monotonic clock
    EM_SIPDEV_TYPE emDevType = EM_SIPDEV_UNKNOWN;
    bool bRegistered = false;
    std::string strPassword;
    bool bOnline = false;
};

// What the registrar handler read from one REGISTER.
struct SipRegisterRequest {
    std::string strUser;      // From user
    std::string strSourceIp;  // transport source of the packet, not the Via
    int nSourcePort = 0;
    std::string strUserAgent;
    bool bHasExpires = false;
    std::string strExpires;  // first "Expires" value
    bool bHasAuthorization = false;
};

struct SipRegisterDecision {
    int nStatus = 404;       // 200, 401 (challenge), 400 (malformed "Expires") or 404
    int nExpireHeader = -1;  // value of the "Expire" header of a 200; -1: none
    int32_t nEnd = 0;        // end of the registration to apply once the 200 was sent
};

class CSipDeviceTable {
public:
    enum { kRealmMaxExpires = 60 };
    static constexpr const char* kRealm = "VDP";

    // Checks a digest "Authorization" against realm, user and password.
    typedef std::function<bool(const std::string& realm, const std::string& user,
                               const std::string& password)>
        DigestVerifier;

    explicit CSipDeviceTable(CSipNumberPlan& plan) : m_plan(plan) {}

    // Every REGISTER, a refresh of a registered device included, must carry
    // valid digest credentials: without them nobody can take over a device's
    // binding by sending from its address.
    SipRegisterDecision DecideRegister(const SipRegisterRequest& request, int32_t nowSec,
                                       const DigestVerifier& verify);
    // After the 200 was sent: the binding is stored. True when the device was
    // not registered before (event 0, online, is due).
    bool ApplyRegister(const SipRegisterRequest& request, const SipRegisterDecision& decision);

    // Devices whose registration ended (or that went offline) become
    // unregistered; returned as number -> address, in number order.
    std::map<std::string, std::string> CollectExpired(int32_t nowSec);

    // 0 added, 1 the number exists.
    int AddOneSipDev(const tagSIP_NUMADNDEV_INFO& info);
    // 0 deleted (removed gets the entry), 2 unknown number.
    int DelOneSipDev(const tagSIP_NUMADNDEV_INFO& info, CSipDevInfo* removed = nullptr);
    // 0 with the entry's kind, password, registration state and address copied into info; 2 unknown.
    int CheckOneSipDev(tagSIP_NUMADNDEV_INFO& info);

    // A management station's online state from the platform; only the
    // management station registered for that address changes.
    void DeviceStatusChanged(const std::string& ip, EM_SIPDEV_TYPE kind, bool online);
    EM_SIPDEV_TYPE GetFromNumType(const std::string& number);
    // A copy of the entry, or null.
    std::shared_ptr<CSipDevInfo> GetOneDevInfoForNum(const std::string& number);
    void GetDeskpostAndWdx(std::map<std::string, int64_t>& stations);

private:
    CSipNumberPlan& m_plan;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<CSipDevInfo>> m_devices;
};

}  // namespace Quelt
