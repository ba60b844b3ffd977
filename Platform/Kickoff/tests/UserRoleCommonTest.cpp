// The logged-in user, its login record, and the rights of the site's users.
#include <gtest/gtest.h>

#include <cstring>

#include "Keystone/Testing.h"
#include "Kickoff/KickoffComponent.h"
#include "Kickoff/Testing.h"
#include "Kickoff/UserRoleCommon.h"

TEST(UserRoleCommon, AnswersTheSitesUsersAndTheirRights) {
    ASSERT_TRUE(Quelt::Testing::LoadSite(std::string(std::getenv("KB_APP_DIR")) + "/Sim/Site.json"));
    const int admin = UserRoleCommon::LogInUser();
    KWDXUserInfo_t info;
    ASSERT_TRUE(UserRoleCommon::GetUserInfo(admin, info));
    EXPECT_EQ(info.strName, "admin");
    // The mask joins 0x4000000 and 0x100000, and comparing with the whole mask demands both
    // rights; a plain non-zero test would pass with one of them.
    EXPECT_EQ(info.ullMenuRights & 0x4100000u, 0x4100000u);

    Kickoff::Testing::SetLoggedInUser(2);
    ASSERT_TRUE(UserRoleCommon::GetUserInfo(UserRoleCommon::LogInUser(), info));
    EXPECT_EQ(info.strName, "operator");
    EXPECT_EQ(info.ullMenuRights & 0x4000000u, 0u);
    EXPECT_EQ(info.ullMenuRights & 0x100000u, 0u);
    // The override belongs to the process, so leaving it at 2 would make the record test below see
    // "operator".
    Kickoff::Testing::SetLoggedInUser(-1);

    EXPECT_FALSE(UserRoleCommon::GetUserInfo(99, info));
}

TEST(KickoffComponent, LoginRecordHoldsTheUsersIdAndName) {
    ASSERT_TRUE(Quelt::Testing::LoadSite(std::string(std::getenv("KB_APP_DIR")) + "/Sim/Site.json"));
    Kickoff::IKickoffComponent* component = Kickoff::GetKickoffComponent();
    EXPECT_EQ(component, Kickoff::GetKickoffInstance());
    Kickoff::tagLoginRecord record;
    ASSERT_EQ(component->GetLoginInfo(&record, sizeof(record)), static_cast<int>(sizeof(record)));
    EXPECT_EQ(record.nUserId, UserRoleCommon::LogInUser());
    EXPECT_STREQ(record.szUserName, "admin");

    // A short buffer keeps a NUL-terminated piece; one too short is refused.
    char small[7];
    std::memset(small, 'x', sizeof(small));
    // The id takes four of the seven bytes, which leaves room for two letters and the NUL.
    ASSERT_EQ(component->GetLoginInfo(small, sizeof(small)), 7);
    EXPECT_STREQ(small + 4, "ad");
    // Four bytes hold the id but no NUL; five is the smallest size accepted.
    EXPECT_EQ(component->GetLoginInfo(small, 4), -1);
    EXPECT_EQ(component->GetLoginInfo(nullptr, 100), -1);

    // As a non-negative number 99 does override the site's user, but the lookup finds nobody with
    // that id.
    Kickoff::Testing::SetLoggedInUser(99);
    EXPECT_EQ(component->GetLoginInfo(&record, sizeof(record)), -1);
    Kickoff::Testing::SetLoggedInUser(-1);
}
