/*
 * Wraps a reference-counted SIP message in a handle that also carries four ids, an event type and
 * a transport number. Requests and responses share the same private create, clone and release
 * code. Calls on a handle first check that it is valid, then pass the work to the sip_msg
 * functions and reduce their status to 0 or -1, or to a pointer or null. Header value views borrow
 * the message's own lists, so they must be released before the handle or those headers go away.
 */
#include "Message/SipPdu.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "Message/HdrImpl.h"

static const char* const kSipLogFile = "Src/Message/SipPdu";

// Validity needs both the PDU's magic and a live message. releasePdu zeroes the magic and the
// message pointer before freeing.
static bool pduValid(const SipPdu* pdu) {
    return pdu && pdu->magic == SIP_MAGIC_PDU && sip_msgIsLive(pdu->msg);
}
// Callers of this interface see only 0 or -1; the particular error code of the message layer is
// dropped here.
static int result(int ret) { return ret == SIP_OK ? 0 : -1; }

// The PDU takes a reference of its own, so the caller keeps the one it had and must still drop it.
// The ids start at -1, meaning unset; setId refuses negative values, so an id once set cannot
// return to that state.
static SipPdu* createPdu(SipMsg* msg) {
    if (!sip_msgIsLive(msg)) return nullptr;
    SipPdu* pdu = SIP_NEW(SipPdu);
    if (!pdu) return nullptr;
    if (sip_msgAddRef(msg) < 0) {
        SIP_FREE(pdu);
        return nullptr;
    }
    pdu->magic = SIP_MAGIC_PDU;
    pdu->msg = msg;
    pdu->tid = pdu->did = pdu->cid = pdu->rid = -1;
    return pdu;
}

// Copies the message itself rather than sharing it, so later changes to one PDU do not show in the
// other. The copy's references go from 1 to 2 in createPdu and back to 1 after the drop; if
// cloning or createPdu fails, the same drop gives up the last one.
static SipPdu* clonePdu(SipPdu* pdu) {
    if (!pduValid(pdu)) return nullptr;
    SipMsg* copy = sip_msgCreate();
    if (!copy) return nullptr;
    SipPdu* out = nullptr;
    if (sip_msgClone(copy, pdu->msg) == SIP_OK) out = createPdu(copy);
    sip_msgDecRef(copy);  // the new PDU holds its own reference
    if (!out) return nullptr;
    out->tid = pdu->tid;
    out->did = pdu->did;
    out->cid = pdu->cid;
    out->rid = pdu->rid;
    out->tuEventType = pdu->tuEventType;
    out->netProtoType = pdu->netProtoType;
    return out;
}

static int releasePdu(SipPdu* pdu) {
    if (!pduValid(pdu)) return -1;
    sip_msgDecRef(pdu->msg);
    pdu->magic = 0;
    pdu->msg = nullptr;
    pdu->tid = pdu->did = pdu->cid = pdu->rid = -1;
    SIP_FREE(pdu);
    return 0;
}

SipPdu* sipRequestPdu_createMessage(SipMsg* msg) { return createPdu(msg); }
SipPdu* sipResponsePdu_createMessage(SipMsg* msg) { return createPdu(msg); }
SipPdu* sipRequestPdu_clone(SipPdu* pdu) { return clonePdu(pdu); }
SipPdu* sipResponsePdu_clone(SipPdu* pdu) { return clonePdu(pdu); }
int sipRequestPdu_release(SipPdu* pdu) { return releasePdu(pdu); }
int sipResponsePdu_release(SipPdu* pdu) { return releasePdu(pdu); }
SipMsg* sipRequestPdu_getMessage(SipPdu* pdu) { return pduValid(pdu) ? pdu->msg : nullptr; }
SipMsg* sipResponsePdu_getMessage(SipPdu* pdu) { return pduValid(pdu) ? pdu->msg : nullptr; }

int sipPdu_addHeader(SipPdu* pdu, const char* name, const char* value) {
    if (!pduValid(pdu) || !name || !value) return -1;
    // Authorization is set instead of added, and the name is compared without regard to case, as
    // SIP header names require.
    if (strcasecmp(name, "Authorization") == 0) return result(sip_msgSetHdr(pdu->msg, name, value));
    return result(sip_msgAddHdr(pdu->msg, name, value));
}

