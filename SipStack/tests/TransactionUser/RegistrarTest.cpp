// Registrar behind a started stack over the fake transport: where a REGISTER
// came from is what the packet says, never what its Via claims.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "TuStackFixture.h"

using namespace tutest;

namespace {

struct Seen {
    std::string user;
    std::string host;
    int port = 0;
    std::string thread;  // name of the thread the handler ran on
};

struct Registrations {
    std::mutex lock;
    std::vector<Seen> seen;
    // While set, the handler holds its answer back (bounded) until it is cleared.
    std::atomic<bool> hold{false};
    size_t size() {
        std::lock_guard<std::mutex> l(lock);
        return seen.size();
    }
    Seen last() {
        std::lock_guard<std::mutex> l(lock);
        return seen.empty() ? Seen() : seen.back();
    }
};

// Records the source the registrar reports and accepts at once.
void onRegister(void* h, SipPdu* req, const char* user, const char* host, int port, void* data) {
    auto* seen = static_cast<Registrations*>(data);
    char thread[16] = "";
    pthread_getname_np(pthread_self(), thread, sizeof(thread));
    {
        std::lock_guard<std::mutex> l(seen->lock);
        seen->seen.push_back({user ? user : "", host ? host : "", port, thread});
    }
    kbtest::WaitUntil([seen] { return !seen->hold.load(); }, 5000);
    auto* reg = static_cast<SipPasRegisterInternal*>(h);
    sipPasRegisterHandle_sendRegisterRsp(
        reg, sipPasRegisterHandle_buildGeneralRegisterRsp(reg, sipPdu_getTid(req), 200));
}

std::string registerFrom(const std::string& via, const std::string& callId) {
    return "REGISTER sip:127.0.0.1:5066 SIP/2.0\n"
           "Via: SIP/2.0/UDP " +
           via + ";branch=z9hG4bK-" + callId +
           "\n"
           "Max-Forwards: 70\n"
           "From: <sip:1001@127.0.0.1>;tag=r1\n"
           "To: <sip:1001@127.0.0.1>\n"
           "Call-ID: " +
           callId +
           "\n"
           "CSeq: 1 REGISTER\n"
           "Contact: <sip:1001@127.0.0.9:5080>\n"
           "Expires: 60\n"
           "Content-Length: 0\n\n";
}

class RegistrarTest : public TuStack {
protected:
    void SetUp() override {
        TuStack::SetUp();
        m_registrar = sipPasRegisterHandle_create();
        ASSERT_NE(m_registrar, nullptr);
        ASSERT_EQ(sipPasRegisterHandle_setCallback(m_registrar, onRegister, &m_seen), 0);
        SipStackConfig c = config("registrar", 5066);
        c.registrarEnable = 1;
        start(c);
        ASSERT_EQ(sipPasRegisterHandle_setConfig(m_registrar, &c), 0);
        ASSERT_EQ(sipstack_attachHandler(m_stack, SIP_HANDLER_PAS_REGISTER, m_registrar), 0);
    }
    void TearDown() override {
        TuStack::TearDown();
        sipPasRegisterHandle_release(m_registrar);
    }

