// Class adapter: trampolines from the flat callbacks to the virtual
// operations of the four handler base classes, PDU object ownership, the
// registrar's challenge rules, and the stack component's configuration.
#include <gtest/gtest.h>

#include <Infra/Log.h>

#include <memory>
#include <string>
#include <vector>

#include "ComponentAdapt/ISipStack.h"
#include "ComponentAdapt/SipStackComponent.h"
#include "TestSupport.h"
#include "TransactionUser/SipDigest.h"
#include "TransactionUser/SipStack.h"
#include "TransactionUser/SipTuHandlers.h"
#include "Utils/Malloc.h"

using namespace siptest;
using namespace Tarsk::SipStack;

namespace {

const std::string kInvite =
    "INVITE sip:2001@127.0.0.1 SIP/2.0\n"
    "Via: SIP/2.0/UDP 127.0.0.2:5070;branch=z9hG4bK-7;received=127.0.0.9;rport=6000\n"
    "From: <sip:1001@127.0.0.2>;tag=a1\n"
    "To: <sip:2001@127.0.0.1>\n"
    "Call-ID: call-1@127.0.0.2\n"
    "CSeq: 1 INVITE\n"
    "Contact: <sip:1001@127.0.0.2:5070>\n"
    "Content-Length: 0\n\n";

const std::string kRegister =
    "REGISTER sip:127.0.0.1 SIP/2.0\n"
    "Via: SIP/2.0/UDP 127.0.0.2:5070;branch=z9hG4bK-1\n"
    "From: <sip:1001@127.0.0.1>;tag=a1\n"
    "To: <sip:1001@127.0.0.1>\n"
    "Call-ID: reg-1@127.0.0.2\n"
    "CSeq: 1 REGISTER\n"
    "Contact: <sip:1001@127.0.0.2:5070>\n"
    "Content-Length: 0\n\n";

// The status argument is the whole start line, and cseq is the number together with the method,
// for example "1 REGISTER". The To line already has a tag, as in an answer from the other side.
std::string asResponse(const std::string& status, const std::string& cseq) {
    return status +
           "\n"
           "Via: SIP/2.0/UDP 127.0.0.2:5070;branch=z9hG4bK-1\n"
           "From: <sip:1001@127.0.0.1>;tag=a1\n"
           "To: <sip:1001@127.0.0.1>;tag=b2\n"
           "Call-ID: reg-1@127.0.0.2\n"
           "CSeq: " +
           cseq + "\nContent-Length: 0\n\n";
}

// Returns a PDU the caller must release, with sipRequestPdu_release or sipResponsePdu_release
// according to the text parsed; the same create function serves both kinds. The parse result drops
// its own hold on the message when this function returns, so the PDU has to keep a reference of
// its own. A failed parse is reported but does not stop the function.
SipPdu* flatPdu(const std::string& text) {
    ParseResult r = parse(crlf(text));
    EXPECT_EQ(r.ret, 0);
    SipPdu* pdu = sipRequestPdu_createMessage(r.msg.get());
    return pdu;
}

// Records which virtual operation ran and whether the object it got wrapped
// the flat PDU that was handed to the callback.
struct Recorder {
    std::vector<std::string> calls;
    // Borrowed pointer, kept only to be compared with the PDU a test handed in. It does not keep
    // that PDU alive.
    void* seenFlat = nullptr;
    std::string host;
    int port = 0;
    int did = 0;
    // Appends the name, then looks for the flat PDU behind the object by trying the request and
    // the response implementation in turn. A null object clears seenFlat, which is how a test sees
    // that a callback ran without a message. An object of neither implementation leaves the
    // earlier value in place.
    void note(const char* name, CSipPdu* pdu) {
        calls.push_back(name);
        if (auto* q = dynamic_cast<CSipRequestPduImpl*>(pdu)) seenFlat = q->getSipPdu();
        if (auto* r = dynamic_cast<CSipResponsePduImpl*>(pdu)) seenFlat = r->getSipPdu();
        if (!pdu) seenFlat = nullptr;
    }
};

// The overloads that also get an address are recorded with "+addr", so a test can tell which of
// two operations of the same name ran.
class TestCall : public ISipCallHandler, public Recorder {
public:
    // Deletes the object, so destroy() may be called only on handlers made with new. Tests that
    // keep a handler as a local variable let it go out of scope instead.
    void destroy() override { delete this; }
    Tarsk::Infra::CVersion getVersion() override { return {}; }
    void onInvite(CSipRequestPdu* p) override { note("onInvite", p); }
    void onReInvite(CSipRequestPdu* p) override { note("onReInvite", p); }
    // This operation gets a dialog id and no PDU, so note() is given null and seenFlat is cleared.
    void onInviteNoAnswer(int d) override {
        note("onInviteNoAnswer", nullptr);
        did = d;
    }
    void onInviteRsp(CSipResponsePdu* p) override { note("onInviteRsp", p); }
    void onAck(CSipRequestPdu* p) override { note("onAck", p); }
    void onBye(CSipRequestPdu* p) override { note("onBye", p); }
    void onCancel(CSipRequestPdu* p) override { note("onCancel", p); }
    void onInfo(CSipRequestPdu* p) override { note("onInfo", p); }
    void onInfoRsp(CSipResponsePdu* p) override { note("onInfoRsp", p); }
    void onMessage(CSipRequestPdu* p) override { note("onMessage", p); }
    void onMessageRsp(CSipResponsePdu* p) override { note("onMessageRsp", p); }
    void onUpdate(CSipRequestPdu* p) override { note("onUpdate", p); }
    void onUpdateRsp(CSipResponsePdu* p) override { note("onUpdateRsp", p); }
    void onRefer(CSipRequestPdu* p) override { note("onRefer", p); }
    void onReferRsp(CSipResponsePdu* p) override { note("onReferRsp", p); }
    void onOptions(CSipRequestPdu* p) override { note("onOptions", p); }
    void onOptionsRsp(CSipResponsePdu* p) override { note("onOptionsRsp", p); }
    void onNotify(CSipRequestPdu* p) override { note("onNotify", p); }
    void onNotifyRsp(CSipResponsePdu* p) override { note("onNotifyRsp", p); }
    void onInCall(CSipRequestPdu* p) override { note("onInCall", p); }
    void onInCallRsp(CSipResponsePdu* p) override { note("onInCallRsp", p); }
    void onInvite(CSipRequestPdu* p, std::string& h, int port_) override {
        note("onInvite+addr", p);
        host = h;
        port = port_;
    }
    void onReInvite(CSipRequestPdu* p, std::string& h, int port_) override {
        note("onReInvite+addr", p);
        host = h;
        port = port_;
    }
    void onNoAck(CSipResponsePdu* p) override { note("onNoAck", p); }
};

class TestAct : public ISipActRegisterHandler, public Recorder {
public:
    void destroy() override { delete this; }
    Tarsk::Infra::CVersion getVersion() override { return {}; }
    void onRegisterRsp(CSipResponsePdu* p) override { note("onRegisterRsp", p); }
};

// Besides recording the call, this handler clones the request inside the callback, so a test can
// check that the clone stays usable after the original PDU has been released.
class TestPas : public ISipPasRegisterHandler, public Recorder {
public:
    void destroy() override { delete this; }
    Tarsk::Infra::CVersion getVersion() override { return {}; }
    void onRegisterReq(CSipRequestPdu* p, const char* user_, const char* h, int port_) override {
        note("onRegisterReq", p);
        // The user and host texts are copied into strings because the test reads them after the
        // callback has returned. Assigning from a char pointer requires both to be non-null.
        user = user_;
        host = h;
        port = port_;
        kept.reset(p->clonePdu());
    }
    std::string user;
    // PDU objects are given back through their virtual release() rather than a plain delete, which
    // leaves the way of freeing to the class that made them.
    struct Releaser {
        void operator()(CSipRequestPdu* p) const { p->release(); }
    };
    // A second callback releases the clone of the first one, and the last clone is released
    // together with the handler.
    std::unique_ptr<CSipRequestPdu, Releaser> kept;
};

class TestOut : public ISipOutcallHandler, public Recorder {
public:
    void destroy() override { delete this; }
    Tarsk::Infra::CVersion getVersion() override { return {}; }
    void onSipOutcallReq(CSipRequestPdu* p) override { note("onSipOutcallReq", p); }
    void onSipOutcallRsp(CSipResponsePdu* p) override { note("onSipOutcallRsp", p); }
    void onSipOutcallReq(CSipRequestPdu* p, std::string& h, int port_) override {
        note("onSipOutcallReq+addr", p);
        host = h;
        port = port_;
    }
};

// A request object whose destruction can be observed.
class TrackedRequest : public CSipRequestPduImpl {
public:
    TrackedRequest(void* flat, bool* deleted) : CSipRequestPduImpl(flat), m_deleted(deleted) {}
    // Runs when a send deletes the object. The flag belongs to the test and must outlive the
    // object, because it is written through the pointer at that moment.
    ~TrackedRequest() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

// A request object of another library.
class ForeignRequest : public CSipRequestPdu {
public:
    // Derives straight from the abstract request class instead of CSipRequestPduImpl and has no
    // flat PDU behind it, so a send can find nothing of its own type in it.
    ForeignRequest() : CSipRequestPdu(nullptr) {}
    bool release() override {
        delete this;
        return true;
    }
    char* getMethod(char*, int) override { return nullptr; }
    bool setMethod(const char*) override { return false; }
    char* getReqUri(char*, int) override { return nullptr; }
    int setRequestUri(const char*) override { return -1; }
    CSipRequestPdu* clonePdu() override { return nullptr; }
    bool setRequestTcp(const char*) override { return false; }
};

// All fields start at zero, so a test changes only what it is about. The realm "VDP" is the one
// that RegistrarChallengeTest::verify() checks against, and "Test UA" is the text expected later
// in the User-Agent header of a built request; changing either here breaks those tests.
SipStackConfig testConfig() {
    SipStackConfig c;
    memset(&c, 0, sizeof(c));
    strcpy(c.localUri, "sip:2001@127.0.0.1");
    strcpy(c.userAgent, "Test UA");
    strcpy(c.realm, "VDP");
    c.registrarEnable = 1;
    return c;
}

class AdapterTest : public ::testing::Test {
protected:
    // A derived fixture with its own SetUp has to call this one first, as RegistrarChallengeTest
    // does.
    void SetUp() override { initModule(); }
};

}  // namespace

TEST_F(AdapterTest, CallTrampolinesReachTheirVirtualOperations) {
    TestCall* h = new TestCall;
    SipSessionInternal* flat = static_cast<SipSessionInternal*>(h->flatHandler());
    ASSERT_NE(flat, nullptr);
    void* user = nullptr;
    SipCallCallbacks* cb = sipCallHandler_getCallback(flat, &user);
    ASSERT_NE(cb, nullptr);
    // TestCall has two base classes, so the cast to ISipCallHandler before the cast to void*
    // matters. The trampolines get the user value as a bare void* and can only turn it back into
    // the same base type it was made from.
    EXPECT_EQ(user, static_cast<void*>(static_cast<ISipCallHandler*>(h)));
    struct ReqCase {
        SipCallReqCb fn;
        const char* expected;
    } reqs[] = {
        {cb->onInvite, "onInvite"},   {cb->onReInvite, "onReInvite"}, {cb->onAck, "onAck"},
        {cb->onBye, "onBye"},         {cb->onCancel, "onCancel"},     {cb->onInfo, "onInfo"},
        {cb->onMessage, "onMessage"}, {cb->onUpdate, "onUpdate"},     {cb->onRefer, "onRefer"},
        {cb->onOptions, "onOptions"}, {cb->onInCall, "onInCall"},     {cb->onNotify, "onNotify"},
    };
    // Eight entries are fields of the callback table; onNoAck comes from a getter of its own.
    struct RspCase {
        SipCallRspCb fn;
        const char* expected;
    } rsps[] = {
        {cb->onInviteRsp, "onInviteRsp"},
        {cb->onInfoRsp, "onInfoRsp"},
        {cb->onMessageRsp, "onMessageRsp"},
        {cb->onUpdateRsp, "onUpdateRsp"},
        {cb->onReferRsp, "onReferRsp"},
        {cb->onOptionsRsp, "onOptionsRsp"},
        {cb->onInCallRsp, "onInCallRsp"},
        {cb->onNotifyRsp, "onNotifyRsp"},
        {sipCallHandler_getNoAckCallback(flat), "onNoAck"},
    };
    // One INVITE PDU serves both tables, the response callbacks included. Which virtual operation
    // runs depends on the callback called, not on the kind of message in the PDU.
    SipPdu* pdu = flatPdu(kInvite);
    for (const ReqCase& c : reqs) {
        ASSERT_NE(c.fn, nullptr) << c.expected;
        h->calls.clear();
        c.fn(flat, pdu, user);
        // Exactly one entry is required, so a trampoline that reached two operations would fail
        // here even if the first name were right.
        ASSERT_EQ(h->calls.size(), 1u);
        EXPECT_EQ(h->calls[0], c.expected);
        EXPECT_EQ(h->seenFlat, pdu);
    }
    for (const RspCase& c : rsps) {
        ASSERT_NE(c.fn, nullptr) << c.expected;
        h->calls.clear();
        c.fn(flat, pdu, user);
        ASSERT_EQ(h->calls.size(), 1u);
        EXPECT_EQ(h->calls[0], c.expected);
    }
    h->calls.clear();
    cb->onInvite2(flat, pdu, "127.0.0.9", 6000, user);
    cb->onReInvite2(flat, pdu, nullptr, 5060, user);
    cb->onInviteNoAnswer(flat, 7, user);
    EXPECT_EQ(h->calls, (std::vector<std::string>{"onInvite+addr", "onReInvite+addr", "onInviteNoAnswer"}));
    EXPECT_EQ(h->host, "");
    EXPECT_EQ(h->did, 7);
    // A null user value reaches nothing.
    h->calls.clear();
    cb->onInvite(flat, pdu, nullptr);
    EXPECT_TRUE(h->calls.empty());
    // The flat PDU is still the caller's and alive.
    EXPECT_EQ(sipPdu_getMessageType(pdu), 0);
    sipRequestPdu_release(pdu);
    h->destroy();
}

TEST_F(AdapterTest, RegisterAndOutcallTrampolines) {
    SipStackConfig cfg = testConfig();
    // Registrar: the handle entry reaches onRegisterReq with user and peer.
    TestPas* pas = new TestPas;
    auto* pasFlat = static_cast<SipPasRegisterInternal*>(pas->flatHandler());
    // The registrar flag comes with this configuration, so it has to be set before the first
    // request is handled. After cfg is changed further down, it is handed over again before the
    // next request.
    sipPasRegisterHandle_setConfig(pasFlat, &cfg);
    SipPdu* reg = flatPdu(kRegister);
    EXPECT_EQ(sipPasRegisterHandle_handle(pasFlat, reg), 0);
    EXPECT_EQ(pas->calls, (std::vector<std::string>{"onRegisterReq"}));
    EXPECT_EQ(pas->user, "1001");
    EXPECT_EQ(pas->host, "127.0.0.2");
    EXPECT_EQ(pas->port, 5070);
    // The clone made inside the callback outlives the callback and the original.
    sipRequestPdu_release(reg);
    ASSERT_TRUE(pas->kept);
    char method[16];
    EXPECT_STREQ(pas->kept->getMethod(method, sizeof(method)), "REGISTER");
    // Disabled registrar: no callback.
    cfg.registrarEnable = 0;
    sipPasRegisterHandle_setConfig(pasFlat, &cfg);
    pas->calls.clear();
    SipPdu* reg2 = flatPdu(kRegister);
    // The return value tells a disabled registrar (-2) from a handled request (0), and the PDU
    // stays with the caller in both cases.
    EXPECT_EQ(sipPasRegisterHandle_handle(pasFlat, reg2), -2);
    EXPECT_TRUE(pas->calls.empty());
    sipRequestPdu_release(reg2);
    pas->destroy();

    // Client registration: a response, then a time-out as a null PDU.
    TestAct* act = new TestAct;
    auto* actFlat = static_cast<SipActRegisterInternal*>(act->flatHandler());
    SipPdu* ok = flatPdu(asResponse("SIP/2.0 200 OK", "1 REGISTER"));
    EXPECT_EQ(sipActRegisterHandle_handle(actFlat, ok), 0);
    EXPECT_EQ(act->seenFlat, ok);
    // The same PDU is used again with event type 3. The handler then passes on null instead of a
    // response object, so the operation is recorded a second time while seenFlat goes from ok back
    // to null.
    sipPdu_setTuEventType(ok, 3);
    EXPECT_EQ(sipActRegisterHandle_handle(actFlat, ok), 0);
    EXPECT_EQ(act->calls, (std::vector<std::string>{"onRegisterRsp", "onRegisterRsp"}));
    EXPECT_EQ(act->seenFlat, nullptr);
    sipResponsePdu_release(ok);
    act->destroy();

    // Out of dialog: a request reaches both request operations, in order.
    TestOut* out = new TestOut;
    auto* outFlat = static_cast<SipOutCallInternal*>(out->flatHandler());
    SipPdu* inv = flatPdu(kInvite);
    EXPECT_EQ(sipOutCallHandler_handle(outFlat, inv), 0);
    EXPECT_EQ(out->calls, (std::vector<std::string>{"onSipOutcallReq", "onSipOutcallReq+addr"}));
    EXPECT_EQ(out->host, "127.0.0.9");
    EXPECT_EQ(out->port, 6000);
    sipRequestPdu_release(inv);
    out->calls.clear();
    SipPdu* rsp = flatPdu(asResponse("SIP/2.0 200 OK", "2 MESSAGE"));
    EXPECT_EQ(sipOutCallHandler_handle(outFlat, rsp), 0);
    EXPECT_EQ(out->calls, (std::vector<std::string>{"onSipOutcallRsp"}));
    // A failed request of this side reaches nothing.
    out->calls.clear();
    sipPdu_setTuEventType(rsp, 3);
    EXPECT_EQ(sipOutCallHandler_handle(outFlat, rsp), 0);
    EXPECT_TRUE(out->calls.empty());
    sipResponsePdu_release(rsp);
    out->destroy();
}

TEST_F(AdapterTest, SendsConsumeOwnObjectsAndRefuseForeignOnes) {
    SipStackConfig cfg = testConfig();
    TestCall* call = new TestCall;
    sipCallHandler_setConfig(static_cast<SipSessionInternal*>(call->flatHandler()), &cfg);
    TestOut* out = new TestOut;
    sipOutCallHandler_setConfig(static_cast<SipOutCallInternal*>(out->flatHandler()), &cfg);

    ForeignRequest* foreign = new ForeignRequest;
    // A refused foreign object is not deleted by any of the three sends. Ownership passes to a
    // send only for objects of the library's own implementation, so the caller has to release the
    // foreign one itself.
    EXPECT_EQ(call->sendInitialInvite(foreign), -1);
    EXPECT_FALSE(call->sendSipRequest(foreign));
    EXPECT_FALSE(out->sendSipOutcallMsg(foreign));
    foreign->release();  // still ours

    // Without a transaction manager the send fails, and the object is gone.
    bool deleted = false;
    auto* tracked = new TrackedRequest(flatPdu(kInvite), &deleted);
    // A send that fails for another reason than a foreign type still takes the object. The
    // destructor has run by the time the call returns, so tracked must not be touched after it.
    EXPECT_FALSE(call->sendSipRequest(tracked));
    EXPECT_TRUE(deleted);
    // The flag stays true after the first object, so without this reset the second check would
    // pass whatever the send did.
    deleted = false;
    tracked = new TrackedRequest(flatPdu(kInvite), &deleted);
    EXPECT_FALSE(out->sendSipOutcallMsg(tracked));
    EXPECT_TRUE(deleted);

    // Built objects carry the configuration.
    CSipRequestPdu* msg = out->buildSipOutcallMsgReqPdu("MESSAGE", "sip:3001@127.0.0.1", nullptr, nullptr);
    ASSERT_NE(msg, nullptr);
    HeaderValues ua(msg, "User-Agent");
    ASSERT_EQ(ua.getNumbers(), 1);
    EXPECT_STREQ(ua.getValue(0), "Test UA");
    // An index past the last value gives null; with one value only index 0 is valid.
    EXPECT_EQ(ua.getValue(1), nullptr);
    msg->release();
    {
        LogCapture log;
        // The configuration has ipv6Enable 0, so a target with an IPv6 address gives no PDU and an
        // error in the log, and there is nothing to release.
        EXPECT_EQ(out->buildSipOutcallMsgReqPdu("MESSAGE", "sip:3001@[fe80::1]", nullptr, nullptr), nullptr);
        EXPECT_TRUE(log.contains("toUrl type error, need type: 0!"));
    }
    {
        LogCapture log;
        // The null method is one of the conditions named in the message, and the builder returns
        // null instead of a PDU.
        EXPECT_EQ(call->buildReqPduInCall(nullptr, 1, 0, 0), nullptr);
        EXPECT_TRUE(log.contains(
            "buildReqPduInCall NULL == m_internal || NULL == m_internal->call || NULL == method"));
    }
    // Without a transaction manager the call handler refuses to start a call.
    CSipRequestPdu* invite = call->buildInitialInvite("sip:3001@127.0.0.1");
    ASSERT_NE(invite, nullptr);
    // The refusal shows as 0 here, whereas a foreign object gave -1. A caller that tests only for
    // negative values would take this for a started call.
    EXPECT_EQ(call->sendInitialInvite(invite), 0);
    call->destroy();
    out->destroy();
}

TEST_F(AdapterTest, PduObjectRules) {
    CSipRequestPduImpl req(flatPdu(kInvite));
    req.setTid(4);
    req.setDid(5);
    req.setCid(6);
    req.setRid(7);
    // The clone carries the four ids along with the message, and it is a separate object with its
    // own release().
    CSipRequestPdu* copy = req.clonePdu();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTid(), 4);
    EXPECT_EQ(copy->getDid(), 5);
    EXPECT_EQ(copy->getCid(), 6);
    EXPECT_EQ(copy->getRid(), 7);
    copy->release();
    char buf[128];
    // The message id is the Call-ID value, written into the caller's buffer.
    EXPECT_STREQ(req.getMid(buf, sizeof(buf)), "call-1@127.0.0.2");

