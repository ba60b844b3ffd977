// The SIP server's call entry points over the SIP stack: the stack's messages
// are read into the fields call routing needs, and routing's messages are
// built and sent through the server call handler.
#include <cstring>

#include "Session/SipBody.h"
#include "Session/SipSdp.h"
#include "Session/SipStackCommon.h"
#include "Session/SipStackPdu.h"
#include "SipServer/SipServerCallImpl.h"
#include "SipServer/SipStackModule.h"
#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {

using Tarsk::SipStack::CSipPdu;
using Tarsk::SipStack::CSipRequestPdu;
using Tarsk::SipStack::CSipResponsePdu;

const char* const kLog = "SipServer/SipServerCallStack";

// Returns the header's text and, when asked, reports through present whether the header was found,
// so a caller can test for it without judging by the text.
std::string First(CSipPdu* pdu, const char* name, bool* present = nullptr) {
    std::string value;
    bool found = ParseHeadValue(pdu, name, value);
    if (present != nullptr) {
        *present = found;
    }
    return value;
}

// Where a request came from: the stack writes the packet's source into the
// top Via ("received", RFC 3261 section 18.2.1, and "rport", RFC 3581),
// replacing whatever the sender put there, so "received, else host" is the
// real source rather than the sender's claim.
void ReadSource(CSipRequestPdu* req, SipCallMessage& msg) {
    // The message's source fields are set together or not at all: when no address can be read they
    // keep the defaults of SipCallMessage.
    std::string ip;
    int port = 0;
    if (SourceAddressOf(req, ip, port)) {
        msg.strSourceIp = ip;
        msg.nSourcePort = port;
    }
}

// Fills the fields that requests and responses share. Optional headers get a flag beside their
// text, which the send methods below test before they pass a header on.
void ReadCommon(CSipPdu* pdu, SipCallMessage& msg) {
    // The message keeps the bare pointer, not a copy, and SendRinging reads headers through it
    // later; the message must not be used for that once the PDU is gone.
    msg.pPdu = pdu;
    msg.nTid = pdu->getTid();
    msg.nCid = pdu->getCid();
    msg.nDid = pdu->getDid();
    msg.strCallId = First(pdu, "Call-ID");
    msg.strFrom = First(pdu, "From");
    msg.strTo = First(pdu, "To");
    msg.strUserAgent = First(pdu, "User-Agent", &msg.bHasUserAgent);
    msg.strContact = First(pdu, "Contact", &msg.bHasContact);
    msg.strTransMode = First(pdu, "TransMode", &msg.bHasTransMode);
    ReadSipBody(pdu, msg.strBody);
}

// Reads a request in two steps: the shared fields first, then the request URI and the packet's
// source, which a response does not get here.
SipCallMessage ReadRequest(CSipRequestPdu* req) {
    SipCallMessage msg;
    ReadCommon(req, msg);
    char uri[1024];
    if (req->getReqUri(uri, static_cast<int>(sizeof(uri))) != nullptr) {
        // The length is bounded by the buffer, so a URI that fills all 1024 bytes without a zero
        // byte is not read past its end.
        msg.strRequestUri.assign(uri, strnlen(uri, sizeof(uri)));
    }
    ReadSource(req, msg);
    return msg;
}

SipCallMessage ReadResponse(CSipResponsePdu* rsp) {
    SipCallMessage msg;
    ReadCommon(rsp, msg);
    // The status as received. The Deal methods may hand routing a fixed code instead, so this
    // field is where the exact one remains.
    msg.nStatus = rsp->getStatus();
    return msg;
}

// A number as the user part of a URI: "#" is escaped (RFC 3261 section 19.1.2).
std::string UriUser(const std::string& number) {
    std::string user;
    for (char c : number) {
        user += c == '#' ? std::string("%23") : std::string(1, c);
    }
    return user;
}

// Tries to replace the header and adds it only when there was none to update, so a header the
// stack already wrote does not appear twice.
void SetHeader(CSipPdu* pdu, const char* name, const std::string& value) {
    if (!pdu->updateHeaderValue(name, value.c_str(), 0)) {
        pdu->addHeader(name, value.c_str());
    }
}

// Routing's way out to the stack. Each method fetches the handler, has it build a message, adjusts
// the headers and sends it; a missing handler or a failed build ends the method before anything is
// sent.
class CSipStackCallPort : public ISipCallPort {
public:
    explicit CSipStackCallPort(CSipServer& server) : m_server(server) {}

    // A missing handler leaves rsp null, so the check of rsp alone also keeps the last line from
    // using a null handler.
    bool SendStatus(int tid, int status) override {
        Tarsk::SipStack::ISipCallHandler* handler = Handler();
        CSipResponsePdu* rsp = handler != nullptr ? handler->buildResponse(tid, status) : nullptr;
        return rsp != nullptr && handler->sendResponse(rsp);
    }

