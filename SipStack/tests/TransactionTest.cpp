// Transactions and the transaction manager over a fake transport and a fake
// clock: timer schedules, matching, CANCEL handling, limits and the mended
// faults.
#include <thread>
#include <set>

#include "TrTestSupport.h"
#include "kbtest/Wait.h"

using namespace trtest;

namespace {

const char* kInvite =
    "INVITE sip:bob@127.0.0.2:5070 SIP/2.0\n"
    "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK-inv1\n"
    "Max-Forwards: 70\n"
    "From: <sip:alice@127.0.0.1>;tag=f1\n"
    "To: <sip:bob@127.0.0.2>\n"
    "Call-ID: call1@127.0.0.1\n"
    "CSeq: 1 INVITE\n"
    "Contact: <sip:alice@127.0.0.1:5060>\n"
    "Content-Length: 0\n\n";

std::string request(const std::string& method, const std::string& branch, int cseq = 1,
                    const std::string& viaHost = "127.0.0.9:5080", const std::string& extra = "") {
    return method + " sip:alice@127.0.0.1:5060 SIP/2.0\n" + "Via: SIP/2.0/UDP " + viaHost +
           ";branch=" + branch + "\n" + "Max-Forwards: 70\n" + "From: <sip:bob@127.0.0.9>;tag=b1\n" +
           "To: <sip:alice@127.0.0.1>\n" + "Call-ID: in-" + branch + "@127.0.0.9\n" +
           "CSeq: " + std::to_string(cseq) + " " + method + "\n" + "Contact: <sip:bob@127.0.0.9:5080>\n" +
           extra + "Content-Length: 0\n\n";
}

std::string response(int status, const std::string& reason, const std::string& method,
                     const std::string& branch, const std::string& toTag = "t9",
                     const std::string& via = "127.0.0.1:5060", int cseq = 1) {
    return "SIP/2.0 " + std::to_string(status) + " " + reason + "\n" + "Via: SIP/2.0/UDP " + via +
           ";branch=" + branch + "\n" + "From: <sip:alice@127.0.0.1>;tag=f1\n" + "To: <sip:bob@127.0.0.2>" +
           (toTag.empty() ? "" : ";tag=" + toTag) + "\n" + "Call-ID: call1@127.0.0.1\n" +
           "CSeq: " + std::to_string(cseq) + " " + method + "\n" + "Content-Length: 0\n\n";
}

std::string outRequest(const std::string& method, const std::string& branch, int cseq = 1,
                       const std::string& extra = "") {
    return method + " sip:bob@127.0.0.2:5070 SIP/2.0\n" + "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=" + branch +
           "\n" + "Max-Forwards: 70\n" + "From: <sip:alice@127.0.0.1>;tag=f1\n" +
           "To: <sip:bob@127.0.0.2>\n" + "Call-ID: call1@127.0.0.1\n" + "CSeq: " + std::to_string(cseq) +
           " " + method + "\n" + "Contact: <sip:alice@127.0.0.1:5060>\n" + extra + "Content-Length: 0\n\n";
}

class TrFixture : public ::testing::Test {
protected:
    void SetUp() override {
        siptest::initModule();
        current() = &net;
        sip_tportSetOps(&fakeOps());
        mgr = sip_createTransactionMgr();
        ASSERT_NE(mgr, nullptr);
        sip_transactionMgrSetClock(mgr, fakeNow, &net);
        tu.clock = &net;
        local = addr("127.0.0.1", 5060);
        TportCfg cfg{};
        ASSERT_EQ(sip_transactionMgrAddTu(mgr, &local, &cfg, nullptr, tuCallback, "TestUA/1.0", &tu), 0);
    }
    void TearDown() override {
        sip_transactionMgrRemoveTu(mgr, &local);
        sip_transactionMgrDestroy(mgr);
        sip_tportSetOps(nullptr);
        net.clear();
        tu.clear();
        current() = nullptr;
    }
    void options(uint32_t flags, uint32_t timerC, uint32_t regRetran, uint32_t maxRetran, uint16_t ictRetry,
                 uint16_t keyType) {
        sip_transactionMgrSetOptions(mgr, flags, timerC, regRetran, maxRetran, ictRetry, keyType);
    }
    // Queues a TU message and runs it.
    int fromTu(const std::string& text, uint32_t noCompleted = 0) {
        SipMsg* m = parseMsg(text);
        int ret = sip_transactionMgrSendMsg3(mgr, m, &local, noCompleted);
        sip_msgDecRef(m);
        sip_transactionMgrExecute(mgr);
        return ret;
    }
    int fromTuMsg(SipMsg* m) {
        int ret = sip_transactionMgrSendMsg3(mgr, m, &local, 0);
        sip_transactionMgrExecute(mgr);
        return ret;
    }
    void fromNet(const std::string& text, bool run = true) {
        SipMsg* m = parseMsg(text);
        TportMsg tm{};
        tm.msg = m;
        tm.tportKey = 7;
        tm.localAddr = local;
        tm.remoteAddr = addr("127.0.0.9", 5080);
        sip_transactionMgrIncomingMsg(&tm, mgr);
        sip_msgDecRef(m);
        if (run) sip_transactionMgrExecute(mgr);
    }
    // Moves the fake clock forward one millisecond at a time.
    void advance(uint64_t ms) {
        for (uint64_t i = 0; i < ms; ++i) {
            net.now++;
            sip_transactionMgrExecute(mgr);
        }
    }
    std::vector<uint64_t> sendTimes(const std::string& method, bool request) {
        std::vector<uint64_t> out;
        for (auto& s : net.byMethod(method, request)) out.push_back(s.at);
        return out;
    }
    static void expectSchedule(const std::vector<uint64_t>& got, const std::vector<uint64_t>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_GE(got[i], want[i]) << i;
            EXPECT_LE(got[i], want[i] + 15) << i;  // one clock step of lag per firing
        }
    }

    FakeTransport net;
    Tu tu;
    SipTransactionMgr* mgr = nullptr;
    NetworkCfg local;
};

// ---------------------------------------------------------------------------
// Client timer schedules (RFC 3261 17.1.1.2 and 17.1.2.2)

struct ClientSchedule {
    const char* name;
    std::string method;
    uint16_t ictRetry;
    uint32_t maxRetran;
    uint32_t regRetranOff;
    std::vector<uint64_t> sends;
    uint64_t timeoutAt;
};

