/*
 * Keeps the client's registrations with one or more SIP servers and drives its calls, by turning
 * the work into queued messages. Registrations, the heartbeat timer and the stack's callback push
 * messages; request handlers send through the stack, while the notice handler updates the clients,
 * informs the observers and completes waiting starts through the listener. m_clientMutex guards
 * m_clients and m_waitingMutex guards m_waiting; where both are held, m_waitingMutex is taken
 * first. Start must succeed before Register, and Stop deletes every client, which ends the handles
 * given out.
 */
#include "Session/SipClient.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "Utils/NetUtils.h"
#include "Utils/TalkgateLog.h"
#include "Utils/TextUtils.h"
#include "kbl/DTime.h"

namespace Quelt {

namespace {

constexpr const char* kSource = "Session/SipClient";
// Added to the SIP status of a refused call, so a 486 is reported as 1008500 + 486 = 1008986.
constexpr int kRefusedBase = 1008500;
// Handlers are registered by message type, so this value must differ from the VTCALL_MSGTYPE ones.
constexpr int kBarrierMsgType = 4;
constexpr int kStartAttempts = 5;

// Gives a port from 4000 to 63999: the remainder lies between 0 and 59999, so a draw of 60001
// yields 4001. The generator is shared by all managers of the process and does no locking itself,
// hence the static mutex.
int DrawSipPort() {
    static std::mutex mutex;
    static std::mt19937 gen{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    return 4000 + static_cast<int>(gen() % 60000u);
}

// Handled once every message queued before it has been handled.
class CBarrierMsg : public kbl::DMessage {
public:
    CBarrierMsg() : kbl::DMessage(kBarrierMsgType) {}
    void Done() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bDone = true;
        m_cond.notify_all();
    }
    bool Wait(int boundMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers spurious wake-ups and a Done that came before the wait. False means
        // boundMs passed first.
        return m_cond.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return m_bDone; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bDone = false;
};

}  // namespace

// Takes over stack, which may be null; Start then creates one. The handlers are registered here,
// before Start runs the queue, so that no message meets a type without a handler. The port drawn
// here stays in use until a start on it fails.
CSipClientManager::CSipClientManager(kbl::DTimerMgr* timerMgr, ISipClientManagerListener* listener,
                                     ISipClientStack* stack)
    : m_pListener(listener), m_pStack(stack), m_nSipPort(DrawSipPort()) {
    RegisterMsgHandler(VTCALL_MSGTYPE_REQUEST, &CSipClientManager::OnHandlRequestMsg);
    RegisterMsgHandler(VTCALL_MSGTYPE_RESPONSE, &CSipClientManager::OnHandlResponseMsg);
    RegisterMsgHandler(VTCALL_MSGTYPE_NOTIFY, &CSipClientManager::OnHandlNotifyMsg);
    RegisterMsgHandler(kBarrierMsgType, &CSipClientManager::OnHandlBarrierMsg);
    m_timerDelegate = new CTimerDelegate(this, timerMgr);
}

// Stop destroys the heartbeat timer through m_timerDelegate, so it has to run before Detach.
CSipClientManager::~CSipClientManager() {
    Stop();
    m_timerDelegate->Detach();
    kbl::DMessageQueue::Stop();
}

// Null clears the number, and Register refuses to work with an empty one; a null user id or
// password leaves the old value in place instead. A change reaches the stack only when StartStack
// builds its next configuration.
void CSipClientManager::SetCallNum(const char* callNum) {
    kbl::DMutexGuard lock(m_startMutex);
    m_strCallNum = callNum != nullptr ? callNum : "";
}

void CSipClientManager::SetUserID(const char* userId) {
    if (userId == nullptr) return;
    kbl::DMutexGuard lock(m_startMutex);
    m_strUserId = userId;
}

void CSipClientManager::SetPassword(const char* password) {
    if (password == nullptr) return;
    kbl::DMutexGuard lock(m_startMutex);
    m_strPassword = password;
}

void CSipClientManager::SetLocalPort(int port) {
    kbl::DMutexGuard lock(m_clientMutex);
    m_nLocalPort = port;
}

// A null or empty ip selects the address CNetUtils finds for this machine. It is looked up once,
// here, so a later change of address needs another call.
void CSipClientManager::SetLocalIP(const char* ip) {
    kbl::DMutexGuard lock(m_startMutex);
    if (ip != nullptr && ip[0] != '\0') {
        CopyText(m_szLocalIp, ip);
        return;
    }
    QUELT_IP local{};
    CNetUtils::GetLocalIP(local);
    CopyText(m_szLocalIp, local.szIp);
}

std::string CSipClientManager::GetLocalIP() {
    kbl::DMutexGuard lock(m_startMutex);
    return TextOf(m_szLocalIp);
}

bool CSipClientManager::IsStarted() {
    kbl::DMutexGuard lock(m_startMutex);
    return m_bStarted;
}

// Runs with m_startMutex held by Start. The configuration is rebuilt for each attempt because it
// carries the port. A new port is drawn even after the last failure, so a later Start begins with
// a fresh draw; after a success the port is kept for the next start.
int CSipClientManager::StartStack() {
    // A SIP port that cannot be bound fails the start; another random port is
    // tried before giving up.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        SipClientConfig config =
            BuildSipClientConfig(m_strCallNum, m_strUserId, m_strPassword, TextOf(m_szLocalIp), m_nSipPort);
        // Lets the stack ask whether an address belongs to a client in the list. The call takes
        // m_clientMutex, and the lambda holds this, so the manager must outlive the stack's use of
        // it.
        config.isRegisteredServer = [this](const std::string& ip) { return IsRegisteredServer(ip); };
        if (m_pStack->Start(config, &CSipClientManager::SipStackCallBack, this) == 0) {
            return 0;
        }
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "SipStack start on port %d failed.", m_nSipPort);
        m_pStack->Stop();
        m_nSipPort = DrawSipPort();
    }
    return -1;
}

