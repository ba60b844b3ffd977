// The logged-in user and the rights of the site's users.
#include <gtest/gtest.h>

#include "Keystone/Testing.h"
#include "Kickoff/Testing.h"
#include "Kickoff/UserRoleCommon.h"

TEST(UserRoleCommon, AnswersTheSitesUsersAndTheirRights) {
    ASSERT_TRUE(Quelt::Testing::LoadSite(std::string(std::getenv("KB_APP_DIR")) + "/Sim/Site.json"));
    const int admin = UserRoleCommon::LogInUser();
    KWDXUserInfo_t info;
    ASSERT_TRUE(UserRoleCommon::GetUserInfo(admin, info));
    EXPECT_EQ(info.strName, "admin");
    EXPECT_EQ(info.ullMenuRights & 0x4100000u, 0x4100000u);

    Kickoff::Testing::SetLoggedInUser(2);
    ASSERT_TRUE(UserRoleCommon::GetUserInfo(UserRoleCommon::LogInUser(), info));
    EXPECT_EQ(info.strName, "operator");
    EXPECT_EQ(info.ullMenuRights & 0x4000000u, 0u);
    EXPECT_EQ(info.ullMenuRights & 0x100000u, 0u);
    Kickoff::Testing::SetLoggedInUser(-1);

    EXPECT_FALSE(UserRoleCommon::GetUserInfo(99, info));
}
