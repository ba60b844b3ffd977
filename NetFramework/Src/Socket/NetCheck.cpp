/*
 * Chooses among several resolved addresses the one that accepts a stream connection fastest.
 * FilterIP claims a slot, whose timer starts one CNetCheck probe per address; each probe then
 * records itself as winner or counts itself as dropped when its socket events arrive. FilterIP
 * polls getIP until there is a winner, all candidates have dropped out or the time is up. The
 * slot's mutex guards what the probes and the poller share, and a freed slot's probes are marked
 * stopped under it but shut down only after its release.
 */
#include "Socket/NetCheck.h"

#include <cstring>

#include "Core/NetLog.h"
#include "Core/NetSock.h"
#include "Core/NetThread.h"
#include "Infra/Thread.h"
#include "Infra/Time.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Socket/NetCheck";

// ---- probe -------------------------------------------------------------------------

CNetCheck::CNetCheck() : CNetHandler(0) {}

CNetCheck::~CNetCheck() = default;

// On -1 the caller counts the candidate as dropped. m_req is set before the socket is registered,
// because events may arrive on another thread from then on.
int CNetCheck::StartSession(CSockAddrStorage addr, const char* text, int family, Request* req,
                            unsigned long long timeoutMs) {
    snprintf(m_info.ip, sizeof(m_info.ip), "%s", text ? text : "");
    m_info.family = family;
    m_info.start = static_cast<long long>(Tarsk::Infra::CTime::getCurrentMicroSecond());
    if (!req) {
        NF_LOG(NF_WARN, kSrc, "CNetCheck::StartSession failed, request :%p!\n", static_cast<void*>(req));
        return -1;
    }
    m_req = req;
    if (m_stream.Connect(addr, nullptr) < 0) {
        NF_LOG(NF_WARN, kSrc, "CNetCheck::Connect failed!\n");
        return -1;
    }
    unsigned long long us = timeoutMs * 1000ULL;
    // The microsecond value must fit an int: 3000000 ms would be 3000000000 us and is cut to
    // 2147483647, about 35.8 minutes.
    if (us > 0x7FFFFFFFULL) us = 0x7FFFFFFFULL;
    if (RegisterSock(m_stream, NF_MASK_WRITE, static_cast<int>(us)) != 0) return -1;
    return 0;
}

void CNetCheck::StopSession() {
    RemoveSock(m_stream);
    Close();
}

// A stopped probe is not counted, as its slot may already serve another request. FreeSlot sets
// m_stop under this same mutex, so the test and the count cannot be split by a release of the
// slot.
void CNetCheck::DropOut() {
    if (!m_req) return;
    Tarsk::Infra::CGuard g(m_req->mutex);
    if (!m_stop.load()) ++m_req->dropped;
}

int CNetCheck::handle_output(int fd) {
    if (fd != m_stream.GetHandle()) return 0;
    int st = m_stream.GetConnectStatus();
    // Still connecting, so the socket stays registered and the next event is awaited.
    if (st == -1) return 0;
    if (st == -2) {
        NF_LOG(NF_WARN, kSrc, "CNetCheck:: handle_output Connect failed!\n");
        RemoveSock(m_stream);
        DropOut();
        return -1;
    }
    RemoveSock(m_stream);
    m_info.connectTime =
        Tarsk::Infra::CTime::getCurrentMicroSecond() - static_cast<unsigned long long>(m_info.start);
    if (m_stop.load() || !m_req) return -1;
    Tarsk::Infra::CGuard g(m_req->mutex);
    // Checked again under the slot's lock: a probe of an answered slot must
    // never reach the winner list of the slot's next request.
    if (m_stop.load()) return -1;
    // The list holds at most the fastest probe so far. With 12000 us listed, 9000 replaces it,
    // while 12000 or 15000 does not, so a tie keeps the earlier entry.
    if (!m_req->winners.empty() && m_req->winners.front()->connectTime <= m_info.connectTime) return -1;
    m_req->winners.clear();
    // Points into this probe, so the entry must be removed before the probe is deleted.
    m_req->winners.push_back(&m_info);
    return -1;
}

