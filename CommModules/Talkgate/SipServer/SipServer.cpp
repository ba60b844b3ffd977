/*
 * Runs the SIP server's life cycle and its registrar. Start brings up the timer, the network
 * thread pool and the stack module in that order; Stop begins with the timer. DealRegister lets
 * m_devices decide on a REGISTER, answers it and then stores the binding, while the timer expires
 * bindings and sweeps calls through RunPeriodic. Status changes reach the observer through
 * OnEventCallBack. The device and rule methods hand over to m_devices and m_plan, which do their
 * own locking; SetTiming and SetConfigPath take no lock and belong before Start.
 */
#include "SipServer/SipServer.h"

#include <cstdio>

#include "ComponentAdapt/ISipStack.h"
#include "Infra/Log.h"
#include "Infra/Time.h"
#include "Core/NetThread.h"
#include "Session/SipStackCommon.h"
#include "Session/SipStackPdu.h"
#include "SipServer/SipServerConfig.h"
#include "SipServer/SipStackModule.h"
#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "SipServer/SipServer";
// Used for the 401 challenge and the stack's configuration. It has to equal
// CSipDeviceTable::kRealm: a digest is computed over the realm, so an answer to one realm does not
// verify against another.
constexpr const char* kRealm = "VDP";
constexpr int kNotStarted = 4;
constexpr int kPoolWorkers = 16;

// Takes a read-write lock for writing for one scope.
class WriteGuard {
public:
    explicit WriteGuard(Tarsk::Infra::CReadWriteMutex& lock) : m_lock(lock) { m_lock.enterWriting(); }
    ~WriteGuard() { m_lock.leave(); }
    // A copy would call leave a second time for a single enterWriting.
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    Tarsk::Infra::CReadWriteMutex& m_lock;
};

std::string FirstHeaderValue(Tarsk::SipStack::CSipRequestPdu* req, const char* name, bool& present) {
    std::string value;
    present = ParseHeadValue(req, name, value);
    return value;
}
}  // namespace

// m_devices keeps a reference to m_plan, so m_plan has to stay declared before it in the class: it
// is then constructed first and destroyed after it.
CSipServer::CSipServer(const std::string& ip, int port, IVtCallObserver* observer, int numberingMode)
    : m_strSipIp(ip),
      m_nSipPort(port),
      m_pObserver(observer),
      m_plan(numberingMode),
      m_devices(m_plan),
      m_nNumberingMode(numberingMode),
      m_strConfigPath(CSipServerConfig::DefaultPath()) {
    CSipServerConfig::WriteDefaultsIfMissing(m_strConfigPath);
}

CSipServer::~CSipServer() {
    // The timer and the stack stop before the observer is dropped. Taking the lock then waits for
    // a notification still running, and a later one finds null and returns. The observer therefore
    // has to live until this destructor is done.
    Stop();
    {
        WriteGuard lock(m_observerLock);
        m_pObserver = nullptr;
    }
}

void CSipServer::SetTiming(const Timing& timing) { m_timing = timing; }

void CSipServer::SetConfigPath(const std::string& path) {
    m_strConfigPath = path;
    CSipServerConfig::WriteDefaultsIfMissing(m_strConfigPath);
}

int32_t CSipServer::NowSeconds() const {
    if (m_timing.clock) {
        return m_timing.clock();
    }
    // The division drops the fraction: 5999 ms count as 5 seconds.
    return static_cast<int32_t>(Tarsk::Infra::CTime::getCurrentMilliSecond() / 1000);
}

