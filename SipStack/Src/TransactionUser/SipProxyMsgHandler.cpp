// The forwarding proxy: a stateful, forking, record-routing proxy (RFC 3261
// section 16) for messages not addressed to the local user. New requests go
// to every target the user names; in-dialog requests follow the routes kept
// per Call-ID; responses go back with the proxy's Via removed. With
// proxyAuthEnable the proxy challenges callers with a digest 407.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include <list>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "TransactionUser/SipDigest.h"
#include "TransactionUser/SipMsgText.h"
#include "TransactionUser/SipTuHandlers.h"
#include "TransactionUser/SipTuRecord.h"
#include "Utils/Malloc.h"

// Relays SIP messages between a caller and the targets that a user callback names, and keeps for
// each Call-ID what later messages of the call need. sipProxyMsgHandler_handle is the entry: it
// sorts out transaction events first, then responses, then requests, and picks a handler by
// method. A request that opens a call passes _sip_proxyHandlePrepareForward, which asks the user
// and may challenge, and then forkToTargets; the state stored on the way is what the later
// handlers look up until the call is cleaned up. Relayed messages leave as edited copies, so the
// received one stays unchanged. A transaction manager and a config must be set before traffic
// arrives.
static const char* const kSipLogFile = "Src/TransactionUser/SipProxyMsgHandler";

enum : uint32_t { SIP_MAGIC_PROXY = 0xef123accu };
enum { ROUTE_NEW = 0, ROUTE_RINGING = 1, ROUTE_ANSWERED = 2, ROUTE_OTHER = 3 };
// Size of the route text the request callback may fill, terminator included, so at most 511
// characters of targets.
static const int kRouteBufSize = 512;
// Challenged calls that never come back must not grow the proxy's state
// without bound: beyond this many open challenges the oldest is dropped.
static const int kDefaultChallengeLimit = 1024;

namespace {

// One forwarded request of a call. Several items may share a Call-ID; lookups by Call-ID alone
// take the oldest, because items are appended at the end of the list.
struct RouteItem {
    int method = 0;
    // Server transaction the request came in on. CANCEL handling uses it to find the caller's
    // INVITE again and answer it with 487.
    int inTid = 0;
    int state = ROUTE_NEW;
    std::string callId;
    std::string fromTag;
    // Empty until a response brings a To tag. While it is empty tagsMatch refuses the item, so no
    // request counts as in-dialog yet.
    std::string toTag;
    // Transaction of the latest INVITE response, 0 before the first one. CANCEL needs it to find
    // the forwarded INVITE, and the timeout handling to tell one branch of a fork from another.
    int outTid = 0;
};

// An open 407 challenge. It keeps the user name, realm and nonce as they were when issued, so a
// later setAuthorInfo changes the realm of new challenges only.
struct Challenge {
    std::string userName;
    std::string realm;
    std::string nonce;
    uint64_t seq;  // order of issue
};

}  // namespace

struct SipProxyMsgHandlerInternal {
    uint32_t magic = 0;
    // Record-Route value sent with the INVITE, by Call-ID. ACK and BYE search it for their
    // Request-URI's host and port to see whether the request was addressed to this proxy.
    std::map<std::string, std::string> digestRecordRoute;
    std::map<std::string, std::string> digestFromMap;
    std::map<std::string, Challenge> digestAuthorMap;
    // Targets the user named, by Call-ID, as one text with ';' between them. An entry here is also
    // the proof that a call is known to re-INVITE, ACK, BYE and other in-call requests.
    std::map<std::string, std::string> realRouteMap;
    // A list, because handlers hold pointers to items while others may be added or erased; list
    // elements do not move.
    std::list<RouteItem> routes;
    // Held around each user callback. It is taken while stateLock is already held, so new code
    // must keep that order or risk a deadlock.
    SipMutex* cbLock = nullptr;
    // Guards the state above against setters called from other threads.
    std::recursive_mutex stateLock;
    std::string realm;
    std::string text2;
    std::string password;
    int32_t number = 0;
    uint8_t bytes[64] = {};
    // Borrowed, not copied: the config must stay alive while the handle uses it, and changes to
    // fields such as proxyAuthEnable take effect on the next message.
    const SipStackConfig* config = nullptr;
    std::string contactUri;
    std::string contactUri6;
    SipTransactionMgr* trMgr = nullptr;
    // Number of the last challenge issued. It only grows, so the lowest stored seq is the oldest
    // challenge.
    uint64_t challengeSeq = 0;
    int challengeLimit = kDefaultChallengeLimit;
    SipProxyRequestFunc onProxyRequestFunc = nullptr;
    SipProxyResponseFunc onProxyResponseFunc = nullptr;
    SipProxyInCallRequestFunc onProxyInCallRequestFunc = nullptr;
    void* user = nullptr;
};

// The mutex is recursive because handlers call one another with it held, as Invite does with
// ReInvite and PrepareForward, and because a user callback runs under it and may call back into
// this interface from the same thread.
typedef std::lock_guard<std::recursive_mutex> StateLock;

static bool valid(SipProxyMsgHandlerInternal* h) { return h && h->magic == SIP_MAGIC_PROXY; }

// ---- small readers -------------------------------------------------------------

using sip_tu::bareUri;
using sip_tu::callIdOf;
using sip_tu::fromTagOf;
using sip_tu::hdrOf;
using sip_tu::toTagOf;

// Compares the tags in both directions, since either side may send inside a dialog. With stored
// tags from=a, to=b, the caller's request carries a/b and the callee's carries b/a; both match,
// while a/c does not.
static bool tagsMatch(const RouteItem& item, const std::string& fromTag, const std::string& toTag) {
    if (item.fromTag.empty() || item.toTag.empty()) return false;
    return (item.toTag == toTag && item.fromTag == fromTag) ||
           (item.toTag == fromTag && item.fromTag == toTag);
}
static std::string hostPort(const char* host, uint32_t port) {
    char buf[300];
    snprintf(buf, sizeof(buf), "%s:%u", host ? host : "", port ? port : 5060u);
    return buf;
}

static std::string requestHostPort(SipMsg* msg) {
    const char* host = nullptr;
    uint32_t port = 0;
    sip_msgGetRequestHost(msg, &host, &port);
    return hostPort(host, port);
}

// ---- per-call state ----------------------------------------------------------------

