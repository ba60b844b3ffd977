// A call manager for tests: keeps the posted messages, lets a script answer
// them on a thread of its own (as the client manager's queue thread would),
// and keeps start-call messages in a waiting table.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Logic/TalkLogic/IVtCallManager.h"

namespace TalkgateTest {

using namespace Quelt;

class FakeVtCallManager : public IVtCallManager {
public:
    // Runs on the fake queue thread for every posted message.
    std::function<void(FakeVtCallManager&, CBaseMsg*)> script;

    FakeVtCallManager() : m_thread([this] { Run(); }) {}
    ~FakeVtCallManager() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }

    void SetCallNum(const char*) override {}
    void SetLocalIP(const char*) override {}
    void SetLocalPort(int) override {}
    void SetUserID(const char*) override {}
    void SetPassword(const char*) override {}
    int Start() override { return 0; }
    int Stop() override { return 0; }
    bool Register(const sip_server_info&, void**) override { return false; }
    bool UnRegister(void*) override { return true; }
    int RejectVtCall(const RejectVtCallReq&) override { return 0; }
    int CancelVtCall(const CancelVtCallReq&) override { return 0; }
    int PublishInfo(PublishInfoReq&) override { return 0; }
    int StopPublishInfo(StopPublishInfoReq&) override { return 0; }
    int RegisterEventObserver(IVtCallObserver*) override { return 0; }
    int UnRegisterEventObserver(IVtCallObserver*) override { return 0; }

    int RegisterSipMsgCallback(ISipMsgCallback* cb) override {
        std::lock_guard<std::mutex> lock(m_cbMutex);
        m_callbacks.push_back(cb);
        return 0;
    }
    int UnRegisterSipMsgCallback(ISipMsgCallback* cb) override {
        std::lock_guard<std::mutex> lock(m_cbMutex);
        for (auto it = m_callbacks.begin(); it != m_callbacks.end(); ++it) {
            if (*it == cb) {
                m_callbacks.erase(it);
                break;
            }
        }
        return 0;
    }
    size_t CallbackCount() {
        std::lock_guard<std::mutex> lock(m_cbMutex);
        return m_callbacks.size();
    }

    int SendSipMessage(CBaseMsg* msg) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (refuse) return -1;
        m_posted.emplace_back(msg);
        if (msg->GetKind() == VTCALL_MSG_START_VTCALL) m_waiting[msg->GetSequence()] = msg;
        m_queue.emplace_back(msg);
        m_cond.notify_all();
        return 0;
    }

    int PopWaitingMsg(int sequence) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        popped.push_back(sequence);
        return m_waiting.erase(sequence) > 0 ? 0 : -1;
    }

    // As the client manager: a finished message (or ringing notice) to every callback.
    void Finish(int sequence, int kind, int result) {
        std::lock_guard<std::mutex> lock(m_cbMutex);
        for (ISipMsgCallback* cb : m_callbacks)
            cb->OnSipMsgCallback(ISipMsgCallback::Param{sequence, kind, result});
    }
    // Takes a start message out of the waiting table, as an answer does.
    bool TakeWaiting(int sequence) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting.erase(sequence) > 0;
    }

    std::vector<kbl::DRef<CBaseMsg>> Posted() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_posted;
    }
    size_t WaitingCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting.size();
    }

    bool refuse = false;
    std::vector<int> popped;

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            m_cond.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop) return;
            kbl::DRef<CBaseMsg> msg = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            if (script) script(*this, msg.get());
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_stop = false;
    std::deque<kbl::DRef<CBaseMsg>> m_queue;
    std::vector<kbl::DRef<CBaseMsg>> m_posted;
    std::map<int, kbl::DRef<CBaseMsg>> m_waiting;
    std::mutex m_cbMutex;
    std::vector<ISipMsgCallback*> m_callbacks;
    std::thread m_thread;
};

}  // namespace TalkgateTest