int CSipServer::Start() {
    if (m_bStarted) {
        // Already running: a second Start takes no further pool reference.
        return 0;
    }
    Tarsk::Infra::CTimer::Proc proc(&CSipServer::onTimeOut, this);
    if (!m_timer.start(proc, m_timing.nFirstTimerMs, m_timing.nTimerPeriodMs, 0, 60000)) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "start timer failed\n");
        return kNotStarted;
    }
    const int pool = Tarsk::NetFramework::CNetThread::CreateThreadPool(kPoolWorkers, false);
    if (pool < 0) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "Create Thread Pool failed, error code = %d.", pool);
        // No module exists yet and m_bThreadPool is still false, so ShutStack finds nothing to
        // undo; the timer is what has to go.
        ShutStack();
        StopTimer();
        return kNotStarted;
    }
    // Remembers that the pool is held, so that ShutStack gives it back once and not after a Start
    // that never got it.
    m_bThreadPool = true;

    if (CSipServerConfig::ReadOpenSipLog(m_strConfigPath) == 1) {
        Tarsk::Infra::setPrintLogLevel(6);
        Tarsk::Infra::setLogFilter("-logpath", "./Log.log");
        Tarsk::Infra::setLogFilter("-logsavesetting", "byday", "on", "7");
    }
    initSipStackComponentLibrary();

    char localUri[48] = {0};
    // The longest dotted IPv4 address with a five-digit port takes 7 + 15 + 1 + 5 = 28 characters
    // of the 48; snprintf cuts a longer text and still terminates it.
    std::snprintf(localUri, sizeof(localUri), "sip:%s@%s:%d", "SC", m_strSipIp.c_str(), m_nSipPort);
    Tarsk::SipStack::SipConfigExt range{};
    range.socketRecvBufferKB = 4096;
    Tarsk::SipStack::SipConfigInfo config{};
    config.localUri = localUri;
    config.proxyUri = localUri;
    config.routeUri = "";
    config.userAgent = "SwitchCenter";
    config.localPort = m_nSipPort;
    config.registerExpires = 60;
    config.registrarEnable = 1;
    config.optionFlags = 64;
    config.realm = kRealm;
    config.extConfig = &range;
    config.listenIp = m_strSipIp.c_str();

    TALKGATE_LOG(TG_LOG_INFO, kSource, "init SipStack first ok\n");
    m_pSipStackModule.reset(new SipStackModule(config, this));
    if (m_pSipStackModule->initHandler(config) != 0) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "m_pSipStackModule->initHandler failed");
        // Nothing of the failed start stays behind: no module, timer or pool.
        ShutStack();
        StopTimer();
        return kNotStarted;
    }
    // Set last, so IsStarted stays false while the parts come up and a failed Start can be tried
    // again.
    m_bStarted = true;
    return 0;
}

int CSipServer::Stop() {
    // The timer goes first so that no expiry or sweep runs against a stack
    // that is going away.
    StopTimer();
    ShutStack();
    m_bStarted = false;
    return 0;
}

// Waits instead of just stopping: a run of onTimeOut in progress must be over before ShutStack
// drops the module.
void CSipServer::StopTimer() { m_timer.stopAndWait(); }

// Module and pool are checked separately, so this serves a half-finished Start as well as Stop,
// and a second call does nothing. The module goes before the pool, the reverse of the order in
// Start.
void CSipServer::ShutStack() {
    if (m_pSipStackModule) {
        m_pSipStackModule->unInitHandler();
        m_pSipStackModule.reset();
    }
    if (m_bThreadPool) {
        Tarsk::NetFramework::CNetThread::DestroyThreadPool();
        m_bThreadPool = false;
    }
}

void CSipServer::OnEventCallBack(EM_EVENT_SERVER_TYPE type, void* data, int length) {
    // The lock is held through the notification, so observer calls run one at a time and the
    // destructor cannot clear the pointer during one. An observer must not raise another event of
    // this server from inside its notification, as that would request the same lock again.
    WriteGuard lock(m_observerLock);
    if (m_pObserver == nullptr) {
        return;
    }
    // The status events raised in this file pass the address of a local object, so the observer
    // has to copy whatever it wants to keep.
    tagServerCallBackNotifyParam param{type, data, length};
    m_pObserver->NotifyVtCallServer(param);
}

void CSipServer::ReplaceStr(std::string& text) { ReplaceCallNum(text); }

void CSipServer::onTimeOut(unsigned long) { RunPeriodic(NowSeconds()); }

void CSipServer::RunPeriodic(int32_t now) {
    // CollectExpired has already marked these devices unregistered, so the next run does not
    // report the same end again.
    const std::map<std::string, std::string> expired = m_devices.CollectExpired(now);
    for (const auto& entry : expired) {
        tagSERVER_CLIENT_STATUS status;
        status.strNum = entry.first;
        status.strIp = entry.second;
        status.bOnline = false;
        OnEventCallBack(EM_EVENT_SERVER_CLIENT_STATUS, &status, static_cast<int>(sizeof(status)));
    }
    // Needed even when no device expired, because it also ends calls whose time ran out. Expiry
    // and sweep use the same time.
    SweepCalls(expired, now);
}