TEST_F(TrFixture, ClientTimerSchedules) {
    const std::vector<ClientSchedule> cases = {
        {"INVITE timers A and B",
         "INVITE",
         0,
         0,
         0,
         {0, 500, 1500, 3500, 7500, 11500, 15500, 19500, 23500, 27500, 31500},
         32000},
        {"INVITE with retry cap 1000",
         "INVITE",
         1000,
         0,
         0,
         {0, 500, 1500, 2500, 3500, 4500, 5500, 6500, 7500, 8500, 9500},
         32000},
        {"OPTIONS timers E and F",
         "OPTIONS",
         0,
         0,
         0,
         {0, 500, 1500, 3500, 7500, 11500, 15500, 19500, 23500, 27500, 31500},
         32000},
        {"OPTIONS with maxRetranTime 10", "OPTIONS", 0, 10, 0, {0, 500, 1500, 3500, 7500}, 10000},
        {"REGISTER without retransmission", "REGISTER", 0, 0, 1, {0}, 32000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net.clear();
        tu.clear();
        options(0, 0, c.regRetranOff, c.maxRetran, c.ictRetry, 0);
        ASSERT_EQ(
            fromTu(outRequest(c.method, std::string("z9hG4bK-s") + c.name[0] + std::to_string(net.now))), 0);
        uint64_t start = net.now;
        advance(c.timeoutAt - 10);
        std::vector<uint64_t> rel;
        for (uint64_t t : sendTimes(c.method, true)) rel.push_back(t - start);
        if (c.ictRetry) rel.resize(c.sends.size());  // then every second until timer B
        expectSchedule(rel, c.sends);
        EXPECT_EQ(tu.count(SIP_TUEVT_TIMEOUT), 0);
        advance(30);
        ASSERT_EQ(tu.count(SIP_TUEVT_TIMEOUT), 1);
        EXPECT_EQ(tu.events.back().method, c.method);
        EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
    }
}

// ---------------------------------------------------------------------------
// INVITE client: final responses, ACK, absorption, timer C

TEST_F(TrFixture, IctAcksEveryNonSuccessFinalAndEndsAfterD) {
    for (int status : {302, 486, 603}) {
        SCOPED_TRACE(status);
        net.clear();
        tu.clear();
        std::string branch = "z9hG4bK-ack" + std::to_string(status);
        ASSERT_EQ(
            fromTu(outRequest("INVITE", branch, 1, "Route: <sip:127.0.0.3;lr>\nRoute: <sip:127.0.0.4;lr>\n")),
            0);
        fromNet(response(180, "Ringing", "INVITE", branch));
        fromNet(response(status, "Final", "INVITE", branch));
        fromNet(response(status, "Final", "INVITE", branch));  // retransmission
        auto acks = net.byMethod("ACK", true);
        ASSERT_EQ(acks.size(), 2u);
        SipMsg* ack = acks[0].msg;
        const char* tag = nullptr;
        ASSERT_EQ(sip_msgGetToTag(ack, &tag), 0);
        EXPECT_STREQ(tag, "t9");
        const char* b = nullptr;
        sip_msgGetViaBranch(ack, 0, &b);
        EXPECT_EQ(std::string(b), branch);
        uint32_t cseq = 0;
        sip_msgGetCSeqNum(ack, &cseq);
        EXPECT_EQ(cseq, 1u);
        // Route set kept in order (RFC 3261 17.1.1.3).
        EXPECT_EQ(siptest::hdr(ack, "Route", 0), "<sip:127.0.0.3;lr>");
        EXPECT_EQ(siptest::hdr(ack, "Route", 1), "<sip:127.0.0.4;lr>");
        int finals = 0;
        for (auto& e : tu.events) finals += e.status == status;
        EXPECT_EQ(finals, 1);  // the retransmission is absorbed
        EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 1u);
        advance(32010);
        EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
        EXPECT_EQ(tu.count(SIP_TUEVT_TIMEOUT), 0);
    }
}

TEST_F(TrFixture, IctEndsOnSuccessAndLaterSuccessGoesToTuWithoutTransaction) {
    ASSERT_EQ(fromTu(kInvite), 0);
    fromNet(response(200, "OK", "INVITE", "z9hG4bK-inv1"));
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
    EXPECT_TRUE(net.byMethod("ACK", true).empty());  // the TU acknowledges a 2xx
    fromNet(response(200, "OK", "INVITE", "z9hG4bK-inv1"));
    ASSERT_EQ(tu.events.size(), 2u);
    EXPECT_EQ(tu.events[1].tid, static_cast<uint32_t>(-1));
    EXPECT_EQ(tu.events[1].trType, 1u);
}

TEST_F(TrFixture, IctTimerCGivesNoAnswerThenTimeout) {
    options(0, 3, 0, 0, 0, 0);  // timer C 3 s
    ASSERT_EQ(fromTu(kInvite), 0);
    fromNet(response(180, "Ringing", "INVITE", "z9hG4bK-inv1"));
    advance(2990);
    EXPECT_EQ(tu.count(SIP_TUEVT_NOANSWER), 0);
    advance(20);
    EXPECT_EQ(tu.count(SIP_TUEVT_NOANSWER), 1);
    EXPECT_EQ(tu.count(SIP_TUEVT_TIMEOUT), 1);
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
}

// ---------------------------------------------------------------------------
// INVITE server (RFC 3261 17.2.1)

TEST_F(TrFixture, IstTryingRetransmissionsTimerGAckAndTimerI) {
    std::string inv = request("INVITE", "z9hG4bK-ist");
    fromNet(inv);
    ASSERT_EQ(tu.events.size(), 1u);
    EXPECT_EQ(tu.events[0].trType, 0u);
    auto trying = net.byMethod("INVITE", false);
    ASSERT_EQ(trying.size(), 1u);
    EXPECT_EQ(trying[0].status, 100);
    EXPECT_EQ(siptest::hdr(trying[0].msg, "User-Agent"), "TestUA/1.0");
    // Answered to the source the Via names after received/rport.
    EXPECT_STREQ(trying[0].remote.ip, "127.0.0.9");
    EXPECT_EQ(trying[0].remote.port, 5080u);
    fromNet(inv);  // retransmission: no stored answer yet, nothing sent, not reported
    EXPECT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(tu.events.size(), 1u);

    SipMsg* req = tu.events[0].msg;
    SipMsg* ringing = sip_msgCreate();
    ASSERT_EQ(sip_msgCreateResponse(180, req, ringing), 0);
    sip_msgSetToTag(ringing, "");  // a 180 without To tag
    fromTuMsg(ringing);
    SipMsg* busy = sip_msgCreate();
    ASSERT_EQ(sip_msgCreateResponse(486, req, busy), 0);
    uint64_t t0 = net.now;
    fromTuMsg(busy);
    fromNet(inv);  // the final answer replaced the provisional one
    auto rsps = net.byMethod("INVITE", false);
    ASSERT_EQ(rsps.size(), 4u);
    EXPECT_EQ(rsps[1].status, 180);
    EXPECT_EQ(rsps[2].status, 486);
    EXPECT_EQ(rsps[3].status, 486);
    net.clear();
    advance(7600);
    std::vector<uint64_t> rel;
    for (uint64_t t : sendTimes("INVITE", false)) rel.push_back(t - t0);
    expectSchedule(rel, {500, 1500, 3500, 7500});
    const char* toTag = nullptr;
    sip_msgGetToTag(busy, &toTag);
    std::string ack = request("ACK", "z9hG4bK-ist");
    SipMsg* ackMsg = parseMsg(ack);
    sip_msgSetToTag(ackMsg, toTag);
    TportMsg tm{ackMsg, 7, local, addr("127.0.0.9", 5080)};
    sip_transactionMgrIncomingMsg(&tm, mgr);
    sip_msgDecRef(ackMsg);
    sip_transactionMgrExecute(mgr);
    EXPECT_EQ(tu.events.size(), 1u);  // the ACK of a non-2xx stays in the transaction
    net.clear();
    advance(4990);
    EXPECT_TRUE(net.sent.empty());  // G stops once confirmed
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 1u);
    advance(20);
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
    sip_msgDecRef(ringing);
    sip_msgDecRef(busy);
}