static RouteItem* firstItem(SipProxyMsgHandlerInternal* h, const std::string& callId) {
    // The returned pointer refers to the list element itself, so callers may update it, but it
    // must not be used after cleanupCall or removeAllItems.
    for (RouteItem& item : h->routes)
        if (item.callId == callId) return &item;
    return nullptr;
}
static void addRouteItem(SipProxyMsgHandlerInternal* h, int method, int inTid, const std::string& callId,
                         const std::string& fromTag) {
    RouteItem item;
    item.method = method;
    item.inTid = inTid;
    item.callId = callId;
    item.fromTag = fromTag;
    h->routes.push_back(item);
}
static void removeFirstItem(SipProxyMsgHandlerInternal* h, const std::string& callId) {
    for (auto it = h->routes.begin(); it != h->routes.end(); ++it)
        if (it->callId == callId) {
            h->routes.erase(it);
            return;
        }
}
// Forgets all requests of the call but leaves the maps alone: the targets stored before a
// challenge are still needed when the request returns with credentials. The line argument is a
// format string and must take exactly two strings, the Call-ID and the From tag.
static void removeAllItems(SipProxyMsgHandlerInternal* h, const std::string& callId, const char* line) {
    for (auto it = h->routes.begin(); it != h->routes.end();) {
        if (it->callId == callId) {
            SIP_LOG(3, line, callId.c_str(), it->fromTag.c_str());
            // erase returns the next element; advancing the erased iterator instead would be
            // undefined.
            it = h->routes.erase(it);
        } else {
            ++it;
        }
    }
}
static void dropCallMaps(SipProxyMsgHandlerInternal* h, const std::string& callId) {
    h->digestRecordRoute.erase(callId);
    h->realRouteMap.erase(callId);
    h->digestFromMap.erase(callId);
    h->digestAuthorMap.erase(callId);
}
// Ends a call: its oldest item and its map entries go together, so that later lookups by Call-ID
// do not find targets without a request. Any further items of the same Call-ID stay in the list.
static void cleanupCall(SipProxyMsgHandlerInternal* h, const std::string& callId) {
    removeFirstItem(h, callId);
    dropCallMaps(h, callId);
}
// Splits the stored text at ';', so "sip:a@h1;sip:b@h2" gives two targets. The separator means
// that a target cannot carry URI parameters of its own. The result is a copy, so a caller may loop
// over it while the maps change.
static std::vector<std::string> targetsOf(SipProxyMsgHandlerInternal* h, const std::string& callId) {
    std::vector<std::string> out;
    auto it = h->realRouteMap.find(callId);
    if (it == h->realRouteMap.end()) return out;
    const std::string& text = it->second;
    size_t start = 0;
    while (start < text.size()) {
        size_t semi = text.find(';', start);
        std::string piece = text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        // An empty piece ends the list: "x;;y" gives only x, and an empty text gives no target, in
        // which case nothing is forwarded.
        if (piece.empty()) break;
        out.push_back(piece);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return out;
}

// ---- addresses -----------------------------------------------------------------------

static bool isWildcard(const char* ip) {
    // A null or empty address counts as a wildcard too, which lets viaHost read the string without
    // a check of its own once this returned false.
    return !ip || !*ip || strcmp(ip, "0.0.0.0") == 0 || strcmp(ip, "::") == 0 || strcmp(ip, "::0") == 0;
}

// Finds an address of the wanted family on an interface that is up. The first non-loopback address
// wins; a loopback address is used only when there is no other, as on a host without a network.
int _sip_getLocalIp(int ipv6, char* buffer, int size) {
    if (!buffer || size <= 0) return SIP_ERR_FAILED;
    // Default for the error paths: if no IPv6 address is found the call fails, yet the buffer
    // holds "::1". viaHost ignores the result and relies on this. The text and its terminator need
    // 4 bytes, hence size > 3.
    if (ipv6 && size > 3) snprintf(buffer, static_cast<size_t>(size), "%s", "::1");
    // The address of one of this host's own interfaces: no route to any
    // outside address is needed, and nothing is sent.
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        SIP_LOG(3, "_sip_getLocalIp <getifaddrs failed>\n");
        return SIP_ERR_FAILED;
    }
    int family = ipv6 ? AF_INET6 : AF_INET;
    char best[INET6_ADDRSTRLEN] = "";
    char loop[INET6_ADDRSTRLEN] = "";
    for (struct ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family is
        // read.
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != family || !(ifa->ifa_flags & IFF_UP)) continue;
        char text[INET6_ADDRSTRLEN] = "";
        if (family == AF_INET) {
            const sockaddr_in* a = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr);
            inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text));
        } else {
            const sockaddr_in6* a = reinterpret_cast<const sockaddr_in6*>(ifa->ifa_addr);
            // A link-local address is useless to a peer without its zone.
            if (IN6_IS_ADDR_LINKLOCAL(&a->sin6_addr)) continue;
            inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof(text));
        }
        if (!text[0]) continue;
        // Each slot keeps its first hit, so the order in which the system lists the interfaces
        // decides between several addresses.
        char* slot = (ifa->ifa_flags & IFF_LOOPBACK) ? loop : best;
        if (!slot[0]) snprintf(slot, INET6_ADDRSTRLEN, "%s", text);
    }
    freeifaddrs(list);
    const char* chosen = best[0] ? best : loop;
    if (!chosen[0]) return SIP_ERR_FAILED;
    snprintf(buffer, static_cast<size_t>(size), "%s", chosen);
    return SIP_OK;
}

// The host of the proxy's own Via: the listen address when it is a concrete
// one of that family (responses must come back where the proxy listens, RFC
// 3261 section 18.2.1), else an interface address.
static std::string viaHost(SipProxyMsgHandlerInternal* h, bool ipv6) {
    const char* listen = h->config ? h->config->listenIp : nullptr;
    if (!isWildcard(listen) && (strchr(listen, ':') != nullptr) == ipv6) return listen;
    char buf[65] = "";
    _sip_getLocalIp(ipv6 ? 1 : 0, buf, sizeof(buf));
    return buf;
}

// Local address for sending, with the transport taken from a Via. A negative proto, meaning it
// could not be read, falls back to 0.
static NetworkCfg sendAddr(SipProxyMsgHandlerInternal* h, int proto) {
    NetworkCfg a;
    sip_tuLocalAddr(h->config, &a);
    a.netProto = proto >= 0 ? static_cast<uint32_t>(proto) : 0;
    return a;
}

// Decides both the contact used for Record-Route and the host of the Via. Without a config, or
// with IPv6 switched off, the answer is false and the IPv4 side is used.
static bool ipv6Uri(SipProxyMsgHandlerInternal* h, const std::string& uri) {
    return h->config && h->config->ipv6Enable && sip_getUriType(bareUri(uri).c_str()) == 1;
}

// The proxy's Record-Route value for a target (RFC 3261 section 16.6 step 4).
static std::string recordRouteFor(SipProxyMsgHandlerInternal* h, const std::string& target) {
    std::string contact = ipv6Uri(h, target) ? h->contactUri6 : h->contactUri;
    size_t gt = contact.find('>');
    if (gt != std::string::npos) return contact.substr(0, gt) + ";lr" + contact.substr(gt);
    return "<" + contact + ";lr>";
}

// ---- relaying ------------------------------------------------------------------------------

struct RelayEdit {
    bool removeFirstRoute = false;
    // Null keeps the Request-URI as received. Otherwise it points to a string of the caller, which
    // must live until relayRequest returns.
    const std::string* requestUri = nullptr;
    // Empty means that no Record-Route is added, as for requests inside a dialog.
    std::string recordRoute;
    bool ipv6 = false;
    // Chooses the send call in relayRequest; set by the ACK handler.
    bool ack = false;
};

// Sends a copy of a received request on (RFC 3261 section 16.6).
static int relayRequest(SipProxyMsgHandlerInternal* h, SipMsg* msg, const RelayEdit& edit) {
    if (!h->trMgr) return SIP_ERR_NO_TRMGR;
    SipMsg* copy = sip_msgCreate();
    if (!copy) return SIP_ERR_NOMEM;
    if (sip_msgClone(copy, msg) != SIP_OK) {
        sip_msgDecRef(copy);
        return SIP_ERR_FAILED;
    }
    // Index 0 is the topmost Route, which is this proxy's own entry when the sender followed the
    // Record-Route set; left in place, it would lead the request back here.
    if (edit.removeFirstRoute) sip_msgRemoveHdr(copy, "Route", 0);
    if (edit.requestUri) sip_msgUpdateRequestUri(copy, edit.requestUri->c_str());
    if (!edit.recordRoute.empty()) sip_msgAddHdr(copy, "Record-Route", edit.recordRoute.c_str());
    uint32_t mf = 0;
    // One hop is used up, so 70 goes out as 69. The value is read from the received message; if it
    // is absent or 0 the copy keeps what it has, which also avoids wrapping below zero.
    if (sip_msgGetMaxForwards(msg, &mf) == SIP_OK && mf > 0) sip_msgSetMaxForwards(copy, mf - 1);
    // Read from the received message before the proxy's Via is added, so the request leaves by the
    // transport it arrived on.
    int proto = sip_msgGetViaProto(msg, 0);
    // A template only: host, port, transport and branch are overwritten by the calls below. They
    // address index 0, so the new Via has to be the topmost one by then.
    sip_msgAddHdr(copy, "Via", "SIP/2.0/UDP 0.0.0.0:5060;rport;branch=z9hG4bKxxxxx");
    std::string host = viaHost(h, edit.ipv6);
    sip_msgSetViaHost(copy, 0, host.c_str(), h->config ? static_cast<uint32_t>(h->config->localPort) : 5060u);
    sip_msgSetViaProto(copy, 0, proto >= 0 ? proto : 0);
    // A new branch for each copy. Forked copies of one request would otherwise share a branch, and
    // their responses could not be told apart.
    sip_msgRefreshViaBranch(copy, 0);
    NetworkCfg addr = sendAddr(h, proto);
    int ret;
    // An ACK gets no response, so it goes out by the same call that relayResponse uses for a 2xx.
    // The key it returns is not needed here.
    if (edit.ack) {
        uint32_t key = 0;
        ret = sip_transactionMgrSendMsg2(h->trMgr, copy, &addr, &key);
    } else {
        ret = sip_transactionMgrSendMsg(h->trMgr, copy, &addr);
    }
    sip_msgDecRef(copy);
    return ret;
}