// Returns 0 at once when the stack already runs. The failure paths call Stop, which locks
// m_startMutex again on the same thread, so that mutex has to be re-entrant.
int CSipClientManager::Start() {
    kbl::DMutexGuard lock(m_startMutex);
    if (m_bStackStarted) {
        return 0;
    }
    if (!IsRunning()) {
        // The queue runs before the stack, whose callback pushes into it as soon as the stack is
        // up.
        kbl::DMessageQueue::Start();
    }
    if (!m_pStack) {
        m_pStack.reset(CreateSipClientStack());
    }
    if (!m_pStack) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "Create component SipStack failed.");
        Stop();
        return -1;
    }
    if (StartStack() != 0) {
        Stop();
        return -1;
    }
    // Set only after success: the request handlers fetch no stack handler before this is true, and
    // Stop leaves alone a stack whose failed attempts StartStack has already stopped.
    m_bStackStarted = true;
    if (m_nHeartbeatTimer == kNoTimer) {
        m_nHeartbeatTimer = m_timerDelegate->CreateTimer(kHeartbeatMs);
    }
    m_bStarted = true;
    return 0;
}

// The order matters. The timer goes first, so that no further refresh is queued; the queue is
// drained while clients and stack can still serve its messages; registrations are removed before
// the stack stops. It also cleans up after a failed Start and may be called again when nothing
// runs.
int CSipClientManager::Stop() {
    kbl::DMutexGuard lock(m_startMutex);
    if (m_nHeartbeatTimer != kNoTimer) {
        m_timerDelegate->DestroyTimer(m_nHeartbeatTimer);
        m_nHeartbeatTimer = kNoTimer;
    }
    // Answers queued for the clients (refusals of open invitations) go out first.
    FlushQueue();
    if (IsRunning()) {
        kbl::DMessageQueue::Stop();
    }
    std::vector<SipClient*> clients;
    {
        // The list is emptied under the lock and worked through outside it, so the stack is not
        // called while m_clientMutex is held, which its question to IsRegisteredServer would need.
        kbl::DMutexGuard clientLock(m_clientMutex);
        clients.swap(m_clients);
    }
    IClientRegisterHandler* reg = m_pStack && m_bStackStarted ? m_pStack->RegisterHandler() : nullptr;
    for (SipClient* client : clients) {
        // A client with -1 has no registration id recorded, so the stack has nothing to remove for
        // it.
        if (reg != nullptr && client->nRid != -1) {
            reg->RemoveRegister(client->nRid);
        }
        delete client;
    }
    if (m_pStack && m_bStackStarted) {
        m_pStack->Stop();
    }
    m_bStackStarted = false;
    {
        // Starts that still wait are dropped here without an OnSipResponse.
        kbl::DMutexGuard waitLock(m_waitingMutex);
        m_waiting.clear();
    }
    m_bStarted = false;
    return 0;
}

// True means that the REGISTER was queued, not that the server accepted it; that is told later by
// QUELT_VTCALL_EVENT_REGISTER. The handle given out is the address of the SipClient and is valid
// until UnRegister or Stop.
bool CSipClientManager::Register(const sip_server_info& server, void** sipClient) {
    if (sipClient == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "NULL == ppClient");
        return false;
    }
    {
        kbl::DMutexGuard lock(m_startMutex);
        if (m_strCallNum.empty()) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "m_strCallNum empty");
            return false;
        }
        if (!m_bStarted) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "sip manager not started");
            return false;
        }
    }
    const std::string ip = TextOf(server.ip);
    SipClient* client = nullptr;
    {
        kbl::DMutexGuard lock(m_clientMutex);
        for (SipClient* existing : m_clients) {
            if (existing->strServerIp == ip && existing->nServerPort == server.port) {
                *sipClient = nullptr;
                // A client for this address and port exists already. That counts as success but
                // yields a null handle, so the caller has to keep the earlier one. The same
                // address with another port makes a second client.
                return true;
            }
        }
        client = new SipClient();
        client->strServerIp = ip;
        client->nServerPort = server.port;
        // The client is in the list before its message is queued, because HandleRegister removes a
        // registration whose address and port match no client.
        m_clients.push_back(client);
    }
    *sipClient = client;
    kbl::DRef<CBaseMsg> msg(new CRegisterMsg(ip, server.port, -1));
    int ret = SendMsg(msg.get());
    // The client has no registration id yet, so UnRegister merely takes it out of the list and
    // deletes it.
    if (ret != 0) {
        UnRegister(client);
        *sipClient = nullptr;
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "push register msg failed! ret is %d", ret);
        return false;
    }
    return true;
}

// The handle is only compared with list entries until it is found, so a null, unknown or already
// removed one is not dereferenced and counts as done. The same holds once the manager is stopped,
// as Stop has deleted the clients.
bool CSipClientManager::UnRegister(void* sipClient) {
    if (sipClient == nullptr || !IsStarted()) {
        return true;
    }
    SipClient* client = nullptr;
    {
        kbl::DMutexGuard lock(m_clientMutex);
        auto it = std::find(m_clients.begin(), m_clients.end(), static_cast<SipClient*>(sipClient));
        if (it == m_clients.end()) {
            return true;
        }
        client = *it;
        m_clients.erase(it);
    }
    // Read before the delete. With -1 no id has been stored yet; if a REGISTER for this client is
    // still queued or being sent, HandleRegister will find no client and remove the registration
    // itself.
    const int rid = client->nRid;
    delete client;
    if (rid == -1) {
        return true;
    }
    IClientRegisterHandler* reg = m_pStack ? m_pStack->RegisterHandler() : nullptr;
    int ret = reg != nullptr ? reg->RemoveRegister(rid) : -1;
    if (ret != 0) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "removeRegister %d failed, error code is %d", rid, ret);
        return false;
    }
    return true;
}

int CSipClientManager::SendMsg(CBaseMsg* msg) { return PushMsg(msg); }