TEST_F(TrFixture, IstWithoutAckEndsAfterTimerHAndSuccessEndsAtOnce) {
    fromNet(request("INVITE", "z9hG4bK-h"));
    SipMsg* busy = sip_msgCreate();
    ASSERT_EQ(sip_msgCreateResponse(486, tu.events[0].msg, busy), 0);
    fromTuMsg(busy);
    advance(31990);
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 1u);
    advance(20);
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
    EXPECT_EQ(tu.count(SIP_TUEVT_TIMEOUT), 0);

    fromNet(request("INVITE", "z9hG4bK-ok"));
    SipMsg* ok = sip_msgCreate();
    ASSERT_EQ(sip_msgCreateResponse(200, tu.events.back().msg, ok), 0);
    fromTuMsg(ok);
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
    sip_msgDecRef(busy);
    sip_msgDecRef(ok);
}

// ---------------------------------------------------------------------------
// Non-INVITE server (RFC 3261 17.2.2)

TEST_F(TrFixture, NistTimerJFromTryingAndFromProceeding) {
    struct Case {
        bool provisionalFirst;
        uint64_t lifetime;
    };
    for (Case c : {Case{false, 16000}, Case{true, 5000}}) {
        SCOPED_TRACE(c.lifetime);
        net.clear();
        tu.clear();
        std::string opt = request("OPTIONS", "z9hG4bK-nist" + std::to_string(c.lifetime));
        fromNet(opt);
        ASSERT_EQ(tu.events.size(), 1u);
        SipMsg* req = tu.events[0].msg;
        if (c.provisionalFirst) {
            SipMsg* trying = sip_msgCreate();
            sip_msgCreateResponse(100, req, trying);
            fromTuMsg(trying);
            sip_msgDecRef(trying);
        }
        SipMsg* ok = sip_msgCreate();
        sip_msgCreateResponse(200, req, ok);
        fromTuMsg(ok);
        sip_msgDecRef(ok);
        fromNet(opt);  // retransmission answered from the transaction
        auto oks = net.byMethod("OPTIONS", false);
        ASSERT_GE(oks.size(), 2u);
        EXPECT_EQ(oks.back().status, 200);
        EXPECT_EQ(tu.events.size(), 1u);
        advance(c.lifetime - 10);
        EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 1u);
        advance(20);
        EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
    }
}

// A completed server non-INVITE transaction keeps only the printed answer:
// retransmissions get the same bytes, and the parsed request is let go
// (also with the Via host in the transaction key, which it then keeps). An
// answer too long for the shared store of kept answers has a block of its own.
TEST_F(TrFixture, CompletedNistResendsTheSameBytesWithoutItsParsedMessages) {
    for (uint16_t keyType : {0, 1}) {
        for (size_t nonceLength : {16, 3000}) {
            SCOPED_TRACE(std::to_string(keyType) + " " + std::to_string(nonceLength));
            options(0, 0, 0, 0, 0, keyType);
            net.clear();
            std::string branch = "z9hG4bK-kept" + std::to_string(keyType) + "-" + std::to_string(nonceLength);
            std::string reg = request("REGISTER", branch, 1, "127.0.0.9:5080",
                                      "Expires: 60\nAuthorization: Digest username=\"u1\", realm=\"VDP\"\n");
            fromNet(reg);
            ASSERT_EQ(tu.events.size(), 1u);
            const int tid = static_cast<int>(tu.events[0].tid);
            SipMsg* rsp = sip_msgCreate();
            ASSERT_EQ(sip_msgCreateResponse(401, tu.events[0].msg, rsp), 0);
            std::string challenge = "Digest realm=\"VDP\", nonce=\"" + std::string(nonceLength, 'a') + "\"";
            ASSERT_EQ(sip_msgSetHdr(rsp, "WWW-Authenticate", challenge.c_str()), 0);
            tu.clear();
            EXPECT_EQ(fromTuMsg(rsp), 0);
            sip_msgDecRef(rsp);
            SipMsg* kept = sip_transactionMgrGetRequest(mgr, tid);
            EXPECT_EQ(kept, nullptr);
            if (kept) sip_msgDecRef(kept);
            for (int i = 0; i < 2; ++i) fromNet(reg);
            auto answers = net.byMethod("REGISTER", false);
            ASSERT_EQ(answers.size(), 3u);
            EXPECT_EQ(answers[1].text, answers[0].text);
            EXPECT_EQ(answers[2].text, answers[0].text);
            EXPECT_NE(answers[2].text.find(challenge), std::string::npos);
            EXPECT_EQ(answers[2].status, 401);
            EXPECT_TRUE(tu.events.empty());
            advance(17000);
            EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
        }
    }
}

// Kept answers share their store: the answers of transactions that ended
// before (and freed their part of it) leave those still waiting intact.
TEST_F(TrFixture, KeptAnswersOutliveTheTransactionsKeptBeforeThem) {
    auto answerGroup = [&](const std::string& name, int count) {
        std::vector<std::string> regs;
        for (int i = 0; i < count; ++i) {
            regs.push_back(request("REGISTER", "z9hG4bK-" + name + std::to_string(i), 1, "127.0.0.9:5080"));
            tu.clear();
            fromNet(regs.back());
            EXPECT_EQ(fromTu(response(200, "OK", "REGISTER", "z9hG4bK-" + name + std::to_string(i),
                                      "t" + name + std::to_string(i), "127.0.0.9:5080")),
                      0);
        }
        return regs;
    };
    answerGroup("early", 40);
    advance(8000);
    std::vector<std::string> late = answerGroup("late", 40);
    advance(9500);  // the early ones end, the late ones wait on
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 40u);
    tu.clear();
    net.clear();
    for (const std::string& reg : late) fromNet(reg);
    auto answers = net.byMethod("REGISTER", false);
    ASSERT_EQ(answers.size(), late.size());
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].status, 200);
        EXPECT_NE(answers[i].text.find("z9hG4bK-late" + std::to_string(i) + "\r\n"), std::string::npos);
    }
    EXPECT_TRUE(tu.events.empty());
    advance(9000);
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
}