// Sends a received response upstream without the proxy's Via (RFC 3261
// section 16.7 step 9).
static int relayResponse(SipProxyMsgHandlerInternal* h, SipMsg* msg, bool invite) {
    if (!h->trMgr) return SIP_ERR_NO_TRMGR;
    SipMsg* copy = sip_msgCreate();
    if (!copy) return SIP_ERR_NOMEM;
    if (sip_msgClone(copy, msg) != SIP_OK) {
        sip_msgDecRef(copy);
        return SIP_ERR_FAILED;
    }
    // Responses travel back along the Vias. With the proxy's own removed, index 0 of the copy is
    // the Via of the previous hop, and the transport for sending is read from that one below.
    sip_msgRemoveHdr(copy, "Via", 0);
    int ret;
    int status = sip_msgGetStatus(copy);
    if (invite && status >= 200 && status < 300) {
        // Every 2xx of a forked INVITE goes upstream, also after the server
        // transaction ended with the first (RFC 3261 section 16.7 step 10).
        NetworkCfg addr = sendAddr(h, sip_msgGetViaProto(copy, 0));
        uint32_t key = 0;
        ret = sip_transactionMgrSendMsg2(h->trMgr, copy, &addr, &key);
    } else if (invite) {
        NetworkCfg addr = sendAddr(h, sip_msgGetViaProto(copy, 0));
        ret = sip_transactionMgrSendMsg(h->trMgr, copy, &addr);
    } else {
        ret = sip_transactionMgrSendMsg(h->trMgr, copy, nullptr);
    }
    sip_msgDecRef(copy);
    return ret;
}

// An in-dialog request goes where its Route set says, past this proxy's own
// entry (RFC 3261 section 16.4).
static void relayAlongRoute(SipProxyMsgHandlerInternal* h, SipMsg* msg) {
    RelayEdit edit;
    edit.removeFirstRoute = true;
    // Taken from the received message, where the proxy's own entry is still first. That entry was
    // written by recordRouteFor with the contact of the matching family.
    edit.ipv6 = ipv6Uri(h, hdrOf(msg, "Route"));
    relayRequest(h, msg, edit);
}

// Answers a request with the proxy's user agent; toTag replaces the To tag.
static void answer(SipProxyMsgHandlerInternal* h, SipMsg* req, int status, const char* toTag = nullptr,
                   const NetworkCfg* addr = nullptr) {
    // Without a transaction manager the request stays unanswered and the caller is not told; the
    // function has no result.
    if (!h->trMgr) return;
    const char* failed = nullptr;
    SipMsg* rsp = sip_tuCreateResponse(req, status, &failed);
    if (!rsp) return;
    if (toTag && *toTag) sip_msgSetToTag(rsp, toTag);
    if (h->config) sip_msgAddUserAgent(rsp, h->config->userAgent);
    sip_transactionMgrSendMsg(h->trMgr, rsp, addr);
    sip_msgDecRef(rsp);
}

// ---- user callbacks --------------------------------------------------------------------

// -1 when the callback lock cannot be taken (a refusal).
static int callRequestFunc(SipProxyMsgHandlerInternal* h, SipMsg* msg, int tid, char* route) {
    // No request callback means that no target can be named, so the request is refused. This
    // differs from the two callbacks below, where a missing function means "go on".
    if (!h->onProxyRequestFunc) return SIP_ERR_FAILED;
    SipPdu* pdu = sipRequestPdu_createMessage(msg);
    // Either step may fail, and the PDU may or may not exist by then, so it is released only if it
    // was created.
    if (!pdu || sip_mutexLock(h->cbLock) != SIP_OK) {
        if (pdu) sipRequestPdu_release(pdu);
        return SIP_ERR_FAILED;
    }
    sipPdu_setTid(pdu, tid);
    SIP_LOG(5, "enter onProxyRequestFunc. tid[%d]\n", tid);
    int ret = h->onProxyRequestFunc(h, pdu, route, kRouteBufSize, h->user);
    SIP_LOG(5, "leave onProxyRequestFunc. tid[%d]\n", tid);
    sip_mutexUnlock(h->cbLock);
    sipRequestPdu_release(pdu);
    // The user writes into this buffer, so it is terminated here whatever was written; targetsOf
    // later works on the text as a C string.
    route[kRouteBufSize - 1] = '\0';
    return ret;
}

// Tells the user about a request inside a call. What a non-zero result means is up to the caller:
// Bye and InCall then stop and leave the relaying to the user, ReInvite and Cancel go on
// regardless.
static int callInCallFunc(SipProxyMsgHandlerInternal* h, SipMsg* msg, int tid) {
    if (!h->onProxyInCallRequestFunc) return SIP_OK;
    SipPdu* pdu = sipRequestPdu_createMessage(msg);
    if (!pdu || sip_mutexLock(h->cbLock) != SIP_OK) {
        if (pdu) sipRequestPdu_release(pdu);
        return SIP_ERR_FAILED;
    }
    sipPdu_setTid(pdu, tid);
    SIP_LOG(5, "enter onProxyInCallRequestFunc. tid[%d]\n", tid);
    int ret = h->onProxyInCallRequestFunc(h, pdu, h->user);
    SIP_LOG(5, "leave onProxyInCallRequestFunc. tid[%d]\n", tid);
    sip_mutexUnlock(h->cbLock);
    sipRequestPdu_release(pdu);
    return ret;
}

// Shows the user a response before it is relayed. For the answer to an INVITE the transaction id
// is also set as the PDU's cid and did, since the proxy keeps no ids of its own for calls or
// dialogs.
static int callResponseFunc(SipProxyMsgHandlerInternal* h, SipMsg* msg, int tid, bool invite) {
    if (!h->onProxyResponseFunc) return SIP_OK;
    SipPdu* pdu = sipResponsePdu_createMessage(msg);
    if (!pdu || sip_mutexLock(h->cbLock) != SIP_OK) {
        if (pdu) sipResponsePdu_release(pdu);
        return SIP_ERR_FAILED;
    }
    sipPdu_setTid(pdu, tid);
    if (invite) {
        sipPdu_setCid(pdu, tid);
        sipPdu_setDid(pdu, tid);
    }
    SIP_LOG(5, "enter onProxyResponseFunc. tid[%d]\n", tid);
    int ret = h->onProxyResponseFunc(h, pdu, h->user);
    SIP_LOG(5, "leave onProxyResponseFunc. tid[%d]\n", tid);
    sip_mutexUnlock(h->cbLock);
    sipResponsePdu_release(pdu);
    return ret;
}

// ---- lifecycle and setters -----------------------------------------------------------------

SipProxyMsgHandlerInternal* sipProxyMsgHandler_create(SipProxyRequestFunc onProxyRequestFunc,
                                                      SipProxyResponseFunc onProxyResponseFunc,
                                                      SipProxyInCallRequestFunc onProxyInCallRequestFunc,
                                                      void* user) {
    // Silent on failure: the caller sees the null.
    SipProxyMsgHandlerInternal* h =
        sip_tu::newHandle(SIP_TU_SITE, nullptr, &SipProxyMsgHandlerInternal::cbLock);
    if (!h) return nullptr;
    h->onProxyRequestFunc = onProxyRequestFunc;
    h->onProxyResponseFunc = onProxyResponseFunc;
    h->onProxyInCallRequestFunc = onProxyInCallRequestFunc;
    h->user = user;
    // Set last, so that valid() accepts the handle only after its callbacks are in place.
    h->magic = SIP_MAGIC_PROXY;
    return h;
}

// Null or an invalid handle counts as already released. The state lock is not taken here, so the
// caller has to make sure that no other thread is still inside a call on this handle.
int sipProxyMsgHandler_release(SipProxyMsgHandlerInternal* h) {
    if (!valid(h)) return SIP_OK;
    sip_tu::freeHandle(SIP_TU_SITE, h, &SipProxyMsgHandlerInternal::cbLock);
    return SIP_OK;
}

int sipProxyMsgHandler_setTrMgr(SipProxyMsgHandlerInternal* h, SipTransactionMgr* mgr) {
    if (!valid(h) || !mgr) {
        SIP_LOG(3, "sipProxyMsgHandler_attach NULL == obj || NULL == transactionHandle!\n");
        return SIP_ERR_NO_OBJECT;
    }
    StateLock lock(h->stateLock);
    // Only the pointer is stored and no reference is taken. Call sipProxyMsgHandler_clear before
    // the manager goes away.
    h->trMgr = mgr;
    return SIP_OK;
}