// Waits up to boundMs until the messages queued so far have been handled. It returns at once when
// the queue does not run or refuses the barrier, and the caller is not told whether the wait timed
// out.
void CSipClientManager::FlushQueue(int boundMs) {
    if (!IsRunning()) {
        return;
    }
    kbl::DRef<CBarrierMsg> barrier(new CBarrierMsg());
    if (PushMsg(barrier.get()) != 0) {
        return;
    }
    barrier->Wait(boundMs);
}

void CSipClientManager::OnHandlBarrierMsg(kbl::DMessage* msg) {
    if (auto* barrier = dynamic_cast<CBarrierMsg*>(msg)) {
        barrier->Done();
    }
}

// The list keeps a reference to msg until PopWaitingMsg or Stop takes it out. A second message
// with the same sequence replaces the first.
int CSipClientManager::PushMsgForWaiting(int sequence, CBaseMsg* msg) {
    kbl::DMutexGuard lock(m_waitingMutex);
    m_waiting[sequence] = msg;
    return 0;
}

// The INVITE's call id goes into its message while the message still waits:
// the caller reads it there once the wait ends (a time-out takes the message
// out of the list under the same lock). An answer that came first took the
// message out and wrote the id itself.
void CSipClientManager::SetWaitingCid(CStartVtCallMsg* start, int cid) {
    kbl::DMutexGuard lock(m_waitingMutex);
    if (m_waiting.count(start->GetSequence()) != 0) start->nCid = cid;
}

// Whoever takes the entry out first completes the message: when an answer and a time-out race for
// one sequence, the later one gets -1 and has nothing to report.
int CSipClientManager::PopWaitingMsg(int sequence, kbl::DRef<CBaseMsg>& msg) {
    kbl::DMutexGuard lock(m_waitingMutex);
    auto it = m_waiting.find(sequence);
    if (it == m_waiting.end()) {
        return -1;
    }
    // Copied before the erase, which gives up the list's own reference.
    msg = it->second;
    m_waiting.erase(it);
    return 0;
}

// Compares the address alone, so the port does not matter, and a server that is offline at the
// moment still counts as registered.
bool CSipClientManager::IsRegisteredServer(const std::string& ip) {
    kbl::DMutexGuard lock(m_clientMutex);
    for (SipClient* client : m_clients) {
        if (client->strServerIp == ip) {
            return true;
        }
    }
    return false;
}

// Register admits one client per address and port, so the first match is the only one. An unknown
// pair counts as offline.
bool CSipClientManager::IsOnline(const std::string& serverIp, int port) {
    kbl::DMutexGuard lock(m_clientMutex);
    for (SipClient* client : m_clients) {
        if (client->strServerIp == serverIp && client->nServerPort == port) {
            return client->bOnline;
        }
    }
    return false;
}

void CSipClientManager::OnTimerOut(unsigned int timerId) {
    if (timerId != m_nHeartbeatTimer) {
        return;
    }
    // Online clients are refreshed; clients that are offline (refused, or
    // their server went silent) are tried again at the same interval.
    kbl::DMutexGuard lock(m_clientMutex);
    for (SipClient* client : m_clients) {
        // The id goes along so that a refresh continues the existing registration; it is -1 for a
        // client that has none yet. The message is only queued here, and HandleRegister does the
        // sending.
        kbl::DRef<CBaseMsg> msg(new CRegisterMsg(client->strServerIp, client->nServerPort, client->nRid));
        SendMsg(msg.get());
    }
}

// Called by HandleRegister, so the heartbeat's messages act as its clock. nLastAnswerMs moves only
// on a 200, and an answer exactly kSilenceMs old still counts as recent.
void CSipClientManager::CheckKeepAlive() {
    const int64_t now = kbl::DTime::Now();
    kbl::DMutexGuard lock(m_clientMutex);
    for (SipClient* client : m_clients) {
        if (now - client->nLastAnswerMs <= kSilenceMs) {
            continue;
        }
        const bool wasOnline = client->bOnline;
        client->bOnline = false;
        // Only the change from online to offline raises an event, so a server that stays silent is
        // not reported again at every heartbeat.
        if (wasOnline) {
            TALKGATE_LOG(TG_LOG_INFO, kSource, "SCS disconnected!");
            QUELT_VTCALL_REGISTER_NOTIFY notify{};
            notify.nOnline = 0;
            OnEventCallBack(client, QUELT_VTCALL_EVENT_REGISTER, &notify, sizeof(notify));
        }
    }
}

// The stack's way into the manager, which StartStack passed as user. The record is wrapped and
// queued, and the work is left to ParseNetData, so observers and listener do not run inside the
// stack's call.
void CSipClientManager::SipStackCallBack(void* record, int len, void* user) {
    if (record == nullptr || len <= 0 || user == nullptr) {
        return;
    }
    auto* self = static_cast<CSipClientManager*>(user);
    kbl::DRef<CBaseMsg> msg(new CNetSipPduNotifyMsg(record, static_cast<size_t>(len)));
    self->SendMsg(msg.get());
}

// ---- request messages ----

void CSipClientManager::OnHandlRequestMsg(kbl::DMessage* msg) {
    if (msg == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "pMsg == NULL");
        return;
    }
    auto* base = dynamic_cast<CBaseMsg*>(msg);
    if (base == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "covert to BaseMsg failed!");
        return;
    }
    switch (base->GetKind()) {
        case VTCALL_MSG_REGISTER:
            HandleRegister(base);
            break;
        case VTCALL_MSG_START_VTCALL:
            HandleStartVtCall(base);
            break;
        case VTCALL_MSG_STOP_VTCALL:
            HandleStopVtCall(base);
            break;
        case VTCALL_MSG_INVITE_VTCALL:
            HandleInviteVtCall(base);
            break;
        case VTCALL_MSG_RING:
            HandleRingCall(base);
            break;
        case VTCALL_MSG_GENERAL_JSON:
            HandleGeneralJson(base);
            break;
        case VTCALL_MSG_BYE_VTCALL:
            HandleByeVtCall(base);
            break;
        case VTCALL_MSG_REJECT_VTCALL:
            HandleRejectVtCall(base);
            break;
        case VTCALL_MSG_CANCEL_VTCALL:
            HandleCancelVtCall(base);
            break;
        default:
            break;
    }
}

