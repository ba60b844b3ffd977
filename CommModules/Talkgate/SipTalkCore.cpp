/*
 * Manages the client side of intercom calls: registered servers, waiting invitations and one
 * running call per client, all on top of a single CVtCallManager. Register hands out a
 * SipTalkClient pointer, and that pointer is the handle and the key for the call map, the state
 * map and the pending invites. StartTalk and AcceptTalk create a CVtCallCore for the handle, and
 * StopTalk takes it out and ends it. Stack events come in through NotifyVtCallState, which updates
 * this data and then informs the user callback. Each group of data has its own mutex; where they
 * nest, the order is clients, calls, state, or invites, state.
 */
#include "SipTalkCore.h"

#include <algorithm>
#include <cstring>

#include "Rivulet/Rivulet.h"
#include "Utils/TalkgateLog.h"
#include "Utils/TextUtils.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "TalkgateCore";
}  // namespace

// Shared by all instances and incremented before use, so the first call in the process gets number
// 1.
std::atomic<int32_t> SipTalkCore::m_sSeqGenerator{0};

// Members are initialised in declaration order, not in the order written here, so m_pTimerMgr has
// to be declared before m_pVtCallManager, which is built with it.
SipTalkCore::SipTalkCore(ISipClientStack* stack)
    : m_pTimerMgr(new kbl::DTimerMgr()), m_pVtCallManager(new CVtCallManager(m_pTimerMgr, stack)) {
    m_pVtCallManager->RegisterEventObserver(this);
    Rivulet::RTSP_Init();
}

// The timer manager goes last because the call manager was built with it; Stop has deleted the
// call manager by then.
SipTalkCore::~SipTalkCore() {
    Stop();
    Rivulet::RTSP_UnInit();
    delete m_pTimerMgr;
}

// The address, user name and password are only stored here. They reach the call manager in Start,
// so a later change has no effect on it until Start runs again.
void SipTalkCore::SetLocalIp(const std::string& ip) {
    kbl::DMutexGuard lock(m_settingsMutex);
    m_strLocalIp = ip;
}
std::string SipTalkCore::GetLocalIp() {
    kbl::DMutexGuard lock(m_settingsMutex);
    return m_strLocalIp;
}
void SipTalkCore::SetUserName(const std::string& name) {
    kbl::DMutexGuard lock(m_settingsMutex);
    m_strUserName = name;
}
std::string SipTalkCore::GetUserName() {
    kbl::DMutexGuard lock(m_settingsMutex);
    return m_strUserName;
}
void SipTalkCore::SetPassword(const std::string& password) {
    kbl::DMutexGuard lock(m_settingsMutex);
    m_strPassword = password;
}
std::string SipTalkCore::GetPassword() {
    kbl::DMutexGuard lock(m_settingsMutex);
    return m_strPassword;
}

// Unlike the other settings the port goes straight to the call manager, and it is ignored once
// Stop has deleted that.
void SipTalkCore::SetLocalPort(int port) {
    if (m_pVtCallManager != nullptr) {
        m_pVtCallManager->SetLocalPort(port);
    }
}

// The user name serves as both call number and user id. After Stop there is no call manager any
// more, so a restart on the same object returns -1.
int SipTalkCore::Start() {
    if (m_pVtCallManager == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "NULL == m_pVtCallManager");
        return -1;
    }
    kbl::DMutexGuard lock(m_settingsMutex);
    m_pVtCallManager->SetLocalIP(m_strLocalIp.c_str());
    m_pVtCallManager->SetCallNum(m_strUserName.c_str());
    m_pVtCallManager->SetUserID(m_strUserName.c_str());
    m_pVtCallManager->SetPassword(m_strPassword.c_str());
    return m_pVtCallManager->Start();
}