    // Sends a new INVITE to the callee, built by the stack and then overlaid with selected headers
    // and the body of the caller's INVITE. True means the stack took it, and only then is dialogId
    // written.
    bool SendLegInvite(const SipCallMessage& invite, tagVideoTalkInfo& info, int& dialogId) override {
        Tarsk::SipStack::ISipCallHandler* handler = Handler();
        if (handler == nullptr) {
            return false;
        }
        std::string uri =
            "sip:" + UriUser(info.strCalleeNum) + "@" + info.strCalleeIp + ":" + info.strCalleePort;
        CSipRequestPdu* req = handler->buildInitialInvite(uri.c_str());
        if (req == nullptr) {
            TALKGATE_LOG(TG_LOG_ERROR, kLog, "buildInitialInvite %s failed\n", uri.c_str());
            return false;
        }
        // This leg has its own Call-ID, chosen when the request was built, not the caller's. It is
        // stored before sending, so info holds it even when the send fails.
        info.strCallId = First(req, "Call-ID");
        // The callee sees the caller's own From; with an empty one the From built by the stack
        // stays.
        if (!invite.strFrom.empty()) {
            SetHeader(req, "From", invite.strFrom);
        }
        // Only this exact value is passed on; with any other TransMode the new INVITE gets no such
        // header from here.
        if (invite.bHasTransMode && invite.strTransMode == "SuggestRTSP") {
            TALKGATE_LOG(TG_LOG_DEBUG, kLog, "IsGroupCall TransMode IS SuggestRTSP!");
            req->addHeader("TransMode", "SuggestRTSP");
        }
        req->addHeader("Group-call", "224.0.2.14;30001;30000");
        std::string ownContact = First(req, "Contact");
        size_t at = ownContact.find('@');
        if (at != std::string::npos) {
            // Puts the caller's number in front of the server's own host. The text from "@" on is
            // kept with its closing bracket: "<sip:server@host:5060>" and caller "12#3" give
            // "<sip:12%233@host:5060>". Without an "@" the Contact stays as built.
            SetHeader(req, "Contact", "<sip:" + UriUser(info.strCallerNum) + ownContact.substr(at));
        }
        if (invite.bHasUserAgent) {
            SetHeader(req, "User-Agent", invite.strUserAgent);
        }
        req->addHeader("NodeCall", info.strCallerIp.c_str());
        // An empty body is skipped, and a failure to attach one is only logged: the INVITE is sent
        // in either case.
        if (!invite.strBody.empty() && !req->setContent(kSdpContentType, invite.strBody.data(),
                                                        static_cast<int>(invite.strBody.size()))) {
            TALKGATE_LOG(TG_LOG_ERROR, kLog, "setContent of the INVITE to [%s] failed\n",
                         info.strCalleeNum.c_str());
        }
        // Asking the log level first saves printing the whole message when debug lines are not
        // written.
        if (TalkgateLogWrites(TG_LOG_DEBUG)) {
            char printed[1001];
            if (req->getOsipMsgStr(printed, static_cast<int>(sizeof(printed)) - 1)) {
                TALKGATE_LOG(TG_LOG_DEBUG, kLog, "msg 222 %s", printed);
            }
        }
        int dialog = handler->sendInitialInvite(req);
        // Dialog numbers start at 1; zero and negative results mean the INVITE was not sent.
        if (dialog < 1) {
            TALKGATE_LOG(TG_LOG_ERROR, kLog, "sipStack error\n");
            return false;
        }
        dialogId = dialog;
        return true;
    }

    // Relays a callee's ringing as a 180 on the caller's transaction. The body comes from routing
    // as a parameter; ring.strBody is not used.
    bool SendRinging(int callerTid, const SipCallMessage& ring, bool managementCentre,
                     const std::string& body) override {
        Tarsk::SipStack::ISipCallHandler* handler = Handler();
        CSipResponsePdu* rsp = handler != nullptr ? handler->buildResponse(callerTid, 180) : nullptr;
        if (rsp == nullptr) {
            return false;
        }
        if (ring.pPdu != nullptr) {
            // Copying comes first, so the headers set below have the last word and the TransMode
            // test also sees what the copy brought.
            rsp->copyDiffHeader(ring.pPdu);
        }
        if (managementCentre) {
            SetHeader(rsp, "MaxRingingTime", "120");
        }
        if (rsp->hasHeader("TransMode")) {
            SetHeader(rsp, "TransMode", "SupportRTSP");
        }
        // Unlike in SendAnswer, the callee's Contact is passed on unchanged, and only when it
        // contains an "@".
        if (ring.bHasContact && ring.strContact.find('@') != std::string::npos) {
            SetHeader(rsp, "Contact", ring.strContact);
        }
        if (ring.bHasUserAgent) {
            SetHeader(rsp, "User-Agent", ring.strUserAgent);
        }
        // The body at its own length: no terminating zero byte travels.
        if (!rsp->setContent(kSdpContentType, body.data(), static_cast<int>(body.size()))) {
            TALKGATE_LOG(TG_LOG_ERROR, kLog, "setContent of the ringing answer failed\n");
        }
        return handler->sendResponse(rsp);
    }

