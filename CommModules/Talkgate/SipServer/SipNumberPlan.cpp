/*
 * Turns dialled numbers, whose parts are joined by "#", into the numbers to ring. The numbering
 * mode is fixed at construction and decides how many parts a full extension has and where a
 * caller's park key comes from. JoinRoom fills m_rooms, OperateDeskpostRule fills m_rules and
 * m_parkKeys, and AnalyzeNumber reads them all. m_roomMutex guards the rooms; m_ruleMutex guards
 * the rules, the park keys and the fallback. Neither mutex is recursive, and no method here holds
 * both at once.
 */
#include "SipServer/SipNumberPlan.h"

#include <algorithm>

namespace Quelt {

namespace {

size_t HashCount(const std::string& number) {
    return static_cast<size_t>(std::count(number.begin(), number.end(), '#'));
}

// With start 0, rfind can match at position 0 alone, so the rest of the text is not searched.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The part after the last "#" has exactly four characters (an extension).
bool LastPartHasFour(const std::string& number) {
    // For "101#0001" the last "#" is at 3 and 8 - 3 - 1 = 4, so it counts as an extension; a
    // number without "#" does not.
    size_t hash = number.rfind('#');
    return hash != std::string::npos && number.size() - hash - 1 == 4;
}

}  // namespace

CSipNumberPlan::CSipNumberPlan(int numberingMode) : m_nMode(numberingMode) {}

void CSipNumberPlan::GetDevTypeForAgent(const std::string& userAgent, EM_SIPDEV_TYPE& kind) {
    static const std::pair<const char*, EM_SIPDEV_TYPE> kTable[] = {
        {"Gatepost", EM_SIPDEV_DOOR},       {"Roomset", EM_SIPDEV_INDOOR},   {"Deskpost", EM_SIPDEV_MANAGE},
        {"WardexPlusClient", EM_SIPDEV_PC}, {"weiqiangji", EM_SIPDEV_FENCE}, {"bieshuji", EM_SIPDEV_VILLA},
    };
    // Table order decides, not the position in the text: an agent that contains both "Deskpost"
    // and "Gatepost" is typed as a door.
    for (const auto& entry : kTable) {
        if (userAgent.find(entry.first) != std::string::npos) {
            kind = entry.second;
            return;
        }
    }
    kind = EM_SIPDEV_UNKNOWN;
}

EM_SIPDEV_TYPE CSipNumberPlan::DevTypeForAgent(const std::string& userAgent) {
    EM_SIPDEV_TYPE kind = EM_SIPDEV_UNKNOWN;
    GetDevTypeForAgent(userAgent, kind);
    return kind;
}

std::string CSipNumberPlan::P1(const std::string& number) {
    size_t hash = number.rfind('#');
    return hash == std::string::npos ? std::string() : number.substr(0, hash);
}

std::string CSipNumberPlan::P2(const std::string& number) {
    // "1#2#101#0001" gives "1#2"; "2#0001" gives "2", because a second strip would leave nothing.
    std::string p1 = P1(number);
    return p1.find('#') != std::string::npos ? P1(p1) : p1;
}

bool CSipNumberPlan::RoomKeyOf(const std::string& number, std::string& key) const {
    if (m_nMode < 0 || m_nMode > 2) {
        return false;
    }
    const size_t extensionParts = m_nMode == 0 ? 4 : (m_nMode == 1 ? 3 : 2);
    // An extension drops its last part; a number of another length is its own key. In mode 0,
    // "1#2#101#0001" has 3 hashes and 3 + 1 = 4, so its key is "1#2#101", the same key that
    // "1#2#101" itself gets.
    key = HashCount(number) + 1 == extensionParts ? P1(number) : number;
    return true;
}

void CSipNumberPlan::JoinRoom(const std::string& number) {
    std::string key;
    if (!RoomKeyOf(number, key)) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_roomMutex);
    m_rooms[key].insert(number);
}

