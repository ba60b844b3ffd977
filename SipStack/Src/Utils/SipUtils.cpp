/*
 * Implements the SIP core's utility calls, many of them plain forwards to the wrapper_ functions.
 * Logic of its own lies in a hash object that picks MD5 or SHA-256 at creation, an MD5 context
 * kept per thread, a sleep that resumes after signals, an interrupter built on a semaphore, and
 * the conversion of address text to its numeric form. A hash goes through create, any number of
 * updates, final and destroy, and each of the later calls first checks the magic set at creation.
 * Objects handed out as pointers belong to the caller until the matching destroy call.
 */
#include "Utils/SipUtils.h"

#include <Hash/SecUnitHash.h>
#include <arpa/inet.h>
#include <string.h>
#include <new>
#include <sys/select.h>

#include "Utils/Malloc.h"
#include "Utils/Wrapper/OsWrapper.h"
#include "Utils/Wrapper/SockAddrHolder.h"

// ---------------------------------------------------------------------------
// Hash facade (file "Src/Utils/SipHash")

namespace {
// Given to the logger and the tagged allocator as the file name, so their records carry this path
// instead of SipUtils.cpp.
const char* const kHashFile = "Src/Utils/SipHash";
}

// At most one of md5 and sha256 is set, and the later calls choose the algorithm by which pointer
// is non-null, not by type. With neither set, update does nothing and final gives an empty string,
// both with SIP_OK.
struct SipHash {
    uint32_t magic;
    int32_t type;
    void* md5;
    void* sha256;
};

// The high four bits come first: byte 0xAF gives 'a' then 'f'. The output needs room for 2 *
// length characters, and a caller wanting a C string adds the terminator itself. A length of zero
// or less writes nothing.
void sip_hexEncode(const unsigned char* bytes, int length, char* output) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < length; ++i) {
        output[2 * i] = digits[bytes[i] >> 4];
        output[2 * i + 1] = digits[bytes[i] & 15];
    }
}

// Null is tested before the magic is read. Since __func__ is expanded here, the log names this
// check and not the public call that failed.
static bool hash_checkValid(const SipHash* hash) {
    if (!hash) {
        sip_logWrite(2, kHashFile, __func__, __LINE__, "SipHash is invalid\n");
        return false;
    }
    if (hash->magic != SIP_MAGIC_HASH) {
        sip_logWrite(2, kHashFile, __func__, __LINE__, "SipHash private data is invalid\n");
        return false;
    }
    return true;
}

SipHash* sip_hashCreate(int type) {
    // The block has to arrive zero-filled: just one context pointer is assigned below, and the
    // other must read as null.
    SipHash* hash = static_cast<SipHash*>(sip_callocTagged(sizeof(SipHash), kHashFile, __func__, __LINE__));
    if (!hash) return nullptr;
    hash->magic = SIP_MAGIC_HASH;
    hash->type = type;
    if (type == SIP_HASH_MD5) hash->md5 = sip_md5Create();
    if (type == SIP_HASH_SHA256) hash->sha256 = sip_sha256Create();
    return hash;
}

int sip_hashUpdate(SipHash* hash, const void* bytes, int length) {
    if (!hash_checkValid(hash)) return SIP_ERR_INVALID;
    if (hash->md5) return sip_md5Update(hash->md5, bytes, length);
    if (hash->sha256) return sip_sha256Update(hash->sha256, bytes, length);
    return SIP_OK;
}

// Writes 33 characters for MD5 or 65 for SHA-256, terminator included.
int sip_hashFinal(SipHash* hash, char* output) {
    if (!hash_checkValid(hash) || !output) return SIP_ERR_INVALID;
    // Emptied first, so that a failed final leaves the caller an empty string and not old buffer
    // contents.
    output[0] = '\0';
    if (hash->md5) {
        unsigned char digest[16];
        int ret = sip_md5Final(hash->md5, digest);
        if (ret != SIP_OK) return ret;
        sip_md5Hex(digest, output);
        // sip_md5Hex writes exactly 32 characters and no terminator.
        output[32] = '\0';
        return SIP_OK;
    }
    if (hash->sha256) return sip_sha256Final(hash->sha256, output);
    return SIP_OK;
}

