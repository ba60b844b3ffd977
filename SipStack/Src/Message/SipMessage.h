// The SIP message model: parameters, URIs and start lines; typed header
// records and their codecs; the message object with framing, parsing,
// printing, construction and accessors.
#pragma once

#include "Message/SipMsgTypes.h"

// ---- Parameters, start lines and URIs --------------------------------------
SIP_API SipParam* sip_paramCreate(void);
SIP_API void sip_paramDestroy(SipParam* param);
// The copy functions here take the destination first and expect a record that already exists;
// contrast the header clone functions, which make the new record themselves.
SIP_API int sip_paramCopy(SipParam* dst, const SipParam* src);
SIP_API int sip_paramSet(SipParam* param, const char* name, const char* value);
// The explicit lengths allow name and value to be slices of a larger buffer with no terminator. In
// "branch=z9hG4bK1" the name is 6 bytes at offset 0 and the value 8 bytes at offset 7.
SIP_API int sip_paramSet2(SipParam* param, const char* name, int32_t nameLen, const char* value,
                          int32_t valueLen);
SIP_API int sip_paramDumpAppend(const SipParam* param, SipStr* str);
SIP_API int sip_paramsCopy(List* dst, List* src);
SIP_API void sip_paramsDestroy(List* params);
// Destroys the parameters and the nodes of a list laid out inside another
// record (sip_listPlace); the list record itself stays.
SIP_INTERNAL void sip_paramsRelease(List* params);
SIP_API int sip_paramsGetParam(List* params, const char* name, const char** value);
SIP_API int sip_paramsAddParam(List* params, const char* name, const char* value);
SIP_API int sip_paramsUpdateParam(List* params, const char* name, const char* value);
SIP_API int sip_paramsRemoveParam(List* params, const char* name);
SIP_API int sip_paramsTakeParam(List* params, const char* name, SipStr* value);
// The separator is an argument because SIP uses several: ";" between URI parameters, "&" between
// URI headers and "," between authentication parameters. All of them end up as SipParam records in
// a List.
SIP_API int sip_keyValuesParse(const char* buf, int32_t len, char separator, List* params);
SIP_API int sip_keyValuesDumpAppend(List* params, char separator, SipStr* str);

SIP_API SipReqLine* sip_reqLineCreate(void);
SIP_API void sip_reqLineDestroy(SipReqLine* line);
SIP_API int sip_reqLineCopy(SipReqLine* dst, const SipReqLine* src);
SIP_API int sip_reqLineDump(const SipReqLine* line, SipStr* str);
SIP_API int sip_reqLineSetMethodStr(SipReqLine* line, const char* method);
SIP_API int sip_reqUriUpdate(SipReqLine* line, const char* uri);
SIP_API SipRspLine* sip_rspLineCreate(void);
SIP_API void sip_rspLineDestroy(SipRspLine* line);
SIP_API int sip_rspLineCopy(SipRspLine* dst, const SipRspLine* src);
SIP_API int sip_rspLineDump(const SipRspLine* line, SipStr* str);
SIP_API int sip_startLineParse(const char* line, int32_t len, SipMsg* msg);

SIP_API int sip_uriInit(void);
SIP_API int sip_uriEscapedSetInit(void);
SIP_API SipUri* sip_uriCreate(void);
SIP_API void sip_uriDestroy(SipUri* uri);
// A URI laid out inside another record: at has room for sip_uriBlockSize()
// bytes (8-byte aligned); sip_uriRelease frees what it owns but not the room.
SIP_INTERNAL size_t sip_uriBlockSize(void);
// The room stays the property of the enclosing record, so a placed URI is ended with
// sip_uriRelease and not with sip_uriDestroy.
SIP_INTERNAL SipUri* sip_uriPlace(void* at);
SIP_INTERNAL void sip_uriRelease(SipUri* uri);
SIP_API int sip_uriCopy(SipUri* dst, const SipUri* src);
SIP_API int sip_uriParse(const char* buf, int32_t len, SipUri* uri);
// A colon may belong to an IPv6 address or introduce the port, and on the wire only the brackets
// tell the two apart. SipUri stores the host without brackets and uses port 0 for "none given".
SIP_API int sip_hostParse(const char* buf, int32_t len, SipStr* host, uint32_t* port);
SIP_API int sip_uriUnescape(const char* buf, int32_t len, SipStr* str);
// The set is passed in because the characters that may stand unescaped differ between URI parts.
// For example, "&" may appear in a parameter, but among the URI headers it splits one header from
// the next.
SIP_API int sip_uriEscapeAppend(const SipStr* str, const uint32_t* set, SipStr* dst);
SIP_API int sip_hostDumpAppend(const char* host, uint32_t port, SipStr* str);
SIP_API int sip_uriDumpAppendWithoutParam(const SipUri* uri, SipStr* str);
SIP_API int sip_uriDumpAppend(const SipUri* uri, SipStr* str);

