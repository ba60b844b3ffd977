// Call set-up of the SIP server: an INVITE from a registered device is routed
// to the devices its number names, one outgoing INVITE leg per callee (one
// station at a time by priority for a management-centre call).
#include <ctime>

#include "Session/SipStackCommon.h"
#include "SipServer/SipServerCallImpl.h"
#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {

// Turns an incoming INVITE into a filed call with one or more outgoing legs. RouteInvite runs
// AdmitInvite, ResolveCallees and OpenLegs in that order, and an InviteRoute carries what one step
// learns to the next; the step that refuses has sent the final status itself, so RouteInvite just
// returns 0. The finished CCallInfo is kept in m_mapCalls under a numeric id, and m_mapCallId
// leads to that id from the caller's Call-ID and from those of the legs. Both tables are used
// under the call lock: FindLocked and EndLocked expect it held, while Report belongs after its
// release.
const char* const kLog = "SipServer/SipServerCall";
// Counted from the filing of the call, not from the first ringing. Moving a management-centre call
// on to its next station does not renew it, so the stations share these 180 seconds until an ACK
// sets the talking limit.
const int32_t kRingSeconds = 180;

bool IsStationKind(EM_SIPDEV_TYPE kind) {
    return kind == EM_SIPDEV_DOOR || kind == EM_SIPDEV_VILLA || kind == 5 || kind == 6;
}

// Text of the part of a "#"-separated number (0 first); false when the number
// has fewer "#" than the part needs.
bool PartOf(const std::string& number, int index, std::string& part) {
    size_t start = 0;
    // Each pass skips one part: for "3#2#101" and index 1, start moves from 0 to 2, just behind
    // the first "#".
    for (int i = 0; i < index; ++i) {
        size_t hash = number.find('#', start);
        if (hash == std::string::npos) {
            return false;
        }
        start = hash + 1;
    }
    size_t end = number.find('#', start);
    // Part 0 may be the whole number, but a later part must be closed by another "#": in "3#2#101"
    // part 1 is "2", while part 2 gives false because no "#" follows "101". On false, part keeps
    // its old value.
    if (end == std::string::npos && index > 0) {
        return false;
    }
    part = number.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

size_t HashCount(const std::string& number) {
    size_t count = 0;
    for (char c : number) {
        count += c == '#' ? 1 : 0;
    }
    return count;
}

// Door, villa and the further stations ring only devices of their own
// building; indoor monitors only stations of their own building.
bool OutsideBuilding(int mode, const std::string& caller, EM_SIPDEV_TYPE callerKind,
                     const std::string& callee, EM_SIPDEV_TYPE calleeKind) {
    bool tested = IsStationKind(callerKind) || (callerKind == EM_SIPDEV_INDOOR && IsStationKind(calleeKind));
    // A number without "#" names no building, so such a pair is let through, as is any pair in a
    // mode other than 0 and 1.
    if (!tested || (mode != 0 && mode != 1) || HashCount(caller) == 0 || HashCount(callee) == 0) {
        return false;
    }
    std::string a, b;
    PartOf(caller, 0, a);
    PartOf(callee, 0, b);
    if (a != b) {
        return true;
    }
    // Mode 0 compares the second part too, once both numbers have the two "#" that PartOf needs
    // for it. When "1#2#101" calls "1#3#102" the first parts agree but "2" differs from "3": mode
    // 0 gives true, mode 1 false. Parts are compared as text, so "01" and "1" differ.
    if (mode == 0 && HashCount(caller) >= 2 && HashCount(callee) >= 2) {
        PartOf(caller, 1, a);
        PartOf(callee, 1, b);
        return a != b;
    }
    return false;
}

}  // namespace

std::string CallUserOf(const std::string& headerValue) {
    std::string user;
    UserOfHeaderValue(headerValue, false, user);
    return user;
}

// Null brings back the stack's own port, because Port() looks at this field each time it is asked.
void CSipServer::SetCallPort(ISipCallPort* port) { m_pCallPort = port; }

ISipCallPort* CSipServerCalls::Port(CSipServer& server) {
    return server.m_pCallPort != nullptr ? server.m_pCallPort : server.StackCallPort();
}

int CSipServer::RouteInvite(const SipCallMessage& invite) {
    TALKGATE_LOG(TG_LOG_INFO, kLog, "****************DealInvite\n");
    ISipCallPort* port = CSipServerCalls::Port(*this);
    if (port == nullptr) {
        return 0;
    }
    CSipServerCalls::InviteRoute route;
    if (!CSipServerCalls::AdmitInvite(*this, *port, invite, route) ||
        !CSipServerCalls::ResolveCallees(*this, *port, invite, route)) {
        return 0;
    }
    return CSipServerCalls::OpenLegs(*this, *port, invite, route) ? 1 : 0;
}

