/*
 * Fixes the binary layout of the notification records and the small rules that work on them. Sizes
 * and offsets are compared with literal numbers, so adding, widening or reordering a field fails
 * here before a reader that goes by layout sees shifted data. The other tests cover matching a
 * cancel to its invitation, turning reject reasons into SIP statuses, copying text into fixed
 * arrays, and default values.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "CallMsg/SipNetData.h"
#include "ServerCallDefine.h"
#include "Utils/TextUtils.h"
#include "VtCallDefine.h"

namespace {

using namespace Quelt;

// The payload records are read by the platform SDK by layout.
struct LayoutCase {
    const char* name;
    size_t size;
    size_t expected;
};

// A size can be checked against the offsets in the next test: sip_server_info has its port at 64,
// and 64 + 4 gives 68; the group invite has nTid at 412, and 412 + 4 gives 416.
TEST(RecordsTest, PayloadSizesAreFixed) {
    const LayoutCase cases[] = {
        {"430 register", sizeof(QUELT_VTCALL_REGISTER_NOTIFY), 68},
        {"431 invite", sizeof(QUELT_VTCALL_INVITE_NOTIFY), 228},
        {"432 bye", sizeof(QUELT_VTCALL_BYE_NOTIFY), 132},
        {"433 ring", sizeof(QUELT_VTCALL_RING_NOTIFY), 76},
        {"434 cancel", sizeof(QUELT_VTCALL_CANCEL_NOTIFY), 72},
        {"435 busy", sizeof(QUELT_VTCALL_BUSY_NOTIFY), 76},
        {"441 group invite", sizeof(QUELT_VTCALL_GROUP_INVITE_NOTIFY), 416},
        {"start result", sizeof(QUELT_START_VTCALL_RES), 64},
        {"server info", sizeof(sip_server_info), 68},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.size, c.expected) << c.name;
    }
}

// Swapping two fields of equal size leaves the total unchanged, so the size test would not notice
// it; the offsets do.
TEST(RecordsTest, FieldOffsetsFollowTheFieldOrder) {
    EXPECT_EQ(offsetof(QUELT_VTCALL_INVITE_NOTIFY, szMediaIp), 12u);
    EXPECT_EQ(offsetof(QUELT_VTCALL_INVITE_NOTIFY, szPeerUser), 88u);
    EXPECT_EQ(offsetof(QUELT_VTCALL_INVITE_NOTIFY, nCid), 216u);
    EXPECT_EQ(offsetof(QUELT_VTCALL_GROUP_INVITE_NOTIFY, szCallNum), 84u);
    EXPECT_EQ(offsetof(QUELT_VTCALL_GROUP_INVITE_NOTIFY, nTid), 412u);
    EXPECT_EQ(offsetof(QUELT_VTCALL_REGISTER_NOTIFY, nOnline), 64u);
    EXPECT_EQ(offsetof(QUELT_VTCALL_BYE_NOTIFY, nTid), 128u);
    EXPECT_EQ(offsetof(sip_server_info, port), 64u);
    // The register part ends one byte after the start of nResult, so a field inserted before
    // nResult moves this length too.
    EXPECT_EQ(kSipNetDataRegisterLen, offsetof(tagSipNetData, nResult) + 1);
}

// Call id, dialog id and caller must all agree, in both operand orders. The caller is compared
// whole: 800 does not match 8001.
TEST(RecordsTest, CancelMatchesInvitationOnIdsAndCaller) {
    QUELT_VTCALL_INVITE_NOTIFY invite{};
    invite.nCid = 3;
    invite.nDid = 4;
    CopyText(invite.szPeerUser, "8001");
    struct Case {
        const char* what;
        int cid, did;
        const char* peer;
        bool match;
    } cases[] = {
        {"same call", 3, 4, "8001", true},          {"other call id", 9, 4, "8001", false},
        {"other dialog id", 3, 9, "8001", false},   {"other caller", 3, 4, "8002", false},
        {"caller prefix only", 3, 4, "800", false},
    };
    for (const auto& c : cases) {
        QUELT_VTCALL_CANCEL_NOTIFY cancel{};
        cancel.nCid = c.cid;
        cancel.nDid = c.did;
        CopyText(cancel.szPeerUser, c.peer);
        EXPECT_EQ(invite == cancel, c.match) << c.what;
        EXPECT_EQ(cancel == invite, c.match) << c.what;
    }
}

TEST(RecordsTest, RejectReasonGivesSipStatus) {
    EXPECT_EQ(RejectReasonToSipStatus(RejectReason_Busy), 486);
    EXPECT_EQ(RejectReasonToSipStatus(RejectReason_Timeout), 408);
    // Reasons without a status of their own, negative ones included, fall back to 488.
    EXPECT_EQ(RejectReasonToSipStatus(0), 488);
    EXPECT_EQ(RejectReasonToSipStatus(2), 488);
    EXPECT_EQ(RejectReasonToSipStatus(-7), 488);
}

TEST(RecordsTest, TextsAreCutTo63CharactersAndTerminated) {
    char text[64];
    // With no zero byte beforehand, the length of 63 below proves that CopyText wrote the
    // terminator itself.
    std::memset(text, 'x', sizeof(text));
    CopyText(text, std::string(100, 'a'));
    EXPECT_EQ(std::strlen(text), 63u);
    CopyText(text, "1001");
    EXPECT_STREQ(text, "1001");
    EXPECT_EQ(text[63], '\0');
    // A null source empties the array instead of leaving the earlier 1001 in place.
    CopyText(text, static_cast<const char*>(nullptr));
    EXPECT_STREQ(text, "");
    char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(TextOf(full), "abcd") << "an unterminated array is read to its end only";
}

TEST(RecordsTest, ServerRecordsDefaults) {
    // Declared without braces, so the zeros checked here have to come from the type's own
    // initialisers.
    tag_SERVER_CALLLOG log;
    EXPECT_EQ(log.nDevId, 0);
    EXPECT_EQ(log.nDuration, 0);
    EXPECT_TRUE(log.strCalleeNum.empty());
    tagSIP_NUMADNDEV_INFO dev;
    EXPECT_EQ(dev.emDevType, EM_SIPDEV_UNKNOWN);
    EXPECT_EQ(static_cast<int>(EM_SIPDEV_PC), 7);
    EXPECT_EQ(static_cast<int>(EM_EVENT_SERVER_CALLLOG), 1);
}

}  // namespace
