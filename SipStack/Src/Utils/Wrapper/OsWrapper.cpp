/*
 * Puts the base library's atomics, MD5, locks, semaphores, threads and clocks behind plain
 * functions on opaque handles. Each create call returns null when memory runs out, and its handle
 * must go back to the matching destroy call; null handles are tested before use. A thread is
 * created idle, runs from sip_thrStart, and is stopped if need be when it is destroyed.
 */
#include "Utils/Wrapper/OsWrapper.h"

#include <Infra/Log.h>
#include <Infra/Md5.h>
#include <Infra/Mutex.h>
#include <Infra/Thread.h>
#include <Infra/Time.h>

#include <atomic>
#include <new>
#include <string>

#include "Utils/Malloc.h"

static const char* const kSipLogFile = "Src/Utils/Wrapper/Md5Wrapper";

using Tarsk::Infra::CMutex;
using Tarsk::Infra::CRecursiveMutex;
using Tarsk::Infra::CSemaphore;

// Counts in 64 bits, while the calls below return the value cut to an int.
struct SipAtomic {
    std::atomic<int64_t> value;
};

// The kind chosen at creation decides how lock is cast in every later call, so it must never
// change afterwards.
struct SipMutex {
    int32_t kind;
    void* lock;  // CMutex (kind 0) or CRecursiveMutex (kind 1)
};

struct SipSem {
    CSemaphore sem;
    explicit SipSem(int initial) : sem(initial) {}
};

SipAtomic* wrapper_atomicCreate(int initial) {
    void* block = SIP_MALLOC(sizeof(SipAtomic));
    if (!block) return nullptr;
    // The block is raw memory, so the object is constructed in place; for the same reason
    // wrapper_atomicDestroy runs the destructor by hand before SIP_FREE.
    SipAtomic* counter = new (block) SipAtomic;
    counter->value.store(initial);
    return counter;
}

int wrapper_atomicAdd(SipAtomic* counter) {
    if (!counter) return SIP_ERR_FAILED;
    // fetch_add returns the value before the addition, so adding 1 gives this call's own result.
    // Reading the counter again could pick up another thread's change.
    return static_cast<int>(counter->value.fetch_add(1) + 1);
}

int wrapper_atomicDec(SipAtomic* counter) {
    if (!counter) return SIP_ERR_FAILED;
    // Of several threads releasing a count, just one sees 0: from 2, two calls return 1 and 0.
    return static_cast<int>(counter->value.fetch_sub(1) - 1);
}

void wrapper_atomicDestroy(SipAtomic* counter) {
    if (!counter) return;
    counter->~SipAtomic();
    SIP_FREE(counter);
}

static int md5Null() {
    if (Tarsk::Infra::getPrintLogLevel() > 1) SIP_LOG(2, "md5ctx is null\n");
    return SIP_ERR_FAILED;
}

void* wrapper_md5Create(void) { return new (std::nothrow) Tarsk::Utils::CMd5; }

int wrapper_md5Update(void* ctx, const void* bytes, int length) {
    if (!ctx) return md5Null();
    // Null or empty input counts as success and leaves the digest state alone.
    if (bytes && length > 0)
        static_cast<Tarsk::Utils::CMd5*>(ctx)->update(bytes, static_cast<size_t>(length));
    return SIP_OK;
}

int wrapper_md5Final(void* ctx, unsigned char digest[16]) {
    if (!ctx) return md5Null();
    static_cast<Tarsk::Utils::CMd5*>(ctx)->final(digest);
    return SIP_OK;
}

int wrapper_md5Destroy(void* ctx) {
    if (!ctx) return md5Null();
    delete static_cast<Tarsk::Utils::CMd5*>(ctx);
    return SIP_OK;
}

int wrapper_md5Hex(const unsigned char digest[16], char* output) {
    sip_hexEncode(digest, 16, output);
    return SIP_OK;
}