// The order of the checks matters: the device record must be found before its flags and address
// are read, and the first failed check sends the one final status for this INVITE.
bool CSipServerCalls::AdmitInvite(CSipServer& server, ISipCallPort& port, const SipCallMessage& invite,
                                  InviteRoute& route) {
    EM_SIPDEV_TYPE agentKind = EM_SIPDEV_UNKNOWN;
    CSipNumberPlan::GetDevTypeForAgent(invite.strUserAgent, agentKind);
    if (agentKind == EM_SIPDEV_UNKNOWN) {
        // A final answer, so that the caller does not wait for a call that
        // will never be routed.
        TALKGATE_LOG(TG_LOG_ERROR, kLog, "CSipServer::DealInvite unknown User-Agent [%s]\n",
                     invite.strUserAgent.c_str());
        port.SendStatus(invite.nTid, 403);
        return false;
    }
    route.caller = CallUserOf(invite.strFrom);
    route.callee = CallUserOf(invite.strTo);
    if (invite.strCallId.empty() || route.caller.empty() || route.callee.empty()) {
        TALKGATE_LOG(TG_LOG_ERROR, kLog,
                     "CSipServer::DealInvite Call-ID or uniUserID or strInvitee is null\n");
        port.SendStatus(invite.nTid, 404);
        return false;
    }
    // The record stays in the route, since OpenLegs copies the caller's address and port from it
    // into the call.
    route.callerDev = server.m_devices.GetOneDevInfoForNum(route.caller);
    if (!route.callerDev) {
        TALKGATE_LOG(TG_LOG_ERROR, kLog, "CSipServer::DealInvite uniUserID is null\n");
        port.SendStatus(invite.nTid, 404);
        return false;
    }
    if (!route.callerDev->bRegistered || !route.callerDev->bOnline) {
        TALKGATE_LOG(TG_LOG_ERROR, kLog, "CSipServer::DealInvite uniUserID is offline\n");
        port.SendStatus(invite.nTid, 404);
        return false;
    }
    // Only the device itself may call in its name: the INVITE must come from
    // the address it registered from (the From header is the sender's claim).
    if (invite.strSourceIp.empty() || invite.strSourceIp != route.callerDev->strIp) {
        TALKGATE_LOG(TG_LOG_ERROR, kLog, "CSipServer::DealInvite [%s] registered from %s, INVITE from %s\n",
                     route.caller.c_str(), route.callerDev->strIp.c_str(), invite.strSourceIp.c_str());
        port.SendStatus(invite.nTid, 403);
        return false;
    }
    return true;
}

// Filters the number plan's result down to the devices that can be rung now. A number that drops
// out is skipped silently; the caller gets 404 only when none is left.
bool CSipServerCalls::ResolveCallees(CSipServer& server, ISipCallPort& port, const SipCallMessage& invite,
                                     InviteRoute& route) {
    const std::string& caller = route.caller;
    EM_SIPDEV_TYPE callerKind = server.m_devices.GetFromNumType(caller);
    // Replaced before the number plan is asked, so that this dialled number is analysed as the
    // management-centre number. The same digits from another kind of caller go to the plan
    // unchanged.
    if (callerKind == EM_SIPDEV_MANAGE && route.callee == "888888001") {
        route.callee = CSipNumberPlan::kManagementCentreNumber;
    }
    std::vector<std::string> numbers;
    // Fills both numbers and route.park; park decides in OpenLegs whether one station or all
    // callees ring.
    server.m_plan.AnalyzeNumber(caller, route.callee, numbers, route.park, callerKind);
    for (const std::string& number : numbers) {
        // The caller's own number counts as having no device, so a device never rings itself when
        // the plan includes it.
        std::shared_ptr<CSipDevInfo> dev =
            number == caller ? nullptr : server.m_devices.GetOneDevInfoForNum(number);
        if (!dev || !dev->bRegistered || !dev->bOnline) {
            continue;
        }
        // Noted before the building test, so a registered and online PC client counts even if it
        // is then left out as a callee. OpenLegs turns this into bReportLog for a
        // management-centre call.
        route.holdsClient = route.holdsClient || dev->emDevType == EM_SIPDEV_PC;
        if (OutsideBuilding(server.m_plan.NumberingMode(), caller, callerKind, number, dev->emDevType)) {
            continue;
        }
        // The two containers must stay in step: targets keeps the plan's order, and OpenLegs looks
        // up each station with devices.at(), which throws for a missing key. As a map, devices
        // also folds a repeated number into one leg of an ordinary call.
        route.targets.push_back(number);
        route.devices[number] = dev;
    }
    if (route.targets.empty()) {
        TALKGATE_LOG(TG_LOG_ERROR, kLog, "CSipServer::DealInvite vecToNum is null\n");
        port.SendStatus(invite.nTid, 404);
        return false;
    }
    return true;
}