// Final for this object: it ends the calls, refuses the waiting invites and deletes the call
// manager. A second call, such as the destructor's after an explicit Stop, returns at the null
// check.
void SipTalkCore::Stop() {
    if (m_pVtCallManager == nullptr) {
        return;
    }
    m_pVtCallManager->UnRegisterEventObserver(this);
    std::vector<SipTalkClient*> clients;
    {
        kbl::DMutexGuard lock(m_clientMutex);
        // Swapping the list out lets the loop below run without m_clientMutex, and from here on
        // FindClient no longer finds these handles.
        clients.swap(m_clients);
    }
    for (SipTalkClient* client : clients) {
        StopTalk(client, std::string());
        RefusePendingInvites(client);
    }
    // The client manager's stop sends the queued refusals before it forgets the clients.
    m_pVtCallManager->Stop();
    delete m_pVtCallManager;
    m_pVtCallManager = nullptr;
    // Freed last, because the steps above still use the pointers as keys and the call manager may
    // use the clients until it has stopped.
    for (SipTalkClient* client : clients) {
        delete client;
    }
}

// Returns the handle for a server, or null on failure. Registering the same address and port twice
// gives the same handle, so a single UnRegister removes it for both callers.
const void* SipTalkCore::Register(const std::string& serverIp, int serverPort) {
    if (m_pVtCallManager == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "NULL == m_pVtCallManager");
        return nullptr;
    }
    {
        kbl::DMutexGuard lock(m_clientMutex);
        for (SipTalkClient* client : m_clients) {
            if (client->strServerIp == serverIp && client->nServerPort == serverPort) {
                return client;
            }
        }
    }
    sip_server_info server{};
    CopyText(server.ip, serverIp);
    server.port = serverPort;
    void* sipClient = nullptr;
    // Success needs both a true result and a client pointer; one without the other counts as a
    // failure.
    if (!m_pVtCallManager->Register(server, &sipClient) || sipClient == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "Register %s:%d failed! return is %d", serverIp.c_str(),
                     serverPort, 0);
        return nullptr;
    }
    auto* client = new SipTalkClient();
    client->strServerIp = TextOf(server.ip);
    client->nServerPort = serverPort;
    client->pSipClient = sipClient;
    kbl::DMutexGuard lock(m_clientMutex);
    m_clients.push_back(client);
    return client;
}

// The order matters: end the call and refuse the invites, take the client off the list, flush the
// queue, unregister at the stack, and only then free the handle.
void SipTalkCore::UnRegister(const void* talkClient) {
    if (talkClient == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "NULL == pSipTalkClient");
        return;
    }
    if (m_pVtCallManager == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "NULL == m_pVtCallManager");
        return;
    }
    StopTalk(talkClient, std::string());
    RefusePendingInvites(talkClient);
    SipTalkClient* removed = nullptr;
    {
        kbl::DMutexGuard lock(m_clientMutex);
        // The handle is only compared, not dereferenced, so an unknown or already removed one ends
        // quietly at the null check below.
        auto it = std::find(m_clients.begin(), m_clients.end(), talkClient);
        if (it != m_clients.end()) {
            removed = *it;
            m_clients.erase(it);
        }
    }
    if (removed == nullptr) {
        return;
    }
    // The refusals just queued go out while the server is still known.
    m_pVtCallManager->FlushQueue();
    m_pVtCallManager->UnRegister(removed->pSipClient);
    {
        kbl::DMutexGuard lock(m_stateMutex);
        // The state is keyed by address, and a later client could be allocated at the same one.
        // Erasing it before the delete keeps that client from inheriting an old state.
        m_callStates.erase(removed);
    }
    delete removed;
}

// Copies the entry under the lock, so that the caller can go on working with the data even if
// another thread unregisters the client.
bool SipTalkCore::FindClient(const void* talkClient, SipTalkClient& copy) {
    if (talkClient == nullptr) {
        return false;
    }
    kbl::DMutexGuard lock(m_clientMutex);
    auto it = std::find(m_clients.begin(), m_clients.end(), talkClient);
    if (it == m_clients.end()) {
        return false;
    }
    copy = **it;
    return true;
}

