// The subscription and proxy entry points are exported under their plain
// names: a program built with exported symbols finds each by name, as a
// caller of the intercom library would.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "TransactionUser/SipStack.h"
#include "TransactionUser/SipTuHandlers.h"

namespace {

// Pairs the source name of each listed function with its address as linked into the test, then
// looks the name up at run time with dlsym and expects the same address. The lookup works on the
// dynamic symbol table, so it succeeds only if the program exports its symbols and the functions
// have unmangled names.
struct Entry {
    const char* name;
    void* address;
};

// One token supplies both halves, so name and address cannot drift apart. Taking the address also
// makes the linker demand the function, so a removed one fails the build before the test can run.
// The cast from function to object pointer relies on the platform, as dlsym itself does.
#define ENTRY(f) \
    { #f, reinterpret_cast < void*>(&f) }

TEST(ExportedNames, SubscriptionAndProxyEntryPoints) {
    const Entry entries[] = {
        ENTRY(sipSubscribeHandler_create),
        ENTRY(sipSubscribeHandler_release),
        ENTRY(sipSubscribeHandler_setCallback),
        ENTRY(sipSubscribeHandler_getCallback),
        ENTRY(sipSubscribeHandler_setConfig),
        ENTRY(sipSubscribeHandler_setTrMgr),
        ENTRY(sipSubscribeHandler_clear),
        ENTRY(sipSubscribeHandler_handle),
        ENTRY(sipSubscribeHandler_buildSipinitSubscribeReq),
        ENTRY(sipSubscribeHandler_sendSipInitSubscribeReq),
        ENTRY(sipSubscribeHandler_buildRefreshSubscribeReq),
        ENTRY(sipSubscribeHandler_sendRefreshSubscribeReq),
        ENTRY(sipSubscribeHandler_buildSubscribeRsp),
        ENTRY(sipSubscribeHandler_sendSubscribeRsp),
        ENTRY(sipSubscribeHandler_buildNotifyReq),
        ENTRY(sipSubscribeHandler_sendNotifyReq),
        ENTRY(sipSubscribeHandler_removeSubscription),
        ENTRY(sipSubscribeHandler_sipMapStrCmpProc),
        ENTRY(sipSubscribeHandler_sipMapIntCmpProc),
        ENTRY(sipProxyMsgHandler_create),
        ENTRY(sipProxyMsgHandler_release),
        ENTRY(sipProxyMsgHandler_setTrMgr),
        ENTRY(sipProxyMsgHandler_clear),
        ENTRY(sipProxyMsgHandler_setConfig),
        ENTRY(sipProxyMsgHandler_setAuthorInfo),
        ENTRY(sipProxyMsgHandler_setContactUri),
        ENTRY(sipProxyMsgHandler_setContactIPv6Uri),
        ENTRY(sipProxyMsgHandler_buildResponse),
        ENTRY(sipProxyMsgHandler_sendResponse),
        ENTRY(sipProxyMsgHandler_handle),
        ENTRY(sipProxyMsgHandler_setChallengeLimit),
        ENTRY(_sip_proxyHandleInvite),
        ENTRY(_sip_proxyHandleReInvite),
        ENTRY(_sip_proxyHandlePrepareForward),
        ENTRY(_sip_proxyHandleAck),
        ENTRY(_sip_proxyHandleBye),
        ENTRY(_sip_proxyHandleCancel),
        ENTRY(_sip_proxyHandleInCall),
        ENTRY(_sip_proxyHandleInOutCall),
        ENTRY(_sip_proxyHandleNotifyReq),
        ENTRY(_sip_proxyHandleSubscribeReq),
        ENTRY(_sip_proxyHandleCallRsp),
        ENTRY(_sip_proxyHandleInOutCallRsp),
        ENTRY(_sip_proxyHandleSubscribeRsp),
        ENTRY(_sip_proxyHandleNotifyRsp),
        ENTRY(_sip_getLocalIp),
        ENTRY(sipstack_attachHandler),
    };
    // dlsym returns null for a name it cannot find, which differs from any function's address, so
    // a missing export fails here under its own name. RTLD_DEFAULT searches the program and its
    // loaded libraries in the usual order; another definition found earlier would show up as a
    // different address.
    for (const Entry& e : entries) EXPECT_EQ(dlsym(RTLD_DEFAULT, e.name), e.address) << e.name;
}

}  // namespace
