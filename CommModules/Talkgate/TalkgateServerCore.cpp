/*
 * Holds one process-wide facade in front of a server manager and adds the mapping between platform
 * device ids and server numbers. Init has to come first: it creates the manager, with this object
 * as its observer, and Start then runs it. Add, delete and modify requests go to the manager, and
 * the maps follow after it has answered. Its events come back through NotifyVtCallServer and are
 * passed to the registered callbacks. Separate mutexes guard the manager, the maps and the two
 * callback tables; where the manager and map mutexes nest, the manager's is taken first, and new
 * code must keep that order.
 */
#include "TalkgateServerCore.h"

#include <mutex>

#include "Utils/NetUtils.h"
#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "TalkgateServerCore";
// Guards only the static pointer, not the work done through it: a pointer obtained from Instance
// must not be used once Release has run.
std::mutex g_instanceMutex;
}  // namespace

CTalkgateServerCore* CTalkgateServerCore::m_pTalkgateServerCore = nullptr;

// The mode counts only when the instance is created; a later call with another mode gets the
// existing instance unchanged.
CTalkgateServerCore* CTalkgateServerCore::Instance(int numberingMode) {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (m_pTalkgateServerCore == nullptr) {
        m_pTalkgateServerCore = new CTalkgateServerCore(numberingMode);
    }
    return m_pTalkgateServerCore;
}

void CTalkgateServerCore::Release() {
    CTalkgateServerCore* instance = nullptr;
    {
        // The pointer is detached under the lock but deleted outside it, so stopping the server
        // does not block other callers of Instance.
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        instance = m_pTalkgateServerCore;
        m_pTalkgateServerCore = nullptr;
    }
    delete instance;
}

CTalkgateServerCore::CTalkgateServerCore(int numberingMode) : m_nNumberingMode(numberingMode) {}

CTalkgateServerCore::~CTalkgateServerCore() {
    // Stop runs before the delete, so the manager is shut down while this object, its observer, is
    // still whole.
    Stop();
    kbl::DMutexGuard lock(m_managerMutex);
    delete m_pServerManager;
    m_pServerManager = nullptr;
}

void CTalkgateServerCore::Init(const std::string& ip, int port) {
    kbl::DMutexGuard lock(m_managerMutex);
    m_strSipIp = ip;
    m_nSipPort = port;
    if (m_pServerManager != nullptr) {
        // A second Init replaces the first server instead of leaking it.
        m_pServerManager->Stop();
        delete m_pServerManager;
    }
    // The manager is created but not started here, also when it replaces a running one. If
    // creation fails the pointer stays null, and Start, Stop and the device operations answer 4.
    m_pServerManager = CreateVtCallServerManager(ip, port, this, m_nNumberingMode);
    if (m_pServerManager == nullptr) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "create server manager for %s:%d failed", ip.c_str(), port);
    }
}

// Changes just the value GetSipIp returns; the manager received its address in Init.
void CTalkgateServerCore::SetSipIp(const std::string& ip) {
    kbl::DMutexGuard lock(m_managerMutex);
    m_strSipIp = ip;
}
std::string CTalkgateServerCore::GetSipIp() {
    kbl::DMutexGuard lock(m_managerMutex);
    return m_strSipIp;
}
void CTalkgateServerCore::SetSipPort(int port) {
    kbl::DMutexGuard lock(m_managerMutex);
    m_nSipPort = port;
}
int CTalkgateServerCore::GetSipPort() {
    kbl::DMutexGuard lock(m_managerMutex);
    return m_nSipPort;
}

int CTalkgateServerCore::Start() {
    kbl::DMutexGuard lock(m_managerMutex);
    return m_pServerManager != nullptr ? m_pServerManager->Start() : kNotInitialised;
}

// Callbacks and maps are emptied before the manager stops, so events raised during the shutdown
// find no receiver. A later Start begins without them, and the caller has to supply them again.
int CTalkgateServerCore::Stop() {
    {
        kbl::DMutexGuard lock(m_callbackMutex);
        m_callbacks.clear();
    }
    {
        kbl::DMutexGuard lock(m_numCallbackMutex);
        m_numCallbacks.clear();
    }
    {
        kbl::DMutexGuard lock(m_mapMutex);
        m_numToId.clear();
        m_idToNum.clear();
    }
    kbl::DMutexGuard lock(m_managerMutex);
    return m_pServerManager != nullptr ? m_pServerManager->Stop() : kNotInitialised;
}

void CTalkgateServerCore::DeviceStatusChanged(int reserved1, const std::string& ip, int reserved2,
                                              EM_SIPDEV_TYPE kind, bool online) {
    kbl::DMutexGuard lock(m_managerMutex);
    if (m_pServerManager != nullptr) {
        m_pServerManager->DeviceStatusChanged(reserved1, ip, reserved2, kind, online);
    }
}