// ---- Header records and codecs -----------------------------------------------
SIP_API int sip_hdrLineParse(const char* line, int32_t len, SipMsg* msg);
// SIP allows one-letter header names, such as "v" for Via and "i" for Call-ID. SipHdr::name holds
// the full form, so both spellings must be brought to one name before headers can be grouped by
// it.
SIP_API const char* sip_hdrAbbr2Full(char letter);
// Whether a comma splits a header depends on its name. In Via or Route it separates two values,
// but in Date or Authorization it is part of a single value, and splitting there would break the
// header apart.
SIP_API int sip_canBeMultipleHdr(const char* name, int32_t len);
SIP_API int sip_hdrHandlerInit(void);

// Per kind: create, destroy, copy and clone (sip_hdrViaCreate, sip_hdrViaCopy, ...).
SIP_API SipHdrCommon* sip_hdrCommonCreate(void);
// Every destroy function takes the base SipHdr* so that it fits SipHdrVptr::destroy. The ops
// pointer serves as a hand-made virtual table: a list of mixed records can be released without
// knowing their kinds, but ops must match the real type, since each kind has different fields to
// free.
SIP_API void sip_hdrCommonDestroy(SipHdr* hdr);
SIP_API int sip_hdrCommonCopy(SipHdrCommon* dst, const SipHdrCommon* src);
// The signature is that of SipHdrVptr::clone: the new record comes back through out as a base
// pointer, so a caller can duplicate a header through ops alone. The typed copy function needs
// both records and their exact type.
SIP_API int sip_hdrCommonClone(SipHdr** out, const SipHdr* src);
SIP_API SipHdrContentLength* sip_hdrContentLengthCreate(void);
SIP_API void sip_hdrContentLengthDestroy(SipHdr* hdr);
SIP_API int sip_hdrContentLengthCopy(SipHdrContentLength* dst, const SipHdrContentLength* src);
SIP_API int sip_hdrContentLengthClone(SipHdr** out, const SipHdr* src);
SIP_API SipHdrCSeq* sip_hdrCSeqCreate(void);
SIP_API void sip_hdrCSeqDestroy(SipHdr* hdr);
SIP_API int sip_hdrCSeqCopy(SipHdrCSeq* dst, const SipHdrCSeq* src);
SIP_API int sip_hdrCSeqClone(SipHdr** out, const SipHdr* src);
// From and To share this record type, although each has its own parse function. The tag has a
// field of its own beside params because it takes part in identifying a dialog.
SIP_API SipHdrFromTo* sip_hdrFromToCreate(void);
SIP_API void sip_hdrFromToDestroy(SipHdr* hdr);
SIP_API int sip_hdrFromToCopy(SipHdrFromTo* dst, const SipHdrFromTo* src);
SIP_API int sip_hdrFromToClone(SipHdr** out, const SipHdr* src);
SIP_API SipHdrContact* sip_hdrContactCreate(void);
SIP_API void sip_hdrContactDestroy(SipHdr* hdr);
SIP_API int sip_hdrContactCopy(SipHdrContact* dst, const SipHdrContact* src);
SIP_API int sip_hdrContactClone(SipHdr** out, const SipHdr* src);
// The branch has a field of its own beside params, since SIP matches a response to its transaction
// by the branch of the top Via.
SIP_API SipHdrVia* sip_hdrViaCreate(void);
SIP_API void sip_hdrViaDestroy(SipHdr* hdr);
SIP_API int sip_hdrViaCopy(SipHdrVia* dst, const SipHdrVia* src);
SIP_API int sip_hdrViaClone(SipHdr** out, const SipHdr* src);
SIP_API SipHdrAuthor* sip_hdrAuthorCreate(void);
SIP_API void sip_hdrAuthorDestroy(SipHdr* hdr);
SIP_API int sip_hdrAuthorCopy(SipHdrAuthor* dst, const SipHdrAuthor* src);
SIP_API int sip_hdrAuthorClone(SipHdr** out, const SipHdr* src);
// Unlike the SipHdrAuthor record there is no scheme field: Authentication-Info consists of
// parameters only, without a leading word such as "Digest".
SIP_API SipHdrAuthenInfo* sip_hdrAuthenInfoCreate(void);
SIP_API void sip_hdrAuthenInfoDestroy(SipHdr* hdr);
SIP_API int sip_hdrAuthenInfoCopy(SipHdrAuthenInfo* dst, const SipHdrAuthenInfo* src);
SIP_API int sip_hdrAuthenInfoClone(SipHdr** out, const SipHdr* src);

