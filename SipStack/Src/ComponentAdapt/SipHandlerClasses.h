// Handler base classes of the class adapter. The intercom core derives its
// handlers from these; each base object owns one flat handler of the stack,
// turns the flat handler's callbacks into the virtual operations below (on
// the stack's "SipTU" thread, or on the thread that runs the transaction for
// an event that reaches an idle stack; never two at once) and wraps its build
// and send functions.
//
// Ownership: a PDU object returned by a build operation is the caller's
// until it is passed to a send operation, which consumes it whatever the
// result (an object of a foreign class is refused and stays the caller's).
// A PDU object passed to a virtual operation lives only during that call;
// clonePdu() gives a lasting copy.
#pragma once

#include <Infra/Component.h>

#include <string>

#include "ComponentAdapt/SipPduClasses.h"

namespace Tarsk {
namespace SipStack {

struct md5DigestVerifyInfo {
    const char* realm;
    const char* userName;
    const char* password;
};

struct SipCallHandlerInternal;
struct SipActRegisterHandlerInternal;
struct SipPasRegisterHandlerInternal;
struct SipOutcallHandlerInternal;

class SIPSTACK_CLASS_API ISipCallHandler : public Component::IUnknown {
public:
    virtual void onInvite(CSipRequestPdu*) {}
    virtual void onReInvite(CSipRequestPdu*) {}
    virtual void onInviteNoAnswer(int) {}
    virtual void onInviteRsp(CSipResponsePdu*) {}
    virtual void onAck(CSipRequestPdu*) {}
    virtual void onBye(CSipRequestPdu*) {}
    virtual void onCancel(CSipRequestPdu*) {}
    virtual void onInfo(CSipRequestPdu*) {}
    virtual void onInfoRsp(CSipResponsePdu*) {}
    virtual void onMessage(CSipRequestPdu*) {}
    virtual void onMessageRsp(CSipResponsePdu*) {}
    virtual void onUpdate(CSipRequestPdu*) {}
    virtual void onUpdateRsp(CSipResponsePdu*) {}
    virtual void onRefer(CSipRequestPdu*) {}
    virtual void onReferRsp(CSipResponsePdu*) {}
    virtual void onOptions(CSipRequestPdu*) {}
    virtual void onOptionsRsp(CSipResponsePdu*) {}
    virtual void onNotify(CSipRequestPdu*) {}
    virtual void onNotifyRsp(CSipResponsePdu*) {}
    virtual void onInCall(CSipRequestPdu*) {}
    virtual void onInCallRsp(CSipResponsePdu*) {}
    virtual void onInvite(CSipRequestPdu*, std::string&, int) {}
    virtual void onReInvite(CSipRequestPdu*, std::string&, int) {}
    virtual void onNoAck(CSipResponsePdu*) {}

    CSipRequestPdu* buildInitialInvite(const char* toUri);
    int sendInitialInvite(CSipRequestPdu* pdu);
    CSipRequestPdu* buildReqPduInCall(const char* method, int did, int tid, int unused);
    bool sendSipRequest(CSipRequestPdu* pdu);
    CSipResponsePdu* buildResponse(int tid, int status);
    bool sendResponse(CSipResponsePdu* pdu);

    // The flat handler (for the stack component).
    void* flatHandler() const;

protected:
    ISipCallHandler();
    ~ISipCallHandler() override;
    SipCallHandlerInternal* m_internal;
};

class SIPSTACK_CLASS_API ISipActRegisterHandler : public Component::IUnknown {
public:
    virtual void onRegisterRsp(CSipResponsePdu*) {}

    CSipRequestPdu* buildGeneralRegReq(int rid, int expires);
    CSipRequestPdu* buildMd5DigestAuthReq(int rid, int ignored);
    CSipRequestPdu* buildMd5DigestAuthReqWithUserInfo(int rid, int ignored, char* user, char* password);
    int sendRegisterReq(CSipRequestPdu* pdu);
    int removeRegister(int rid);
    void* flatHandler() const;

protected:
    ISipActRegisterHandler();
    ~ISipActRegisterHandler() override;
    SipActRegisterHandlerInternal* m_internal;
};

class SIPSTACK_CLASS_API ISipPasRegisterHandler : public Component::IUnknown {
public:
    virtual void onRegisterReq(CSipRequestPdu*, const char*, const char*, int) {}

    CSipResponsePdu* buildGeneralRegisterRsp(int tid, int status);
    int sendRegisterRsp(CSipResponsePdu* pdu);
    int genMd5DigestUnAuthRsp(CSipResponsePdu* pdu, const char* realm, const char* nonce, const char* domain,
                              const char* opaque, const char* stale, const char* algorithm, const char* qop);
    int doMd5DigestVerification(CSipRequestPdu* pdu, const md5DigestVerifyInfo* info);
    int removeRegister(const char* user);
    void* flatHandler() const;

protected:
    ISipPasRegisterHandler();
    ~ISipPasRegisterHandler() override;
    SipPasRegisterHandlerInternal* m_internal;
};

class SIPSTACK_CLASS_API ISipOutcallHandler : public Component::IUnknown {
public:
    virtual void onSipOutcallReq(CSipRequestPdu*) {}
    virtual void onSipOutcallRsp(CSipResponsePdu*) {}
    virtual void onSipOutcallReq(CSipRequestPdu*, std::string&, int) {}

    CSipRequestPdu* buildSipOutcallMsgReqPdu(const char* method, const char* toUri, const char* fromUri,
                                             const char* routeUri);
    CSipResponsePdu* buildSipOutcallMsgRspPdu(int tid, int status);
    bool sendSipOutcallMsg(CSipPdu* pdu);
    void* flatHandler() const;

protected:
    ISipOutcallHandler();
    ~ISipOutcallHandler() override;
    SipOutcallHandlerInternal* m_internal;
};

}  // namespace SipStack
}  // namespace Tarsk