// Callbacks run with m_numCallbackMutex held, and on the paths here with m_managerMutex too. A
// callback must therefore not wait for another thread that calls into the facade. Entries
// registered with a null user are skipped.
void CTalkgateServerCore::NotifyNumberCallbacks(const tagSIP_NUMADNDEV_INFO& info) {
    kbl::DMutexGuard lock(m_numCallbackMutex);
    for (const auto& entry : m_numCallbacks) {
        if (entry.first != nullptr && entry.second != nullptr) {
            entry.second(info, entry.first);
        }
    }
}

// nOperate selects the action: 0 adds, 1 deletes, 2 modifies; ChangeAddress and Renumber also use
// 3 to read a stored entry. The manager mutex is held throughout, so no other operation slips in
// between the duplicate check and the map update. Modifying locks it again in ModOneSipDev, so the
// mutex has to be recursive.
int CTalkgateServerCore::OperateOneSipDev(tagSIP_NUMADNDEV_INFO& info) {
    kbl::DMutexGuard managerLock(m_managerMutex);
    if (m_pServerManager == nullptr) {
        return kNotInitialised;
    }
    // Both directions must stay unique. With "1001" stored for id 7, adding "1001" for id 8
    // returns 1 and adding "1002" for id 7 returns 3. PC clients are exempt because they are kept
    // in m_clientNums, without a device id.
    if (info.nOperate == 0 && info.emDevType != EM_SIPDEV_PC) {
        kbl::DMutexGuard lock(m_mapMutex);
        if (m_numToId.count(info.strNum) != 0) return 1;
        if (m_idToNum.count(info.nDevId) != 0) return 3;
    }
    // A caller may name the device by id alone; the number is filled in from the map. An unknown
    // id leaves it empty.
    if ((info.nOperate == 1 || info.nOperate == 2) && info.strNum.empty()) {
        kbl::DMutexGuard lock(m_mapMutex);
        auto it = m_idToNum.find(info.nDevId);
        if (it != m_idToNum.end()) info.strNum = it->second;
    }
    if (info.nOperate == 2) {
        return ModOneSipDev(info);
    }
    const int result = m_pServerManager->OperateOneSipDev(info);
    if (info.nOperate == 1) {
        // Stays -1 when the number was not in the map, which suppresses the callback for a device
        // the facade never knew.
        int64_t id = -1;
        {
            kbl::DMutexGuard lock(m_mapMutex);
            if (info.emDevType == EM_SIPDEV_PC) {
                // m_clientNums is keyed by index, so the number has to be searched by value.
                for (auto it = m_clientNums.begin(); it != m_clientNums.end(); ++it) {
                    if (it->second == info.strNum) {
                        m_clientNums.erase(it);
                        break;
                    }
                }
                return result;
            }
            auto num = m_numToId.find(info.strNum);
            if (num != m_numToId.end()) {
                id = num->second;
                m_numToId.erase(num);
            }
            for (auto it = m_idToNum.begin(); it != m_idToNum.end(); ++it) {
                if (it->second == info.strNum) {
                    m_idToNum.erase(it);
                    break;
                }
            }
        }
        if (info.bNotify && id != -1) {
            NotifyNumberCallbacks(info);
        }
    } else if (info.nOperate == 0 && result == 0) {
        {
            kbl::DMutexGuard lock(m_mapMutex);
            if (info.emDevType == EM_SIPDEV_PC) {
                // Indexes start at 1 and are not reused: after clients 1 and 2, deleting 1 and
                // adding another gives 3.
                m_clientNums[m_nNextClientIndex++] = info.strNum;
                return result;
            }
            m_numToId[info.strNum] = info.nDevId;
            m_idToNum[info.nDevId] = info.strNum;
        }
        if (info.bNotify) {
            NotifyNumberCallbacks(info);
        }
    }
    return result;
}

// bNotify decides what a modification means: set, the device gets a new number; clear, the number
// gets a new address.
int CTalkgateServerCore::ModOneSipDev(tagSIP_NUMADNDEV_INFO& info) {
    kbl::DMutexGuard managerLock(m_managerMutex);
    if (m_pServerManager == nullptr) {
        return kNotInitialised;
    }
    return info.bNotify ? Renumber(info) : ChangeAddress(info);
}

