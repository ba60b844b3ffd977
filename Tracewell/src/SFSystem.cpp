/*
 * Offers static Windows-style system calls on top of POSIX: module folder, sleep, clocks, dynamic
 * loading, CPU count and string helpers. The only stored state is s_hModule, written by
 * SetModuleHande. The clocks read gettimeofday, so they follow the system's wall clock and can
 * jump when it is set.
 */
#include "SFSystem.h"

#include <dlfcn.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

namespace Tracewell {

void* CSFSystem::s_hModule = nullptr;

// Looks up the file holding this very function and keeps everything up to its last separator:
// /opt/x/lib.so gives /opt/x/. The buffer is zeroed and one byte is held back, so a cut-off path
// stays terminated.
void CSFSystem::GetModulePath(void*, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    memset(buffer, 0, static_cast<size_t>(size));
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&CSFSystem::GetModulePath), &info) && info.dli_fname &&
        info.dli_fname[0]) {
        strncpy(buffer, info.dli_fname, static_cast<size_t>(size) - 1);
        char* cut = nullptr;
        for (char* p = buffer; *p; ++p) {
            if (*p == '/' || *p == '\\') cut = p;
        }
        if (cut) {
            cut[1] = '\0';
            return;
        }
    }
    strncpy(buffer, "./", static_cast<size_t>(size) - 1);
}

void CSFSystem::SFSleep(unsigned milliseconds) {
    struct timespec ts = {static_cast<time_t>(milliseconds / 1000),
                          static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time left into ts, so a sleep broken by a signal resumes with the
    // remainder instead of starting over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

unsigned long long CSFSystem::GetTickCount() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<unsigned long long>(tv.tv_sec) * 1000ULL +
           static_cast<unsigned long long>(tv.tv_usec) / 1000ULL;
}

unsigned long long CSFSystem::GetUSecTickCount() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<unsigned long long>(tv.tv_sec) * 1000000ULL +
           static_cast<unsigned long long>(tv.tv_usec);
}

void CSFSystem::GetFILETIME(__SF_FILE_TIME* time) {
    if (!time) return;
    unsigned long long units = GetTickCount() * 10000ULL;  // 100 ns units, millisecond resolution
    time->dwLowDateTime = static_cast<unsigned>(units & 0xFFFFFFFFULL);
    time->dwHighDateTime = static_cast<unsigned>(units >> 32);
}

void* CSFSystem::SFLoadLibrary(const char* name) {
    if (!name) return nullptr;
    size_t n = strlen(name);
    // The length test comes first because name + n - 3 would point before a shorter string; a
    // versioned name such as libx.so.1 is refused.
    if (n < 3 || strcmp(name + n - 3, ".so") != 0) return nullptr;
    return dlopen(name, RTLD_LAZY);
}

void* CSFSystem::GetProcAddress(void* handle, const char* symbol) {
    if (!handle || !symbol) return nullptr;
    return dlsym(handle, symbol);
}

bool CSFSystem::FreeLibrary(void* handle) { return handle && dlclose(handle) == 0; }

int CSFSystem::GetCPUCount(int most) {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // The argument is both the cap and the fallback: 8 processors with a limit of 4 give 4, and a
    // failed query gives 4 as well.
    return (n > 0 && n < most) ? static_cast<int>(n) : most;
}

bool CSFSystem::SetModuleHande(void* handle) {
    s_hModule = handle;
    return true;
}

void* CSFSystem::SFmemset(void* dst, int value, size_t size) { return memset(dst, value, size); }
void* CSFSystem::SFmemcpy(void* dst, const void* src, size_t size) { return memcpy(dst, src, size); }
char* CSFSystem::SFstrncpy(char* dst, const char* src, size_t size) { return strncpy(dst, src, size); }
int CSFSystem::SFstrcmp(const char* a, const char* b) { return strcmp(a, b); }
size_t CSFSystem::SFstrlen(const char* text) { return strlen(text); }

char* CSFSystem::DuplicateString(const char* text, int length) {
    if (!text || length <= 0) return nullptr;
    char* copy = new (std::nothrow) char[static_cast<size_t>(length) + 1]();
    // Copies past any zero byte, so text must have length readable bytes.
    if (copy) memcpy(copy, text, static_cast<size_t>(length));
    return copy;
}

}  // namespace Tracewell
