/*
 * Gives each handler an id in a thread pool, a reference count and an open or closed state, and
 * forwards socket, timer and message calls to the classes that do the work. Close marks the
 * handler closed and posts a close message to itself, which a worker then processes. When the last
 * reference is dropped, DecRef reports handle_close once. Operations that start new work first
 * pass EnterOpen, so they fail once Close has begun.
 */
#include "Core/NetHandler.h"

#include <typeinfo>

#include "Core/Message.h"
#include "Core/NetLog.h"
#include "Core/NetSock.h"
#include "Core/NetThread.h"
#include "Core/NetTimer.h"
#include "Core/ThreadPool.h"
#include "Core/TsMemory.h"
#include "Socket/Sock.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Core/NetHandler";
static const unsigned short kOpen = 0x0101;
static const unsigned short kClosed = 0x0202;

CNetHandler::CNetHandler() : m_rec(new Record) { Open(0); }

CNetHandler::CNetHandler(int poolIndex) : m_rec(new Record) { Open(poolIndex); }

void CNetHandler::Open(int poolIndex) {
    // The state and the back pointer are set before OpenObject, because from then on the pool can
    // lead other threads to this record.
    m_rec->m_magic = kOpen;
    m_rec->closeReported = 0;
    m_rec->objIdx.key = 0;
    m_rec->objIdx.handler = this;
    CThreadPool* pool = CNetThread::GetPool(poolIndex);
    if (!pool) {
        NF_LOG(NF_FATAL, kSrc, "this:%p Can't find the thread pool %d, create thread pool first!\n",
               static_cast<void*>(this), poolIndex);
        // The pool must exist before a handler is constructed on it; there is no fallback to
        // another pool.
        INFRA_ASSERT(pool != nullptr);
    }
    pool->OpenObject(&m_rec->objIdx);
}

CNetHandler::~CNetHandler() {
    // Close must have been called before the object is deleted. Sockets still registered are only
    // logged, and destruction goes on.
    INFRA_ASSERT(m_rec->m_magic == kClosed);
    if (m_rec->sockCount.load() >= 1) {
        NF_LOG(
            NF_ERROR, kSrc,
            "this:%p some sockets registered on obj %p has not been removed, please remove it before close "
            "the obj!\n",
            static_cast<void*>(this), static_cast<void*>(this));
    }
    delete m_rec;
}

// These defaults answer -1, so a derived class overrides just the callbacks it uses. The base
// handle_close does not delete the object.
int CNetHandler::handle_input(int) { return -1; }
int CNetHandler::handle_output(int) { return -1; }
int CNetHandler::handle_exception(int) { return -1; }
int CNetHandler::handle_input_timeout(int) { return -1; }
int CNetHandler::handle_output_timeout(int) { return -1; }
int CNetHandler::handle_exception_timeout(int) { return -1; }
long CNetHandler::handle_timeout(long) { return -1; }
int CNetHandler::handle_close(CNetHandler*) { return -1; }
int CNetHandler::handle_message(long, unsigned int, long) { return -1; }

void CNetHandler::Close() {
    m_rec->mutex.enter();
    // Only the first call finds the open state, so repeated or concurrent calls queue a single
    // close message.
    if (m_rec->m_magic == kOpen) {
        m_rec->m_magic = kClosed;
        // The mutex is released before posting, so it is not held while the pool's locks are
        // taken.
        m_rec->mutex.leave();
        CMessage::NotifyCloseObj(GetID(), GetID(), NETHANDLER_MSG_CLOSE);
        return;
    }
    m_rec->mutex.leave();
}

long CNetHandler::GetID() const { return static_cast<long>(m_rec->objIdx.key); }
// The pool is read from the id itself, so it needs no field of its own.
int CNetHandler::GetPoolIndex() const { return CIdPool::PoolOf(m_rec->objIdx.key); }
SObjIdx* CNetHandler::ObjIdx() { return &m_rec->objIdx; }

void CNetHandler::AddRef() { m_rec->refCount.fetch_add(1); }

void CNetHandler::DecRef() {
    // fetch_sub returns the count before the subtraction, so 1 means that this call dropped the
    // last reference.
    if (m_rec->refCount.fetch_sub(1) != 1) return;
    m_rec->mutex.enter();
    // The count could rise and reach zero again; this flag keeps handle_close from being reported
    // twice.
    if (m_rec->closeReported == 0) {
        m_rec->closeReported = 1;
        m_rec->mutex.leave();
        // The mutex is already released and no member is touched after this call, so an override
        // may delete the object here.
        handle_close(this);
        return;
    }
    m_rec->mutex.leave();
}

void CNetHandler::AddSock() { m_rec->sockCount.fetch_add(1); }
void CNetHandler::DecSock() { m_rec->sockCount.fetch_sub(1); }
long long CNetHandler::RefCount() const { return m_rec->refCount.load(); }
long long CNetHandler::SockCount() const { return m_rec->sockCount.load(); }

