// Relay of the answers that the callees give on the server's INVITE legs:
// the first ringing and the first answer go to the caller; a failure ends
// the leg, the call (busy in an ordinary call) or moves a management-centre
// call on to the next station.
#include "Session/SipSdp.h"
#include "SipServer/SipServerCallImpl.h"
#include "SipServer/SipServerConfig.h"
#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
// Carries a callee's answer back to the caller and keeps the state of the call in step.
// RouteAnswer finds call and leg under the call lock, stores the newest ids in the leg and picks a
// handler by kind. The flags bRinged and bAnswered are set only after the message to the caller
// was sent, so a failed send leaves the way open for a later one. When SendCallError gives 1 the
// call is over: RouteAnswer takes it out of the tables and reports it after unlocking.
const char* const kLog = "SipServer/SipServerCallRelay";
}  // namespace

int CSipServer::RouteAnswer(const SipCallMessage& answer, int kind) {
    std::string caller = CallUserOf(answer.strFrom);
    std::string callee = CallUserOf(answer.strTo);
    CSipServerCalls::CallLogs logs;
    int result = 0;
    {
        CSipServerCalls::CallLock lock(*this);
        int32_t id = 0;
        CSipServerCalls::CallPtr call = CSipServerCalls::FindLocked(*this, answer.strCallId, &id);
        // The Call-ID alone is not enough: the From user must be the caller and the To user must
        // still have a leg. A late answer from a callee whose leg was removed therefore stops
        // here.
        if (!call || call->strCallerNum != caller) {
            return 0;
        }
        auto leg = call->mapSession.find(callee);
        if (leg == call->mapSession.end()) {
            return 0;
        }
        // Stored before any handler runs, because ACK, BYE and CANCEL for this leg are sent with
        // these ids. Kind 101 needs nothing more.
        leg->second.nTid = answer.nTid;
        leg->second.nCid = answer.nCid;
        leg->second.nDid = answer.nDid;
        if (kind == 101) {
            result = 1;
        } else if (kind == 180) {
            result = CSipServerCalls::SendCallRing(*this, answer, *call);
        } else if (kind == 200) {
            result = CSipServerCalls::DealVTInviteResponse(*this, answer, callee, *call);
        } else if (CSipServerCalls::SendCallError(*this, answer, callee, *call, id) == 1) {
            CSipServerCalls::EndLocked(*this, id, caller, answer.nStatus == 486 ? 4 : 3, logs);
            result = 1;
        }
    }
    CSipServerCalls::Report(*this, logs);
    return result;
}

// Several callees may ring, but the caller is told once; later ringing gives 1 without sending.
// The flag also survives a change of station.
int CSipServerCalls::SendCallRing(CSipServer& server, const SipCallMessage& ring, CCallInfo& call) {
    if (call.bRinged || call.bAnswered || call.bConnected) {
        return 1;
    }
    ISipCallPort* port = Port(server);
    std::string body = BuildServerRingingBody(CSipServerConfig::ReadVideoEncodeFormat(server.ConfigPath()));
    if (port == nullptr || !port->SendRinging(call.nTid, ring, call.bPark, body)) {
        TALKGATE_LOG(TG_LOG_ERROR, kLog, "sipStack send 180 error\n");
        return 0;
    }
    call.bRinged = true;
    return 1;
}

// Marks the call answered, not connected: SendCallAck does that when the caller's ACK arrives. An
// answer without a body is dropped with 0.
int CSipServerCalls::DealVTInviteResponse(CSipServer& server, const SipCallMessage& answer,
                                          const std::string& callee, CCallInfo& call) {
    if (answer.strBody.empty()) {
        return 0;
    }
    ISipCallPort* port = Port(server);
    if (port == nullptr) {
        return 0;
    }
    if (call.bAnswered || call.bConnected) {
        // Another callee answered first: this one is acknowledged and hung up
        // at once (RFC 3261 section 13.2.2.4) rather than left waiting.
        const tagSessionInfo& leg = call.mapSession[callee];
        port->SendInDialog("ACK", leg.nDid, leg.nTid, leg.nCid);
        port->SendInDialog("BYE", leg.nDid, leg.nTid, leg.nCid);
        call.mapSession.erase(callee);
        return 1;
    }
    // A callee may answer without ringing first; its answer connects all the same.
    if (!port->SendAnswer(call.nTid, answer, callee)) {
        TALKGATE_LOG(TG_LOG_ERROR, kLog, "sipStack send 200 error\n");
        return 0;
    }
    call.bAnswered = true;
    call.strAnswerNum = callee;
    return 1;
}

// A result of 1 means that the call is over and the caller has been sent the status; 0 leaves the
// call in the tables.
int CSipServerCalls::SendCallError(CSipServer& server, const SipCallMessage& answer,
                                   const std::string& callee, CCallInfo& call, int32_t id) {
    if (call.bConnected) {
        return 0;
    }
    int status = answer.nStatus;
    call.mapSession.erase(callee);
    ISipCallPort* port = Port(server);
    if (port == nullptr) {
        return 0;
    }
    if (!call.bPark) {
        if (!call.mapSession.empty()) {
            // With three callees, a 480 from the first just drops its leg. A 486 from the second
            // then cancels the third, and the caller gets 486.
            if (status != 486) {
                return 0;
            }
            for (const auto& leg : call.mapSession) {
                CancelLeg(server, leg.first, leg.second);
            }
            call.mapSession.clear();
        }
    } else if ((status == 486 || status == 408) && call.pInvitePdu) {
        // The next station by priority that is registered, online and reachable.
        while (++call.nCalleeIndex < static_cast<int32_t>(call.vecCallee.size())) {
            const std::string& station = call.vecCallee[static_cast<size_t>(call.nCalleeIndex)];
            std::shared_ptr<CSipDevInfo> dev = server.m_devices.GetOneDevInfoForNum(station);
            if (!dev || !dev->bRegistered || !dev->bOnline) {
                continue;
            }
            std::string legCallId;
            if (OpenLeg(server, call, *call.pInvitePdu, station, *dev, legCallId)) {
                // Filed under the same id, so that RouteAnswer finds this call when the new
                // station answers.
                server.m_mapCallId[legCallId] = id;
                return 0;
            }
            TALKGATE_LOG(TG_LOG_ERROR, kLog,
                         "Priority Invite, the call from [%s] to [%s] start,but callid is null\n",
                         call.strCallerNum.c_str(), station.c_str());
        }
    }
    if (!port->SendStatus(call.nTid, status)) {
        TALKGATE_LOG(TG_LOG_ERROR, kLog, "sipStack send %d error\n", status);
    }
    return 1;
}

}  // namespace Quelt
