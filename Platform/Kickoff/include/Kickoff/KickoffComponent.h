#pragma once
// The client start-up component: the record of the logged-in user. The host
// lends it to the pages (its component and instance getters answer the same
// object). Safe from any thread.

#include <cstdint>

#include "Kickoff_export.h"

namespace Kickoff {

// The login record: the user's id, then the NUL-terminated UTF-8 name.
struct tagLoginRecord {
    int32_t nUserId = 0;
    char szUserName[64] = {};
};

class KICKOFF_EXPORT IKickoffComponent {
public:
    // Fills buf (size bytes) with the login record, as much of it as fits,
    // the name always NUL-terminated within the buffer. Returns the bytes
    // written, or -1 for a null buffer, a buffer too small for the id and a
    // NUL, or no logged-in user (the buffer is then untouched).
    virtual int GetLoginInfo(void* buf, int size) = 0;

protected:
    virtual ~IKickoffComponent();
};

// The process's one component.
KICKOFF_EXPORT IKickoffComponent* GetKickoffComponent();
KICKOFF_EXPORT IKickoffComponent* GetKickoffInstance();

}  // namespace Kickoff
