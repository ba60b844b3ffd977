// ACK, BYE and CANCEL of routed calls, the end of a call with its call log,
// and the timer's sweep of calls whose time ran out or whose devices left.
#include "SipServer/SipServerCallImpl.h"
#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
// Confirms answered calls and ends routed ones. RouteRequest finds the call by the request's
// Call-ID and hands it to SendCallAck, SendBye or SendCancel, while SweepCalls walks the call
// table for calls that ran out of time or lost their devices. SendCallAck takes a call from
// answered to connected and replaces the ringing deadline by the talking one, from which SendBye
// later works out the duration. Both entry points change calls under the call lock, collect the
// logs and report them once the lock is released.
const char* const kLog = "SipServer/SipServerCallEnd";
// Upper limit of a connected call. SendBye subtracts it from the deadline again to find when the
// talk began, so both places must use the same value.
const int32_t kTalkSeconds = 7200;
}  // namespace

// Counts filed calls, ringing ones included, not just connected ones.
size_t CSipServer::CallCount() {
    CSipServerCalls::CallLock lock(*this);
    return m_mapCalls.size();
}

// Kind 0 is an ACK, 1 a BYE and 2 a CANCEL. The result is 1 when the request was carried out; a 0
// for an ACK stays unanswered, since SIP has no response to an ACK.
int CSipServer::RouteRequest(const SipCallMessage& request, int kind) {
    std::string from = CallUserOf(request.strFrom);
    // A CANCEL names its callee in the To header, the other two in the request URI.
    std::string callee = CallUserOf(kind == 2 ? request.strTo : request.strRequestUri);
    ISipCallPort* port = CSipServerCalls::Port(*this);
    CSipServerCalls::CallLogs logs;
    int result = 0;
    {
        CSipServerCalls::CallLock lock(*this);
        int32_t id = 0;
        CSipServerCalls::CallPtr call = CSipServerCalls::FindLocked(*this, request.strCallId, &id);
        if (kind == 0) {
            // The empty iterator stands in when there is no call; the test below checks call first
            // and so never compares it.
            auto leg =
                call ? call->mapSession.find(callee) : std::map<std::string, tagSessionInfo>::iterator();
            if (call && from == call->strCallerNum && leg != call->mapSession.end()) {
                result = CSipServerCalls::SendCallAck(*this, callee, *call);
            }
        } else if (kind == 1) {
            tag_SERVER_CALLLOG log;
            if (call && CSipServerCalls::SendBye(*this, request, *call, from, callee, log) == 1) {
                log.nEndType = 1;
                CSipServerCalls::EndLocked(*this, id, log, logs);
                // The result stays 0 in the branch after this one, so a hang-up before the ACK
                // ends the call and is still answered with 481.
                result = 1;
            } else if (call && !call->bConnected &&
                       (from == call->strCallerNum || from == call->strAnswerNum)) {
                // A party that hangs up before the ACK takes its session as ended
                // once refused (RFC 3261 section 15.1.2): so does the call, and
                // the other parties are told.
                CSipServerCalls::HangUpParties(*this, *call, {{from, std::string()}});
                CSipServerCalls::EndLocked(*this, id, call->strCallerNum, 3, logs);
            }
        } else if (kind == 2 && call && from == call->strCallerNum) {
            CSipServerCalls::SendCancel(*this, *call);
            CSipServerCalls::EndLocked(*this, id, from, 3, logs);
            result = 1;
        }
    }
    // A BYE or CANCEL that ends no call of this server is refused rather than
    // left to retransmit (RFC 3261 section 15.1.2).
    if (result == 0 && kind != 0 && port != nullptr) {
        TALKGATE_LOG(TG_LOG_WARN, kLog, "%s from [%s] matches no call, answered 481\n",
                     kind == 1 ? "BYE" : "CANCEL", from.c_str());
        port->SendStatus(request.nTid, 481);
    }
    CSipServerCalls::Report(*this, logs);
    return result;
}

// Passes the caller's ACK to the callee's leg and only then marks the call connected, so a failed
// send changes nothing. A repeated ACK finds bConnected set and gives 0.
int CSipServerCalls::SendCallAck(CSipServer& server, const std::string& callee, CCallInfo& call) {
    // The answer counts, not the ringing before it: a callee may answer at once.
    if (!call.bAnswered || call.bConnected) {
        return 0;
    }
    ISipCallPort* port = Port(server);
    const tagSessionInfo leg = call.mapSession[callee];
    int ret =
        port == nullptr ? ISipCallPort::kNotBuilt : port->SendInDialog("ACK", leg.nDid, leg.nTid, leg.nCid);
    if (ret == ISipCallPort::kNotBuilt) {
        return 0;
    }
    if (ret != ISipCallPort::kSent) {
        TALKGATE_LOG(TG_LOG_ERROR, kLog, "sipStack send ack error\n");
        return 0;
    }
    call.bConnected = true;
    call.strAnswerNum = callee;
    call.nDeadline = server.NowSeconds() + kTalkSeconds;
    // The other callees stop ringing here. Afterwards mapSession holds just the talking leg, which
    // is why SweepCalls ends a connected call as soon as its callee goes offline.
    for (auto it = call.mapSession.begin(); it != call.mapSession.end();) {
        if (it->first == callee) {
            ++it;
            continue;
        }
        CancelLeg(server, it->first, it->second);
        it = call.mapSession.erase(it);
    }
    return 1;
}

