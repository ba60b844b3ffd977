// Two stacks on loopback drive each other through the class adapter:
// registration with digest against the registrar, a call with ringing,
// answer, ACK and BYE, a cancelled call, and an out-of-dialog MESSAGE.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Core/NetThread.h"
#include "Core/ThreadPool.h"
#include "ComponentAdapt/ISipStack.h"
#include "ComponentAdapt/SipStackComponent.h"
#include "TransactionUser/SipStack.h"
#include "TransactionUser/SipTuHandlers.h"
#include "kbtest/Component.h"
#include "kbtest/Ports.h"
#include "kbtest/Wait.h"

using namespace Tarsk::SipStack;

namespace {

using kbtest::Named;

// Events seen by one side, waited for with a bound.
using Events = kbtest::EventLog<std::string>;

class Registrar : public Named<ISipPasRegisterHandler> {
public:
    explicit Registrar(Events& ev) : m_ev(ev) {}
    // Handles both rounds of a registration. A request without an Authorization header, or with
    // one that does not verify, falls through to the 401; one that verifies (result 0) gets the
    // 200 and returns early. The tid taken from the request ties either response to its
    // transaction.
    void onRegisterReq(CSipRequestPdu* req, const char* user, const char*, int) override {
        // The digest hashes user, realm and password together, so "VDP" and "secret" have to match
        // the realm and password that startStack configures. Changing one side alone turns each
        // attempt into another challenge.
        md5DigestVerifyInfo info{"VDP", user, "secret"};
        int tid = req->getTid();
        if (req->hasHeader("Authorization") && doMd5DigestVerification(req, &info) == 0) {
            m_ev.Add("verified");
            sendRegisterRsp(buildGeneralRegisterRsp(tid, 200));
            return;
        }
        CSipResponsePdu* rsp = buildGeneralRegisterRsp(tid, 401);
        genMd5DigestUnAuthRsp(rsp, nullptr, nullptr, nullptr, nullptr, nullptr, "MD5", "auth");
        m_ev.Add("challenged");
        sendRegisterRsp(rsp);
    }

private:
    Events& m_ev;
};

class Registrant : public Named<ISipActRegisterHandler> {
public:
    explicit Registrant(Events& ev) : m_ev(ev) {}
    // The 401 is answered by a new request built from the rid of the response. When the builder
    // returns null nothing more is sent, so the exchange ends with the last "register" event.
    void onRegisterRsp(CSipResponsePdu* rsp) override {
        if (!rsp) {
            m_ev.Add("timeout");
            return;
        }
        int status = rsp->getStatus();
        m_ev.Add("register " + std::to_string(status));
        if (status == 401) {
            CSipRequestPdu* again = buildMd5DigestAuthReq(rsp->getRid(), 0);
            if (again) sendRegisterReq(again);
        }
    }

private:
    Events& m_ev;
};

class Callee : public Named<ISipCallHandler> {
public:
    explicit Callee(Events& ev) : m_ev(ev) {}
    bool answer = true;
    // The 180 goes out in either mode, the 200 only while answer is set. Without it the INVITE
    // stays pending, which is the state the CANCEL step needs.
    void onInvite(CSipRequestPdu* req) override {
        m_ev.Add("invite");
        int tid = req->getTid();
        sendResponse(buildResponse(tid, 180));
        if (answer) sendResponse(buildResponse(tid, 200));
    }
    void onAck(CSipRequestPdu*) override { m_ev.Add("ack"); }
    void onBye(CSipRequestPdu*) override { m_ev.Add("bye"); }
    void onCancel(CSipRequestPdu*) override { m_ev.Add("cancel"); }
    void onInfo(CSipRequestPdu*) override { m_ev.Add("info"); }
    // Receives the 2xx that was never acknowledged, so a call answered with 200 logs "noack 200".
    void onNoAck(CSipResponsePdu* ok) override { m_ev.Add("noack " + std::to_string(ok->getStatus())); }

private:
    Events& m_ev;
};

class Caller : public Named<ISipCallHandler> {
public:
    explicit Caller(Events& ev) : m_ev(ev) {}
    void onInviteRsp(CSipResponsePdu* rsp) override {
        int status = rsp->getStatus();
        m_ev.Add("invite " + std::to_string(status));
        // Only a 2xx is acknowledged here, as a request of its own within the dialog. In SIP the
        // ACK for a final failure such as 487 belongs to the INVITE transaction, so the handler
        // must not send one. Clearing ack leaves a 200 unacknowledged on purpose.
        if (ack && status >= 200 && status < 300)
            sendSipRequest(buildReqPduInCall("ACK", rsp->getDid(), 0, 0));
    }
    bool ack = true;

private:
    Events& m_ev;
};

class Outcall : public Named<ISipOutcallHandler> {
public:
    explicit Outcall(Events& ev) : m_ev(ev) {}
    void onSipOutcallReq(CSipRequestPdu* req) override {
        char body[64] = {0};
        // One byte less than the zeroed buffer is offered, so the text still ends in a zero when
        // 63 bytes are filled in. An absent body leaves an empty string and logs "message " with
        // its trailing space.
        int len = sizeof(body) - 1;
        req->getContent(body, len);
        m_ev.Add(std::string("message ") + body);
        sendSipOutcallMsg(buildSipOutcallMsgRspPdu(req->getTid(), 200));
    }
    void onSipOutcallRsp(CSipResponsePdu* rsp) override {
        m_ev.Add("message rsp " + std::to_string(rsp->getStatus()));
    }

private:
    Events& m_ev;
};

// One endpoint of a test. The uri string backs pointers handed to setConfig, and the stack is a
// raw pointer that the test itself deletes after stopping it.
struct Side {
    std::string uri;
    int port;
    CSipStack* stack = nullptr;
};

// Fills in the side and brings its stack up on a free UDP port. The port is chosen first because
// the URI contains it, and a second stack can then use that port as its proxy address. The result
// is true only when both setConfig and start succeed; start is not tried after a refused
// configuration.
bool startStack(Side& side, const std::string& user, bool registrar, const std::string& proxy,
                int transportType = 0) {
    side.port = kbtest::FreePort(kbtest::Proto::Udp);
    side.uri = "sip:" + user + "@127.0.0.1:" + std::to_string(side.port);
    side.stack = new CSipStack();
    SipConfigInfo info{};
    info.userName = user.c_str();
    info.userID = user.c_str();
    info.password = "secret";
    info.localUri = side.uri.c_str();
    info.contactUri = side.uri.c_str();
    // An empty proxy is passed on as null, not as an empty string; the callers that use no proxy
    // address their peer by its full URI.
    info.proxyUri = proxy.empty() ? nullptr : proxy.c_str();
    info.localPort = side.port;
    info.registerExpires = 60;
    info.registrarEnable = registrar ? 1 : 0;
    info.realm = "VDP";
    info.listenIp = "127.0.0.1";
    info.transportType = transportType;
    return side.stack->setConfig(info) && side.stack->start();
}

class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        siptest::initModule();
        Tarsk::NetFramework::CThreadPool::sm_daemon_sleep_ms = 20;
        Tarsk::NetFramework::CThreadPool::sm_daemon_wait_ms = 50;
        ASSERT_EQ(CreateThreadPool(0x80000000u | 4, 0), 0);
    }
    void TearDown() override {
        // Handlers close asynchronously: let them go before the pool does.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(DestroyThreadPool(), 0);
    }
};

}  // namespace

