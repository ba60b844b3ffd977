/*
 * Checks the message objects that carry call requests: their type and kind numbers, the values
 * they start with, and the copying of request fields and network records into them. Messages are
 * held by kbl::DRef, whose last reference deletes them. The record tests hand CNetSipPduNotifyMsg
 * full and short buffers and then read back what it kept. Sequence numbers are tested apart, since
 * a newly built message still has sequence 0.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "CallMsg/VtCallMsg.h"
#include "Utils/TextUtils.h"

namespace {

using namespace Quelt;

TEST(VtCallMsgTest, KindsTypesAndConstructionDefaults) {
    Rivulet::tagPreStartVtCallResp pre{11, 12, 40000, 40002};
    Rivulet::tagInviteVtCallResp inv{21, 22, 41000, 41002};
    StartVtCallReq start;
    start.strCalleeNum = "1#2#301";
    start.nCallType = 2;
    start.nAudioType = 1;
    int client = 0;
    start.pSipClient = &client;

    // These four have references of their own because they must outlive the loop below; three of
    // them have their fields checked after it. The other messages are created inside the table.
    kbl::DRef<CStartVtCallMsg> startMsg(new CStartVtCallMsg(start, pre));
    kbl::DRef<CRegisterMsg> reg(new CRegisterMsg("10.0.0.1", 5060));
    kbl::DRef<CRingCallMsg> ring(new CRingCallMsg());
    // A null record of length 0 is accepted, and type and kind are still set.
    kbl::DRef<CNetSipPduNotifyMsg> notice(new CNetSipPduNotifyMsg(nullptr, 0));

    struct Case {
        const char* what;
        CBaseMsg* msg;
        int type, kind;
    } cases[] = {
        {"register", reg.get(), 1, 1},
        {"start", startMsg.get(), 1, 3},
        {"stop", new CStopVtCallMsg(StopVtCallReq()), 1, 4},
        {"invite", new CInviteVtCallMsg(InviteVtCallReq(), inv), 1, 5},
        {"ring", ring.get(), 1, 6},
        {"json", new CGeneralJsonMsg(kbl::Json::Value(kbl::Json::objectValue), nullptr), 1, 7},
        {"bye", new CByeVtCallMsg(ByeVtCallReq()), 1, 9},
        {"reject", new CRejectVtCallMsg(RejectVtCallReq()), 1, 10},
        {"cancel", new CCancelVtCallMsg(CancelVtCallReq()), 1, 11},
        {"notice", notice.get(), 3, 2},
    };
    for (const auto& c : cases) {
        // For a message created in the table this is the sole reference, so it is deleted at the
        // end of its round. For startMsg, reg, ring and notice the outer reference keeps the
        // object alive.
        kbl::DRef<CBaseMsg> hold(c.msg);  // the last reference deletes the message
        EXPECT_EQ(c.msg->GetMsgType(), c.type) << c.what;
        EXPECT_EQ(c.msg->GetKind(), c.kind) << c.what;
        EXPECT_EQ(c.msg->GetSequence(), 0) << c.what;
        EXPECT_EQ(c.msg->GetResult(), 0) << c.what;
    }

    // A start-call message that is never answered keeps these values.
    EXPECT_EQ(startMsg->strCalleeNum, "1#2#301");
    EXPECT_EQ(startMsg->pSipClient, &client);
    // 40000 is the third value of pre, so the response was copied in member order along with the
    // request.
    EXPECT_EQ(startMsg->stPreStartResp.nAudioPort, 40000);
    // Ids start at -1 and ports at 0, so code can tell an unanswered call from one whose id is 0.
    EXPECT_EQ(startMsg->nCid, -1);
    EXPECT_EQ(startMsg->nDid, -1);
    EXPECT_EQ(startMsg->nTid, -1);
    EXPECT_EQ(startMsg->nRspAudioType, 1);
    EXPECT_EQ(startMsg->nRspAudioBits, 8);
    EXPECT_EQ(startMsg->nRspSampleRate, 8000);
    EXPECT_EQ(startMsg->nRspAudioPort, 0);
    EXPECT_EQ(startMsg->nRspVideoPort, 0);
    EXPECT_EQ(reg->nRid, -1);
    EXPECT_EQ(ring->nTid, -1);
    EXPECT_EQ(ring->nServerPort, 0);
    // Sixteen bytes is four 4-byte values with no padding; another member or a wider type would
    // change it.
    EXPECT_EQ(sizeof(Rivulet::tagPreStartVtCallResp), 16u);
    EXPECT_EQ(sizeof(Rivulet::tagInviteVtCallResp), 16u);
}

TEST(VtCallMsgTest, MessagesCarryTheirRequests) {
    RejectVtCallReq reject;
    reject.strCallText = "8001";
    reject.nCid = 3;
    reject.nDid = 4;
    reject.nTid = 5;
    reject.nReason = 3;
    kbl::DRef<CRejectVtCallMsg> r(new CRejectVtCallMsg(reject));
    EXPECT_EQ(r->strCallText, "8001");
    EXPECT_EQ(r->nCid, 3);
    EXPECT_EQ(r->nDid, 4);
    EXPECT_EQ(r->nTid, 5);
    EXPECT_EQ(r->nReason, 3);

    CancelVtCallReq cancel;
    cancel.strText = "9001";
    cancel.nCid = 7;
    cancel.bFlag = true;
    kbl::DRef<CCancelVtCallMsg> c(new CCancelVtCallMsg(cancel));
    EXPECT_TRUE(c->bFlag);
    EXPECT_EQ(c->nCid, 7);

    InviteVtCallReq invite;
    invite.strCallText = "8002";
    invite.nAudioType = 5;
    invite.nAudioBits = 16;
    invite.nSampleRate = 8000;
    invite.strMediaIp = "192.168.0.50";
    invite.nAudioPort = 15000;
    invite.nTid = 9;
    // The four values fill the response in order, so nSessionVersion, checked below, is the second
    // one, 2.
    kbl::DRef<CInviteVtCallMsg> i(new CInviteVtCallMsg(invite, Rivulet::tagInviteVtCallResp{1, 2, 3, 4}));
    // The request's nAudioType and nAudioBits arrive under other names, nRemoteAudioType and
    // nRemoteAudioBits.
    EXPECT_EQ(i->nRemoteAudioType, 5);
    EXPECT_EQ(i->nRemoteAudioBits, 16);
    EXPECT_EQ(i->strMediaIp, "192.168.0.50");
    EXPECT_EQ(i->nAudioPort, 15000);
    EXPECT_EQ(i->nTid, 9);
    EXPECT_EQ(i->stInviteResp.nSessionVersion, 2);
}

TEST(VtCallMsgTest, NoticeCopiesTheRecordAndToleratesShortRecords) {
    tagSipNetData data;
    std::memset(&data, 0, sizeof(data));
    data.nKind = 3;
    data.nIsResponse = 0;
    data.nCid = 42;
    CopyText(data.szPeerUser, "8001");
    kbl::DRef<CNetSipPduNotifyMsg> full(new CNetSipPduNotifyMsg(&data, sizeof(data)));
    data.nCid = 0;  // the message holds its own copy
    EXPECT_EQ(full->nKind, 3);
    EXPECT_EQ(full->GetRecord().nCid, 42);
    EXPECT_STREQ(full->GetRecord().szPeerUser, "8001");

    tagSipNetData reg;
    // Filling with 0x55 makes the bytes after the register part non-zero in the source. Zeros in
    // the copy then show that the message neither read past the given length nor left its own tail
    // unset.
    std::memset(&reg, 0x55, sizeof(reg));
    reg.nRid = 5;
    reg.nStatus = 200;
    reg.nKind = 1;
    reg.nIsResponse = 1;
    reg.nResult = true;
    kbl::DRef<CNetSipPduNotifyMsg> lead(new CNetSipPduNotifyMsg(&reg, kSipNetDataRegisterLen));
    tagSipNetData got = lead->GetRecord();
    EXPECT_EQ(lead->nKind, 1);
    EXPECT_EQ(lead->nIsResponse, 1);
    EXPECT_EQ(got.nStatus, 200);
    EXPECT_TRUE(got.nResult);
    EXPECT_EQ(got.nAudioType, 0) << "fields beyond the handed-over part are zero";
    EXPECT_STREQ(got.szPeerUser, "");
}

TEST(VtCallMsgTest, SequencesComeFromTheSharedManager) {
    // Only growth is required, not a step of exactly one, so other users of the manager may draw
    // numbers in between.
    int a = NewVtCallSequence();
    int b = NewVtCallSequence();
    EXPECT_GT(a, 0);
    EXPECT_GT(b, a);
}

}  // namespace