// The parse functions share one signature, so a caller can choose one by header name without
// knowing which record type it makes. Name and value come with lengths and need not be terminated;
// hdrs is the list for the resulting SipHdr records.
SIP_API int sip_hdrFromParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs);
SIP_API int sip_hdrToParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs);
SIP_API int sip_hdrContactParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs);
SIP_API int sip_hdrContactAdd(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs,
                              int append);
SIP_API int sip_hdrViaParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs);
// Via order carries meaning in SIP: each sender puts its own Via on top, and responses travel back
// through them from the top. A record placed at the wrong end would misroute the response.
SIP_API int sip_hdrViaAdd(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs,
                          int append);
SIP_API int sip_hdrCSeqParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs);
SIP_API int sip_hdrCallIdParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs);
SIP_API int sip_hdrMaxForwardsParse(const char* name, int32_t nlen, const char* value, int32_t vlen,
                                    List* hdrs);
// There is no append argument here, unlike the Via and Contact forms, because a message carries a
// single Max-Forwards and position has no meaning.
SIP_API int sip_hdrMaxForwardsAdd(const char* name, int32_t nlen, const char* value, int32_t vlen,
                                  List* hdrs);
SIP_API int sip_hdrContentLengthParse(const char* name, int32_t nlen, const char* value, int32_t vlen,
                                      List* hdrs);
SIP_API int sip_hdrContentTypeParse(const char* name, int32_t nlen, const char* value, int32_t vlen,
                                    List* hdrs);
SIP_API int sip_hdrContentTypeAdd(const char* name, int32_t nlen, const char* value, int32_t vlen,
                                  List* hdrs);
SIP_API int sip_hdrAuthorParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs);
SIP_API int sip_hdrWAuthenParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs);
SIP_API int sip_hdrAuthenInfoParse(const char* name, int32_t nlen, const char* value, int32_t vlen,
                                   List* hdrs);
SIP_API int sip_hdrMultipleParse(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs);
SIP_API int sip_hdrCommonAdd(const char* name, int32_t nlen, const char* value, int32_t vlen, List* hdrs,
                             int append);

// The dump functions take no output string, only the record, whose value field is the text printed
// after the colon. The typed fields are a second form of the same header: number 7 with method
// INVITE corresponds to the value "7 INVITE".
SIP_API int sip_hdrCSeqDump(SipHdrCSeq* hdr);
SIP_API int sip_hdrContentLengthDump(SipHdrContentLength* hdr);
SIP_API int sip_hdrFromToDump(SipHdrFromTo* hdr);
SIP_API int sip_hdrContactDump(SipHdrContact* hdr);
SIP_API int sip_hdrViaDump(SipHdrVia* hdr);

// ---- The message object ------------------------------------------------------
SIP_API int sip_msgInit(void);
SIP_API int sip_msgDeinit(void);
// The creator starts out holding a reference and gives it up with sip_msgDecRef; clonePdu in
// SipPdu.cpp relies on this.
SIP_API SipMsg* sip_msgCreate(void);
// A negative result means no reference was taken, so the caller must not keep the pointer or
// balance the call with sip_msgDecRef. createPdu gives up its new PDU in that case.
SIP_API int sip_msgAddRef(SipMsg* msg);
SIP_API int sip_msgDecRef(SipMsg* msg);
SIP_API void sip_msgDestroy(SipMsg* msg);

// Transport matters to framing: a UDP datagram carries a whole message, while a TCP read may end
// in the middle of one or contain several. If the headers take 300 bytes and Content-Length is
// 100, a buffer of 350 bytes is still 50 short.
SIP_API int sip_msgIntegrityCheck(const char* buf, int32_t len, int transport, int32_t* start, int32_t* end,
                                  int32_t* missing);
