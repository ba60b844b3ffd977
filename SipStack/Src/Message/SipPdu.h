// The PDU: one SIP message with the ids the stack attaches to it, and a
// read-only view of the values of one header.
#pragma once

#include "Message/SipMessage.h"

// One record type serves both directions: the sipRequestPdu_ and sipResponsePdu_ functions all
// take a plain SipPdu*, so the compiler can't catch a response handed to a request function. The
// direction is held by the message, whose kind the start line parser sets.
struct SipPdu {
    uint32_t magic;
    SipMsg* msg;
    // These four ids are plain integers held beside the message rather than in it, so parsing or
    // rebuilding a start line, which works on the SipMsg alone, doesn't touch them.
    int32_t tid;
    int32_t did;
    int32_t cid;
    int32_t rid;
    int32_t tuEventType;
    int32_t netProtoType;
};

// Ties a list of values to one PDU and one header name. It has a create and release pair of its
// own, apart from the release functions of the PDU.
struct SipHeaderValues {
    uint32_t magic;
    SipPdu* pdu;
    List* values;
    SipStr* name;
};

SIP_API SipPdu* sipRequestPdu_createMessage(SipMsg* msg);
SIP_API SipPdu* sipResponsePdu_createMessage(SipMsg* msg);
SIP_API SipPdu* sipRequestPdu_clone(SipPdu* pdu);
SIP_API SipPdu* sipResponsePdu_clone(SipPdu* pdu);
SIP_API int sipRequestPdu_release(SipPdu* pdu);
SIP_API int sipResponsePdu_release(SipPdu* pdu);
SIP_API SipMsg* sipRequestPdu_getMessage(SipPdu* pdu);
SIP_API SipMsg* sipResponsePdu_getMessage(SipPdu* pdu);

SIP_API int sipPdu_addHeader(SipPdu* pdu, const char* name, const char* value);
SIP_API int sipPdu_updateHeaderValue(SipPdu* pdu, const char* name, const char* value, int position);
SIP_API int sipPdu_removeHeader(SipPdu* pdu, const char* name, int position);
SIP_API int sipPdu_hasHeader(SipPdu* pdu, const char* name);
SIP_API int sipPdu_setContent(SipPdu* pdu, const char* contentType, const char* bytes, int len);
// len is a pointer here, where the content type getter takes its size by value, so a length can
// come back through it.
SIP_API int sipPdu_getContent(SipPdu* pdu, char* buffer, int* len);
SIP_API int sipPdu_getContentType(SipPdu* pdu, char* buffer, int size);
SIP_API int sipPdu_MessagePrint(SipPdu* pdu, char* buffer, int size);
SIP_API int sipPdu_copyDiffHeader(SipPdu* pdu, SipPdu* other);
SIP_API SipHeaderValues* headerValues_create(SipPdu* pdu, const char* name);
SIP_API int headerValues_getNumbers(SipHeaderValues* view);
// Takes no buffer, unlike the PDU's text getters: the value is reached through the returned const
// pointer.
SIP_API const char* headerValues_getValue(SipHeaderValues* view, int index);
SIP_API int headerValues_release(SipHeaderValues* view);

SIP_API int sipPdu_getMessageType(SipPdu* pdu);
SIP_API char* sipPdu_getMethod(SipPdu* pdu, char* buffer, int size);
SIP_API int sipPdu_setMethod(SipPdu* pdu, const char* method);
SIP_API char* sipRequestPdu_getReqUri(SipPdu* pdu, char* buffer, int size);
SIP_API int sipRequestPdu_setRequestUri(SipPdu* pdu, const char* uri);
SIP_API int sipRequestPdu_setRequestTcp(SipPdu* pdu, const char* uri);
SIP_API int sipResponsePdu_getStatus(SipPdu* pdu);
SIP_API int sipResponsePdu_setStatus(SipPdu* pdu, int status);
SIP_API int sipPdu_getTid(SipPdu* pdu);
SIP_API int sipPdu_getDid(SipPdu* pdu);
SIP_API int sipPdu_getCid(SipPdu* pdu);
SIP_API int sipPdu_getRid(SipPdu* pdu);
SIP_API int sipPdu_setTid(SipPdu* pdu, int id);
SIP_API int sipPdu_setDid(SipPdu* pdu, int id);
SIP_API int sipPdu_setCid(SipPdu* pdu, int id);
SIP_API int sipPdu_setRid(SipPdu* pdu, int id);
SIP_API int sipPdu_getTuEventType(SipPdu* pdu);
SIP_API int sipPdu_getNetProtoType(SipPdu* pdu);
SIP_API int sipPdu_setTuEventType(SipPdu* pdu, int value);
SIP_API int sipPdu_setNetProtoType(SipPdu* pdu, int value);
SIP_API char* sipPdu_getMid(SipPdu* pdu, char* buffer, int size);
SIP_API int sipPdu_setMid(SipPdu* pdu, const char* callId);
SIP_API int sipPdu_getLocalIp(SipPdu* pdu, char* buffer, int size);
SIP_API int sipPdu_getAddr(SipPdu* pdu, char* buffer, int size, int* port);