int CNetCheck::handle_output_timeout(int fd) {
    if (fd == m_stream.GetHandle()) {
        NF_LOG(NF_WARN, kSrc, "CNetCheck::Connection is timeout!\n");
        RemoveSock(m_stream);
        DropOut();
    }
    return -1;
}

int CNetCheck::handle_exception(int fd) {
    if (fd == m_stream.GetHandle()) {
        NF_LOG(NF_WARN, kSrc, "CNetCheck::Connection is exception!\n");
        RemoveSock(m_stream);
        DropOut();
    }
    return -1;
}

// Deletes the handler, so probes must be created with new, as onTimer does.
int CNetCheck::handle_close(CNetHandler* h) {
    delete h;
    return 0;
}

// ---- manager -----------------------------------------------------------------------

CNetCheckManager* CNetCheckManager::Instance() {
    static CNetCheckManager mgr;
    return &mgr;
}

CNetCheckManager::~CNetCheckManager() {
    for (Request& r : m_slots) {
        r.timer.stopAndWait();
        Tarsk::Infra::CGuard g(r.mutex);
        r.winners.clear();
    }
}

// Locks the slots one after another, so under load the sum is not a snapshot of a single moment.
int CNetCheckManager::BusySlots() {
    int n = 0;
    for (Request& r : m_slots) {
        Tarsk::Infra::CGuard g(r.mutex);
        n += r.busy ? 1 : 0;
    }
    return n;
}

// The caller must hold r.mutex and, after releasing it, pass the returned probes to StopProbes.
CNetCheckManager::Probes CNetCheckManager::FreeSlot(Request& r) {
    r.winners.clear();  // the pointers die with the probes
    r.busy = false;
    Probes taken{};
    for (int i = 0; i < 10; ++i) {
        CNetCheck* p = r.probes[i];
        if (!p) continue;
        p->m_stop = true;
        taken[i] = p;
        r.probes[i] = nullptr;
    }
    return taken;
}

// Call without the slot's mutex, because the probes' socket handlers take it themselves.
void CNetCheckManager::StopProbes(const Probes& probes) {
    for (CNetCheck* p : probes)
        if (p) p->StopSession();
}

void CNetCheckManager::EndRequest(Request& r) {
    r.mutex.enter();
    const Probes probes = FreeSlot(r);
    r.mutex.leave();
    StopProbes(probes);
}

// m_claim_mutex lets one caller at a time search for a slot. Returns the slot's index, or -1 when
// all ten are busy.
int CNetCheckManager::addRequest(const DnsIpRecord& answers, unsigned short port,
                                 unsigned long long timeoutMs, unsigned long long& gen) {
    m_claim_mutex.enter();
    int index = -1;
    for (int i = 0; i < 10 && index < 0; ++i) {
        Tarsk::Infra::CGuard g(m_slots[i].mutex);
        if (!m_slots[i].busy) {
            Request& r = m_slots[i];
            index = i;
            r.winners.clear();
            r.busy = true;
            r.started = false;
            r.dropped = 0;
            r.port = port;
            r.timeout = timeoutMs;
            r.candidates = answers;
            gen = ++r.generation;
        }
    }
    m_claim_mutex.leave();
    if (index < 0) {
        NF_LOG(NF_WARN, kSrc, "FilterIP failed, there is no more resouce to deal the request!\n");
        return -1;
    }
    m_slots[index].timer.start([this](unsigned long i) { onTimer(i); }, 0, 0,
                               static_cast<unsigned long>(index));
    return index;
}

