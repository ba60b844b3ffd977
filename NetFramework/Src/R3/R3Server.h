#pragma once
// The command registry of the remote runner. Its telnet server stays off:
// R3ServerStart refuses, so commands registered here are reached only by
// calling them in process.
#include <atomic>

namespace Tarsk {
namespace NetFramework {

using R3CmdFunc = int (*)(int);

struct TFuncBox {
    enum { MAX_FUNCS = 1024 };
    struct Entry {
        void* func;
        const char* name;  // not copied
        const char* help;  // not copied
    };
    int count = 0;
    Entry entries[MAX_FUNCS] = {};

    int Register(void* func, const char* name, const char* help);
    const Entry* Find(const char* name) const;
};

int R3Register(void* func, const char* name, const char* help);
int R3ServerStart(unsigned short port, const char* name, bool flag);
int R3ServerExit();
void R3Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The registered entry of a name, or null (tests and in-process callers).
const TFuncBox::Entry* R3Lookup(const char* name);

int _r3_cmd_threadpool(int on);
// Trace switch of message and timer deliveries.
extern std::atomic<int> r3_thread;

}  // namespace NetFramework
}  // namespace Tarsk
