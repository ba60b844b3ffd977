/*
 * Forwards the manager interface to a CSipServer that it owns, and registers itself as the
 * implementation the manager factory builds. The server is created with the manager but runs only
 * after Start, and it is stopped at the latest when the manager is destroyed. If there is no
 * server, operations return kNoServer, queries return false and the rest do nothing.
 */
#include "SipServer/VtCallServerManager.h"

#include "SipServer/SipServer.h"

namespace Quelt {

namespace {
// Shares the return value with the server's own results, so a caller sees 4 from an operation when
// there is no server.
constexpr int kNoServer = 4;

IVtCallServerManager* CreateManager(const std::string& ip, int port, IVtCallObserver* observer,
                                    int numberingMode) {
    // The caller receives the raw pointer and with it the ownership.
    return new CVtCallServerManager(ip, port, observer, numberingMode);
}
}  // namespace

CVtCallServerManager::CVtCallServerManager(const std::string& ip, int port, IVtCallObserver* observer,
                                           int numberingMode)
    : m_pSipServer(new CSipServer(ip, port, observer, numberingMode)), m_nNumberingMode(numberingMode) {}

// Stop runs before the unique_ptr deletes the server. The destructor has to be defined here, where
// CSipServer is a complete type: the header only declares it.
CVtCallServerManager::~CVtCallServerManager() {
    if (m_pSipServer) {
        m_pSipServer->Stop();
    }
}

int CVtCallServerManager::Start() { return m_pSipServer ? m_pSipServer->Start() : kNoServer; }

int CVtCallServerManager::Stop() { return m_pSipServer ? m_pSipServer->Stop() : kNoServer; }

void CVtCallServerManager::DeviceStatusChanged(int reserved1, const std::string& ip, int reserved2,
                                               EM_SIPDEV_TYPE kind, bool online) {
    if (m_pSipServer) {
        m_pSipServer->DeviceStatusChanged(reserved1, ip, reserved2, kind, online);
    }
}

int CVtCallServerManager::OperateOneSipDev(tagSIP_NUMADNDEV_INFO& info) {
    return m_pSipServer ? m_pSipServer->OperateOneSipDev(info) : kNoServer;
}

int CVtCallServerManager::OperateDeskpostRule(tagOPERATE_Deskpost_RULE_INFO& rule) {
    return m_pSipServer ? m_pSipServer->OperateDeskpostRule(rule) : kNoServer;
}

void CVtCallServerManager::GetDeskpostAndWdx(std::map<std::string, int64_t>& stations,
                                             std::map<int64_t, std::string>& clients) {
    if (m_pSipServer) {
        m_pSipServer->GetDeskpostAndWdx(stations, clients);
    }
}

bool CVtCallServerManager::GetDevCallEnable(const std::string& number) {
    return m_pSipServer && m_pSipServer->GetDevCallEnable(number);
}

bool CVtCallServerManager::GetPriorityEnableForDevID(const std::string& number) {
    return m_pSipServer && m_pSipServer->GetPriorityEnableForDevID(number);
}

bool CVtCallServerManager::GetPriorityEnable(const std::string& key) {
    return m_pSipServer && m_pSipServer->GetPriorityEnable(key);
}

// Has to run before a manager is requested from the factory for that request to produce this
// class.
void InstallVtCallServerManager() { SetVtCallServerManagerFactory(&CreateManager); }

}  // namespace Quelt
