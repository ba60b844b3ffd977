#pragma once
#include <netdb.h>
#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Infra/Function.h"
#include "Infra/Mutex.h"
#include "Infra/Timer.h"

namespace Tarsk {
namespace NetFramework {

struct ADDR_INFO {
    const char* name;
    int family;    // 0 unspecified, AF_INET, AF_INET6
    int sockType;  // 0 stream, 1 datagram, 2 raw, 3 any
};

struct DnsIpInfo {
    char ip[48];
    int family;
};

struct DnsIpRecord {
    DnsIpInfo info[10];
    int count;
};

// Name resolution on Infra timer threads with 10 request slots. Synchronous
// callers poll their slot; asynchronous callers get exactly one callback.
class CGetHostByName {
public:
    using InfoCallback = Tarsk::Infra::TFunction2<void, DnsIpInfo&, bool>;
    using RecordCallback = Tarsk::Infra::TFunction2<void, DnsIpRecord&, bool>;
    using ResolveFn = std::function<int(const char* name, const addrinfo* hints, addrinfo** res)>;
    enum { SLOT_NUM = 10 };

    static CGetHostByName* Instance();
    static void Destroy();

    bool getAddrInfo(ADDR_INFO& req, DnsIpInfo& out, unsigned long long timeoutMs);
    bool getAddrInfo(ADDR_INFO& req, DnsIpInfo& out, bool unused, unsigned long long timeoutMs);
    bool getAddrInfo(ADDR_INFO& req, sockaddr_in6* buf, unsigned int len, unsigned long long timeoutMs);
    bool getAddrInfo(ADDR_INFO& req, sockaddr_in6* buf, unsigned int len, bool unused,
                     unsigned long long timeoutMs);
    bool getAddrInfoAll(ADDR_INFO& req, DnsIpRecord& out, unsigned long long timeoutMs);
    bool getAddrInfoAll(ADDR_INFO& req, DnsIpRecord& out, bool unused, unsigned long long timeoutMs);

    bool getAddrInfo(ADDR_INFO& req, InfoCallback cb, unsigned long long timeoutMs);
    bool getAddrInfo(ADDR_INFO& req, InfoCallback cb, bool withCallback, unsigned long long timeoutMs);
    bool getAddrInfoAll(ADDR_INFO& req, RecordCallback cb, unsigned long long timeoutMs);
    bool getAddrInfoAll(ADDR_INFO& req, RecordCallback cb, bool withCallback, unsigned long long timeoutMs);

    // Replaces getaddrinfo (an empty function restores it); the results must
    // still be freed with freeaddrinfo. For tests.
    static void SetResolverForTest(ResolveFn fn);
    static bool Exists();
    // Slots currently taken.
    int BusySlots();

private:
    struct Request;
    CGetHostByName();
    ~CGetHostByName();
    CGetHostByName(const CGetHostByName&) = delete;
    CGetHostByName& operator=(const CGetHostByName&) = delete;

    // Ends every lookup and frees every slot; the object itself stays, so a
    // caller still holding the pointer never touches freed memory.
    void Reset();
    int addRequest(ADDR_INFO& req, bool list, bool async, InfoCallback cb, RecordCallback cbAll,
                   unsigned long long timeoutMs, uint64_t& gen);
    enum WaitKind { WAIT_TEXT, WAIT_RAW, WAIT_LIST };
    bool waitSync(ADDR_INFO& req, WaitKind kind, DnsIpInfo* text, sockaddr_in6* raw, unsigned int rawLen,
                  DnsIpRecord* list, unsigned long long timeoutMs);
    void onTimer(unsigned long index);
    void timeoutProc(unsigned long index);
    static bool convert(const std::string& host, int family, int sockType, DnsIpInfo& text,
                        unsigned char* raw, unsigned int& rawLen);
    static bool convertAll(const std::string& host, int family, int sockType, DnsIpRecord& list);
    static bool addrTostr(int family, const sockaddr* sa, char* out);
    static bool Hints(int family, int sockType, addrinfo& hints);

    static Tarsk::Infra::CMutex s_mtx;
    static CGetHostByName* s_instance;
    Tarsk::Infra::CMutex m_mutex;  // guards every slot field
    Request* m_slots;
    bool m_alive = true;  // under s_mtx
};

}  // namespace NetFramework
}  // namespace Tarsk