void CSipNumberPlan::LeaveRoom(const std::string& number) {
    std::string key;
    if (!RoomKeyOf(number, key)) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_roomMutex);
    auto it = m_rooms.find(key);
    if (it == m_rooms.end()) {
        return;
    }
    it->second.erase(number);
    // An empty room must not stay: RoomLookup would find it and ring nobody instead of trying the
    // called number itself.
    if (it->second.empty()) {
        m_rooms.erase(it);
    }
}

bool CSipNumberPlan::IsRoomKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_roomMutex);
    return m_rooms.count(key) != 0;
}

std::vector<std::string> CSipNumberPlan::RoomMembers(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_roomMutex);
    auto it = m_rooms.find(key);
    return it == m_rooms.end() ? std::vector<std::string>()
                               : std::vector<std::string>(it->second.begin(), it->second.end());
}

void CSipNumberPlan::OfferFallbackTarget(const std::string& number) {
    std::lock_guard<std::mutex> lock(m_ruleMutex);
    // The first non-empty number stays for the life of the plan; no method here clears or replaces
    // it.
    if (m_strFallback.empty()) {
        m_strFallback = number;
    }
}

std::string CSipNumberPlan::FallbackTarget() {
    std::lock_guard<std::mutex> lock(m_ruleMutex);
    return m_strFallback;
}

int CSipNumberPlan::OperateDeskpostRule(const tagOPERATE_Deskpost_RULE_INFO& rule) {
    if (rule.nOperate < 0 || rule.nOperate > 2) {
        return 4;
    }
    std::lock_guard<std::mutex> lock(m_ruleMutex);
    auto dropKeysOf = [this](const std::string& name) {
        for (auto it = m_parkKeys.begin(); it != m_parkKeys.end();) {
            it = it->second == name ? m_parkKeys.erase(it) : std::next(it);
        }
    };
    auto mapKeys = [&] {
        for (const std::string& key : rule.vecParkKeys) {
            m_parkKeys[key] = rule.strRuleName;
        }
        // In mode 2 ParkKeyOf returns kDefaultParkKey for each caller, so a rule without keys must
        // be filed under it to be found.
        if (rule.vecParkKeys.empty() && m_nMode == 2) {
            m_parkKeys[kDefaultParkKey] = rule.strRuleName;
        }
    };
    switch (rule.nOperate) {
        case 0:
            mapKeys();
            m_rules[rule.strRuleName] = rule.vecDeskpostNums;
            break;
        case 1:
            dropKeysOf(rule.strRuleName);
            m_rules.erase(rule.strRuleName);
            break;
        default:
            // The old name is removed before the new one is stored, in the keys and in m_rules
            // alike. Old and new name may be equal, and the other order would then delete what was
            // just stored.
            dropKeysOf(rule.strOldRuleName);
            mapKeys();
            m_rules.erase(rule.strOldRuleName);
            m_rules[rule.strRuleName] = rule.vecDeskpostNums;
            break;
    }
    return 0;
}

bool CSipNumberPlan::GetPriorityEnable(const std::string& parkKey) {
    std::lock_guard<std::mutex> lock(m_ruleMutex);
    return m_parkKeys.count(parkKey) != 0;
}

bool CSipNumberPlan::GetPriorityEnableForDevID(const std::string& number) {
    std::lock_guard<std::mutex> lock(m_ruleMutex);
    for (const auto& rule : m_rules) {
        if (std::find(rule.second.begin(), rule.second.end(), number) != rule.second.end()) {
            return true;
        }
    }
    return false;
}

std::string CSipNumberPlan::ParkKeyOf(const std::string& caller) const {
    if (m_nMode != 0 && m_nMode != 1) {
        return kDefaultParkKey;
    }
    // Caller "7#1#0001" has park key "7"; a caller without "#" gets an empty key.
    size_t hash = caller.find('#');
    return hash == std::string::npos ? std::string() : caller.substr(0, hash);
}

