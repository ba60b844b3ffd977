#pragma once
// A worker thread with a message queue. Messages are handled one at a time,
// in the order they were pushed, on the queue's own thread (named after the
// queue's class, cut to 15 characters).
//
// A derived class must call Stop() in its own destructor: the base class
// destructor stops the thread too, but by then the derived part (and its
// processMsg) is already gone.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "kbl/DMessage.h"
#include "kbl/DRef.h"

namespace kbl {

class KBL_EXPORT DMessageQueue : public DRefObj {
public:
    DMessageQueue();
    DMessageQueue(const DMessageQueue&) = delete;
    DMessageQueue& operator=(const DMessageQueue&) = delete;

    // Starts the thread; 0 on success (also when it already runs), -1 when the
    // thread cannot be created. Start after Stop starts a new thread.
    virtual int Start();
    // Asks the thread to end after the message it is handling; does not wait.
    virtual void SignalStop();
    // Ends the thread and waits for it (unless called on the queue thread
    // itself), then releases every message still queued. Always 0.
    virtual int Stop();
    // Queues a message, taking a reference to it. Callable from any thread.
    // -1 for a null message.
    virtual int PushMsg(DMessage* msg);
    virtual std::size_t QueueSize();
    ~DMessageQueue() override;

    bool IsRunning() const;

protected:
    virtual void processMsg(DMessage* msg) = 0;
    virtual void OnUnknownMsg(DMessage* msg);

private:
    void ThreadMain();
    void JoinIfNotSelf();

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<DRef<DMessage>> m_queue;
    std::thread m_thread;
    bool m_bStop = false;
    bool m_bRunning = false;
};

// A message queue that dispatches each message to a member function of T by
// the message type.
template <class T>
class DMessageQueueTpl : public DMessageQueue {
public:
    using Handler = void (T::*)(DMessage*);

protected:
    // Meant to be filled by the derived constructor, before Start.
    void RegisterMsgHandler(int msgType, Handler handler) { m_handlers[msgType] = handler; }

    void processMsg(DMessage* msg) override {
        if (!msg) {
            OnUnknownMsg(msg);
            return;
        }
        auto it = m_handlers.find(msg->GetMsgType());
        if (it == m_handlers.end() || !it->second) {
            OnUnknownMsg(msg);
            return;
        }
        (static_cast<T*>(this)->*(it->second))(msg);
    }

    std::map<int, Handler> m_handlers;
};

}  // namespace kbl