SipMutex* wrapper_mutexCreate(int kind) {
    // Other kinds are refused because the later calls treat everything that is not plain as
    // recursive.
    if (kind != SIP_MUTEX_PLAIN && kind != SIP_MUTEX_RECURSIVE) return nullptr;
    SipMutex* m = new (std::nothrow) SipMutex;
    if (!m) return nullptr;
    m->kind = kind;
    if (kind == SIP_MUTEX_PLAIN)
        m->lock = new (std::nothrow) CMutex;
    else
        m->lock = new (std::nothrow) CRecursiveMutex;
    // A mutex without its lock is never handed out, so the calls below use lock without testing
    // it.
    if (!m->lock) {
        delete m;
        return nullptr;
    }
    return m;
}

int wrapper_mutexLock(SipMutex* m) {
    if (!m) return SIP_ERR_FAILED;
    bool ok = m->kind == SIP_MUTEX_PLAIN ? static_cast<CMutex*>(m->lock)->enter()
                                         : static_cast<CRecursiveMutex*>(m->lock)->enter();
    return ok ? SIP_OK : SIP_ERR_FAILED;
}

int wrapper_mutexUnlock(SipMutex* m) {
    if (!m) return SIP_ERR_FAILED;
    bool ok = m->kind == SIP_MUTEX_PLAIN ? static_cast<CMutex*>(m->lock)->leave()
                                         : static_cast<CRecursiveMutex*>(m->lock)->leave();
    return ok ? SIP_OK : SIP_ERR_FAILED;
}

// Serves plain mutexes only. A recursive one gets SIP_ERR_FAILED, the same answer as a plain lock
// that is already held.
int wrapper_mutexTryLock(SipMutex* m) {
    if (!m || m->kind != SIP_MUTEX_PLAIN) return SIP_ERR_FAILED;
    return static_cast<CMutex*>(m->lock)->tryEnter() ? SIP_OK : SIP_ERR_FAILED;
}

int wrapper_mutexDestroy(SipMutex* m) {
    if (!m) return SIP_ERR_FAILED;
    // Deleting needs the real type, since a void pointer would run no destructor. No thread may
    // hold or await the lock at this point.
    if (m->kind == SIP_MUTEX_PLAIN)
        delete static_cast<CMutex*>(m->lock);
    else
        delete static_cast<CRecursiveMutex*>(m->lock);
    delete m;
    return SIP_OK;
}

// The pend and post calls below pass the base semaphore's own result through; SIP_ERR_FAILED is
// added just for a null handle.
SipSem* wrapper_semCreate(int initial) { return new (std::nothrow) SipSem(initial); }
int wrapper_semPend(SipSem* s) { return s ? s->sem.pend() : SIP_ERR_FAILED; }
int wrapper_semTryPend(SipSem* s) { return s ? s->sem.tryPend() : SIP_ERR_FAILED; }
int wrapper_semPost(SipSem* s) { return s ? s->sem.post() : SIP_ERR_FAILED; }
int wrapper_semPendWithTime(SipSem* s, int ms) { return s ? s->sem.pend(ms) : SIP_ERR_FAILED; }
int wrapper_semDestroy(SipSem* s) {
    if (!s) return SIP_ERR_FAILED;
    delete s;
    return SIP_OK;
}

// A base-library thread whose body calls the caller's function once.
class CThreadWrapper : public Tarsk::Infra::CThread {
public:
    CThreadWrapper(const char* name, int priority, int policy, int stackSize, SipThreadFunc cb, void* user)
        : CThread(name, priority, policy, stackSize),
          m_name(name),
          m_priority(priority),
          m_policy(policy),
          m_callback(cb),
          m_user(user) {}
    // Stopping has to happen here and not be left to the base destructor: by then the members and
    // the threadProc override of this class are gone.
    ~CThreadWrapper() override {
        // Never leave the thread running into freed state.
        if (!isThreadOver()) destroyThread();
        m_callback = nullptr;
        m_user = nullptr;
    }
    std::string m_name;
    int m_priority;
    int m_policy;

protected:
    // The thread's work ends when the callback returns, so a callback with repeated work must loop
    // by itself.
    void threadProc() override {
        if (m_callback) m_callback(m_user);
    }

private:
    SipThreadFunc m_callback;
    void* m_user;
};