// A new address for an existing number: the entry is replaced, keeping its
// kind and password; when the new entry cannot be added the old one returns.
int CTalkgateServerCore::ChangeAddress(tagSIP_NUMADNDEV_INFO& info) {
    // Saved first because operation 3 overwrites info with the stored entry, old address included.
    // Like Renumber, this relies on ModOneSipDev holding m_managerMutex and having checked the
    // manager for null.
    const std::string newIp = info.strIp;
    info.nOperate = 3;
    int result = m_pServerManager->OperateOneSipDev(info);
    if (result != 0) {
        info.strIp = newIp;
        return result;
    }
    const tagSIP_NUMADNDEV_INFO old = info;  // kind, password and address as stored
    info.nOperate = 1;
    result = m_pServerManager->OperateOneSipDev(info);
    if (result != 0) {
        info.strIp = newIp;
        return result;
    }
    info.strIp = newIp;
    info.nOperate = 0;
    result = m_pServerManager->OperateOneSipDev(info);
    if (result != 0) {
        tagSIP_NUMADNDEV_INFO restore = old;
        restore.nOperate = 0;
        m_pServerManager->OperateOneSipDev(restore);
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "modify address of [%s] failed (%d); the old entry is kept",
                     info.strNum.c_str(), result);
    }
    info.nOperate = 2;
    return result;
}

// A new number for the device with nDevId. The facade's maps change only once
// the server holds the new number.
int CTalkgateServerCore::Renumber(tagSIP_NUMADNDEV_INFO& info) {
    // The untouched request is kept because the steps below need both the old entry and the wanted
    // one. Returns 2 when the id has no number yet.
    const tagSIP_NUMADNDEV_INFO wanted = info;
    std::string oldNum;
    {
        kbl::DMutexGuard lock(m_mapMutex);
        auto it = m_idToNum.find(info.nDevId);
        if (it == m_idToNum.end()) {
            return 2;
        }
        oldNum = it->second;
    }
    tagSIP_NUMADNDEV_INFO old = wanted;
    old.strNum = oldNum;
    old.nOperate = 3;
    const bool known = m_pServerManager->OperateOneSipDev(old) == 0;  // the stored entry, to restore it
    tagSIP_NUMADNDEV_INFO del = old;
    del.nOperate = 1;
    const int deleted = m_pServerManager->OperateOneSipDev(del);

    info = wanted;
    info.nOperate = 0;
    const int result = m_pServerManager->OperateOneSipDev(info);
    info.nOperate = 2;
    // The old entry is put back only if it was both read and really deleted; otherwise there is
    // nothing complete to restore, or it is still in place. The caller gets the error of the
    // failed add.
    if (result != 0) {
        if (deleted == 0 && known) {
            old.nOperate = 0;
            m_pServerManager->OperateOneSipDev(old);
        }
        return result;
    }
    {
        kbl::DMutexGuard lock(m_mapMutex);
        // Moving id 7 from "1001" to "1002" drops "1001" and points both maps at the new pair.
        // Erasing comes before inserting so that an unchanged number is not lost.
        m_numToId.erase(oldNum);
        m_idToNum[info.nDevId] = info.strNum;
        m_numToId[info.strNum] = info.nDevId;
    }
    if (info.nDevId != -1) {
        NotifyNumberCallbacks(info);
    }
    return result;
}

int CTalkgateServerCore::OperateDeskpostRule(tagOPERATE_Deskpost_RULE_INFO& rule) {
    kbl::DMutexGuard lock(m_managerMutex);
    return m_pServerManager != nullptr ? m_pServerManager->OperateDeskpostRule(rule) : kNotInitialised;
}

// The manager supplies the station numbers, and the facade then replaces their values with
// platform ids. Without a manager both maps are left as passed in.
void CTalkgateServerCore::GetDeskpostAndWdx(std::map<std::string, int64_t>& stations,
                                            std::map<int64_t, std::string>& clients) {
    {
        kbl::DMutexGuard lock(m_managerMutex);
        if (m_pServerManager == nullptr) {
            return;
        }
        m_pServerManager->GetDeskpostAndWdx(stations, clients);
    }
    kbl::DMutexGuard lock(m_mapMutex);
    for (auto it = stations.begin(); it != stations.end();) {
        auto id = m_numToId.find(it->first);
        if (id == m_numToId.end()) {
            // Stations the platform never added have no id and are left out; erase returns the
            // next iterator, so the loop must not advance it again.
            it = stations.erase(it);
        } else {
            it->second = id->second;
            ++it;
        }
    }
    // Replaces whatever the manager put into clients with the facade's own index-to-number list.
    clients = m_clientNums;
}

// The user pointer is the key: registering again with the same one replaces the earlier callback,
// and a null one is stored but never called.
void CTalkgateServerCore::setVICallCallBack(ServerVICallCallBack callback, void* user) {
    kbl::DMutexGuard lock(m_callbackMutex);
    m_callbacks[user] = callback;
}

void CTalkgateServerCore::delVICallCallBack(void* user) {
    kbl::DMutexGuard lock(m_callbackMutex);
    m_callbacks.erase(user);
}

