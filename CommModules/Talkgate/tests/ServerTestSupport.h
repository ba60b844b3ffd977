// Shared pieces of the SIP server tests: device rows and a recorder of the
// registration changes the server reports.
#pragma once

#include <string>
#include <vector>

#include "ServerCallDefine.h"
#include "kbtest/Wait.h"

namespace TalkgateTest {

inline Quelt::tagSIP_NUMADNDEV_INFO Dev(const char* num, Quelt::EM_SIPDEV_TYPE kind, const char* ip,
                                        const char* password = "pw") {
    Quelt::tagSIP_NUMADNDEV_INFO info;
    info.strNum = num;
    info.emDevType = kind;
    info.strIp = ip;
    info.strPassword = password;
    return info;
}

// Registration changes as "NUM@IP on|off", awaited by count.
class StatusRecorder final : public Quelt::IVtCallObserver {
public:
    void NotifyVtCallState(const Quelt::VtCallNotifyParam&) override {}
    void NotifyVtCallServer(const Quelt::tagServerCallBackNotifyParam& param) override {
        if (param.emType != Quelt::EM_EVENT_SERVER_CLIENT_STATUS || param.pData == nullptr) return;
        const auto* status = static_cast<const Quelt::tagSERVER_CLIENT_STATUS*>(param.pData);
        m_events.Add(status->strNum + "@" + status->strIp + (status->bOnline ? " on" : " off"));
    }
    std::vector<std::string> Events() { return m_events.All(); }
    bool WaitFor(size_t count, int ms = 5000) { return m_events.WaitSize(count, ms); }

private:
    kbtest::EventLog<std::string> m_events;
};

}  // namespace TalkgateTest