// ---- registration ------------------------------------------------------------

void CSipServer::DealRegister(Tarsk::SipStack::CSipRequestPdu* req, const std::string& userName,
                              const std::string& ip, int port) {
    if (req == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "CSipServer::DealRegister req is Null !");
        return;
    }
    const int tid = req->getTid();
    SipRegisterRequest request;
    request.strUser = userName;
    request.strSourceIp = ip;
    request.nSourcePort = port;
    bool present = false;
    request.strUserAgent = FirstHeaderValue(req, "User-Agent", present);
    request.strExpires = FirstHeaderValue(req, "Expires", request.bHasExpires);
    request.bHasAuthorization = req->hasHeader("Authorization");

    // Read before ApplyRegister changes the entry, since the answer depends on the earlier state.
    // An unknown number gives null and counts as not registered.
    auto before = m_devices.GetOneDevInfoForNum(userName);
    const bool wasRegistered = before && before->bRegistered;
    SipStackModule* module = m_pSipStackModule.get();
    // Lets the device table check credentials without knowing the stack. It holds raw pointers to
    // the request and the module, so it must not be kept beyond this call. Without a module it
    // refuses the credentials.
    auto verify = [req, module](const std::string& realm, const std::string& user,
                                const std::string& password) {
        if (module == nullptr) {
            return false;
        }
        Tarsk::SipStack::md5DigestVerifyInfo info{realm.c_str(), user.c_str(), password.c_str()};
        return module->PasRegHandler().doMd5DigestVerification(req, &info) == 0;
    };
    const SipRegisterDecision decision = m_devices.DecideRegister(request, NowSeconds(), verify);
    // A challenge or refusal goes out without "Expire" and the binding is not stored. After a 401
    // the device has to send a new REGISTER with credentials.
    if (decision.nStatus != 200) {
        SendResponse(tid, decision.nStatus, false, 0);
        return;
    }
    // A refresh of a registered device is answered without "Expire", as
    // before; only its first registration announces the granted lifetime.
    if (!SendResponse(tid, 200, !wasRegistered, decision.nExpireHeader)) {
        // The device got no 200, so its binding is not stored and no online event is raised; a
        // later REGISTER starts from the same state.
        return;
    }
    if (m_devices.ApplyRegister(request, decision)) {
        tagSERVER_CLIENT_STATUS status;
        status.strNum = userName;
        status.strIp = ip;
        status.bOnline = true;
        OnEventCallBack(EM_EVENT_SERVER_CLIENT_STATUS, &status, static_cast<int>(sizeof(status)));
    }
}

bool CSipServer::SendResponse(int tid, int status, bool addExpire, int expire) {
    SipStackModule* module = m_pSipStackModule.get();
    // A missing module gives a null handler and that a null response, so one check below covers
    // both this and a failed build.
    CSipPasRegHandler* handler = module != nullptr ? &module->PasRegHandler() : nullptr;
    Tarsk::SipStack::CSipResponsePdu* rsp =
        handler != nullptr ? handler->buildGeneralRegisterRsp(tid, status) : nullptr;
    if (rsp == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "fail to build response");
        return false;
    }
    if (status == 401) {
        const int ret =
            handler->genMd5DigestUnAuthRsp(rsp, kRealm, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (ret != 0) {
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "register answer send error nRet = %d", ret);
            // The response will not reach sendRegisterRsp, so it has to be released here.
            rsp->release();
            return false;
        }
    }
    if (addExpire) {
        rsp->addHeader("Expire", std::to_string(expire).c_str());
    }
    const int ret = handler->sendRegisterRsp(rsp);
    if (ret != 0) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "register answer send error nRet = %d", ret);
        return false;
    }
    return true;
}

void CSipServer::GetDevTypeForAgent(const std::string& userAgent, EM_SIPDEV_TYPE& kind) {
    CSipNumberPlan::GetDevTypeForAgent(userAgent, kind);
}

// ---- device table ----------------------------------------------------------------

