// The server manager of the intercom library: owns the SIP server and
// forwards the facade's operations to it.
#pragma once

#include <memory>
#include <string>

#include "SipServer/IVtCallServerManager.h"

namespace Quelt {

class CSipServer;

class CVtCallServerManager : public IVtCallServerManager {
public:
    CVtCallServerManager(const std::string& ip, int port, IVtCallObserver* observer, int numberingMode);
    ~CVtCallServerManager() override;

    int Start() override;
    int Stop() override;
    void DeviceStatusChanged(int reserved1, const std::string& ip, int reserved2, EM_SIPDEV_TYPE kind,
                             bool online) override;
    int OperateOneSipDev(tagSIP_NUMADNDEV_INFO& info) override;
    int OperateDeskpostRule(tagOPERATE_Deskpost_RULE_INFO& rule) override;
    void GetDeskpostAndWdx(std::map<std::string, int64_t>& stations,
                           std::map<int64_t, std::string>& clients) override;
    bool GetDevCallEnable(const std::string& number) override;
    bool GetPriorityEnableForDevID(const std::string& number) override;
    bool GetPriorityEnable(const std::string& key) override;

    CSipServer* Server() const { return m_pSipServer.get(); }

private:
    std::unique_ptr<CSipServer> m_pSipServer;
    int32_t m_nNumberingMode;
};

// Makes CreateVtCallServerManager build this manager (and so the SIP server).
void InstallVtCallServerManager();

}  // namespace Quelt