// Has the same three outputs as the integrity check, plus a message that the caller must have
// created beforehand.
SIP_API int sip_msgParse(const char* buf, int32_t len, int transport, SipMsg* msg, int32_t* start,
                         int32_t* end, int32_t* missing);
SIP_API int sip_msgValidityCheck(SipMsg* msg);

SIP_API int sip_msgGetType(SipMsg* msg);
// The codes are not dense: they run from 0 to 10 and then jump to 12 for other methods. ACK is 0,
// so zero must not be read as "no method". As they come from the CSeq text, responses have one
// too.
SIP_API int sip_msgGetMethod(SipMsg* msg);
// The length goes through out, which keeps a real length of 0 distinct from a failure. Note the
// types: the header record stores uint32_t, but out is int32_t, so values above 2147483647 do not
// fit.
SIP_API int sip_msgGetContentLength(SipMsg* msg, int32_t* out);
SIP_API int sip_msgSetContentLength(SipMsg* msg, int32_t value);
SIP_API int sip_msgGetLocalIp(SipMsg* msg, char* buffer, int32_t size);
SIP_API int sip_msgSetLocalIp(SipMsg* msg, const char* bytes, int32_t len);
SIP_API int sip_msgGetLocalPort(SipMsg* msg);
SIP_API int sip_msgSetLocalPort(SipMsg* msg, int32_t port);
SIP_API int sip_msgGetFromIpInfo(SipMsg* msg, NetworkCfg* out);
SIP_API int sip_msgSetFromIpInfo(SipMsg* msg, const NetworkCfg* cfg);

SIP_API List* sip_getHdrsRef(KVMap* map, const char* name, int32_t len);
SIP_API List* sip_findHdrsRef(KVMap* map, const char* name, int32_t len);
// The result can be null, and headerValues_getValue tests for that before it reads the value. The
// record stays in its list, so the caller must not destroy it.
SIP_API SipHdr* sip_findHdrRef(List* hdrs, int index);
SIP_API int sip_hdrFindCmp(const void* a, const void* b);
SIP_API int sip_hdrsCopy(List* dst, List* src);
SIP_API int sip_hdrMapCopy(KVMap* dst, KVMap* src);
SIP_API int sip_hdrMapDiffCopy(KVMap* dst, KVMap* src);

// The destination must already exist. clonePdu creates an empty message first, and on failure it
// is still the caller who drops that message.
SIP_API int sip_msgClone(SipMsg* dst, SipMsg* src);
SIP_API int sip_msgCloneHdrs(SipMsg* dst, SipMsg* src);
SIP_API int sip_msgCloneNoBody(SipMsg* dst, SipMsg* src);
SIP_API int sip_msgCloneLite(SipMsg* dst, SipMsg* src);
SIP_API int sip_msgCopyDiffHeader(SipMsg* dst, SipMsg* src);

// ---- Printing and construction -----------------------------------------------
SIP_API int sip_msgPrint(SipMsg* msg, char* buffer, int32_t size);
SIP_API int sip_msgCreateRequest2(const char* method, const char* fromUri, const char* toUri,
                                  const char* contactUri, const char* proxyUri, uint32_t cseq, int transport,
                                  SipMsg* msg);
SIP_API int sip_msgCreateRequestImp2(const char* method, const char* fromUri, const char* toUri,
                                     const char* contactUri, const char* proxyUri, uint32_t cseq,
                                     int transport, SipMsg* msg);
// Within a dialog SIP sends requests to the target learned from the peer's Contact, while To keeps
// the address the dialog began with. That is why remoteUri is separate from toUri here.
SIP_API int sip_msgCreateDialogRequest2(const char* method, const char* fromUri, const char* toUri,
                                        const char* remoteUri, const char* contactUri, const char* routeUri,
                                        uint32_t cseq, int transport, SipMsg* msg);
SIP_API int sip_msgCreateDialogRequestImp2(const char* method, const char* fromUri, const char* toUri,
                                           const char* remoteUri, const char* contactUri,
                                           const char* routeUri, uint32_t cseq, int transport, SipMsg* msg);
// The request is needed because a SIP response repeats its Via, From, To, Call-ID and CSeq;
// without them the other side cannot match the response to what it sent.
SIP_API int sip_msgCreateResponse(int code, SipMsg* request, SipMsg* response);
SIP_API const char* sip_getStatusMsg(int code);