// Builds the call, sends the INVITEs and files the call only if at least one went out. With no leg
// the caller gets 404, and the unfiled call disappears with its last shared pointer.
bool CSipServerCalls::OpenLegs(CSipServer& server, ISipCallPort& port, const SipCallMessage& invite,
                               const InviteRoute& route) {
    auto call = std::make_shared<CCallInfo>();
    call->strCallerNum = route.caller;
    call->bPark = route.park;
    call->nCid = invite.nCid;
    call->nTid = invite.nTid;
    call->nDid = invite.nDid;
    call->strCallerIp = route.callerDev->strIp;
    call->nCallerPort = route.callerDev->nPort;
    std::vector<std::string> legCallIds;
    if (route.park) {
        // Later stations are invited from SendCallError, after RouteInvite has returned, so the
        // call needs its own copy of the INVITE. The pPdu pointer is cleared in that copy so that
        // nothing follows it then.
        call->pInvitePdu.reset(new SipCallMessage(invite));
        call->pInvitePdu->pPdu = nullptr;
        // The full list stays with the call, not just the station now ringing: SendCallError goes
        // on from nCalleeIndex.
        call->vecCallee = route.targets;
        call->bReportLog = route.holdsClient;
        // Stations by priority: the first whose INVITE goes out rings.
        for (size_t i = 0; i < route.targets.size(); ++i) {
            const std::string& station = route.targets[i];
            std::string callId;
            // Set before the attempt, so that after the break it names the station that was really
            // invited. If station 0 cannot be sent to and station 1 can, the index stays at 1 and
            // the next try starts at 2.
            call->nCalleeIndex = static_cast<int32_t>(i);
            if (OpenLeg(server, *call, invite, station, *route.devices.at(station), callId)) {
                legCallIds.push_back(callId);
                break;
            }
        }
    } else {
        // Legs in callee-number order.
        for (const auto& entry : route.devices) {
            std::string callId;
            if (OpenLeg(server, *call, invite, entry.first, *entry.second, callId)) {
                legCallIds.push_back(callId);
            }
        }
    }
    if (legCallIds.empty()) {
        TALKGATE_LOG(TG_LOG_ERROR, kLog, "CSipServer::DealInvite nDevNum is 0\n");
        port.SendStatus(invite.nTid, 404);
        return false;
    }

    CallLock lock(server);
    int32_t id = server.m_nNextCallId;
    // Ids wrap to 0 early: after 2147483646 comes 0, so id + 1 never exceeds the int32_t range.
    server.m_nNextCallId = id + 1 >= 2147483647 ? 0 : id + 1;
    // The caller's requests carry this Call-ID and the callees' answers carry those of their legs;
    // filing them all under one id lets FindLocked reach the same call from either side.
    server.m_mapCallId[invite.strCallId] = id;
    for (const std::string& legCallId : legCallIds) {
        server.m_mapCallId[legCallId] = id;
    }
    // The deadline uses the server's own clock, which SendCallAck and SendBye read as well; the
    // start time is calendar time and goes into the call log.
    call->nDeadline = server.NowSeconds() + kRingSeconds;
    call->nStartTime = static_cast<int32_t>(std::time(nullptr));
    server.m_mapCalls[id] = call;
    return true;
}

// Also used by SendCallError for the next station. The leg enters mapSession only after a
// successful send, so a failed attempt leaves the call without a trace of that callee.
bool CSipServerCalls::OpenLeg(CSipServer& server, CCallInfo& call, const SipCallMessage& invite,
                              const std::string& callee, const CSipDevInfo& device, std::string& callId) {
    tagVideoTalkInfo info;
    info.strCalleeNum = callee;
    info.strCalleeIp = device.strIp;
    info.strCalleePort = std::to_string(device.nPort);
    info.strCallerNum = call.strCallerNum;
    info.strCallerIp = call.strCallerIp;
    info.strCallerPort = std::to_string(call.nCallerPort);
    int dialog = 0;
    ISipCallPort* port = Port(server);
    bool sent = port != nullptr && port->SendLegInvite(invite, info, dialog);
    // The port must also have filled in the Call-ID: without it the answers of this leg could not
    // be matched to the call.
    if (!sent || info.strCallId.empty()) {
        // A leg that never went out is not waited for.
        TALKGATE_LOG(TG_LOG_ERROR, kLog,
                     "SipModule::DealInvite(), the call from [%s] to [%s] start,but callid is null\n",
                     call.strCallerNum.c_str(), callee.c_str());
        return false;
    }
    tagSessionInfo leg;
    // Only the dialog id is known yet; RouteAnswer adds nTid and nCid from the callee's first
    // answer.
    leg.nDid = dialog;
    leg.strIp = device.strIp;
    leg.nPort = device.nPort;
    call.mapSession[callee] = leg;
    callId = info.strCallId;
    TALKGATE_LOG(TG_LOG_INFO, kLog, "SipModule::DealInvite(), the call from [%s] to [%s] start\n",
                 call.strCallerNum.c_str(), callee.c_str());
    return true;
}