bool SipTalkCore::GetSipClient(const void* talkClient, void** sipClient, std::string& serverIp) {
    if (talkClient == nullptr) {
        return false;
    }
    if (sipClient == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "NULL == ppSipClient");
        return false;
    }
    SipTalkClient copy;
    if (!FindClient(talkClient, copy)) {
        return false;
    }
    *sipClient = copy.pSipClient;
    serverIp = copy.strServerIp;
    return true;
}

const void* SipTalkCore::GetSipTalkClient(const std::string& serverIp, int port) {
    kbl::DMutexGuard lock(m_clientMutex);
    for (SipTalkClient* client : m_clients) {
        if (client->strServerIp == serverIp && client->nServerPort == port) {
            return client;
        }
    }
    return nullptr;
}

// Free clients have no map entry, while m_VtCallCurrState keeps the last state set for whichever
// client. If A is talking and B then becomes free, GetCurrentVtCallState returns VtCall_Free but
// GetVtCallState(A) still returns VtCall_Talking.
void SipTalkCore::SetState(const void* talkClient, int32_t state) {
    kbl::DMutexGuard lock(m_stateMutex);
    if (state == VtCall_Free) {
        m_callStates.erase(talkClient);
    } else {
        m_callStates[talkClient] = state;
    }
    m_VtCallCurrState = state;
}

int32_t SipTalkCore::GetCurrentVtCallState() {
    kbl::DMutexGuard lock(m_stateMutex);
    return m_VtCallCurrState;
}

// An unknown handle also reads as VtCall_Free, because a missing entry stands for that state.
int32_t SipTalkCore::GetVtCallState(const void* talkClient) {
    kbl::DMutexGuard lock(m_stateMutex);
    auto it = m_callStates.find(talkClient);
    return it == m_callStates.end() ? VtCall_Free : it->second;
}

// Returns 0 on success, -4 for an empty number, -8 for an unknown client or a stopped core, and
// otherwise the result of StartVtCall.
int SipTalkCore::StartTalk(const void* talkClient, const std::string& calleeNum, MediaDataCallBack callback,
                           void* user, const std::string& localIp) {
    if (calleeNum.empty()) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "strCalleeNum is empty");
        return -4;
    }
    const int32_t previous = GetVtCallState(talkClient);
    if (previous != VtCall_Free) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "m_VtCallCurrState %d != VtCall_Free", previous);
    }
    SetState(talkClient, VtCall_Calling);
    SipTalkClient client;
    if (!FindClient(talkClient, client) || m_pVtCallManager == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "can't GetSipClient!");
        SetState(talkClient, VtCall_Free);
        return -8;
    }
    auto core = std::make_shared<CVtCallCore>(m_pVtCallManager, ++m_sSeqGenerator, false, localIp);
    {
        kbl::DMutexGuard lock(m_callMapMutex);
        // Stored before StartVtCall runs, because a ring event can come in meanwhile:
        // NotifyVtCallState cancels a ringing call whose client has no entry here.
        m_callMap[talkClient] = core;
    }
    StartVtCallReq req;
    req.strCalleeNum = calleeNum;
    req.nCallType = 2;
    req.nAudioType = 1;
    req.pSipClient = client.pSipClient;
    core->SetMediaDataCallBack(const_cast<void*>(talkClient), callback, user);
    QUELT_START_VTCALL_RES res{};
    const int ret = core->StartVtCall(req, client.strServerIp, &res);
    if (ret == 0) {
        kbl::DMutexGuard lock(m_callMapMutex);
        auto it = m_callMap.find(talkClient);
        // StopTalk may have run on another thread during StartVtCall. The state becomes talking
        // only if this very call is still in the map and has not been set free; otherwise an ended
        // call would look active.
        if (it != m_callMap.end() && it->second == core && GetVtCallState(talkClient) != VtCall_Free) {
            SetState(talkClient, VtCall_Talking);
        }
        return 0;
    }
    // The state is still calling or ringing here, so StopTalk cancels the call. The steps after it
    // cover the case where the entry was already taken: StopTalk then returns early and leaves the
    // state as it is.
    StopTalk(talkClient, calleeNum);
    SetState(talkClient, VtCall_Free);
    kbl::DMutexGuard lock(m_callMapMutex);
    auto it = m_callMap.find(talkClient);
    // Comparing with core protects a newer call that the same client may have placed in the map
    // since.
    if (it != m_callMap.end() && it->second == core) {
        m_callMap.erase(it);
    }
    return ret;
}

