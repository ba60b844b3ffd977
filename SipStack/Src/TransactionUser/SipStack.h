// The stack object: the transaction user of the procedural core. It holds
// the configuration, registers the listen addresses with its transaction
// manager, and hands every event of the manager, on its own "SipTU" thread,
// to the handler that owns it; it also keeps the call handler's timers. An
// event that finds nothing waiting (no event queued for either thread, the
// TU thread not dispatching) is handled at once on the thread that runs the
// transaction: the manager's, or the network thread that received the
// message while the manager was idle (see TransactionMgr.h).
#pragma once

#include "Transaction/TransactionMgr.h"
#include "TransactionUser/SipStackConfig.h"
#include "TransactionUser/SipTuHandlers.h"

struct SipStackInteral;

// Handler slots.
enum {
    SIP_HANDLER_CALL = 0,
    SIP_HANDLER_ACT_REGISTER = 1,
    SIP_HANDLER_PAS_REGISTER = 2,
    SIP_HANDLER_OUTCALL = 3,
    SIP_HANDLER_SUBSCRIBE = 4,
    SIP_HANDLER_PROXY = 5,
};

SIP_API void sipstack_initService(void);
SIP_API void sipstack_unInitService(void);
SIP_API SipStackInteral* sipstack_create(void);
SIP_API int sipStack_release(SipStackInteral* stack);
SIP_API int sipstack_setConfigEx(SipStackInteral* stack, const SipStackConfig* cfg);
SIP_API int sipstack_setConfig(SipStackInteral* stack, const SipStackBasicConfig* cfg);
SIP_API int sipstack_setTlsConfig(SipStackInteral* stack, const TlsCfg* tls);
SIP_API int sipstack_start(SipStackInteral* stack);
SIP_API int sipstack_stop(SipStackInteral* stack);
SIP_API int sipstack_attachHandler(SipStackInteral* stack, int id, void* handler);
SIP_API int sipstack_detachHandler(SipStackInteral* stack, int id, void** out);
SIP_API int sipstack_isConnected(SipStackInteral* stack, const char* ip, int port, int addrType);
SIP_API int sipstack_tuMsgCallBack(SipTuEvent* event, void* stack);
SIP_API void sipstack_tuCallMsgCallBack(SipTuTimerEvent* event, void* stack);
// One dispatch pass: the ms after which the next pass is due, 0 for at once.
SIP_API int sip_stackExecute(SipStackInteral* stack);
// The configuration in force (for inspection), or null.
SIP_API const SipStackConfig* sipstack_getConfig(SipStackInteral* stack);
// The transaction manager while started (for inspection and tests), or null.
SIP_API SipTransactionMgr* sipstack_getTransactionMgr(SipStackInteral* stack);