// Detaches the transaction manager. The state of the calls is kept, but relaying fails with
// SIP_ERR_NO_TRMGR until a manager is set again.
int sipProxyMsgHandler_clear(SipProxyMsgHandlerInternal* h) {
    if (!valid(h)) {
        SIP_LOG(3, "sipProxyMsgHandler_detach NULL == transactionHandle!\n");
        return SIP_ERR_NO_OBJECT;
    }
    StateLock lock(h->stateLock);
    h->trMgr = nullptr;
    return SIP_OK;
}

int sipProxyMsgHandler_setConfig(SipProxyMsgHandlerInternal* h, const SipStackConfig* cfg) {
    if (!valid(h) || !cfg) {
        SIP_LOG(3, "sipProxyMsgHandler_setConfig NULL == obj || NULL == config!\n");
        return SIP_ERR_NO_OBJECT;
    }
    StateLock lock(h->stateLock);
    h->config = cfg;
    // The contact URIs are copied, unlike the rest of the config, so this replaces what
    // setContactUri and setContactIPv6Uri set earlier. strnlen bounds the read at 63 and 127
    // characters even when a field has no terminator; longer text is cut.
    h->contactUri = std::string(cfg->contactUri, strnlen(cfg->contactUri, 63));
    h->contactUri6 = std::string(cfg->contactUri6, strnlen(cfg->contactUri6, 127));
    return SIP_OK;
}

// Copies everything, so the caller may free info afterwards. Null strings become empty, and an
// empty realm makes challenge() fall back to the realm of the config.
int sipProxyMsgHandler_setAuthorInfo(SipProxyMsgHandlerInternal* h, const SipProxyAuthorInfo* info) {
    if (!valid(h) || !info) {
        SIP_LOG(3, "sipProxyMsgHandler_setAuthorInfo NULL == obj || NULL == info!\n");
        return SIP_ERR_NO_OBJECT;
    }
    StateLock lock(h->stateLock);
    h->realm = info->realm ? info->realm : "";
    h->text2 = info->text2 ? info->text2 : "";
    h->password = info->password ? info->password : "";
    h->number = info->number;
    memcpy(h->bytes, info->bytes, sizeof(h->bytes));
    return SIP_OK;
}

int sipProxyMsgHandler_setContactUri(SipProxyMsgHandlerInternal* h, const char* uri) {
    if (!valid(h) || !uri) {
        SIP_LOG(3, "sipProxyMsgHandler_setContactUri NULL == obj || NULL == uri!\n");
        return SIP_ERR_NO_OBJECT;
    }
    StateLock lock(h->stateLock);
    h->contactUri = std::string(uri, strnlen(uri, 63));
    return SIP_OK;
}

int sipProxyMsgHandler_setContactIPv6Uri(SipProxyMsgHandlerInternal* h, const char* uri) {
    if (!valid(h) || !uri) {
        SIP_LOG(3, "sipProxyMsgHandler_setContactIPv6Uri NULL == obj || NULL == uri!\n");
        return SIP_ERR_NO_OBJECT;
    }
    StateLock lock(h->stateLock);
    h->contactUri6 = std::string(uri, strnlen(uri, 127));
    return SIP_OK;
}

// Builds a response to the request of a transaction, for a user who answers on their own. Null
// means that there is no manager or no such request. The result is meant for
// sipProxyMsgHandler_sendResponse, which releases it.
SipPdu* sipProxyMsgHandler_buildResponse(SipProxyMsgHandlerInternal* h, int tid, int status) {
    if (!valid(h)) {
        SIP_LOG(3, "sipProxyMsgHandler_buildResponse NULL == obj!\n");
        return nullptr;
    }
    StateLock lock(h->stateLock);
    SipMsg* req = h->trMgr ? sip_transactionMgrGetRequest(h->trMgr, tid) : nullptr;
    if (!req) return nullptr;
    const char* failed = nullptr;
    SipMsg* rsp = sip_tuCreateResponse(req, status, &failed);
    sip_msgDecRef(req);
    return sip_tuWrapResponse(rsp);
}

// Takes over the PDU: it is released whether or not the send worked, so the caller must not touch
// it afterwards. Only an invalid handle leaves it with the caller.
int sipProxyMsgHandler_sendResponse(SipProxyMsgHandlerInternal* h, SipPdu* pdu) {
    if (!valid(h)) {
        SIP_LOG(3, "sipProxyMsgHandler_sendResponse NULL == obj!\n");
        return SIP_ERR_NO_OBJECT;
    }
    if (!pdu) return SIP_ERR_INVALID;
    int ret;
    {
        StateLock lock(h->stateLock);
        ret = h->trMgr ? sip_transactionMgrSendMsg(h->trMgr, pdu->msg, nullptr) : SIP_ERR_NO_TRMGR;
    }
    sipResponsePdu_release(pdu);
    return ret;
}