// Works by removing the header at position and then adding the new value. If there is nothing to
// remove the call fails and adds nothing; position plays no part in the adding.
int sipPdu_updateHeaderValue(SipPdu* pdu, const char* name, const char* value, int position) {
    if (!pduValid(pdu) || !name || !value || position < 0) return -1;
    if (sip_msgRemoveHdr(pdu->msg, name, position) != SIP_OK) return -1;
    return result(sip_msgAddHdr(pdu->msg, name, value));
}

int sipPdu_removeHeader(SipPdu* pdu, const char* name, int position) {
    if (!pduValid(pdu) || !name) return -1;
    return result(sip_msgRemoveHdr(pdu->msg, name, position));
}

// Returns 0 when the header is present and -1 when it is not, so the result must not be used as a
// truth value. A negative count is treated as absent too.
int sipPdu_hasHeader(SipPdu* pdu, const char* name) {
    if (!pduValid(pdu) || !name) return -1;
    return sip_msgGetHdrCnt(pdu->msg, name) > 0 ? 0 : -1;
}

int sipPdu_setContent(SipPdu* pdu, const char* contentType, const char* bytes, int len) {
    if (!pduValid(pdu)) return -1;
    return result(sip_msgSetBody(pdu->msg, contentType, bytes, len));
}

// On entry *len is the buffer size, on return the number of characters copied without the
// terminator. With *len 10 and a body of 25 characters, 9 are copied, *len becomes 9 and the call
// still returns 0. The body is measured with strlen, so copying ends at its first zero byte.
int sipPdu_getContent(SipPdu* pdu, char* buffer, int* len) {
    if (!pduValid(pdu) || !buffer || !len || *len <= 0) return -1;
    const char* body = pdu->msg->body->data;
    int visible = static_cast<int>(strlen(body));
    int n = visible < *len - 1 ? visible : *len - 1;
    memcpy(buffer, body, static_cast<size_t>(n));
    buffer[n] = '\0';
    *len = n;
    return 0;
}

int sipPdu_getContentType(SipPdu* pdu, char* buffer, int size) {
    if (!pduValid(pdu) || !buffer || size <= 0) return -1;
    const char* type = nullptr;
    if (sip_msgGetContentType(pdu->msg, &type) != SIP_OK) return -1;
    // Equality also fails because the terminator needs a byte: "application/sdp" has 15 characters
    // and requires a size of 16. Unlike the body, the type is never cut short.
    if (static_cast<int>(strlen(type)) >= size) {
        SIP_LOG(2, "buffer is too short!\n");
        return -1;
    }
    strcpy(buffer, type);
    return 0;
}

int sipPdu_MessagePrint(SipPdu* pdu, char* buffer, int size) {
    if (!pduValid(pdu) || !buffer || size <= 0) return -1;
    return result(sip_msgPrint(pdu->msg, buffer, size));
}

int sipPdu_copyDiffHeader(SipPdu* pdu, SipPdu* other) {
    if (!pduValid(pdu) || !pduValid(other)) return -1;
    return result(sip_msgCopyDiffHeader(pdu->msg, other->msg));
}

// The view owns only its copy of the name. The list and the PDU are borrowed and no reference is
// taken, so the view must not outlive them. A header without values gives null instead of an empty
// view.
SipHeaderValues* headerValues_create(SipPdu* pdu, const char* name) {
    if (!pduValid(pdu) || !name || !*name) return nullptr;
    List* values = sip_msgFindList(pdu->msg, name);
    if (!values || values->count == 0) return nullptr;
    SipHeaderValues* view = SIP_NEW(SipHeaderValues);
    if (!view) return nullptr;
    view->name = strCreate(name);
    if (!view->name) {
        SIP_FREE(view);
        return nullptr;
    }
    view->magic = SIP_MAGIC_HDRVALUES;
    view->pdu = pdu;
    view->values = values;
    return view;
}