// Answers a waiting invite, chosen by client and caller text. Returns 0 on success, -7 if no
// invite matches, -8 if the client is unknown, and otherwise the result of InviteVtCall.
int SipTalkCore::AcceptTalk(const void* talkClient, MediaDataCallBack callback, void* user,
                            const std::string& callText) {
    const int32_t previous = GetVtCallState(talkClient);
    if (previous != VtCall_Free) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "m_VtCallCurrState %d != VtCall_Free", previous);
    }
    SetState(talkClient, VtCall_Accepting);
    SipTalkClient client;
    if (!FindClient(talkClient, client) || m_pVtCallManager == nullptr) {
        DropPendingInvites(talkClient);
        SetState(talkClient, VtCall_Free);
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "can't find client");
        return -8;
    }
    InviteVtCallReq req;
    {
        kbl::DMutexGuard lock(m_inviteMutex);
        // New invites are added at the end, so with two from the same caller the older one is
        // taken first.
        auto it =
            std::find_if(m_pendingInvites.begin(), m_pendingInvites.end(), [&](const InviteVtCallNotify& n) {
                return n.pTalkClient == talkClient && TextOf(n.stNotify.szPeerUser) == callText;
            });
        if (it == m_pendingInvites.end()) {
            SetState(talkClient, VtCall_Free);
            return -7;
        }
        const QUELT_VTCALL_INVITE_NOTIFY& n = it->stNotify;
        req.strCallText = callText;
        req.nCallType = n.nCallType;
        req.nAudioType = n.nAudioType;
        req.nAudioBits = n.nAudioBits;
        req.nSampleRate = n.nSampleRate;
        req.strMediaIp = TextOf(n.szMediaIp);
        req.nAudioPort = n.nAudioPort;
        req.nVideoPort = n.nVideoPort;
        req.nCid = n.nCid;
        req.nDid = n.nDid;
        req.nTid = n.nTid;
        req.pSipClient = it->pSipClient;
        // n refers into this list element, so the erase has to come after the last field is
        // copied. The invite is now used up: if InviteVtCall fails, another attempt returns -7
        // unless a second invite waits.
        m_pendingInvites.erase(it);
    }
    auto core = std::make_shared<CVtCallCore>(m_pVtCallManager, ++m_sSeqGenerator, false, std::string());
    core->SetMediaDataCallBack(const_cast<void*>(talkClient), callback, user);
    const int ret = core->InviteVtCall(req, client.strServerIp);
    if (ret != 0) {
        SetState(talkClient, VtCall_Free);
        return ret;
    }
    kbl::DMutexGuard lock(m_callMapMutex);
    // Entered only after InviteVtCall succeeded. The state stays VtCall_Accepting, which StopTalk
    // treats like an established call.
    m_callMap[talkClient] = core;
    return 0;
}