TEST_F(TrFixture, NistUnansweredTimesOutAndNictAbsorbsRetransmittedFinals) {
    fromNet(request("OPTIONS", "z9hG4bK-noans"));
    advance(32010);
    EXPECT_EQ(tu.count(SIP_TUEVT_TIMEOUT), 1);
    tu.clear();
    ASSERT_EQ(fromTu(outRequest("MESSAGE", "z9hG4bK-msg")), 0);
    fromNet(response(100, "Trying", "MESSAGE", "z9hG4bK-msg"));
    fromNet(response(200, "OK", "MESSAGE", "z9hG4bK-msg"));
    fromNet(response(200, "OK", "MESSAGE", "z9hG4bK-msg"));
    ASSERT_EQ(tu.events.size(), 1u);  // the 1xx to MESSAGE is filtered, the second 200 absorbed
    EXPECT_EQ(tu.events[0].status, 200);
    net.clear();
    advance(5010);  // timer K
    EXPECT_TRUE(net.sent.empty());
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
}

// ---------------------------------------------------------------------------
// Matching and CANCEL

TEST_F(TrFixture, MatchingTable) {
    // A network ACK with a new branch (for a 2xx) goes to the TU without transaction.
    fromNet(request("ACK", "z9hG4bK-ack2xx"));
    ASSERT_EQ(tu.events.size(), 1u);
    EXPECT_EQ(tu.events[0].tid, static_cast<uint32_t>(-1));
    EXPECT_EQ(tu.events[0].trType, 4u);
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
    // A response matching nothing and not to an INVITE is dropped.
    fromNet(response(200, "OK", "BYE", "z9hG4bK-nothing"));
    EXPECT_EQ(tu.events.size(), 1u);
    // 1xx to OPTIONS passes, 1xx to BYE does not.
    tu.clear();
    ASSERT_EQ(fromTu(outRequest("OPTIONS", "z9hG4bK-o1")), 0);
    ASSERT_EQ(fromTu(outRequest("BYE", "z9hG4bK-b1", 2)), 0);
    fromNet(response(180, "Ringing", "OPTIONS", "z9hG4bK-o1"));
    fromNet(response(180, "Ringing", "BYE", "z9hG4bK-b1", "t9", "127.0.0.1:5060", 2));
    ASSERT_EQ(tu.events.size(), 1u);
    EXPECT_EQ(tu.events[0].method, "OPTIONS");
}

TEST_F(TrFixture, ViaHostInKeySeparatesEqualBranches) {
    options(0, 0, 0, 0, 0, 1);
    fromNet(request("OPTIONS", "z9hG4bK-same", 1, "127.0.0.9:5080"));
    fromNet(request("OPTIONS", "z9hG4bK-same", 1, "127.0.0.8:5080"));
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 2u);
    EXPECT_EQ(tu.events.size(), 2u);
}

TEST_F(TrFixture, CancelFromNetwork) {
    // Proceeding INVITE: the CANCEL gets its own transaction and reaches the TU.
    fromNet(request("INVITE", "z9hG4bK-c1"));
    fromNet(request("CANCEL", "z9hG4bK-c1"));
    ASSERT_EQ(tu.events.size(), 2u);
    EXPECT_EQ(tu.events[1].method, "CANCEL");
    EXPECT_EQ(tu.events[1].trType, 2u);
    // No INVITE transaction: 481 at once, no report.
    net.clear();
    fromNet(request("CANCEL", "z9hG4bK-none"));
    auto rsps = net.byMethod("CANCEL", false);
    ASSERT_EQ(rsps.size(), 1u);
    EXPECT_EQ(rsps[0].status, 481);
    EXPECT_EQ(tu.events.size(), 2u);
}

TEST_F(TrFixture, CancelFromTu) {
    ASSERT_EQ(fromTu(kInvite), 0);
    fromNet(response(180, "Ringing", "INVITE", "z9hG4bK-inv1"));
    std::string cancel = outRequest("CANCEL", "z9hG4bK-inv1");
    ASSERT_EQ(fromTu(cancel), 0);
    ASSERT_EQ(net.byMethod("CANCEL", true).size(), 1u);
    advance(3000);
    EXPECT_EQ(net.byMethod("INVITE", true).size(), 1u);  // timer A no longer resends
    // After the final answer the CANCEL becomes a BYE with the next CSeq.
    ASSERT_EQ(fromTu(outRequest("INVITE", "z9hG4bK-inv2")), 0);
    fromNet(response(200, "OK", "INVITE", "z9hG4bK-inv2"));
    ASSERT_EQ(fromTu(outRequest("CANCEL", "z9hG4bK-inv2")), 0);
    auto byes = net.byMethod("BYE", true);
    ASSERT_EQ(byes.size(), 1u);
    uint32_t cseq = 0;
    sip_msgGetCSeqNum(byes[0].msg, &cseq);
    EXPECT_EQ(cseq, 2u);
}

// ---------------------------------------------------------------------------
// Limits

TEST_F(TrFixture, EventQueueLimits) {
    siptest::LogCapture log;
    for (int i = 0; i < 1001; ++i) fromNet(request("OPTIONS", "z9hG4bK-q" + std::to_string(i)), false);
    EXPECT_EQ(sip_transactionMgrEventCount(mgr), 1001u);
    fromNet(request("OPTIONS", "z9hG4bK-over"), false);
    EXPECT_EQ(sip_transactionMgrEventCount(mgr), 1001u);
    EXPECT_TRUE(log.contains("msg list size full[1000]!"));
    fromNet(response(200, "OK", "OPTIONS", "z9hG4bK-r0"), false);
    EXPECT_EQ(sip_transactionMgrEventCount(mgr), 1002u);  // responses still taken
    for (int i = 0; i < 1200; ++i) fromNet(response(200, "OK", "OPTIONS", "z9hG4bK-r"), false);
    EXPECT_EQ(sip_transactionMgrEventCount(mgr), 2001u);  // but not without bound
    EXPECT_TRUE(log.contains("response dropped"));
    SipMsg* m = parseMsg(outRequest("OPTIONS", "z9hG4bK-tu"));
    EXPECT_EQ(sip_transactionMgrSendMsg3(mgr, m, &local, 0), SIP_ERR_QUEUE_FULL);
    sip_msgDecRef(m);
}

TEST_F(TrFixture, TransactionLimit) {
    for (int i = 0; i < 1000; ++i) fromNet(request("OPTIONS", "z9hG4bK-t" + std::to_string(i)));
    ASSERT_EQ(sip_transactionMgrTransactionCount(mgr), 1000u);
    siptest::LogCapture log;
    fromNet(request("OPTIONS", "z9hG4bK-t-over"));
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 1000u);
    EXPECT_EQ(tu.events.size(), 1000u);
    EXPECT_TRUE(log.contains("tid map size full[1000]!"));
    // The TU's sends are refused while transactions and queue are full.
    SipMsg* reg = parseMsg(outRequest("REGISTER", "z9hG4bK-reg"));
    EXPECT_EQ(sip_transactionMgrSendMsg3(mgr, reg, &local, 0), SIP_ERR_QUEUE_FULL);
    sip_msgDecRef(reg);
}

