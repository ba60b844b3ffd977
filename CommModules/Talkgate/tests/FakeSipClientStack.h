// A SIP side for the client manager's tests: records what the manager asks
// the handlers to send and lets the test inject the handlers' notices.
#pragma once

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CallMsg/SipNetData.h"
#include "Session/SipClientStack.h"
#include "kbtest/Wait.h"

namespace TalkgateTest {

using namespace Quelt;

class FakeSipClientStack : public ISipClientStack,
                           public IClientRegisterHandler,
                           public IClientCallHandler,
                           public IClientOutCallHandler {
public:
    struct Sent {
        std::string what;  // "REGISTER", "INVITE", "INCALL", "RESPONSE", "MESSAGE", "REMOVE"
        kbl::DRef<CBaseMsg> msg;
        std::string ip;
        int port = 0;
        int value = 0;  // expiry, rid
    };

    int failStarts = 0;  // the first n starts fail (a port that cannot be bound)
    int inviteResult = 5;
    int nextRid = 100;

    int Start(const SipClientConfig& config, SipDealMessageFn deal, void* user) override {
        std::lock_guard<std::mutex> lock(mutex);
        configs.push_back(config);
        if (failStarts > 0) {
            --failStarts;
            return -1;
        }
        m_deal = deal;
        m_user = user;
        started = true;
        return 0;
    }
    void Stop() override {
        std::lock_guard<std::mutex> lock(mutex);
        started = false;
        ++stops;
    }
    IClientRegisterHandler* RegisterHandler() override { return this; }
    IClientCallHandler* CallHandler() override { return this; }
    IClientOutCallHandler* OutCallHandler() override { return this; }

    int SendRegisterReq(CBaseMsg* msg, int expires) override {
        auto* reg = dynamic_cast<CRegisterMsg*>(msg);
        std::lock_guard<std::mutex> lock(mutex);
        if (reg->nRid == -1) reg->nRid = nextRid++;
        sent.push_back({"REGISTER", msg, reg->strServerIp, reg->nServerPort, expires});
        return 0;
    }
    int RemoveRegister(int rid) override {
        std::lock_guard<std::mutex> lock(mutex);
        sent.push_back({"REMOVE", nullptr, "", 0, rid});
        return 0;
    }
    int SendInviteReq(CBaseMsg* msg, const std::string& ip, int port) override {
        std::function<void(FakeSipClientStack&, CStartVtCallMsg*)> hook;
        {
            std::lock_guard<std::mutex> lock(mutex);
            sent.push_back({"INVITE", msg, ip, port, 0});
            hook = onInvite;
        }
        // Notices delivered here are queued behind this message, as real answers are.
        if (hook) hook(*this, dynamic_cast<CStartVtCallMsg*>(msg));
        return inviteResult;
    }

    // Runs on the queue thread for every INVITE the manager sends.
    std::function<void(FakeSipClientStack&, CStartVtCallMsg*)> onInvite;
    int SendInCallReq(CBaseMsg* msg) override {
        std::lock_guard<std::mutex> lock(mutex);
        sent.push_back({"INCALL", msg, "", 0, 0});
        return 1;
    }
    int SendResponse(CBaseMsg* msg) override {
        std::lock_guard<std::mutex> lock(mutex);
        sent.push_back({"RESPONSE", msg, "", 0, 0});
        return 1;
    }
    int SendSipOutcallMsg(CBaseMsg* msg, const std::string& ip, int port) override {
        std::lock_guard<std::mutex> lock(mutex);
        sent.push_back({"MESSAGE", msg, ip, port, 0});
        return 0;
    }

    // As a handler on the SIP stack's thread.
    void Deliver(const tagSipNetData& record, size_t len = sizeof(tagSipNetData)) {
        SipDealMessageFn deal;
        void* user;
        {
            std::lock_guard<std::mutex> lock(mutex);
            deal = m_deal;
            user = m_user;
        }
        deal(const_cast<tagSipNetData*>(&record), static_cast<int>(len), user);
    }

    std::vector<Sent> SentOf(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Sent> out;
        for (const auto& s : sent) {
            if (s.what == what) out.push_back(s);
        }
        return out;
    }
    // Waits (bounded) until at least n sends of that kind happened.
    bool WaitSent(const std::string& what, size_t n) {
        return kbtest::WaitUntil([&] { return SentOf(what).size() >= n; }, 2000);
    }

    std::mutex mutex;
    std::vector<SipClientConfig> configs;
    std::vector<Sent> sent;
    bool started = false;
    int stops = 0;

private:
    SipDealMessageFn m_deal = nullptr;
    void* m_user = nullptr;
};

inline tagSipNetData Record(int kind, int isResponse) {
    tagSipNetData r;
    std::memset(&r, 0, sizeof(r));
    r.nKind = kind;
    r.nIsResponse = isResponse;
    return r;
}

}  // namespace TalkgateTest