    // Relays a callee's answer as a 200 on the caller's transaction. Headers are picked one by one
    // here, with no bulk copy as in SendRinging; the body is the callee's own.
    bool SendAnswer(int callerTid, const SipCallMessage& answer, const std::string& calleeNum) override {
        Tarsk::SipStack::ISipCallHandler* handler = Handler();
        CSipResponsePdu* rsp = handler != nullptr ? handler->buildResponse(callerTid, 200) : nullptr;
        if (rsp == nullptr) {
            return false;
        }
        size_t at = answer.strContact.find('@');
        if (at != std::string::npos) {
            // The host part is the callee's and only the user part is replaced, by the number
            // routing gives. Without an "@" the built Contact stays.
            SetHeader(rsp, "Contact", "<sip:" + UriUser(calleeNum) + answer.strContact.substr(at));
        }
        if (answer.bHasUserAgent) {
            SetHeader(rsp, "User-Agent", answer.strUserAgent);
        }
        // Both sides must carry the header: the caller's response as built and the callee's
        // answer. Otherwise the built response is left alone.
        if (rsp->hasHeader("TransMode") && answer.bHasTransMode) {
            SetHeader(rsp, "TransMode", answer.strTransMode);
        }
        if (!rsp->setContent(kSdpContentType, answer.strBody.data(),
                             static_cast<int>(answer.strBody.size()))) {
            TALKGATE_LOG(TG_LOG_ERROR, kLog, "setContent of the answer failed\n");
        }
        // ACK and BYE of the caller pass through this server (RFC 3261 section 16.6 step 4).
        std::string route = "<sip:" + m_server.SipIp() + ":" + std::to_string(m_server.SipPort()) + ";lr>";
        rsp->addHeader("Record-Route", route.c_str());
        return handler->sendResponse(rsp);
    }

    // Three outcomes are told apart: kNotBuilt when there is no handler or no request could be
    // built, kNotSent when the stack refused it, kSent otherwise. The three ids are plain ints, so
    // the compiler does not notice a swapped order.
    int SendInDialog(const char* method, int did, int tid, int cid) override {
        Tarsk::SipStack::ISipCallHandler* handler = Handler();
        CSipRequestPdu* req =
            handler != nullptr ? handler->buildReqPduInCall(method, did, tid, cid) : nullptr;
        if (req == nullptr) {
            return kNotBuilt;
        }
        return handler->sendSipRequest(req) ? kSent : kNotSent;
    }

private:
    // Looked up for every send instead of being stored, because the server may have no stack
    // module; the methods above treat null as a failed send.
    Tarsk::SipStack::ISipCallHandler* Handler() {
        SipStackModule* module = m_server.StackModule();
        return module != nullptr ? &module->CallHandler() : nullptr;
    }

    // A reference, not owned: the server holds this port and so has to outlive it.
    CSipServer& m_server;
};

}  // namespace

// Creates the port on first use. call_once lets several threads ask at the same time and still get
// the same object; the server keeps ownership, so callers must not delete the result.
ISipCallPort* CSipServer::StackCallPort() {
    std::call_once(m_stackCallPortOnce, [this] { m_pStackCallPort.reset(new CSipStackCallPort(*this)); });
    return m_pStackCallPort.get();
}

// Like the other Deal methods, drops a null PDU silently and hands routing a message of plain
// fields.
void CSipServer::DealInvite(CSipRequestPdu* req) {
    if (req == nullptr) {
        return;
    }
    RouteInvite(ReadRequest(req));
}

void CSipServer::Deal101(CSipResponsePdu* rsp) {
    if (rsp != nullptr) {
        // Routing gets 101 for every provisional answer sent here: a 183 arrives as code 101 with
        // nStatus 183.
        RouteAnswer(ReadResponse(rsp), 101);
    }
}

void CSipServer::DealCallRing(CSipResponsePdu* rsp) {
    if (rsp != nullptr) {
        RouteAnswer(ReadResponse(rsp), 180);
    }
}

void CSipServer::DealCallAnswered(CSipResponsePdu* rsp) {
    if (rsp != nullptr) {
        // Any 2xx counts as 200 for routing: a 202 arrives as code 200 with nStatus 202.
        RouteAnswer(ReadResponse(rsp), 200);
    }
}

void CSipServer::DealCallRequestFailure(CSipResponsePdu* rsp) {
    if (rsp != nullptr) {
        // The message needs a name here because its own status is the code: a 486 is routed as
        // 486, not folded into one fixed value.
        SipCallMessage msg = ReadResponse(rsp);
        RouteAnswer(msg, msg.nStatus);
    }
}

void CSipServer::DealCallAck(CSipRequestPdu* req) {
    if (req != nullptr) {
        // The second argument tells RouteRequest which request it has: 0 for ACK here, 1 for BYE
        // and 2 for CANCEL below.
        RouteRequest(ReadRequest(req), 0);
    }
}

void CSipServer::DealBye(CSipRequestPdu* req) {
    if (req != nullptr) {
        RouteRequest(ReadRequest(req), 1);
    }
}

void CSipServer::DealCancel(CSipRequestPdu* req) {
    if (req != nullptr) {
        RouteRequest(ReadRequest(req), 2);
    }
}

}  // namespace Quelt
