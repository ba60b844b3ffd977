/*
 * Holds the devices by number, decides on their registrations and tracks when these end. A
 * registration takes two steps: DecideRegister works out the answer without changing the table,
 * and ApplyRegister then stores the address and end time of a decision with status 200.
 * CollectExpired, called with the current time, ends registrations that ran out or whose device
 * went offline. Each access to m_devices holds m_mutex, while the digest verifier and the room and
 * fallback updates on m_plan run after it is released.
 */
#include "SipServer/SipDeviceTable.h"

#include <algorithm>

#include "Utils/TalkgateLog.h"

namespace Quelt {

namespace {
constexpr const char* kSource = "SipServer/SipDeviceTable";

// Beyond this many seconds a lifetime, however long, counts the same (it is
// capped at kRealmMaxExpires anyway, and an ended one is ended).
constexpr long long kExpiresMagnitudeLimit = 100000000;

// "Expires" is delta-seconds, digits only (RFC 3261 section 20.19). A sign is
// let through: zero and negative lifetimes are accepted as already ended.
// Anything else is malformed, "12abc" included.
bool ParseExpires(const std::string& text, int& value) {
    // Empty text or a lone sign leaves no digits and fails the next test.
    size_t pos = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (pos == text.size()) {
        return false;
    }
    long long magnitude = 0;
    for (; pos < text.size(); ++pos) {
        if (text[pos] < '0' || text[pos] > '9') {
            return false;
        }
        // Capping at each digit prevents overflow however long the text is: "99999999999" ends as
        // 100000000. Negative lifetimes meet no later cap, so this limit also keeps 3 * expires
        // within 32 bits.
        magnitude = std::min(magnitude * 10 + (text[pos] - '0'), kExpiresMagnitudeLimit);
    }
    value = static_cast<int>(text[0] == '-' ? -magnitude : magnitude);
    return true;
}
}  // namespace

SipRegisterDecision CSipDeviceTable::DecideRegister(const SipRegisterRequest& request, int32_t nowSec,
                                                    const DigestVerifier& verify) {
    SipRegisterDecision decision;
    std::string password;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_devices.find(request.strUser);
        if (it == m_devices.end() || !it->second) {
            TALKGATE_LOG(TG_LOG_DEBUG, kSource, "CSipServer::DealRegister req strUserName no exist");
            return decision;
        }
        const CSipDevInfo& dev = *it->second;
        // A number can register only from the address stored for it.
        if (dev.strIp != request.strSourceIp) {
            TALKGATE_LOG(TG_LOG_DEBUG, kSource, "CSipServer::DealRegister DevIp = %s,but RegisterIp = %s\n",
                         dev.strIp.c_str(), request.strSourceIp.c_str());
            return decision;
        }
        // The type is compared for the log only; a mismatch does not change the decision.
        EM_SIPDEV_TYPE kind = CSipNumberPlan::DevTypeForAgent(request.strUserAgent);
        if (kind == EM_SIPDEV_UNKNOWN) {
            TALKGATE_LOG(TG_LOG_DEBUG, kSource, "CSipServer::DealRegister dev type unknown\n");
        } else if (kind != dev.emDevType) {
            TALKGATE_LOG(TG_LOG_DEBUG, kSource,
                         "CSipServer::DealRegister devType = %d,but RegisterType = %d\n",
                         static_cast<int>(dev.emDevType), static_cast<int>(kind));
        }
        // Copied so that verify can run after the lock is released and does not hold up other
        // users of the table.
        password = dev.strPassword;
    }
    if (!request.bHasExpires) {
        TALKGATE_LOG(TG_LOG_DEBUG, kSource, "no expires in register\n");
        return decision;
    }
    int expires = 0;
    if (!ParseExpires(request.strExpires, expires)) {
        // A malformed request, not an unknown device (RFC 3261 section 21.4.1).
        TALKGATE_LOG(TG_LOG_DEBUG, kSource, "malformed expires [%s] in register\n",
                     request.strExpires.c_str());
        decision.nStatus = 400;
        return decision;
    }
    if (expires > kRealmMaxExpires) {
        expires = kRealmMaxExpires;
    }
    // Reached only with a well-formed lifetime, so a malformed one gets 400 rather than a
    // challenge.
    if (!request.bHasAuthorization) {
        decision.nStatus = 401;
        return decision;
    }
    if (!verify || !verify(kRealm, request.strUser, password)) {
        TALKGATE_LOG(TG_LOG_ERROR, kSource, "authorization password of num [%s] is wrong\n",
                     request.strUser.c_str());
        return decision;
    }
    decision.nStatus = 200;
    decision.nExpireHeader = expires;
    // The entry lives three times the granted lifetime: with nowSec 1000 and expires 60 it ends at
    // 1180. With expires 0 it ends at 1000, which CollectExpired counts as over in that same
    // second.
    decision.nEnd = nowSec + 3 * expires;
    return decision;
}

