/*
 * Bridges the procedural core to the C++ transport manager. The core holds a CTransportMgrHandler
 * as an opaque handle from wrapper_tportMgrCreate and passes it back to add, remove, send and
 * destroy, which check their arguments and the handle's magic number before they forward the call.
 * The connection probe and the release of held answers take no handle and go to static methods. No
 * state is kept here.
 */
#include "Transport/Com/TransportMgrWrapper.h"

#include <new>

#include "Transport/Com/TportLog.h"
#include "Transport/Com/TransportMgrHandler.h"
#include "Transport/Com/UdpTransport.h"

using Tarsk::SipStack::CTransportMgrHandler;

static const char* const kSrc = "Src/Transport/Com/TransportMgrWrapper";

// Casts only after the null test, then compares Prefix() with MAGIC_NUM, so a handle whose number
// differs is logged and answered with null.
static CTransportMgrHandler* live(void* handle, const char* nullLog, const char* magicLog) {
    if (!handle) {
        TPORT_LOG(2, kSrc, "%s", nullLog);
        return nullptr;
    }
    CTransportMgrHandler* mgr = static_cast<CTransportMgrHandler*>(handle);
    if (mgr->Prefix() != CTransportMgrHandler::MAGIC_NUM) {
        TPORT_LOG(2, kSrc, "%s", magicLog);
        return nullptr;
    }
    return mgr;
}

void* wrapper_tportMgrCreate(SipTportMsgCallback onReceive, SipTportMsgCallback onSendFailed, void* user) {
    if (!onReceive || !onSendFailed || !user) {
        TPORT_LOG(2, kSrc, "wrapper create mgr param error\n");
        return nullptr;
    }
    CTransportMgrHandler* mgr = new (std::nothrow) CTransportMgrHandler(onReceive, onSendFailed, user);
    if (!mgr) {
        TPORT_LOG(2, kSrc, "wrapper create mgr handler failed\n");
        return nullptr;
    }
    mgr->InitMgr();
    return mgr;
}

// Shutdown is left to UnInitMgr; nothing is deleted here.
int wrapper_tportMgrDestory(void* handle) {
    CTransportMgrHandler* mgr = live(handle, "wrapper destory mgr handler param error\n",
                                     "wrapper destory mgr handler magic invalid\n");
    if (!mgr) return -1;
    mgr->UnInitMgr();
    return 0;
}

int wrapper_tportMgrAddTport(void* handle, const NetworkCfg* addr, const TportCfg* cfg, const TlsCfg* tls) {
    if (!handle || !addr || !cfg) {
        TPORT_LOG(2, kSrc, "wrapper add transport param error\n");
        return -1;
    }
    // Only TLS requires tls; for other protocols it may be null and is passed on as it is.
    if (addr->netProto == SIP_TRANSPORT_TLS && !tls) {
        TPORT_LOG(2, kSrc, "wrapper add transport tlsCfg is NULL\n");
        return -1;
    }
    CTransportMgrHandler* mgr = live(handle, "", "wrapper add transport magic invalid\n");
    if (!mgr) return -1;
    // A key of 0 means failure. Any other key is dropped, since the core removes a transport by
    // its address.
    if (mgr->CreateServerTport(*addr, *cfg, tls) == 0) {
        TPORT_LOG(2, kSrc, "wrapper create server failed\n");
        return -1;
    }
    return 0;
}

int wrapper_tportMgrRemoveTport(void* handle, const NetworkCfg* addr) {
    if (!handle || !addr) {
        TPORT_LOG(2, kSrc, "wrapper remove transport param error\n");
        return -1;
    }
    CTransportMgrHandler* mgr = live(handle, "", "wrapper remove transport magic invalid\n");
    if (!mgr) return -1;
    // The result is not passed on: -1 from this function only means a bad argument or handle.
    mgr->DestoryServerTport(*addr);
    return 0;
}

uint32_t wrapper_tportMgrSendMsg(void* handle, TportMsg* msg) {
    if (!handle || !msg || !msg->msg) {
        TPORT_LOG(2, kSrc, "wrapper send msg param error\n");
        return 0;
    }
    CTransportMgrHandler* mgr = live(handle, "", "wrapper send msg magic invalid\n");
    if (!mgr) return 0;
    return mgr->SendTportMsg(*msg);
}

// Answers 0 for connected and -1 otherwise, so a bad parameter and an unreachable peer look alike.
// A timeout of 0 is accepted.
int wrapper_tportMgrIsConnected(const char* ip, uint32_t port, int timeoutMs) {
    if (timeoutMs < 0 || !ip || port < 1 || port > 65535) {
        TPORT_LOG(2, kSrc, "wrapper is connected param error\n");
        return -1;
    }
    return CTransportMgrHandler::IsConnected(ip, port, timeoutMs) ? 0 : -1;
}

void wrapper_tportSendHeld() { Tarsk::SipStack::CUdpTransport::SendHeld(); }
