// Helpers shared by the header codecs and the message code.
#pragma once

#include "Message/SipMessage.h"
#include "Utils/Malloc.h"

#define SIP_LOGF(file, level, ...) sip_logWrite((level), (file), __func__, __LINE__, __VA_ARGS__)

extern const SipHdrVptr sipCommonHdrVptr;
extern const SipHdrVptr sipContentLengthHdrVptr;
extern const SipHdrVptr sipCSeqHdrVptr;
extern const SipHdrVptr sipFromToHdrVptr;
extern const SipHdrVptr sipContactHdrVptr;
extern const SipHdrVptr sipViaHdrVptr;
extern const SipHdrVptr sipAuthorHdrVptr;
extern const SipHdrVptr sipAuthenInfoHdrVptr;

// A zeroed record of the given size with its name and value strings in the same block.
void* sip_hdrAllocBlock(size_t recordSize, int32_t nameCap, int32_t valueCap);
SipHdrCommon* sip_hdrCommonCreateSized(int32_t nameCap, int32_t valueCap);
SipParam* sip_paramCreateSized(int32_t nameCap, int32_t valueCap);
// Sets the operation table of a record made by sip_hdrAllocBlock.
bool sip_hdrBaseInit(SipHdr* hdr, const SipHdrVptr* ops);
void sip_hdrBaseFree(SipHdr* hdr);
int sip_hdrBaseCopy(SipHdr* dst, const SipHdr* src);
// Copies name and value texts into a record.
int sip_hdrBaseSet(SipHdr* hdr, const char* name, int32_t nlen, const char* value, int32_t vlen);
// Appends (append != 0) or prepends; logs and gives -1 when the list refuses.
int sip_hdrInsert(List* hdrs, SipHdr* hdr, int append);
// Defines sip_hdr<Kind>Clone from the kind's Create, Copy and Destroy.
#define SIP_DEFINE_CLONE(Kind, Record)                                        \
    int sip_hdr##Kind##Clone(SipHdr** out, const SipHdr* src) {               \
        if (!out || !src) return SIP_ERR_INVALID;                             \
        Record* copy = sip_hdr##Kind##Create();                               \
        if (!copy) return SIP_ERR_NOMEM;                                      \
        int ret = sip_hdr##Kind##Copy(copy, static_cast<const Record*>(src)); \
        if (ret != SIP_OK) {                                                  \
            sip_hdr##Kind##Destroy(copy);                                     \
            return ret;                                                       \
        }                                                                     \
        *out = copy;                                                          \
        return SIP_OK;                                                        \
    }

inline void sip_hdrDestroyAny(SipHdr* hdr) {
    if (hdr) hdr->ops->destroy(hdr);
}
// Replaces the record's value text with the dumped text.
int sip_hdrSetValueFrom(SipHdr* hdr, const SipStr* text);

SIP_API int sip_hdrFromToAdd(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs);

// A per-thread scratch string for rebuilding value texts; emptied on each call.
SipStr* sip_scratch(void);

// Name-addr parse shared by From, To, Contact, Route and Record-Route.
int sip_nameAddrParse(const char* value, int32_t vlen, SipUri* uri, SipStr* displayName, List* params);
// [display] "<" uri ">" [";" params]
int sip_nameAddrDump(const SipUri* uri, const SipStr* displayName, List* params, SipStr* out);

// Splits a value at commas outside double quotes (and, for name-addr lists,
// outside angle brackets) and hands each trimmed piece on.
typedef int (*SipHdrPieceFn)(const char* name, int32_t nlen, const char* piece, int32_t plen, List* hdrs);
enum { SIP_SPLIT_SKIP_EMPTY = 1, SIP_SPLIT_NAME_ADDR = 2 };
int sip_hdrSplitCommas(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs,
                       SipHdrPieceFn fn, int flags);

int sip_hdrNameIs(const char* name, int32_t nlen, const char* full);

// Message-internal: the list for a header name, taken or created, cached for the 17 common names.
List* sip_msgHdrList(SipMsg* msg, const char* name, int32_t nlen);
// The cached list for a name, or null when the message has none (no creation).
List* sip_msgFindList(SipMsg* msg, const char* name);
// Re-links the 17 cached pointers from the map.
void sip_msgRelinkCache(SipMsg* msg);
