/*
 * Copies the logged-in user's id and name into a caller's buffer as one flat record, looking the
 * user up afresh on each call, so the shared component holds no state.
 */
#include "Kickoff/KickoffComponent.h"

#include <cstring>
#include <string>

#include "Kickoff/UserRoleCommon.h"

namespace Kickoff {

IKickoffComponent::~IKickoffComponent() = default;

namespace {

class Component final : public IKickoffComponent {
public:
    int GetLoginInfo(void* buf, int size) override {
        constexpr int kHead = static_cast<int>(sizeof(int32_t));
        if (buf == nullptr || size < kHead + 1) return -1;
        KWDXUserInfo_t user;
        if (!UserRoleCommon::GetUserInfo(UserRoleCommon::LogInUser(), user)) return -1;
        tagLoginRecord record;
        record.nUserId = user.nUserId;
        // The name is cut to the record; a shorter buffer cuts it further.
        std::strncpy(record.szUserName, user.strName.c_str(), sizeof(record.szUserName) - 1);
        const int written = size < static_cast<int>(sizeof(record)) ? size : static_cast<int>(sizeof(record));
        std::memcpy(buf, &record, static_cast<size_t>(written));
        // Needed when a short buffer cuts the name: with size 7 the copy holds the id and "adm",
        // and the "m" gives way to the NUL.
        static_cast<char*>(buf)[written - 1] = '\0';
        return written;
    }
};

}  // namespace

IKickoffComponent* GetKickoffComponent() {
    static Component component;
    return &component;
}

IKickoffComponent* GetKickoffInstance() { return GetKickoffComponent(); }

}  // namespace Kickoff