SIP_API int sip_msgGetHdr(SipMsg* msg, const char* name, int index, const char** value);
SIP_API int sip_msgAddHdr(SipMsg* msg, const char* name, const char* value);
SIP_API int sip_msgUpdateHdr(SipMsg* msg, const char* name, const char* value, int position);
SIP_API int sip_msgSetHdr(SipMsg* msg, const char* name, const char* value);
// The index counts among headers of the same name. Removing one shifts those behind it down by
// one, so a loop that removes several by index should run from the highest to the lowest.
SIP_API int sip_msgRemoveHdr(SipMsg* msg, const char* name, int index);
SIP_API int sip_msgRemoveHdrAll(SipMsg* msg, const char* name);
SIP_API int sip_msgGetHdrCnt(SipMsg* msg, const char* name);
SIP_API int sip_msgAddUserAgent(SipMsg* msg, const char* text);

SIP_API int sip_msgGetStatus(SipMsg* msg);
SIP_API int sip_msgSetStatus(SipMsg* msg, int code);
SIP_API int sip_msgGetRequestUri(SipMsg* msg, char* buffer, int32_t size);
SIP_API int sip_msgUpdateRequestUri(SipMsg* msg, const char* uri);
SIP_API int sip_msgGetRequestHost(SipMsg* msg, const char** host, uint32_t* port);
SIP_API int sip_msgSetRequestHost(SipMsg* msg, const char* host, uint32_t port);
// Getters come in two styles. Those with buffer and size write into the caller's storage; those
// with const char** hand out text the caller does not free, which sipPdu_getMethod copies into its
// own buffer straight away.
SIP_API int sip_msgGetMethodStr(SipMsg* msg, const char** method);
SIP_API int sip_msgSetMethod(SipMsg* msg, int code);
SIP_API int sip_msgSetMethodStr(SipMsg* msg, const char* method);
// The method stands both in the request line and in CSeq, and SIP requires the two to agree, so
// changing one calls for changing the other.
SIP_API int sip_msgUpdateCSeqMethod(SipMsg* msg, const char* method);

SIP_API int sip_msgGetViaBranch(SipMsg* msg, int index, const char** branch);
SIP_API int sip_msgGetViaProto(SipMsg* msg, int index);
SIP_API int sip_msgGetViaHost(SipMsg* msg, int index, const char** host, uint32_t* port);
// Success does not imply a value: a parameter written without "=" is stored with an empty one, as
// in a bare "rport". sipPdu_getAddr therefore checks both the status and the first character.
SIP_API int sip_msgGetViaParam(SipMsg* msg, int index, const char* name, const char** value);
// A new branch means a new transaction in SIP. A message reused as a fresh request needs one,
// whereas a retransmission has to keep the old branch.
SIP_API int sip_msgRefreshViaBranch(SipMsg* msg, int index);
SIP_API int sip_msgUpdateViaBranch(SipMsg* msg, int index, const char* branch);
// Takes a transport number such as SIP_TRANSPORT_TCP, although SipHdrVia holds the transport as
// text.
SIP_API int sip_msgSetViaProto(SipMsg* msg, int index, int transport);
SIP_API int sip_msgSetViaHost(SipMsg* msg, int index, const char* host, uint32_t port);
SIP_API int sip_msgAddViaParam(SipMsg* msg, int index, const char* name, const char* value);
SIP_API int sip_msgUpdateViaParam(SipMsg* msg, int index, const char* name, const char* value);
SIP_API int sip_msgRemoveViaParam(SipMsg* msg, int index, const char* name);

SIP_API int sip_msgGetFromTag(SipMsg* msg, const char** tag);
SIP_API int sip_msgGetFromHost(SipMsg* msg, const char** host, uint32_t* port);
SIP_API int sip_msgGetFromUserInfo(SipMsg* msg, const char** user, const char** password);
SIP_API int sip_msgGetFromUri(SipMsg* msg, char* buffer, int32_t size);
SIP_API int sip_msgSetFromTag(SipMsg* msg, const char* tag);
SIP_API int sip_msgRefreshFromTag(SipMsg* msg);
SIP_API int sip_msgSetFromHost(SipMsg* msg, const char* host, uint32_t port);
// The first request of a dialog has no To tag, since the answering side adds it, so callers must
// expect it to be absent.
SIP_API int sip_msgGetToTag(SipMsg* msg, const char** tag);
SIP_API int sip_msgGetToHost(SipMsg* msg, const char** host, uint32_t* port);
SIP_API int sip_msgGetToUserInfo(SipMsg* msg, const char** user, const char** password);
SIP_API int sip_msgGetToUri(SipMsg* msg, char* buffer, int32_t size);
SIP_API int sip_msgGetToUriWithoutParam(SipMsg* msg, char* buffer, int32_t size);
SIP_API int sip_msgSetToTag(SipMsg* msg, const char* tag);
SIP_API int sip_msgRefreshToTag(SipMsg* msg);
SIP_API int sip_msgSetToHost(SipMsg* msg, const char* host, uint32_t port);