TEST_F(LoopbackTest, RegisterCallAndMessage) {
    Events server, client;
    Side srv, cli;
    // The server side comes first, because the client's proxy address is built from the port that
    // startStack picks for it.
    ASSERT_TRUE(startStack(srv, "2001", true, ""));
    ASSERT_TRUE(startStack(cli, "1001", false, "sip:127.0.0.1:" + std::to_string(srv.port)));
    // Each stack keeps its own transaction manager and with it its own options.
    EXPECT_NE(sipstack_getTransactionMgr(srv.stack->handle()),
              sipstack_getTransactionMgr(cli.stack->handle()));
    Registrar registrar(server);
    Callee callee(server);
    Outcall srvOut(server);
    Registrant registrant(client);
    Caller caller(client);
    Outcall cliOut(client);
    // The ids select the role of a handler: 0 for calls, 1 for the registering client, 2 for the
    // registrar and 3 for out-of-dialog messages. Each must be attached before the first request
    // that depends on it.
    ASSERT_TRUE(srv.stack->attachHandler(0, &callee));
    ASSERT_TRUE(srv.stack->attachHandler(2, &registrar));
    ASSERT_TRUE(srv.stack->attachHandler(3, &srvOut));
    ASSERT_TRUE(cli.stack->attachHandler(0, &caller));
    ASSERT_TRUE(cli.stack->attachHandler(1, &registrant));
    ASSERT_TRUE(cli.stack->attachHandler(3, &cliOut));

    // Registration: 401 challenge, then credentials and 200.
    ASSERT_EQ(registrant.sendRegisterReq(registrant.buildGeneralRegReq(-1, 60)), 0);
    // The 200 is the last step of the exchange (challenged, register 401, verified, register 200),
    // so the two server events below should already be logged once it arrives.
    EXPECT_TRUE(client.WaitFor("register 200"));
    EXPECT_TRUE(server.WaitFor("challenged"));
    EXPECT_TRUE(server.WaitFor("verified"));

    // A call: ringing, answer, ACK, then BYE ends it on both sides.
    int did = caller.sendInitialInvite(caller.buildInitialInvite(srv.uri.c_str()));
    // The dialog id is needed for each later request of this call, so a value of 0 or below ends
    // the test here.
    ASSERT_GT(did, 0);
    EXPECT_TRUE(client.WaitFor("invite 180"));
    EXPECT_TRUE(client.WaitFor("invite 200"));
    EXPECT_TRUE(server.WaitFor("ack"));
    EXPECT_TRUE(caller.sendSipRequest(caller.buildReqPduInCall("INFO", did, 0, 0)));
    EXPECT_TRUE(server.WaitFor("info"));
    // Building the BYE keeps the call: it ends when the BYE transaction does.
    auto* callerFlat = static_cast<SipSessionInternal*>(caller.flatHandler());
    CSipRequestPdu* bye = caller.buildReqPduInCall("BYE", did, 0, 0);
    ASSERT_NE(bye, nullptr);
    // Checked between building and sending, to show that the BYE alone does not drop the session.
    EXPECT_EQ(sipCallHandler_sessionCount(callerFlat), 1);
    EXPECT_TRUE(caller.sendSipRequest(bye));
    EXPECT_TRUE(server.WaitFor("bye"));
    // The session goes away some time after the peer has seen the BYE, so the count is polled, for
    // at most 200 rounds of 10 ms, about 2 seconds.
    for (int i = 0; i < 200 && sipCallHandler_sessionCount(callerFlat) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sipCallHandler_sessionCount(callerFlat), 0);

    // A call cancelled before the answer: 487 to the INVITE.
    callee.answer = false;
    int did2 = caller.sendInitialInvite(caller.buildInitialInvite(srv.uri.c_str()));
    ASSERT_GT(did2, 0);
    // The first call already logged one "invite" and one "invite 180", so both waits ask for a
    // second occurrence; a plain wait would be met by the old events.
    EXPECT_TRUE(server.WaitFor("invite", 2));
    EXPECT_TRUE(client.WaitFor("invite 180", 2));
    // Sent only after the 180 has been seen, since SIP allows a CANCEL only once a provisional
    // response has arrived.
    EXPECT_TRUE(caller.sendSipRequest(caller.buildReqPduInCall("CANCEL", did2, 0, 0)));
    EXPECT_TRUE(server.WaitFor("cancel"));
    EXPECT_TRUE(client.WaitFor("invite 487"));

    // Out of dialog.
    CSipRequestPdu* msg = cliOut.buildSipOutcallMsgReqPdu("MESSAGE", srv.uri.c_str(), nullptr, nullptr);
    ASSERT_NE(msg, nullptr);
    // The 7 is the byte length of {"a":1}, and the receiving side logs exactly this text after
    // "message ".
    msg->setContent("application/json", "{\"a\":1}", 7);
    EXPECT_TRUE(cliOut.sendSipOutcallMsg(msg));
    EXPECT_TRUE(server.WaitFor("message {\"a\":1}"));
    EXPECT_TRUE(client.WaitFor("message rsp 200"));

    Tarsk::Component::IUnknown* out = nullptr;
    // The id lists mirror the attach calls above: the client has no registrar, the server no
    // registering client. Handlers are detached before their stack is stopped and deleted.
    for (int id : {0, 1, 3}) EXPECT_TRUE(cli.stack->detachHandler(id, &out));
    for (int id : {0, 2, 3}) EXPECT_TRUE(srv.stack->detachHandler(id, &out));
    EXPECT_TRUE(cli.stack->stop());
    EXPECT_TRUE(srv.stack->stop());
    delete cli.stack;
    delete srv.stack;
}