int sipProxyMsgHandler_routeCount(SipProxyMsgHandlerInternal* h) {
    if (!valid(h)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    return static_cast<int>(h->routes.size());
}

// Counts calls with stored targets, which includes calls that were challenged and have not come
// back yet; routeCount counts only requests that passed the check.
int sipProxyMsgHandler_callCount(SipProxyMsgHandlerInternal* h) {
    if (!valid(h)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    return static_cast<int>(h->realRouteMap.size());
}

// ---- digest ----------------------------------------------------------------------------------

static void dropOldestChallenges(SipProxyMsgHandlerInternal* h) {
    // The map is sorted by Call-ID and not by age, so each round searches for the lowest seq. With
    // a limit of 2 and challenges 5, 6 and 7 open, 5 is dropped.
    while (static_cast<int>(h->digestAuthorMap.size()) > h->challengeLimit) {
        auto oldest = h->digestAuthorMap.begin();
        for (auto it = h->digestAuthorMap.begin(); it != h->digestAuthorMap.end(); ++it)
            if (it->second.seq < oldest->second.seq) oldest = it;
        // Copied because the key dies with the erased entry and is still needed for the second
        // lookup.
        std::string callId = oldest->first;
        SIP_LOG(3, "drop the challenge of callid[%s]: too many open challenges\n", callId.c_str());
        h->digestAuthorMap.erase(oldest);
        // A call with no route item has not been forwarded, so its stored targets and From text go
        // as well. If an item exists, the call is running and still needs them.
        if (!firstItem(h, callId)) dropCallMaps(h, callId);
    }
}

// Changes the limit and applies it at once, so lowering it may drop open challenges. A limit below
// 1 is refused, because the challenge just issued would then be dropped again.
int sipProxyMsgHandler_setChallengeLimit(SipProxyMsgHandlerInternal* h, int limit) {
    if (!valid(h) || limit < 1) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    h->challengeLimit = limit;
    dropOldestChallenges(h);
    return SIP_OK;
}

// Answers the request with a 407 and a fresh challenge kept for the call
// (RFC 3261 section 22.3). The nonce is random: one derived from the clock
// could be predicted.
static int challenge(SipProxyMsgHandlerInternal* h, SipMsg* msg, const std::string& callId) {
    const char* failed = nullptr;
    SipMsg* rsp = sip_tuCreateResponse(msg, 407, &failed);
    if (!rsp) return SIP_ERR_FAILED;
    // The realm set through setAuthorInfo comes first, then the one of the config. The same value
    // goes into the header and into the stored challenge, since the digest is checked against it
    // later.
    std::string realm = !h->realm.empty() ? h->realm : (h->config ? h->config->realm : "");
    char nonce[33];
    char* text = nullptr;
    if (sip_randomHex(nonce, 16) != SIP_OK ||
        sip_genMd5DigestUnAuthRsp(&text, realm.c_str(), nonce, nullptr, nullptr, nullptr, "MD5", nullptr) !=
            SIP_OK ||
        !text) {
        SIP_LOG(2, "sip_genMd5DigestUnAuthRsp failed\n");
        sip_msgDecRef(rsp);
        return SIP_ERR_FAILED;
    }
    sip_msgSetHdr(rsp, "Proxy-Authenticate", text);
    SIP_FREE(text);
    const char* user = nullptr;
    const char* password = nullptr;
    // The user name of the From header is part of the stored challenge. Without one the
    // credentials could not be checked later, so the request fails before anything is stored.
    if (sip_msgGetFromUserInfo(msg, &user, &password) != SIP_OK || !user || !*user) {
        SIP_LOG(2, "sip_msgGetFromUserInfo failed\n");
        sip_msgDecRef(rsp);
        return SIP_ERR_FAILED;
    }
    // Replaces an older challenge of the same Call-ID, so only the latest nonce counts. Being the
    // newest, this entry is not the one that dropOldestChallenges removes.
    h->digestAuthorMap[callId] = Challenge{user, realm, nonce, ++h->challengeSeq};
    SIP_LOG(4, " sip_mapInsert obj->digestAuthorMap ret[%d]\n", 0);
    dropOldestChallenges(h);
    if (h->config) sip_msgAddUserAgent(rsp, h->config->userAgent);
    int ret = h->trMgr ? sip_transactionMgrSendMsg(h->trMgr, rsp, nullptr) : SIP_ERR_NO_TRMGR;
    sip_msgDecRef(rsp);
    // Callers treat a negative value as a refusal and SIP_PROXY_CHALLENGED as done, so a 407 that
    // could not be sent is reported as a failure.
    return ret == SIP_OK ? static_cast<int>(SIP_PROXY_CHALLENGED) : static_cast<int>(SIP_ERR_FAILED);
}

// 0 when the credentials answer the challenge this proxy issued for the
// call; each challenge is good for one request, so a captured request cannot
// be replayed.
static bool credentialsVerify(SipProxyMsgHandlerInternal* h, SipMsg* msg, const std::string& callId) {
    auto it = h->digestAuthorMap.find(callId);
    if (it == h->digestAuthorMap.end()) return false;
    // Copied first, because the entry is erased before the check. A wrong answer therefore uses up
    // the challenge as well, and the next attempt needs a new 407.
    Challenge c = it->second;
    h->digestAuthorMap.erase(it);
    return sip_authDigestProxy(c.userName.c_str(), c.realm.c_str(), c.nonce.c_str(), h->password.c_str(),
                               msg) == SIP_OK;
}

// 0: forward to the call's targets; SIP_PROXY_CHALLENGED: answered with a
// 407, nothing to forward; negative: refused.
int _sip_proxyHandlePrepareForward(SipProxyMsgHandlerInternal* h, void*, int tid, SipMsg* msg) {
    if (!valid(h) || !sip_msgIsLive(msg)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    std::string fromText = hdrOf(msg, "From") + fromTagOf(msg);
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "_sip_proxyHandlePrepareForward sip_msgGetCallId failed!\n");
        return SIP_ERR_NO_CALLID;
    }
    bool auth = h->config && h->config->proxyAuthEnable;
    // Credentials count only against a challenge this proxy issued for the
    // call; any others are ignored and the request is challenged.
    if (auth && sip_msgGetHdrCnt(msg, "Proxy-Authorization") > 0 && h->digestAuthorMap.count(callId)) {
        // The user is not asked a second time: the targets were stored when the request first came
        // in, and forkToTargets reads them from there.
        if (credentialsVerify(h, msg, callId)) return SIP_OK;
        SIP_LOG(3, "_sip_proxyHandlePrepareForward credentials refused, callid[%s]\n", callId.c_str());
        return challenge(h, msg, callId);
    }
    char route[kRouteBufSize];
    memset(route, 0, sizeof(route));
    // Without credentials that fit an open challenge the user is asked, even with authentication
    // on. A caller whose targets are refused gets no 407.
    if (callRequestFunc(h, msg, tid, route) != 0) {
        SIP_LOG(3, "_sip_proxyHandlePrepareForward onProxyRequestFunc failed!\n");
        return SIP_ERR_FAILED;
    }
    // emplace keeps an existing entry, so the first answer of the user stands for the Call-ID
    // until the call is cleaned up. This happens before the challenge, so that the repeated
    // request finds its targets.
    h->realRouteMap.emplace(callId, route);
    h->digestFromMap.emplace(callId, fromText);
    if (!auth) return SIP_OK;
    return challenge(h, msg, callId);
}

// ---- requests --------------------------------------------------------------------------------

int _sip_proxyHandleReInvite(SipProxyMsgHandlerInternal* h, void*, int tid, SipMsg* msg) {
    if (!valid(h) || !sip_msgIsLive(msg)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    // The result is not looked at: the user learns of the re-INVITE but does not hold it back.
    callInCallFunc(h, msg, tid);
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "_sip_proxyHandleReInvite sip_msgGetCallId failed!\n");
        return SIP_ERR_NO_CALLID;
    }
    if (toTagOf(msg).empty()) {
        SIP_LOG(3, "_sip_proxyHandleReInvite sip_msgGetToTag failed!\n");
        return SIP_ERR_NOT_FOUND;
    }
    // Stored targets show that the call is still known. They are not used as destination, since
    // the Route headers lead the request to the other side.
    if (!h->realRouteMap.count(callId)) {
        SIP_LOG(3, "_sip_proxyHandleReInvite not find real route!\n");
        return SIP_ERR_NOT_FOUND;
    }
    relayAlongRoute(h, msg);
    return SIP_OK;
}

// Forwards a new request to each target with the target as Request-URI.
static void forkToTargets(SipProxyMsgHandlerInternal* h, SipMsg* msg, const std::string& callId,
                          bool removeRoute, bool storeRecordRoute) {
    for (const std::string& target : targetsOf(h, callId)) {
        RelayEdit edit;
        edit.removeFirstRoute = removeRoute;
        // Points into the list of targets being walked, which outlives this iteration, and edit
        // does not leave it.
        edit.requestUri = &target;
        edit.recordRoute = recordRouteFor(h, target);
        edit.ipv6 = ipv6Uri(h, target);
        // Stored for INVITE only, because ACK and BYE are the ones that look it up. With several
        // targets the value of the first stays, as emplace does not overwrite.
        if (storeRecordRoute) h->digestRecordRoute.emplace(callId, edit.recordRoute);
        relayRequest(h, msg, edit);
    }
}

int _sip_proxyHandleInvite(SipProxyMsgHandlerInternal* h, void*, int tid, SipMsg* msg) {
    if (!valid(h) || !sip_msgIsLive(msg)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "_sip_ProxyHandleInvite sip_msgGetCallId failed!\n");
        return SIP_ERR_NO_CALLID;
    }
    // A dialog is known by Call-ID and both tags. An INVITE that matches an item is a re-INVITE,
    // one with a To tag but no match belongs to no known dialog and gets 481, and one without a To
    // tag opens a call.
    std::string toTag = toTagOf(msg), fromTag = fromTagOf(msg);
    for (const RouteItem& item : h->routes) {
        if (item.callId.empty()) {
            SIP_LOG(3, "=============value is NULL=================\n");
            continue;
        }
        if (item.method == SIP_METHOD_INVITE && item.callId == callId && tagsMatch(item, fromTag, toTag))
            return _sip_proxyHandleReInvite(h, nullptr, tid, msg);
    }
    if (!toTag.empty()) {
        answer(h, msg, 481);
        return SIP_OK;
    }
    // An INVITE without a To tag starts the call afresh, for example when it returns with
    // credentials after a 407. Old items would otherwise be found first by firstItem.
    removeAllItems(h, callId, " delete callid[%s][%s]!\n");
    int ret = _sip_proxyHandlePrepareForward(h, nullptr, tid, msg);
    if (ret < 0) {
        SIP_LOG(3, "_sip_proxyHandleInvite prepareForward Error!!\n");
        return SIP_ERR_FAILED;
    }
    if (ret == SIP_PROXY_CHALLENGED) return SIP_OK;
    // Added before the forwarding, so that a response finds its item. A challenged request returns
    // above and leaves none behind.
    addRouteItem(h, SIP_METHOD_INVITE, tid, callId, fromTag);
    forkToTargets(h, msg, callId, true, true);
    return SIP_OK;
}

