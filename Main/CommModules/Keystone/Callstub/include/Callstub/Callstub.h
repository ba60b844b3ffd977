/* Call-control entry points that do nothing and always succeed.
 *
 * Outside code linked against a call-control interface loads this library
 * where no call control is wanted. No function reads its arguments, so the
 * declarations accept whatever the callers pass: a variadic list in C++, an
 * unprototyped list in C. Every function answers 0. */
#pragma once

#include "Callstub_export.h"

#ifdef __cplusplus
extern "C" {
#define CALLSTUB_ANY_ARGS ...
#else
#define CALLSTUB_ANY_ARGS
#endif

CALLSTUB_EXPORT int VTC_GetLastError(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_InitStack(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_CleanupStack(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_CreateInstance(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_ReleaseInstance(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_SetLocalInfo(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_SetKeepAliveInfo(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_Register(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_UnRegister(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_StartMonitor(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_StopMonitor(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_StartShout(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_StopShout(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_Call(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_CancelCall(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_AcceptCall(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_RefuseCall(CALLSTUB_ANY_ARGS);
CALLSTUB_EXPORT int VTC_Hangup(CALLSTUB_ANY_ARGS);

#undef CALLSTUB_ANY_ARGS
#ifdef __cplusplus
}
#endif