int sip_hashDestroy(SipHash* hash) {
    if (!hash_checkValid(hash)) return SIP_ERR_INVALID;
    // The contexts go first, while the record still holds the pointers to them.
    if (hash->md5) sip_md5Destroy(hash->md5);
    if (hash->sha256) sip_sha256Destroy(hash->sha256);
    hash->magic = 0;
    sip_free(hash, kHashFile, __func__, __LINE__);
    return SIP_OK;
}

void* sip_md5Create(void) { return wrapper_md5Create(); }
int sip_md5Destroy(void* ctx) { return wrapper_md5Destroy(ctx); }
int sip_md5Update(void* ctx, const void* bytes, int length) { return wrapper_md5Update(ctx, bytes, length); }
int sip_md5Final(void* ctx, unsigned char digest[16]) { return wrapper_md5Final(ctx, digest); }
int sip_md5Hex(const unsigned char digest[16], char* output) { return wrapper_md5Hex(digest, output); }

// The holder is built on a thread's first call and destroyed when that thread ends. If creation
// fails then, the null stays for the thread's whole life, as nothing tries again. The context must
// not be handed to another thread.
void* sip_md5ThreadCtx(void) {
    struct Holder {
        void* ctx = sip_md5Create();
        ~Holder() {
            // Destroying a null context would log an error and return a failure, so it is skipped.
            if (ctx) sip_md5Destroy(ctx);
        }
    };
    thread_local Holder holder;
    return holder.ctx;
}

// Works on the context that sip_md5ThreadCtx gives to everyone on this thread, so it must not be
// called between another user's update and final: the bytes would mix into one digest.
int sip_md5HexOf(const void* bytes, int length, char* output) {
    void* md5 = sip_md5ThreadCtx();
    unsigned char digest[16];
    if (!md5 || sip_md5Update(md5, bytes, length) != SIP_OK || sip_md5Final(md5, digest) != SIP_OK)
        return SIP_ERR_FAILED;
    return sip_md5Hex(digest, output);
}

void* sip_sha256Create(void) { return SecUnit_HASHCreate(SECUNIT_HASH_SHA256); }

int sip_sha256Update(void* ctx, const void* bytes, int length) {
    // Must come before the cast, which would turn -1 into 4294967295.
    if (length < 0) return SIP_ERR_INVALID;
    return SecUnit_HASHUpdate(static_cast<SecUnitHASH*>(ctx), static_cast<const unsigned char*>(bytes),
                              static_cast<unsigned>(length));
}

int sip_sha256Final(void* ctx, char* output) {
    unsigned char digest[32];
    // Anything but a full 32-byte digest counts as failure, and output is then left untouched.
    if (SecUnit_HASHFinal(static_cast<SecUnitHASH*>(ctx), sizeof digest, digest) != 32) return SIP_ERR_FAILED;
    sip_hexEncode(digest, 32, output);
    output[64] = '\0';
    return SIP_OK;
}

void sip_sha256Destroy(void* ctx) { SecUnit_HASHDestroy(static_cast<SecUnitHASH*>(ctx)); }

// ---------------------------------------------------------------------------
// Clocks and sleeps

uint64_t sip_getCurrentMilliSecond(void) { return wrapper_getCurrentMilliSecond(); }
uint64_t sip_getCurrentMicroSecond(void) { return wrapper_getCurrentMicroSecond(); }
SipTime sip_getCurrentTime(void) { return wrapper_getCurrentTime(); }
void sip_sleep(uint32_t milliseconds) { wrapper_sleep(milliseconds); }