// The 2xx is resent over the transport the INVITE came in on, also when
// the answering stack listens on UDP and TCP.
class NoAckTest : public LoopbackTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(NoAckTest, UnacknowledgedAnswerIsResentThenEndsTheCall) {
    Events server, client;
    Side srv, cli;
    ASSERT_TRUE(startStack(srv, "2001", false, "", GetParam().first));
    ASSERT_TRUE(startStack(cli, "1001", false, "", GetParam().second));
    Callee callee(server);
    Caller caller(client);
    caller.ack = false;
    auto* calleeFlat = static_cast<SipSessionInternal*>(callee.flatHandler());
    // Short intervals keep the test quick and are set before any call exists. Resends fall due
    // about 100, 300, 500 and 700 ms after the first 200, so the third copy awaited below comes at
    // roughly 300 ms, well within the 900 ms limit.
    ASSERT_EQ(sipCallHandler_setTimerIntervals(calleeFlat, 100, 200, 900, 900), 0);
    ASSERT_TRUE(srv.stack->attachHandler(0, &callee));
    ASSERT_TRUE(cli.stack->attachHandler(0, &caller));
    // Neither side has a proxy, so the INVITE is addressed straight to the answering stack by its
    // URI.
    ASSERT_GT(caller.sendInitialInvite(caller.buildInitialInvite(srv.uri.c_str())), 0);
    // The 2xx goes out again (after 100 ms, then every 200 ms) until the
    // no-ACK time ends the call with the stored 2xx.
    EXPECT_TRUE(client.WaitFor("invite 200", 3));
    EXPECT_TRUE(server.WaitFor("noack 200"));
    EXPECT_EQ(sipCallHandler_sessionCount(calleeFlat), 0);
    Tarsk::Component::IUnknown* out = nullptr;
    EXPECT_TRUE(cli.stack->detachHandler(0, &out));
    EXPECT_TRUE(srv.stack->detachHandler(0, &out));
    cli.stack->stop();
    srv.stack->stop();
    delete cli.stack;
    delete srv.stack;
}