    // Replacing a value that is not there appends it.
    EXPECT_TRUE(req.updateHeaderValue("X-Test", "one", 3));
    EXPECT_TRUE(req.hasHeader("X-Test"));
    {
        LogCapture log;
        // An empty value is refused without touching the message: the count of one X-Test value
        // further down is still the one from updateHeaderValue.
        EXPECT_FALSE(req.addHeader("X-Test", ""));
        EXPECT_TRUE(log.contains("headerName or headerValue null."));
    }
    HeaderValues none(&req, "X-Absent");
    EXPECT_EQ(none.getNumbers(), 0);
    EXPECT_EQ(none.getValue(0), nullptr);
    HeaderValues copyView = none;
    // The view on the right is a temporary that is gone after this statement, so the assigned copy
    // must hold what it needs by itself. Starting from a view without values also checks that an
    // empty one can be copied and overwritten.
    copyView = HeaderValues(&req, "X-Test");
    EXPECT_EQ(copyView.getNumbers(), 1);

    // An object without message.
    CSipResponsePduImpl empty(nullptr);
    // The INVITE PDUs in these tests also give message type 0, so this value does not tell an
    // empty object from a request. The status of -1 does show that there is no response.
    EXPECT_EQ(empty.getMessageType(), 0);
    EXPECT_EQ(empty.getStatus(), -1);
    EXPECT_EQ(empty.getRequestPdu(), nullptr);
    EXPECT_EQ(empty.clonePdu(), nullptr);

