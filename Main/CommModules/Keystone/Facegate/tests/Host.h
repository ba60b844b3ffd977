// The host side of the tests: records every callback and answers logins as
// told.
#pragma once

#include <functional>
#include <string>

#include "Facegate/Facegate.h"
#include "kbtest/Wait.h"

namespace testutil {

// Flat copy of a callback record, since the record itself lives only as long as the callback.
// Fields that the record type lacks keep their defaults.
struct Event {
    FaceAttendance::CallBackType type = FaceAttendance::LOGIN_REQ;
    std::string clientId, reason, peerIp, deviceID, clientIp, clientType, serverIp;
    int peerPort = 0;
    int serverPort = 0;
};

// Register Callback with the Host as user data; the Host must outlive the callbacks. Record then
// runs on a session thread while the test thread waits on events_. acceptLogins and onEvent have
// no lock, so set them before sessions can raise events.
class Host {
public:
    // Accept every login (answering from inside the callback) unless told not to.
    bool acceptLogins = true;
    // Runs inside the callback after recording, on the session thread.
    std::function<void(const Event&)> onEvent;

    static void Callback(FaceAttendance::CallBackType type, void* record, void* user) {
        static_cast<Host*>(user)->Record(type, record);
    }

    // Matches by type alone; with several terminals, check the clientId in `out`.
    bool Wait(Event& out, FaceAttendance::CallBackType type, int timeoutMs = 3000) {
        return events_.Take([type](const Event& e) { return e.type == type; }, out, timeoutMs);
    }
    bool Wait(FaceAttendance::CallBackType type, int timeoutMs = 3000) {
        Event e;
        return Wait(e, type, timeoutMs);
    }
    size_t Count(FaceAttendance::CallBackType type) {
        return events_.CountIf([type](const Event& e) { return e.type == type; });
    }
    void Clear() { events_.Clear(); }

private:
    void Record(FaceAttendance::CallBackType type, void* record) {
        using namespace FaceAttendance;
        Event e;
        e.type = type;
        // The casts are unchecked: each case must name the struct the server raises for that type.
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
                // Answered before the event is logged, so a test waiting for LOGIN_REQ resumes
                // only after SendLoginRes has returned.
                if (acceptLogins) {
                    LoginRes res;
                    res.result = true;
                    res.code = 200;
                    res.clientId = r->clientId;
                    res.name = "Gate " + r->clientId;
                    res.memo = "welcome";
                    // The address seen on the connection goes back, not the clientIp the terminal
                    // states about itself.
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
        // The hook runs before the event is added, so it has finished when Wait finds the event. A
        // hook that blocks holds up the session thread too.
        if (onEvent) onEvent(e);
        events_.Add(e);
    }

    kbtest::EventLog<Event> events_;
};

}  // namespace testutil