// (answering side, calling side): UDP and UDP; UDP+TCP and TCP.
INSTANTIATE_TEST_SUITE_P(Transports, NoAckTest,
                         ::testing::Values(std::make_pair(0, 0), std::make_pair(4, 1)));

TEST_F(LoopbackTest, HandlersLeftAttachedSurviveStopAndRestart) {
    Events ev;
    Side side;
    ASSERT_TRUE(startStack(side, "2001", false, ""));
    Outcall out(ev);
    ASSERT_TRUE(side.stack->attachHandler(3, &out));
    // Stopped with the handler still attached, which is the case under test: the handler object
    // outlives the manager it was sending through.
    EXPECT_TRUE(side.stack->stop());
    // The manager is gone: the send is refused instead of using it.
    EXPECT_FALSE(
        out.sendSipOutcallMsg(out.buildSipOutcallMsgReqPdu("MESSAGE", side.uri.c_str(), nullptr, nullptr)));
    // After a new start the attached handler sends through the new manager.
    ASSERT_TRUE(side.stack->start());
    // The message is addressed to the stack's own URI, so the same handler sends and receives it.
    // No content is set, which is why the event awaited next is "message " with nothing after the
    // space.
    EXPECT_TRUE(
        out.sendSipOutcallMsg(out.buildSipOutcallMsgReqPdu("MESSAGE", side.uri.c_str(), nullptr, nullptr)));
    EXPECT_TRUE(ev.WaitFor("message "));
    Tarsk::Component::IUnknown* got = nullptr;
    EXPECT_TRUE(side.stack->detachHandler(3, &got));
    side.stack->stop();
    delete side.stack;
}
