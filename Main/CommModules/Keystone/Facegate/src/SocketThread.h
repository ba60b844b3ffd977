// Server side of one terminal connection: receives and dispatches the
// terminal's requests on its own thread and sends answers and pushes.
#pragma once

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "Facegate/Facegate.h"
#include "kbl/DThread.h"
#include "kbl/Json.h"

class HTTPHelper;

class SocketThread : public kbl::DThread {
public:
    SocketThread(FaceAttendance::Facegate* server, std::shared_ptr<TcpSocket::CTcpSocket> socket, int conn,
                 std::string serverIp, int serverPort, int timeout, FaceAttendance::CallbackFun callback,
                 void* userData, std::string peerIp, int peerPort);
    ~SocketThread() override;

    int run() override;
    int heartbeat() override;

    std::string getClientId() const;
    int getSocketConn() const;
    std::string GetClinetIP() const { return m_strClientIp; }
    int GetClientPort() const { return m_nClientPort; }
    void SetRepeat(bool repeat) { m_bRepeat = repeat; }

    void SendHeartbeatRes(const FaceAttendance::KeepAliveRes& res);
    void SendLoginRes(const FaceAttendance::LoginRes& res);
    void SendBondDevicesRes(const FaceAttendance::BondDeviceRes& res);
    void SendAttendanceToClient(const FaceAttendance::AttendanceInfo& info);
    void SendMotifyToClient(const FaceAttendance::MotifyInfoReq& req);

    // The connection is up and its thread has not ended.
    bool IsLive() const { return !m_bEnded.load() && !m_bClosing.load(); }
    // The host accepted this session's login and nothing has undone it.
    bool IsLoggedIn() const { return m_bLoggedIn.load(); }
    // Marked a repeat at login and an older session with the id still lives.
    bool IsRepeat();
    // First step of stopping: no more callbacks, the blocked receive wakes.
    void BeginClose();
    // The thread has left its loop; joining it no longer waits on anything.
    bool HasFinished() const { return m_bFinished.load(); }
    // The calling thread is a session's thread (host callbacks run there).
    static bool OnSessionThread();

    // The server of the session made last; each session reads its own.
    static FaceAttendance::Facegate* m_pFacegate;

private:
    int Dispatch(const std::string& frame);
    int Lost(const char* reason);
    void EndConnection();
    void SendFrame(const std::string& body);
    // The fields every answer to a terminal's request starts with.
    kbl::Json::Value AnswerHead(const char* method, bool result, int code) const;
    void Raise(FaceAttendance::CallBackType type, void* record);

    FaceAttendance::Facegate* m_pServer;
    std::shared_ptr<TcpSocket::CTcpSocket> m_pTcpSocket;
    int m_nSocketConn;
    std::string m_strServerIp;
    int m_nServerPort;
    int m_nTimeout;
    FaceAttendance::CallbackFun m_pCallback;
    std::string m_strClientId;
    HTTPHelper* m_pHttpHelper;
    time_t m_tLastRecv;
    void* m_pUserData;
    std::atomic<int> m_nSessionId{0};
    std::atomic<bool> m_bClosing{false};
    std::atomic<bool> m_bRepeat{false};
    std::string m_strClientIp;
    int m_nClientPort;

    std::atomic<bool> m_bEnded{false};
    std::atomic<bool> m_bLoggedIn{false};
    std::atomic<bool> m_bFinished{false};
    mutable std::mutex m_idMutex;    // m_strClientId
    mutable std::mutex m_sendMutex;  // m_nSocketConn, m_pHttpHelper: one frame at a time
    std::string m_strRecvBuffer;     // bytes of frames not yet whole
    std::unique_ptr<char[]> m_pRecvChunk;
};