void CSipClientManager::OnHandlResponseMsg(kbl::DMessage* /*msg*/) {}

void CSipClientManager::HandleRegister(CBaseMsg* msg) {
    // Comes before the handler is checked, so a silent server is noticed even when no REGISTER can
    // be sent.
    CheckKeepAlive();
    IClientRegisterHandler* reg = m_pStack && m_bStackStarted ? m_pStack->RegisterHandler() : nullptr;
    if (reg == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "m_pSipRegisterHandle is null");
        return;
    }
    auto* regMsg = dynamic_cast<CRegisterMsg*>(msg);
    if (regMsg == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "registerMsg is null");
        return;
    }
    int ret = reg->SendRegisterReq(regMsg, kRegisterExpires);
    if (ret != 0) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "SendRegisterReq failed!, ret is %d", ret);
        return;
    }
    kbl::DMutexGuard lock(m_clientMutex);
    for (SipClient* client : m_clients) {
        if (client->strServerIp == regMsg->strServerIp && client->nServerPort == regMsg->nServerPort) {
            // SendRegisterReq has written the id into the message. OnRegisterResponse finds the
            // client by it, and UnRegister and Stop need it to remove the registration.
            client->nRid = regMsg->nRid;
            return;
        }
    }
    // No client has this address any more: it was unregistered while the message was queued or
    // being sent. UnRegister saw no id then, so the new registration is removed here.
    reg->RemoveRegister(regMsg->nRid);
    regMsg->nRid = -1;
}

void CSipClientManager::FinishRefused(CBaseMsg* msg, int result) {
    // A start refused here is reported at once instead of leaving its caller
    // to wait for a time-out.
    msg->SetResult(result);
    if (m_pListener != nullptr) {
        m_pListener->OnSipResponse(msg);
    }
}

// Sends the INVITE and reports through the listener: -1 without a call handler, -8 when the client
// is gone or not in service, the stack's own error when the send fails. Otherwise the start waits,
// and ParseNetData completes it when the answer comes.
int CSipClientManager::HandleStartVtCall(CBaseMsg* msg) {
    IClientCallHandler* call = m_pStack && m_bStackStarted ? m_pStack->CallHandler() : nullptr;
    if (call == nullptr) {
        FinishRefused(msg, -1);
        return -1;
    }
    auto* start = dynamic_cast<CStartVtCallMsg*>(msg);
    if (start == nullptr) {
        return -4;
    }
    std::string ip;
    int port = 0;
    {
        kbl::DMutexGuard lock(m_clientMutex);
        SipClient* client = FindByHandle(start->pSipClient);
        if (!InService(client)) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource,
                         client == nullptr ? "HandleStartCall failed, Scs %s@%s is unregister!"
                                           : "HandleStartCall failed, Scs %s@%s is disconnected!",
                         start->strCalleeNum.c_str(), client != nullptr ? client->strServerIp.c_str() : "");
            FinishRefused(msg, -8);
            return -8;
        }
        // Copied so that the lock can be released before SendInviteReq. The client may be deleted
        // in the meantime, which is why it is looked up again by handle afterwards.
        ip = client->strServerIp;
        port = client->nServerPort;
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "QUELT:Start VtCall, From[%s], To[%s@%s]", m_strCallNum.c_str(),
                 start->strCalleeNum.c_str(), ip.c_str());
    // Waiting before the INVITE leaves: its answer may come before SendInviteReq returns.
    PushMsgForWaiting(start->GetSequence(), start);
    int cid = call->SendInviteReq(start, ip, port);
    // Valid call ids start at 1. The start leaves the waiting list before it is reported, so a
    // late answer cannot complete it a second time. A cid of -3 is reported as -3, but a cid of 0
    // as -1, because a result of 0 stands for an accepted call.
    if (cid < 1) {
        kbl::DRef<CBaseMsg> dropped;
        PopWaitingMsg(start->GetSequence(), dropped);
        FinishRefused(msg, cid < 0 ? cid : -1);
        return cid;
    }
    SetWaitingCid(start, cid);
    kbl::DMutexGuard lock(m_clientMutex);
    if (SipClient* client = FindByHandle(start->pSipClient)) {
        // A client remembers a single call id. A new call overwrites it, and requests that carry
        // the older id no longer find the client.
        client->nCid = cid;
    }
    return cid;
}

int CSipClientManager::HandleStopVtCall(CBaseMsg* msg) {
    IClientCallHandler* call = m_pStack && m_bStackStarted ? m_pStack->CallHandler() : nullptr;
    if (call == nullptr) return -1;
    auto* stop = dynamic_cast<CStopVtCallMsg*>(msg);
    if (stop == nullptr) return -4;
    {
        kbl::DMutexGuard lock(m_clientMutex);
        // Call id and dialog id must both match, so a stop for a call the client has since
        // replaced gets -8.
        if (!InService(FindByIds(stop->nCid, stop->nDid, true))) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "HandleStopCall failed, SCSClientMdl is not logined !");
            return -8;
        }
    }
    TALKGATE_LOG(TG_LOG_INFO, kSource, "QUELT:Stop VtCall, From[%s], To[%s]", m_strCallNum.c_str(),
                 stop->strCallee.c_str());
    return call->SendInCallReq(stop);
}

