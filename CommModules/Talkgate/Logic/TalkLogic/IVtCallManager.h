// Interfaces between the call manager, the call entities and the call cores
// of the client side.
#pragma once

#include "CallMsg/VtCallMsg.h"
#include "ServerCallDefine.h"
#include "TalkgateExport.h"
#include "VtCallDefine.h"

namespace Quelt {

// Receives every finished request message of the client manager (and every
// ringing notice) from the call manager, on the client manager's queue thread.
class TALKGATE_EXPORT ISipMsgCallback {
public:
    struct Param {
        int nSequence;  // sequence number of the finished message
        int nKind;      // its kind; 6 for a ringing notice
        int nResult;    // 0, 302, or 1008500 + the SIP status of a refusal
    };

    virtual void OnSipMsgCallback(const Param& param) = 0;
    virtual ~ISipMsgCallback() = default;
};

class TALKGATE_EXPORT IVtCallManager {
public:
    virtual void SetCallNum(const char* callNum) = 0;
    virtual void SetLocalIP(const char* ip) = 0;
    virtual void SetLocalPort(int port) = 0;
    virtual void SetUserID(const char* userId) = 0;
    virtual void SetPassword(const char* password) = 0;
    virtual int Start() = 0;
    virtual int Stop() = 0;
    virtual bool Register(const sip_server_info& server, void** sipClient) = 0;
    virtual bool UnRegister(void* sipClient) = 0;
    virtual int RejectVtCall(const RejectVtCallReq& req) = 0;
    virtual int CancelVtCall(const CancelVtCallReq& req) = 0;
    virtual int PublishInfo(PublishInfoReq& req) = 0;
    virtual int StopPublishInfo(StopPublishInfoReq& req) = 0;
    virtual int RegisterEventObserver(IVtCallObserver* observer) = 0;
    virtual int UnRegisterEventObserver(IVtCallObserver* observer) = 0;
    virtual int RegisterSipMsgCallback(ISipMsgCallback* callback) = 0;
    virtual int UnRegisterSipMsgCallback(ISipMsgCallback* callback) = 0;
    // Queues the message (the queue takes its own reference); 0 when queued.
    virtual int SendSipMessage(CBaseMsg* msg) = 0;
    // Takes the message of that sequence out of the waiting table; 0 when it was there.
    virtual int PopWaitingMsg(int sequence) = 0;
    virtual ~IVtCallManager() = default;
};

}  // namespace Quelt
