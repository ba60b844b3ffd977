// System helpers in the style of the Windows calls: module path, sleeping,
// clocks, dynamic loading and small memory and string helpers.
#pragma once

#include <cstddef>

namespace Tracewell {

struct __SF_FILE_TIME {
    unsigned dwLowDateTime;
    unsigned dwHighDateTime;
};

class CSFSystem {
public:
    // Folder of the file that holds this library's code, with its trailing
    // separator; "./" when the loader cannot tell.
    static void GetModulePath(void* module, char* buffer, int size);
    static void SFSleep(unsigned milliseconds);
    static unsigned long long GetTickCount();
    static unsigned long long GetUSecTickCount();
    static void GetFILETIME(__SF_FILE_TIME* time);
    static void* SFLoadLibrary(const char* name);
    static void* GetProcAddress(void* handle, const char* symbol);
    static bool FreeLibrary(void* handle);
    static int GetCPUCount(int most);
    static bool SetModuleHande(void* handle);
    static void* SFmemset(void* dst, int value, size_t size);
    static void* SFmemcpy(void* dst, const void* src, size_t size);
    static char* SFstrncpy(char* dst, const char* src, size_t size);
    static int SFstrcmp(const char* a, const char* b);
    static size_t SFstrlen(const char* text);
    // A new zero-filled array of length+1 bytes holding the first length
    // bytes; the caller frees it with delete[].
    static char* DuplicateString(const char* text, int length);

    static void* s_hModule;
};

}  // namespace Tracewell
