#include "SipPduClasses.h"

#include <new>

#include "../Message/SipPdu.h"

static const char* const kSipLogFile = "Src/ComponentAdapt/SipPdu";

namespace Tarsk {
namespace SipStack {

struct CSipPduInternal {
    SipPdu* sipMessage;
};

struct HeaderValuesInternal {
    SipPdu* pdu;
    std::string name;
    SipHeaderValues* view;
};

static void releaseFlat(SipPdu* pdu) {
    if (!pdu) return;
    if (sipPdu_getMessageType(pdu) == 1)
        sipResponsePdu_release(pdu);
    else
        sipRequestPdu_release(pdu);
}

CSipPdu::CSipPdu(void* flatPdu) : m_sipPduInternal(new (std::nothrow) CSipPduInternal{static_cast<SipPdu*>(flatPdu)}) {}

CSipPdu::~CSipPdu() {
    if (!m_sipPduInternal) return;
    releaseFlat(m_sipPduInternal->sipMessage);
    delete m_sipPduInternal;
}

void* CSipPdu::flat() const { return m_sipPduInternal ? m_sipPduInternal->sipMessage : nullptr; }

#define PDU static_cast<SipPdu*>(flat())

bool CSipPdu::updateHeaderValue(const char* name, const char* value, int position) {
    removeHeader(name, position);
    return addHeader(name, value);
}

bool CSipPdu::addHeader(const char* name, const char* value) {
    if (!name || !value || !*value) {
        SIP_LOG(2, "headerName or headerValue null.\n");
        return false;
    }
    if (!PDU) {
        SIP_LOG(2, "sipMessage null.\n");
        return false;
    }
    return sipPdu_addHeader(PDU, name, value) == 0;
}

bool CSipPdu::removeHeader(const char* name, int position) {
    if (!name || position < 0) {
        SIP_LOG(2, "headerName or pos<0\n");
        return false;
    }
    if (!PDU) {
        SIP_LOG(2, "sipMessage null.\n");
        return false;
    }
    return sipPdu_removeHeader(PDU, name, position) == 0;
}

bool CSipPdu::hasHeader(const char* name) {
    if (!name) return false;
    if (!PDU) {
        SIP_LOG(2, "sipMessage null.\n");
        return false;
    }
    return sipPdu_hasHeader(PDU, name) == 0;
}

bool CSipPdu::setContent(const char* contentType, const char* body, int length) {
    if (!contentType || !body || length < 0) {
        SIP_LOG(2, "parameter is null.\r\n");
        return false;
    }
    if (!PDU) {
        SIP_LOG(2, "m_sipPduInternal->sipMessage is null.\r\n");
        return false;
    }
    return sipPdu_setContent(PDU, contentType, body, length) == 0;
}

bool CSipPdu::getContent(char* buffer, int& length) {
    if (!PDU || !buffer || length < 1) return false;
    return sipPdu_getContent(PDU, buffer, &length) == 0;
}

bool CSipPdu::getContentType(char* buffer, int size) {
    if (!buffer || size < 1) {
        SIP_LOG(2, "CSipPdu::getContentType param is invalid\n");
        return false;
    }
    if (!PDU) {
        SIP_LOG(2, "CSipPdu::getContentType has no message\n");
        return false;
    }
    return sipPdu_getContentType(PDU, buffer, size) == 0;
}

int CSipPdu::getMessageType() {
    if (!PDU) {
        SIP_LOG(2, "CSipPdu::getMessageType has no message\n");
        return 0;
    }
    return sipPdu_getMessageType(PDU);
}

#define ID_GETTER(Name, Flat)                              \
    int CSipPdu::Name() {                                  \
        if (!PDU) {                                        \
            SIP_LOG(2, "CSipPdu::" #Name " has no message\n"); \
            return -1;                                     \
        }                                                  \
        return Flat(PDU);                                  \
    }
#define ID_SETTER(Name, Flat)                              \
    void CSipPdu::Name(int id) {                           \
        if (!PDU) {                                        \
            SIP_LOG(2, "CSipPdu::" #Name " has no message\n"); \
            return;                                        \
        }                                                  \
        Flat(PDU, id);                                     \
    }
ID_GETTER(getTid, sipPdu_getTid)
ID_GETTER(getDid, sipPdu_getDid)
ID_GETTER(getCid, sipPdu_getCid)
ID_GETTER(getRid, sipPdu_getRid)
ID_SETTER(setTid, sipPdu_setTid)
ID_SETTER(setDid, sipPdu_setDid)
ID_SETTER(setCid, sipPdu_setCid)
ID_SETTER(setRid, sipPdu_setRid)

char* CSipPdu::getMid(char* buffer, int size) {
    if (!buffer || size < 1 || !PDU) return nullptr;
    return sipPdu_getMid(PDU, buffer, size);
}

void CSipPdu::setMid(const char* callId) {
    if (!callId || !PDU) return;
    sipPdu_setMid(PDU, callId);
}

bool CSipPdu::getOsipMsgStr(char* buffer, int size) {
    if (!buffer || size < 1 || !PDU) return false;
    return sipPdu_MessagePrint(PDU, buffer, size) == 0;
}

bool CSipPdu::getOsipMessageAddr(char* buffer, int size, int& port) {
    if (!buffer || size < 1 || !PDU) return false;
    return sipPdu_getAddr(PDU, buffer, size, &port) == 0;
}

bool CSipPdu::copyDiffHeader(CSipPdu* other) {
    if (!other || !other->m_sipPduInternal || !PDU) return false;
    return sipPdu_copyDiffHeader(PDU, static_cast<SipPdu*>(other->flat())) == 0;
}

bool CSipPdu::getLocalIp(char* buffer, int size) {
    if (!buffer || size < 1 || !PDU) return false;
    return sipPdu_getLocalIp(PDU, buffer, size) == 0;
}

// ---- requests -------------------------------------------------------------------

CSipRequestPduImpl::CSipRequestPduImpl(void* flatPdu) : CSipRequestPdu(flatPdu) {}

bool CSipRequestPduImpl::release() {
    delete this;
    return true;
}

char* CSipRequestPduImpl::getMethod(char* buffer, int size) {
    if (!PDU) return nullptr;
    return sipPdu_getMethod(PDU, buffer, size);
}

bool CSipRequestPduImpl::setMethod(const char* method) { return PDU && sipPdu_setMethod(PDU, method) == 0; }

char* CSipRequestPduImpl::getReqUri(char* buffer, int size) {
    if (!PDU) return nullptr;
    return sipRequestPdu_getReqUri(PDU, buffer, size);
}

int CSipRequestPduImpl::setRequestUri(const char* uri) {
    if (!PDU) return -1;
    return sipRequestPdu_setRequestUri(PDU, uri) == 0 ? 0 : -1;
}

CSipRequestPdu* CSipRequestPduImpl::clonePdu() {
    if (!PDU) return nullptr;
    return new (std::nothrow) CSipRequestPduImpl(sipRequestPdu_clone(PDU));
}

bool CSipRequestPduImpl::setRequestTcp(const char* uri) { return PDU && sipRequestPdu_setRequestTcp(PDU, uri) == 0; }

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

int CSipResponsePduImpl::getStatus() { return PDU ? sipResponsePdu_getStatus(PDU) : -1; }

int CSipResponsePduImpl::setStatus(int status) {
    if (!PDU) return -1;
    return sipResponsePdu_setStatus(PDU, status) == 0 ? 0 : -1;
}

CSipRequestPdu* CSipResponsePduImpl::getRequestPdu() { return nullptr; }

CSipResponsePdu* CSipResponsePduImpl::clonePdu() {
    if (!PDU) return nullptr;
    return new (std::nothrow) CSipResponsePduImpl(sipResponsePdu_clone(PDU));
}

char* CSipResponsePduImpl::getMethod(char* buffer, int size) {
    if (!PDU) return nullptr;
    return sipPdu_getMethod(PDU, buffer, size);
}

void CSipResponsePduImpl::clearPdu() {
    if (m_sipPduInternal) m_sipPduInternal->sipMessage = nullptr;
}

void* CSipResponsePduImpl::getSipPdu() { return flat(); }

// ---- header views -----------------------------------------------------------------

HeaderValues::HeaderValues(CSipPdu* pdu, const char* name) : m_internal(new (std::nothrow) HeaderValuesInternal{}) {
    if (!m_internal) return;
    m_internal->pdu = pdu ? static_cast<SipPdu*>(pdu->flat()) : nullptr;
    if (name) m_internal->name = name;
    m_internal->view = (name && m_internal->pdu) ? headerValues_create(m_internal->pdu, name) : nullptr;
}

HeaderValues::HeaderValues(const HeaderValues& other) : m_internal(new (std::nothrow) HeaderValuesInternal{}) {
    if (!m_internal || !other.m_internal) return;
    m_internal->pdu = other.m_internal->pdu;
    m_internal->name = other.m_internal->name;
    m_internal->view = m_internal->pdu && !m_internal->name.empty()
                           ? headerValues_create(m_internal->pdu, m_internal->name.c_str())
                           : nullptr;
}

HeaderValues& HeaderValues::operator=(const HeaderValues& other) {
    if (this == &other || !m_internal || !other.m_internal) return *this;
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
    return m_internal && m_internal->view ? headerValues_getNumbers(m_internal->view) : 0;
}

const char* HeaderValues::getValue(int index) {
    return m_internal && m_internal->view ? headerValues_getValue(m_internal->view, index) : nullptr;
}

}  // namespace SipStack
}  // namespace Tarsk
