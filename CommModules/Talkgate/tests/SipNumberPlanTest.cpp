/*
 * Checks how a dialled SIP number becomes the list of stations to ring. The static helpers are
 * tested first: the device kind read from a User-Agent, and the leading parts of a number split at
 * '#'. After that a CSipNumberPlan, given its numbering mode in the constructor, is filled with
 * rooms, a fallback target and management-centre rules, and AnalyzeNumber is asked for the
 * targets. All of these live in the plan object, so they have to be entered before a number is
 * analysed, and each analysed row gets a plan of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SipServer/SipNumberPlan.h"

namespace {

using namespace Quelt;
using Numbers = std::vector<std::string>;

// The keyword may stand anywhere in the agent string, as "xx Roomset" shows, and its case matters:
// "gatepost" is unknown while "Gatepost V1.2" is a door station.
TEST(SipNumberPlanTest, DeviceKindFromUserAgent) {
    const std::pair<const char*, EM_SIPDEV_TYPE> cases[] = {
        {"Gatepost V1.2", EM_SIPDEV_DOOR},    {"xx Roomset", EM_SIPDEV_INDOOR},
        {"Deskpost", EM_SIPDEV_MANAGE},       {"WardexPlusClient", EM_SIPDEV_PC},
        {"weiqiangji-3", EM_SIPDEV_FENCE},    {"bieshuji", EM_SIPDEV_VILLA},
        {"Roomset Gatepost", EM_SIPDEV_DOOR},  // the first test of the table decides
        {"gatepost", EM_SIPDEV_UNKNOWN},      {"", EM_SIPDEV_UNKNOWN},
        {"baresip", EM_SIPDEV_UNKNOWN},
    };
    for (const auto& c : cases) {
        // Starts at a kind other than unknown, so the rows expecting EM_SIPDEV_UNKNOWN pass only
        // if the call writes its output even when no keyword matches.
        EM_SIPDEV_TYPE kind = EM_SIPDEV_PC;
        CSipNumberPlan::GetDevTypeForAgent(c.first, kind);
        EXPECT_EQ(kind, c.second) << c.first;
    }
}

// P1 drops the last '#' and what follows it, P2 drops one level more. For 1#2#301#0 that gives
// 1#2#301 and 1#2. A number without '#' has no leading part, so both return an empty string.
TEST(SipNumberPlanTest, PartsOfNumbers) {
    EXPECT_EQ(CSipNumberPlan::P1("1#2#301#0"), "1#2#301");
    EXPECT_EQ(CSipNumberPlan::P1("8001"), "");
    EXPECT_EQ(CSipNumberPlan::P2("1#2#301#0"), "1#2");
    EXPECT_EQ(CSipNumberPlan::P2("1#8001"), "1") << "one level only when P1 has no '#'";
    EXPECT_EQ(CSipNumberPlan::P2("8001"), "");
}

// The mode decides how many parts name a room. In mode 0 1#2#301#0 belongs to 1#2#301, in mode 1
// 1#301#0 belongs to 1#301, and in mode 2 301#0 belongs to 301. Modes 3 and -1 put no number into
// a room.
TEST(SipNumberPlanTest, RoomKeysPerNumberingMode) {
    struct Case {
        int mode;
        const char* number;
        bool joins;
        const char* key;
    } cases[] = {
        {0, "1#2#301#0", true, "1#2#301"},
        {0, "1#2#301", true, "1#2#301"},
        {0, "1##301#0", true, "1##301"},
        {1, "1#301#0", true, "1#301"},
        {1, "1#2#301#0", true, "1#2#301#0"},
        {2, "301#0", true, "301"},
        {2, "301", true, "301"},
        {3, "1#2#301#0", false, ""},
        {-1, "301#0", false, ""},
    };
    for (const auto& c : cases) {
        CSipNumberPlan plan(c.mode);
        std::string key;
        EXPECT_EQ(plan.RoomKeyOf(c.number, key), c.joins) << c.mode << " " << c.number;
        if (c.joins) {
            EXPECT_EQ(key, c.key) << c.mode << " " << c.number;
        }
    }

    // Members are joined out of order and come back sorted. The bare room number 1#2#301 counts as
    // a member of the room it names, so the room lasts until that one has left too.
    CSipNumberPlan plan(0);
    plan.JoinRoom("1#2#301#1");
    plan.JoinRoom("1#2#301#0");
    plan.JoinRoom("1#2#301");
    EXPECT_EQ(plan.RoomMembers("1#2#301"), (Numbers{"1#2#301", "1#2#301#0", "1#2#301#1"}));
    plan.LeaveRoom("1#2#301#0");
    plan.LeaveRoom("1#2#301#1");
    plan.LeaveRoom("1#2#301");
    EXPECT_FALSE(plan.IsRoomKey("1#2#301")) << "an empty room goes";
}

struct AnalyzeCase {
    const char* what;
    int mode;
    const char* caller;
    EM_SIPDEV_TYPE kind;
    const char* callee;
    Numbers expected;
    bool managementCentre;
};

// A door station puts its own P1 before a short number: 1#1#8001 dialling 101 gives 1#1#101. An
// indoor monitor uses P2, because its own number ends in room and extension: 1#2#301#0 dialling
// 302 gives 1#2#302. If the result is a room key, it is replaced by the room's members.
TEST(SipNumberPlanTest, AnalyzeNumber) {
    const AnalyzeCase cases[] = {
        {"mode 1 door completes to its building", 1, "1#1#8001", EM_SIPDEV_DOOR, "101", {"1#1#101"}, false},
        {"mode 1 door completes and rings the room",
         1,
         "1#8001",
         EM_SIPDEV_DOOR,
         "101",
         {"1#101#0", "1#101#1"},
         false},
        {"mode 1 door, extension of four characters, no room lookup",
         1,
         "1#8001",
         EM_SIPDEV_DOOR,
         "2#0101",
         {"2#0101"},
         false},
        {"mode 1 door, room key with one '#' stays",
         1,
         "7#8001",
         EM_SIPDEV_DOOR,
         "1#101",
         {"1#101#0", "1#101#1"},
         false},
        {"mode 1 door, other one-'#' number is completed",
         1,
         "7#8001",
         EM_SIPDEV_DOOR,
         "2#01",
         {"7#2#01"},
         false},
        {"mode 0 indoor strips two levels", 0, "1#2#301#0", EM_SIPDEV_INDOOR, "302", {"1#2#302"}, false},
        {"mode 1 indoor, extension of four", 1, "1#301#0", EM_SIPDEV_INDOOR, "2#0101", {"2#0101"}, false},
        {"mode 1 indoor, short number", 1, "1#301#0", EM_SIPDEV_INDOOR, "302", {"1#302"}, false},
        {"full number unchanged", 0, "1#2#8001", EM_SIPDEV_DOOR, "1#2#301", {"1#2#301"}, false},
        {"99#09#80 is never completed", 0, "1#2#8001", EM_SIPDEV_DOOR, "99#09#80", {"99#09#80"}, false},
        {"mode 2 never completes", 2, "1#8001", EM_SIPDEV_DOOR, "302", {"302"}, false},
        {"fence station is not completed", 0, "1#2#8001", EM_SIPDEV_FENCE, "302", {"302"}, false},
        {"empty callee", 0, "1#2#8001", EM_SIPDEV_DOOR, "", {}, false},
        {"door calling a longer 888888 number", 1, "1#8001", EM_SIPDEV_DOOR, "8888881", {}, false},
        {"fence calling a longer 888888 number", 1, "1#8001", EM_SIPDEV_FENCE, "8888881", {"8888881"}, false},
        {"PC calling a longer 888888 number", 1, "1#8001", EM_SIPDEV_PC, "8888881", {"8888881"}, false},
        {"PC calling the management centre", 1, "1#8001", EM_SIPDEV_PC, "888888", {}, false},
        {"unknown caller calling the management centre", 1, "1#8001", EM_SIPDEV_UNKNOWN, "888888", {}, false},
        {"management centre without a rule: fallback", 1, "3#8001", EM_SIPDEV_DOOR, "888888", {"pc-1"}, true},
        {"management centre by rule", 1, "5#8001", EM_SIPDEV_DOOR, "888888", {"d1", "d2"}, true},
        {"management station gets the fallback", 1, "5#8001", EM_SIPDEV_MANAGE, "888888", {"pc-1"}, true},
    };
    for (const auto& c : cases) {
        CSipNumberPlan plan(c.mode);
        plan.JoinRoom(c.mode == 1 ? "1#101#0" : "x");  // mode 1: room 1#101
        plan.JoinRoom(c.mode == 1 ? "1#101#1" : "y");
        // Both PCs are offered, yet the rows expect pc-1, so a later offer must not replace the
        // first one.
        plan.OfferFallbackTarget("pc-1");
        plan.OfferFallbackTarget("pc-2");
        tagOPERATE_Deskpost_RULE_INFO rule;
        rule.strRuleName = "r5";
        rule.nOperate = 0;
        // Only callers under 5 match this rule. 5#8001 as a door station gets d1 and d2, 3#8001
        // falls back to pc-1, and a management station gets pc-1 even under 5.
        rule.vecParkKeys = {"5"};
        rule.vecDeskpostNums = {"d1", "d2"};
        ASSERT_EQ(plan.OperateDeskpostRule(rule), 0);

        // Both outputs start wrong on purpose: the old entry must be gone from the result, and the
        // flag begins as the opposite of what the row expects, so neither check can pass unless
        // AnalyzeNumber writes it.
        Numbers numbers{"stale"};
        bool mc = !c.managementCentre;
        plan.AnalyzeNumber(c.caller, c.callee, numbers, mc, c.kind);
        EXPECT_EQ(numbers, c.expected) << c.what;
        EXPECT_EQ(mc, c.managementCentre) << c.what;
    }
}

TEST(SipNumberPlanTest, RuleOperations) {
    CSipNumberPlan mode1(1);
    tagOPERATE_Deskpost_RULE_INFO rule;
    rule.strRuleName = "r1";
    rule.nOperate = 0;
    rule.vecDeskpostNums = {"d1"};
    EXPECT_EQ(mode1.OperateDeskpostRule(rule), 0);
    EXPECT_FALSE(mode1.GetPriorityEnable(CSipNumberPlan::kDefaultParkKey))
        << "mode 1 stores no key for a keyless rule";
    EXPECT_TRUE(mode1.GetPriorityEnableForDevID("d1"));

    CSipNumberPlan mode2(2);
    EXPECT_EQ(mode2.OperateDeskpostRule(rule), 0);
    EXPECT_TRUE(mode2.GetPriorityEnable(CSipNumberPlan::kDefaultParkKey));
    // The rule has no park key, so in mode 2 it is stored under the default key, and caller 1#8001
    // still reaches d1 through it.
    Numbers numbers;
    bool mc = false;
    mode2.AnalyzeNumber("1#8001", "888888", numbers, mc, EM_SIPDEV_DOOR);
    EXPECT_EQ(numbers, Numbers{"d1"});

    rule.vecParkKeys = {"1", "2"};
    EXPECT_EQ(mode1.OperateDeskpostRule(rule), 0);
    EXPECT_TRUE(mode1.GetPriorityEnable("1"));
    tagOPERATE_Deskpost_RULE_INFO modify = rule;
    // Operation 2 finds the stored rule by strOldRuleName and replaces it as a whole. Key 1 and
    // station d1 of r1 must lose their priority when key 3 and station d9 of r2 gain it.
    modify.nOperate = 2;
    modify.strOldRuleName = "r1";
    modify.strRuleName = "r2";
    modify.vecParkKeys = {"3"};
    modify.vecDeskpostNums = {"d9"};
    EXPECT_EQ(mode1.OperateDeskpostRule(modify), 0);
    EXPECT_FALSE(mode1.GetPriorityEnable("1"));
    EXPECT_TRUE(mode1.GetPriorityEnable("3"));
    EXPECT_FALSE(mode1.GetPriorityEnableForDevID("d1"));
    EXPECT_TRUE(mode1.GetPriorityEnableForDevID("d9"));

    // Removal names just the rule. Its keys and stations have to come from what the plan stored,
    // which is why 3 and d9 are checked afterwards.
    tagOPERATE_Deskpost_RULE_INFO remove;
    remove.nOperate = 1;
    remove.strRuleName = "r2";
    EXPECT_EQ(mode1.OperateDeskpostRule(remove), 0);
    EXPECT_FALSE(mode1.GetPriorityEnable("3"));
    EXPECT_FALSE(mode1.GetPriorityEnableForDevID("d9"));

    // An operation code other than 0, 1 and 2 is answered with 4.
    remove.nOperate = 7;
    EXPECT_EQ(mode1.OperateDeskpostRule(remove), 4);
}

}  // namespace
