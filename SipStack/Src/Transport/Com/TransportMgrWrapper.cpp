#include "TransportMgrWrapper.h"

void* wrapper_tportMgrCreate(SipTportMsgCallback, SipTportMsgCallback, void*) { return nullptr; }
int wrapper_tportMgrDestory(void*) { return -1; }
int wrapper_tportMgrAddTport(void*, const NetworkCfg*, const TportCfg*, const TlsCfg*) { return -1; }
int wrapper_tportMgrRemoveTport(void*, const NetworkCfg*) { return -1; }
uint32_t wrapper_tportMgrSendMsg(void*, TportMsg*) { return 0; }
int wrapper_tportMgrIsConnected(const char*, uint32_t, int) { return -1; }
