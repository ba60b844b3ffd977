/*
 * Resolves host names on timer threads, using a fixed array of request slots guarded by one mutex.
 * addRequest claims a slot, copies the request into it and starts a zero-delay timer, whose
 * onTimer does the lookup without the lock and stores the answer. A synchronous caller polls the
 * slot in waitSync and frees it, while for an asynchronous one onTimer and timeoutProc compete for
 * the delivered flag and the first runs the callback. Destroy stops the timers and clears the
 * slots but keeps the object, which the next Instance call puts back into service.
 */
#include "Socket/GetHostByName.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "Core/NetLog.h"
#include "Infra/Thread.h"
#include "Infra/Time.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Socket/GetHostByName";

namespace {
std::mutex g_resolverMutex;
// Null means that getaddrinfo is used.
CGetHostByName::ResolveFn* g_resolver = nullptr;

// The function is copied under the lock and called after it is released, so a slow lookup does not
// block SetResolverForTest, and replacing the resolver cannot destroy a function that is still
// running.
int Resolve(const char* name, const addrinfo* hints, addrinfo** res) {
    CGetHostByName::ResolveFn fn;
    {
        std::lock_guard<std::mutex> lock(g_resolverMutex);
        if (g_resolver) fn = *g_resolver;
    }
    return fn ? fn(name, hints, res) : getaddrinfo(name, nullptr, hints, res);
}
}  // namespace

// A slot. Every field is read and written under m_mutex; a slot stays taken
// until its lookup has ended and its answer was read, handed over or given
// up, so a late answer can never reach a later request.
struct CGetHostByName::Request {
    std::string host;
    int family = 0;
    int sockType = 0;
    uint64_t start = 0;
    // In milliseconds; 0 means no limit.
    unsigned long long timeout = 0;
    DnsIpInfo single{};
    DnsIpRecord all{};
    Tarsk::Infra::CTimer resolveTimer{"GetHostByName"};
    Tarsk::Infra::CTimer timeoutTimer{"GetHostByName_Proc"};
    InfoCallback cb;
    RecordCallback cbAll;
    bool busy = false;
    // Set once the lookup has ended, whether it found an address or not; success tells which.
    bool done = false;
    bool success = false;
    // Asynchronous requests only: set under the lock by whichever of onTimer and timeoutProc
    // reports first, which keeps the other from calling back as well.
    bool delivered = false;
    bool async = false;
    bool list = false;
    // True from the claim until onTimer stores the answer. A slot must stay busy that long,
    // because onTimer writes to it at the end.
    bool lookupRunning = false;
    // A synchronous caller timed out during the lookup, so onTimer has to free the slot in its
    // place.
    bool waiterGone = false;
    // Raised at each claim and each reset, so a waiter can tell its own request from a later one
    // in the same slot.
    uint64_t generation = 0;
    unsigned int rawLen = 0;
    // Binary socket address of which the first rawLen bytes count; 28 bytes hold a sockaddr_in6 on
    // Linux.
    unsigned char raw[28] = {};
};

Tarsk::Infra::CMutex CGetHostByName::s_mtx;
CGetHostByName* CGetHostByName::s_instance = nullptr;

CGetHostByName::CGetHostByName() : m_slots(new Request[SLOT_NUM]) {}

// The timer callbacks index m_slots, so both timers of each slot are stopped before the array is
// deleted.
CGetHostByName::~CGetHostByName() {
    for (int i = 0; i < SLOT_NUM; ++i) {
        m_slots[i].resolveTimer.stopAndWait();
        m_slots[i].timeoutTimer.stopAndWait();
    }
    delete[] m_slots;
}

CGetHostByName* CGetHostByName::Instance() {
    Tarsk::Infra::CGuard g(s_mtx);
    if (!s_instance) s_instance = new CGetHostByName;
    s_instance->m_alive = true;
    return s_instance;
}

