#pragma once
#include <array>
#include <atomic>
#include <list>

#include "Core/NetHandler.h"
#include "Infra/Mutex.h"
#include "Infra/Timer.h"
#include "Socket/GetHostByName.h"
#include "Socket/Sock.h"
#include "Socket/SockAddrStorage.h"

namespace Tarsk {
namespace NetFramework {

struct IPINFO {
    char ip[48];
    int family;
    long long start;                 // us, Infra clock
    unsigned long long connectTime;  // us from start to the connection
};

class CNetCheck;

// One request slot of the connect-probe manager. Every field is guarded by
// mutex; a claim bumps generation so that a late probe of an earlier claim
// can never answer a later one.
struct Request {
    std::list<IPINFO*> winners;
    Tarsk::Infra::CMutex mutex;
    unsigned short port = 0;
    unsigned long long timeout = 0;
    DnsIpRecord candidates{};
    Tarsk::Infra::CTimer timer{"NetCheckManager"};
    bool busy = false;
    bool started = false;
    int dropped = 0;
    unsigned long long generation = 0;
    CNetCheck* probes[10] = {};
};

// A probe: a non-blocking connect to one candidate on the public pool.
class CNetCheck : public CNetHandler {
public:
    CNetCheck();
    ~CNetCheck() override;
    int StartSession(CSockAddrStorage addr, const char* text, int family, Request* req,
                     unsigned long long timeoutMs);
    void StopSession();
    int handle_output(int fd) override;
    int handle_exception(int fd) override;
    int handle_output_timeout(int fd) override;
    int handle_close(CNetHandler* h) override;

    // Set by the slot under its mutex once it has its answer or gave up.
    std::atomic<bool> m_stop{false};

private:
    void DropOut();

    Request* m_req = nullptr;
    CSockStream m_stream;
    IPINFO m_info{};
};

// Chooses, among several resolved addresses, the one that accepts a TCP
// connection first.
class CNetCheckManager {
public:
    static CNetCheckManager* Instance();
    bool FilterIP(const DnsIpRecord& answers, DnsIpInfo& chosen, unsigned short port, int sockType,
                  unsigned long long timeoutMs);
    int BusySlots();

private:
    CNetCheckManager() = default;
    ~CNetCheckManager();
    int addRequest(const DnsIpRecord& answers, unsigned short port, unsigned long long timeoutMs,
                   unsigned long long& gen);
    // 1 answered, 0 not yet, -1 every probe dropped out.
    int getIP(int index, DnsIpInfo& out);
    void onTimer(unsigned long index);
    using Probes = std::array<CNetCheck*, 10>;
    // Ends the slot's request (the caller holds the slot's mutex): its
    // winners are dropped, it is free again, and its probes are marked
    // stopped and taken out of it. StopProbes closes them once the caller has
    // let go of the mutex: closing waits for a probe's running handler, which
    // may be waiting for that mutex.
    static Probes FreeSlot(Request& r);
    static void StopProbes(const Probes& probes);
    static void EndRequest(Request& r);

    Tarsk::Infra::CMutex m_claim_mutex;
    Request m_slots[10];
};

}  // namespace NetFramework
}  // namespace Tarsk
