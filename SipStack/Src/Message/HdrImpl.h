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

// A header record's block: the record, its name and value strings, then
// whatever else the kind keeps with it (strings, a URI, a parameter list),
// each 8-byte aligned. Take the offsets, then alloc().
class SipHdrLayout {
public:
    SipHdrLayout(size_t recordSize, int32_t nameCap, int32_t valueCap);
    size_t str(int32_t capacity) { return room(sip_strLayout(capacity)); }
    size_t room(size_t bytes) {
        const size_t at = m_size;
        m_size += (bytes + 7) & ~static_cast<size_t>(7);
        return at;
    }
    // The block with its record zeroed and its operation table, name and
    // value set up; null when memory runs out.
    char* alloc(const SipHdrVptr* ops) const;

private:
    size_t m_record;
    int32_t m_nameCap, m_valueCap;
    size_t m_name, m_value;
    size_t m_size;
};

SipHdrCommon* sip_hdrCommonCreateSized(int32_t nameCap, int32_t valueCap);
SipParam* sip_paramCreateSized(int32_t nameCap, int32_t valueCap);
void sip_hdrBaseFree(SipHdr* hdr);
int sip_hdrBaseCopy(SipHdr* dst, const SipHdr* src);
// Copies name and value texts into a record.
int sip_hdrBaseSet(SipHdr* hdr, const char* name, int32_t nlen, const char* value, int32_t vlen);
// Capacity a parsed value is given beyond its own length: room for the
// brackets and tag that a rebuilt name-addr value may add.
constexpr int32_t kSipValueSlack = 16;
// Capacity for a span of len bytes (len may be out of range: the parsers
// check it after making the record).
inline int32_t sip_capFor(int32_t len, int32_t slack = 0) {
    return len > 0 && len < (1 << 24) ? len + 1 + slack : 16;
}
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

// Kinds of known header names: first the 17 whose lists a message caches, in
// the order of SipMsg's cached pointers (from ... expires), then the names
// whose received values are split at commas.
enum SipHdrKind : int32_t {
    SIP_HK_FROM,
    SIP_HK_TO,
    SIP_HK_CONTACT,
    SIP_HK_CSEQ,
    SIP_HK_CALLID,
    SIP_HK_MAXFORWARDS,
    SIP_HK_VIA,
    SIP_HK_ROUTE,
    SIP_HK_RECORDROUTE,
    SIP_HK_AUTHENINFO,
    SIP_HK_AUTHORIZATION,
    SIP_HK_PROXYAUTHENTICATE,
    SIP_HK_PROXYAUTHORIZATION,
    SIP_HK_WWWAUTHENTICATE,
    SIP_HK_CONTENTTYPE,
    SIP_HK_CONTENTLENGTH,
    SIP_HK_EXPIRES,
    SIP_HK_MULTIPLE,  // the first kind without a cached list
    SIP_HK_OTHER,
};

struct SipHdrName {
    const char* text;  // full form
    int32_t len;
    int32_t kind;
};

// The known name a header name stands for (a compact letter for its full
// form), compared without regard to case; null for any other name.
const SipHdrName* sip_hdrNameLookup(const char* name, int32_t len);
// The message's cached list of a kind below SIP_HK_MULTIPLE.
List** sip_msgCachedList(SipMsg* msg, int32_t kind);

// sip_hdrLineParse of a line whose name (trimmed) and colon are known; end is
// the end of the line.
int sip_hdrLineParseAt(const char* name, int32_t nlen, const char* colon, const char* end, SipMsg* msg);

// Message-internal: the list for a header name, taken or created, cached for the 17 common names.
List* sip_msgHdrList(SipMsg* msg, const char* name, int32_t nlen);
// The same for a name already looked up (known: its sip_hdrNameLookup result).
List* sip_msgHdrListOf(SipMsg* msg, const SipHdrName* known, const char* name, int32_t nlen);
// The cached list for a name, or null when the message has none (no creation).
List* sip_msgFindList(SipMsg* msg, const char* name);
// Re-links the 17 cached pointers from the map.
void sip_msgRelinkCache(SipMsg* msg);
