// Records of the calls that the SIP server routes, the message fields the
// routing reads, and the port through which it sends SIP messages (the
// stack's call handler in the server, a recorder in tests).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarsk {
namespace SipStack {
class CSipPdu;
}  // namespace SipStack
}  // namespace Tarsk

namespace Quelt {

// The fields of one SIP request or answer that call routing reads; every
// text is the first value of its header as received.
struct SipCallMessage {
    int nTid = -1;  // transaction id the stack gave the message
    int nCid = -1;
    int nDid = -1;
    int nStatus = 0;  // answers only
    std::string strCallId;
    std::string strFrom;
    std::string strTo;
    std::string strRequestUri;  // requests only
    bool bHasUserAgent = false;
    std::string strUserAgent;
    bool bHasContact = false;
    std::string strContact;
    bool bHasTransMode = false;
    std::string strTransMode;
    std::string strBody;  // whole, at its real length
    // Transport source of a request packet (not its Via, which the sender writes).
    std::string strSourceIp;
    int nSourcePort = 0;
    // The stack's message while its event runs (headers are copied from it
    // into relayed answers); null in stored copies and tests.
    Tarsk::SipStack::CSipPdu* pPdu = nullptr;
};

// One outgoing leg of a routed call.
struct tagSessionInfo {
    int32_t nTid = 0;  // ids of the callee's last answer on this leg (0 until then)
    int32_t nCid = 0;
    int32_t nDid = 0;  // before any answer: the dialog the stack opened for the leg's INVITE
    std::string strIp;
    int32_t nPort = 0;
};

// What opening one leg needs.
struct tagVideoTalkInfo {
    std::string strCalleeNum;
    std::string strCalleeIp;
    std::string strCalleePort;
    std::string strCallerNum;
    std::string strCallerIp;
    std::string strCallerPort;
    std::string strCallId;  // out: Call-ID of the new leg, empty when none was made
};

// One routed call.
class CCallInfo {
public:
    std::string strCallerNum;
    int32_t nTid = 0;  // the caller's INVITE transaction: answers to the caller go here
    int32_t nCid = 0;
    int32_t nDid = 0;
    std::string strCallerIp;
    int32_t nCallerPort = 0;
    std::map<std::string, tagSessionInfo> mapSession;  // open legs by callee number
    std::vector<std::string> vecCallee;                // management-centre call: stations by priority
    int32_t nCalleeIndex = 0;
    bool bPark = false;  // management-centre call ("888888")
    bool bRinged = false;
    bool bAnswered = false;
    bool bConnected = false;
    int32_t nDeadline = 0;  // monotonic seconds
    std::string strAnswerNum;
    // Management-centre call: the caller's INVITE, from which the next
    // station's leg is built.
    std::unique_ptr<SipCallMessage> pInvitePdu;
    int32_t nStartTime = 0;  // seconds since 1970
    bool bReportLog = false;
};

// Where the call routing's SIP messages go.
class ISipCallPort {
public:
    enum { kSent = 0, kNotBuilt = -1, kNotSent = -2 };

    virtual ~ISipCallPort() = default;
    // An answer without body on a server transaction; true when sent.
    virtual bool SendStatus(int tid, int status) = 0;
    // The INVITE of one leg, built from the caller's INVITE for the callee of
    // info. Writes info.strCallId when the INVITE was built and dialogId when
    // it was sent; true when sent.
    virtual bool SendLegInvite(const SipCallMessage& invite, tagVideoTalkInfo& info, int& dialogId) = 0;
    // The callee's ringing relayed on the caller's transaction with body.
    virtual bool SendRinging(int callerTid, const SipCallMessage& ring, bool managementCentre,
                             const std::string& body) = 0;
    // The callee's answer (and its SDP) relayed on the caller's transaction.
    virtual bool SendAnswer(int callerTid, const SipCallMessage& answer, const std::string& calleeNum) = 0;
    // ACK, BYE or CANCEL in a dialog: kSent, kNotBuilt or kNotSent.
    virtual int SendInDialog(const char* method, int did, int tid, int cid) = 0;
};

}  // namespace Quelt