// At the limit the TU can still answer and cancel what is filed: only what
// would open a new transaction is refused.
TEST_F(TrFixture, AnswersAndCancelsPassTheTransactionLimit) {
    ASSERT_EQ(fromTu(outRequest("INVITE", "z9hG4bK-out")), 0);
    for (int i = 0; i < 999; ++i) fromNet(request("INVITE", "z9hG4bK-w" + std::to_string(i)));
    ASSERT_EQ(sip_transactionMgrTransactionCount(mgr), 1000u);
    ASSERT_EQ(tu.events.size(), 999u);
    net.clear();
    siptest::LogCapture log;
    // Every answer is queued before any is sent, as a busy TU would.
    for (auto& e : tu.events) {
        SipMsg* rsp = sip_msgCreate();
        ASSERT_EQ(sip_msgCreateResponse(180, e.msg, rsp), 0);
        EXPECT_EQ(sip_transactionMgrSendMsg3(mgr, rsp, &local, 0), 0);
        sip_msgDecRef(rsp);
    }
    SipMsg* cancel = parseMsg(outRequest("CANCEL", "z9hG4bK-out"));
    EXPECT_EQ(sip_transactionMgrSendMsg3(mgr, cancel, &local, 0), 0);
    sip_msgDecRef(cancel);
    while (sip_transactionMgrPendingCount(mgr) > 0) sip_transactionMgrExecute(mgr);
    EXPECT_EQ(net.byMethod("INVITE", false).size(), 999u);
    EXPECT_EQ(net.byMethod("CANCEL", true).size(), 1u);
    EXPECT_FALSE(log.contains("over the max queue size"));
    EXPECT_FALSE(log.contains("tid map size full"));
    // A new request is refused with the same result and log as before, from
    // either side.
    SipMsg* options = parseMsg(outRequest("OPTIONS", "z9hG4bK-new"));
    EXPECT_EQ(sip_transactionMgrSendMsg3(mgr, options, &local, 0), SIP_ERR_QUEUE_FULL);
    sip_msgDecRef(options);
    EXPECT_TRUE(log.contains("SipTransactionMgr over the max queue size"));
    fromNet(request("OPTIONS", "z9hG4bK-new-in"));
    EXPECT_TRUE(log.contains("tid map size full[1000]!"));
    EXPECT_EQ(tu.events.size(), 999u);
}

// The cap on transactions in progress, on both sides of it: a request from
// the network is filed while fewer than 1000 are, and a TU send is taken
// while filed transactions plus queued events plus 2 stay below 1000.
TEST_F(TrFixture, TransactionCapBoundary) {
    struct Case {
        const char* name;
        bool fromNetwork;
        int filled;  // transactions in progress before
        bool taken;
    } cases[] = {
        {"network: the 1000th is filed", true, 999, true},
        {"network: the 1001st is refused", true, 1000, false},
        {"TU: the send that makes 998 is taken", false, 997, true},
        {"TU: the send that would make 999 is refused", false, 998, false},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = "z9hG4bK-cap" + std::to_string(row++) + "-";
        for (int i = 0; i < c.filled; ++i) fromNet(request("OPTIONS", tag + std::to_string(i)));
        ASSERT_EQ(sip_transactionMgrTransactionCount(mgr), static_cast<uint32_t>(c.filled));
        tu.clear();
        net.clear();
        siptest::LogCapture log;
        if (c.fromNetwork) {
            fromNet(request("OPTIONS", tag + "next"));
            EXPECT_EQ(tu.events.size(), c.taken ? 1u : 0u);
            EXPECT_EQ(log.contains("tid map size full[1000]!"), !c.taken);
        } else {
            EXPECT_EQ(fromTu(outRequest("OPTIONS", tag + "next")), c.taken ? 0 : SIP_ERR_QUEUE_FULL);
            EXPECT_EQ(net.byMethod("OPTIONS", true).size(), c.taken ? 1u : 0u);
            EXPECT_EQ(log.contains("SipTransactionMgr over the max queue size"), !c.taken);
        }
        EXPECT_EQ(sip_transactionMgrTransactionCount(mgr),
                  static_cast<uint32_t>(c.filled + (c.taken ? 1 : 0)));
        advance(33000);
        ASSERT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
        tu.clear();
        net.clear();
    }
}

class TrLimitFixture;

// How one transaction of each kind is brought to the state under test; the
// branch makes it unique.
struct TrKind {
    const char* name;
    const char* id;  // the case's name
    bool finished;   // only absorbs retransmissions until its last timer
    int count;       // made of this kind; unanswered requests fill up to 1000
    void (*make)(TrLimitFixture& f, const std::string& branch);
};

class TrLimitFixture : public TrFixture {
public:
    void answer(int status) {
        SipMsg* rsp = sip_msgCreate();
        ASSERT_EQ(sip_msgCreateResponse(status, tu.events.back().msg, rsp), 0);
        EXPECT_EQ(fromTuMsg(rsp), 0);
        sip_msgDecRef(rsp);
    }
    static void nistAnswered(TrLimitFixture& f, const std::string& b) {
        f.fromNet(request("OPTIONS", b));
        f.answer(200);
    }
    static void nictAnswered(TrLimitFixture& f, const std::string& b) {
        ASSERT_EQ(f.fromTu(outRequest("OPTIONS", b)), 0);
        f.fromNet(response(200, "OK", "OPTIONS", b));
    }
    static void ictRejected(TrLimitFixture& f, const std::string& b) {
        ASSERT_EQ(f.fromTu(outRequest("INVITE", b)), 0);
        f.fromNet(response(486, "Busy Here", "INVITE", b));
    }
    static void istRejected(TrLimitFixture& f, const std::string& b) {
        f.fromNet(request("INVITE", b));
        f.answer(486);
    }
    static void istConfirmed(TrLimitFixture& f, const std::string& b) {
        istRejected(f, b);
        f.fromNet(request("ACK", b));
    }
    bool refusedSend(const std::string& branch) {
        SipMsg* m = parseMsg(outRequest("OPTIONS", branch));
        int ret = sip_transactionMgrSendMsg3(mgr, m, &local, 0);
        sip_msgDecRef(m);
        sip_transactionMgrExecute(mgr);
        return ret == SIP_ERR_QUEUE_FULL;
    }
};

const std::vector<TrKind>& trKinds() {
    static const std::vector<TrKind> kinds = {
        {"server non-INVITE answered (timer J)", "ServerNonInviteAnswered", true, 1000,
         TrLimitFixture::nistAnswered},
        {"client non-INVITE answered (timer K)", "ClientNonInviteAnswered", true, 1000,
         TrLimitFixture::nictAnswered},
        {"client INVITE rejected (timer D)", "ClientInviteRejected", true, 1000, TrLimitFixture::ictRejected},
        {"server INVITE confirmed (timer I)", "ServerInviteConfirmed", true, 1000,
         TrLimitFixture::istConfirmed},
        // The TU's answers count against the limit too, so it takes a few
        // unanswered requests to fill it.
        {"server INVITE waiting for its ACK (timer H)", "ServerInviteWaitingForItsAck", false, 990,
         TrLimitFixture::istRejected},
    };
    return kinds;
}

// Only transactions in progress count against the 1000; finished ones waiting
// for their last timer leave room for new requests and TU sends. One case a
// kind: each fills the manager with a thousand transactions.
class TrLimitKinds : public TrLimitFixture, public ::testing::WithParamInterface<TrKind> {};