static bool viewValid(const SipHeaderValues* v) { return v && v->magic == SIP_MAGIC_HDRVALUES; }

int headerValues_getNumbers(SipHeaderValues* view) {
    // Reads the size of the live list, so headers added or removed after the view was made are
    // reflected here.
    return viewValid(view) ? static_cast<int>(sip_listSize(view->values)) : 0;
}

// The returned text belongs to the header record; copy it if it must survive a change to that
// header.
const char* headerValues_getValue(SipHeaderValues* view, int index) {
    if (!viewValid(view)) return nullptr;
    SipHdr* h = sip_findHdrRef(view->values, index);
    return h ? h->value->data : nullptr;
}

int headerValues_release(SipHeaderValues* view) {
    if (!viewValid(view)) return -1;
    view->magic = 0;
    strDestroy(view->name);
    SIP_FREE(view);
    return 0;
}

// Invalid handles give 2, because 0 and 1 already stand for request and response.
int sipPdu_getMessageType(SipPdu* pdu) { return pduValid(pdu) ? pdu->msg->kind : 2; }

char* sipPdu_getMethod(SipPdu* pdu, char* buffer, int size) {
    if (!pduValid(pdu) || !buffer || size <= 0) return nullptr;
    const char* method = nullptr;
    // The request line takes precedence. Responses, and requests whose line has no method yet,
    // fall back to sip_msgGetMethodStr.
    if (pdu->msg->kind == SIP_MSG_REQUEST && pdu->msg->reqLine->method->data[0]) {
        method = pdu->msg->reqLine->method->data;
    } else if (sip_msgGetMethodStr(pdu->msg, &method) != SIP_OK) {
        return nullptr;
    }
    // A method longer than size - 1 characters is cut, and the call still succeeds.
    snprintf(buffer, static_cast<size_t>(size), "%s", method);
    return buffer;
}

int sipPdu_setMethod(SipPdu* pdu, const char* method) {
    if (!pduValid(pdu)) return -1;
    return result(sip_msgSetMethodStr(pdu->msg, method));
}

char* sipRequestPdu_getReqUri(SipPdu* pdu, char* buffer, int size) {
    if (!pduValid(pdu) || !buffer || size <= 0) return nullptr;
    return sip_msgGetRequestUri(pdu->msg, buffer, size) == SIP_OK ? buffer : nullptr;
}

int sipRequestPdu_setRequestUri(SipPdu* pdu, const char* uri) {
    if (!pduValid(pdu)) return -1;
    return result(sip_msgUpdateRequestUri(pdu->msg, uri));
}

// A null uri leaves the request URI unchanged. The transport is recorded twice, in the top Via and
// in netProtoType, and the second is written only once the first has succeeded.
int sipRequestPdu_setRequestTcp(SipPdu* pdu, const char* uri) {
    if (!pduValid(pdu)) return -1;
    if (uri) sip_msgUpdateRequestUri(pdu->msg, uri);
    if (sip_msgSetViaProto(pdu->msg, 0, SIP_TRANSPORT_TCP) != SIP_OK) return -1;
    pdu->netProtoType = SIP_TRANSPORT_TCP;
    return 0;
}

int sipResponsePdu_getStatus(SipPdu* pdu) { return pduValid(pdu) ? sip_msgGetStatus(pdu->msg) : -1; }

int sipResponsePdu_setStatus(SipPdu* pdu, int status) {
    if (!pduValid(pdu) || status < 0) return -1;
    return result(sip_msgSetStatus(pdu->msg, status));
}

int sipPdu_getTid(SipPdu* pdu) { return pduValid(pdu) ? pdu->tid : -1; }
int sipPdu_getDid(SipPdu* pdu) { return pduValid(pdu) ? pdu->did : -1; }
int sipPdu_getCid(SipPdu* pdu) { return pduValid(pdu) ? pdu->cid : -1; }
int sipPdu_getRid(SipPdu* pdu) { return pduValid(pdu) ? pdu->rid : -1; }