// Sends the answer to an incoming call. OnInviteNotify leaves the client's ids as they are, so
// this is where an incoming call is first tied to its client.
int CSipClientManager::HandleInviteVtCall(CBaseMsg* msg) {
    IClientCallHandler* call = m_pStack && m_bStackStarted ? m_pStack->CallHandler() : nullptr;
    if (call == nullptr) return -1;
    auto* answer = dynamic_cast<CInviteVtCallMsg*>(msg);
    if (answer == nullptr) return -4;
    {
        kbl::DMutexGuard lock(m_clientMutex);
        SipClient* client = FindByHandle(answer->pSipClient);
        if (!InService(client)) {
            TALKGATE_LOG(TG_LOG_INFO, kSource, "HandleInviteVtCall failed, SCSClientMdl is not logined !");
            return -8;
        }
        // Stored before the response leaves, so that a BYE following it can be matched by
        // OnByeNotify.
        client->nCid = answer->nCid;
        client->nDid = answer->nDid;
        client->nTid = answer->nTid;
    }
    call->SendResponse(answer);
    return 0;
}

int CSipClientManager::HandleRingCall(CBaseMsg* msg) {
    IClientCallHandler* call = m_pStack && m_bStackStarted ? m_pStack->CallHandler() : nullptr;
    if (call == nullptr) return -1;
    auto* ring = dynamic_cast<CRingCallMsg*>(msg);
    if (ring == nullptr) return -4;
    // The ring carries its server's address and port, set by OnInviteNotify, instead of a handle.
    // If that server went offline while the message was queued, no 180 is sent.
    if (!IsOnline(ring->strServerIp, ring->nServerPort)) {
        TALKGATE_LOG(TG_LOG_INFO, kSource, "HandleRingCall failed, SCSClientMdl is not logined !");
        return -8;
    }
    return call->SendResponse(ring);
}

// Sends a message outside any call, so it needs an online client but leaves the client's call ids
// untouched. The outcome of the send is not passed on: 0 says only that the message reached the
// handler.
int CSipClientManager::HandleGeneralJson(CBaseMsg* msg) {
    IClientOutCallHandler* out = m_pStack && m_bStackStarted ? m_pStack->OutCallHandler() : nullptr;
    if (out == nullptr) return -1;
    auto* json = dynamic_cast<CGeneralJsonMsg*>(msg);
    if (json == nullptr) return -4;
    std::string ip;
    int port = 0;
    {
        kbl::DMutexGuard lock(m_clientMutex);
        SipClient* client = FindByHandle(json->pSipClient);
        if (client == nullptr) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "HandleStartCall failed, Scs %s@%s is unregister!",
                         m_strCallNum.c_str(), "");
            return -8;
        }
        if (!client->bOnline) {
            TALKGATE_LOG(TG_LOG_INFO, kSource, "SCSClientMdl is not connect, send Json request failed!");
            return -8;
        }
        ip = client->strServerIp;
        port = client->nServerPort;
    }
    out->SendSipOutcallMsg(json, ip, port);
    return 0;
}

// Checks the client as HandleStopVtCall does but ignores the result of the send, so 0 does not
// prove that the BYE went out.
int CSipClientManager::HandleByeVtCall(CBaseMsg* msg) {
    IClientCallHandler* call = m_pStack && m_bStackStarted ? m_pStack->CallHandler() : nullptr;
    if (call == nullptr) return -1;
    auto* bye = dynamic_cast<CByeVtCallMsg*>(msg);
    if (bye == nullptr) return -4;
    {
        kbl::DMutexGuard lock(m_clientMutex);
        if (!InService(FindByIds(bye->nCid, bye->nDid, true))) {
            TALKGATE_LOG(TG_LOG_INFO, kSource, "HandleStopCall failed, SCSClientMdl is not logined !");
            return -8;
        }
    }
    call->SendInCallReq(bye);
    return 0;
}

int CSipClientManager::HandleRejectVtCall(CBaseMsg* msg) {
    IClientCallHandler* call = m_pStack && m_bStackStarted ? m_pStack->CallHandler() : nullptr;
    if (call == nullptr) return -1;
    auto* reject = dynamic_cast<CRejectVtCallMsg*>(msg);
    if (reject == nullptr) return -4;
    {
        kbl::DMutexGuard lock(m_clientMutex);
        // An incoming call that was never answered has left no ids on a client, so its reject has
        // to name the client by handle. Without a handle both ids must match.
        SipClient* client = reject->pSipClient != nullptr ? FindByHandle(reject->pSipClient)
                                                          : FindByIds(reject->nCid, reject->nDid, true);
        if (!InService(client)) {
            TALKGATE_LOG(TG_LOG_INFO, kSource, "HandleRejectVtCall failed, SCSClientMdl is not logined !");
            return -8;
        }
    }
    return call->SendResponse(reject);
}

int CSipClientManager::HandleCancelVtCall(CBaseMsg* msg) {
    IClientCallHandler* call = m_pStack && m_bStackStarted ? m_pStack->CallHandler() : nullptr;
    if (call == nullptr) return -1;
    auto* cancel = dynamic_cast<CCancelVtCallMsg*>(msg);
    if (cancel == nullptr) return -4;
    // bFlag skips the client check. Otherwise the call id alone is compared, because a call
    // cancelled before its first 180 has no dialog id on the client yet.
    if (!cancel->bFlag) {
        kbl::DMutexGuard lock(m_clientMutex);
        if (!InService(FindByIds(cancel->nCid, 0, false))) {
            TALKGATE_LOG(TG_LOG_INFO, kSource, "HandleCancelCall failed, SCSClientMdl is not logined !");
            return -8;
        }
    }
    // SendInCallReq returns 1 for a CANCEL that was sent; every other value, 0 included, becomes
    // -1.
    if (call->SendInCallReq(cancel) != 1) {
        TALKGATE_LOG(TG_LOG_INFO, kSource, "Send cancel request  failed");
        return -1;
    }
    return 0;
}

// ---- notices ----

void CSipClientManager::OnHandlNotifyMsg(kbl::DMessage* msg) {
    auto* notice = dynamic_cast<CNetSipPduNotifyMsg*>(msg);
    if (notice == nullptr || notice->GetKind() != VTCALL_MSG_SIP_NOTIFY) {
        return;
    }
    // An empty notice holds no record, so this is checked before GetRecord is used.
    if (notice->Bytes().empty()) {
        return;
    }
    ParseNetData(notice->GetRecord(), notice->nKind, notice->nIsResponse);
}