TEST_P(TrLimitKinds, FinishedTransactionsLeaveRoomForNewWork) {
    const TrKind& k = GetParam();
    const std::string tag = "z9hG4bK-k-";
    for (int i = 0; i < k.count; ++i) k.make(*this, tag + std::to_string(i));
    for (int i = k.count; i < 1000; ++i) fromNet(request("OPTIONS", tag + std::to_string(i)));
    ASSERT_EQ(sip_transactionMgrTransactionCount(mgr), 1000u);
    EXPECT_EQ(sip_transactionMgrFinishedCount(mgr), k.finished ? 1000u : 0u);
    tu.clear();
    siptest::LogCapture log;
    fromNet(request("OPTIONS", tag + "new"));
    EXPECT_EQ(tu.events.size(), k.finished ? 1u : 0u);
    EXPECT_EQ(log.contains("tid map size full[1000]!"), !k.finished);
    EXPECT_EQ(refusedSend(tag + "tu"), !k.finished);
    EXPECT_EQ(log.contains("SipTransactionMgr over the max queue size"), !k.finished);
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), k.finished ? 1002u : 1000u);
    // Finished or not, every transaction still ends with its own timer.
    advance(33000);
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
    EXPECT_EQ(sip_transactionMgrFinishedCount(mgr), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TrLimitKinds, ::testing::ValuesIn(trKinds()),
                         [](const ::testing::TestParamInfo<TrKind>& info) {
                             return std::string(info.param.id);
                         });

TEST_F(TrLimitFixture, FinishedBoundDropsTheOldest) {
    sip_transactionMgrSetFinishedLimit(mgr, 3);
    for (int i = 0; i < 5; ++i) nistAnswered(*this, "z9hG4bK-old" + std::to_string(i));
    EXPECT_EQ(sip_transactionMgrFinishedCount(mgr), 3u);
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 3u);
    // The newest three still answer retransmissions themselves.
    for (int i = 2; i < 5; ++i) {
        net.clear();
        fromNet(request("OPTIONS", "z9hG4bK-old" + std::to_string(i)));
        ASSERT_EQ(net.sent.size(), 1u) << i;
        EXPECT_EQ(net.sent[0].status, 200) << i;
    }
    EXPECT_EQ(tu.events.size(), 5u);
    // The two oldest are gone: a late retransmission is a new request.
    net.clear();
    fromNet(request("OPTIONS", "z9hG4bK-old0"));
    ASSERT_EQ(tu.events.size(), 6u);
    EXPECT_EQ(tu.events.back().method, "OPTIONS");
    EXPECT_NE(tu.events.back().tid, tu.events[0].tid);
    EXPECT_TRUE(net.sent.empty());
    EXPECT_EQ(sip_transactionMgrFinishedCount(mgr), 3u);
    answer(200);  // now old2 is the oldest and goes
    EXPECT_EQ(sip_transactionMgrFinishedCount(mgr), 3u);
    net.clear();
    fromNet(request("OPTIONS", "z9hG4bK-old3"));
    EXPECT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(tu.events.size(), 6u);
    // Timers of dropped transactions find nothing.
    advance(17000);
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
    EXPECT_EQ(sip_transactionMgrFinishedCount(mgr), 0u);
    EXPECT_EQ(tu.count(SIP_TUEVT_TIMEOUT), 0);
}

// With no room for finished transactions each one is dropped as soon as it
// finishes; what arrives for it afterwards is handled as if it never existed.
TEST_F(TrLimitFixture, RetransmissionAfterEarlyDrop) {
    struct Case {
        const char* name;
        void (*make)(TrLimitFixture& f, const std::string& branch);
        std::string late;     // what the peer retransmits
        size_t tuEvents;      // new reports to the TU
        uint32_t tuTrType;    // of the last report
        uint32_t filedAfter;  // transactions made for the retransmission
    };
    const std::vector<Case> cases = {
        {"server non-INVITE: request again", TrLimitFixture::nistAnswered, request("OPTIONS", "z9hG4bK-d0"),
         1, SIP_TR_NIST, 1},
        {"server INVITE confirmed: ACK again", TrLimitFixture::istConfirmed, request("ACK", "z9hG4bK-d1"), 1,
         4, 0},
        {"server INVITE confirmed: INVITE again", TrLimitFixture::istConfirmed,
         request("INVITE", "z9hG4bK-d2"), 1, SIP_TR_IST, 1},
        {"client non-INVITE: final again", TrLimitFixture::nictAnswered,
         response(200, "OK", "OPTIONS", "z9hG4bK-d3"), 0, 0, 0},
        {"client INVITE: rejection again", TrLimitFixture::ictRejected,
         response(486, "Busy Here", "INVITE", "z9hG4bK-d4"), 1, SIP_TR_ICT, 0},
    };
    options(0, 3, 0, 0, 0, 0);  // timer C 3 s: a new INVITE server transaction ends in the test
    sip_transactionMgrSetFinishedLimit(mgr, 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        tu.clear();
        c.make(*this, "z9hG4bK-d" + std::to_string(i));
        ASSERT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
        size_t before = tu.events.size();
        fromNet(c.late);
        ASSERT_EQ(tu.events.size(), before + c.tuEvents);
        if (c.tuEvents) {
            EXPECT_EQ(tu.events.back().trType, c.tuTrType);
        }
        EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), c.filedAfter);
        advance(33000);
        EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
    }
}

// ---------------------------------------------------------------------------
// Mended faults

TEST_F(TrFixture, InvalidOutgoingRequestEndsWithReport) {
    std::string noCallId = outRequest("OPTIONS", "z9hG4bK-bad");
    noCallId.erase(noCallId.find("Call-ID"), noCallId.find("CSeq") - noCallId.find("Call-ID"));
    fromTu(noCallId);
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
    ASSERT_EQ(tu.count(SIP_TUEVT_TIMEOUT), 1);
    EXPECT_TRUE(net.sent.empty());
}

TEST_F(TrFixture, InvalidIncomingRequestAnswered400AndNeverReported) {
    std::string bad = request("OPTIONS", "z9hG4bK-bad-in");
    bad.erase(bad.find("Call-ID"), bad.find("CSeq") - bad.find("Call-ID"));
    fromNet(bad);
    auto rsps = net.byMethod("OPTIONS", false);
    ASSERT_EQ(rsps.size(), 1u);
    EXPECT_EQ(rsps[0].status, 400);
    EXPECT_TRUE(tu.events.empty());
    advance(2);
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
}

TEST_F(TrFixture, TransportFailureReachesTheTransaction) {
    ASSERT_EQ(fromTu(outRequest("OPTIONS", "z9hG4bK-fail")), 0);
    ASSERT_EQ(net.sent.size(), 1u);
    TportMsg tm{net.sent[0].msg, 7, local, net.sent[0].remote};
    sip_transactionMgrTransportSendMsgFailed(&tm, mgr);
    sip_transactionMgrExecute(mgr);
    ASSERT_EQ(tu.count(SIP_TUEVT_TIMEOUT), 1);  // at once, not after timer F
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
    // A refused first send ends the same way.
    net.failSends = 1;
    ASSERT_EQ(fromTu(outRequest("OPTIONS", "z9hG4bK-refused")), 0);
    EXPECT_EQ(tu.count(SIP_TUEVT_TIMEOUT), 2);
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 0u);
}

