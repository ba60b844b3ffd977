// Records of the SIP message model: parameters, URIs, start lines, typed
// header records and the message itself.
#pragma once

#include "Message/Helper.h"
#include "Utils/Arena.h"
#include "Utils/List.h"
#include "Utils/SipNetTypes.h"
#include "Utils/SipUtils.h"
#include "Utils/Wrapper/KVMap.h"

struct SipParam {
    SipStr* name;   // as received, trimmed
    SipStr* value;  // as received, trimmed, quotes kept; empty without "="
};

enum { SIP_URI_SIP = 0, SIP_URI_SIPS = 1, SIP_URI_TEL = 2 };

struct SipUri {
    int32_t scheme;
    SipStr* user;      // unescaped
    SipStr* password;  // as received
    SipStr* host;      // an IPv6 address without brackets
    uint32_t port;     // 0: none
    List* params;      // SipParam, after ";"
    List* headers;     // SipParam, after "?"
};

struct SipReqLine {
    SipStr* method;
    SipUri* uri;
    SipStr* line;  // method + " " + URI + " SIP/2.0"
};

struct SipRspLine {
    int32_t code;
    SipStr* reason;
    SipStr* line;  // the received line, or the built one
};

struct SipHdr;

struct SipHdrVptr {
    int (*clone)(SipHdr** out, const SipHdr* src);
    void (*destroy)(SipHdr* hdr);
};

struct SipHdr {
    const SipHdrVptr* ops;
    SipStr* name;   // full form
    SipStr* value;  // printed after the colon
};

struct SipHdrCommon : SipHdr {};

struct SipHdrContentLength : SipHdr {
    uint32_t number;
};

struct SipHdrCSeq : SipHdr {
    uint32_t number;
    SipStr* method;
};

struct SipHdrFromTo : SipHdr {
    SipUri* uri;
    SipStr* displayName;
    SipStr* tag;
    List* params;
};

struct SipHdrContact : SipHdr {
    SipUri* uri;
    SipStr* displayName;
    List* params;
};

struct SipHdrVia : SipHdr {
    SipStr* transport;
    SipStr* host;
    uint32_t port;
    SipStr* branch;
    List* params;
};

struct SipHdrAuthor : SipHdr {
    SipStr* scheme;
    List* params;
};

struct SipHdrAuthenInfo : SipHdr {
    List* params;
};

enum { SIP_MSG_REQUEST = 0, SIP_MSG_RESPONSE = 1 };

// Method codes, taken from the CSeq method text.
enum {
    SIP_METHOD_ACK = 0,
    SIP_METHOD_BYE = 1,
    SIP_METHOD_CANCEL = 2,
    SIP_METHOD_INFO = 3,
    SIP_METHOD_INVITE = 4,
    SIP_METHOD_MESSAGE = 5,
    SIP_METHOD_NOTIFY = 6,
    SIP_METHOD_OPTIONS = 7,
    SIP_METHOD_REFER = 8,
    SIP_METHOD_REGISTER = 9,
    SIP_METHOD_SUBSCRIBE = 10,
    SIP_METHOD_OTHER = 12,
};

struct SipMsg {
    uint32_t tag;
    int32_t kind;
    SipReqLine* reqLine;
    SipRspLine* rspLine;
    KVMap* hdrMap;  // name (SipStr*) -> List* of SipHdr*
    List* from;
    List* to;
    List* contact;
    List* cseq;
    List* callId;
    List* maxForwards;
    List* via;
    List* route;
    List* recordRoute;
    List* authenInfo;
    List* authorization;
    List* proxyAuthenticate;
    List* proxyAuthorization;
    List* wwwAuthenticate;
    List* contentType;
    List* contentLength;
    List* expires;
    SipStr* body;
    SipStr* localIp;
    int32_t localPort;
    NetworkCfg peer;
    SipAtomic* refCount;
    SipArena* arena;  // where the message and what it parses live (null: the allocator hooks)
};
