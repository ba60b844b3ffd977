#pragma once
// The logged-in client user and the rights of the client's users. The site
// simulates a client that is already logged in; safe from any thread.

#include <cstdint>
#include <string>

#include "Kickoff_export.h"

struct KWDXUserInfo_t {
    int nUserId = 0;
    std::string strName;
    int nRoleId = 0;
    // Menu rights; 0x4000000 personnel management, 0x100000 attendance.
    uint64_t ullMenuRights = 0;
};

class KICKOFF_EXPORT UserRoleCommon {
public:
    // The logged-in user's id; -1 when the site names none.
    static int LogInUser();
    // false for an unknown id.
    static bool GetUserInfo(int userId, KWDXUserInfo_t& info);

    UserRoleCommon() = delete;
};
