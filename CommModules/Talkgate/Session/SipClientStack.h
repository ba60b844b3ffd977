// The SIP side that the client manager runs on: the SIP stack component with
// the client's register, call and out-of-dialog handlers. The client manager
// reaches the stack only through these interfaces; the intercom library
// installs the factory of the real stack, tests install their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "CallMsg/VtCallMsg.h"

namespace Quelt {

// Deal-message callback: hands one notice record (tagSipNetData or its
// leading part) to the client manager, on the SIP stack's thread.
typedef void (*SipDealMessageFn)(void* record, int len, void* user);

// The stack configuration the client side asks for.
struct SipClientConfig {
    std::string strUserId;
    std::string strPassword;
    std::string strAuthUserId;
    std::string strLocalUri;   // "sip:<call number>@127.0.0.1"
    std::string strContact;    // "<sip:<call number>@<local IP>:<SIP port>>"
    std::string strServerUri;  // "sip:127.0.0.1:4444": every request names its real server itself
    std::string strUserAgent;  // "WardexPlusClient"
    int nLocalPort = 0;        // the SIP port
    int nExpires = 60;
    uint8_t bRegistrar = 1;
    std::string strRealm;  // "VDP"
    std::string strLocalIp;
    std::string strCallNum;
    // Whether an address is one of the servers this PC is registered with.
    std::function<bool(const std::string& ip)> isRegisteredServer;
};

SipClientConfig BuildSipClientConfig(const std::string& callNum, const std::string& userId,
                                     const std::string& password, const std::string& localIp, int sipPort);

class IClientRegisterHandler {
public:
    // 0 when the REGISTER went out; the message's registration id is updated.
    virtual int SendRegisterReq(CBaseMsg* msg, int expires) = 0;
    // The stack forgets the registration; nothing is sent. 0 on success.
    virtual int RemoveRegister(int rid) = 0;

protected:
    ~IClientRegisterHandler() = default;
};

class IClientCallHandler {
public:
    // The call id (> 0) of the INVITE, or 0 or less when it could not be sent.
    virtual int SendInviteReq(CBaseMsg* msg, const std::string& serverIp, int serverPort) = 0;
    // BYE or CANCEL of a call; 1 when sent.
    virtual int SendInCallReq(CBaseMsg* msg) = 0;
    // 180, 200 with the SDP answer, or a refusal; 1 when sent.
    virtual int SendResponse(CBaseMsg* msg) = 0;

protected:
    ~IClientCallHandler() = default;
};

class IClientOutCallHandler {
public:
    // A JSON MESSAGE to the server; 0 when sent.
    virtual int SendSipOutcallMsg(CBaseMsg* msg, const std::string& serverIp, int serverPort) = 0;

protected:
    ~IClientOutCallHandler() = default;
};

class ISipClientStack {
public:
    virtual ~ISipClientStack() = default;
    // Configures and starts the stack and attaches the handlers, whose notices
    // go to deal(record, len, user). 0, or -1 when any step failed (a port
    // that cannot be bound included).
    virtual int Start(const SipClientConfig& config, SipDealMessageFn deal, void* user) = 0;
    // Stops the stack and detaches the handlers; no notice arrives afterwards.
    virtual void Stop() = 0;
    // Null before Start.
    virtual IClientRegisterHandler* RegisterHandler() = 0;
    virtual IClientCallHandler* CallHandler() = 0;
    virtual IClientOutCallHandler* OutCallHandler() = 0;
};

typedef ISipClientStack* (*SipClientStackFactory)();
// Installed once by the intercom library (or a test); null removes it.
void SetSipClientStackFactory(SipClientStackFactory factory);
// A new stack from the installed factory; null when none is installed.
ISipClientStack* CreateSipClientStack();

}  // namespace Quelt
