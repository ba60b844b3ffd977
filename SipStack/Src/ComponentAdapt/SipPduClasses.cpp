/*
 * Gives flat SIP PDUs an object form: the methods check their input, call a flat sipPdu_ function
 * and mostly turn its 0 for success into true. The flat pointer in CSipPduInternal is the state
 * they share, read through flat(). The destructor releases whatever that pointer still holds, so
 * code that passes a flat PDU on fetches it with getSipPdu() and then calls clearPdu() before the
 * object goes. HeaderValues only borrows the flat PDU and owns the view built from it.
 */
#include "ComponentAdapt/SipPduClasses.h"

#include <new>

#include "Message/SipPdu.h"

static const char* const kSipLogFile = "Src/ComponentAdapt/SipPdu";

namespace Tarsk {
namespace SipStack {

struct CSipPduInternal {
    SipPdu* sipMessage;
};

// pdu is borrowed and not released with this struct, while view is owned. The name is kept because
// a copy needs it to build its own view.
struct HeaderValuesInternal {
    SipPdu* pdu;
    std::string name;
    SipHeaderValues* view;
};

// Asks the message for its kind, because the base destructor that calls this can no longer ask the
// derived class. Type 1 is a response; any other value is released as a request.
static void releaseFlat(SipPdu* pdu) {
    if (!pdu) return;
    if (sipPdu_getMessageType(pdu) == 1)
        sipResponsePdu_release(pdu);
    else
        sipRequestPdu_release(pdu);
}

CSipPdu::CSipPdu(void* flatPdu)
    : m_sipPduInternal(new (std::nothrow) CSipPduInternal{static_cast<SipPdu*>(flatPdu)}) {}

CSipPdu::~CSipPdu() {
    if (!m_sipPduInternal) return;
    releaseFlat(m_sipPduInternal->sipMessage);
    delete m_sipPduInternal;
}

// Null covers both a failed allocation in the constructor and a flat PDU given up by clearPdu(),
// so the methods below need only one test.
void* CSipPdu::flat() const { return m_sipPduInternal ? m_sipPduInternal->sipMessage : nullptr; }

// The flat PDU behind an object, or null when it holds none.
static SipPdu* pduOf(void* flat) { return static_cast<SipPdu*>(flat); }

// Replaces by removing and then adding. The result of the removal is ignored, so a header that was
// not there is simply added, and the return value reports only the add.
bool CSipPdu::updateHeaderValue(const char* name, const char* value, int position) {
    removeHeader(name, position);
    return addHeader(name, value);
}

bool CSipPdu::addHeader(const char* name, const char* value) {
    // An empty value is refused just like a null one.
    if (!name || !value || !*value) {
        SIP_LOG(2, "headerName or headerValue null.\n");
        return false;
    }
    if (!pduOf(flat())) {
        SIP_LOG(2, "sipMessage null.\n");
        return false;
    }
    return sipPdu_addHeader(pduOf(flat()), name, value) == 0;
}

bool CSipPdu::removeHeader(const char* name, int position) {
    if (!name || position < 0) {
        SIP_LOG(2, "headerName or pos<0\n");
        return false;
    }
    if (!pduOf(flat())) {
        SIP_LOG(2, "sipMessage null.\n");
        return false;
    }
    return sipPdu_removeHeader(pduOf(flat()), name, position) == 0;
}

bool CSipPdu::hasHeader(const char* name) {
    if (!name) return false;
    if (!pduOf(flat())) {
        SIP_LOG(2, "sipMessage null.\n");
        return false;
    }
    // The flat call answers 0 for a header that is present, not for one that is missing.
    return sipPdu_hasHeader(pduOf(flat()), name) == 0;
}

bool CSipPdu::setContent(const char* contentType, const char* body, int length) {
    if (!contentType || !body || length < 0) {
        SIP_LOG(2, "parameter is null.\r\n");
        return false;
    }
    if (!pduOf(flat())) {
        SIP_LOG(2, "m_sipPduInternal->sipMessage is null.\r\n");
        return false;
    }
    return sipPdu_setContent(pduOf(flat()), contentType, body, length) == 0;
}

bool CSipPdu::getContent(char* buffer, int& length) {
    // length must be at least 1 on entry and is passed on by address, so the flat call can change
    // the caller's variable.
    if (!pduOf(flat()) || !buffer || length < 1) return false;
    return sipPdu_getContent(pduOf(flat()), buffer, &length) == 0;
}

bool CSipPdu::getContentType(char* buffer, int size) {
    if (!buffer || size < 1) {
        SIP_LOG(2, "CSipPdu::getContentType param is invalid\n");
        return false;
    }
    if (!pduOf(flat())) {
        SIP_LOG(2, "CSipPdu::getContentType has no message\n");
        return false;
    }
    return sipPdu_getContentType(pduOf(flat()), buffer, size) == 0;
}

int CSipPdu::getMessageType() {
    if (!pduOf(flat())) {
        SIP_LOG(2, "CSipPdu::getMessageType has no message\n");
        // 0 differs from the 1 that marks a response in releaseFlat(), so a missing message is not
        // taken for a response.
        return 0;
    }
    return sipPdu_getMessageType(pduOf(flat()));
}

// Without a message the id getters answer -1 and the setters do nothing.
static int getId(SipPdu* pdu, int (*get)(SipPdu*), const char* name) {
    // The getter comes in as a function pointer so that the four id getters share this check; name
    // serves only the log line.
    if (!pdu) {
        SIP_LOG(2, "CSipPdu::%s has no message\n", name);
        return -1;
    }
    return get(pdu);
}

static void setId(SipPdu* pdu, int (*set)(SipPdu*, int), int id, const char* name) {
    if (!pdu) {
        SIP_LOG(2, "CSipPdu::%s has no message\n", name);
        return;
    }
    set(pdu, id);
}

int CSipPdu::getTid() { return getId(pduOf(flat()), sipPdu_getTid, "getTid"); }
int CSipPdu::getDid() { return getId(pduOf(flat()), sipPdu_getDid, "getDid"); }
int CSipPdu::getCid() { return getId(pduOf(flat()), sipPdu_getCid, "getCid"); }
int CSipPdu::getRid() { return getId(pduOf(flat()), sipPdu_getRid, "getRid"); }
void CSipPdu::setTid(int id) { setId(pduOf(flat()), sipPdu_setTid, id, "setTid"); }
void CSipPdu::setDid(int id) { setId(pduOf(flat()), sipPdu_setDid, id, "setDid"); }
void CSipPdu::setCid(int id) { setId(pduOf(flat()), sipPdu_setCid, id, "setCid"); }
void CSipPdu::setRid(int id) { setId(pduOf(flat()), sipPdu_setRid, id, "setRid"); }

char* CSipPdu::getMid(char* buffer, int size) {
    if (!buffer || size < 1 || !pduOf(flat())) return nullptr;
    return sipPdu_getMid(pduOf(flat()), buffer, size);
}

void CSipPdu::setMid(const char* callId) {
    if (!callId || !pduOf(flat())) return;
    sipPdu_setMid(pduOf(flat()), callId);
}

bool CSipPdu::getOsipMsgStr(char* buffer, int size) {
    if (!buffer || size < 1 || !pduOf(flat())) return false;
    return sipPdu_MessagePrint(pduOf(flat()), buffer, size) == 0;
}

bool CSipPdu::getOsipMessageAddr(char* buffer, int size, int& port) {
    if (!buffer || size < 1 || !pduOf(flat())) return false;
    return sipPdu_getAddr(pduOf(flat()), buffer, size, &port) == 0;
}

bool CSipPdu::copyDiffHeader(CSipPdu* other) {
    if (!other || !other->m_sipPduInternal || !pduOf(flat())) return false;
    return sipPdu_copyDiffHeader(pduOf(flat()), static_cast<SipPdu*>(other->flat())) == 0;
}

bool CSipPdu::getLocalIp(char* buffer, int size) {
    if (!buffer || size < 1 || !pduOf(flat())) return false;
    return sipPdu_getLocalIp(pduOf(flat()), buffer, size) == 0;
}

// ---- requests -------------------------------------------------------------------

CSipRequestPduImpl::CSipRequestPduImpl(void* flatPdu) : CSipRequestPdu(flatPdu) {}

// The object must come from new, as in clonePdu(), and must not be touched after this call. The
// flat PDU goes with it unless clearPdu() has detached it first.
bool CSipRequestPduImpl::release() {
    delete this;
    return true;
}

char* CSipRequestPduImpl::getMethod(char* buffer, int size) {
    if (!pduOf(flat())) return nullptr;
    return sipPdu_getMethod(pduOf(flat()), buffer, size);
}

bool CSipRequestPduImpl::setMethod(const char* method) {
    return pduOf(flat()) && sipPdu_setMethod(pduOf(flat()), method) == 0;
}

char* CSipRequestPduImpl::getReqUri(char* buffer, int size) {
    if (!pduOf(flat())) return nullptr;
    return sipRequestPdu_getReqUri(pduOf(flat()), buffer, size);
}

int CSipRequestPduImpl::setRequestUri(const char* uri) {
    if (!pduOf(flat())) return -1;
    return sipRequestPdu_setRequestUri(pduOf(flat()), uri) == 0 ? 0 : -1;
}

// The new object owns the cloned flat PDU, separate from the one held here, so the caller has to
// end it with its own release().
CSipRequestPdu* CSipRequestPduImpl::clonePdu() {
    if (!pduOf(flat())) return nullptr;
    return new (std::nothrow) CSipRequestPduImpl(sipRequestPdu_clone(pduOf(flat())));
}

bool CSipRequestPduImpl::setRequestTcp(const char* uri) {
    return pduOf(flat()) && sipRequestPdu_setRequestTcp(pduOf(flat()), uri) == 0;
}

// Gives up the flat PDU without releasing it. Fetch the pointer with getSipPdu() beforehand,
// because it is not kept here afterwards; the object itself still needs release().
void CSipRequestPduImpl::clearPdu() {
    if (m_sipPduInternal) m_sipPduInternal->sipMessage = nullptr;
}

void* CSipRequestPduImpl::getSipPdu() { return flat(); }

// ---- responses ------------------------------------------------------------------

CSipResponsePduImpl::CSipResponsePduImpl(void* flatPdu) : CSipResponsePdu(flatPdu) {}

bool CSipResponsePduImpl::release() {
    delete this;
    return true;
}

// -1 means that no message is held; it cannot be confused with a SIP status, which runs from 100
// to 699.
int CSipResponsePduImpl::getStatus() { return pduOf(flat()) ? sipResponsePdu_getStatus(pduOf(flat())) : -1; }

int CSipResponsePduImpl::setStatus(int status) {
    if (!pduOf(flat())) return -1;
    return sipResponsePdu_setStatus(pduOf(flat()), status) == 0 ? 0 : -1;
}

// A response object keeps no link to its request, so callers have to expect null.
CSipRequestPdu* CSipResponsePduImpl::getRequestPdu() { return nullptr; }

CSipResponsePdu* CSipResponsePduImpl::clonePdu() {
    if (!pduOf(flat())) return nullptr;
    return new (std::nothrow) CSipResponsePduImpl(sipResponsePdu_clone(pduOf(flat())));
}

char* CSipResponsePduImpl::getMethod(char* buffer, int size) {
    if (!pduOf(flat())) return nullptr;
    return sipPdu_getMethod(pduOf(flat()), buffer, size);
}

void CSipResponsePduImpl::clearPdu() {
    if (m_sipPduInternal) m_sipPduInternal->sipMessage = nullptr;
}

void* CSipResponsePduImpl::getSipPdu() { return flat(); }

// ---- header views -----------------------------------------------------------------

HeaderValues::HeaderValues(CSipPdu* pdu, const char* name)
    : m_internal(new (std::nothrow) HeaderValuesInternal{}) {
    if (!m_internal) return;
    // The PDU object keeps ownership of the flat PDU and has to outlive this view.
    m_internal->pdu = pdu ? static_cast<SipPdu*>(pdu->flat()) : nullptr;
    if (name) m_internal->name = name;
    m_internal->view = (name && m_internal->pdu) ? headerValues_create(m_internal->pdu, name) : nullptr;
}

// A copy builds its own view from the same PDU and name. Sharing the pointer would not work,
// because each destructor releases its view and a shared one would be released twice.
HeaderValues::HeaderValues(const HeaderValues& other)
    : m_internal(new (std::nothrow) HeaderValuesInternal{}) {
    if (!m_internal || !other.m_internal) return;
    m_internal->pdu = other.m_internal->pdu;
    m_internal->name = other.m_internal->name;
    m_internal->view = m_internal->pdu && !m_internal->name.empty()
                           ? headerValues_create(m_internal->pdu, m_internal->name.c_str())
                           : nullptr;
}

HeaderValues& HeaderValues::operator=(const HeaderValues& other) {
    if (this == &other || !m_internal || !other.m_internal) return *this;
    // The old view has to go here, since its pointer is overwritten below and would otherwise be
    // lost.
    if (m_internal->view) headerValues_release(m_internal->view);
    m_internal->pdu = other.m_internal->pdu;
    m_internal->name = other.m_internal->name;
    m_internal->view = m_internal->pdu && !m_internal->name.empty()
                           ? headerValues_create(m_internal->pdu, m_internal->name.c_str())
                           : nullptr;
    return *this;
}

HeaderValues::~HeaderValues() {
    if (!m_internal) return;
    if (m_internal->view) headerValues_release(m_internal->view);
    delete m_internal;
}

int HeaderValues::getNumbers() {
    // Without a view the count is 0, so a loop over the values ends before its first getValue()
    // call.
    return m_internal && m_internal->view ? headerValues_getNumbers(m_internal->view) : 0;
}

const char* HeaderValues::getValue(int index) {
    return m_internal && m_internal->view ? headerValues_getValue(m_internal->view, index) : nullptr;
}

}  // namespace SipStack
}  // namespace Tarsk