TEST_F(TrFixture, SendWithoutRunningThreadIsAnError) {
    SipMsg* m = parseMsg(outRequest("OPTIONS", "z9hG4bK-nothread"));
    EXPECT_EQ(sip_transactionMgrSendMsg(mgr, m, &local), SIP_ERR_WRONG_STATE);
    EXPECT_EQ(sip_transactionMgrEventCount(mgr), 0u);
    sip_msgDecRef(m);
}

TEST_F(TrFixture, RouteHandlingLooseAndStrict) {
    // Loose route: sent to the route, first Route removed from the copy sent.
    ASSERT_EQ(fromTu(outRequest("INVITE", "z9hG4bK-lr", 1, "Route: <sip:127.0.0.3;lr>\n")), 0);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_STREQ(net.sent[0].remote.ip, "127.0.0.3");
    EXPECT_EQ(net.sent[0].remote.port, 5060u);
    EXPECT_EQ(net.sent[0].text.find("Route:"), std::string::npos);
    // Strict route: the Request-URI names the next hop and the Route carries
    // the real target, which must survive.
    net.clear();
    std::string strict =
        "INVITE sip:127.0.0.3:5090 SIP/2.0\n"
        "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK-strict\n"
        "Max-Forwards: 70\nFrom: <sip:alice@127.0.0.1>;tag=f1\nTo: <sip:bob@127.0.0.2>\n"
        "Call-ID: strict@127.0.0.1\nCSeq: 1 INVITE\nRoute: <sip:bob@127.0.0.2>\n"
        "Content-Length: 0\n\n";
    ASSERT_EQ(fromTu(strict), 0);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_STREQ(net.sent[0].remote.ip, "127.0.0.3");
    EXPECT_EQ(net.sent[0].remote.port, 5090u);
    EXPECT_NE(net.sent[0].text.find("Route: <sip:bob@127.0.0.2>"), std::string::npos);
}

TEST_F(TrFixture, NatLearnedOnlyFromOwnRegisterPerListenAddress) {
    NetworkCfg other = addr("127.0.0.1", 5062);
    TportCfg cfg{};
    Tu otherTu;
    ASSERT_EQ(sip_transactionMgrAddTu(mgr, &other, &cfg, nullptr, tuCallback, "UA2", &otherTu), 0);
    const std::string via = "127.0.0.1:5060;received=203.0.113.9;rport=41000";
    // An answer to an OPTIONS teaches nothing.
    ASSERT_EQ(fromTu(outRequest("OPTIONS", "z9hG4bK-nat0")), 0);
    fromNet(response(200, "OK", "OPTIONS", "z9hG4bK-nat0", "t9", via));
    SipNatInfo nat{};
    ASSERT_EQ(sip_transactionMgrGetNat(mgr, &local, &nat), 0);
    EXPECT_EQ(nat.hostLearned, 0u);
    // The answer to our REGISTER does.
    ASSERT_EQ(fromTu(outRequest("REGISTER", "z9hG4bK-nat1")), 0);
    fromNet(response(200, "OK", "REGISTER", "z9hG4bK-nat1", "t9", via));
    ASSERT_EQ(sip_transactionMgrGetNat(mgr, &local, &nat), 0);
    EXPECT_EQ(nat.hostLearned, 1u);
    EXPECT_EQ(nat.portLearned, 1u);
    net.clear();
    ASSERT_EQ(fromTu(outRequest("OPTIONS", "z9hG4bK-nat2")), 0);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(siptest::hdr(net.sent[0].msg, "Contact"), "<sip:alice@203.0.113.9:41000>");
    // The other listen address (another stack) learned nothing.
    ASSERT_EQ(sip_transactionMgrGetNat(mgr, &other, &nat), 0);
    EXPECT_EQ(nat.hostLearned, 0u);
    // A later answer without received clears the host flag.
    ASSERT_EQ(fromTu(outRequest("REGISTER", "z9hG4bK-nat3", 2)), 0);
    fromNet(response(200, "OK", "REGISTER", "z9hG4bK-nat3", "t9", "127.0.0.1:5060", 2));
    ASSERT_EQ(sip_transactionMgrGetNat(mgr, &local, &nat), 0);
    EXPECT_EQ(nat.hostLearned, 0u);
    sip_transactionMgrRemoveTu(mgr, &other);
    otherTu.clear();
}

// A message received while the running manager is idle is run on the
// network thread that read it, answer included, without a hand-over to the
// manager's thread; over a stream the reader holds its connection, and the
// message goes to the manager's thread as before.
TEST_F(TrFixture, IdleManagerRunsAUdpMessageOnTheThreadThatReadIt) {
    NetworkCfg stream = addr("127.0.0.1", 5060, SIP_TRANSPORT_TCP);
    TportCfg cfg{};
    ASSERT_EQ(sip_transactionMgrAddTu(mgr, &stream, &cfg, nullptr, tuCallback, "TestUA/1.0", &tu), 0);
    ASSERT_EQ(sip_transactionMgrStart(mgr), 0);
    // The manager's thread may still be in a pass of its own when a message
    // comes (its first, or one on a busy machine): that message is handed
    // over. One of a few in a row finds it idle and runs here, at once.
    const size_t kTries = 50;
    size_t ranHere = 0;
    while (ranHere == 0 && tu.size() < kTries) {
        const size_t before = tu.size();
        fromNet(request("OPTIONS", "z9hG4bK-here" + std::to_string(before)), false);
        ASSERT_TRUE(kbtest::WaitUntil([&] { return tu.size() == before + 1; }))
            << "the manager never handed on OPTIONS " << before;
        if (tu.at(before).thread == std::this_thread::get_id()) ranHere = before + 1;
    }
    ASSERT_NE(ranHere, 0u) << "none of " << kTries << " messages ran on the thread that read it";
    const size_t udpMessages = tu.size();

    SipMsg* req = parseMsg(request("OPTIONS", "z9hG4bK-tcp"));
    TportMsg tm{};
    tm.msg = req;
    tm.tportKey = 8;
    tm.localAddr = stream;
    tm.remoteAddr = addr("127.0.0.9", 5080, SIP_TRANSPORT_TCP);
    sip_transactionMgrIncomingMsg(&tm, mgr);
    sip_msgDecRef(req);
    ASSERT_TRUE(kbtest::WaitUntil([&] { return tu.size() == udpMessages + 1; }));
    EXPECT_NE(tu.at(udpMessages).thread, std::this_thread::get_id());
    sip_transactionMgrRemoveTu(mgr, &stream);
}