bool CNetHandler::IsOpen() {
    Tarsk::Infra::CGuard g(m_rec->mutex);
    return m_rec->m_magic == kOpen;
}

// Takes a reference for an operation in flight when the handler is open.
bool CNetHandler::EnterOpen() {
    m_rec->mutex.enter();
    if (m_rec->m_magic != kOpen) {
        m_rec->mutex.leave();
        return false;
    }
    // The reference is taken under the mutex that Close uses to change the state. An operation
    // therefore either holds its reference before the handler turns closed, or sees it closed and
    // gives up.
    AddRef();
    m_rec->mutex.leave();
    return true;
}

int CNetHandler::RegisterSock(CSock& sock, unsigned int mask, int timeoutUs) {
    if (!EnterOpen()) return -1;
    int rc = CNetSock::RegisterSock(this, sock, mask, timeoutUs);
    // The result is kept in a local because DecRef may end in handle_close, after which the object
    // may be gone.
    DecRef();
    return rc;
}

int CNetHandler::generalRegisterSock(CSock& sock, unsigned int mask, int timeoutUs) {
    if (!EnterOpen()) return -1;
    int rc = CNetSock::generalRegisterSock(this, sock, mask, timeoutUs);
    DecRef();
    return rc;
}

// Unregistering and removing do not ask for the open state, so a handler can still take its
// sockets out after Close, as it must before it is destroyed.
int CNetHandler::UnregisterSock(CSock& sock, unsigned int mask) {
    return CNetSock::UnregisterSock(this, sock, mask);
}
int CNetHandler::RemoveSock(CSock& sock) { return CNetSock::RemoveSock(this, sock); }
int CNetHandler::generalUnregisterSock(CSock& sock, unsigned int mask) {
    return CNetSock::generalUnregisterSock(this, sock, mask);
}
int CNetHandler::generalRemoveSock(CSock& sock) { return CNetSock::generalRemoveSock(this, sock); }

long CNetHandler::SetTimer(long long intervalUs) {
    if (!EnterOpen()) return -1;
    // The timer is given the handler's id, not its pointer. A closed handler gets -1 instead of a
    // timer id.
    long id = CNetTimer::SetTimer(GetID(), intervalUs);
    DecRef();
    return id;
}

void CNetHandler::DestroyTimer(long timerId) { CNetTimer::DestroyTimer(timerId); }

void CNetHandler::Notify(long receiver, unsigned int type, long info) {
    CMessage::Notify(GetID(), receiver, type, info, false);
}

void CNetHandler::Notify(unsigned int type, long info) {
    // The default receiver must have been set to a valid negative id, or CMessage::Notify logs the
    // message and drops it.
    CMessage::Notify(GetID(), static_cast<long>(m_rec->defaultReceiver.load()), type, info, false);
}

void CNetHandler::NotifyIO(long receiver, unsigned int type, long info) {
    CMessage::Notify(GetID(), receiver, type, info, true);
}

void CNetHandler::NotifyIO(unsigned int type, long info) {
    CMessage::Notify(GetID(), static_cast<long>(m_rec->defaultReceiver.load()), type, info, true);
}

void CNetHandler::NotifySerial(long receiver, unsigned int type, long info, unsigned int flag) {
    CMessage::NotifySerial(GetID(), receiver, type, info, flag);
}

void CNetHandler::NotifySerial(unsigned int type, long info, unsigned int flag) {
    CMessage::NotifySerial(GetID(), static_cast<long>(m_rec->defaultReceiver.load()), type, info, flag);
}

void CNetHandler::SetDefaultRcer(long id) { m_rec->defaultReceiver.store(id); }

void* CNetHandler::Malloc(unsigned int size) { return CTsMemory::Malloc(size); }
void CNetHandler::Free(void* p) { CTsMemory::Free(p); }
void* CNetHandler::TsMalloc(unsigned int size) { return CTsMemory::TsMalloc(size); }
void CNetHandler::TsFree(void* p) { CTsMemory::TsFree(p); }

int CNetHandler::CheckSock(CSock& sock) {
    CThreadPool* pool = CNetThread::GetPool(GetPoolIndex());
    if (!pool || sock.GetHandle() < 0) return 0;
    // The lookup hands the record back with its mutex held, which is why it is left below without
    // being entered here.
    SIndex* rec = pool->SockIndex().Search(sock.GetHandle());
    if (!rec) return 0;
    SEvent* ev = static_cast<SEvent*>(rec);
    bool hasRead = (ev->m_event_mask & NF_MASK_READ) != 0;
    // The mask is copied first and the mutex left before the calls below, which work on the same
    // socket again.
    ev->mutex.leave();
    // A socket registered for read and write keeps its read side and loses write. One without read
    // interest is removed altogether.
    if (hasRead)
        UnregisterSock(sock, NF_MASK_WRITE);
    else
        RemoveSock(sock);
    return 0;
}

}  // namespace NetFramework
}  // namespace Tarsk