// True means that the number is taking part in a call, as caller, as a callee with a leg, or as a
// listed station of a management-centre call. Such a station counts even before its turn and after
// it has refused.
bool CSipServer::GetDevCallEnable(const std::string& number) {
    CSipServerCalls::CallLock lock(*this);
    for (const auto& entry : m_mapCalls) {
        const CCallInfo& call = *entry.second;
        if (call.strCallerNum == number || call.mapSession.count(number) != 0) {
            return true;
        }
        for (const std::string& station : call.vecCallee) {
            if (station == number) {
                return true;
            }
        }
    }
    return false;
}

// The id is written only when a call is found, so a caller must test the pointer before using the
// id.
CSipServerCalls::CallPtr CSipServerCalls::FindLocked(CSipServer& server, const std::string& callId,
                                                     int32_t* id) {
    auto byCallId = server.m_mapCallId.find(callId);
    if (byCallId == server.m_mapCallId.end()) {
        return nullptr;
    }
    auto call = server.m_mapCalls.find(byCallId->second);
    if (call == server.m_mapCalls.end()) {
        return nullptr;
    }
    if (id != nullptr) {
        *id = byCallId->second;
    }
    return call->second;
}

// An unknown id changes nothing and adds no log, so ending a call twice yields one log at most.
void CSipServerCalls::EndLocked(CSipServer& server, int32_t id, const tag_SERVER_CALLLOG& log,
                                CallLogs& logs) {
    auto call = server.m_mapCalls.find(id);
    if (call == server.m_mapCalls.end()) {
        return;
    }
    // OpenLegs sets this flag only for management-centre calls with a PC client among the callees;
    // other calls end without a log. The start time comes from the call, whatever the given log
    // holds.
    if (call->second->bReportLog) {
        logs.push_back(log);
        logs.back().nStartTime = call->second->nStartTime;
    }
    server.m_mapCalls.erase(call);
    // A call has several Call-IDs, including those of stations tried earlier, so the table is
    // searched by id and not by key.
    for (auto it = server.m_mapCallId.begin(); it != server.m_mapCallId.end();) {
        it = it->second == id ? server.m_mapCallId.erase(it) : std::next(it);
    }
}

void CSipServerCalls::EndLocked(CSipServer& server, int32_t id, const std::string& caller, int endType,
                                CallLogs& logs) {
    tag_SERVER_CALLLOG log;
    log.strCallerNum = caller;
    log.nEndType = endType;
    EndLocked(server, id, log, logs);
}

void CSipServerCalls::Report(CSipServer& server, const CallLogs& logs) {
    for (const tag_SERVER_CALLLOG& log : logs) {
        // The callback takes a non-const pointer, so it gets a copy that lives until it returns.
        tag_SERVER_CALLLOG copy = log;
        server.OnEventCallBack(EM_EVENT_SERVER_CALLLOG, &copy, static_cast<int>(sizeof(copy)));
    }
}

// Leaves mapSession alone, so that callers can run it while walking the legs; they remove the leg
// afterwards.
void CSipServerCalls::CancelLeg(CSipServer& server, const std::string& callee, const tagSessionInfo& leg) {
    ISipCallPort* port = Port(server);
    if (port == nullptr) {
        return;
    }
    int ret = port->SendInDialog("CANCEL", leg.nDid, leg.nTid, leg.nCid);
    // Only a CANCEL that could not be built is replaced by a BYE; one that was built but not sent
    // is just logged.
    if (ret == ISipCallPort::kNotBuilt) {
        ret = port->SendInDialog("BYE", leg.nDid, leg.nTid, leg.nCid);
    }
    if (ret != ISipCallPort::kSent) {
        TALKGATE_LOG(TG_LOG_ERROR, kLog, "sipStack send CANCEL error\n");
        TALKGATE_LOG(TG_LOG_DEBUG, kLog, "leg of [%s] did=%d tid=%d\n", callee.c_str(), leg.nDid, leg.nTid);
    }
}

}  // namespace Quelt