void sip_usleep(uint64_t microseconds) {
    // The whole interval, the part below a second included; select() may
    // return early on a signal, so wait for what is left.
    struct timeval tv;
    // tv_usec has to stay below one million, hence the split: 2500000 gives 2 seconds and 500000
    // microseconds.
    tv.tv_sec = static_cast<time_t>(microseconds / 1000000u);
    tv.tv_usec = static_cast<suseconds_t>(microseconds % 1000000u);
    uint64_t end = wrapper_getCurrentMicroSecond() + microseconds;
    // With no descriptors to watch, select() returns 0 once the time has passed and -1 when
    // interrupted.
    while (select(0, nullptr, nullptr, nullptr, &tv) != 0) {
        uint64_t now = wrapper_getCurrentMicroSecond();
        // Leaving here also protects the unsigned subtraction below, which would wrap to a huge
        // wait if now were past end.
        if (now >= end) break;
        uint64_t left = end - now;
        // Worked out again from the clock, because what select() leaves in tv after an
        // interruption cannot be relied on.
        tv.tv_sec = static_cast<time_t>(left / 1000000u);
        tv.tv_usec = static_cast<suseconds_t>(left % 1000000u);
    }
}

// ---------------------------------------------------------------------------
// Locks, semaphores, counters

SipMutex* sip_mutexCreate(int kind) { return wrapper_mutexCreate(kind); }
int sip_mutexLock(SipMutex* m) { return wrapper_mutexLock(m); }
int sip_mutexUnlock(SipMutex* m) { return wrapper_mutexUnlock(m); }
int sip_mutexTryLock(SipMutex* m) { return wrapper_mutexTryLock(m); }
int sip_mutexDestroy(SipMutex* m) { return wrapper_mutexDestroy(m); }

SipSem* sip_semCreate(int initial) { return wrapper_semCreate(initial); }
int sip_semDestroy(SipSem* s) { return wrapper_semDestroy(s); }
int sip_semPend(SipSem* s) { return wrapper_semPend(s); }
int sip_semTryPend(SipSem* s) { return wrapper_semTryPend(s); }
int sip_semPendWithTime(SipSem* s, int ms) { return wrapper_semPendWithTime(s, ms); }
int sip_semPost(SipSem* s) { return wrapper_semPost(s); }

SipAtomic* sip_atomicCreate(int initial) { return wrapper_atomicCreate(initial); }
int sip_atomicAdd(SipAtomic* c) { return wrapper_atomicAdd(c); }
int sip_atomicDec(SipAtomic* c) { return wrapper_atomicDec(c); }
void sip_atomicDestroy(SipAtomic* c) { wrapper_atomicDestroy(c); }

// ---------------------------------------------------------------------------
// Interrupter (file "Src/Utils/Interrupter")

namespace {
const char* const kInterrupterFile = "Src/Utils/Interrupter";
}

// The semaphore starts at zero, so a wait blocks until a trigger posts; a trigger that comes first
// is kept in the count for the next wait.
struct InterrupterImpl {
    uint32_t magic;
    SipSem* sem;
};

InterrupterImpl* sip_interrupterCreate(void) {
    InterrupterImpl* it = static_cast<InterrupterImpl*>(
        sip_callocTagged(sizeof(InterrupterImpl), kInterrupterFile, __func__, __LINE__));
    if (it) it->sem = sip_semCreate(0);
    // Both failures share this branch: no block at all, or a block without a semaphore, which must
    // be given back.
    if (!it || !it->sem) {
        sip_logWrite(2, kInterrupterFile, __func__, __LINE__,
                     "list allocate InterrupterImpl priv data failed.");
        if (it) sip_free(it, kInterrupterFile, __func__, __LINE__);
        return nullptr;
    }
    it->magic = SIP_MAGIC_INTERRUPTER;
    return it;
}

