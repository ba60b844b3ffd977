// TCP server for face-attendance terminals.
//
// The host takes the one server, registers its callback, and calls Init with
// a port and a heartbeat time-out. Terminals connect, log in ("cu.login"),
// keep alive ("cu.heartbeat"), ask for their bound devices ("cu.getdev") and
// log out ("cu.logout"); the host answers and pushes attendance records and
// modification notices through the Send operations, addressed by client id.
//
// Callbacks run on the session threads; the record passed is valid during
// the call only. The host may answer from inside the callback or later from
// any thread.
#pragma once

#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Facegate_export.h"
#include "kbl/DMutex.h"

namespace TcpSocket {
class CTcpSocket;
}
class SocketThread;
class MonitorThread;

namespace FaceAttendance {

enum CallBackType {
    LOGIN_REQ = 0,        // LoginReq: a terminal sent "cu.login"
    LOGOUT_REQ = 1,       // LogoutReq: a terminal sent "cu.logout"
    BOND_DEVICE_REQ = 2,  // BondDeviceReq: a logged-in terminal sent "cu.getdev"
    ERROR_LOGOUT = 3,     // ErrorLogout: a session was lost ("heartbeat" or "SocketError")
};

using CallbackFun = void (*)(CallBackType type, void* record, void* userData);

struct LoginReq {
    std::string clientId;
    std::string clientIp;
    std::string deviceID;
    std::string clientType;
    std::string serverIp;
    int serverPort = 0;
    std::string peerIp;  // address the connection came from, not a value of the message
    int peerPort = 0;
};

struct LogoutReq {
    std::string clientId;
    std::string clientIp;
    std::string clientType;
    std::string peerIp;
    int peerPort = 0;
};

struct BondDeviceReq {
    std::string clientId;
    std::string clientType;
};

struct ErrorLogout {
    std::string clientId;
    std::string reason;  // "heartbeat" or "SocketError"
    std::string peerIp;
    int peerPort = 0;
};

// clientId, clientIp and clientPort select the session: the login's
// clientId, peerIp and peerPort.
struct LoginRes {
    bool result = false;
    int code = 0;
    std::string clientId;
    std::string name;
    std::string memo;
    std::string clientIp;
    int clientPort = 0;
};

struct KeepAliveRes {
    bool result = true;
    int code = 200;
};

struct BondDeviceInfo {
    std::string IP;
    std::string Port;
    std::string Username;
    std::string Password;
    std::set<int> channelNo;
};

struct BondDeviceRes {
    bool result = false;
    std::string clientId;
    int code = 0;
    std::string key;
    std::vector<BondDeviceInfo> devices;
    std::string memo;
};

struct AttendanceInfo {
    std::string clientId;
    std::string attResult;
    std::string name;
    int sex = 0;
    std::string code;
    std::string company;
    std::string time;
    std::string attName;
    int personType = 0;
    int attPicLen = 0;
    std::string attPicData;
    int personPicLen = 0;
    std::string personPicData;
    int bySimilarity = 0;
    std::string memo;
};

struct MotifyInfoReq {
    std::string clientId;
    int modifyType = 0;
};

// Only the operations below are exported; the helpers stay inside the library.
class Facegate {
public:
    FACEGATE_EXPORT static Facegate* GetInstance();
    FACEGATE_EXPORT static void UnInstance();

    // Register before Init: every session copies the callback when accepted.
    FACEGATE_EXPORT void RegisterCallbackFun(CallbackFun callback, void* userData);
    // The IPv4 address to listen on and to name in every frame. Without it
    // the server takes the computer's first non-loopback IPv4 address.
    FACEGATE_EXPORT void SetLocalIp(const std::string& ip);
    // Opens the listening socket and starts accepting. 0 when listening
    // (also when already initialised), -1 when the socket cannot be bound or
    // listened on; a failed Init can be repeated.
    FACEGATE_EXPORT int Init(int port, int timeout);
    // Stops accepting, then stops and deletes every session. Init may follow.
    FACEGATE_EXPORT void UnInit();

    FACEGATE_EXPORT int OpenMonitor(int timeout);
    FACEGATE_EXPORT void CloseMonitor(std::string clientId);
    FACEGATE_EXPORT void CloseMonitor(std::string clientId, std::string ip, int port);
    FACEGATE_EXPORT void CloseAllMonitors();
    // Only sessions whose connection is still up count.
    FACEGATE_EXPORT bool isDevOnline(std::string clientId);
    FACEGATE_EXPORT bool isDevIDRepeat(std::string clientId);
    // The pointer is only safe while the session is not closed by another
    // thread; the Send operations keep the session alive themselves.
    FACEGATE_EXPORT SocketThread* FindSocketThreadByClientId(const std::string& clientId);
    FACEGATE_EXPORT SocketThread* FindSocketThreadByClientId(const std::string& clientId,
                                                             const std::string& ip, int port);

    FACEGATE_EXPORT void SendLoginRes(const LoginRes& res);
    FACEGATE_EXPORT void SendBondDevicesRes(const BondDeviceRes& res);
    FACEGATE_EXPORT void SendAttendanceToClient(const AttendanceInfo& info);
    FACEGATE_EXPORT void SendMotifyToClient(const MotifyInfoReq& req);

    FACEGATE_EXPORT static Facegate* m_pInstance;

    // Used by the sessions.
    // True when a live session older than `session` carries the same id.
    bool HasOlderLiveSession(const SocketThread* session, const std::string& clientId);
    // A session's thread has finished: the accept thread may now join it.
    void SessionEnded();
    int Port() const { return m_nPort; }
    const std::string& LocalIp() const { return m_strLocalIp; }

private:
    using SessionPtr = std::shared_ptr<SocketThread>;
    enum class Match { Any, Live, LoggedIn };

    Facegate();
    ~Facegate();
    Facegate(const Facegate&) = delete;
    Facegate& operator=(const Facegate&) = delete;

    SessionPtr Find(const std::string& clientId, Match match);
    SessionPtr Find(const std::string& clientId, const std::string& ip, int port, Match match);
    void StopSessions(std::vector<SessionPtr> sessions);
    enum class Reap { Finished, All };
    void ReapClosed(Reap which);
    void WakeMonitor();
    bool WaitForWork(int listenFd);

    std::shared_ptr<TcpSocket::CTcpSocket> m_pListenSocket;
    int m_nAcceptSocket = 0;
    CallbackFun m_pCallback = nullptr;
    std::list<SessionPtr> m_lstSocketThread;
    MonitorThread* m_pMonitorThread = nullptr;
    void* m_pUserData = nullptr;
    std::string m_strLocalIp;
    std::string m_strConfiguredIp;
    int m_nPort = 0;
    kbl::DMutex m_mutex;
    bool m_bInit = false;
    // Sessions closed from a session thread (a host callback that closes its
    // own or another session): never joined there, since two sessions closing
    // each other would wait on each other. The accept thread joins and
    // deletes them once their thread has finished.
    std::vector<SessionPtr> m_lstClosed;
    // Wakes the accept thread to reap closed sessions.
    int m_nWakeFd = -1;
};

}  // namespace FaceAttendance