struct SipThread {
    CThreadWrapper* impl;
};

SipThread* sip_thrCreate(const SipThreadAttr* attr, SipThreadFunc func, void* user) {
    if (!func) return nullptr;
    const char* name = (attr && attr->name) ? attr->name : "SIPSTACK";
    int priority = 64;
    int policy = 0;
    int stackSize = 0;
    if (attr) {
        // Only three priorities come out: 30 becomes 1, 127 stays, and anything else becomes 64,
        // so a request for 100 gives 64.
        priority = attr->priority == 30 ? 1 : attr->priority == 127 ? 127 : 64;
        // Any policy other than 1 falls back to 0.
        policy = attr->policy == 1 ? 1 : 0;
        stackSize = attr->stackSize;
    }
    SipThread* t = new (std::nothrow) SipThread;
    if (!t) return nullptr;
    t->impl = new (std::nothrow) CThreadWrapper(name, priority, policy, stackSize, func, user);
    // A SipThread always has its impl, which is why the functions below test only t.
    if (!t->impl) {
        delete t;
        return nullptr;
    }
    return t;
}

int sip_thrStart(SipThread* t) {
    if (!t) return SIP_ERR_FAILED;
    return t->impl->createThread() ? SIP_OK : SIP_ERR_FAILED;
}

int sip_thrStop(SipThread* t) {
    if (!t) return SIP_ERR_FAILED;
    return t->impl->destroyThread() ? SIP_OK : SIP_ERR_FAILED;
}

int sip_thrCancel(SipThread* t) {
    if (!t) return SIP_ERR_FAILED;
    return t->impl->cancelThread() ? SIP_OK : SIP_ERR_FAILED;
}

// A null thread is reported as not looping and, by the next function, as not over either, so one
// answer cannot be derived from the other.
bool sip_thrLooping(SipThread* t) { return t && t->impl->looping(); }
bool sip_thrIsThreadOver(SipThread* t) { return t && t->impl->isThreadOver(); }
uint64_t sip_thrGetCurTid(void) { return Tarsk::Infra::CThread::getCurrentThreadID(); }

// Deleting impl stops a thread that is still running, through the CThreadWrapper destructor. Null
// is accepted with SIP_OK, unlike in the other destroy calls here.
int sip_thrDestroy(SipThread* t) {
    if (!t) return SIP_OK;
    delete t->impl;
    delete t;
    return SIP_OK;
}

// The text belongs to the thread object and is valid only until sip_thrDestroy.
const char* sip_thrGetName(SipThread* t) { return t ? t->impl->m_name.c_str() : nullptr; }
// Gives the priority after the mapping in sip_thrCreate, not the one requested; -1 stands for a
// null thread.
int sip_thrGetPriority(SipThread* t) { return t ? t->impl->m_priority : -1; }
int sip_thrGetPolicy(SipThread* t) { return t ? t->impl->m_policy : -1; }

uint64_t wrapper_getCurrentMilliSecond(void) { return Tarsk::Infra::CTime::getCurrentMilliSecond(); }
uint64_t wrapper_getCurrentMicroSecond(void) { return Tarsk::Infra::CTime::getCurrentMicroSecond(); }

SipTime wrapper_getCurrentTime(void) {
    // Zeroed first, so that no field is read uninitialised below.
    Tarsk::Infra::SystemTime st{};
    Tarsk::Infra::CTime::getCurrentTime(st);
    SipTime t;
    t.year = st.year;
    t.month = st.month;
    t.day = st.day;
    t.weekday = st.wday;
    t.hour = st.hour;
    t.minute = st.minute;
    t.second = st.second;
    t.reserved = 0;
    return t;
}

// The base sleep is given an int, so ms has to stay within 2147483647.
void wrapper_sleep(uint32_t ms) { Tarsk::Infra::CThread::sleep(static_cast<int>(ms)); }