// Splits the notices in two. Incoming requests and the ringing notice are events and return 0.
// Answers are matched by sequence to the message that waits for them, with -1 when none does.
int CSipClientManager::ParseNetData(const tagSipNetData& record, int kind, int isResponse) {
    if (isResponse != 1) {
        switch (kind) {
            case SIPNET_KIND_INVITE:
                OnInviteNotify(record);
                break;
            case SIPNET_KIND_RINGING: {
                OnRingMessageNotify(record);
                // The listener gets a separate ring message under the start's own sequence. The
                // start itself stays in the waiting list, since ringing is not the final answer,
                // and receives its ids before the listener is called.
                kbl::DRef<CRingCallMsg> ring(new CRingCallMsg());
                ring->SetSequence(record.nSequence);
                ring->SetResult(0);
                OnStartRingResponse(record.nSequence, record);
                if (m_pListener != nullptr) m_pListener->OnSipResponse(ring.get());
                break;
            }
            case SIPNET_KIND_BYE:
                OnByeNotify(record);
                break;
            case SIPNET_KIND_CANCEL:
                OnCancelNotify(record);
                break;
            default:
                break;
        }
        return 0;
    }
    // REGISTER answers are credited by registration id and have no waiting message, so they must
    // be taken out before the lookup by sequence, which would drop them.
    if (kind == SIPNET_KIND_REGISTER) {
        OnRegisterResponse(record);
        return 0;
    }
    kbl::DRef<CBaseMsg> msg;
    // Nothing waits when the start has timed out or was answered before, and the late answer is
    // dropped. Taking the message out also ensures that one final answer completes it.
    if (PopWaitingMsg(record.nSequence, msg) != 0) {
        return -1;
    }
    if (!record.nResult) {
        if (kind == SIPNET_KIND_BUSY) {
            // A callee that is busy or declines (486, 603) is reported as such
            // before the call's start ends with the refusal.
            OnCallBusyResponse(record, msg.get());
        }
        // A 603 gives 1008500 + 603 = 1009103, which cannot be confused with the 0 of an accepted
        // call or the 302 of a redirected one.
        msg->SetResult(kRefusedBase + record.nStatus);
    } else if (kind == SIPNET_KIND_INVITE) {
        msg->SetResult(OnStartCallResponse(record, msg.get()));
    } else if (kind == SIPNET_KIND_BUSY) {
        OnCallBusyResponse(record, msg.get());
        msg->SetResult(0);
    } else {
        msg->SetResult(0);
    }
    if (m_pListener != nullptr) m_pListener->OnSipResponse(msg.get());
    return 0;
}

void CSipClientManager::OnRegisterResponse(const tagSipNetData& record) {
    kbl::DMutexGuard lock(m_clientMutex);
    SipClient* found = nullptr;
    for (SipClient* client : m_clients) {
        if (client->nRid == record.nRid) {
            found = client;
            break;
        }
    }
    if (found == nullptr) {
        return;
    }
    if (record.nStatus == 200) {
        // Restarts the silence period that CheckKeepAlive measures. A refusal does not, although
        // it also comes from a live server.
        found->nLastAnswerMs = kbl::DTime::Now();
        found->bOnline = true;
    } else {
        found->bOnline = false;
        // nResult set beside a 401 marks the first challenge. The client counts as offline until
        // the retry brings its 200, but no event is raised for that gap. A repeated 401 arrives
        // with nResult 0 and is reported.
        if (record.nStatus == 401 && record.nResult) {
            return;  // the register handler has already sent the digest retry
        }
    }
    QUELT_VTCALL_REGISTER_NOTIFY notify{};
    notify.nOnline = found->bOnline ? 1 : 0;
    // Raised for each 200, refreshes included, so observers must expect to hear of an online
    // client repeatedly.
    OnEventCallBack(found, QUELT_VTCALL_EVENT_REGISTER, &notify, sizeof(notify));
}

// The caller holds m_clientMutex. An exact match of address and port wins over list order: with
// clients for ports 5060 and 5070 of one host, a request from 5070 goes to the second, while one
// from port 40000 goes to whichever comes first. Null means that no client has the address.
SipClient* CSipClientManager::CreditedClient(const tagSipNetData& record) {
    // The transport source when the handler gives it; otherwise the To host,
    // which the intercom servers fill with their own address.
    const bool fromTransport = record.szSrcIp[0] != '\0';
    const std::string source = fromTransport ? TextOf(record.szSrcIp) : TextOf(record.szToHost);
    SipClient* sameHost = nullptr;
    for (SipClient* client : m_clients) {
        if (client->strServerIp != source) {
            continue;
        }
        // Two servers on one host are told apart by the port the request left from.
        if (fromTransport && client->nServerPort == record.nSrcPort) {
            return client;
        }
        if (sameHost == nullptr) {
            sameHost = client;
        }
    }
    return sameHost;
}

