/*
 * Derives from the configuration record the values the transaction users put into their messages,
 * and does the message chores they share. The functions keep no state: URI set, transport index
 * and local address come from the record passed in, the peer address from the top Via of a
 * request. sip_tuContact works on the set that sip_tuUriSet picked, so the address family is
 * chosen before the Contact is formed.
 */
#include "TransactionUser/SipStackConfig.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* const kSipLogFile = "Src/TransactionUser/SipTUComm";

// The set holds pointers into cfg, not copies, so it can be used only while cfg lives.
SipUriSet sip_tuUriSet(const SipStackConfig* cfg, bool ipv6) {
    if (ipv6) return SipUriSet{cfg->localUri6, cfg->contactUri6, cfg->proxyUri6, cfg->routeUri6};
    return SipUriSet{cfg->localUri, cfg->contactUri, cfg->proxyUri, cfg->routeUri};
}

int sip_tuTransportIndex(const SipStackConfig* cfg) {
    if (!cfg) return SIP_TRANSPORT_UDP;
    if (cfg->transportType == SIP_CFG_TCP) return SIP_TRANSPORT_TCP;
    if (cfg->transportType == SIP_CFG_TLS) return SIP_TRANSPORT_TLS;
    return SIP_TRANSPORT_UDP;
}

std::string sip_tuContact(const SipUriSet& set) {
    const char* text = set.contact && *set.contact ? set.contact : set.local;
    if (!text) return std::string();
    if (strchr(text, '<')) return std::string(text).substr(0, 136);
    return "<" + std::string(text) + ">";
}

void sip_tuLocalAddr(const SipStackConfig* cfg, NetworkCfg* out) {
    memset(out, 0, sizeof(*out));
    if (!cfg) return;
    snprintf(out->ip, sizeof(out->ip), "%s", cfg->listenIp);
    out->port = static_cast<uint32_t>(cfg->localPort);
    out->ipType = cfg->ipv6Enable ? 1 : 0;
}

// Later sources overwrite earlier ones: a Via port of 5070 with rport=40000 gives 40000, while an
// rport without a value leaves 5070. An unreadable Via is not fatal by itself; the result depends
// on whether a host was found.
int sip_tuPeerAddr(SipMsg* msg, std::string* host, int* port) {
    *port = 5060;
    host->clear();
    const char* h = nullptr;
    uint32_t p = 0;
    if (sip_msgGetViaHost(msg, 0, &h, &p) != SIP_OK) {
        SIP_LOG(3, "sip_msgGetViaHost failed!!\n");
    } else {
        if (h) *host = h;
        if (p) *port = static_cast<int>(p);
    }
    const char* received = nullptr;
    if (sip_msgGetViaParam(msg, 0, "received", &received) == SIP_OK && received && *received)
        *host = received;
    const char* rport = nullptr;
    if (sip_msgGetViaParam(msg, 0, "rport", &rport) == SIP_OK && rport && *rport) *port = atoi(rport);
    return host->empty() ? SIP_ERR_FAILED : SIP_OK;
}

bool sip_tuCopyField(char* field, size_t size, const char* text) {
    if (!text) {
        field[0] = '\0';
        return true;
    }
    size_t len = strlen(text);
    // The terminator needs a byte too, so a 64-byte field takes at most 63 characters; longer text
    // leaves the field as it was.
    if (len >= size) return false;
    memcpy(field, text, len + 1);
    return true;
}

#include "TransactionUser/SipTuHandlers.h"

static SipPdu* wrap(SipMsg* msg) {
    if (!msg) return nullptr;
    SipPdu* pdu = sipRequestPdu_createMessage(msg);
    // The caller's reference is given up even when no PDU was made, so callers must not release
    // msg after a null result.
    sip_msgDecRef(msg);
    return pdu;
}

SipPdu* sip_tuWrapRequest(SipMsg* msg) { return wrap(msg); }
SipPdu* sip_tuWrapResponse(SipMsg* msg) { return wrap(msg); }

SipMsg* sip_tuCreateResponse(SipMsg* req, int status, const char** failedStep) {
    SipMsg* rsp = sip_msgCreate();
    if (!rsp) {
        *failedStep = "sip_msgCreate";
        return nullptr;
    }
    if (sip_msgCreateResponse(status, req, rsp) != SIP_OK) {
        *failedStep = "sip_msgCreateResponse";
        sip_msgDecRef(rsp);
        return nullptr;
    }
    return rsp;
}