SIP_API int sip_msgGetContactHost(SipMsg* msg, int index, const char** host, uint32_t* port);
SIP_API int sip_msgUpdateContactHost(SipMsg* msg, int index, const char* host, uint32_t port);
SIP_API int sip_msgGetRouteHost(SipMsg* msg, int index, const char** host, uint32_t* port);
SIP_API int sip_msgGetRouteParam(SipMsg* msg, int index, const char* name, const char** value);
// Differs from sip_msgGetRouteParam in where the parameter stands. In
// "<sip:p.example.com;lr>;x=1", lr belongs to the URI inside the brackets and x to the header
// outside them.
SIP_API int sip_msgGetRouteUriParam(SipMsg* msg, int index, const char* name, const char** value);
SIP_API int sip_msgGetRouteUriWithoutParam(SipMsg* msg, int index, char* buffer, int32_t size);
SIP_API int sip_msgAddRouteParam(SipMsg* msg, int index, const char* name, const char* value);
SIP_API int sip_msgUpdateRouteParam(SipMsg* msg, int index, const char* name, const char* value);
SIP_API int sip_msgRemoveRouteParam(SipMsg* msg, int index, const char* name);

SIP_API int sip_msgGetCSeqNum(SipMsg* msg, uint32_t* num);
// The CSeq record stores uint32_t, so this wider signed argument can express numbers the field
// cannot: those below 0 and those above 4294967295.
SIP_API int sip_msgUpdateCSeqNum(SipMsg* msg, int64_t num);
SIP_API int sip_msgGetCallId(SipMsg* msg, const char** callId);
SIP_API int sip_msgSetCallId(SipMsg* msg, const char* callId);
SIP_API int sip_msgGetContentType(SipMsg* msg, const char** type);
SIP_API int sip_msgSetContentType(SipMsg* msg, const char* type);
// The value is returned apart from the status because 0 is meaningful: it forbids any further
// forwarding. The same goes for Expires, where 0 ends a registration.
SIP_API int sip_msgGetMaxForwards(SipMsg* msg, uint32_t* value);
SIP_API int sip_msgSetMaxForwards(SipMsg* msg, uint32_t value);
SIP_API int sip_msgGetExpires(SipMsg* msg, uint32_t* value);
SIP_API int sip_msgSetExpires(SipMsg* msg, uint32_t value);

// Works on a header list instead of a message, so it is not tied to one of the authentication
// headers, each of which has its own List in SipMsg.
SIP_API int sip_msgGetAuthMethod(List* hdrs);
SIP_API int sip_msgGetAuthorMethod(SipMsg* msg);
SIP_API int sip_msgGetAuthorParam(SipMsg* msg, const char* name, const char** value);
// Authen and Author differ by direction. Proxy-Authenticate and WWW-Authenticate carry a server's
// challenge; Proxy-Authorization and Authorization carry the client's answer to it.
SIP_API int sip_msgGetPAuthenMethod(SipMsg* msg);
SIP_API int sip_msgGetPAuthenParam(SipMsg* msg, const char* name, const char** value);
SIP_API int sip_msgGetPAuthorMethod(SipMsg* msg);
SIP_API int sip_msgGetPAuthorParam(SipMsg* msg, const char* name, const char** value);
SIP_API int sip_msgGetWAuthenMethod(SipMsg* msg);
SIP_API int sip_msgGetWAuthenParam(SipMsg* msg, const char* name, const char** value);

SIP_API int sip_msgGetBody(SipMsg* msg, char* buffer, int32_t size);
SIP_API int sip_msgSetBody(SipMsg* msg, const char* contentType, const char* bytes, int32_t len);

// Internal: whether a message handle is live.
inline bool sip_msgIsLive(const SipMsg* msg) { return msg && msg->tag == SIP_MAGIC_MSG; }
// Internal: the arena a change to a message allocates from (what a change
// adds belongs to the message), or null for a dead message.
inline SipArena* sip_msgArena(const SipMsg* msg) { return sip_msgIsLive(msg) ? msg->arena : nullptr; }
