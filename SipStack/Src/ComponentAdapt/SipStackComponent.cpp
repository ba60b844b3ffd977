/*
 * Adapts the flat sipstack_ functions to the component interface. The handle made in the
 * constructor is null if creation failed, so it is checked before the stack is called. Settings
 * are translated into flat structs; an attached handler object is kept in a slot while the stack
 * gets the flat handler inside it, and detaching gives the object back. The code at the end
 * registers a factory for the class and removes it at exit.
 */
#include "ComponentAdapt/SipStackComponent.h"

#include <Infra/Log.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>

#include "TransactionUser/SipStack.h"

static const char* const kSipLogFile = "Src/ComponentAdapt/SipStack";

namespace Tarsk {
namespace SipStack {

namespace {

// Copies a text into its field; a text that does not fit is refused rather
// than left out, so that a wrong configuration is not taken as a good one.
bool copyText(char* field, size_t size, const char* text, const char* name) {
    if (sip_tuCopyField(field, size, text)) return true;
    SIP_LOG(2, "%s is longer than %u characters\n", name, static_cast<unsigned>(size - 1));
    return false;
}

}  // namespace

// The empty braces set the slots to null, which attachHandler() reads as free.
CSipStack::CSipStack() : m_handle(sipstack_create()), m_slots{} {
    if (!m_handle && Infra::getPrintLogLevel() >= 2) SIP_LOG(2, "sipstack_create failed!!!!!\n");
}

CSipStack::~CSipStack() {
    if (m_handle) sipStack_release(m_handle);
}

Infra::CVersion CSipStack::getVersion() {
    return Infra::CVersion("SipStack", 1, 1, 1, "$Rev: 23572 $", "Sep  6 2023");
}

// Fills a local struct and hands it over in one call at the end, so a refusal on the way leaves
// the stack's configuration untouched.
bool CSipStack::setConfig(SipConfigInfo& in) {
    if (!m_handle) return false;
    SipStackConfig c;
    // Fields that are not set below stay 0, among them the extConfig ones when in.extConfig is
    // null.
    memset(&c, 0, sizeof(c));
    // Each row ties a field to its capacity and a name for the log. sizeof gives the capacity only
    // while the fields are arrays, not pointers.
    struct Text {
        char* field;
        size_t size;
        const char* text;
        const char* name;
    } texts[] = {
        {c.userName, sizeof(c.userName), in.userName, "userName"},
        {c.password, sizeof(c.password), in.password, "password"},
        {c.userID, sizeof(c.userID), in.userID, "userID"},
        {c.localUri, sizeof(c.localUri), in.localUri, "localUri"},
        {c.contactUri, sizeof(c.contactUri), in.contactUri, "contactUri"},
        {c.proxyUri, sizeof(c.proxyUri), in.proxyUri, "proxyUri"},
        {c.routeUri, sizeof(c.routeUri), in.routeUri, "routeUri"},
        {c.userAgent, sizeof(c.userAgent), in.userAgent, "userAgent"},
        {c.realm, sizeof(c.realm), in.realm, "realm"},
        {c.localUri6, sizeof(c.localUri6), in.localUri6, "localUri6"},
        {c.contactUri6, sizeof(c.contactUri6), in.contactUri6, "contactUri6"},
        {c.proxyUri6, sizeof(c.proxyUri6), in.proxyUri6, "proxyUri6"},
        {c.routeUri6, sizeof(c.routeUri6), in.routeUri6, "routeUri6"},
        {c.listenIp, sizeof(c.listenIp), in.listenIp, "listenIp"},
        {c.reserved2, sizeof(c.reserved2), in.reservedText, "reservedText"},
    };
    for (const Text& t : texts)
        if (!copyText(t.field, t.size, t.text, t.name)) return false;
    c.localPort = in.localPort;
    c.registerExpires = in.registerExpires;
    c.registrarEnable = in.registrarEnable;
    c.reserved1 = in.reserved8;
    c.proxyMode = in.proxyMode;
    c.proxyAuthEnable = in.proxyAuthEnable;
    c.optionFlags = in.optionFlags;
    c.transportType = in.transportType;
    c.ipv6Enable = in.ipv6Enable;
    c.timerC = in.timerC;
    c.disableRegRetran = in.disableRegRetran;
    c.threadModel = in.threadModel;
    c.maxRetranTime = in.maxRetranTime;
    c.udpBufferLen = in.udpBufferKB * 1024u;
    c.tcpBufferLen = in.tcpBufferKB * 1024u;
    c.idleTimeout = in.idleTimeout;
    c.disableListenFlag = in.disableListenFlag;
    if (in.extConfig) {
        const SipConfigExt& e = *in.extConfig;
        c.portMin = e.portMin;
        c.portMax = e.portMax;
        c.socketRecvBufferKB = e.socketRecvBufferKB;
        c.socketSendBufferKB = e.socketSendBufferKB;
        c.ictRetryInterval = e.ictRetryInterval;
        c.txnKeyType = e.txnKeyType;
        // Equal bounds pass: 5060~5060 is a range of one port, while 5061~5060 is refused.
        if (c.portMax < c.portMin) {
            if (Infra::getPrintLogLevel() >= 2)
                SIP_LOG(2, "port range error: <%u~%u>\n", c.portMin, c.portMax);
            return false;
        }
        if (c.disableListenFlag) {
            if (Infra::getPrintLogLevel() >= 2)
                SIP_LOG(2, "disableListenFlag is enable, should forbidding port range function\n");
            return false;
        }
        // 0 leaves the interval uncapped (RFC 3261 section 17.1.1.2 doubles
        // it without limit until timer B); a cap below 500 ms is raised to
        // T1 so that it cannot flood the peer.
        if (c.ictRetryInterval != 0 && c.ictRetryInterval < 500) c.ictRetryInterval = 500;
    }
    return sipstack_setConfigEx(m_handle, &c) == 0;
}

bool CSipStack::start() { return m_handle && sipstack_start(m_handle) == 0; }

// id must be 0 to 5; both callers check that first, because the table is read without a test.
// Neighbours are swapped, so id 2 uses m_slots[3] and id 3 uses m_slots[2]. Callers store through
// the returned reference.
Component::IUnknown*& CSipStack::slot(int id) {
    static const int index[6] = {1, 0, 3, 2, 5, 4};
    return m_slots[index[id]];
}

// The flat handler inside a handler object of the class matching the id.
static void* flatOf(int id, Component::IUnknown* handler) {
    // The cast ties the id to a class: an object of another class gives null, and attachHandler()
    // then answers false.
    switch (id) {
        case 0: {
            auto* h = dynamic_cast<ISipCallHandler*>(handler);
            return h ? h->flatHandler() : nullptr;
        }
        case 1: {
            auto* h = dynamic_cast<ISipActRegisterHandler*>(handler);
            return h ? h->flatHandler() : nullptr;
        }
        case 2: {
            auto* h = dynamic_cast<ISipPasRegisterHandler*>(handler);
            return h ? h->flatHandler() : nullptr;
        }
        case 3: {
            auto* h = dynamic_cast<ISipOutcallHandler*>(handler);
            return h ? h->flatHandler() : nullptr;
        }
        default:
            return nullptr;
    }
}

bool CSipStack::attachHandler(int id, Component::IUnknown* handler) {
    if (!handler || id < 0 || id > 5 || slot(id)) return false;
    slot(id) = handler;
    void* flat = flatOf(id, handler);
    if (!m_handle || !flat) return false;
    // The stack gets a pointer to the flat handler that the object owns, so the object has to stay
    // alive while attached.
    return sipstack_attachHandler(m_handle, id, flat) == 0;
}

// Gives the object back and frees the slot whatever the stack answers; the return value reports
// only the flat detach.
bool CSipStack::detachHandler(int id, Component::IUnknown** out) {
    if (!out || id < 0 || id > 5 || !slot(id)) return false;
    void* flat = nullptr;
    int ret = m_handle ? sipstack_detachHandler(m_handle, id, &flat) : -1;
    *out = slot(id);
    slot(id) = nullptr;
    return ret == 0;
}

bool CSipStack::stop() {
    if (m_handle) sipstack_stop(m_handle);
    return true;
}

bool CSipStack::setTLSConfig(SipTLSConfig& config) {
    if (!m_handle) return false;
    TlsCfg tls;
    memset(&tls, 0, sizeof(tls));
    // Copying at most size - 1 bytes into the zeroed array keeps the last byte 0, which strncpy
    // does not ensure by itself.
    if (config.text) strncpy(tls.pemPath, config.text, sizeof(tls.pemPath) - 1);
    return sipstack_setTlsConfig(m_handle, &tls) == 0;
}

bool CSipStack::isConnected(const char* ip, int port, int addrType) {
    return m_handle && sipstack_isConnected(m_handle, ip, port, addrType) == 0;
}

bool CSipStack::setLogLevel(LogLevel) {
    Infra::setLastError(0x10030010);
    return false;
}

bool CSipStack::setLogPrinter(Infra::TFunction1<void, const char*>) {
    Infra::setLastError(0x10030010);
    return false;
}

}  // namespace SipStack
}  // namespace Tarsk

namespace {
Tarsk::SipStack::CSipStack::CFactory g_factory;
std::once_flag g_registerOnce;
void unregisterAtExit() { g_factory.unregisterFactory("SipStack"); }
}  // namespace

void initSipStackComponentLibrary() {
    // Repeated or concurrent calls register the factory and the exit function only once.
    std::call_once(g_registerOnce, [] {
        g_factory.registerFactory("SipStack");
        // Exit functions run in reverse order, so one added after g_factory was constructed runs
        // before its destructor, while the factory still exists.
        atexit(unregisterAtExit);
    });
}
