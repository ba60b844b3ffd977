// Numbering of the SIP server's installation: the typing of devices by their
// User-Agent, the rooms that group indoor monitors, the management-centre
// rules, and the analysis that turns a called number into the numbers to ring.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ServerCallDefine.h"

namespace Quelt {

class CSipNumberPlan {
public:
    static constexpr const char* kManagementCentreNumber = "888888";
    static constexpr const char* kDefaultParkKey = "DEFAULT_PARK_PRIORITY";

    // Numbering mode 0, 1, 2 or any other value.
    explicit CSipNumberPlan(int numberingMode);

    int NumberingMode() const { return m_nMode; }

    // The first of "Gatepost", "Roomset", "Deskpost", "WardexPlusClient",
    // "weiqiangji", "bieshuji" found anywhere in the value decides; none gives 8.
    static void GetDevTypeForAgent(const std::string& userAgent, EM_SIPDEV_TYPE& kind);
    static EM_SIPDEV_TYPE DevTypeForAgent(const std::string& userAgent);

    // x up to its last "#" (empty without "#"); P2 strips two levels when it can.
    static std::string P1(const std::string& number);
    static std::string P2(const std::string& number);

    // The room an indoor monitor's number belongs to; false in numbering modes
    // other than 0, 1 and 2 (the number joins no room).
    bool RoomKeyOf(const std::string& number, std::string& key) const;
    // An indoor monitor joins or leaves its room; an empty room goes.
    void JoinRoom(const std::string& number);
    void LeaveRoom(const std::string& number);
    bool IsRoomKey(const std::string& key);
    std::vector<std::string> RoomMembers(const std::string& key);

    // The first PC client added becomes the fallback management-centre target.
    void OfferFallbackTarget(const std::string& number);
    std::string FallbackTarget();

    // 0, or 4 for an unknown operation (nothing changes).
    int OperateDeskpostRule(const tagOPERATE_Deskpost_RULE_INFO& rule);
    bool GetPriorityEnable(const std::string& parkKey);
    bool GetPriorityEnableForDevID(const std::string& number);
    // The caller's park key: its number up to its first "#" in modes 0 and 1,
    // "DEFAULT_PARK_PRIORITY" otherwise.
    std::string ParkKeyOf(const std::string& caller) const;

    // Fills the numbers to ring for a call from caller to callee (emptied
    // first) and whether it is a management-centre call (false first).
    void AnalyzeNumber(const std::string& caller, const std::string& callee,
                       std::vector<std::string>& numbers, bool& managementCentre, EM_SIPDEV_TYPE callerKind);

private:
    void RoomLookup(const std::string& callee, std::vector<std::string>& numbers);

    const int m_nMode;
    std::mutex m_ruleMutex;
    std::map<std::string, std::string> m_parkKeys;            // park key -> rule name
    std::map<std::string, std::vector<std::string>> m_rules;  // rule name -> numbers by priority
    std::mutex m_roomMutex;
    std::map<std::string, std::set<std::string>> m_rooms;  // room key -> members
    std::string m_strFallback;
};

}  // namespace Quelt