bool CSipDeviceTable::ApplyRegister(const SipRegisterRequest& request, const SipRegisterDecision& decision) {
    if (decision.nStatus != 200) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Looked up again because the lock was released after DecideRegister.
    auto it = m_devices.find(request.strUser);
    if (it == m_devices.end() || !it->second) {
        return false;  // deleted meanwhile
    }
    CSipDevInfo& dev = *it->second;
    const bool wasRegistered = dev.bRegistered;
    dev.nExpireTime = decision.nEnd;
    dev.strIp = request.strSourceIp;
    dev.nPort = request.nSourcePort;
    // Set for lifetimes of zero or less as well; CollectExpired then ends such a registration on
    // its next run.
    dev.bRegistered = true;
    dev.bOnline = true;
    // True only for the change from unregistered to registered; a renewal gives false.
    return !wasRegistered;
}

std::map<std::string, std::string> CSipDeviceTable::CollectExpired(int32_t nowSec) {
    std::map<std::string, std::string> expired;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_devices) {
        CSipDevInfo& dev = *entry.second;
        // An offline device is dropped before its time is up. Clearing bRegistered keeps an ended
        // registration from being reported again on the next run.
        if (dev.bRegistered && (dev.nExpireTime <= nowSec || !dev.bOnline)) {
            dev.bRegistered = false;
            TALKGATE_LOG(TG_LOG_ERROR, kSource, "CSipServer::onTimeOut devName = %s\n", entry.first.c_str());
            expired[entry.first] = dev.strIp;
        }
    }
    return expired;
}

int CSipDeviceTable::AddOneSipDev(const tagSIP_NUMADNDEV_INFO& info) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A number already present keeps its entry unchanged.
        if (m_devices.count(info.strNum) != 0) {
            return 1;
        }
        auto dev = std::make_shared<CSipDevInfo>();
        dev->strIp = info.strIp;
        dev->emDevType = info.emDevType;
        dev->strPassword = info.strPassword;
        m_devices[info.strNum] = dev;
    }
    // The lock is released by now, so other threads may see the new entry before m_plan knows the
    // number.
    if (info.emDevType == EM_SIPDEV_PC) {
        m_plan.OfferFallbackTarget(info.strNum);
    }
    if (info.emDevType == EM_SIPDEV_INDOOR) {
        m_plan.JoinRoom(info.strNum);
    }
    return 0;
}

int CSipDeviceTable::DelOneSipDev(const tagSIP_NUMADNDEV_INFO& info, CSipDevInfo* removed) {
    CSipDevInfo copy;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_devices.find(info.strNum);
        if (it == m_devices.end()) {
            return 2;
        }
        // Copied before the erase, because the type and the caller's copy are needed after the
        // entry is gone.
        copy = *it->second;
        m_devices.erase(it);
    }
    // The stored type decides here, not the one in info, which the caller may have left unset.
    if (copy.emDevType == EM_SIPDEV_INDOOR) {
        m_plan.LeaveRoom(info.strNum);
    }
    if (removed != nullptr) {
        *removed = copy;
    }
    return 0;
}

int CSipDeviceTable::CheckOneSipDev(tagSIP_NUMADNDEV_INFO& info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(info.strNum);
    if (it == m_devices.end()) {
        return 2;
    }
    // Only strNum is read from info; these fields are overwritten from the entry, and stay
    // unchanged for an unknown number.
    info.emDevType = it->second->emDevType;
    info.strPassword = it->second->strPassword;
    info.bRegistered = it->second->bRegistered;
    // Also the stored address, so that a failed change of address can be undone.
    info.strIp = it->second->strIp;
    return 0;
}

void CSipDeviceTable::DeviceStatusChanged(const std::string& ip, EM_SIPDEV_TYPE kind, bool online) {
    if (kind != EM_SIPDEV_MANAGE) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_devices) {
        if (entry.second->strIp == ip && entry.second->emDevType == EM_SIPDEV_MANAGE) {
            // Setting this to false makes the next CollectExpired end the registration; a later
            // successful registration sets it back to true.
            entry.second->bOnline = online;
            return;
        }
    }
}

EM_SIPDEV_TYPE CSipDeviceTable::GetFromNumType(const std::string& number) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(number);
    return it == m_devices.end() ? EM_SIPDEV_UNKNOWN : it->second->emDevType;
}

std::shared_ptr<CSipDevInfo> CSipDeviceTable::GetOneDevInfoForNum(const std::string& number) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(number);
    // A snapshot: the live entry changes under the table's lock only.
    return it == m_devices.end() ? nullptr : std::make_shared<CSipDevInfo>(*it->second);
}

void CSipDeviceTable::GetDeskpostAndWdx(std::map<std::string, int64_t>& stations) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_devices) {
        if (entry.second->emDevType == EM_SIPDEV_MANAGE) {
            // Replaces a value the caller already had under this number; entries under other
            // numbers stay.
            stations[entry.first] = -1;
        }
    }
}

}  // namespace Quelt
