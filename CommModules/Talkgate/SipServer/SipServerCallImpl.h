// Inner steps of the SIP server's call routing, shared by its source files.
// Every operation named ...Locked runs with the server's call lock held.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ServerCallDefine.h"
#include "SipServer/SipCallInfo.h"
#include "SipServer/SipServer.h"

namespace Quelt {

class CSipServerCalls {
public:
    typedef std::shared_ptr<CCallInfo> CallPtr;
    typedef std::vector<tag_SERVER_CALLLOG> CallLogs;

    // Holds the call lock for its scope; every path releases it once.
    class CallLock {
    public:
        explicit CallLock(CSipServer& server) : m_server(server) { m_server.m_callLock.enterWriting(); }
        ~CallLock() { m_server.m_callLock.leave(); }
        CallLock(const CallLock&) = delete;
        CallLock& operator=(const CallLock&) = delete;

    private:
        CSipServer& m_server;
    };

    static ISipCallPort* Port(CSipServer& server);

    // What routing has learned of an INVITE before its legs are opened.
    struct InviteRoute {
        std::string caller;
        std::string callee;  // as dialled; the management-centre number once resolved
        std::shared_ptr<CSipDevInfo> callerDev;
        bool park = false;                 // a management-centre call: one station at a time
        bool holdsClient = false;          // a PC client among the registered callees
        std::vector<std::string> targets;  // reachable callees in the number plan's order
        std::map<std::string, std::shared_ptr<CSipDevInfo>> devices;  // their devices
    };
    // The three steps of routing an INVITE. Each answers the caller itself
    // (403 or 404) and gives false when the call goes no further.
    // The caller must be a known agent, registered, online and calling from
    // its registered address.
    static bool AdmitInvite(CSipServer& server, ISipCallPort& port, const SipCallMessage& invite,
                            InviteRoute& route);
    // The callees of the number plan that are registered, online and in reach.
    static bool ResolveCallees(CSipServer& server, ISipCallPort& port, const SipCallMessage& invite,
                               InviteRoute& route);
    // One leg per callee (the first station that takes it for a
    // management-centre call); the call is filed once a leg went out.
    static bool OpenLegs(CSipServer& server, ISipCallPort& port, const SipCallMessage& invite,
                         const InviteRoute& route);

    // The call a Call-ID leads to (through the Call-ID and call tables), or null.
    static CallPtr FindLocked(CSipServer& server, const std::string& callId, int32_t* id = nullptr);
    // The call leaves both tables; its log is collected when it is reported.
    static void EndLocked(CSipServer& server, int32_t id, const tag_SERVER_CALLLOG& log, CallLogs& logs);
    static void EndLocked(CSipServer& server, int32_t id, const std::string& caller, int endType,
                          CallLogs& logs);
    // Sends the collected call logs as event 1 (no lock held).
    static void Report(CSipServer& server, const CallLogs& logs);

    // CANCEL in one leg; a BYE when no CANCEL can be built for it.
    static void CancelLeg(CSipServer& server, const std::string& callee, const tagSessionInfo& leg);
    // Opens the leg of one callee; true when its INVITE was sent.
    static bool OpenLeg(CSipServer& server, CCallInfo& call, const SipCallMessage& invite,
                        const std::string& callee, const CSipDevInfo& device, std::string& callId);

    static int SendCallRing(CSipServer& server, const SipCallMessage& ring, CCallInfo& call);
    static int DealVTInviteResponse(CSipServer& server, const SipCallMessage& answer,
                                    const std::string& callee, CCallInfo& call);
    static int SendCallError(CSipServer& server, const SipCallMessage& answer, const std::string& callee,
                             CCallInfo& call, int32_t id);
    static int SendCallAck(CSipServer& server, const std::string& callee, CCallInfo& call);
    static int SendBye(CSipServer& server, const SipCallMessage& bye, CCallInfo& call,
                       const std::string& from, const std::string& callee, tag_SERVER_CALLLOG& log);
    static int SendCancel(CSipServer& server, CCallInfo& call);
    // Ends a call towards its parties, except the departed ones: ringing legs
    // are cancelled, talking ones get a BYE, a caller still waiting gets 408.
    static void HangUpParties(CSipServer& server, CCallInfo& call,
                              const std::map<std::string, std::string>& departed);
};

// The user part of a From or To value ("%23" read as "#"); empty when none.
std::string CallUserOf(const std::string& headerValue);

}  // namespace Quelt