// m_alive is cleared under s_mtx, so of two concurrent calls only one goes on to Reset. Reset runs
// after the release, so Instance and Exists are not held up while the timers are being stopped.
void CGetHostByName::Destroy() {
    s_mtx.enter();
    CGetHostByName* inst = s_instance;
    bool alive = inst && inst->m_alive;
    if (inst) inst->m_alive = false;
    s_mtx.leave();
    if (alive) inst->Reset();
}

// The timers are stopped before m_mutex is taken, because onTimer and timeoutProc need that mutex
// to finish; waiting for them while holding it could deadlock.
void CGetHostByName::Reset() {
    for (int i = 0; i < SLOT_NUM; ++i) {
        m_slots[i].resolveTimer.stopAndWait();
        m_slots[i].timeoutTimer.stopAndWait();
    }
    Tarsk::Infra::CGuard g(m_mutex);
    for (int i = 0; i < SLOT_NUM; ++i) {
        Request& r = m_slots[i];
        // A waiter of a reset slot sees the new generation and gives up.
        ++r.generation;
        r.busy = r.done = r.success = r.delivered = r.lookupRunning = r.waiterGone = false;
        r.cb = nullptr;
        r.cbAll = nullptr;
    }
}

bool CGetHostByName::Exists() {
    Tarsk::Infra::CGuard g(s_mtx);
    return s_instance != nullptr && s_instance->m_alive;
}

void CGetHostByName::SetResolverForTest(ResolveFn fn) {
    std::lock_guard<std::mutex> lock(g_resolverMutex);
    delete g_resolver;
    g_resolver = fn ? new ResolveFn(std::move(fn)) : nullptr;
}

// Also counts slots whose caller has given up but whose lookup is still running.
int CGetHostByName::BusySlots() {
    Tarsk::Infra::CGuard g(m_mutex);
    int n = 0;
    for (int i = 0; i < SLOT_NUM; ++i) n += m_slots[i].busy ? 1 : 0;
    return n;
}

int CGetHostByName::addRequest(ADDR_INFO& req, bool list, bool async, InfoCallback cb, RecordCallback cbAll,
                               unsigned long long timeoutMs, uint64_t& gen) {
    m_mutex.enter();
    int index = -1;
    for (int i = 0; i < SLOT_NUM; ++i) {
        if (!m_slots[i].busy) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        m_mutex.leave();
        NF_LOG(NF_WARN, kSrc, "getHostByName failed, there is no more resouce to deal the request!\n");
        return -1;
    }
    Request& r = m_slots[index];
    r.start = Tarsk::Infra::CTime::getCurrentMilliSecond();
    r.timeout = timeoutMs;
    r.busy = true;
    r.done = r.success = r.delivered = false;
    r.async = async;
    r.list = list;
    r.lookupRunning = true;
    r.waiterGone = false;
    r.sockType = req.sockType;
    // The slot owns a copy of the name, so the caller's buffer may go away once this call returns.
    r.host = req.name;
    r.family = req.family;
    r.cb = async ? std::move(cb) : InfoCallback();
    r.cbAll = async ? std::move(cbAll) : RecordCallback();
    gen = ++r.generation;
    m_mutex.leave();
    // The slot is ours until the lookup ends, so nobody else starts its timers.
    r.resolveTimer.start([this](unsigned long i) { onTimer(i); }, 0, 0, static_cast<unsigned long>(index));
    // Only asynchronous requests need this timer; a synchronous caller measures the time itself in
    // waitSync.
    if (async && timeoutMs > 0)
        r.timeoutTimer.start([this](unsigned long i) { timeoutProc(i); },
                             static_cast<unsigned int>(timeoutMs), 0, static_cast<unsigned long>(index));
    return index;
}

static bool NullName(ADDR_INFO& req) {
    if (req.name) return false;
    NF_LOG(NF_WARN, kSrc, "getAddrInfo failed, Invalid parameter, ADDR_INFO :%p, name :%p!\n",
           static_cast<void*>(&req), static_cast<const void*>(req.name));
    return true;
}

