// Owns every transport of one transaction manager: one entry per listen
// address and one per TCP/TLS connection. Routes outgoing messages, opens
// connections on demand and closes the broken and idle ones.
#pragma once

#include <atomic>
#include <map>
#include <vector>

#include "Core/NetHandler.h"
#include "Infra/Mutex.h"
#include "Transport/Com/TcpTransport.h"
#include "Transport/Com/TlsTransport.h"
#include "Transport/Com/UdpTransport.h"

namespace Tarsk {
namespace SipStack {

class CTransportMgrHandler : public Tarsk::NetFramework::CNetHandler {
public:
    enum : uint32_t { MAGIC_NUM = 0x456d456du, MAGIC_NUM_END = 0x789e789eu };
    enum EKeyType { KEY_SERVER = 0, KEY_CLIENT = 1 };

    struct TportInfo {
        uint32_t serverKey;
        uint32_t nextPort;
        NetworkCfg localAddr;
        NetworkCfg remoteAddr;
        TportCfg tportCfg;
        TlsCfg tlsCfg;
        CUdpTransport* udp;
        CTcpTransport* tcp;
        CTlsTransport* tls;
    };

    CTransportMgrHandler(SipTportMsgCallback onReceive, SipTportMsgCallback onSendFailed, void* user);
    ~CTransportMgrHandler() override;

    uint32_t Prefix() const { return m_prefix; }
    int InitMgr();
    int OpenTimer();
    void CloseTimer();
    void UnInitMgr();
    void ClearServerTport();
    void ClearClientTport();
    uint32_t CreateServerTport(const NetworkCfg& addr, const TportCfg& cfg, const TlsCfg* tls);
    int RepeatAddCheck(const NetworkCfg& addr);
    int AddServerTport(const TportInfo& info);
    int AddClientTport(uint32_t key, const TportInfo& info);
    static int ClientConnectCallBack(uint32_t serverKey, const TportCfg& cfg, const NetworkCfg& local,
                                     const NetworkCfg& peer, const TlsCfg* tls,
                                     Tarsk::NetFramework::CSockStream* stream, void* mgr);
    uint32_t CreateClientTport(TportInfo& info, Tarsk::NetFramework::CSockStream* stream, unsigned* port);
    void DelClientTportByKey(EKeyType type, uint32_t key);
    int DestoryServerTport(const NetworkCfg& addr);
    int DelServerTportByAddr(const NetworkCfg& addr);
    int GetServerTportByAddr(const NetworkCfg& addr, TportInfo& out);
    int UpdateServerTportByAddr(const NetworkCfg& addr, uint32_t nextPort);
    uint32_t AddServerMsgByAddr(const TportMsg& msg);
    uint32_t AddServerMsgByKey(const TportMsg& msg);
    uint32_t AddClientMsgByAddr(const TportMsg& msg);
    uint32_t AddClientMsgByKey(uint32_t key, const TportMsg& msg);
    uint32_t SendUdpTportMsg(const TportMsg& msg);
    uint32_t SendTcpTportMsg(const TportMsg& msg);
    uint32_t SendTportMsg(const TportMsg& msg);
    static bool IsConnected(const char* ip, uint32_t port, int timeoutMs);

    long handle_timeout(long timerId) override;
    int handle_message(long sender, unsigned int type, long info) override;
    int handle_close(Tarsk::NetFramework::CNetHandler* self) override;

    // Connections still open (those being closed included), for inspection.
    size_t ClientCount();

    // Interval of the idle-connection pass (5 s); tests shorten it.
    static std::atomic<long long> sm_housekeeping_us;

private:
    uint32_t NextKey();
    static bool SameListen(const NetworkCfg& a, const NetworkCfg& b);
    static void Release(TportInfo& info);
    static void Release(std::vector<TportInfo>& taken);
    void ReleaseClients(std::vector<TportInfo>& taken);
    // Moves the entries that match out of the table (under its lock).
    template <class Pred>
    static void TakeIf(std::map<uint32_t, TportInfo>& table, std::vector<TportInfo>& taken, Pred match) {
        for (auto it = table.begin(); it != table.end();) {
            if (match(it->second)) {
                taken.push_back(it->second);
                it = table.erase(it);
            } else {
                ++it;
            }
        }
    }

    uint32_t m_prefix = MAGIC_NUM;
    uint32_t m_keyCounter = 0;
    Tarsk::Infra::CMutex m_keyLock;
    std::map<uint32_t, TportInfo> m_servers;
    Tarsk::Infra::CMutex m_serverLock;
    std::map<uint32_t, TportInfo> m_clients;
    Tarsk::Infra::CMutex m_clientLock;
    // Taken out of m_clients and not yet released.
    std::atomic<size_t> m_clientsReleasing{0};
    // Read by the housekeeping timer's thread while a stop closes it.
    std::atomic<long> m_timerId{-1};
    void* m_user;
    SipTportMsgCallback m_onReceive;
    SipTportMsgCallback m_onSendFailed;
};

}  // namespace SipStack
}  // namespace Tarsk