    // clearPdu leaves the flat PDU alive after the object is gone.
    SipPdu* flat = flatPdu(kInvite);
    {
        CSipRequestPduImpl holder(flat);
        // The object normally releases its flat PDU when it is destroyed. After this call it no
        // longer does, and the release at the end of the test is the one that counts.
        holder.clearPdu();
    }
    EXPECT_EQ(sipPdu_getMessageType(flat), 0);
    sipRequestPdu_release(flat);
}

// A registrar handler on a fake clock whose challenges last 60 s, and a
// client that answers them.
class RegistrarChallengeTest : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        cfg = testConfig();
        flat = static_cast<SipPasRegisterInternal*>(pas.flatHandler());
        sipPasRegisterHandle_setConfig(flat, &cfg);
        // The clock function reads now through the pointer on each call, so a test moves time by
        // adding to now. The function has no captures because it is passed as a plain callback
        // with a separate user value.
        sipPasRegisterHandle_setClock(
            flat, [](void* u) { return *static_cast<uint64_t*>(u); }, &now);
        sipPasRegisterHandle_setNonceLifetime(flat, 60000);
    }
    // A 401 with a fresh challenge for user 1001, as sent.
    MsgPtr challenge(const char* qop) {
        CSipResponsePduImpl c(flatPdu(asResponse("SIP/2.0 401 Unauthorized", "1 REGISTER")));
        // Only qop is given by the caller; the other texts are null. The challenge must then carry
        // the configured realm, or verify() with "VDP" could not match the client's digest.
        EXPECT_EQ(pas.genMd5DigestUnAuthRsp(&c, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, qop),
                  0);
        // The response object and its flat PDU end with this function, so the message is cloned
        // and the clone is handed out with its ownership.
        SipMsg* copy = sip_msgCreate();
        sip_msgClone(copy, static_cast<SipPdu*>(c.getSipPdu())->msg);
        return MsgPtr(copy);
    }
    // The client's REGISTER answering the challenge; with qop each answer
    // carries the next nonce count.
    std::unique_ptr<CSipRequestPdu> answer(SipMsg* chal, const char* password) {
        ParseResult r = parse(crlf(kRegister));
        // Builds a new request from the parsed one and the challenge. The REGISTER is parsed
        // afresh for each answer, so the rising nonce count is not carried over in the request.
        SipMsg* req = sip_buildAuthReqFromMsg(r.msg.get(), chal, 2, "1001", "1001", password, 401);
        EXPECT_NE(req, nullptr);
        SipPdu* pdu = sipRequestPdu_createMessage(req);
        // The PDU holds its own reference to req, so the one obtained from the builder is dropped
        // here. Leaving this out would keep the message alive after the PDU is gone.
        sip_msgDecRef(req);
        return std::unique_ptr<CSipRequestPdu>(new CSipRequestPduImpl(pdu));
    }
    int verify(CSipRequestPdu* p, const char* password) {
        // The three values are the realm, the user name and the password the registrar expects.
        // The password is the registrar's side of the comparison; the client's is already worked
        // into the answer.
        md5DigestVerifyInfo info{"VDP", "1001", password};
        return pas.doMd5DigestVerification(p, &info);
    }

    SipStackConfig cfg;
    TestPas pas;
    SipPasRegisterInternal* flat = nullptr;
    // Milliseconds, the unit of the lifetime set in SetUp. The value carries on from one table row
    // to the next and only grows.
    uint64_t now = 1000000;
};