// Passes the ACK on to the callee. It follows the last Route entry when the request was addressed
// to the proxy and more than one Route is present, the stored targets when there is no further
// Route, and otherwise keeps its own Request-URI.
int _sip_proxyHandleAck(SipProxyMsgHandlerInternal* h, void*, int, SipMsg* msg) {
    if (!valid(h) || !sip_msgIsLive(msg)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "_sip_proxyHandleAck sip_msgGetCallId failed!\n");
        return SIP_ERR_NO_CALLID;
    }
    RouteItem* item = firstItem(h, callId);
    if (!item) {
        SIP_LOG(3, "_sip_proxyHandleAck bad ack\n");
        return SIP_ERR_NO_OBJECT;
    }
    item->state = ROUTE_ANSWERED;
    if (!h->realRouteMap.count(callId)) {
        cleanupCall(h, callId);
        SIP_LOG(3, "_sip_proxyHandleAck not find real route!\n");
        return SIP_ERR_NOT_FOUND;
    }
    std::string reqHostPort = requestHostPort(msg);
    auto rr = h->digestRecordRoute.find(callId);
    if (rr == h->digestRecordRoute.end()) {
        SIP_LOG(3, "_sip_proxyHandleAck not find digestRecordRoute,callId[%s]!\n", callId.c_str());
        return SIP_ERR_NOT_FOUND;
    }
    bool toProxy = rr->second.find(reqHostPort) != std::string::npos;
    int routes = sip_msgGetHdrCnt(msg, "Route");
    for (const std::string& target : targetsOf(h, callId)) {
        RelayEdit edit;
        edit.removeFirstRoute = true;
        edit.ack = true;
        std::string uri;
        bool targetUsed = false;
        if (toProxy && routes > 1) {
            char buf[257];
            // The last Route is the far end of the path and becomes the Request-URI. If it cannot
            // be read, or does not fit the buffer, the target is used instead.
            uri = sip_msgGetRouteUriWithoutParam(msg, routes - 1, buf, sizeof(buf)) == SIP_OK ? buf : target;
            targetUsed = uri == target;
            edit.requestUri = &uri;
        } else if (toProxy) {
            uri = target;
            targetUsed = true;
            edit.requestUri = &uri;
        }
        edit.ipv6 = ipv6Uri(h, edit.requestUri ? *edit.requestUri : hdrOf(msg, "Route"));
        relayRequest(h, msg, edit);
        // An ACK addressed by its Route or its own Request-URI has one destination, so one copy is
        // enough; only an ACK sent to stored targets goes to each of them.
        if (!targetUsed) break;
    }
    return SIP_OK;
}

// Ends the call. The sender gets its 200 from the proxy at once, before the user is asked and
// before the BYE is passed on, so the errors below no longer reach it.
int _sip_proxyHandleBye(SipProxyMsgHandlerInternal* h, void*, int tid, SipMsg* msg) {
    if (!valid(h) || !sip_msgIsLive(msg)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    NetworkCfg addr = sendAddr(h, sip_msgGetViaProto(msg, 0));
    answer(h, msg, 200, nullptr, &addr);
    // A non-zero result means that the user deals with the BYE. The state of the call then stays
    // as it is.
    if (callInCallFunc(h, msg, tid) != 0) {
        SIP_LOG(3, "_sip_proxyHandleBye  do it yourself!\n");
        return SIP_OK;
    }
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "_sip_proxyHandleBye sip_msgGetCallId failed!\n");
        return SIP_ERR_NO_CALLID;
    }
    if (!firstItem(h, callId)) {
        SIP_LOG(3, "_sip_proxyHandleBye bad bye\n");
        return SIP_ERR_NO_OBJECT;
    }
    std::string reqHostPort = requestHostPort(msg);
    auto rr = h->digestRecordRoute.find(callId);
    if (rr == h->digestRecordRoute.end()) {
        SIP_LOG(3, "_sip_proxyHandleBye not find digestRecordRoute!\n");
        return SIP_ERR_NOT_FOUND;
    }
    bool toProxy = rr->second.find(reqHostPort) != std::string::npos;
    auto from = h->digestFromMap.find(callId);
    if (from == h->digestFromMap.end() || !h->realRouteMap.count(callId)) {
        SIP_LOG(3, "_sip_proxyHandleBye not match digestFromMap or realRouteMap!\n");
        return SIP_ERR_NOT_FOUND;
    }
    char fromUri[256] = "";
    sip_msgGetFromUri(msg, fromUri, sizeof(fromUri));
    std::string fromText = (std::string(fromUri) + fromTagOf(msg)).substr(0, 127);
    std::vector<std::string> targets = targetsOf(h, callId);
    bool fromCallee = false;
    const char* vh = nullptr;
    uint32_t vp = 0;
    std::string viaHp = sip_msgGetViaHost(msg, 0, &vh, &vp) == SIP_OK ? hostPort(vh, vp) : std::string();
    const char* ch = nullptr;
    uint32_t cp = 0;
    std::string contactHp =
        sip_msgGetContactHost(msg, 0, &ch, &cp) == SIP_OK ? hostPort(ch, cp) : std::string();
    for (const std::string& t : targets) {
        size_t at = t.find('@');
        std::string after = at == std::string::npos ? t : t.substr(at + 1);
        if (after == viaHp || after == contactHp) fromCallee = true;
    }
    if (fromText == from->second && !fromCallee) {
        SIP_LOG(5, "Active Remote send BYE\r\n");
    } else {
        SIP_LOG(5, "Passive Remote send BYE\r\n");
        char uri[129] = "";
        sip_msgGetRequestUri(msg, uri, sizeof(uri));
        // The BYE then goes to its own Request-URI alone, in place of all stored targets.
        targets.assign(1, uri);
    }
    for (const std::string& target : targets) {
        RelayEdit edit;
        edit.removeFirstRoute = true;
        if (toProxy) edit.requestUri = &target;
        edit.ipv6 = ipv6Uri(h, target);
        relayRequest(h, msg, edit);
    }
    SIP_LOG(3, "_sip_proxyHandleBye destory callid[%s]!\n", callId.c_str());
    // Last, because the loop above still serves the call. The response to the relayed BYE usually
    // finds no item afterwards and is not passed on, which fits the 200 already sent.
    cleanupCall(h, callId);
    return SIP_OK;
}

// Ends a pending INVITE on both sides: 200 for the CANCEL, 487 for the caller's INVITE, then a
// CANCEL of the proxy's own towards the callee. It works only after a response with a To tag has
// arrived, as that fills in toTag and outTid.
int _sip_proxyHandleCancel(SipProxyMsgHandlerInternal* h, void*, int tid, SipMsg* msg) {
    if (!valid(h) || !sip_msgIsLive(msg)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "_sip_proxyHandleCancel sip_msgGetCallId failed!\n");
        return SIP_ERR_NO_CALLID;
    }
    RouteItem* item = nullptr;
    for (RouteItem& r : h->routes)
        if (r.callId == callId && !r.toTag.empty()) {
            item = &r;
            break;
        }
    if (!item || item->outTid <= 0 || item->inTid <= 0) {
        SIP_LOG(3, "_sip_proxyHandleCancel bad reinvite\n");
        return SIP_ERR_NO_OBJECT;
    }
    SipMsg* invite = h->trMgr ? sip_transactionMgrGetRequest(h->trMgr, item->inTid) : nullptr;
    if (!invite) {
        SIP_LOG(3, "_sip_proxyHandleCancel sip_transactionMgrGetRequest failed\n");
        return SIP_ERR_INVALID;
    }
    // Copied before the user callback runs, so nothing below depends on the item still being in
    // the list.
    std::string toTag = item->toTag;
    int outTid = item->outTid;
    answer(h, msg, 200, toTag.c_str());
    callInCallFunc(h, msg, tid);
    answer(h, invite, 487, toTag.c_str());
    sip_msgDecRef(invite);
    SipMsg* out = sip_transactionMgrGetRequest(h->trMgr, outTid);
    if (!out) {
        SIP_LOG(3, "_sip_proxyHandleCancel sip_transactionMgrGetRequest failed\n");
        return SIP_ERR_INVALID;
    }
    SipMsg* cancel = sip_msgCreate();
    if (!cancel) {
        sip_msgDecRef(out);
        SIP_LOG(3, "_sip_proxyHandleCancel sip_msgCreate failed\n");
        return SIP_ERR_NOMEM;
    }
    // Built from the INVITE that the proxy sent and not from the received CANCEL: the next hop
    // finds the INVITE to end by the branch in its top Via, which is the proxy's.
    int ret = sip_msgCloneLite(cancel, out);
    sip_msgDecRef(out);
    if (ret != SIP_OK) {
        SIP_LOG(3, "_sip_proxyHandleCancel sip_msgCloneNoBody failed\n");
        sip_msgDecRef(cancel);
        return ret;
    }
    if (h->config) sip_msgAddUserAgent(cancel, h->config->userAgent);
    ret = sip_msgSetMethod(cancel, SIP_METHOD_CANCEL);
    // The method stands in the request line and in CSeq, and the two must agree. The CSeq number
    // is left as in the INVITE, as a CANCEL requires.
    if (ret == SIP_OK) ret = sip_msgUpdateCSeqMethod(cancel, "CANCEL");
    if (ret != SIP_OK) {
        SIP_LOG(3, "_sip_proxyHandleCancel sip_msgSetMethod failed\n");
        sip_msgDecRef(cancel);
        return ret;
    }
    NetworkCfg addr = sendAddr(h, sip_msgGetViaProto(cancel, 0));
    sip_transactionMgrSendMsg(h->trMgr, cancel, &addr);
    sip_msgDecRef(cancel);
    cleanupCall(h, callId);
    return SIP_OK;
}