void CSipClientManager::OnInviteNotify(const tagSipNetData& record) {
    TALKGATE_LOG(TG_LOG_INFO, kSource, "QUELT:OnInviteNotify");
    SipClient* credited = nullptr;
    std::string serverIp;
    int serverPort = 0;
    {
        kbl::DMutexGuard lock(m_clientMutex);
        // Whether the server is online does not matter yet; HandleRingCall checks that before the
        // 180.
        credited = CreditedClient(record);
        if (credited != nullptr) {
            serverIp = credited->strServerIp;
            serverPort = credited->nServerPort;
            // The two kinds of call use different payload records, which observers tell apart by
            // the event code. Every type other than SIP_CALLTYPE_VTCALL is passed on as a group
            // invitation.
            if (record.nCallType == SIP_CALLTYPE_VTCALL) {
                QUELT_VTCALL_INVITE_NOTIFY n{};
                n.nAudioType = record.nAudioType;
                n.nAudioBits = record.nAudioBits;
                n.nSampleRate = record.nSampleRate;
                CopyText(n.szMediaIp, TextOf(record.szMediaIp));
                n.nAudioPort = record.nAudioPort;
                n.nVideoPort = record.nVideoPort;
                n.nCallType = record.nCallType;
                CopyText(n.szPeerUser, TextOf(record.szPeerUser));
                CopyText(n.szUserAgent, TextOf(record.szUserAgent));
                n.nCid = record.nCid;
                n.nDid = record.nDid;
                n.nTid = record.nTid;
                OnEventCallBack(credited, QUELT_VTCALL_EVENT_INVITE, &n, sizeof(n));
            } else {
                QUELT_VTCALL_GROUP_INVITE_NOTIFY n{};
                n.nAudioType = record.nAudioType;
                n.nAudioBits = record.nAudioBits;
                n.nSampleRate = record.nSampleRate;
                CopyText(n.szMediaIp, TextOf(record.szMediaIp));
                n.nRtpPort = record.nRtpPort;
                n.nCallType = record.nCallType;
                CopyText(n.szCallNum, TextOf(record.szCallNum));
                CopyText(n.szTransmitParty, TextOf(record.szTransmitParty));
                CopyText(n.szReceiveChannel, TextOf(record.szReceiveChannel));
                CopyText(n.szSendChannel, TextOf(record.szSendChannel));
                CopyText(n.szUserAgent, TextOf(record.szUserAgent));
                n.nCid = record.nCid;
                n.nDid = record.nDid;
                n.nTid = record.nTid;
                OnEventCallBack(credited, QUELT_VTCALL_EVENT_GROUP_INVITE, &n, sizeof(n));
            }
        }
    }
    // The lock is released, so the client may be gone by now: credited is only compared with null
    // from here on, and the ring below uses the copied address and port.
    if (credited == nullptr) {
        // Calls reach this PC only through the servers it is registered with.
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "INVITE from [%s] refused: not a registered server",
                     record.szSrcIp[0] != '\0' ? record.szSrcIp : record.szToHost);
        IClientCallHandler* call = m_pStack && m_bStackStarted ? m_pStack->CallHandler() : nullptr;
        if (call != nullptr) {
            // Sent straight to the call handler, because HandleRejectVtCall first demands a client
            // in service and there is none to name here.
            RejectVtCallReq req;
            req.strCallText = TextOf(record.szPeerUser);
            req.nCid = record.nCid;
            req.nDid = record.nDid;
            req.nTid = record.nTid;
            req.nReason = 0;  // 488
            kbl::DRef<CRejectVtCallMsg> reject(new CRejectVtCallMsg(req));
            call->SendResponse(reject.get());
        }
        return;
    }
    kbl::DRef<CRingCallMsg> ring(new CRingCallMsg());
    // This ring belongs to an incoming call and not to a waiting start, so it takes a sequence of
    // its own.
    ring->SetSequence(NewVtCallSequence());
    ring->strCaller = TextOf(record.szPeerUser);
    ring->nCid = record.nCid;
    ring->nDid = record.nDid;
    ring->nTid = record.nTid;
    // The 180 goes out while the server this call came through is online. Its
    // own address is checked, not the To host (group and single calls carry
    // none) nor the local-port setting (which names no particular server).
    ring->strServerIp = serverIp;
    ring->nServerPort = serverPort;
    SendMsg(ring.get());
}

void CSipClientManager::OnRingMessageNotify(const tagSipNetData& record) {
    TALKGATE_LOG(TG_LOG_INFO, kSource, "QUELT:OnRingMessageNotify");
    // Fetched before m_clientMutex is taken. WaitingClient locks m_waitingMutex, and
    // OnStartRingResponse locks m_waitingMutex before m_clientMutex; the opposite order here could
    // deadlock the two.
    void* waiting = WaitingClient(record.nSequence);
    kbl::DMutexGuard lock(m_clientMutex);
    QUELT_VTCALL_RING_NOTIFY n{};
    CopyText(n.szLocalUser, m_strUserId);
    n.nCid = record.nCid;
    n.nDid = record.nDid;
    n.nTid = record.nTid;
    OnEventCallBack(ClientOfCall(record.nCid, waiting), QUELT_VTCALL_EVENT_RING, &n, sizeof(n));
}

// Records the ids of a ringing call in the waiting start and in its client. m_waitingMutex is held
// throughout, so a time-out cannot take the start out halfway.
void CSipClientManager::OnStartRingResponse(int sequence, const tagSipNetData& record) {
    kbl::DMutexGuard lock(m_waitingMutex);
    auto it = m_waiting.find(sequence);
    if (it == m_waiting.end()) {
        return;
    }
    auto* start = dynamic_cast<CStartVtCallMsg*>(it->second.get());
    if (start != nullptr) {
        start->nCid = record.nCid;
        start->nDid = record.nDid;
        start->nTid = record.nTid;
    }
    kbl::DMutexGuard clientLock(m_clientMutex);
    // The client may not carry the call id yet when the ring arrives, so the handle in the start
    // serves as the second way to it. Without this dialog id a later stop or BYE would not match
    // the client.
    if (SipClient* client = ClientOfCall(record.nCid, start != nullptr ? start->pSipClient : nullptr)) {
        client->nDid = record.nDid;
        client->nTid = record.nTid;
    }
}

void CSipClientManager::OnByeNotify(const tagSipNetData& record) {
    kbl::DMutexGuard lock(m_clientMutex);
    QUELT_VTCALL_BYE_NOTIFY n{};
    CopyText(n.szByeFrom, TextOf(record.szTransmitParty));
    CopyText(n.szByeTo, TextOf(record.szCallNum));
    n.nTid = record.nTid;
    // Both ids must match. If no client does, the event still goes out, with a null pSipClient.
    OnEventCallBack(FindByIds(record.nCid, record.nDid, true), QUELT_VTCALL_EVENT_BYE, &n, sizeof(n));
}

