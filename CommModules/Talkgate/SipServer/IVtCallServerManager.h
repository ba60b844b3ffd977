// The server manager behind the server facade: owns the SIP server and
// forwards the facade's operations to it. The intercom library installs the
// factory of the real one; tests install their own.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ServerCallDefine.h"

namespace Quelt {

class IVtCallServerManager {
public:
    virtual int Start() = 0;
    virtual int Stop() = 0;
    virtual void DeviceStatusChanged(int reserved1, const std::string& ip, int reserved2, EM_SIPDEV_TYPE kind,
                                     bool online) = 0;
    // 0 success, 1 number exists, 2 unknown number, 4 unknown operation.
    virtual int OperateOneSipDev(tagSIP_NUMADNDEV_INFO& info) = 0;
    virtual int OperateDeskpostRule(tagOPERATE_Deskpost_RULE_INFO& rule) = 0;
    virtual void GetDeskpostAndWdx(std::map<std::string, int64_t>& stations,
                                   std::map<int64_t, std::string>& clients) = 0;
    virtual bool GetDevCallEnable(const std::string& number) = 0;
    virtual bool GetPriorityEnableForDevID(const std::string& number) = 0;
    virtual bool GetPriorityEnable(const std::string& key) = 0;
    virtual ~IVtCallServerManager() = default;
};

typedef IVtCallServerManager* (*VtCallServerManagerFactory)(const std::string& ip, int port,
                                                            IVtCallObserver* observer, int numberingMode);
// Installed once by the intercom library (or a test); null removes it.
void SetVtCallServerManagerFactory(VtCallServerManagerFactory factory);
// A new manager from the installed factory; null when none is installed.
IVtCallServerManager* CreateVtCallServerManager(const std::string& ip, int port, IVtCallObserver* observer,
                                                int numberingMode);

}  // namespace Quelt
