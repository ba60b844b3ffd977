/*
 * Exercises the device table as a registrar uses it: DecideRegister judges a request against a
 * device row and a given time, ApplyRegister takes the accepted decision into the table and tells
 * whether the device has newly come online, and CollectExpired hands out the devices that have
 * gone offline. Time is a plain number of seconds passed in, so expiry is tested without waiting.
 * The number plan is shared between test and table, and adding or deleting devices must keep its
 * rooms and fallback target in step.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ServerTestSupport.h"
#include "SipServer/SipDeviceTable.h"

namespace {

using TalkgateTest::Dev;

using namespace Quelt;

// A null expires means the header is absent, an empty string that it is present without a value.
// The two must stay distinct: the first is answered 404, the second 400.
SipRegisterRequest Reg(const char* user, const char* ip, const char* expires, bool auth) {
    SipRegisterRequest r;
    r.strUser = user;
    r.strSourceIp = ip;
    r.nSourcePort = 5070;
    r.strUserAgent = "Gatepost";
    r.bHasExpires = expires != nullptr;
    r.strExpires = expires != nullptr ? expires : "";
    r.bHasAuthorization = auth;
    return r;
}

// Accepts exactly the password "pw" for realm "VDP".
bool Verify(const std::string& realm, const std::string&, const std::string& password) {
    return realm == "VDP" && password == "pw";
}
// Plays wrong credentials whatever password the table passes in.
bool Reject(const std::string&, const std::string&, const std::string&) { return false; }

TEST(SipDeviceTableTest, RegisterDecisions) {
    CSipNumberPlan plan(0);
    CSipDeviceTable table(plan);
    ASSERT_EQ(table.AddOneSipDev(Dev("1#1#8001", EM_SIPDEV_DOOR, "127.0.0.11")), 0);
    ASSERT_EQ(table.AddOneSipDev(Dev("1#1#8002", EM_SIPDEV_DOOR, "127.0.0.12", "other")), 0);

    // An accepted request ends at now plus three times the granted expiry: at 1000, an expiry of
    // 30 gives 1090, and 3600 is first capped to 60 and gives 1180. Negative values count as
    // ended, -5 giving 985. Values too long for an integer are limited before the tripling, so the
    // end still fits 32 bits. A refused request has -1 as its expiry header.
    struct Case {
        const char* what;
        SipRegisterRequest request;
        bool verifierAccepts;
        int status;
        int expireHeader;
        int32_t end;
    } cases[] = {
        {"unknown number", Reg("9#9", "127.0.0.11", "60", true), true, 404, -1, 0},
        {"wrong source address", Reg("1#1#8001", "127.0.0.99", "60", true), true, 404, -1, 0},
        {"no Expires", Reg("1#1#8001", "127.0.0.11", nullptr, true), true, 404, -1, 0},
        {"Expires not a number", Reg("1#1#8001", "127.0.0.11", "soon", true), true, 400, -1, 0},
        {"Expires with trailing text", Reg("1#1#8001", "127.0.0.11", "12abc", true), true, 400, -1, 0},
        {"Expires of a sign only", Reg("1#1#8001", "127.0.0.11", "-", true), true, 400, -1, 0},
        {"Expires empty", Reg("1#1#8001", "127.0.0.11", "", true), true, 400, -1, 0},
        {"no credentials: challenge", Reg("1#1#8001", "127.0.0.11", "60", false), true, 401, -1, 0},
        {"wrong credentials", Reg("1#1#8001", "127.0.0.11", "60", true), false, 404, -1, 0},
        {"accepted, expiry capped at 60", Reg("1#1#8001", "127.0.0.11", "3600", true), true, 200, 60,
         1000 + 180},
        {"short expiry stays", Reg("1#1#8001", "127.0.0.11", "30", true), true, 200, 30, 1000 + 90},
        {"expiry 0 ends at once", Reg("1#1#8001", "127.0.0.11", "0", true), true, 200, 0, 1000},
        {"negative expiry has ended", Reg("1#1#8001", "127.0.0.11", "-5", true), true, 200, -5, 1000 - 15},
        {"expiry beyond 31 bits is capped", Reg("1#1#8001", "127.0.0.11", "3000000000", true), true, 200, 60,
         1000 + 180},
        {"huge expiry is capped", Reg("1#1#8001", "127.0.0.11", "99999999999999999999", true), true, 200, 60,
         1000 + 180},
        {"huge negative expiry has ended", Reg("1#1#8001", "127.0.0.11", "-99999999999999999999", true), true,
         200, -100000000, 1000 - 300000000},
    };
    for (const auto& c : cases) {
        SipRegisterDecision d = table.DecideRegister(c.request, 1000, c.verifierAccepts ? Verify : Reject);
        EXPECT_EQ(d.nStatus, c.status) << c.what;
        EXPECT_EQ(d.nExpireHeader, c.expireHeader) << c.what;
        if (c.status == 200) {
            EXPECT_EQ(d.nEnd, c.end) << c.what;
        }
    }
    // The verifier is given the entry's own password.
    SipRegisterDecision d = table.DecideRegister(Reg("1#1#8002", "127.0.0.12", "60", true), 0, Verify);
    // Number, address and expiry all fit, and this row's password is "other", so the refusal shows
    // which password the verifier was handed.
    EXPECT_EQ(d.nStatus, 404);
}

TEST(SipDeviceTableTest, RefreshNeedsCredentialsAndRegistersOnce) {
    CSipNumberPlan plan(0);
    CSipDeviceTable table(plan);
    table.AddOneSipDev(Dev("1#1#8001", EM_SIPDEV_DOOR, "127.0.0.11"));
    SipRegisterRequest first = Reg("1#1#8001", "127.0.0.11", "60", true);
    SipRegisterDecision d = table.DecideRegister(first, 100, Verify);
    ASSERT_EQ(d.nStatus, 200);
    EXPECT_TRUE(table.ApplyRegister(first, d)) << "newly registered: event 0 is due";

    // The device is already online and comes from a new port without credentials. Being registered
    // must not spare it the challenge, or anyone using its number and address could move its port.
    SipRegisterRequest refresh = Reg("1#1#8001", "127.0.0.11", "60", false);
    refresh.nSourcePort = 6000;
    EXPECT_EQ(table.DecideRegister(refresh, 150, Verify).nStatus, 401)
        << "a refresh without credentials is challenged, its port not taken";
    EXPECT_EQ(table.GetOneDevInfoForNum("1#1#8001")->nPort, 5070);

    refresh.bHasAuthorization = true;
    d = table.DecideRegister(refresh, 150, Verify);
    ASSERT_EQ(d.nStatus, 200);
    // The port and end time are taken over, the end moving from 280 to 330, but the result is
    // false because the device was already online.
    EXPECT_FALSE(table.ApplyRegister(refresh, d)) << "no second online event";
    auto dev = table.GetOneDevInfoForNum("1#1#8001");
    EXPECT_EQ(dev->nPort, 6000);
    EXPECT_EQ(dev->nExpireTime, 150 + 180);
    EXPECT_TRUE(dev->bRegistered);
}

TEST(SipDeviceTableTest, ExpiryAndManagementStationStatus) {
    CSipNumberPlan plan(0);
    CSipDeviceTable table(plan);
    table.AddOneSipDev(Dev("1#1#8001", EM_SIPDEV_DOOR, "127.0.0.11"));
    // Two kinds of device share one address here, so a status change has to be matched by kind as
    // well as by address.
    table.AddOneSipDev(Dev("0#desk", EM_SIPDEV_MANAGE, "127.0.0.11"));  // same address, other kind
    table.AddOneSipDev(Dev("1#desk", EM_SIPDEV_MANAGE, "127.0.0.13"));
    // All three register at time 0 with expiry 60, which puts their end at 180.
    for (const char* num : {"1#1#8001", "0#desk", "1#desk"}) {
        auto dev = table.GetOneDevInfoForNum(num);
        SipRegisterRequest r = Reg(num, dev->strIp.c_str(), "60", true);
        table.ApplyRegister(r, table.DecideRegister(r, 0, Verify));
    }
    // One second short of the end nothing is due; the call at 180 further down shows that the end
    // itself already counts as expired.
    EXPECT_TRUE(table.CollectExpired(179).empty());

    table.DeviceStatusChanged("127.0.0.11", EM_SIPDEV_DOOR, false);  // only management stations change
    EXPECT_TRUE(table.CollectExpired(10).empty());
    // The station's own time would run until 180. The status change makes the next collection
    // report it early, at 10, and it is then missing from the collection at 180.
    table.DeviceStatusChanged("127.0.0.13", EM_SIPDEV_MANAGE, false);
    auto offline = table.CollectExpired(10);
    EXPECT_EQ(offline, (std::map<std::string, std::string>{{"1#desk", "127.0.0.13"}}))
        << "the station of that address, not the first device with it";

    auto expired = table.CollectExpired(180);
    EXPECT_EQ(expired,
              (std::map<std::string, std::string>{{"0#desk", "127.0.0.11"}, {"1#1#8001", "127.0.0.11"}}));
    EXPECT_TRUE(table.CollectExpired(500).empty()) << "reported once";

    // The door is left out because the list covers management stations, and both stations show -1
    // once they have been reported offline.
    std::map<std::string, int64_t> stations;
    table.GetDeskpostAndWdx(stations);
    EXPECT_EQ(stations, (std::map<std::string, int64_t>{{"0#desk", -1}, {"1#desk", -1}}));
}

TEST(SipDeviceTableTest, DeviceOperationsKeepRoomsAndFallback) {
    CSipNumberPlan plan(0);
    CSipDeviceTable table(plan);
    EXPECT_EQ(table.AddOneSipDev(Dev("1#2#301#0", EM_SIPDEV_INDOOR, "127.0.0.21")), 0);
    // A repeated number returns 1 and must not enter the room twice, which the member list below
    // confirms.
    EXPECT_EQ(table.AddOneSipDev(Dev("1#2#301#0", EM_SIPDEV_INDOOR, "127.0.0.21")), 1);
    EXPECT_EQ(table.AddOneSipDev(Dev("1#2#301#1", EM_SIPDEV_INDOOR, "127.0.0.22")), 0);
    EXPECT_EQ(table.AddOneSipDev(Dev("pc-1", EM_SIPDEV_PC, "127.0.0.30")), 0);
    EXPECT_EQ(table.AddOneSipDev(Dev("pc-2", EM_SIPDEV_PC, "127.0.0.31")), 0);
    // The room key is the number without its last part, so "1#2#301#0" and "1#2#301#1" share
    // "1#2#301". The fallback target is the first PC added, not the latest.
    EXPECT_EQ(plan.RoomMembers("1#2#301"), (std::vector<std::string>{"1#2#301#0", "1#2#301#1"}));
    EXPECT_EQ(plan.FallbackTarget(), "pc-1");
    EXPECT_EQ(table.GetFromNumType("pc-2"), EM_SIPDEV_PC);
    EXPECT_EQ(table.GetFromNumType("nobody"), EM_SIPDEV_UNKNOWN);

    // Used both ways: the number goes in, the remaining fields are filled from the table. An
    // unknown number returns 2.
    tagSIP_NUMADNDEV_INFO check;
    check.strNum = "1#2#301#1";
    EXPECT_EQ(table.CheckOneSipDev(check), 0);
    EXPECT_EQ(check.emDevType, EM_SIPDEV_INDOOR);
    EXPECT_EQ(check.strPassword, "pw");
    EXPECT_FALSE(check.bRegistered);
    check.strNum = "none";
    EXPECT_EQ(table.CheckOneSipDev(check), 2);

    CSipDevInfo removed;
    // Deletion goes by number, since the address given is empty; the address of the deleted row
    // comes back through the second argument.
    EXPECT_EQ(table.DelOneSipDev(Dev("1#2#301#0", EM_SIPDEV_INDOOR, ""), &removed), 0);
    EXPECT_EQ(removed.strIp, "127.0.0.21");
    EXPECT_EQ(table.DelOneSipDev(Dev("1#2#301#0", EM_SIPDEV_INDOOR, "")), 2);
    table.DelOneSipDev(Dev("1#2#301#1", EM_SIPDEV_INDOOR, ""));
    // The room key goes with its last member; a key left behind would stand for a room with no
    // devices.
    EXPECT_FALSE(plan.IsRoomKey("1#2#301"));
    EXPECT_EQ(table.GetOneDevInfoForNum("1#2#301#1"), nullptr);
}

}  // namespace
