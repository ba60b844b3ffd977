/* Plays the outside C code that loads the call-control library by path and
 * resolves its entry points by name. */
#include <dlfcn.h>
#include <stdio.h>

#include "c_caller.h"

/* The position of a name decides which arguments callstub_call_all passes to it, so reordering the
   list changes what each entry point is called with. */
static const char* const kNames[] = {
    "VTC_GetLastError",    "VTC_InitStack",    "VTC_CleanupStack",     "VTC_CreateInstance",
    "VTC_ReleaseInstance", "VTC_SetLocalInfo", "VTC_SetKeepAliveInfo", "VTC_Register",
    "VTC_UnRegister",      "VTC_StartMonitor", "VTC_StopMonitor",      "VTC_StartShout",
    "VTC_StopShout",       "VTC_Call",         "VTC_CancelCall",       "VTC_AcceptCall",
    "VTC_RefuseCall",      "VTC_Hangup"};

int callstub_symbol_count(void) { return (int)(sizeof kNames / sizeof kNames[0]); }

/* The index is not checked: it must lie from 0 to callstub_symbol_count() - 1. */
const char* callstub_symbol_name(int index) { return kNames[index]; }

/* Stops at the first failure and closes the library before returning. With 18 names and 3 rounds a
   full success returns 54. */
int callstub_call_all(const char* libraryPath, int rounds, char* failed, int failedSize) {
    void* lib = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        /* dlerror describes the latest dl failure, so it is read before any other dl call. */
        snprintf(failed, (size_t)failedSize, "dlopen: %s", dlerror());
        return -1;
    }
    int answered = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < callstub_symbol_count(); ++i) {
            /* Unprototyped pointer: the caller passes arguments of its own
             * choosing, as the outside interface does. */
            int (*fn)() = (int (*)())dlsym(lib, kNames[i]);
            if (!fn) {
                snprintf(failed, (size_t)failedSize, "%s", kNames[i]);
                dlclose(lib);
                return -1;
            }
            /* The index modulo 3 picks the argument shape: VTC_GetLastError (0) gets none,
               VTC_InitStack (1) an int, a string and a null pointer, VTC_CleanupStack (2) a
               pointer, a long and a double. */
            int rc = (i % 3 == 0)   ? fn()
                     : (i % 3 == 1) ? fn(7, "door", (void*)0)
                                    : fn((void*)&answered, 5060L, 1.5);
            if (rc != 0) {
                snprintf(failed, (size_t)failedSize, "%s answered %d", kNames[i], rc);
                dlclose(lib);
                return -1;
            }
            ++answered;
        }
    }
    dlclose(lib);
    return answered;
}