// kind selects which output is filled, and the pointer for that kind must be valid. The text and
// list outputs are zeroed first, so they stay empty on failure.
bool CGetHostByName::waitSync(ADDR_INFO& req, WaitKind kind, DnsIpInfo* text, sockaddr_in6* raw,
                              unsigned int rawLen, DnsIpRecord* list, unsigned long long timeoutMs) {
    if (NullName(req)) return false;
    if (text) memset(text, 0, sizeof(*text));
    if (list) memset(list, 0, sizeof(*list));
    uint64_t gen = 0;
    int index = addRequest(req, kind == WAIT_LIST, false, nullptr, nullptr, timeoutMs, gen);
    if (index < 0) return false;
    Request& r = m_slots[index];
    for (;;) {
        m_mutex.enter();
        // Tested before done: after a reset the slot may already serve another request, whose
        // answer must not be taken and whose busy flag must not be cleared.
        if (r.generation != gen) {
            m_mutex.leave();  // the resolver was reset under us
            return false;
        }
        // Tested before the time limit, so an answer that is already there is used even if this
        // poll comes late.
        if (r.done) {
            bool ok = r.success;
            if (ok && kind == WAIT_TEXT) {
                *text = r.single;
            } else if (ok && kind == WAIT_RAW) {
                // The answer must fit whole: on Linux an IPv4 address takes 16 bytes and an IPv6
                // one 28, so a 16-byte buffer accepts the first and fails on the second. The slot
                // is freed either way.
                if (rawLen >= r.rawLen) {
                    memcpy(raw, r.raw, r.rawLen);
                } else {
                    NF_LOG(NF_ERROR, kSrc,
                           "GetHostByName failed, the buffer too short to save the address!\n");
                    ok = false;
                }
            } else if (ok && kind == WAIT_LIST) {
                *list = r.all;
            }
            r.busy = false;
            m_mutex.leave();
            return ok;
        }
        uint64_t now = Tarsk::Infra::CTime::getCurrentMilliSecond();
        // With start 1000 and a limit of 200, the first poll that reads 1200 or more gives up. A
        // limit of 0 polls until an answer or a reset comes.
        if (timeoutMs != 0 && now - r.start >= timeoutMs) {
            // Given up: the lookup frees the slot when it ends.
            if (r.lookupRunning)
                r.waiterGone = true;
            else
                r.busy = false;
            m_mutex.leave();
            NF_LOG(NF_WARN, kSrc, "GetHostByName failed, request timeout!\n");
            return false;
        }
        // The lock is released while sleeping, otherwise onTimer could not store the answer.
        m_mutex.leave();
        Tarsk::Infra::CThread::sleep(10);
    }
}

bool CGetHostByName::getAddrInfo(ADDR_INFO& req, DnsIpInfo& out, unsigned long long timeoutMs) {
    return waitSync(req, WAIT_TEXT, &out, nullptr, 0, nullptr, timeoutMs);
}
// The bool is ignored here and in the other synchronous overloads that take one.
bool CGetHostByName::getAddrInfo(ADDR_INFO& req, DnsIpInfo& out, bool, unsigned long long timeoutMs) {
    return getAddrInfo(req, out, timeoutMs);
}
// len is a size in bytes, not a number of records. The whole buffer is cleared first, so a failed
// call leaves zeros in it.
bool CGetHostByName::getAddrInfo(ADDR_INFO& req, sockaddr_in6* buf, unsigned int len,
                                 unsigned long long timeoutMs) {
    if (buf) memset(buf, 0, len);
    return waitSync(req, WAIT_RAW, nullptr, buf, len, nullptr, timeoutMs);
}
bool CGetHostByName::getAddrInfo(ADDR_INFO& req, sockaddr_in6* buf, unsigned int len, bool,
                                 unsigned long long timeoutMs) {
    return getAddrInfo(req, buf, len, timeoutMs);
}
bool CGetHostByName::getAddrInfoAll(ADDR_INFO& req, DnsIpRecord& out, unsigned long long timeoutMs) {
    return waitSync(req, WAIT_LIST, nullptr, nullptr, 0, &out, timeoutMs);
}
bool CGetHostByName::getAddrInfoAll(ADDR_INFO& req, DnsIpRecord& out, bool, unsigned long long timeoutMs) {
    return getAddrInfoAll(req, out, timeoutMs);
}

