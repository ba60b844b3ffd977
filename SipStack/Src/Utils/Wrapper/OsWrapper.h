// Operating-system wrappers of the SIP core over the base library: counters,
// MD5, locks, semaphores, threads and clocks.
#pragma once

#include "Utils/SipDefs.h"
#include "Utils/SipUtils.h"

struct SipThreadAttr {
    // Kept as a bare pointer, so the text behind it must stay valid for as long as whoever
    // receives the struct reads it.
    const char* name;  // null: "SIPSTACK"
    uint16_t priority;
    uint16_t policy;
    int32_t stackSize;
    uint16_t reserved;
};

typedef long (*SipThreadFunc)(void* user);
// Incomplete type here: callers hold only a pointer and reach the thread through the sip_thr
// functions below.
struct SipThread;

SIP_INTERNAL SipAtomic* wrapper_atomicCreate(int initial);
SIP_INTERNAL int wrapper_atomicAdd(SipAtomic* counter);
SIP_INTERNAL int wrapper_atomicDec(SipAtomic* counter);
SIP_INTERNAL void wrapper_atomicDestroy(SipAtomic* counter);

SIP_INTERNAL void* wrapper_md5Create(void);
// The length is a signed int, so data longer than INT_MAX bytes has to go in through several calls
// on the same context.
SIP_INTERNAL int wrapper_md5Update(void* ctx, const void* bytes, int length);
SIP_INTERNAL int wrapper_md5Final(void* ctx, unsigned char digest[16]);
SIP_INTERNAL int wrapper_md5Destroy(void* ctx);
// No size is passed for output, so the caller must provide the room: 16 digest bytes make 32 hex
// digits, and a terminating NUL needs a 33rd byte.
SIP_INTERNAL int wrapper_md5Hex(const unsigned char digest[16], char* output);

SIP_INTERNAL SipMutex* wrapper_mutexCreate(int kind);
SIP_INTERNAL int wrapper_mutexLock(SipMutex* mutex);
SIP_INTERNAL int wrapper_mutexUnlock(SipMutex* mutex);
SIP_INTERNAL int wrapper_mutexTryLock(SipMutex* mutex);
SIP_INTERNAL int wrapper_mutexDestroy(SipMutex* mutex);

SIP_INTERNAL SipSem* wrapper_semCreate(int initial);
SIP_INTERNAL int wrapper_semPend(SipSem* sem);
SIP_INTERNAL int wrapper_semTryPend(SipSem* sem);
SIP_INTERNAL int wrapper_semPost(SipSem* sem);
// The wait is a signed count of milliseconds, unlike wrapper_sleep, which takes an unsigned one;
// watch the conversion when one value feeds both.
SIP_INTERNAL int wrapper_semPendWithTime(SipSem* sem, int milliseconds);
SIP_INTERNAL int wrapper_semDestroy(SipSem* sem);

// Creating and starting are separate calls; user is the pointer meant for func, so what it points
// to must outlive the thread's use of it.
SIP_INTERNAL SipThread* sip_thrCreate(const SipThreadAttr* attr, SipThreadFunc func, void* user);
SIP_INTERNAL int sip_thrStart(SipThread* thread);
SIP_INTERNAL int sip_thrStop(SipThread* thread);
SIP_INTERNAL int sip_thrCancel(SipThread* thread);
SIP_INTERNAL bool sip_thrLooping(SipThread* thread);
SIP_INTERNAL bool sip_thrIsThreadOver(SipThread* thread);
SIP_INTERNAL uint64_t sip_thrGetCurTid(void);
SIP_INTERNAL int sip_thrDestroy(SipThread* thread);
// Name, priority and policy the thread was created with (for inspection).
SIP_INTERNAL const char* sip_thrGetName(SipThread* thread);
SIP_INTERNAL int sip_thrGetPriority(SipThread* thread);
SIP_INTERNAL int sip_thrGetPolicy(SipThread* thread);

SIP_INTERNAL uint64_t wrapper_getCurrentMilliSecond(void);
// One millisecond is 1000 of these units, so the two clocks' values must not be mixed in one
// subtraction.
SIP_INTERNAL uint64_t wrapper_getCurrentMicroSecond(void);
SIP_INTERNAL SipTime wrapper_getCurrentTime(void);
SIP_INTERNAL void wrapper_sleep(uint32_t milliseconds);
