/*
 * Builds message events, queues them on the pool encoded in the receiver's id, and later
 * dispatches them to the handler. Ordinary messages go straight to the main queue, while serial
 * ones wait in a separate queue represented by one token in the main queue. Close requests jump to
 * the head of the main queue. On delivery, handle_message looks the receiver up by id, so a
 * message can outlive its receiver, and the event then goes back to the reclaim pool.
 */
#include "Core/Message.h"

#include <typeinfo>

#include "Core/IdPool.h"
#include "Core/NetHandler.h"
#include "Core/NetLog.h"
#include "Core/NetThread.h"
#include "Core/ThreadPool.h"
#include "Debug/DebugControl.h"
#include "Infra/Thread.h"
#include "Infra/Time.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Core/Message";

SEvent* CMessage::get_msg(long long sender, long receiver, unsigned int type, long long info) {
    SEvent* ev = CNetThread::sm_reclaim_pool().Pop();
    ev->key = EVENT_KEY_MESSAGE;
    ev->owner = sender;
    ev->receiver = receiver;
    ev->info = info;
    ev->type = type;
    ev->next = nullptr;
    return ev;
}

SEvent* CMessage::get_msg_serial(long long sender, long receiver, unsigned int type, long long info) {
    SEvent* ev = get_msg(sender, receiver, type, info);
    ev->key = EVENT_KEY_SERIAL_MESSAGE;
    return ev;
}

void CMessage::Notify(long long sender, long receiver, unsigned int type, long long info, bool isIo) {
    // Valid ids are negative, so zero or a positive number cannot name a handler and the message
    // is dropped with a log entry.
    if (receiver >= 0) {
        NF_LOG(NF_ERROR, kSrc,
               "CMessage::Notify, invalid receiver id: %ld, sender:%lld, type:%d, info:%lld, is_io:%d\n",
               receiver, sender, type, info, isIo ? 1 : 0);
        return;
    }
    // File I/O threads are not part of this build: I/O messages go to the
    // receiver's pool like any other.
    CNetThread::push_event(CIdPool::PoolOf(receiver), get_msg(sender, receiver, type, info));
}

void CMessage::NotifySerial(long long sender, long receiver, unsigned int type, long long info,
                            unsigned int flag) {
    if (receiver >= 0) {
        NF_LOG(NF_ERROR, kSrc,
               "CMessage::NotifySerial, invalid receiver id: %ld, sender:%lld, type:%d, info:%lld, flag:%u\n",
               receiver, sender, type, info, flag);
        return;
    }
    int index = CIdPool::PoolOf(receiver);
    CThreadPool* pool = CNetThread::GetPool(index);
    if (!pool) {
        // Without a pool there is nobody to deliver to, so the event is recycled at once and the
        // sender gets no error.
        CNetThread::sm_reclaim_pool().Push(get_msg_serial(sender, receiver, type, info));
        return;
    }
    // The serial mutex covers the push and the token check so that a message
    // is never left in the serial queue without a token in the main queue.
    pool->SerialMutex().enter();
    CNetThread::push_event_serial(index, get_msg_serial(sender, receiver, type, info));
    // A token is queued only when none is outstanding. Three messages sent in a row before the
    // flag is set again thus add three serial events but one token.
    if (pool->SerialTokenFree()) {
        SEvent* token = CNetThread::sm_reclaim_pool().Pop();
        token->key = EVENT_KEY_SERIAL_TOKEN;
        CNetThread::push_event(index, token);
        pool->SerialTokenFree() = false;
    }
    pool->SerialMutex().leave();
}

void CMessage::NotifyCloseObj(long long sender, long long receiver, unsigned int type) {
    SEvent* ev = get_msg(sender, static_cast<long>(receiver), type, 0);
    int index = CIdPool::PoolOf(receiver);
    // The pool lookup, the close count and the push happen under the mutex of this pool slot, so
    // code holding the same mutex sees all of them or none.
    CNetThread::sm_pool_mutex[index].enter();
    CThreadPool* pool = CNetThread::GetPool(index);
    if (pool) {
        pool->CloseQueued();
        // The close overtakes messages already waiting in the main queue. Those that find no index
        // entry afterwards are recycled undelivered.
        pool->MainQueue().PushToHead(ev);
    } else
        CNetThread::sm_reclaim_pool().Push(ev);
    CNetThread::sm_pool_mutex[index].leave();
}

int CMessage::handle_message(SEvent* ev) {
    int index = CIdPool::PoolOf(ev->receiver);
    CThreadPool* pool = CNetThread::GetPool(index);
    // Only a close that the handler sent to itself closes it. The same type from another sender is
    // passed to the handler like any other message.
    const bool selfClose = ev->type == NETHANDLER_MSG_CLOSE && ev->owner == ev->receiver;
    SIndex* rec = pool ? pool->ObjectIndex().Search(ev->receiver) : nullptr;
    if (!rec) {
        // The close was counted when it was queued, so it must be counted as done even if the
        // object is no longer in the index.
        if (pool && selfClose) pool->CloseDone();
        CNetThread::sm_reclaim_pool().Push(ev);
        return 0;
    }
    CNetHandler* h = static_cast<SObjIdx*>(rec)->handler;
    bool trace = CNetThread::sm_r3_trace.load();
    if (trace)
        NF_LOG(NF_TRACE, kSrc,
               "thread:%d, object:%p,class:%s, handle message begin at %llu us,msg:%d,attach:%lld\n",
               static_cast<int>(Tarsk::Infra::CThread::getCurrentThreadID()), static_cast<void*>(h),
               typeid(*h).name(),
               static_cast<unsigned long long>(Tarsk::Infra::CTime::getCurrentMicroSecond()), ev->type,
               ev->info);
    if (selfClose) {
        NF_LOG(NF_TRACE, kSrc, "Ready to close NetHandler object:%p, obj_id: %ld, class_type:%s\n",
               static_cast<void*>(h), h->GetID(), typeid(*h).name());
        pool->CloseObject(h->ObjIdx());
    } else {
        // The handler is recorded for this thread only while its own code runs, and cleared
        // straight after.
        CDebugControl::SetThreadHandler(h);
        h->handle_message(static_cast<long>(ev->owner), ev->type, static_cast<long>(ev->info));
        CDebugControl::SetThreadHandler(nullptr);
    }
    if (trace)
        NF_LOG(NF_TRACE, kSrc,
               "thread:%d, object:%p,class:%s, handle message end at %llu us,msg:%d,attach:%lld\n",
               static_cast<int>(Tarsk::Infra::CThread::getCurrentThreadID()), static_cast<void*>(h),
               typeid(*h).name(),
               static_cast<unsigned long long>(Tarsk::Infra::CTime::getCurrentMicroSecond()), ev->type,
               ev->info);
    // This gives back the reference that came with the lookup. It can run handle_close on this
    // thread, so h must not be used after it, which is why the end trace comes first.
    h->DecRef();
    if (selfClose) pool->CloseDone();
    CNetThread::sm_reclaim_pool().Push(ev);
    return 0;
}

}  // namespace NetFramework
}  // namespace Tarsk
