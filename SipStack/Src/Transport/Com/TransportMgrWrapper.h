// The transport manager's function interface: the only way the procedural
// core reaches the transports.
#pragma once

#include "Transport/Com/TportDefs.h"
#include "Utils/SipDefs.h"

SIP_INTERNAL void* wrapper_tportMgrCreate(SipTportMsgCallback onReceive, SipTportMsgCallback onSendFailed,
                                          void* user);
SIP_INTERNAL int wrapper_tportMgrDestory(void* handle);
SIP_INTERNAL int wrapper_tportMgrAddTport(void* handle, const NetworkCfg* addr, const TportCfg* cfg,
                                          const TlsCfg* tls);
SIP_INTERNAL int wrapper_tportMgrRemoveTport(void* handle, const NetworkCfg* addr);
SIP_INTERNAL uint32_t wrapper_tportMgrSendMsg(void* handle, TportMsg* msg);
SIP_INTERNAL int wrapper_tportMgrIsConnected(const char* ip, uint32_t port, int timeoutMs);
// Sends the provisional answers the calling network thread held back while
// it ran a received datagram (see CUdpTransport::SendHeld).
SIP_INTERNAL void wrapper_tportSendHeld();