// Relays a request such as INFO within a known dialog. If the user returns non-zero it is theirs
// to handle, which is no error, so SIP_OK is returned.
int _sip_proxyHandleInCall(SipProxyMsgHandlerInternal* h, void*, int tid, SipMsg* msg) {
    if (!valid(h) || !sip_msgIsLive(msg)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    if (callInCallFunc(h, msg, tid) != 0) return SIP_OK;
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "_sip_proxyHandleInCall sip_msgGetCallId failed!\n");
        return SIP_ERR_NO_CALLID;
    }
    if (!h->realRouteMap.count(callId)) {
        SIP_LOG(3, "_sip_proxyHandleInCall not find real route!\n");
        return SIP_ERR_NOT_FOUND;
    }
    relayAlongRoute(h, msg);
    return SIP_OK;
}

// Handles the methods without a handler of their own. INFO, MESSAGE, OPTIONS and REFER that match
// a dialog go along its route, others with a To tag get 481, and the rest are forwarded as new
// requests.
int _sip_proxyHandleInOutCall(SipProxyMsgHandlerInternal* h, void*, int tid, SipMsg* msg) {
    if (!valid(h) || !sip_msgIsLive(msg)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "_sip_proxyHandleInOutCall sip_msgGetCallId failed!\n");
        return SIP_ERR_NO_CALLID;
    }
    std::string toTag = toTagOf(msg), fromTag = fromTagOf(msg);
    int method = sip_msgGetMethod(msg);
    bool inDialogKind = method == SIP_METHOD_INFO || method == SIP_METHOD_MESSAGE ||
                        method == SIP_METHOD_OPTIONS || method == SIP_METHOD_REFER;
    for (const RouteItem& item : h->routes)
        if (inDialogKind && item.callId == callId && tagsMatch(item, fromTag, toTag))
            return _sip_proxyHandleInCall(h, nullptr, tid, msg);
    if (!toTag.empty()) {
        answer(h, msg, 481);
        return SIP_OK;
    }
    if (method == SIP_METHOD_MESSAGE) removeAllItems(h, callId, " callid[%s][%s]!\n");
    int ret = _sip_proxyHandlePrepareForward(h, nullptr, tid, msg);
    if (ret < 0) {
        SIP_LOG(3, "_sip_proxyHandleInOutCall prepareForward Error!!\n");
        return SIP_ERR_FAILED;
    }
    if (ret == SIP_PROXY_CHALLENGED) return SIP_OK;
    addRouteItem(h, method, tid, callId, fromTag);
    SIP_LOG(3, " update callid[%s][%s]!\n", callId.c_str(), fromTag.c_str());
    // The Route headers stay in place here, and the Record-Route value is not stored, since no ACK
    // or BYE will ask for it.
    forkToTargets(h, msg, callId, false, false);
    return SIP_OK;
}

// Lets a NOTIFY through only if it belongs to a SUBSCRIBE that passed this proxy. It comes from
// the other side, so its From tag is the To tag learned from the SUBSCRIBE response; before that
// response it is refused.
int _sip_proxyHandleNotifyReq(SipProxyMsgHandlerInternal* h, void*, int, SipMsg* msg) {
    if (!valid(h) || !sip_msgIsLive(msg)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "_sip_proxyHandleNotifyReq sip_msgGetCallId failed!\n");
        return SIP_ERR_NO_CALLID;
    }
    std::string toTag = toTagOf(msg), fromTag = fromTagOf(msg);
    if (toTag.empty() || fromTag.empty()) {
        SIP_LOG(2, "Failed to get To tag!\n");
        return SIP_ERR_NOT_FOUND;
    }
    bool found = false;
    for (const RouteItem& item : h->routes)
        if (item.method == SIP_METHOD_SUBSCRIBE && item.callId == callId && tagsMatch(item, fromTag, toTag))
            found = true;
    if (!found) {
        SIP_LOG(3, "_sip_proxyHandleNotifyReq bad notify\n");
        return SIP_ERR_NO_OBJECT;
    }
    relayAlongRoute(h, msg);
    return SIP_OK;
}

int _sip_proxyHandleSubscribeReq(SipProxyMsgHandlerInternal* h, void*, int tid, SipMsg* msg) {
    if (!valid(h) || !sip_msgIsLive(msg)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "_sip_proxyHandleSubscribeReq sip_msgGetCallId failed!\n");
        return SIP_ERR_NO_CALLID;
    }
    std::string fromTag = fromTagOf(msg);
    removeAllItems(h, callId, " delete callid[%s][%s]!\n");
    int ret = _sip_proxyHandlePrepareForward(h, nullptr, tid, msg);
    if (ret < 0) {
        SIP_LOG(3, "_sip_proxyHandleSubscribeReq prepareForward Error!!\n");
        return SIP_ERR_FAILED;
    }
    if (ret == SIP_PROXY_CHALLENGED) return SIP_OK;
    // The new item has no To tag yet; relayDialogRsp fills it in from the response.
    addRouteItem(h, SIP_METHOD_SUBSCRIBE, tid, callId, fromTag);
    SIP_LOG(5, " update callid[%s][%s]!\n", callId.c_str(), fromTag.c_str());
    forkToTargets(h, msg, callId, true, false);
    return SIP_OK;
}

// ---- responses -------------------------------------------------------------------------------

int _sip_proxyHandleCallRsp(SipProxyMsgHandlerInternal* h, void*, int tid, SipMsg* msg) {
    if (!valid(h) || !sip_msgIsLive(msg)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    if (callResponseFunc(h, msg, tid, true) != 0) {
        SIP_LOG(3, "_sip_proxyHandleCallRsp do it your self!\n");
        return SIP_ERR_FAILED;
    }
    int status = sip_msgGetStatus(msg);
    // Not relayed: on a CANCEL the proxy has already answered the caller's INVITE with its own
    // 487. The user has seen the response by now, as the callback runs first.
    if (status == 487) return SIP_OK;
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "_sip_proxyHandleCallRsp sip_msgGetCallId failed!\n");
        return SIP_ERR_NO_CALLID;
    }
    RouteItem* item = firstItem(h, callId);
    if (!item) {
        SIP_LOG(3, "_sip_proxyHandleCallRsp bad rsp\n");
        return SIP_ERR_NO_OBJECT;
    }
    std::string toTag = toTagOf(msg);
    // Kept when the response has no tag, as a 100 may. Of several forked answers, the last one to
    // bring a tag decides what counts as in-dialog.
    if (!toTag.empty()) item->toTag = toTag;
    item->state = status > 100 && status < 200 ? ROUTE_RINGING : status == 200 ? ROUTE_ANSWERED : ROUTE_OTHER;
    item->outTid = tid;
    // A 100 concerns one hop only and is not passed on, but its transaction id has been noted
    // above.
    if (status == 100) return SIP_OK;
    relayResponse(h, msg, true);
    // A redirect or failure ends the call. After a 2xx the state stays, because ACK and BYE need
    // it.
    if (status >= 300) cleanupCall(h, callId);
    return SIP_OK;
}