void CSipNumberPlan::RoomLookup(const std::string& callee, std::vector<std::string>& numbers) {
    std::lock_guard<std::mutex> lock(m_roomMutex);
    auto it = m_rooms.find(callee);
    if (it != m_rooms.end()) {
        numbers.assign(it->second.begin(), it->second.end());
    } else {
        numbers.push_back(callee);
    }
}

void CSipNumberPlan::AnalyzeNumber(const std::string& caller, const std::string& callee,
                                   std::vector<std::string>& numbers, bool& managementCentre,
                                   EM_SIPDEV_TYPE callerKind) {
    numbers.clear();
    managementCentre = false;

    if (callee == kManagementCentreNumber) {
        if (callerKind == EM_SIPDEV_PC || callerKind == EM_SIPDEV_UNKNOWN) {
            return;
        }
        managementCentre = true;
        const std::string parkKey = ParkKeyOf(caller);
        std::lock_guard<std::mutex> lock(m_ruleMutex);
        auto key = m_parkKeys.find(parkKey);
        // The park key leads to a rule name and the name to the numbers; a miss at either step
        // ends in the fallback. A management station gets the fallback even when a rule matches. A
        // matching rule with an empty list rings nobody, as the fallback is not tried then.
        auto rule = key != m_parkKeys.end() ? m_rules.find(key->second) : m_rules.end();
        if (rule != m_rules.end() && callerKind != EM_SIPDEV_MANAGE) {
            numbers = rule->second;
        } else if (!m_strFallback.empty()) {
            numbers.push_back(m_strFallback);
        }
        return;
    }
    if (callee.empty()) {
        return;
    }
    // The exact management-centre number was handled above. Longer numbers that begin with it ring
    // nobody, unless a fence or a PC client calls.
    if (callerKind != EM_SIPDEV_FENCE && callerKind != EM_SIPDEV_PC &&
        StartsWith(callee, kManagementCentreNumber)) {
        return;
    }

    std::string target = callee;
    const size_t c = HashCount(callee);
    const bool completable = !StartsWith(callee, "99#09#80");
    if (completable && (callerKind == EM_SIPDEV_DOOR || callerKind == EM_SIPDEV_VILLA || callerKind == 6)) {
        // What was dialled replaces the last part of the caller's own number: in mode 1, caller
        // "12#0001" dialling "101" gives "12#101".
        if (m_nMode == 1 && c == 0) {
            target = P1(caller) + "#" + callee;
        } else if (m_nMode == 1 && c == 1) {
            // IsRoomKey takes m_roomMutex itself, so the lock must not be held here. A known room
            // is rung as dialled, and a four-character last part is rung directly. Anything else
            // is completed: "101#2" from "12#0001" becomes "12#101#2".
            if (!IsRoomKey(callee)) {
                if (LastPartHasFour(callee)) {
                    numbers.push_back(callee);
                    return;
                }
                target = P1(caller) + "#" + callee;
            }
        } else if (m_nMode == 0 && c < 2) {
            target = P1(caller) + "#" + callee;
        }
    } else if (completable && (callerKind == EM_SIPDEV_INDOOR || callerKind == 5)) {
        // These callers sit one level deeper, so P2 strips the extension and the room: in mode 1,
        // "12#101#0001" dialling "102" gives "12#102".
        if (m_nMode == 1 && c == 1) {
            if (LastPartHasFour(callee)) {
                numbers.push_back(callee);
                return;
            }
            target = P2(caller) + "#" + callee;
        } else if ((m_nMode == 1 && c == 0) || (m_nMode == 0 && c < 2)) {
            target = P2(caller) + "#" + callee;
        }
    }
    // Numbers that needed no completion, such as those dialled in mode 2, arrive here as dialled.
    // A room rings its members in sorted order; any other number rings alone.
    RoomLookup(target, numbers);
}

}  // namespace Quelt