// The pointer to member lets the four id setters share one check for a valid handle and a
// non-negative id.
static int setId(SipPdu* pdu, int32_t SipPdu::*field, int id) {
    if (!pduValid(pdu) || id < 0) return -1;
    pdu->*field = id;
    return 0;
}

int sipPdu_setTid(SipPdu* pdu, int id) { return setId(pdu, &SipPdu::tid, id); }
int sipPdu_setDid(SipPdu* pdu, int id) { return setId(pdu, &SipPdu::did, id); }
int sipPdu_setCid(SipPdu* pdu, int id) { return setId(pdu, &SipPdu::cid, id); }
int sipPdu_setRid(SipPdu* pdu, int id) { return setId(pdu, &SipPdu::rid, id); }
int sipPdu_getTuEventType(SipPdu* pdu) { return pduValid(pdu) ? pdu->tuEventType : -1; }
int sipPdu_getNetProtoType(SipPdu* pdu) { return pduValid(pdu) ? pdu->netProtoType : -1; }

// Unlike the ids, this value and the transport number are stored without a range check, negative
// ones included.
int sipPdu_setTuEventType(SipPdu* pdu, int value) {
    if (!pduValid(pdu)) return -1;
    pdu->tuEventType = value;
    return 0;
}

int sipPdu_setNetProtoType(SipPdu* pdu, int value) {
    if (!pduValid(pdu)) return -1;
    pdu->netProtoType = value;
    return 0;
}

// The value handed out is the message's Call-ID, cut to fit the buffer if necessary.
char* sipPdu_getMid(SipPdu* pdu, char* buffer, int size) {
    if (!pduValid(pdu) || !buffer || size <= 0) return nullptr;
    const char* callId = nullptr;
    if (sip_msgGetCallId(pdu->msg, &callId) != SIP_OK) return nullptr;
    snprintf(buffer, static_cast<size_t>(size), "%s", callId);
    return buffer;
}

int sipPdu_setMid(SipPdu* pdu, const char* callId) {
    if (!pduValid(pdu) || !callId) return -1;
    return result(sip_msgSetCallId(pdu->msg, callId));
}

int sipPdu_getLocalIp(SipPdu* pdu, char* buffer, int size) {
    if (!pduValid(pdu)) return -1;
    return result(sip_msgGetLocalIp(pdu->msg, buffer, size));
}

// Works out where to reach the sender from the top Via. The host is "received" if present,
// otherwise the Via host; the port is "rport" if usable, then the Via port, then 5060. A Via with
// port 5070 and rport=40000 gives 40000. The port is set to 5060 before the lookups, so it may be
// written even when the call fails.
int sipPdu_getAddr(SipPdu* pdu, char* buffer, int size, int* port) {
    if (!port || !buffer || size <= 0 || !pduValid(pdu)) return -1;
    *port = 5060;
    const char* host = nullptr;
    uint32_t viaPort = 0;
    if (sip_msgGetViaHost(pdu->msg, 0, &host, &viaPort) != SIP_OK) {
        SIP_LOG(3, "sip_msgGetViaHost failed!!\n");
        // Not a failure yet: a "received" parameter can still supply the host below.
        host = nullptr;
    } else if (viaPort != 0) {
        *port = static_cast<int>(viaPort);
    }
    const char* received = nullptr;
    if (sip_msgGetViaParam(pdu->msg, 0, "received", &received) == SIP_OK && received[0]) host = received;
    // A client may send "rport" without a value to ask the server to fill it in, so an empty one
    // is ignored, as are values that do not parse or lie outside 1 to 65535. The port chosen
    // earlier then stands.
    const char* rport = nullptr;
    uint32_t rp = 0;
    if (sip_msgGetViaParam(pdu->msg, 0, "rport", &rport) == SIP_OK && rport[0] &&
        str2Uint(rport, static_cast<int32_t>(strlen(rport)), &rp) == SIP_OK && rp > 0 && rp < 65536)
        *port = static_cast<int>(rp);
    if (!host || !host[0]) return -1;
    snprintf(buffer, static_cast<size_t>(size > 1 ? size - 1 : 1), "%s", host);
    return 0;
}