// A new request the TU sends while it is handed a request (a ring group's
// INVITE forked to its members) leaves before the handler returns, unless
// something other than the TU's answers on that request waits before it;
// a send that fails then reaches the TU after its handler, from the queue.
TEST_F(TrFixture, RequestsTheTuSendsWhileHandedARequestLeaveAtOnce) {
    fromNet(request("OPTIONS", "z9hG4bK-other"));  // left unanswered until the INVITE
    std::vector<size_t> sentWhenBack;              // forks on the wire as each send returns
    size_t timeoutsInHandler = 0;
    auto handedInvite = [](SipTuEvent* ev) {
        return ev->tuEvtType == SIP_TUEVT_MSG && sip_msgGetType(ev->msg) == SIP_MSG_REQUEST &&
               sip_msgGetMethod(ev->msg) == SIP_METHOD_INVITE;
    };
    tu.react = [&](SipTuEvent* ev) {
        if (!handedInvite(ev)) return;
        auto send = [&](SipMsg* m) {
            EXPECT_EQ(sip_transactionMgrSendMsg3(mgr, m, &local, 0), 0);
            sip_msgDecRef(m);
            sentWhenBack.push_back(net.byMethod("INVITE", true).size());
        };
        SipMsg* ringing = sip_msgCreate();
        ASSERT_EQ(sip_msgCreateResponse(101, ev->msg, ringing), 0);
        send(ringing);  // an answer on the INVITE itself: runs after the handler
        send(parseMsg(outRequest("INVITE", "z9hG4bK-leg1")));
        net.failSends = 1;
        send(parseMsg(outRequest("INVITE", "z9hG4bK-leg2")));  // refused by the transport
        timeoutsInHandler = static_cast<size_t>(tu.count(SIP_TUEVT_TIMEOUT));
        SipMsg* options = parseMsg(request("OPTIONS", "z9hG4bK-other"));
        SipMsg* ok = sip_msgCreate();
        ASSERT_EQ(sip_msgCreateResponse(200, options, ok), 0);
        sip_msgDecRef(options);
        send(ok);  // an answer on another transaction: what follows waits for it
        send(parseMsg(outRequest("INVITE", "z9hG4bK-leg3")));
    };
    fromNet(request("INVITE", "z9hG4bK-group"));
    sip_transactionMgrExecute(mgr);  // what the handler queued
    EXPECT_EQ(sentWhenBack, (std::vector<size_t>{0, 1, 1, 1, 1}));
    EXPECT_EQ(timeoutsInHandler, 0u);
    // On the wire: the first leg, the 100 and 101 of the INVITE, the 200 of
    // the OPTIONS and the last leg, in that order.
    std::vector<std::string> order;
    for (const Sent& s : net.sent)
        order.push_back(s.request ? s.method : std::to_string(s.status) + " " + s.method);
    EXPECT_EQ(order,
              (std::vector<std::string>{"INVITE", "100 INVITE", "101 INVITE", "200 OPTIONS", "INVITE"}));
    ASSERT_EQ(tu.count(SIP_TUEVT_TIMEOUT), 1);               // the refused leg, reported after the handler
    EXPECT_EQ(sip_transactionMgrTransactionCount(mgr), 4u);  // OPTIONS, INVITE, legs 1 and 3

    // A request to the peer the INVITE is answered at waits for the 100, and
    // what follows it waits in turn.
    net.clear();
    sentWhenBack.clear();
    tu.react = [&](SipTuEvent* ev) {
        if (!handedInvite(ev)) return;
        std::string back = outRequest("MESSAGE", "z9hG4bK-back");
        back.replace(back.find("127.0.0.2:5070"), 14, "127.0.0.9:5080");  // the INVITE's sender
        for (const std::string& text : {back, outRequest("MESSAGE", "z9hG4bK-leg4")}) {
            SipMsg* m = parseMsg(text);
            EXPECT_EQ(sip_transactionMgrSendMsg3(mgr, m, &local, 0), 0);
            sip_msgDecRef(m);
            sentWhenBack.push_back(net.size());
        }
    };
    fromNet(request("INVITE", "z9hG4bK-group2", 2));
    sip_transactionMgrExecute(mgr);
    EXPECT_EQ(sentWhenBack, (std::vector<size_t>{0, 0}));
    order.clear();
    for (const Sent& s : net.sent)
        order.push_back(s.request ? s.method + " " + s.remote.ip : std::to_string(s.status) + " " + s.method);
    EXPECT_EQ(order, (std::vector<std::string>{"100 INVITE", "MESSAGE 127.0.0.9", "MESSAGE 127.0.0.2"}));
}

TEST(TransactionIds, UniqueAcrossThreads) {
    std::vector<uint32_t> a(2000), b(2000);
    auto make = [](std::vector<uint32_t>* out) {
        for (auto& id : *out) {
            SipTransaction* tr = sip_transactionCreate(500, 0, 0, 0, 0, 0, 0, 0, "b", "OPTIONS", 2, nullptr);
            id = tr->tid;
            sip_transactionDestroyed(tr);
        }
    };
    std::thread t1(make, &a), t2(make, &b);
    t1.join();
    t2.join();
    std::set<uint32_t> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(all.size(), 4000u);
}

TEST(SharedManager, PrivateManagersLeaveTheSharedOneAlone) {
    siptest::initModule();
    FakeTransport net;
    current() = &net;
    sip_tportSetOps(&fakeOps());
    SipTransactionMgr* shared = sip_getTransactionMgr();
    ASSERT_NE(shared, nullptr);
    SipTransactionMgr* priv = sip_createTransactionMgr();
    ASSERT_NE(priv, nullptr);
    EXPECT_EQ(sip_transactionMgrDestroy(priv), 0);
    EXPECT_EQ(sip_getTransactionMgr(), shared);
    // Destroying a manager whose thread still runs ends the thread first.
    priv = sip_createTransactionMgr();
    ASSERT_EQ(sip_transactionMgrStart(priv), 0);
    EXPECT_EQ(sip_transactionMgrDestroy(priv), 0);
    EXPECT_EQ(sip_transactionMgrStart(shared), 0);
    NetworkCfg l = addr("127.0.0.1", 5064);
    TportCfg cfg{};
    Tu tu;
    ASSERT_EQ(sip_transactionMgrAddTu(shared, &l, &cfg, nullptr, tuCallback, "UA", &tu), 0);
    EXPECT_EQ(sip_transactionMgrStop(shared), 0);  // a TU is still registered: keeps running
    SipMsg* m = parseMsg(outRequest("OPTIONS", "z9hG4bK-shared"));
    EXPECT_EQ(sip_transactionMgrSendMsg(shared, m, &l), 0);
    sip_msgDecRef(m);
    for (int i = 0; i < 2000 && net.size() == 0; ++i) sip_usleep(1000);
    EXPECT_EQ(net.size(), 1u);
    sip_transactionMgrRemoveTu(shared, &l);
    EXPECT_EQ(sip_transactionMgrStop(shared), 0);
    EXPECT_EQ(sip_transactionMgrDestroy(nullptr), 0);
    sip_tportSetOps(nullptr);
    net.clear();
    tu.clear();
    current() = nullptr;
}

}  // namespace