// The semaphore is deleted here, so no thread may still be waiting on or triggering this
// interrupter.
int sip_interrupterDestroy(InterrupterImpl* it) {
    if (!it || it->magic != SIP_MAGIC_INTERRUPTER) {
        sip_logWrite(2, kInterrupterFile, __func__, __LINE__,
                     it ? "Interrupter private data is invalid\n" : "Interrupter is invalid\n");
        return SIP_ERR_INVALID;
    }
    it->magic = 0;
    sip_semDestroy(it->sem);
    sip_free(it, kInterrupterFile, __func__, __LINE__);
    return SIP_OK;
}

int sip_interrupterTrigger(InterrupterImpl* it) {
    if (!it) return SIP_ERR_INVALID;
    sip_semPost(it->sem);
    return SIP_OK;
}

// The semaphore's result is dropped: SIP_OK covers both a trigger and a timeout, so the caller has
// to check its own condition after waking.
int sip_interrupterWaitWithTime(InterrupterImpl* it, int milliseconds) {
    if (!it) return SIP_ERR_INVALID;
    sip_semPendWithTime(it->sem, milliseconds);
    return SIP_OK;
}

// ---------------------------------------------------------------------------
// Address holder

struct SipDomain {
    sipstack_net::SockAddrStorage addr;
};

SipDomain* sip_domainCreate(void) { return new (std::nothrow) SipDomain; }

int sip_domainSetAddrName(SipDomain* holder, const char* text) {
    if (!holder || !text) return SIP_ERR_INVALID;
    return holder->addr.SetIp(text) == 0 ? SIP_OK : SIP_ERR_FAILED;
}

// The numeric text of the family the host really is, or the holder's own text
// when that family's address cannot be formed.
char* sip_domainGetIpStr(SipDomain* holder, char* buffer, int size) {
    if (!holder || !buffer || size <= 0) return nullptr;
    unsigned int n = static_cast<unsigned int>(size);
    int real = holder->addr.GetRealType();
    if (real == sipstack_net::SOCKADDR_REAL_IPV6) {
        Tarsk::NetFramework::CSockAddrIPv6 v6;
        if (holder->addr.GetRealSockAddr(&v6) && v6.GetIpStr(buffer, n)) return buffer;
    } else if (real == sipstack_net::SOCKADDR_REAL_IPV4) {
        Tarsk::NetFramework::CSockAddrIPv4 v4;
        if (holder->addr.GetRealSockAddr(&v4) && v4.GetIpStr(buffer, n)) return buffer;
    } else {
        // Any other family gives null at once and does not reach the fallback below.
        return nullptr;
    }
    return holder->addr.GetIpStr(buffer, n);
}

// 1 is also the answer for a null holder or an unknown family, so it means IPv6 only after
// sip_domainGetIpStr has succeeded by way of a real family.
int sip_domainGetAddrType(SipDomain* holder) {
    return (holder && holder->addr.GetRealType() == sipstack_net::SOCKADDR_REAL_IPV4) ? 0 : 1;
}

int sip_domainDestory(SipDomain* holder) {
    delete holder;
    return SIP_OK;
}

char* sip_domainResolve(const char* text, char* buffer, int size, int* type) {
    // Dotted-decimal text (what every peer's address is here) is its own
    // numeric form: inet_pton takes only the canonical spelling.
    in_addr v4;
    if (text && buffer && size > 0 && inet_pton(AF_INET, text, &v4) == 1) {
        size_t len = strlen(text);
        if (len >= static_cast<size_t>(size)) return nullptr;
        memcpy(buffer, text, len + 1);
        if (type) *type = 0;
        return buffer;
    }
    // Everything else lands here, null arguments included, which the two calls below reject. On a
    // null return, type is left unwritten.
    SipDomain holder;
    if (sip_domainSetAddrName(&holder, text) != SIP_OK) return nullptr;
    char* ip = sip_domainGetIpStr(&holder, buffer, size);
    if (ip && type) *type = sip_domainGetAddrType(&holder);
    return ip;
}