int CSipServer::OperateOneSipDev(tagSIP_NUMADNDEV_INFO& info) {
    // Operation 2 ends in the default branch; a change of address has its own entry, ModOneSipDev.
    switch (info.nOperate) {
        case 0:
            return AddOneSipDev(info);
        case 1:
            return DelOneSipDev(info);
        case 3:
            return CheckOneSipDev(info);
        default:
            return 4;
    }
}

int CSipServer::AddOneSipDev(tagSIP_NUMADNDEV_INFO& info) { return m_devices.AddOneSipDev(info); }

int CSipServer::DelOneSipDev(tagSIP_NUMADNDEV_INFO& info) {
    CSipDevInfo removed;
    // The sweep needs the address the entry had. The one in info may differ: ModOneSipDev calls
    // this with the new address already filled in.
    const int result = m_devices.DelOneSipDev(info, &removed);
    if (result != 0) {
        return result;
    }
    // The calls of a device that is gone end now.
    SweepCalls({{info.strNum, removed.strIp}}, NowSeconds());
    return 0;
}

int CSipServer::CheckOneSipDev(tagSIP_NUMADNDEV_INFO& info) { return m_devices.CheckOneSipDev(info); }

int CSipServer::ModOneSipDev(tagSIP_NUMADNDEV_INFO& info) {
    const std::string newIp = info.strIp;
    // CheckOneSipDev overwrites its argument with the stored data, so it gets a copy. That copy
    // also keeps the old entry for the case that the add fails. An unknown number returns 2 before
    // anything changes.
    tagSIP_NUMADNDEV_INFO old = info;
    int result = CheckOneSipDev(old);
    if (result != 0) {
        return result;
    }
    // The entry keeps its kind and password and takes the new address.
    info.emDevType = old.emDevType;
    info.strPassword = old.strPassword;
    info.bRegistered = old.bRegistered;
    info.strIp = newIp;
    // The change is a delete followed by an add, not one step: the device's running calls end, and
    // until the add another thread finds the number unknown or can add it itself.
    result = DelOneSipDev(info);
    if (result != 0) {
        return result;
    }
    result = AddOneSipDev(info);
    if (result != 0) {
        // Someone added the number meanwhile; the old entry is not lost.
        AddOneSipDev(old);
    }
    return result;
}

// The two unnamed parameters are ignored; address and kind select the station.
void CSipServer::DeviceStatusChanged(int, const std::string& ip, int, EM_SIPDEV_TYPE kind, bool online) {
    m_devices.DeviceStatusChanged(ip, kind, online);
}

// The second map is left as it was passed in.
void CSipServer::GetDeskpostAndWdx(std::map<std::string, int64_t>& stations,
                                   std::map<int64_t, std::string>&) {
    m_devices.GetDeskpostAndWdx(stations);
}

EM_SIPDEV_TYPE CSipServer::GetFromNumType(const std::string& number) {
    return m_devices.GetFromNumType(number);
}

Tarsk::Memory::TSharedPtr<CSipDevInfo> CSipServer::GetOneDevInfoForNum(const std::string& number) {
    // The pointer refers to a copy, so writing through it does not change the table.
    return Tarsk::Memory::TSharedPtr<CSipDevInfo>(m_devices.GetOneDevInfoForNum(number));
}

// ---- rules -------------------------------------------------------------------------

int CSipServer::OperateDeskpostRule(tagOPERATE_Deskpost_RULE_INFO& rule) {
    // The rule tables live in m_plan under its own mutex, so no lock of the server is needed here.
    return m_plan.OperateDeskpostRule(rule);
}

bool CSipServer::GetPriorityEnable(const std::string& parkKey) { return m_plan.GetPriorityEnable(parkKey); }

bool CSipServer::GetPriorityEnableForDevID(const std::string& number) {
    return m_plan.GetPriorityEnableForDevID(number);
}

// callerKind is taken as given and not looked up in m_devices; it decides whether and how a short
// number is completed, so callers have to determine it first.
void CSipServer::AnalyzeNumber(const std::string& caller, const std::string& callee,
                               std::vector<std::string>& numbers, bool& managementCentre,
                               EM_SIPDEV_TYPE callerKind) {
    m_plan.AnalyzeNumber(caller, callee, numbers, managementCentre, callerKind);
}

}  // namespace Quelt
