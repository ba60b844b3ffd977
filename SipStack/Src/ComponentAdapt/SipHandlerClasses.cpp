/*
 * Connects the C++ handler classes to the flat functions of the SIP core. Each handler's
 * constructor creates a core handler and registers free functions with this as user pointer;
 * events come back through them, get a temporary PDU object and reach the handler's on... methods.
 * In the other direction a build method wraps a core PDU in a new object, and the matching send
 * method takes the PDU out again, deletes the object and passes the PDU to the core. When the core
 * handler could not be created, flatHandler() is null and the build and send methods refuse.
 */
#include "ComponentAdapt/SipHandlerClasses.h"

#include <new>

#include "TransactionUser/SipTuHandlers.h"

static const char* const kSipLogFile = "Src/ComponentAdapt/SipCallHandler";

namespace Tarsk {
namespace SipStack {

// Keeps the core's handle type out of the handler class, which has only a pointer to this struct.
// The handle stays null when the core could not create one.
struct SipCallHandlerInternal {
    SipSessionInternal* call;
};
struct SipActRegisterHandlerInternal {
    SipActRegisterInternal* handler;
};
struct SipPasRegisterHandlerInternal {
    SipPasRegisterInternal* handler;
};
struct SipOutcallHandlerInternal {
    SipOutCallInternal* handler;
};

namespace {

// The flat PDU given to a callback stays the stack's: the temporary object
// lets go of it before it is deleted.
template <class Handler, class Fn>
void withRequest(void* user, SipPdu* pdu, Fn fn) {
    // Without a user pointer there is no handler to call, so the event is dropped before an object
    // is built.
    if (!user) return;
    // Lives on the stack for the length of the callback only. A handler must not keep the pointer
    // it is given, nor pass it to a send method, which would release the object.
    CSipRequestPduImpl obj(pdu);
    fn(static_cast<Handler*>(user), &obj);
    obj.clearPdu();
}

// The counterpart of withRequest for responses. The handler type is named by the caller, as it
// cannot be deduced from the void pointer, while the type of the lambda is deduced.
template <class Handler, class Fn>
void withResponse(void* user, SipPdu* pdu, Fn fn) {
    if (!user) return;
    CSipResponsePduImpl obj(pdu);
    fn(static_cast<Handler*>(user), &obj);
    obj.clearPdu();
}

// The flat PDU of one of this library's PDU objects, taken out of the object
// (which is deleted); null for a null or foreign object, which stays the
// caller's.
SipPdu* takeRequest(CSipRequestPdu* pdu) {
    // Gives null both for a null argument and for an object of another class, so one test covers
    // the two.
    CSipRequestPduImpl* impl = dynamic_cast<CSipRequestPduImpl*>(pdu);
    if (!impl) return nullptr;
    SipPdu* flat = static_cast<SipPdu*>(impl->getSipPdu());
    // Has to come before release(), or the PDU about to be returned would go down with the object.
    // An object that holds no PDU is deleted as well, and the result is then null.
    impl->clearPdu();
    impl->release();
    return flat;
}

// Works like takeRequest: after a successful call the caller's object pointer is dead and the
// returned PDU has to be sent or released.
SipPdu* takeResponse(CSipResponsePdu* pdu) {
    CSipResponsePduImpl* impl = dynamic_cast<CSipResponsePduImpl*>(pdu);
    if (!impl) return nullptr;
    SipPdu* flat = static_cast<SipPdu*>(impl->getSipPdu());
    impl->clearPdu();
    impl->release();
    return flat;
}

// A null PDU from the core becomes a null object, so the build methods can pass the core's result
// straight in. The new object is the caller's until a send method takes it.
CSipRequestPdu* newRequest(SipPdu* flat) {
    return flat ? new (std::nothrow) CSipRequestPduImpl(flat) : nullptr;
}
CSipResponsePdu* newResponse(SipPdu* flat) {
    return flat ? new (std::nothrow) CSipResponsePduImpl(flat) : nullptr;
}

using Call = ISipCallHandler;

// The callbacks from here on share one pattern: the first argument is not used, and the last is
// the handler that was registered as user pointer.
void inviteRequestProc(void*, SipPdu* p, void* u) {
    withRequest<Call>(u, p, [](Call* h, CSipRequestPdu* o) { h->onInvite(o); });
}
void reInviteRequestProc(void*, SipPdu* p, void* u) {
    withRequest<Call>(u, p, [](Call* h, CSipRequestPdu* o) { h->onReInvite(o); });
}
// Reaches the onInvite overload that also takes the address, next to the plain one above.
void inviteRequestWithAddrInfoProc(void*, SipPdu* p, const char* host, int port, void* u) {
    // Capturing by reference is fine because withRequest runs the lambda before it returns.
    withRequest<Call>(u, p, [&](Call* h, CSipRequestPdu* o) {
        // Constructing a std::string from null is undefined, so a missing host becomes an empty
        // text.
        std::string text = host ? host : "";
        h->onInvite(o, text, port);
    });
}
void reInviteRequestWithAddrInfoProc(void*, SipPdu* p, const char* host, int port, void* u) {
    withRequest<Call>(u, p, [&](Call* h, CSipRequestPdu* o) {
        std::string text = host ? host : "";
        h->onReInvite(o, text, port);
    });
}
// Carries a number instead of a PDU, so there is nothing to wrap and only the user pointer needs a
// check.
void inviteNoAnswerProc(void*, int did, void* u) {
    if (u) static_cast<Call*>(u)->onInviteNoAnswer(did);
}
void inviteResponseProc(void*, SipPdu* p, void* u) {
    withResponse<Call>(u, p, [](Call* h, CSipResponsePdu* o) { h->onInviteRsp(o); });
}
void ackRequestProc(void*, SipPdu* p, void* u) {
    withRequest<Call>(u, p, [](Call* h, CSipRequestPdu* o) { h->onAck(o); });
}
void byeRequestProc(void*, SipPdu* p, void* u) {
    withRequest<Call>(u, p, [](Call* h, CSipRequestPdu* o) { h->onBye(o); });
}
void cancelRequestProc(void*, SipPdu* p, void* u) {
    withRequest<Call>(u, p, [](Call* h, CSipRequestPdu* o) { h->onCancel(o); });
}
void infoRequestProc(void*, SipPdu* p, void* u) {
    withRequest<Call>(u, p, [](Call* h, CSipRequestPdu* o) { h->onInfo(o); });
}
void infoResponseProc(void*, SipPdu* p, void* u) {
    withResponse<Call>(u, p, [](Call* h, CSipResponsePdu* o) { h->onInfoRsp(o); });
}
void messageRequestProc(void*, SipPdu* p, void* u) {
    withRequest<Call>(u, p, [](Call* h, CSipRequestPdu* o) { h->onMessage(o); });
}
void messageResponseProc(void*, SipPdu* p, void* u) {
    withResponse<Call>(u, p, [](Call* h, CSipResponsePdu* o) { h->onMessageRsp(o); });
}
void updateRequestProc(void*, SipPdu* p, void* u) {
    withRequest<Call>(u, p, [](Call* h, CSipRequestPdu* o) { h->onUpdate(o); });
}
void updateResponseProc(void*, SipPdu* p, void* u) {
    withResponse<Call>(u, p, [](Call* h, CSipResponsePdu* o) { h->onUpdateRsp(o); });
}
void referRequestProc(void*, SipPdu* p, void* u) {
    withRequest<Call>(u, p, [](Call* h, CSipRequestPdu* o) { h->onRefer(o); });
}
void referResponseProc(void*, SipPdu* p, void* u) {
    withResponse<Call>(u, p, [](Call* h, CSipResponsePdu* o) { h->onReferRsp(o); });
}
void optionsRequestProc(void*, SipPdu* p, void* u) {
    withRequest<Call>(u, p, [](Call* h, CSipRequestPdu* o) { h->onOptions(o); });
}
void optionsResponseProc(void*, SipPdu* p, void* u) {
    withResponse<Call>(u, p, [](Call* h, CSipResponsePdu* o) { h->onOptionsRsp(o); });
}
void inCallRequestProc(void*, SipPdu* p, void* u) {
    withRequest<Call>(u, p, [](Call* h, CSipRequestPdu* o) { h->onInCall(o); });
}
void inCallResponseProc(void*, SipPdu* p, void* u) {
    withResponse<Call>(u, p, [](Call* h, CSipResponsePdu* o) { h->onInCallRsp(o); });
}
void notifyRequestProc(void*, SipPdu* p, void* u) {
    withRequest<Call>(u, p, [](Call* h, CSipRequestPdu* o) { h->onNotify(o); });
}
void notifyResponseProc(void*, SipPdu* p, void* u) {
    withResponse<Call>(u, p, [](Call* h, CSipResponsePdu* o) { h->onNotifyRsp(o); });
}
// Registered through the separate extended callback table. The handler gets a response object
// here, not a request.
void noAckProc(void*, SipPdu* p, void* u) {
    withResponse<Call>(u, p, [](Call* h, CSipResponsePdu* o) { h->onNoAck(o); });
}

void myResponseActProc(void*, SipPdu* p, void* u) {
    // Checked here too, because the timeout branch below calls the handler without going through
    // withResponse.
    if (!u) return;
    // A registration that timed out has no response: passed on as null.
    if (!p) {
        static_cast<ISipActRegisterHandler*>(u)->onRegisterRsp(nullptr);
        return;
    }
    withResponse<ISipActRegisterHandler>(
        u, p, [](ISipActRegisterHandler* h, CSipResponsePdu* o) { h->onRegisterRsp(o); });
}

// User and host go on as the bare pointers received, null included, unlike the INVITE callbacks,
// which turn a null host into an empty string.
void myOnRegisterReq(void*, SipPdu* p, const char* user, const char* host, int port, void* u) {
    withRequest<ISipPasRegisterHandler>(
        u, p, [&](ISipPasRegisterHandler* h, CSipRequestPdu* o) { h->onRegisterReq(o, user, host, port); });
}

void myRequestOutCallProc(void*, SipPdu* p, void* u) {
    withRequest<ISipOutcallHandler>(u, p,
                                    [](ISipOutcallHandler* h, CSipRequestPdu* o) { h->onSipOutcallReq(o); });
}
void myResponseOutCallProc(void*, SipPdu* p, void* u) {
    withResponse<ISipOutcallHandler>(
        u, p, [](ISipOutcallHandler* h, CSipResponsePdu* o) { h->onSipOutcallRsp(o); });
}
// Registered beside the plain request callback and told apart on the handler by the overload with
// host and port.
void myRequestOutCallWithAddrProc(void*, SipPdu* p, const char* host, int port, void* u) {
    withRequest<ISipOutcallHandler>(u, p, [&](ISipOutcallHandler* h, CSipRequestPdu* o) {
        std::string text = host ? host : "";
        h->onSipOutcallReq(o, text, port);
    });
}

}  // namespace

// ---- call handler ---------------------------------------------------------------

ISipCallHandler::ISipCallHandler() : m_internal(new (std::nothrow) SipCallHandlerInternal{nullptr}) {
    // The allocation does not throw, so a failure shows up only as null. The object then still
    // exists, but flatHandler() is null and its methods refuse to work.
    if (!m_internal) return;
    m_internal->call = sipCallHandler_create();
    if (!m_internal->call) return;
    // The empty braces set every entry to null, so a callback added to the struct but not assigned
    // below is null and not garbage.
    SipCallCallbacks cbs{};
    cbs.onInvite = inviteRequestProc;
    cbs.onReInvite = reInviteRequestProc;
    cbs.onInvite2 = inviteRequestWithAddrInfoProc;
    cbs.onReInvite2 = reInviteRequestWithAddrInfoProc;
    cbs.onInviteNoAnswer = inviteNoAnswerProc;
    cbs.onInviteRsp = inviteResponseProc;
    cbs.onAck = ackRequestProc;
    cbs.onBye = byeRequestProc;
    cbs.onCancel = cancelRequestProc;
    cbs.onInfo = infoRequestProc;
    cbs.onInfoRsp = infoResponseProc;
    cbs.onMessage = messageRequestProc;
    cbs.onMessageRsp = messageResponseProc;
    cbs.onUpdate = updateRequestProc;
    cbs.onUpdateRsp = updateResponseProc;
    cbs.onRefer = referRequestProc;
    cbs.onReferRsp = referResponseProc;
    cbs.onOptions = optionsRequestProc;
    cbs.onOptionsRsp = optionsResponseProc;
    cbs.onInCall = inCallRequestProc;
    cbs.onInCallRsp = inCallResponseProc;
    cbs.onNotify = notifyRequestProc;
    cbs.onNotifyRsp = notifyResponseProc;
    // The callbacks cast the user pointer back to ISipCallHandler*, so exactly this type must go
    // in. A pointer to a derived class could hold another address under multiple inheritance and
    // break the cast.
    sipCallHandler_setCallback(m_internal->call, &cbs, this);
    // Brace initialisation fills the entries by position, so noAckProc has to match the first
    // member.
    SipCallCallbacksEx ex{noAckProc};
    sipCallHandler_setCallbackEx(m_internal->call, &ex, this);
}

ISipCallHandler::~ISipCallHandler() {
    if (!m_internal) return;
    // The core handler goes first, while the struct that holds its pointer still exists.
    if (m_internal->call) sipCallHandler_release(m_internal->call);
    delete m_internal;
}

// Tests both levels at once: a non-null result means that m_internal and its handle exist, so the
// methods below use m_internal->call after this single check.
void* ISipCallHandler::flatHandler() const { return m_internal ? m_internal->call : nullptr; }

CSipRequestPdu* ISipCallHandler::buildInitialInvite(const char* toUri) {
    if (!toUri || !flatHandler()) return nullptr;
    return newRequest(sipCallHandler_buildInitialInvite(m_internal->call, toUri));
}

// Returns the core's own result, unlike sendSipRequest, which reduces it to a bool. Once the PDU
// has been taken out, the caller's object is gone, even if the result is -1.
int ISipCallHandler::sendInitialInvite(CSipRequestPdu* pdu) {
    if (!pdu) return -1;
    SipPdu* flat = takeRequest(pdu);
    // A foreign object ends here untouched and still belongs to the caller.
    if (!flat) return -1;
    if (!flatHandler()) {
        // The object around the PDU is already deleted, so nobody else could free the PDU any
        // more.
        sipRequestPdu_release(flat);
        return -1;
    }
    return sipCallHandler_sendInitialInvite(m_internal->call, flat);
}

// The last parameter has no name and no effect; only the method, did and tid reach the core.
CSipRequestPdu* ISipCallHandler::buildReqPduInCall(const char* method, int did, int tid, int) {
    if (!flatHandler() || !method) {
        SIP_LOG(2, "buildReqPduInCall NULL == m_internal || NULL == m_internal->call || NULL == method\n");
        return nullptr;
    }
    SipPdu* flat = sipCallHandler_buildReqPduInCall(m_internal->call, method, did, tid);
    // newRequest would turn null into null as well; the separate test exists to log the failure.
    if (!flat) {
        SIP_LOG(2, "buildReqPduInCall reqPdu == NULL\n");
        return nullptr;
    }
    return newRequest(flat);
}

bool ISipCallHandler::sendSipRequest(CSipRequestPdu* pdu) {
    SipPdu* flat = pdu ? takeRequest(pdu) : nullptr;
    if (!flat) return false;
    if (!flatHandler()) {
        sipRequestPdu_release(flat);
        return false;
    }
    // The core reports success as 0, which becomes true here.
    return sipCallHandler_sendSipRequest(m_internal->call, flat) == 0;
}

CSipResponsePdu* ISipCallHandler::buildResponse(int tid, int status) {
    if (!flatHandler()) return nullptr;
    return newResponse(sipCallHandler_buildResponse(m_internal->call, tid, status));
}

// Consumes the object in the same way as sendSipRequest, also when there is no core handler and
// the result is false.
bool ISipCallHandler::sendResponse(CSipResponsePdu* pdu) {
    SipPdu* flat = pdu ? takeResponse(pdu) : nullptr;
    if (!flat) return false;
    if (!flatHandler()) {
        sipResponsePdu_release(flat);
        return false;
    }
    return sipCallHandler_sendResponse(m_internal->call, flat) == 0;
}

// ---- client registration ------------------------------------------------------------

ISipActRegisterHandler::ISipActRegisterHandler()
    : m_internal(new (std::nothrow) SipActRegisterHandlerInternal{nullptr}) {
    if (!m_internal) return;
    m_internal->handler = sipActRegisterHandle_create();
    // The callback is registered only on a handler that exists; this comes back as the user
    // pointer and is cast to ISipActRegisterHandler* in myResponseActProc.
    if (m_internal->handler) sipActRegisterHandle_setCallback(m_internal->handler, myResponseActProc, this);
}

ISipActRegisterHandler::~ISipActRegisterHandler() {
    if (!m_internal) return;
    if (m_internal->handler) sipActRegisterHandle_release(m_internal->handler);
    delete m_internal;
}

void* ISipActRegisterHandler::flatHandler() const { return m_internal ? m_internal->handler : nullptr; }

CSipRequestPdu* ISipActRegisterHandler::buildGeneralRegReq(int rid, int expires) {
    if (!flatHandler()) return nullptr;
    return newRequest(sipActRegisterHandle_buildGeneralRegReq(m_internal->handler, rid, expires));
}

// The second parameter is dropped here, whereas the variant with user and password below forwards
// its own.
CSipRequestPdu* ISipActRegisterHandler::buildMd5DigestAuthReq(int rid, int) {
    if (!flatHandler()) return nullptr;
    return newRequest(sipActRegisterHandle_buildMd5DigestAuthReq(m_internal->handler, rid));
}

// In spite of its name, ignored is handed to the core along with the other arguments.
CSipRequestPdu* ISipActRegisterHandler::buildMd5DigestAuthReqWithUserInfo(int rid, int ignored, char* user,
                                                                          char* password) {
    if (!flatHandler()) return nullptr;
    return newRequest(sipActRegisterHandle_buildMd5DigestAuthReqWithUser(m_internal->handler, rid, ignored,
                                                                         user, password));
}

// Takes the PDU out of the object and passes the core's result through; -1 also stands for a null
// or foreign object and for a missing core handler.
int ISipActRegisterHandler::sendRegisterReq(CSipRequestPdu* pdu) {
    SipPdu* flat = pdu ? takeRequest(pdu) : nullptr;
    if (!flat) return -1;
    if (!flatHandler()) {
        sipRequestPdu_release(flat);
        return -1;
    }
    return sipActRegisterHandle_sendRegisterReq(m_internal->handler, flat);
}

int ISipActRegisterHandler::removeRegister(int rid) {
    if (!flatHandler()) return -1;
    return sipActRegisterHandle_removeRegister(m_internal->handler, rid);
}

// ---- registrar ------------------------------------------------------------------------

ISipPasRegisterHandler::ISipPasRegisterHandler()
    : m_internal(new (std::nothrow) SipPasRegisterHandlerInternal{nullptr}) {
    if (!m_internal) return;
    m_internal->handler = sipPasRegisterHandle_create();
    // A single callback serves this class, and it delivers the request together with user, host
    // and port.
    if (m_internal->handler) sipPasRegisterHandle_setCallback(m_internal->handler, myOnRegisterReq, this);
}

ISipPasRegisterHandler::~ISipPasRegisterHandler() {
    if (!m_internal) return;
    if (m_internal->handler) sipPasRegisterHandle_release(m_internal->handler);
    delete m_internal;
}

void* ISipPasRegisterHandler::flatHandler() const { return m_internal ? m_internal->handler : nullptr; }

// The status is passed to the core as given. Only a response built with 401 can go through
// genMd5DigestUnAuthRsp afterwards.
CSipResponsePdu* ISipPasRegisterHandler::buildGeneralRegisterRsp(int tid, int status) {
    if (!flatHandler()) return nullptr;
    return newResponse(sipPasRegisterHandle_buildGeneralRegisterRsp(m_internal->handler, tid, status));
}

int ISipPasRegisterHandler::sendRegisterRsp(CSipResponsePdu* pdu) {
    SipPdu* flat = pdu ? takeResponse(pdu) : nullptr;
    if (!flat) return -1;
    if (!flatHandler()) {
        sipResponsePdu_release(flat);
        return -1;
    }
    return sipPasRegisterHandle_sendRegisterRsp(m_internal->handler, flat);
}

// Works on the PDU inside the object and leaves the object with the caller, so the response can
// still go to sendRegisterRsp. Call it before sending, as sending deletes the object.
int ISipPasRegisterHandler::genMd5DigestUnAuthRsp(CSipResponsePdu* pdu, const char* realm, const char* nonce,
                                                  const char* domain, const char* opaque, const char* stale,
                                                  const char* algorithm, const char* qop) {
    // Only a 401 is accepted: a response with status 407 or 200 gives -1 before the core is
    // called.
    if (!flatHandler() || !pdu || pdu->getStatus() != 401) return -1;
    CSipResponsePduImpl* impl = dynamic_cast<CSipResponsePduImpl*>(pdu);
    if (!impl || !impl->getSipPdu()) return -1;
    return sipPasRegisterHandle_genMd5DigestUnAuthRsp(m_internal->handler,
                                                      static_cast<SipPdu*>(impl->getSipPdu()), realm, nonce,
                                                      domain, opaque, stale, algorithm, qop);
}

// Borrows the request, so the object stays the caller's whatever the result. All three strings
// must be present; a single null among them gives -1, and otherwise the core's result is returned.
int ISipPasRegisterHandler::doMd5DigestVerification(CSipRequestPdu* pdu, const md5DigestVerifyInfo* info) {
    if (!flatHandler() || !pdu || !info || !info->realm || !info->userName || !info->password) return -1;
    CSipRequestPduImpl* impl = dynamic_cast<CSipRequestPduImpl*>(pdu);
    if (!impl || !impl->getSipPdu()) return -1;
    // Filled by position, so realm, user name and password must stay in the order in which
    // SipMd5VerifyInfo declares them.
    SipMd5VerifyInfo copy{info->realm, info->userName, info->password};
    return sipPasRegisterHandle_doMd5DigestVerification(m_internal->handler,
                                                        static_cast<SipPdu*>(impl->getSipPdu()), &copy);
}

int ISipPasRegisterHandler::removeRegister(const char* user) {
    if (!flatHandler()) return -1;
    return sipPasRegisterHandle_removeRegister(m_internal->handler, user);
}

// ---- out of dialog ----------------------------------------------------------------------

ISipOutcallHandler::ISipOutcallHandler() : m_internal(new (std::nothrow) SipOutcallHandlerInternal{nullptr}) {
    if (!m_internal) return;
    m_internal->handler = sipOutCallHandler_create();
    if (!m_internal->handler) return;
    // Requests, responses and requests with an address are registered one by one, each with its
    // own user pointer; all three callbacks cast it to ISipOutcallHandler*, so each needs the same
    // this.
    sipOutCallHandler_setReqCallback(m_internal->handler, myRequestOutCallProc, this);
    sipOutCallHandler_setRspCallback(m_internal->handler, myResponseOutCallProc, this);
    sipOutCallHandler_setReqWithAddrCallback(m_internal->handler, myRequestOutCallWithAddrProc, this);
}

ISipOutcallHandler::~ISipOutcallHandler() {
    if (!m_internal) return;
    if (m_internal->handler) sipOutCallHandler_release(m_internal->handler);
    delete m_internal;
}

void* ISipOutcallHandler::flatHandler() const { return m_internal ? m_internal->handler : nullptr; }

// The four strings go to the core as given; if it builds nothing, the caller gets null.
CSipRequestPdu* ISipOutcallHandler::buildSipOutcallMsgReqPdu(const char* method, const char* toUri,
                                                             const char* fromUri, const char* routeUri) {
    if (!flatHandler()) return nullptr;
    return newRequest(
        sipOutCallHandler_buildSipOutcallMsgReqPdu(m_internal->handler, method, toUri, fromUri, routeUri));
}

CSipResponsePdu* ISipOutcallHandler::buildSipOutcallMsgRspPdu(int tid, int status) {
    if (!flatHandler()) return nullptr;
    return newResponse(sipOutCallHandler_buildSipOutcallMsgRspPdu(m_internal->handler, tid, status));
}

bool ISipOutcallHandler::sendSipOutcallMsg(CSipPdu* pdu) {
    if (!pdu) return false;
    // Message type 1 means a response; any other value is treated as a request.
    bool isResponse = pdu->getMessageType() == 1;
    // If the type and the real class disagree, the cast gives null, nothing is taken out and the
    // method returns false with the object left to the caller.
    SipPdu* flat = isResponse ? takeResponse(dynamic_cast<CSipResponsePdu*>(pdu))
                              : takeRequest(dynamic_cast<CSipRequestPdu*>(pdu));
    if (!flat) return false;
    if (!flatHandler()) {
        sipRequestPdu_release(flat);
        return false;
    }
    // The core function has one slot for a request and one for a response, and the slot not in use
    // is null. Its result 0 becomes true.
    return (isResponse ? sipOutCallHandler_sendSipOutcallMsg(m_internal->handler, nullptr, flat)
                       : sipOutCallHandler_sendSipOutcallMsg(m_internal->handler, flat, nullptr)) == 0;
}

}  // namespace SipStack
}  // namespace Tarsk