bool CGetHostByName::getAddrInfo(ADDR_INFO& req, InfoCallback cb, unsigned long long timeoutMs) {
    return getAddrInfo(req, std::move(cb), true, timeoutMs);
}
bool CGetHostByName::getAddrInfo(ADDR_INFO& req, InfoCallback cb, bool withCallback,
                                 unsigned long long timeoutMs) {
    if (NullName(req)) return false;
    uint64_t gen;
    // Worked out before cb is moved into the call below, since a moved-from function may test as
    // empty.
    bool async = withCallback && static_cast<bool>(cb);
    // True means only that a slot was taken and the lookup started; the outcome of the resolution
    // comes through the callback.
    return addRequest(req, false, async, std::move(cb), nullptr, timeoutMs, gen) >= 0;
}
bool CGetHostByName::getAddrInfoAll(ADDR_INFO& req, RecordCallback cb, unsigned long long timeoutMs) {
    return getAddrInfoAll(req, std::move(cb), true, timeoutMs);
}
bool CGetHostByName::getAddrInfoAll(ADDR_INFO& req, RecordCallback cb, bool withCallback,
                                    unsigned long long timeoutMs) {
    if (NullName(req)) return false;
    uint64_t gen;
    bool async = withCallback && static_cast<bool>(cb);
    return addRequest(req, true, async, nullptr, std::move(cb), timeoutMs, gen) >= 0;
}

// Copies the request out and resolves without the lock, because a lookup can block for long and
// the other slots must stay usable meanwhile. The slot cannot be claimed again during that time,
// as it stays busy while lookupRunning is set.
void CGetHostByName::onTimer(unsigned long index) {
    Request& r = m_slots[index];
    m_mutex.enter();
    std::string host = r.host;
    int family = r.family, sockType = r.sockType;
    bool list = r.list;
    m_mutex.leave();

    DnsIpInfo single{};
    DnsIpRecord all{};
    unsigned char raw[28] = {};
    unsigned int rawLen = 0;
    // Only one of the two answers is filled; the other keeps its zeros.
    bool ok =
        list ? convertAll(host, family, sockType, all) : convert(host, family, sockType, single, raw, rawLen);

    m_mutex.enter();
    r.done = true;
    r.success = ok;
    r.lookupRunning = false;
    r.single = single;
    r.all = all;
    memcpy(r.raw, raw, sizeof(raw));
    r.rawLen = rawLen;
    // A waiter that is still polling sees done and frees the slot after copying the answer; one
    // that gave up has left that to this line.
    if (!r.async) {
        if (r.waiterGone) r.busy = false;
        m_mutex.leave();
        return;
    }
    uint64_t elapsed = Tarsk::Infra::CTime::getCurrentMilliSecond() - r.start;
    // Reaching the limit exactly counts as late: with a limit of 500, 499 ms is in time and 500 is
    // not.
    bool inTime = r.timeout == 0 || elapsed < r.timeout;
    if (r.delivered) {
        r.busy = false;  // the time-out was reported already
        m_mutex.leave();
        return;
    }
    // With a limit set, an early failure is held back until the limit expires: a lookup that fails
    // after 20 ms with a limit of 500 is reported at about 500 ms. The slot stays busy until
    // timeoutProc frees it. Without a limit the failure is delivered below.
    if (!(ok && inTime) && r.timeout != 0) {
        m_mutex.leave();  // the time-out timer reports the failure
        return;
    }
    r.delivered = true;
    r.busy = false;
    // Copied because the slot can be claimed again as soon as the lock is released. The callback
    // then runs without the lock, so it may itself start a new request.
    InfoCallback cb = r.cb;
    RecordCallback cbAll = r.cbAll;
    m_mutex.leave();
    r.timeoutTimer.stop();
    if (list) {
        if (cbAll) cbAll(all, ok);
    } else if (cb) {
        cb(single, ok);
    }
}