void CSipClientManager::OnCancelNotify(const tagSipNetData& record) {
    TALKGATE_LOG(TG_LOG_INFO, kSource, "QUELT:OnCancelNotify, call id[%d], dlgId[%d]", record.nCid,
                 record.nDid);
    kbl::DMutexGuard lock(m_clientMutex);
    // Found by where the request came from and not by its ids, since an incoming call leaves ids
    // on a client only once HandleInviteVtCall answers it.
    SipClient* credited = CreditedClient(record);
    if (credited == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "CANCEL from [%s] ignored: not a registered server",
                     record.szSrcIp[0] != '\0' ? record.szSrcIp : record.szToHost);
        return;
    }
    QUELT_VTCALL_CANCEL_NOTIFY n{};
    CopyText(n.szPeerUser, TextOf(record.szPeerUser));
    n.nCid = record.nCid;
    n.nDid = record.nDid;
    OnEventCallBack(credited, QUELT_VTCALL_EVENT_CANCEL, &n, sizeof(n));
}

// Copies the answer into the start before ParseNetData hands it to the listener. The return value
// becomes the start's result: 0, or 302 for a redirect, which fills in strRedirectNum and leaves
// media and ids alone. The message is already out of the waiting list, so m_waitingMutex is not
// needed.
int CSipClientManager::OnStartCallResponse(const tagSipNetData& record, CBaseMsg* msg) {
    auto* start = dynamic_cast<CStartVtCallMsg*>(msg);
    if (start == nullptr) {
        return 0;
    }
    if (record.nStatus == 302) {
        start->strRedirectNum = TextOf(record.szRedirectNum);
        return 302;
    }
    start->nRspAudioType = record.nAudioType;
    start->nRspAudioBits = record.nAudioBits;
    start->nRspSampleRate = record.nSampleRate;
    start->strRspMediaIp = TextOf(record.szMediaIp);
    start->nRspAudioPort = record.nAudioPort;
    start->nRspVideoPort = record.nVideoPort;
    start->nCid = record.nCid;
    start->nDid = record.nDid;
    start->nTid = record.nTid;
    // The callee number is replaced by the user named in the answer, but only when the record
    // carries a To host; otherwise the dialled number stays.
    if (record.szToHost[0] != '\0') {
        start->strCalleeNum = TextOf(record.szPeerUser);
    }
    kbl::DMutexGuard lock(m_clientMutex);
    if (SipClient* client = ClientOfCall(record.nCid, start->pSipClient)) {
        client->nDid = record.nDid;
        client->nTid = record.nTid;
    }
    return 0;
}

void CSipClientManager::OnCallBusyResponse(const tagSipNetData& record, CBaseMsg* msg) {
    auto* start = dynamic_cast<CStartVtCallMsg*>(msg);
    kbl::DMutexGuard lock(m_clientMutex);
    QUELT_VTCALL_BUSY_NOTIFY n{};
    CopyText(n.szCallee, start != nullptr ? start->strCalleeNum : std::string());
    n.nCid = record.nCid;
    n.nDid = record.nDid;
    n.nTid = record.nTid;
    // A refusal without an earlier 180 opened no dialog this side knows of:
    // the call id alone names the client then.
    SipClient* client = FindByIds(record.nCid, record.nDid, true);
    // For example, a refusal with call id 7 and dialog id 3 misses a client that holds 7 and 0,
    // and the second lookup finds it by the 7. If this fails too, the event names no client.
    if (client == nullptr) {
        client = FindByIds(record.nCid, 0, false);
    }
    OnEventCallBack(client, QUELT_VTCALL_EVENT_BUSY, &n, sizeof(n));
}

// The callers hold m_clientMutex, so an observer must not wait for another thread that needs it.
// The payload lives on the caller's stack, and an observer that wants to keep the data has to copy
// it.
void CSipClientManager::OnEventCallBack(void* sipClient, int code, void* payload, int size) {
    VtCallNotifyParam param{};
    param.nCode = code;
    param.pData = payload;
    param.nDataLen = size;
    param.pSipClient = sipClient;
    param.pTalkClient = nullptr;
    NotifyObservers([&](IVtCallObserver* observer) { observer->NotifyVtCallState(param); });
}

// The caller holds m_clientMutex and must keep it while using the result. The handle is compared
// and not dereferenced, so one whose client was deleted can be passed in.
SipClient* CSipClientManager::FindByHandle(void* handle) {
    for (SipClient* client : m_clients) {
        if (client == handle) {
            return client;
        }
    }
    return nullptr;
}

// Locks m_waitingMutex, so it must not be called with m_clientMutex held. The result is a bare
// handle that may go stale and has to pass through FindByHandle before use.
void* CSipClientManager::WaitingClient(int sequence) {
    kbl::DMutexGuard lock(m_waitingMutex);
    auto it = m_waiting.find(sequence);
    auto* start = it == m_waiting.end() ? nullptr : dynamic_cast<CStartVtCallMsg*>(it->second.get());
    return start != nullptr ? start->pSipClient : nullptr;
}

// The call id decides first; the waiting start's handle is tried only when no client has that id.
// Null when neither leads to a client in the list. The caller holds m_clientMutex.
SipClient* CSipClientManager::ClientOfCall(int cid, void* waiting) {
    SipClient* client = FindByIds(cid, 0, false);
    return client != nullptr || waiting == nullptr ? client : FindByHandle(waiting);
}

// The caller holds m_clientMutex. With matchDid false the did argument is ignored: for call id 7,
// a client holding 7 and 3 is found whatever did says, while with matchDid true did must be 3.
SipClient* CSipClientManager::FindByIds(int cid, int did, bool matchDid) {
    for (SipClient* client : m_clients) {
        if (client->nCid == cid && (!matchDid || client->nDid == did)) {
            return client;
        }
    }
    return nullptr;
}

}  // namespace Quelt
