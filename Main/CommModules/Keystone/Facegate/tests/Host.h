// The host side of the tests: records every callback and answers logins as
// told.
#ifndef FACEGATE_TESTS_HOST_H
#define FACEGATE_TESTS_HOST_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "Facegate/Facegate.h"

namespace testutil {

struct Event {
    FaceAttendance::CallBackType type = FaceAttendance::LOGIN_REQ;
    std::string clientId, reason, peerIp, deviceID, clientIp, clientType, serverIp;
    int peerPort = 0;
    int serverPort = 0;
};

class Host {
public:
    // Accept every login (answering from inside the callback) unless told not to.
    bool acceptLogins = true;
    // Runs inside the callback after recording, on the session thread.
    std::function<void(const Event&)> onEvent;

    static void Callback(FaceAttendance::CallBackType type, void* record, void* user) {
        static_cast<Host*>(user)->Record(type, record);
    }

    bool Wait(Event& out, FaceAttendance::CallBackType type, int timeoutMs = 3000) {
        std::unique_lock<std::mutex> lock(mutex_);
        bool ok = cond_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const Event& e : events_) {
                if (e.type == type) return true;
            }
            return false;
        });
        if (!ok) return false;
        for (auto it = events_.begin(); it != events_.end(); ++it) {
            if (it->type == type) {
                out = *it;
                events_.erase(it);
                return true;
            }
        }
        return false;
    }
    bool Wait(FaceAttendance::CallBackType type, int timeoutMs = 3000) {
        Event e;
        return Wait(e, type, timeoutMs);
    }
    size_t Count(FaceAttendance::CallBackType type) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const Event& e : events_) n += e.type == type;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

private:
    void Record(FaceAttendance::CallBackType type, void* record) {
        using namespace FaceAttendance;
        Event e;
        e.type = type;
        switch (type) {
        case LOGIN_REQ: {
            auto* r = static_cast<LoginReq*>(record);
            e.clientId = r->clientId;
            e.clientIp = r->clientIp;
            e.deviceID = r->deviceID;
            e.clientType = r->clientType;
            e.serverIp = r->serverIp;
            e.serverPort = r->serverPort;
            e.peerIp = r->peerIp;
            e.peerPort = r->peerPort;
            if (acceptLogins) {
                LoginRes res;
                res.result = true;
                res.code = 200;
                res.clientId = r->clientId;
                res.name = "Gate " + r->clientId;
                res.memo = "welcome";
                res.clientIp = r->peerIp;
                res.clientPort = r->peerPort;
                Facegate::GetInstance()->SendLoginRes(res);
            }
            break;
        }
        case LOGOUT_REQ: {
            auto* r = static_cast<LogoutReq*>(record);
            e.clientId = r->clientId;
            e.clientIp = r->clientIp;
            e.clientType = r->clientType;
            e.peerIp = r->peerIp;
            e.peerPort = r->peerPort;
            break;
        }
        case BOND_DEVICE_REQ: {
            auto* r = static_cast<BondDeviceReq*>(record);
            e.clientId = r->clientId;
            e.clientType = r->clientType;
            break;
        }
        case ERROR_LOGOUT: {
            auto* r = static_cast<ErrorLogout*>(record);
            e.clientId = r->clientId;
            e.reason = r->reason;
            e.peerIp = r->peerIp;
            e.peerPort = r->peerPort;
            break;
        }
        }
        if (onEvent) onEvent(e);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(e);
        }
        cond_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<Event> events_;
};

}  // namespace testutil

#endif