// Answers the party that hangs up and sends a BYE into the dialog of the other one. A pair other
// than the caller and the answering callee gives 0 before anything is sent.
int CSipServerCalls::SendBye(CSipServer& server, const SipCallMessage& bye, CCallInfo& call,
                             const std::string& from, const std::string& callee, tag_SERVER_CALLLOG& log) {
    if (from.empty() || callee.empty() || from == callee || !call.bConnected) {
        return 0;
    }
    int did = 0, tid = 0, cid = 0;
    if (from == call.strCallerNum && callee == call.strAnswerNum) {
        auto leg = call.mapSession.find(callee);
        if (leg == call.mapSession.end()) {
            return 0;
        }
        did = leg->second.nDid;
        tid = leg->second.nTid;
        cid = leg->second.nCid;
    } else if (from == call.strAnswerNum && callee == call.strCallerNum) {
        // The caller's dialog is kept in the call itself, the callee's in its leg.
        did = call.nDid;
        tid = call.nTid;
        cid = call.nCid;
    } else {
        return 0;
    }
    ISipCallPort* port = Port(server);
    if (port == nullptr) {
        return 0;
    }
    if (!port->SendStatus(bye.nTid, 200)) {
        TALKGATE_LOG(TG_LOG_ERROR, kLog, "sipStack answer BYE of [%s] error\n", from.c_str());
    }
    if (port->SendInDialog("BYE", did, tid, cid) != ISipCallPort::kSent) {
        // The requester has hung up whatever happens here: the call ends, and
        // the other party's dialog is left to its own session timer.
        TALKGATE_LOG(TG_LOG_ERROR, kLog, "sipStack send BYE to [%s] error\n",
                     (from == call.strCallerNum ? call.strAnswerNum : call.strCallerNum).c_str());
    }
    log.strCallerNum = call.strCallerNum;
    log.strCalleeNum = call.strAnswerNum;
    // The deadline is the time of the ACK plus 7200. An ACK at 1000 sets 8200, and a BYE at 1090
    // gives 1090 - 8200 + 7200 = 90 seconds.
    log.nDuration = server.NowSeconds() - call.nDeadline + kTalkSeconds;
    call.bConnected = false;
    return 1;
}

int CSipServerCalls::SendCancel(CSipServer& server, CCallInfo& call) {
    for (const auto& leg : call.mapSession) {
        CancelLeg(server, leg.first, leg.second);
    }
    call.mapSession.clear();
    return 1;
}

// Only the keys of departed are looked at; the values play no part, so RouteRequest can pass an
// empty string. The call stays in the tables until the caller of this method runs EndLocked.
void CSipServerCalls::HangUpParties(CSipServer& server, CCallInfo& call,
                                    const std::map<std::string, std::string>& departed) {
    ISipCallPort* port = Port(server);
    if (port == nullptr) {
        return;
    }
    bool callerStays = departed.count(call.strCallerNum) == 0;
    for (const auto& leg : call.mapSession) {
        if (departed.count(leg.first) != 0) {
            continue;
        }
        if (call.bAnswered && leg.first == call.strAnswerNum) {
            if (port->SendInDialog("BYE", leg.second.nDid, leg.second.nTid, leg.second.nCid) !=
                ISipCallPort::kSent) {
                TALKGATE_LOG(TG_LOG_ERROR, kLog, "sipStack send BYE to [%s] error\n", leg.first.c_str());
            }
        } else {
            CancelLeg(server, leg.first, leg.second);
        }
    }
    call.mapSession.clear();
    if (!callerStays) {
        return;
    }
    // After the answer the caller has a dialog that needs a BYE; before it the INVITE is still
    // open and takes a final status.
    if (call.bAnswered) {
        if (port->SendInDialog("BYE", call.nDid, call.nTid, call.nCid) != ISipCallPort::kSent) {
            TALKGATE_LOG(TG_LOG_ERROR, kLog, "sipStack send BYE to [%s] error\n", call.strCallerNum.c_str());
        }
    } else if (!port->SendStatus(call.nTid, 408)) {
        TALKGATE_LOG(TG_LOG_ERROR, kLog, "sipStack send 408 to [%s] error\n", call.strCallerNum.c_str());
    }
}

// The value of now must come from the clock behind nDeadline. The offline map is keyed by device
// number.
void CSipServer::SweepCalls(const std::map<std::string, std::string>& offline, int32_t now) {
    CSipServerCalls::CallLogs logs;
    {
        CSipServerCalls::CallLock lock(*this);
        std::vector<int32_t> ended;
        for (auto& entry : m_mapCalls) {
            CCallInfo& call = *entry.second;
            bool callerLeft = offline.count(call.strCallerNum) != 0;
            // A call filed at 1000 has the deadline 1180: it is kept at 1179 and ends at 1180. In
            // time and with its caller present, it loses only the legs of departed callees and
            // lives on while one remains.
            if (now < call.nDeadline && !callerLeft) {
                for (auto it = call.mapSession.begin(); it != call.mapSession.end();) {
                    it = offline.count(it->first) != 0 ? call.mapSession.erase(it) : std::next(it);
                }
                if (!call.mapSession.empty()) {
                    continue;
                }
            }
            // Whoever is still ringing or talking is told that the call ended.
            CSipServerCalls::HangUpParties(*this, call, offline);
            // Ids are collected first because EndLocked erases from m_mapCalls, which would
            // invalidate the iterator of this loop.
            ended.push_back(entry.first);
        }
        for (int32_t id : ended) {
            auto call = m_mapCalls.find(id);
            // Copied because EndLocked erases the table's entry for the call.
            std::string caller = call->second->strCallerNum;
            TALKGATE_LOG(TG_LOG_INFO, kLog, "call %d of [%s] swept\n", id, caller.c_str());
            CSipServerCalls::EndLocked(*this, id, caller, 2, logs);
        }
    }
    CSipServerCalls::Report(*this, logs);
}

}  // namespace Quelt
