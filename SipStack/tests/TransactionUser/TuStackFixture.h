// A started stack object over the fake transport: messages are injected as
// if received from the network, and what the stack sends is recorded. The
// stack runs its own threads, so every wait is a bounded poll.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TrTestSupport.h"
#include "TransactionUser/SipStack.h"
#include "kbtest/Wait.h"

namespace tutest {

using kbtest::WaitUntil;

// One message the stack sent, printed and parsed again for inspection.
struct Wire {
    // The printed form as the fake transport recorded it. msg is this text parsed again, so checks
    // see what would have gone over the network and not the object the stack built.
    std::string text;
    // Null in the Wire that sent() returns for an index past the end, so check waitSent() before
    // using the accessors.
    std::shared_ptr<SipMsg> msg;
    NetworkCfg remote;
    std::string hdr(const char* name, int index = 0) const { return siptest::hdr(msg.get(), name, index); }
    int status() const { return sip_msgGetStatus(msg.get()); }
    std::string method() const {
        // Starts null and is tested before use, because a std::string can't be built from a null
        // pointer; no method reads as an empty string.
        const char* m = nullptr;
        sip_msgGetMethodStr(msg.get(), &m);
        return m ? m : "";
    }
    bool request() const { return sip_msgGetType(msg.get()) == SIP_MSG_REQUEST; }
    std::string reqUri() const {
        char buf[256] = "";
        sip_msgGetRequestUri(msg.get(), buf, sizeof(buf));
        return buf;
    }
    std::string toTag() const {
        // A failed lookup and a null tag both give an empty string, so a test can compare with ""
        // to say that there is no tag.
        const char* t = nullptr;
        return sip_msgGetToTag(msg.get(), &t) == SIP_OK && t ? t : "";
    }
    std::string fromTag() const {
        const char* t = nullptr;
        return sip_msgGetFromTag(msg.get(), &t) == SIP_OK && t ? t : "";
    }
    uint32_t cseq() const {
        uint32_t n = 0;
        sip_msgGetCSeqNum(msg.get(), &n);
        return n;
    }
};

// SetUp() creates the stack but doesn't start it: a test calls start() with a configuration,
// injects messages with fromNet() and reads the answers with waitSent() and sent().
class TuStack : public ::testing::Test {
protected:
    void SetUp() override {
        siptest::initModule();
        // The fake transport is in place before the stack is created, so the stack doesn't meet
        // the real one.
        trtest::current() = &m_net;
        sip_tportSetOps(&trtest::fakeOps());
        m_stack = sipstack_create();
        ASSERT_NE(m_stack, nullptr);
    }
    void TearDown() override {
        // TearDown() also runs when the assertion in SetUp() failed, and then there is no stack to
        // release.
        if (m_stack) {
            void* out = nullptr;
            // Handlers 0 to 5 are detached before the release; out only receives the call's result
            // and isn't read.
            for (int id = 0; id <= 5; ++id) sipstack_detachHandler(m_stack, id, &out);
            sipStack_release(m_stack);
        }
        // Only after the release, since the stack's threads may use the transport until then. The
        // global pointer is cleared last, before m_net is destroyed with the fixture.
        sip_tportSetOps(nullptr);
        m_net.clear();
        trtest::current() = nullptr;
    }
    // A configuration for user (also the user id) at 127.0.0.1:port over UDP.
    static SipStackConfig config(const char* user, int port) {
        SipStackConfig c;
        // Fields not set below stay zero, and their strings empty.
        memset(&c, 0, sizeof(c));
        snprintf(c.userName, sizeof(c.userName), "%s", user);
        snprintf(c.userID, sizeof(c.userID), "%s", user);
        snprintf(c.password, sizeof(c.password), "secret");
        snprintf(c.localUri, sizeof(c.localUri), "sip:%s@127.0.0.1:%d", user, port);
        snprintf(c.contactUri, sizeof(c.contactUri), "sip:%s@127.0.0.1:%d", user, port);
        snprintf(c.listenIp, sizeof(c.listenIp), "127.0.0.1");
        snprintf(c.userAgent, sizeof(c.userAgent), "UA-test");
        snprintf(c.realm, sizeof(c.realm), "VDP");
        c.localPort = port;
        c.registerExpires = 60;
        return c;
    }
    // Must come before fromNet(), which stamps m_local on each message. A failed assertion leaves
    // only this method, not the test that called it.
    void start(const SipStackConfig& c) {
        ASSERT_EQ(sipstack_setConfigEx(m_stack, &c), 0);
        ASSERT_EQ(sipstack_start(m_stack), 0);
        m_local = trtest::addr("127.0.0.1", static_cast<uint32_t>(c.localPort));
    }
    // Hands the stack a message as if it came from ip:port over UDP.
    void fromNet(SipMsg* m, const char* ip = "127.0.0.9", uint32_t port = 5080) {
        NetworkCfg peer = trtest::addr(ip, port);
        sip_msgSetFromIpInfo(m, &peer);
        TportMsg tm{};
        tm.msg = m;
        tm.tportKey = 7;
        tm.localAddr = m_local;
        tm.remoteAddr = peer;
        // Runs the stack's receive callback on the calling thread.
        m_net.onReceive(&tm, m_net.user);
    }
    void fromNet(const std::string& readable, const char* ip = "127.0.0.9", uint32_t port = 5080) {
        SipMsg* m = trtest::parseMsg(readable);
        fromNet(m, ip, port);
        // Drops the reference from parsing; the stack keeps the message longer only through a
        // reference of its own.
        sip_msgDecRef(m);
    }
    size_t sentCount() { return m_net.size(); }
    // Waits until at least n messages were sent.
    bool waitSent(size_t n, int ms = 5000) {
        return WaitUntil([&] { return m_net.size() >= n; }, ms);
    }
    Wire sent(size_t i) {
        Wire w;
        // The stack's threads append to this list while the test reads it.
        std::lock_guard<std::mutex> l(m_net.lock);
        if (i >= m_net.sent.size()) return w;
        w.text = m_net.sent[i].text;
        w.remote = m_net.sent[i].remote;
        siptest::ParseResult r = siptest::parse(w.text);
        // Ownership moves from the parse result to a shared pointer with the matching deleter, so
        // that a Wire can be copied.
        w.msg = std::shared_ptr<SipMsg>(r.msg.release(), siptest::MsgDeleter());
        return w;
    }
    // The sent messages that match, in order.
    std::vector<Wire> sentWhere(const std::function<bool(const Wire&)>& pred) {
        std::vector<Wire> out;
        // The size is read again in each round, so messages sent during the scan are looked at
        // too.
        for (size_t i = 0; i < m_net.size(); ++i) {
            Wire w = sent(i);
            if (pred(w)) out.push_back(std::move(w));
        }
        return out;
    }
    std::vector<Wire> requests(const std::string& method) {
        return sentWhere([&](const Wire& w) { return w.request() && w.method() == method; });
    }
    std::vector<Wire> responses(int status) {
        return sentWhere([&](const Wire& w) { return !w.request() && w.status() == status; });
    }

    trtest::FakeTransport m_net;
    SipStackInteral* m_stack = nullptr;
    NetworkCfg m_local{};
};

}  // namespace tutest
