/*
 * Answers who is logged in and finds a user's name, role and rights in the simulated site's list;
 * a process-wide override takes precedence over the site's user.
 */
#include "Kickoff/UserRoleCommon.h"

#include <atomic>

#include "Keystone/Sim.h"
#include "Kickoff/Testing.h"

namespace {

std::atomic<int> g_loggedInOverride{-1};

}  // namespace

int UserRoleCommon::LogInUser() {
    // Read once, so the value tested is the value returned even if another thread changes it
    // meanwhile.
    const int overridden = g_loggedInOverride.load();
    return overridden >= 0 ? overridden : Quelt::Sim::LoggedInUser();
}

bool UserRoleCommon::GetUserInfo(int userId, KWDXUserInfo_t& info) {
    for (const Quelt::Sim::ClientUser& user : Quelt::Sim::ClientUsers()) {
        if (user.id != userId) continue;
        info.nUserId = user.id;
        info.strName = user.name;
        info.nRoleId = user.roleId;
        info.ullMenuRights = user.menuRights;
        return true;
    }
    return false;
}

namespace Kickoff {
namespace Testing {

void SetLoggedInUser(int userId) { g_loggedInOverride = userId; }

}  // namespace Testing
}  // namespace Kickoff