// Refuses one waiting invite and leaves the client's call and state alone. Returns -4 for empty
// text or a stopped core, -8 for an unknown client, -7 if no invite matches, and otherwise the
// result of RejectVtCall.
int SipTalkCore::RejectTalk(const void* talkClient, RejectReason reason, const std::string& callText) {
    if (m_pVtCallManager == nullptr || callText.empty()) {
        return -4;
    }
    SipTalkClient client;
    if (!FindClient(talkClient, client)) {
        DropPendingInvites(talkClient);
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "can't find client");
        return -8;
    }
    RejectVtCallReq req;
    {
        kbl::DMutexGuard lock(m_inviteMutex);
        auto it =
            std::find_if(m_pendingInvites.begin(), m_pendingInvites.end(), [&](const InviteVtCallNotify& n) {
                return n.pTalkClient == talkClient && TextOf(n.stNotify.szPeerUser) == callText;
            });
        if (it == m_pendingInvites.end()) {
            return -7;
        }
        req.strCallText = callText;
        req.nCid = it->stNotify.nCid;
        req.nDid = it->stNotify.nDid;
        req.nTid = it->stNotify.nTid;
        req.nReason = reason;
        req.pSipClient = it->pSipClient;
        m_pendingInvites.erase(it);
    }
    return m_pVtCallManager->RejectVtCall(req);
}

// Finds and removes in one locked step, so if two threads stop the same call only one of them gets
// the core and ends it.
std::shared_ptr<CVtCallCore> SipTalkCore::TakeCall(const void* talkClient) {
    kbl::DMutexGuard lock(m_callMapMutex);
    auto it = m_callMap.find(talkClient);
    if (it == m_callMap.end()) {
        return nullptr;
    }
    std::shared_ptr<CVtCallCore> core = it->second;
    m_callMap.erase(it);
    return core;
}

// Does nothing without a call in the map, and then leaves the state untouched as well.
void SipTalkCore::StopTalk(const void* talkClient, const std::string& /*callText*/) {
    std::shared_ptr<CVtCallCore> core = TakeCall(talkClient);
    if (!core) {
        return;
    }
    // The state of this client's own call decides, never another client's.
    const int32_t state = GetVtCallState(talkClient);
    // Unhooked before the call is ended, so that the teardown runs without the user's media
    // callback.
    core->SetMediaDataCallBack(nullptr, nullptr, nullptr);
    // An accepted or running call is closed, while one the callee has not answered yet is
    // cancelled. In another state the core is just let go.
    if (state == VtCall_Accepting || state == VtCall_Talking) {
        core->Close();
    } else if (state == VtCall_Calling || state == VtCall_CalleeRinging) {
        core->CancelVtCall();
    }
    SetState(talkClient, VtCall_Free);
}

void SipTalkCore::SendTalk(const void* talkClient, char* data, int len) {
    if (talkClient == nullptr) {
        return;
    }
    // Held during the send, so a StopTalk on another thread cannot take the call out until
    // SendAudioData has returned.
    kbl::DMutexGuard lock(m_callMapMutex);
    auto it = m_callMap.find(talkClient);
    if (it != m_callMap.end()) {
        it->second->SendAudioData(data, len);
    }
}