void CTalkgateServerCore::setOperateNumCallBack(OperateNumCallBack callback, void* user) {
    kbl::DMutexGuard lock(m_numCallbackMutex);
    m_numCallbacks[user] = callback;
}

void CTalkgateServerCore::delOperateNumCallBack() {
    kbl::DMutexGuard lock(m_numCallbackMutex);
    m_numCallbacks.clear();
}

void CTalkgateServerCore::delOperateNumCallBack(void* user) {
    kbl::DMutexGuard lock(m_numCallbackMutex);
    m_numCallbacks.erase(user);
}

void CTalkgateServerCore::NotifyVtCallState(const VtCallNotifyParam& /*param*/) {}

// Call log events get the platform's device id added before they are passed on; other events go
// out as received.
void CTalkgateServerCore::NotifyVtCallServer(const tagServerCallBackNotifyParam& param) {
    tagServerCallBackNotifyParam sent = param;
    tag_SERVER_CALLLOG log;
    if (param.emType == EM_EVENT_SERVER_CALLLOG) {
        if (param.pData == nullptr) {
            return;
        }
        // Works on a copy because param is const. The copy lives on this stack frame, so a
        // receiver must not keep pData after its callback returns.
        log = *static_cast<const tag_SERVER_CALLLOG*>(param.pData);
        {
            kbl::DMutexGuard lock(m_mapMutex);
            auto it = m_numToId.find(log.strCallerNum);
            if (it == m_numToId.end()) {
                return;  // a caller the platform never added
            }
            log.nDevId = it->second;
        }
        sent.pData = &log;
        sent.nDataLen = sizeof(log);
    }
    // The map lock is already released here, so a callback can look up numbers and ids. It still
    // runs under m_callbackMutex.
    kbl::DMutexGuard lock(m_callbackMutex);
    for (const auto& entry : m_callbacks) {
        if (entry.first != nullptr && entry.second != nullptr) {
            entry.second(sent, entry.first);
        }
    }
}

// The number may arrive with its "#" percent-encoded, while the lookup needs the plain form:
// "%2312" is searched as "#12". id is written only on success.
bool CTalkgateServerCore::GetDevIdForNum(const std::string& number, int64_t& id) {
    std::string key = number;
    ReplaceStr(key);
    kbl::DMutexGuard lock(m_mapMutex);
    auto it = m_numToId.find(key);
    if (it == m_numToId.end()) {
        return false;
    }
    id = it->second;
    return true;
}

bool CTalkgateServerCore::GetNumForDevId(int64_t id, std::string& number) {
    kbl::DMutexGuard lock(m_mapMutex);
    auto it = m_idToNum.find(id);
    if (it == m_idToNum.end()) {
        return false;
    }
    number = it->second;
    return true;
}

// index is the running number given to a PC client when it was added, not a platform device id.
bool CTalkgateServerCore::GetClientNumForId(int64_t index, std::string& number) {
    kbl::DMutexGuard lock(m_mapMutex);
    auto it = m_clientNums.find(index);
    if (it == m_clientNums.end()) {
        return false;
    }
    number = it->second;
    return true;
}

// The number is looked up first, and the map lock is released before the manager's is taken.
// Holding both here would reverse the order used by OperateOneSipDev and could deadlock. An
// unknown id gives false.
bool CTalkgateServerCore::GetDevCallEnable(int64_t id) {
    std::string number;
    if (!GetNumForDevId(id, number)) {
        return false;
    }
    kbl::DMutexGuard lock(m_managerMutex);
    return m_pServerManager != nullptr && m_pServerManager->GetDevCallEnable(number);
}

bool CTalkgateServerCore::GetPriorityEnableForDevID(int64_t id) {
    std::string number;
    if (!GetNumForDevId(id, number)) {
        return false;
    }
    kbl::DMutexGuard lock(m_managerMutex);
    return m_pServerManager != nullptr && m_pServerManager->GetPriorityEnableForDevID(number);
}

bool CTalkgateServerCore::GetPriorityEnable(const std::string& key) {
    kbl::DMutexGuard lock(m_managerMutex);
    return m_pServerManager != nullptr && m_pServerManager->GetPriorityEnable(key);
}

// Each pass shortens the text by two characters, so the loop ends: "%231%23" becomes "#1%23", then
// "#1#".
void CTalkgateServerCore::ReplaceStr(std::string& text) {
    size_t pos;
    while ((pos = text.find("%23")) != std::string::npos) {
        text.replace(pos, 3, "#");
    }
}

// No server address is passed, so the result comes from the first suitable interface or the
// loopback fallback, not from the route to a server.
std::string CTalkgateServerCore::GetLocalIP() {
    QUELT_IP ip{};
    CNetUtils::GetLocalIP(ip);
    return std::string(ip.szIp);
}

}  // namespace Quelt
