/*
 * Decides whether an invitation and a cancel belong to the same call, whichever operand comes
 * first, and maps refusal reasons to SIP status codes.
 */
#include "VtCallDefine.h"

#include <cstring>

namespace Quelt {

namespace {
// The texts are zero-terminated inside their arrays; never read past them.
bool SameText(const char (&a)[64], const char (&b)[64]) { return std::strncmp(a, b, sizeof(a)) == 0; }
}  // namespace

// The caller text is compared case-sensitively, so "Bob" and "bob" with equal ids are different
// calls.
bool operator==(const QUELT_VTCALL_INVITE_NOTIFY& invite, const QUELT_VTCALL_CANCEL_NOTIFY& cancel) {
    return invite.nCid == cancel.nCid && invite.nDid == cancel.nDid &&
           SameText(invite.szPeerUser, cancel.szPeerUser);
}

bool operator==(const QUELT_VTCALL_CANCEL_NOTIFY& cancel, const QUELT_VTCALL_INVITE_NOTIFY& invite) {
    return invite == cancel;
}

int RejectReasonToSipStatus(int reason) {
    switch (reason) {
        case RejectReason_Busy:
            return 486;
        case RejectReason_Timeout:
            return 408;
        default:
            return 488;
    }
}

}  // namespace Quelt
