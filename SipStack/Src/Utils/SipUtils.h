// Facades of the SIP core over the operating-system wrappers: hashes, clocks,
// sleeps, locks, semaphores, the interrupter, the reference counter and the
// address holder.
#pragma once

#include "Utils/SipDefs.h"

struct SipHash;
struct SipMutex;
struct SipSem;
struct InterrupterImpl;
struct SipAtomic;
struct SipDomain;

// Local calendar time of the base library followed by one spare field.
struct SipTime {
    int year;
    int month;
    int day;
    int weekday;
    int hour;
    int minute;
    int second;
    int reserved;  // always 0
};

// Hash facade: 0 MD5, 1 SHA-256; lower-case hexadecimal output.
enum { SIP_HASH_MD5 = 0, SIP_HASH_SHA256 = 1 };
SIP_INTERNAL SipHash* sip_hashCreate(int type);
SIP_INTERNAL int sip_hashUpdate(SipHash* hash, const void* bytes, int length);
SIP_INTERNAL int sip_hashFinal(SipHash* hash, char* output /* 128 characters */);
SIP_INTERNAL int sip_hashDestroy(SipHash* hash);

SIP_INTERNAL void* sip_md5Create(void);
SIP_INTERNAL int sip_md5Destroy(void* ctx);
SIP_INTERNAL int sip_md5Update(void* ctx, const void* bytes, int length);
SIP_INTERNAL int sip_md5Final(void* ctx, unsigned char digest[16]);
SIP_INTERNAL int sip_md5Hex(const unsigned char digest[16], char* output /* 32 characters */);
// This thread's MD5 context, kept for its life (null when none could be
// made): setting one up per digest cost more than hashing a SIP tag or a
// digest line. Each use ends with sip_md5Final, which readies it again.
SIP_INTERNAL void* sip_md5ThreadCtx(void);
// The MD5 of the bytes as 32 hex characters (no terminator), on this
// thread's context; SIP_OK, or SIP_ERR_FAILED when no digest could be made.
SIP_INTERNAL int sip_md5HexOf(const void* bytes, int length, char* output /* 32 characters */);

SIP_INTERNAL void* sip_sha256Create(void);
SIP_INTERNAL int sip_sha256Update(void* ctx, const void* bytes, int length);
SIP_INTERNAL int sip_sha256Final(void* ctx, char* output /* 65 characters */);
SIP_INTERNAL void sip_sha256Destroy(void* ctx);

// Writes each byte as two lower-case hexadecimal characters, no terminator.
SIP_INTERNAL void sip_hexEncode(const unsigned char* bytes, int length, char* output);

SIP_INTERNAL uint64_t sip_getCurrentMilliSecond(void);
SIP_INTERNAL uint64_t sip_getCurrentMicroSecond(void);
SIP_INTERNAL SipTime sip_getCurrentTime(void);
SIP_INTERNAL void sip_sleep(uint32_t milliseconds);
SIP_INTERNAL void sip_usleep(uint64_t microseconds);

enum { SIP_MUTEX_PLAIN = 0, SIP_MUTEX_RECURSIVE = 1 };
SIP_INTERNAL SipMutex* sip_mutexCreate(int kind);
SIP_INTERNAL int sip_mutexLock(SipMutex* mutex);
SIP_INTERNAL int sip_mutexUnlock(SipMutex* mutex);
SIP_INTERNAL int sip_mutexTryLock(SipMutex* mutex);
SIP_INTERNAL int sip_mutexDestroy(SipMutex* mutex);

SIP_INTERNAL SipSem* sip_semCreate(int initial);
SIP_INTERNAL int sip_semDestroy(SipSem* sem);
SIP_INTERNAL int sip_semPend(SipSem* sem);
SIP_INTERNAL int sip_semTryPend(SipSem* sem);
SIP_INTERNAL int sip_semPendWithTime(SipSem* sem, int milliseconds);
SIP_INTERNAL int sip_semPost(SipSem* sem);

SIP_INTERNAL InterrupterImpl* sip_interrupterCreate(void);
SIP_INTERNAL int sip_interrupterDestroy(InterrupterImpl* interrupter);
SIP_INTERNAL int sip_interrupterTrigger(InterrupterImpl* interrupter);
SIP_INTERNAL int sip_interrupterWaitWithTime(InterrupterImpl* interrupter, int milliseconds);

SIP_INTERNAL SipAtomic* sip_atomicCreate(int initial);
SIP_INTERNAL int sip_atomicAdd(SipAtomic* counter);
SIP_INTERNAL int sip_atomicDec(SipAtomic* counter);
SIP_INTERNAL void sip_atomicDestroy(SipAtomic* counter);

SIP_INTERNAL SipDomain* sip_domainCreate(void);
SIP_INTERNAL int sip_domainSetAddrName(SipDomain* holder, const char* text);
SIP_INTERNAL char* sip_domainGetIpStr(SipDomain* holder, char* buffer, int size);
SIP_INTERNAL int sip_domainGetAddrType(SipDomain* holder);
SIP_INTERNAL int sip_domainDestory(SipDomain* holder);
// The numeric text of a host's real family into buffer and that family (0
// IPv4, 1 IPv6), with a holder on the stack: null when it cannot be formed.
SIP_INTERNAL char* sip_domainResolve(const char* text, char* buffer, int size, int* type);