int _sip_proxyHandleInOutCallRsp(SipProxyMsgHandlerInternal* h, void*, int tid, SipMsg* msg) {
    if (!valid(h) || !sip_msgIsLive(msg)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "_sip_proxyHandleInOutCallRsp sip_msgGetCallId failed!\n");
        return SIP_ERR_NO_CALLID;
    }
    RouteItem* item = firstItem(h, callId);
    if (!item) {
        SIP_LOG(3, "_sip_proxyHandleInOutCallRsp bad rsp\n");
        return SIP_ERR_NO_OBJECT;
    }
    // For a call opened by INVITE the user is shown the response to in-call requests too, but the
    // result is not used and the response is relayed either way.
    if (item->method == SIP_METHOD_INVITE) {
        if (sip_msgGetStatus(msg) == 100) return SIP_OK;
        callResponseFunc(h, msg, tid, false);
    }
    relayResponse(h, msg, false);
    return SIP_OK;
}

// Shared by SUBSCRIBE and NOTIFY responses. Only a SUBSCRIBE response sets the item's To tag: in a
// NOTIFY response the To tag is the subscriber's own, and storing it would break the match for the
// next NOTIFY.
static int relayDialogRsp(SipProxyMsgHandlerInternal* h, SipMsg* msg, bool subscribe) {
    if (!valid(h) || !sip_msgIsLive(msg)) return SIP_ERR_NO_OBJECT;
    StateLock lock(h->stateLock);
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, subscribe ? "_sip_proxyHandleSubscribeRsp sip_msgGetCallId failed!\n"
                             : "_sip_proxyHandleNotifyRsp sip_msgGetCallId failed!\n");
        return SIP_ERR_NO_CALLID;
    }
    RouteItem* item = firstItem(h, callId);
    if (!item) {
        SIP_LOG(3,
                subscribe ? "_sip_proxyHandleSubscribeRsp bad rsp\n" : "_sip_proxyHandleNotifyRsp bad rsp\n");
        return SIP_ERR_NO_OBJECT;
    }
    if (subscribe) {
        std::string toTag = toTagOf(msg);
        if (!toTag.empty()) item->toTag = toTag;
    }
    relayResponse(h, msg, false);
    return SIP_OK;
}

int _sip_proxyHandleSubscribeRsp(SipProxyMsgHandlerInternal* h, void*, int, SipMsg* msg) {
    return relayDialogRsp(h, msg, true);
}

int _sip_proxyHandleNotifyRsp(SipProxyMsgHandlerInternal* h, void*, int, SipMsg* msg) {
    return relayDialogRsp(h, msg, false);
}

// ---- events ---------------------------------------------------------------------------------

// No answer to a forwarded INVITE: cancel it downstream (RFC 3261 section 9.1).
static void cancelUnanswered(SipProxyMsgHandlerInternal* h, SipMsg* invite, const std::string& callId) {
    SipMsg* cancel = sip_msgCreate();
    if (cancel && sip_msgCloneNoBody(cancel, invite) == SIP_OK) {
        // A CANCEL carries a single Via equal to the top one of the request it ends. So the value
        // is saved, all Vias are removed, and this one is put back.
        std::string topVia = hdrOf(invite, "Via");
        sip_msgSetMethod(cancel, SIP_METHOD_CANCEL);
        sip_msgUpdateCSeqMethod(cancel, "CANCEL");
        sip_msgSetMaxForwards(cancel, 70);
        sip_msgRemoveHdrAll(cancel, "Via");
        if (!topVia.empty()) sip_msgAddHdr(cancel, "Via", topVia.c_str());
        NetworkCfg addr = sendAddr(h, 0);
        if (h->trMgr) sip_transactionMgrSendMsg(h->trMgr, cancel, &addr);
    }
    if (cancel) sip_msgDecRef(cancel);
    SIP_LOG(3, " delete callid[%s]!\n", callId.c_str());
    // Done even if the CANCEL could not be built or sent, so that an unanswered call does not stay
    // in the maps.
    cleanupCall(h, callId);
}

// Forgets a call whose transaction ran out. ACK, BYE and SUBSCRIBE end it at once, INVITE only
// under the condition below, and other methods leave it alone, since a lost INFO does not end a
// call.
static void transactionTimedOut(SipProxyMsgHandlerInternal* h, int method, int tid,
                                const std::string& callId) {
    if (method == SIP_METHOD_ACK || method == SIP_METHOD_BYE || method == SIP_METHOD_SUBSCRIBE) {
        SIP_LOG(3, " delete callid[%s]!\n", callId.c_str());
        cleanupCall(h, callId);
        return;
    }
    if (method != SIP_METHOD_INVITE) return;
    for (auto it = h->routes.begin(); it != h->routes.end(); ++it) {
        // With forking, one silent target must not end a call that another has answered. If outTid
        // is 12, a timeout of transaction 13 changes nothing; with outTid 0 no target has
        // responded yet and the first timeout ends the call.
        if (it->callId == callId && (it->outTid == 0 || it->outTid == tid)) {
            h->routes.erase(it);
            SIP_LOG(3, " delete callid[%s]!\n", callId.c_str());
            dropCallMaps(h, callId);
            return;
        }
    }
}

int sipProxyMsgHandler_handle(SipProxyMsgHandlerInternal* h, SipPdu* pdu) {
    if (!valid(h)) {
        SIP_LOG(3, "sipProxyMsgHandler_handle NULL == obj!\n");
        return SIP_ERR_NO_OBJECT;
    }
    if (!pdu || !sip_msgIsLive(pdu->msg)) return SIP_ERR_FAILED;
    StateLock lock(h->stateLock);
    SipMsg* msg = pdu->msg;
    int type = sip_msgGetType(msg);
    int tid = sipPdu_getTid(pdu);
    int method = sip_msgGetMethod(msg);
    std::string callId = callIdOf(msg);
    if (callId.empty()) {
        SIP_LOG(3, "sipProxyMsgHandler_handle sip_msgGetCallId failed!\n");
        return SIP_ERR_NO_CALLID;
    }
    int evt = sipPdu_getTuEventType(pdu);
    // Events come before the message type, because here the PDU carries the message of the
    // transaction concerned and not a newly received one.
    if (evt == SIP_TUEVT_NOANSWER) {
        cancelUnanswered(h, msg, callId);
        return SIP_OK;
    }
    if (evt == SIP_TUEVT_TIMEOUT) {
        transactionTimedOut(h, method, tid, callId);
        return SIP_OK;
    }
    // The results of the handlers are not passed on: once a message has been handed to one, the
    // caller gets SIP_OK even if it was refused.
    if (type == SIP_MSG_RESPONSE) {
        switch (method) {
            case SIP_METHOD_SUBSCRIBE:
                _sip_proxyHandleSubscribeRsp(h, nullptr, tid, msg);
                break;
            case SIP_METHOD_NOTIFY:
                _sip_proxyHandleNotifyRsp(h, nullptr, tid, msg);
                break;
            case SIP_METHOD_INVITE:
                _sip_proxyHandleCallRsp(h, nullptr, tid, msg);
                break;
            default:
                _sip_proxyHandleInOutCallRsp(h, nullptr, tid, msg);
                break;
        }
        return SIP_OK;
    }
    if (type != SIP_MSG_REQUEST) return SIP_ERR_FAILED;
    // Ahead of the Max-Forwards check, because a CANCEL is not forwarded itself: it is answered
    // here and the handler sends a new one.
    if (method == SIP_METHOD_CANCEL) {
        _sip_proxyHandleCancel(h, nullptr, tid, msg);
        return SIP_OK;
    }
    // RFC 3261 section 16.3 step 3: a request that may not travel further.
    uint32_t mf = 0;
    if (sip_msgGetMaxForwards(msg, &mf) != SIP_OK || mf == 0) {
        answer(h, msg, 483);
        return SIP_ERR_FAILED;
    }
    switch (method) {
        case SIP_METHOD_ACK:
            _sip_proxyHandleAck(h, nullptr, tid, msg);
            break;
        case SIP_METHOD_BYE:
            _sip_proxyHandleBye(h, nullptr, tid, msg);
            break;
        case SIP_METHOD_INVITE:
            _sip_proxyHandleInvite(h, nullptr, tid, msg);
            break;
        case SIP_METHOD_NOTIFY:
            _sip_proxyHandleNotifyReq(h, nullptr, tid, msg);
            break;
        case SIP_METHOD_SUBSCRIBE:
            _sip_proxyHandleSubscribeReq(h, nullptr, tid, msg);
            break;
        default:
            _sip_proxyHandleInOutCall(h, nullptr, tid, msg);
            break;
    }
    return SIP_OK;
}
