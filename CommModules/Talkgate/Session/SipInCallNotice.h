// What the client call handler makes of the SIP events of a call, as pure
// functions of the texts it reads from the SIP messages: the notice records
// handed to the client manager and the decision what to send and keep.
#pragma once

#include <string>

#include "CallMsg/SipNetData.h"

namespace Quelt {

// The texts and ids of one received SIP message that the notices are made of.
struct SipMessageTexts {
    int nTid = 0;
    int nCid = 0;
    int nDid = 0;
    int nStatus = 0;           // answers only
    std::string strMethod;     // answers only: method of the answered request
    std::string strBody;       // the whole body ("" when there is none)
    std::string strUserAgent;  // first User-Agent value
    std::string strFrom;       // first From value
    std::string strTo;         // first To value
    std::string strContact;    // first Contact value
    bool bHasContact = false;
};

// Fills the notice of an incoming INVITE (kind 2, not a response). Returns
// false, leaving the record as it was, when the INVITE carries no SDP body:
// nothing is posted then.
bool BuildIncomingInviteNotice(const SipMessageTexts& invite, tagSipNetData& notice);

// What to do with an answer to this side's INVITE.
struct InviteAnswerDecision {
    bool bPost = false;            // hand the notice to the client manager
    bool bSendAck = false;         // a 2xx is acknowledged (RFC 3261 section 13.2.2.4)
    bool bSendBye = false;         // after the ACK: the 2xx is unusable, end its dialog at once
    bool bRemoveSequence = false;  // a final answer ends the INVITE's entry in the sequence table
};

// Local refusal statuses that a notice carries when a 2xx cannot be used.
enum { kStatusNoSdpAnswer = 488, kStatusAckFailed = 500 };

// Fills the notice of an answer (status, ids, body, To and Contact values) to
// the INVITE whose waiting message has the given sequence number:
//  100/101: ignored.
//  180: ringing notice (kind 3, not a response); the table entry stays.
//  2xx: answer (kind 2) with the SDP answer's audio, address and ports and the
//       callee number of the To value; a 2xx without SDP is acknowledged,
//       ended with BYE and reported as refused (488).
//  302: redirect (kind 2) with the Contact's number; without Contact ignored.
//  486, 603: busy (kind 4, failed). Any other status: failed answer (kind 2).
InviteAnswerDecision BuildInviteAnswerNotice(const SipMessageTexts& answer, int sequence,
                                             tagSipNetData& notice);

// A 2xx whose ACK could not be sent is reported as refused (500), so the
// waiting call ends now instead of by its time-out.
void MarkAckFailed(tagSipNetData& notice);

// Notice of a BYE in a call (kind 8): To user as call number, From user as
// transmitting party.
void BuildByeNotice(const SipMessageTexts& bye, tagSipNetData& notice);

// Notice of a CANCEL (kind 10): To user, host and port; From user as caller.
void BuildCancelNotice(const SipMessageTexts& cancel, tagSipNetData& notice);

// Request URI of an outgoing INVITE, "sip:callee@ip:port"; false when it would
// exceed 127 characters.
bool FormatInviteTarget(const std::string& callee, const std::string& serverIp, int serverPort,
                        std::string& uri);
// "sip:ip:port" of an out-of-dialog request or a REGISTER; false beyond 127 characters.
bool FormatServerTarget(const std::string& serverIp, int serverPort, std::string& uri);

}  // namespace Quelt