void SipTalkCore::RefusePendingInvites(const void* talkClient) {
    std::vector<InviteVtCallNotify> refused;
    {
        // The invites are moved out under the lock and refused after it is released, so
        // m_inviteMutex is not held while the call manager works.
        kbl::DMutexGuard lock(m_inviteMutex);
        for (auto it = m_pendingInvites.begin(); it != m_pendingInvites.end();) {
            if (it->pTalkClient == talkClient) {
                refused.push_back(*it);
                it = m_pendingInvites.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const InviteVtCallNotify& n : refused) {
        RejectVtCallReq req;
        req.strCallText = TextOf(n.stNotify.szPeerUser);
        req.nCid = n.stNotify.nCid;
        req.nDid = n.stNotify.nDid;
        req.nTid = n.stNotify.nTid;
        req.nReason = RejectReason_Timeout;
        req.pSipClient = n.pSipClient;
        m_pVtCallManager->RejectVtCall(req);
    }
}

// Only forgets the invites and sends no refusal; used where the client is unknown.
void SipTalkCore::DropPendingInvites(const void* talkClient) {
    kbl::DMutexGuard lock(m_inviteMutex);
    m_pendingInvites.remove_if([&](const InviteVtCallNotify& n) { return n.pTalkClient == talkClient; });
}

void SipTalkCore::setVICallCallBack(const VICallCallBack& callback, void* user) {
    kbl::DMutexGuard lock(m_callbackMutex);
    m_callback = callback;
    m_pCallbackUser = user;
}

// Entry point for call events. It maps the stack's client to the handle, updates the call state or
// the pending invites, and then calls the user callback.
void SipTalkCore::NotifyVtCallState(const VtCallNotifyParam& param) {
    const void* talkClient = nullptr;
    {
        kbl::DMutexGuard lock(m_clientMutex);
        for (SipTalkClient* client : m_clients) {
            if (client->pSipClient == param.pSipClient) {
                talkClient = client;
                break;
            }
        }
        const bool ringing = param.nCode == QUELT_VTCALL_EVENT_RING && param.pData != nullptr;
        bool hasCall = false;
        if (ringing && talkClient != nullptr) {
            // Check and state change share this lock. Otherwise StopTalk could end the call in
            // between, and the client would be left marked as ringing without a call.
            kbl::DMutexGuard callLock(m_callMapMutex);
            hasCall = m_callMap.count(talkClient) != 0;
            if (hasCall) {
                SetState(talkClient, VtCall_CalleeRinging);
            }
        }
        // Also true when the client itself is unknown, since hasCall then stays false. The
        // callback does not hear of such a ring.
        if (ringing && !hasCall && m_pVtCallManager != nullptr) {
            // Nobody waits for this call any more: end it at the callee.
            const auto* ring = static_cast<const QUELT_VTCALL_RING_NOTIFY*>(param.pData);
            CancelVtCallReq req;
            req.strText = TextOf(ring->szLocalUser);
            req.nCid = ring->nCid;
            req.nDid = ring->nDid;
            req.nTid = ring->nTid;
            req.bFlag = true;
            m_pVtCallManager->CancelVtCall(req);
            return;
        }
        if (talkClient == nullptr) {
            return;
        }
    }
    if (param.nCode == QUELT_VTCALL_EVENT_INVITE && param.pData != nullptr) {
        InviteVtCallNotify pending{};
        // Copied by value because the entry stays in the list after this event has been handled.
        std::memcpy(&pending.stNotify, param.pData, sizeof(pending.stNotify));
        pending.pSipClient = param.pSipClient;
        pending.pTalkClient = talkClient;
        kbl::DMutexGuard lock(m_inviteMutex);
        m_pendingInvites.push_back(pending);
    } else if (param.nCode == QUELT_VTCALL_EVENT_CANCEL && param.pData != nullptr) {
        const auto* cancel = static_cast<const QUELT_VTCALL_CANCEL_NOTIFY*>(param.pData);
        kbl::DMutexGuard lock(m_inviteMutex);
        auto it = std::find_if(m_pendingInvites.begin(), m_pendingInvites.end(),
                               [&](const InviteVtCallNotify& n) { return n.stNotify == *cancel; });
        // No match means the invite was already accepted, refused or dropped; the cancel event
        // still goes on to the callback.
        if (it != m_pendingInvites.end()) {
            m_pendingInvites.erase(it);
        }
    }
    // The invite is queued before the callback runs, so AcceptTalk or RejectTalk called from
    // inside it finds the entry. The lock is held during the callback, so setVICallCallBack on
    // another thread waits until it returns.
    kbl::DMutexGuard lock(m_callbackMutex);
    if (m_callback != nullptr) {
        VtCallNotifyParam copy = param;
        copy.pTalkClient = const_cast<void*>(talkClient);
        m_callback(copy, m_pCallbackUser);
    }
}

// Server events are deliberately left without effect; only call events reach the user callback.
void SipTalkCore::NotifyVtCallServer(const tagServerCallBackNotifyParam& /*param*/) {}

}  // namespace Quelt