TEST_F(RegistrarChallengeTest, ChallengeTextAndHandlerUse) {
    CSipResponsePduImpl ok(flatPdu(asResponse("SIP/2.0 200 OK", "1 REGISTER")));
    // A challenge belongs in a 401. With status 200 the call gives -1 and leaves the response
    // without the header.
    EXPECT_EQ(pas.genMd5DigestUnAuthRsp(&ok, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              -1);
    EXPECT_FALSE(ok.hasHeader("WWW-Authenticate"));
    md5DigestVerifyInfo noRealm{nullptr, "1001", "secret"};
    CSipRequestPduImpl plain(flatPdu(kRegister));
    EXPECT_EQ(pas.doMd5DigestVerification(&plain, &noRealm), -1);

    // The nonce is random.
    MsgPtr c1 = challenge(nullptr);
    const char* nonce = nullptr;
    ASSERT_EQ(sip_msgGetWAuthenParam(c1.get(), "nonce", &nonce), 0);
    // The parameter comes with its quotation marks: 1 + 32 hex digits + 1 makes the 34 characters
    // checked next. The text compared therefore starts at position 1.
    EXPECT_TRUE(isLowerHex(std::string(nonce).substr(1, 32), 32)) << nonce;
    EXPECT_EQ(std::string(nonce).size(), 34u);

    // Another user name in the credentials than in the record fails.
    MsgPtr c5 = challenge(nullptr);
    std::unique_ptr<CSipRequestPdu> a5(answer(c5.get(), "secret"));
    md5DigestVerifyInfo other{"VDP", "1002", "secret"};
    EXPECT_EQ(pas.doMd5DigestVerification(a5.get(), &other), -1);
    // Two challenges were issued for user 1001, c1 and c5, yet the second removal finds nothing. A
    // user has one entry, and a newer challenge takes the place of the older. The failed
    // verification above did not remove it.
    EXPECT_EQ(pas.removeRegister("1001"), 0);
    EXPECT_EQ(pas.removeRegister("1001"), -1);

    // Challenges of many users are kept while they can verify, then dropped.
    for (int i = 0; i < 300; ++i) {
        std::string text = asResponse("SIP/2.0 401 Unauthorized", "1 REGISTER");
        // Replaces the nine characters of the first "sip:1001@", which stands in the From line;
        // the To line keeps 1001. Reaching 300 entries therefore depends on the challenge being
        // filed under the From user.
        text.replace(text.find("sip:1001@"), 9, "sip:x" + std::to_string(i) + "@");
        CSipResponsePduImpl c(flatPdu(text));
        ASSERT_EQ(
            pas.genMd5DigestUnAuthRsp(&c, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    }
    EXPECT_GE(sipPasRegisterHandle_challengeCount(flat), 300);
    // One millisecond past the 60000 ms lifetime, so all earlier challenges can no longer verify.
    // Issuing the next one clears them out, and the count of 1 is that new challenge alone.
    now += 60001;
    MsgPtr late = challenge(nullptr);
    EXPECT_EQ(sipPasRegisterHandle_challengeCount(flat), 1);
}

// One rule of the registrar's digest check per row: a nonce without qop
// verifies once (a replayed REGISTER fails), with qop=auth only under a
// rising nonce count (RFC 2617 section 3.2.2), only while the challenge
// lasts, and only while no newer challenge replaced it.
TEST_F(RegistrarChallengeTest, ChallengeCases) {
    struct Attempt {
        int answer;  // which of the row's answers, in the order computed
        const char* password;
        int result;
    };
    struct Case {
        const char* name;
        const char* qop;
        int answers;      // computed for the challenge: nonce counts 1, 2, ...
        uint64_t waitMs;  // time between challenge and first attempt
        bool replaced;    // a newer challenge was issued before the attempts
        std::vector<Attempt> attempts;
    };
    // An attempt names its answer by index, and index 0 carries nonce count 1. In the lower count
    // row the attempts are 1 then 0: count 2 verifies first, and count 1 is refused afterwards
    // although it was not used before. In the wrong password row the failed attempt does not use
    // up the nonce, so the right password still verifies.
    const Case cases[] = {
        {"the answer verifies", nullptr, 1, 0, false, {{0, "secret", 0}}},
        {"a wrong password is refused", nullptr, 1, 0, false, {{0, "wrong", -1}, {0, "secret", 0}}},
        {"replay: without qop the nonce verifies once",
         nullptr,
         1,
         0,
         false,
         {{0, "secret", 0}, {0, "secret", -1}}},
        {"nonce count: a higher count verifies again",
         "auth",
         2,
         0,
         false,
         {{0, "secret", 0}, {1, "secret", 0}}},
        {"nonce count: the same count is refused",
         "auth",
         1,
         0,
         false,
         {{0, "secret", 0}, {0, "secret", -1}}},
        {"nonce count: a lower count is refused", "auth", 2, 0, false, {{1, "secret", 0}, {0, "secret", -1}}},
        {"lifetime: an answer at its end verifies", nullptr, 1, 60000, false, {{0, "secret", 0}}},
        {"lifetime: an answer a millisecond later is refused", nullptr, 1, 60001, false, {{0, "secret", -1}}},
        {"a replaced challenge is refused", nullptr, 1, 0, true, {{0, "secret", -1}}},
    };
    // The rows share one registrar, one user and one clock. They stay independent because each
    // starts with a fresh challenge at the current time, which replaces what the previous row
    // left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MsgPtr chal = challenge(c.qop);
        std::vector<std::unique_ptr<CSipRequestPdu>> answers;
        // The answers are computed before a newer challenge is issued and before time moves on, so
        // they refer to chal in each row.
        for (int i = 0; i < c.answers; ++i) answers.push_back(answer(chal.get(), "secret"));
        MsgPtr newer;
        // The newer message itself is not used; issuing it is what makes the registrar forget
        // chal.
        if (c.replaced) newer = challenge(c.qop);
        // The limit is inclusive: a wait of 60000 still verifies, 60001 does not.
        now += c.waitMs;
        for (const Attempt& a : c.attempts) {
            EXPECT_EQ(verify(answers.at(static_cast<size_t>(a.answer)).get(), a.password), a.result)
                << "answer " << a.answer << " with " << a.password;
        }
    }
}

TEST_F(AdapterTest, ComponentConfigurationAndSlots) {
    initSipStackComponentLibrary();
    // The second call is deliberate: initialising again must leave the factory available under the
    // same name.
    initSipStackComponentLibrary();
    auto* factory = Tarsk::Component::CComponentHelper::getComponentFactory("SipStack", "Local");
    ASSERT_NE(factory, nullptr);
    Tarsk::Component::IUnknown* unknown = factory->create();
    auto* stack = dynamic_cast<CSipStack*>(unknown);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->getVersion().name, "SipStack");

    SipConfigExt ext{6000, 5000, 0, 0, 100, 0};
    SipConfigInfo info{};
    info.localUri = "sip:2001@127.0.0.1";
    info.extConfig = &ext;
    // The lowest port, 6000, is above the highest, 5000. Raising the upper one to 6001 is enough
    // for the same configuration to be accepted.
    EXPECT_FALSE(stack->setConfig(info));  // port range
    ext.portMax = 6001;
    EXPECT_TRUE(stack->setConfig(info));
    // This pointer is read again after later setConfig() calls and shows their values, so the
    // stack updates its configuration in place.
    const SipStackConfig* cfg = sipstack_getConfig(stack->handle());
    // The interval of 100 was raised to 500. Zero is exempt from that minimum and is stored as it
    // is, as the next call shows.
    EXPECT_EQ(cfg->ictRetryInterval, 500);
    EXPECT_STREQ(cfg->listenIp, "0.0.0.0");
    EXPECT_STREQ(cfg->userAgent, "UA(V)");
    ext.ictRetryInterval = 0;
    EXPECT_TRUE(stack->setConfig(info));
    EXPECT_EQ(cfg->ictRetryInterval, 0);  // no cap
    // Without the extension the ports go back to 0; the 6000 and 6001 of the earlier call are not
    // kept.
    info.extConfig = nullptr;
    EXPECT_TRUE(stack->setConfig(info));
    EXPECT_EQ(cfg->portMin, 0);
    EXPECT_EQ(cfg->portMax, 0);

    // An over-long text is refused, not silently left out.
    std::string longUri = "sip:" + std::string(60, 'a') + "@127.0.0.1";
    {
        LogCapture log;
        info.localUri = longUri.c_str();
        EXPECT_FALSE(stack->setConfig(info));
        EXPECT_TRUE(log.contains("localUri is longer than 63 characters"));
    }
    std::string longUa(128, 'u');
    // The valid URI is restored first, so that only the user agent text can cause the next
    // refusal. The same is done in reverse before the IPv6 case.
    info.localUri = "sip:2001@127.0.0.1";
    info.userAgent = longUa.c_str();
    EXPECT_FALSE(stack->setConfig(info));
    info.userAgent = nullptr;
    info.localUri = "sip:2001@[fe80::1]";
    EXPECT_FALSE(stack->setConfig(info));  // IPv6 URI with ipv6Enable 0

    TestOut out;
    TestCall* call = new TestCall;
    EXPECT_FALSE(stack->attachHandler(6, &out));
    EXPECT_TRUE(stack->attachHandler(3, &out));
    EXPECT_FALSE(stack->attachHandler(3, call));
    Tarsk::Component::IUnknown* got = nullptr;
    // Detaching from an empty slot fails and leaves the output pointer null, while a successful
    // detach gives back the very handler that was attached.
    EXPECT_FALSE(stack->detachHandler(0, &got));
    EXPECT_EQ(got, nullptr);
    EXPECT_TRUE(stack->detachHandler(3, &got));
    EXPECT_EQ(got, &out);

    EXPECT_FALSE(stack->setLogLevel(ISipStack::LogDebug));
    // Read directly after the failed call, as this is the error of the last operation.
    EXPECT_EQ(Tarsk::Infra::getLastError(), 0x10030010u);
    EXPECT_TRUE(stack->stop());
    call->destroy();
    stack->release();
    Tarsk::Component::CComponentHelper::release(factory);
}

TEST_F(AdapterTest, StackRefusesBadStarts) {
    SipStackInteral* s = sipstack_create();
    ASSERT_NE(s, nullptr);
    SipStackConfig c = testConfig();
    {
        LogCapture log;
        // The empty URI goes into a copy, so c stays valid for the start test below.
        SipStackConfig empty = c;
        empty.localUri[0] = '\0';
        EXPECT_EQ(sipstack_setConfigEx(s, &empty), -2);
        EXPECT_TRUE(log.contains("fromURI is empty!!"));
    }
    c.transportType = 2;
    ASSERT_EQ(sipstack_setConfigEx(s, &c), 0);
    // The setter accepts transport type 2, and it is refused only here. A failed start leaves no
    // transaction manager behind, and the stack can still be released.
    EXPECT_EQ(sipstack_start(s), -2);
    EXPECT_EQ(sipstack_getTransactionMgr(s), nullptr);
    EXPECT_EQ(sipstack_stop(s), -2);
    void* out = nullptr;
    EXPECT_EQ(sipstack_detachHandler(s, 7, &out), -2);
    EXPECT_EQ(sipStack_release(s), 0);
}

TEST_F(AdapterTest, InDialogRequestsNeedTheDialogTags) {
    SipStackConfig cfg = testConfig();
    TestCall call;
    auto* flat = static_cast<SipSessionInternal*>(call.flatHandler());
    sipCallHandler_setConfig(flat, &cfg);
    SipPdu* invite = flatPdu(kInvite);
    // The transaction id is set by hand because no transaction layer delivers this INVITE.
    sipPdu_setTid(invite, 1);
    ASSERT_EQ(sipCallHandler_handle(flat, invite, nullptr, 0), 0);
    // Handling the INVITE creates the call and writes its dialog id into the PDU, so it has to be
    // read before the PDU is released.
    int did = sipPdu_getDid(invite);
    ASSERT_GT(did, 0);
    sipRequestPdu_release(invite);
    // This side's own in-dialog request shows the local tag.
    SipPdu* own = sipCallHandler_buildReqPduInCall(flat, "INFO", did, 0);
    ASSERT_NE(own, nullptr);
    const char* tag = nullptr;
    ASSERT_EQ(sip_msgGetFromTag(own->msg, &tag), 0);
    // Copied into a string because tag points into the message, which goes away with the release
    // on the next line.
    std::string localTag = tag;
    sipRequestPdu_release(own);

    // Sends one INFO in the dialog of kInvite and returns the handler's result. That result is 0
    // for refused requests too, so the recorded calls, cleared just before, tell whether the user
    // was reached.
    auto info = [&](const std::string& fromTag, const std::string& toTag, int cseq) {
        std::string text =
            "INFO sip:2001@127.0.0.1 SIP/2.0\n"
            "Via: SIP/2.0/UDP 127.0.0.2:5070;branch=z9hG4bK-i" +
            std::to_string(cseq) +
            "\n"
            "From: <sip:1001@127.0.0.2>;tag=" +
            fromTag +
            "\n"
            "To: <sip:2001@127.0.0.1>;tag=" +
            toTag +
            "\n"
            "Call-ID: call-1@127.0.0.2\n"
            "CSeq: " +
            std::to_string(cseq) + " INFO\nContent-Length: 0\n\n";
        SipPdu* pdu = flatPdu(text);
        call.calls.clear();
        int ret = sipCallHandler_handle2(flat, pdu, nullptr);
        sipRequestPdu_release(pdu);
        return ret;
    };
    // Wrong remote tag, wrong local tag: answered (481) without reaching the user.
    EXPECT_EQ(info("zz", localTag, 2), 0);
    EXPECT_TRUE(call.calls.empty());
    EXPECT_EQ(info("a1", "other", 3), 0);
    EXPECT_TRUE(call.calls.empty());
    EXPECT_EQ(info("a1", localTag, 4), 0);
    EXPECT_EQ(call.calls, (std::vector<std::string>{"onInfo"}));
    // Out of order CSeq: refused.
    EXPECT_EQ(info("a1", localTag, 4), 0);
    EXPECT_TRUE(call.calls.empty());
    // Another Call-ID belongs to no call: left to the out-of-dialog handler.
    SipPdu* other = flatPdu(kRegister);
    EXPECT_EQ(sipCallHandler_handle2(flat, other, nullptr), -2);
    sipRequestPdu_release(other);

    // Without a transaction manager sends are refused with an error.
    SipPdu* bye = sipCallHandler_buildReqPduInCall(flat, "BYE", did, 0);
    ASSERT_NE(bye, nullptr);
    // Building the BYE does not end the call; the session is still counted.
    EXPECT_EQ(sipCallHandler_sessionCount(flat), 1);
    EXPECT_EQ(sipCallHandler_sendSipRequest(flat, bye), -4);
    TestOut out;
    auto* outFlat = static_cast<SipOutCallInternal*>(out.flatHandler());
    sipOutCallHandler_setConfig(outFlat, &cfg);
    SipPdu* msg =
        sipOutCallHandler_buildSipOutcallMsgReqPdu(outFlat, "MESSAGE", "sip:1@127.0.0.1", nullptr, nullptr);
    EXPECT_EQ(sipOutCallHandler_sendSipOutcallMsg(outFlat, msg, nullptr), -4);
    TestPas pas;
    SipPdu* rsp = flatPdu(asResponse("SIP/2.0 200 OK", "1 REGISTER"));
    EXPECT_EQ(
        sipPasRegisterHandle_sendRegisterRsp(static_cast<SipPasRegisterInternal*>(pas.flatHandler()), rsp),
        -4);
}

namespace {

// Queues a received message for the stack as the transaction manager would.
void queueEvent(SipStackInteral* s, const std::string& text, uint32_t tuEvtType = 0, uint32_t trType = 2) {
    ParseResult r = parse(crlf(text));
    ASSERT_EQ(r.ret, 0);
    // Allocated with the library's own allocator because the event is handed over to the stack and
    // not freed here. The fields not set below are zero.
    SipTuEvent* e = static_cast<SipTuEvent*>(sip_callocTagged(sizeof(SipTuEvent), "AdapterTest", "queue", 0));
    // The fixed transaction id 9 reappears in the log text that DispatchPassesAndRouting looks
    // for.
    e->tuEvtType = tuEvtType;
    e->tid = 9;
    // The parse result gives up its hold on the message when this function returns, but the event
    // is handled later, in sip_stackExecute(). The callback therefore has to take a reference of
    // its own.
    e->msg = r.msg.get();
    e->trType = trType;
    ASSERT_EQ(sipstack_tuMsgCallBack(e, s), 0);
}

// The To line has no tag and the Call-ID belongs to no call, so the request ends up with the
// out-of-dialog handler and not with the call handler.
const std::string kNotify =
    "NOTIFY sip:2001@127.0.0.1 SIP/2.0\n"
    "Via: SIP/2.0/UDP 127.0.0.2:5070;branch=z9hG4bK-n1\n"
    "From: <sip:1001@127.0.0.2>;tag=n1\n"
    "To: <sip:2001@127.0.0.1>\n"
    "Call-ID: notify-1@127.0.0.2\n"
    "CSeq: 1 NOTIFY\n"
    "Event: dialog\n"
    "Content-Length: 0\n\n";

}  // namespace

TEST_F(AdapterTest, DispatchPassesAndRouting) {
    SipStackInteral* s = sipstack_create();
    ASSERT_NE(s, nullptr);
    SipStackConfig cfg = testConfig();
    ASSERT_EQ(sipstack_setConfigEx(s, &cfg), 0);
    TestCall call;
    TestOut out;
    TestAct act;
    ASSERT_EQ(sipstack_attachHandler(s, 0, call.flatHandler()), 0);
    ASSERT_EQ(sipstack_attachHandler(s, 3, out.flatHandler()), 0);
    ASSERT_EQ(sipstack_attachHandler(s, 1, act.flatHandler()), 0);
    // A second call handler leaves the first in place.
    TestCall second;
    EXPECT_EQ(sipstack_attachHandler(s, 0, second.flatHandler()), 0);

    // 20 queued events: 17 in one pass, then 3, then the time to the next timer.
    for (int i = 0; i < 20; ++i) queueEvent(s, kNotify);
    EXPECT_EQ(sip_stackExecute(s), 0);
    // 17 events times two operations give 34 entries; the 3 left for the next pass bring the total
    // to 40. A pass that handled events returns 0, and 500 comes only once the queue was empty at
    // the start.
    EXPECT_EQ(out.calls.size(), 34u);  // each request reaches both request operations
    EXPECT_EQ(sip_stackExecute(s), 0);
    EXPECT_EQ(out.calls.size(), 40u);
    EXPECT_EQ(sip_stackExecute(s), 500);
    EXPECT_TRUE(second.calls.empty());

    // A REGISTER response of a client non-INVITE transaction reaches the
    // client registration; in another transaction kind it is not handled.
    queueEvent(s, asResponse("SIP/2.0 200 OK", "1 REGISTER"), 0, 3);
    sip_stackExecute(s);
    EXPECT_EQ(act.calls, (std::vector<std::string>{"onRegisterRsp"}));
    {
        LogCapture log;
        // The same response as before, with transaction type 1 in place of 3. The type decides the
        // routing, so it ends in a log entry and the registration handler still has one call.
        queueEvent(s, asResponse("SIP/2.0 200 OK", "1 REGISTER"), 0, 1);
        sip_stackExecute(s);
        EXPECT_EQ(act.calls.size(), 1u);
        EXPECT_TRUE(log.contains("this msg is not dealed by stack : 9"));
    }
    void* held = nullptr;
    // The handlers are local objects, so they are taken out before the stack is released. Slot 3
    // comes last in the list, which is why held ends up as the handler of out.
    for (int id : {0, 1, 3}) EXPECT_EQ(sipstack_detachHandler(s, id, &held), 0);
    EXPECT_EQ(held, out.flatHandler());
    EXPECT_EQ(sipStack_release(s), 0);
}

TEST_F(AdapterTest, OlderConfigurationSetter) {
    SipStackInteral* s = sipstack_create();
    SipStackBasicConfig basic;
    memset(&basic, 0, sizeof(basic));
    strcpy(basic.localUri, "sip:2001@127.0.0.1");
    basic.ipv6Enable = 1;
    basic.localPort = 5070;
    ASSERT_EQ(sipstack_setConfig(s, &basic), 0);
    const SipStackConfig* c = sipstack_getConfig(s);
    EXPECT_STREQ(c->localUri, "sip:2001@127.0.0.1");
    EXPECT_STREQ(c->listenIp, "::0");
    EXPECT_STREQ(c->userAgent, "UA(V)");
    EXPECT_EQ(c->localPort, 5070);
    EXPECT_EQ(c->udpBufferLen, 0u);
    EXPECT_EQ(sipStack_release(s), 0);
}