// Reports failure to an asynchronous caller when the limit expires, unless onTimer has already
// delivered the answer.
void CGetHostByName::timeoutProc(unsigned long index) {
    Request& r = m_slots[index];
    m_mutex.enter();
    if (!r.async || r.delivered) {
        m_mutex.leave();
        return;
    }
    NF_LOG(NF_WARN, kSrc, "GetHostByName failed, request timeout!\n");
    r.delivered = true;
    // If the lookup is still running the slot stays busy, and onTimer frees it when it finds
    // delivered set.
    if (!r.lookupRunning) r.busy = false;
    InfoCallback cb = r.cb;
    RecordCallback cbAll = r.cbAll;
    DnsIpInfo single = r.single;
    DnsIpRecord all = r.all;
    bool list = r.list;
    m_mutex.leave();
    if (list) {
        if (cbAll) cbAll(all, false);
    } else if (cb) {
        cb(single, false);
    }
}

// Turns the request's own codes into getaddrinfo hints. Unknown values fall back to a default with
// a warning, so the result is true for any input.
bool CGetHostByName::Hints(int family, int sockType, addrinfo& hints) {
    memset(&hints, 0, sizeof(hints));
    // These codes differ from ai_socktype: 0 means stream here, and 3 gives the hint 0, which
    // accepts any socket type.
    switch (sockType) {
        case 0:
            hints.ai_socktype = SOCK_STREAM;
            NF_LOG(NF_INFO, kSrc, "The Socktype is SOCK_STREAM!\n");
            break;
        case 1:
            hints.ai_socktype = SOCK_DGRAM;
            NF_LOG(NF_INFO, kSrc, "The Socktype is SOCK_DGRAM!\n");
            break;
        case 2:
            hints.ai_socktype = SOCK_RAW;
            NF_LOG(NF_INFO, kSrc, "The Socktype is SOCK_RAW!\n");
            break;
        case 3:
            hints.ai_socktype = 0;
            NF_LOG(NF_INFO, kSrc, "The Socktype is SOCK_TYPE_ALL!\n");
            break;
        default:
            hints.ai_socktype = SOCK_STREAM;
            NF_LOG(NF_WARN, kSrc, "The Socktype is not specified, the default setting is SOCK_STREAM!\n");
            break;
    }
    if (family == 0) {
        hints.ai_family = AF_UNSPEC;
        NF_LOG(NF_INFO, kSrc, "The ai_family is AF_UNSPEC!\n");
    } else if (family == AF_INET6) {
        hints.ai_family = AF_INET6;
        NF_LOG(NF_INFO, kSrc, "The ai_family is AF_INET6!\n");
    } else if (family == AF_INET) {
        hints.ai_family = AF_INET;
        NF_LOG(NF_INFO, kSrc, "The ai_family is AF_INET!\n");
    } else {
        hints.ai_family = AF_UNSPEC;
        NF_LOG(NF_WARN, kSrc, "The family is not specified, the default setting is AF_UNSPEC!\n");
    }
    return true;
}

// AF_UNSPEC accepts any family, but an entry without an address never matches.
static bool Matches(const addrinfo* ai, int family) {
    return ai->ai_addr && (family == AF_UNSPEC || ai->ai_family == family);
}