    SipPasRegisterInternal* m_registrar = nullptr;
    Registrations m_seen;
};

// RFC 3581 section 4 and RFC 3261 section 18.2.1: the server sets rport to
// the source port and received to the source address of the packet, over
// whatever the sender wrote there, and answers to that address; a Via that
// names another host or port, rport with a value or a received parameter of
// the sender's is only a claim.
TEST_F(RegistrarTest, SourceOfARequestIsThePacketsNotTheVias) {
    struct Case {
        const char* name;
        std::string via;
        bool received;  // the answer's Via names the source address
    } cases[] = {
        {"rport with the value of another port", "127.0.0.9:1234;rport=1234", false},
        {"a received parameter of the sender's", "127.0.0.9:5080;received=203.0.113.66;rport", true},
        {"another host, its received and another rport", "10.0.0.1:1234;received=203.0.113.66;rport=1234",
         true},
        {"another host without parameters", "10.0.0.1:5060", true},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string callId = "src-" + std::to_string(row++);
        size_t before = m_seen.size();
        fromNet(registerFrom(c.via, callId), "127.0.0.9", 5080);
        ASSERT_TRUE(WaitUntil([&] { return m_seen.size() > before; }));
        Seen s = m_seen.last();
        EXPECT_EQ(s.user, "1001");
        EXPECT_EQ(s.host, "127.0.0.9");
        EXPECT_EQ(s.port, 5080);

        std::vector<Wire> ok;
        ASSERT_TRUE(WaitUntil([&] {
            ok = sentWhere([&](const Wire& w) { return w.status() == 200 && w.hdr("Call-ID") == callId; });
            return !ok.empty();
        }));
        EXPECT_STREQ(ok[0].remote.ip, "127.0.0.9");
        EXPECT_EQ(ok[0].remote.port, 5080u);
        const std::string via = ok[0].hdr("Via");
        EXPECT_NE(via.find(";rport=5080"), std::string::npos) << via;
        EXPECT_EQ(via.find("rport=1234"), std::string::npos) << via;
        EXPECT_EQ(via.find(";received=127.0.0.9") != std::string::npos, c.received) << via;
        EXPECT_EQ(via.find("203.0.113.66"), std::string::npos) << via;
    }
}

// The name of the calling thread.
std::string threadName() {
    char name[16] = "";
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// A request the registrar answers at once, reaching an idle stack, is handled
// on the network thread that received it: no hand-over to the manager's
// thread or the TU thread and back, each a wake-up of a parked thread. The
// answer is the same.
//
// The manager's thread wakes now and then (a timer armed, and at least every
// few hundred milliseconds): a request that meets such a pass is queued
// behind it, as it should be, so a round may take a few requests to meet the
// stack idle.
TEST_F(RegistrarTest, AnIdleStackAnswersOnTheReceivingThread) {
    for (int round = 0; round < 3; ++round) {
        bool here = false;
        for (int attempt = 0; attempt < 5 && !here; ++attempt) {
            const std::string callId = "idle-" + std::to_string(round) + "-" + std::to_string(attempt);
            size_t before = m_seen.size();
            fromNet(registerFrom("127.0.0.9:5080", callId));
            ASSERT_TRUE(WaitUntil([&] { return m_seen.size() > before; }));
            here = m_seen.last().thread == threadName();
            ASSERT_TRUE(WaitUntil([&] {
                return !sentWhere([&](const Wire& w) {
                            return w.status() == 200 && w.hdr("Call-ID") == callId;
                        }).empty();
            }));
            // Settle: the next request finds the stack idle again.
            ASSERT_TRUE(WaitUntil(
                [&] { return sip_transactionMgrPendingCount(sipstack_getTransactionMgr(m_stack)) == 0; }));
        }
        EXPECT_TRUE(here) << "round " << round;
    }
}

// A stop that begins while a handler runs on the network thread that
// received the request waits for that handler and then ends.
TEST_F(RegistrarTest, AStopWaitsForAHandlerOnTheReceivingThreadAndEnds) {
    m_seen.hold = true;
    std::thread reader([&] {
        pthread_setname_np(pthread_self(), "reader");
        fromNet(registerFrom("127.0.0.9:5080", "held"));
    });
    ASSERT_TRUE(WaitUntil([&] { return m_seen.size() == 1; }));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        sipstack_stop(m_stack);
        stopped = true;
    });
    EXPECT_FALSE(WaitUntil([&] { return stopped.load(); }, 200));
    m_seen.hold = false;
    EXPECT_TRUE(WaitUntil([&] { return stopped.load(); }, 5000));
    stopper.join();
    reader.join();
    EXPECT_EQ(m_seen.last().thread, "reader");
}

}  // namespace
