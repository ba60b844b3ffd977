// Shared pieces of the SIP server tests: device rows and a recorder of the
// registration changes the server reports.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ServerCallDefine.h"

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
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(status->strNum + "@" + status->strIp + (status->bOnline ? " on" : " off"));
        m_cv.notify_all();
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    bool WaitFor(size_t count, int ms = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_events.size() >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_events;
};

}  // namespace TalkgateTest