// Resolves host with the given hints; null (logged under the caller's name)
// when resolution fails. The caller frees the list.
static addrinfo* Lookup(const char* caller, const std::string& host, const addrinfo& hints) {
    addrinfo* res = nullptr;
    int rc = Resolve(host.c_str(), &hints, &res);
    if (rc != 0) {
        if (res) freeaddrinfo(res);
        // For EAI_SYSTEM the actual reason is in errno; the other codes have their own texts in
        // gai_strerror.
        NF_LOG(NF_WARN, kSrc, "%s : getaddrinfo failed, errno:%d, %s!\n", caller, rc,
               rc == EAI_SYSTEM ? strerror(errno) : gai_strerror(rc));
        return nullptr;
    }
    return res;
}

// Takes the first entry of the wanted family and gives it both as text and as a binary address.
// raw must have room for 28 bytes.
bool CGetHostByName::convert(const std::string& host, int family, int sockType, DnsIpInfo& text,
                             unsigned char* raw, unsigned int& rawLen) {
    addrinfo hints;
    Hints(family, sockType, hints);
    addrinfo* res = Lookup("convert", host, hints);
    if (!res) return false;
    const addrinfo* hit = nullptr;
    for (const addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (Matches(ai, hints.ai_family)) {
            hit = ai;
            break;
        }
    }
    // The length is checked before the copy, since raw holds no more than 28 bytes.
    if (!hit || hit->ai_addrlen > 28) {
        freeaddrinfo(res);
        return false;
    }
    memcpy(raw, hit->ai_addr, hit->ai_addrlen);
    rawLen = static_cast<unsigned int>(hit->ai_addrlen);
    char buf[48];
    if (!addrTostr(hit->ai_family, hit->ai_addr, buf)) {
        NF_LOG(NF_WARN, kSrc, "addrToStr failed\n");
        freeaddrinfo(res);
        return false;
    }
    snprintf(text.ip, sizeof(text.ip), "%s", buf);
    text.family = hit->ai_family;
    freeaddrinfo(res);
    return true;
}

// Collects matching addresses in resolver order, without removing duplicates; with socket type 3
// getaddrinfo can list one address once per socket type. One address that cannot be turned into
// text fails the whole call.
bool CGetHostByName::convertAll(const std::string& host, int family, int sockType, DnsIpRecord& list) {
    addrinfo hints;
    Hints(family, sockType, hints);
    addrinfo* res = Lookup("convertAll", host, hints);
    if (!res) return false;
    list.count = 0;
    for (const addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (!Matches(ai, hints.ai_family)) continue;
        char buf[48];
        if (!addrTostr(ai->ai_family, ai->ai_addr, buf)) {
            NF_LOG(NF_WARN, kSrc, "addrToStr failed\n");
            freeaddrinfo(res);
            return false;
        }
        // With 12 matches the first 10 are kept, the eleventh ends the loop with a warning, and
        // the call still succeeds.
        if (list.count >= 10) {
            NF_LOG(NF_WARN, kSrc, "The buffer too short to save the address information!\n");
            break;
        }
        snprintf(list.info[list.count].ip, sizeof(list.info[list.count].ip), "%s", buf);
        list.info[list.count].family = ai->ai_family;
        ++list.count;
    }
    freeaddrinfo(res);
    return list.count > 0;
}

// family must be the real type of sa, because it decides the cast. out needs 48 bytes, as the
// whole buffer is copied whatever the length of the text.
bool CGetHostByName::addrTostr(int family, const sockaddr* sa, char* out) {
    char buf[48] = {};
    const void* src;
    if (family == AF_INET6)
        src = &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    else if (family == AF_INET)
        src = &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr;
    else {
        NF_LOG(NF_WARN, kSrc, "addrTostr faild, Invalid address family :%d\n", family);
        return false;
    }
    if (!inet_ntop(family, src, buf, sizeof(buf))) {
        NF_LOG(NF_WARN, kSrc, "inet_ntop error:%d, %s\n", errno, strerror(errno));
        return false;
    }
    memcpy(out, buf, sizeof(buf));
    return true;
}

}  // namespace NetFramework
}  // namespace Tarsk
