// The subscription handler and the forwarding proxy of a flat stack against
// sipp on loopback: sipp subscribes to the stack and is notified; the stack
// subscribes to sipp and is notified; a call through the proxy forked to two
// callees registered at the stack's registrar, record-routed; and a call
// challenged by the proxy with 407, answered with credentials.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/NetThread.h"
#include "Core/ThreadPool.h"
#include "TestSupport.h"
#include "TransactionUser/SipStack.h"
#include "kbtest/Peers.h"
#include "kbtest/Wait.h"

namespace {

using Events = kbtest::EventLog<std::string>;

// The callbacks are registered with a null context, so they reach the running test's log through
// this pointer. SetUp points it at m_events before the stack exists, and TearDown clears it after
// the thread pool is destroyed; a callback running outside that span would dereference null.
Events* g_events = nullptr;

std::string scenario(const std::string& name) {
    return kbtest::SourcePath("SipStack/tests/ComponentAdapt/sipp/" + name);
}

// Notifier side: every SUBSCRIBE is accepted with 202 and notified at once.
void onSubscribeReq(void* h, SipPdu* req, void*) {
    auto* sub = static_cast<SipSubscribInternal*>(h);
    int did = sipPdu_getDid(req);
    // The 202 is handed over before the NOTIFY is built, so the subscription is accepted before it
    // is notified.
    sipSubscribeHandler_sendSubscribeRsp(sub,
                                         sipSubscribeHandler_buildSubscribeRsp(sub, sipPdu_getTid(req), 202));
    SipPdu* n = sipSubscribeHandler_buildNotifyReq(sub, did);
    // Returning without logging "subscribed" makes the test that waits for that event fail when no
    // NOTIFY could be built.
    if (!n) return;
    sipPdu_addHeader(n, "Event", "presence");
    sipSubscribeHandler_sendNotifyReq(sub, n);
    // This event says that the NOTIFY was handed to the stack; that the peer took it is shown by
    // "notify answered 200" from onNotifyRsp.
    g_events->Add("subscribed");
}
void onSubscribeRsp(void*, SipPdu* rsp, void*) {
    g_events->Add("subscribe " + std::to_string(sipResponsePdu_getStatus(rsp)));
}
void onNotifyReq(void*, SipPdu*, void*) { g_events->Add("notify"); }
void onNotifyRsp(void*, SipPdu* rsp, void*) {
    g_events->Add("notify answered " + std::to_string(sipResponsePdu_getStatus(rsp)));
}

// The registrar's bindings: user to contact URIs.
std::mutex g_bindingsLock;
// onRegister appends and onProxyRequest reads, both under g_bindingsLock. Contacts pile up per
// user, so two registrations of bob give the proxy two targets.
std::map<std::string, std::vector<std::string>> g_bindings;

// Accepts a REGISTER without looking at credentials and answers 200 whether or not a contact was
// found.
void onRegister(void* h, SipPdu* req, const char* user, const char*, int, void*) {
    auto* reg = static_cast<SipPasRegisterInternal*>(h);
    const char* contact = nullptr;
    // Index 0 takes the first Contact value; a REGISTER without one adds no binding.
    if (sip_msgGetHdr(req->msg, "Contact", 0, &contact) == SIP_OK && contact) {
        std::string c = contact;
        size_t lt = c.find('<'), gt = c.find('>');
        if (lt != std::string::npos && gt != std::string::npos) c = c.substr(lt + 1, gt - lt - 1);
        std::lock_guard<std::mutex> l(g_bindingsLock);
        g_bindings[user].push_back(c);
    }
    // The binding is stored before the 200 leaves, so a client that has seen the answer can
    // already be found by onProxyRequest. The lock is released by now and is not held while
    // sending.
    sipPasRegisterHandle_sendRegisterRsp(
        reg, sipPasRegisterHandle_buildGeneralRegisterRsp(reg, sipPdu_getTid(req), 200));
}

// The targets of a new request: the contacts registered for its To user.
int onProxyRequest(void*, SipPdu* req, char* route, int size, void*) {
    const char* user = nullptr;
    const char* password = nullptr;
    // Without a To user there is nothing to look up, and -1 reports that no target was written to
    // route, as it does for a user with no binding.
    if (sip_msgGetToUserInfo(req->msg, &user, &password) != SIP_OK || !user) return -1;
    std::lock_guard<std::mutex> l(g_bindingsLock);
    auto it = g_bindings.find(user);
    if (it == g_bindings.end()) return -1;
    std::string targets;
    for (const std::string& c : it->second) targets += (targets.empty() ? "" : ";") + c;
    // The write is bounded by the caller's buffer and ends with a NUL; a list longer than size - 1
    // characters is cut.
    snprintf(route, static_cast<size_t>(size), "%s", targets.c_str());
    g_events->Add("targets asked");
    return 0;
}
// This hook and the next leave the message as it is and return 0, the value onProxyRequest gives
// on success.
int onProxyResponse(void*, SipPdu*, void*) { return 0; }
int onProxyInCall(void*, SipPdu*, void*) { return 0; }

// SetUp creates a bare stack; each test then calls start() with its own settings and attaches the
// handlers it needs to the running stack. The fixture owns the stack and the handlers and releases
// them in TearDown.
class SubscribeProxySippTest : public ::testing::Test {
protected:
    void SetUp() override {
        siptest::initModule();
        g_events = &m_events;
        {
            // The map is global and outlives a test. Contacts left from an earlier one would name
            // ports where no sipp listens any more and would upset the count of two in the fork
            // test.
            std::lock_guard<std::mutex> l(g_bindingsLock);
            g_bindings.clear();
        }
        // Set before CreateThreadPool so that the pool's threads start with these values.
        Tarsk::NetFramework::CThreadPool::sm_daemon_sleep_ms = 20;
        Tarsk::NetFramework::CThreadPool::sm_daemon_wait_ms = 50;
        ASSERT_EQ(CreateThreadPool(0x80000000u | 4, 0), 0);
        m_port = kbtest::FreePort(kbtest::Proto::Udp);
        ASSERT_NE(m_port, 0);
        m_stack = sipstack_create();
        ASSERT_NE(m_stack, nullptr);
    }
    void TearDown() override {
        void* out = nullptr;
        // Detaches by id without asking which handlers the test attached, so one TearDown serves
        // the subscription and the proxy tests alike.
        for (int id = 0; id <= 5; ++id) sipstack_detachHandler(m_stack, id, &out);
        // The stack goes before the handlers, so that it holds no pointer to a freed one. The
        // handler pointers are null unless the test attached them.
        sipStack_release(m_stack);
        if (m_sub) sipSubscribeHandler_release(m_sub);
        if (m_proxy) sipProxyMsgHandler_release(m_proxy);
        if (m_registrar) sipPasRegisterHandle_release(m_registrar);
        EXPECT_EQ(DestroyThreadPool(), 0);
        g_events = nullptr;
    }
    // proxy switches on the registrar as well, because the proxy tests learn their callees from
    // REGISTER. A failed ASSERT in this helper ends the helper, not the calling test.
    void start(const char* user, bool proxy, bool auth) {
        SipStackConfig c;
        // Fields not set below must read as zero.
        memset(&c, 0, sizeof(c));
        snprintf(c.userName, sizeof(c.userName), "%s", user);
        snprintf(c.userID, sizeof(c.userID), "%s", user);
        snprintf(c.password, sizeof(c.password), "secret");
        snprintf(c.localUri, sizeof(c.localUri), "sip:%s@127.0.0.1:%d", user, m_port);
        snprintf(c.contactUri, sizeof(c.contactUri), "sip:%s@127.0.0.1:%d", user, m_port);
        snprintf(c.listenIp, sizeof(c.listenIp), "127.0.0.1");
        // Must equal the realm given to the proxy handler in attachProxy.
        snprintf(c.realm, sizeof(c.realm), "VDP");
        c.localPort = m_port;
        c.registerExpires = 60;
        c.proxyMode = proxy ? 1 : 0;
        c.proxyAuthEnable = auth ? 1 : 0;
        c.registrarEnable = proxy ? 1 : 0;
        ASSERT_EQ(sipstack_setConfigEx(m_stack, &c), 0);
        ASSERT_EQ(sipstack_start(m_stack), 0);
    }
    void attachSubscriptions() {
        m_sub = sipSubscribeHandler_create();
        ASSERT_NE(m_sub, nullptr);
        // The initializer is positional: the nulls keep the places of callbacks these tests do not
        // use, so the order must follow SipSubscribeCallbacks.
        SipSubscribeCallbacks cbs{onSubscribeReq, nullptr,     onSubscribeRsp, nullptr,
                                  onNotifyReq,    onNotifyRsp, nullptr};
        sipSubscribeHandler_setCallback(m_sub, &cbs, nullptr);
        ASSERT_EQ(sipstack_attachHandler(m_stack, SIP_HANDLER_SUBSCRIBE, m_sub), 0);
    }
    // The two handlers work as a pair: the registrar's callback fills g_bindings, and the proxy's
    // callback picks the targets from it.
    void attachProxy() {
        m_registrar = sipPasRegisterHandle_create();
        ASSERT_NE(m_registrar, nullptr);
        sipPasRegisterHandle_setCallback(m_registrar, onRegister, nullptr);
        ASSERT_EQ(sipstack_attachHandler(m_stack, SIP_HANDLER_PAS_REGISTER, m_registrar), 0);
        m_proxy = sipProxyMsgHandler_create(onProxyRequest, onProxyResponse, onProxyInCall, nullptr);
        ASSERT_NE(m_proxy, nullptr);
        // The password is the one the challenged caller passes to sipp with -ap.
        SipProxyAuthorInfo info{"VDP", "", "secret", 0, {}};
        sipProxyMsgHandler_setAuthorInfo(m_proxy, &info);
        ASSERT_EQ(sipstack_attachHandler(m_stack, SIP_HANDLER_PROXY, m_proxy), 0);
    }
    // sipp as a client from port, with a scenario, once.
    std::vector<std::string> uac(const char* file, const char* service, int port,
                                 std::vector<std::string> extra = {}) {
        // -m 1 ends sipp after one call and -timeout_error turns a timeout into a failing exit
        // code. No -t is given, so sipp uses UDP, the protocol m_port was picked for.
        std::vector<std::string> args = {"127.0.0.1:" + std::to_string(m_port),
                                         "-sf",
                                         scenario(file),
                                         "-s",
                                         service,
                                         "-m",
                                         "1",
                                         "-i",
                                         "127.0.0.1",
                                         "-p",
                                         std::to_string(port),
                                         "-timeout",
                                         "15s",
                                         "-timeout_error",
                                         "-nostdin"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // No remote address is given, so sipp waits for a call instead of placing one.
    std::vector<std::string> uas(const char* file, int port) {
        return {"-sf",
                scenario(file),
                "-m",
                "1",
                "-i",
                "127.0.0.1",
                "-p",
                std::to_string(port),
                "-timeout",
                "15s",
                "-timeout_error",
                "-nostdin"};
    }
    // One run of sipp as a client, from a port it could bind, passes its
    // scenario.
    ::testing::AssertionResult uacPasses(const char* file, const char* service,
                                         const std::vector<std::string>& extra = {}) {
        auto run = kbtest::RunOnFreePort(
            [&](int p) { return kbtest::StartSipp(uac(file, service, p, extra)); }, 20000);
        if (!run) return ::testing::AssertionFailure() << file << ": sipp did not start";
        if (run->Wait(0) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << file << "\n" << run->LogTail(4000);
    }
    // A sipp answering on a port of its own, registered at the stack as user.
    std::unique_ptr<kbtest::Child> registeredCallee(const char* user) {
        int port = 0;
        // The callee listens first, because its port has to be known before it can be registered.
        auto callee =
            kbtest::StartListening([&](int p) { return kbtest::StartSipp(uas("proxied_uas.xml", p)); }, port);
        // EXPECT instead of ASSERT, since ASSERT needs a function returning void. A callee that
        // did not start comes back as null and is caught by expectPeer.
        EXPECT_TRUE(callee);
        // A second, short sipp run sends the REGISTER from a port of its own; the contactport key
        // hands the scenario the callee's port.
        EXPECT_TRUE(uacPasses("register_contact.xml", user, {"-key", "contactport", std::to_string(port)}));
        return callee;
    }
    void expectPeer(kbtest::Child* run, const char* what) {
        ASSERT_NE(run, nullptr) << what;
        int code = run->Wait(20000);
        // Read after the wait, so that the log covers the end of the run.
        std::string log = run->LogTail(4000);
        EXPECT_EQ(code, 0) << what << "\n" << log;
    }

    int m_port = 0;
    SipStackInteral* m_stack = nullptr;
    SipSubscribInternal* m_sub = nullptr;
    SipProxyMsgHandlerInternal* m_proxy = nullptr;
    SipPasRegisterInternal* m_registrar = nullptr;
    Events m_events;
};

}  // namespace

TEST_F(SubscribeProxySippTest, SippSubscribesAndTheStackNotifies) {
    start("2001", false, false);
    attachSubscriptions();
    EXPECT_TRUE(uacPasses("subscribe_uac.xml", "2001"));
    EXPECT_TRUE(m_events.WaitFor("subscribed"));
    // Logged from the response callback, so it shows the whole way round: the NOTIFY reached sipp
    // and its 200 came back to the handler.
    EXPECT_TRUE(m_events.WaitFor("notify answered 200"));
}

TEST_F(SubscribeProxySippTest, StackSubscribesAndSippNotifies) {
    start("2001", false, false);
    attachSubscriptions();
    int sippPort = 0;
    // sipp has to be listening before the SUBSCRIBE is sent, and its port goes into the target
    // URI.
    auto run = kbtest::StartListening([&](int p) { return kbtest::StartSipp(uas("subscribe_uas.xml", p)); },
                                      sippPort);
    ASSERT_TRUE(run);
    std::string target = "sip:sipp@127.0.0.1:" + std::to_string(sippPort);
    SipPdu* req =
        sipSubscribeHandler_buildSipinitSubscribeReq(m_sub, target.c_str(), "presence", nullptr, nullptr, 60);
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(sipSubscribeHandler_sendSipInitSubscribeReq(m_sub, req), 0);
    EXPECT_TRUE(m_events.WaitFor("subscribe 202"));
    EXPECT_TRUE(m_events.WaitFor("notify"));
    // The events show the stack's side; the exit code adds sipp's verdict on the exchange.
    expectPeer(run.get(), "subscribe_uas.xml");
}

TEST_F(SubscribeProxySippTest, CallIsForkedToBothRegisteredCalleesWithRecordRoute) {
    start("proxy", true, false);
    attachProxy();
    // Both callees register under the same user, which is what gives the one INVITE two targets.
    auto a = registeredCallee("bob");
    auto b = registeredCallee("bob");
    {
        std::lock_guard<std::mutex> l(g_bindingsLock);
        // Checked before the call, so that a lost registration is not mistaken for a forking
        // failure.
        ASSERT_EQ(g_bindings["bob"].size(), 2u);
    }
    EXPECT_TRUE(uacPasses("fork_uac.xml", "bob"));
    // Both must exit with 0: a callee that never got its branch would run into its timeout and
    // fail.
    expectPeer(a.get(), "proxied_uas.xml (first callee)");
    expectPeer(b.get(), "proxied_uas.xml (second callee)");
}

TEST_F(SubscribeProxySippTest, ProxyChallengesAndForwardsTheVerifiedRetryOnly) {
    start("proxy", true, true);
    attachProxy();
    // This REGISTER is run without -au, so registration has to succeed unchallenged although proxy
    // authentication is on.
    auto callee = registeredCallee("bob");
    EXPECT_TRUE(uacPasses("proxy_auth_uac.xml", "bob", {"-au", "alice", "-ap", "secret"}));
    // The callee takes exactly one INVITE: a forwarded challenged one would
    // be a second, unexpected INVITE in its call.
    expectPeer(callee.get(), "proxied_uas.xml");
}
