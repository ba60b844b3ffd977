/* Every entry point succeeds without looking at its arguments: callers that
 * load this library have chosen to run without call control. */
#include "Callstub/Callstub.h"

int VTC_GetLastError() { return 0; }
int VTC_InitStack() { return 0; }
int VTC_CleanupStack() { return 0; }
int VTC_CreateInstance() { return 0; }
int VTC_ReleaseInstance() { return 0; }
int VTC_SetLocalInfo() { return 0; }
int VTC_SetKeepAliveInfo() { return 0; }
int VTC_Register() { return 0; }
int VTC_UnRegister() { return 0; }
int VTC_StartMonitor() { return 0; }
int VTC_StopMonitor() { return 0; }
int VTC_StartShout() { return 0; }
int VTC_StopShout() { return 0; }
int VTC_Call() { return 0; }
int VTC_CancelCall() { return 0; }
int VTC_AcceptCall() { return 0; }
int VTC_RefuseCall() { return 0; }
int VTC_Hangup() { return 0; }