// Works on copies of the request and starts the sessions without holding the lock, since a probe's
// events need it.
void CNetCheckManager::onTimer(unsigned long index) {
    Request& r = m_slots[index];
    r.mutex.enter();
    unsigned long long gen = r.generation;
    DnsIpRecord cands = r.candidates;
    unsigned short port = r.port;
    unsigned long long timeout = r.timeout;
    r.mutex.leave();
    for (int i = 0; i < cands.count && i < 10; ++i) {
        char text[48] = {};
        snprintf(text, sizeof(text), "%s", cands.info[i].ip);
        r.mutex.enter();
        // Checked before each probe, so none is added to a slot that was freed or has passed to
        // another request.
        if (!r.busy || r.generation != gen || !CNetThread::GetPool(0)) {
            r.mutex.leave();
            break;  // answered or given up meanwhile
        }
        CNetCheck* probe = new CNetCheck;
        probe->AddRef();  // kept alive while its session starts, even if closed meanwhile
        // Stored before the lock is released, so that FreeSlot can find and stop the probe even
        // while its session is starting.
        r.probes[i] = probe;
        r.mutex.leave();
        CSockAddrStorage addr;
        addr.SetAddr(text, port);
        if (probe->StartSession(addr, text, cands.info[i].family, &r, timeout) < 0) {
            NF_LOG(NF_WARN, kSrc, "CNetCheckManager::FilterIP StartSession failed, ip:%s!\n", text);
            Tarsk::Infra::CGuard g(r.mutex);
            if (r.generation == gen && !probe->m_stop.load()) ++r.dropped;
        }
        probe->DecRef();
    }
    r.timer.stop();
    Tarsk::Infra::CGuard g(r.mutex);
    // Lets getIP judge the slot, now that the start loop is over.
    if (r.generation == gen) r.started = true;
}

// Returns 1 with the address copied and the slot freed, 0 to poll again, or -1 when all candidates
// dropped out. After -1 the slot is still taken and the caller must end the request.
int CNetCheckManager::getIP(int index, DnsIpInfo& out) {
    Request& r = m_slots[index];
    r.mutex.enter();
    if (!r.started) {
        r.mutex.leave();
        return 0;
    }
    if (r.winners.empty()) {
        // With 3 candidates, 2 drops still leave one to wait for; the third gives -1.
        bool allDropped = r.dropped >= r.candidates.count;
        r.mutex.leave();
        if (allDropped) return -1;
        Tarsk::Infra::CThread::sleep(10);
        return 0;
    }
    IPINFO* w = r.winners.front();
    // Copied before the probes are stopped, because w points into one of them.
    snprintf(out.ip, sizeof(out.ip), "%s", w->ip);
    out.family = w->family;
    const Probes probes = FreeSlot(r);
    r.mutex.leave();
    StopProbes(probes);
    return 1;
}

bool CNetCheckManager::FilterIP(const DnsIpRecord& answers, DnsIpInfo& chosen, unsigned short port,
                                int sockType, unsigned long long timeoutMs) {
    memset(&chosen, 0, sizeof(chosen));
    if (answers.count < 1) {
        NF_LOG(NF_WARN, kSrc, "%s : FilterIP failed! Invalid parameter, numRecords:%d\n", "FilterIP",
               answers.count);
        return false;
    }
    // Only stream requests with a choice of addresses are probed; otherwise the first answer is
    // taken unchecked.
    if (sockType != 0 || answers.count == 1) {
        chosen = answers.info[0];
        return true;
    }
    if (!CNetThread::GetPool(0)) {
        // Probes run on the public pool; without it there is nothing to probe with.
        NF_LOG(NF_WARN, kSrc, "FilterIP failed, no thread pool to probe the addresses!\n");
        return false;
    }
    unsigned long long gen = 0;
    int index = addRequest(answers, port, timeoutMs, gen);
    if (index < 0) return false;
    uint64_t begin = Tarsk::Infra::CTime::getCurrentMilliSecond();
    Request& r = m_slots[index];
    for (;;) {
        uint64_t now = Tarsk::Infra::CTime::getCurrentMilliSecond();
        // A limit of 0 waits until a winner appears or all candidates drop out.
        if (timeoutMs != 0 && now - begin >= timeoutMs) break;
        int rc = getIP(index, chosen);
        if (rc == 1) return true;
        if (rc < 0) {
            // Every probe dropped out: no need to wait out the time-out.
            EndRequest(r);
            return false;
        }
        Tarsk::Infra::CThread::sleep(10);
    }
    EndRequest(r);
    NF_LOG(NF_WARN, kSrc, "FilterIP failed, request timeout!\n");
    return false;
}

}  // namespace NetFramework
}  // namespace Tarsk
